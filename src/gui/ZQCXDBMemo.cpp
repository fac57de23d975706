#include "gui/ZQCXDBMemo.h"

#include "data/FieldValue.h"

#include <QTextCursor>

TzqcxDBMemo::TzqcxDBMemo(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Base)
{
    // Tab moves on, as in every other entry: a tab character would go into the stored text, the
    // exports and the printed forms.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this]() {
        if (m_limiting || Updating() || isReadOnly())
            return;
        limitLength();
        const QString t = toPlainText();
        WriteField(t.isEmpty() ? QVariant() : QVariant(t));
    });
}

void TzqcxDBMemo::limitLength()
{
    const int length = int(toPlainText().size());
    const int allowed = qMax(m_maxLength, m_lastLength);
    if (m_maxLength > 0 && length > allowed) {
        // What was just typed or pasted ends at the cursor: its surplus is taken off there.
        QTextCursor c = textCursor();
        const int end = c.position();
        const int from = qMax(0, end - (length - allowed));
        m_limiting = true;
        c.setPosition(from);
        c.setPosition(from + (length - allowed), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        setTextCursor(c);
        m_limiting = false;
    }
    m_lastLength = int(toPlainText().size());
}

void TzqcxDBMemo::ShowFieldValue(const QVariant &value)
{
    QString t;
    if (!FieldValue::isNull(value))
        t = value.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
    m_lastLength = int(t.size());
    if (t != toPlainText())
        setPlainText(t);
}
