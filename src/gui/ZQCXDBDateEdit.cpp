/*
 * A date editor built on a line edit. TzqcxDateEntry reads typed text and formats dates, and the
 * editor writes the value only when the entry is finished. setDate and the Delete key take the
 * same finishing path, through PostEditValue. A timestamp column keeps the time it already stores.
 */
#include "gui/ZQCXDBDateEdit.h"

#include "data/FieldValue.h"

#include <QKeyEvent>

TzqcxDBDateEdit::TzqcxDBDateEdit(QWidget *parent)
    : TzqcxDBTextEdit(parent),
      m_entry(
          this, [this]() { return date(); }, [this](QDate day) { setDate(day); })
{
    setPlaceholderText(QStringLiteral("dd/mm/yyyy"));
    setMaxLength(40);
}

void TzqcxDBDateEdit::setDisplayFormat(const QString &format)
{
    m_entry.SetDisplayFormat(format);
    // A typed entry that is not yet written is not overwritten by the new format; it shows in that
    // format once it is committed and reloaded.
    if (!HoldsUnwrittenEntry())
        ReloadField();
}

QDate TzqcxDBDateEdit::date() const
{
    QString problem;
    // The problem text is dropped, so an unreadable entry just gives an invalid date.
    return m_entry.Read(text(), &problem);
}

void TzqcxDBDateEdit::setDate(const QDate &date)
{
    setText(m_entry.TextOf(date));
    // Marked as modified so that PostEditValue commits the value even when the text has not
    // changed.
    setModified(true);
    PostEditValue();
}

void TzqcxDBDateEdit::OpenCalendar()
{
    m_entry.OpenCalendar(date());
}

QVariant TzqcxDBDateEdit::ValueFromText(const QString &text, QString *problem) const
{
    const QDate d = m_entry.Read(text, problem);
    if (!d.isValid())
        return QVariant();
    // A timestamp column keeps its time of day.
    QVariant current;
    if (DataSet() && DataSet()->isActive() && DataSet()->hasField(DataField()))
        current = DataSet()->value(DataField());
    // Example: with 2026-03-01 14:30 stored and 05/03/2026 typed, the value written is 2026-03-05
    // 14:30.
    if (!FieldValue::isNull(current) && current.metaType().id() == QMetaType::QDateTime)
        return QDateTime(d, current.toDateTime().time());
    return d;
}

QString TzqcxDBDateEdit::TextFromValue(const QVariant &value) const
{
    if (FieldValue::isNull(value))
        return QString();
    return m_entry.TextOf(value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate());
}

void TzqcxDBDateEdit::ShowInputState(bool takesInput)
{
    TzqcxDBTextEdit::ShowInputState(takesInput);
    m_entry.CalendarButton()->setEnabled(!isReadOnly());
}

void TzqcxDBDateEdit::keyPressEvent(QKeyEvent *e)
{
    if (TzqcxDateEntry::IsCalendarKey(e)) {
        OpenCalendar();
        return;
    }
    // Delete clears the date.
    if (e->key() == Qt::Key_Delete && !isReadOnly()) {
        setDate(QDate());
        return;
    }
    TzqcxDBTextEdit::keyPressEvent(e);
}
