/*
 * Edits a time of day and writes only the finished entry. ValueFromText reads the text with
 * TypedDateTime::readTime in the current locale, giving a QTime or a problem text. TextFromValue
 * shows a stored time, or the time part of a stored date-time, adding seconds only when they are
 * non-zero.
 */
#include "gui/ZQCXDBTimeEdit.h"

#include "data/FieldValue.h"
#include "gui/TypedDateTime.h"

TzqcxDBTimeEdit::TzqcxDBTimeEdit(QWidget *parent) : TzqcxDBTextEdit(parent)
{
    setPlaceholderText(QStringLiteral("hh:mm"));
    setMaxLength(20);
}

QVariant TzqcxDBTimeEdit::ValueFromText(const QString &text, QString *problem) const
{
    problem->clear();
    // A blank or all-space entry is null.
    if (text.trimmed().isEmpty())
        return QVariant();
    if (const std::optional<QTime> time = TypedDateTime::readTime(text, QLocale()))
        return *time;
    *problem = QStringLiteral("'%1' is not a time: type the hours and minutes, for example 10:30, 10.30 or 1030.")
                   .arg(text.trimmed());
    return QVariant();
}

QString TzqcxDBTimeEdit::TextFromValue(const QVariant &value) const
{
    if (FieldValue::isNull(value))
        return QString();
    const QTime t = value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
    return t.toString(t.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}
