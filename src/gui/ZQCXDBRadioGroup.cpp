#include "gui/ZQCXDBRadioGroup.h"

#include "data/FieldValue.h"
#include "gui/ZQCXEditorFocus.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>

TzqcxDBRadioGroup::TzqcxDBRadioGroup(QWidget *parent)
    : QGroupBox(parent), TzqcxDBEditorBase(this, QPalette::Window), m_group(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id >= 0 && id < m_values.size())
            WriteField(m_values[id]);
    });
    // The group counts as focused while one of its buttons has the focus.
    zqcxWatchGroupFocus(this, [this](bool focused) {
        if (focused)
            zqcxFocusIn();
        else
            zqcxFocusOut();
    });
}

void TzqcxDBRadioGroup::SetItems(const QStringList &captions, const QVariantList &values)
{
    for (QAbstractButton *b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    m_values = values;
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions[i], this);
        // Installed first, so that the gate of an editor taking no input sees the arrows before.
        b->installEventFilter(this);
        HoldBackInputOf(b);
        layout()->addWidget(b);
        m_group->addButton(b, i);
    }
    ReloadField();
}

int TzqcxDBRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

QRadioButton *TzqcxDBRadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

bool TzqcxDBRadioGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int step = key == Qt::Key_Down || key == Qt::Key_Right ? 1 : key == Qt::Key_Up || key == Qt::Key_Left ? -1 : 0;
        const int count = int(m_group->buttons().size());
        const int from = button ? m_group->id(button) : -1;
        if (step != 0 && from >= 0 && count > 0) {
            // The button moved to is chosen even when none was before (the buttons' own arrows
            // choose only once one is chosen), so the same keys always do the same.
            QAbstractButton *to = m_group->button((from + step + count) % count);
            to->setFocus(Qt::TabFocusReason);
            to->click();
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

bool TzqcxDBRadioGroup::zqcxHasFocus() const
{
    QWidget *f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

void TzqcxDBRadioGroup::ShowFieldValue(const QVariant &value)
{
    int index = -1;
    if (!FieldValue::isNull(value)) {
        for (int i = 0; i < m_values.size() && index < 0; ++i) {
            if (m_values[i].toString() == value.toString())
                index = i;
        }
    }
    // Exclusive groups cannot uncheck their last button; switch exclusivity off for a moment.
    m_group->setExclusive(false);
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(m_group->id(b) == index);
    m_group->setExclusive(true);
}
