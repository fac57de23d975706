/*
 * Converts between typed text and the exact decimal text a number field stores. ValueFromText
 * strips the prefix, maps the locale's decimal sign to a point, and refuses thousands separators
 * and anything that is not plain digits. It then checks the column's rule through
 * ColumnContract::refusal and the optional whole-number range. Any refusal returns an empty value
 * and a problem text, which the text edit uses to keep the entry marked. TextFromValue goes the
 * other way, putting back the locale's decimal sign and the prefix.
 */
#include "gui/ZQCXDBSpinEdit.h"

#include "data/ColumnContract.h"
#include "data/FieldValue.h"

#include <QLocale>
#include <QRegularExpression>

TzqcxDBSpinEdit::TzqcxDBSpinEdit(QWidget *parent) : TzqcxDBTextEdit(parent)
{
    setAlignment(Qt::AlignRight);
    // Room for the widest value a column holds (eighteen digits, a sign and a point).
    setMaxLength(40);
}

void TzqcxDBSpinEdit::setPrefix(const QString &prefix)
{
    m_prefix = prefix;
    // Reloads only when nothing unwritten is held, so a half-typed entry is not replaced by the
    // stored value in its new form.
    if (!HoldsUnwrittenEntry())
        ReloadField();
}

void TzqcxDBSpinEdit::SetRange(qint64 minimum, qint64 maximum)
{
    // Nothing checks that minimum is at most maximum; the pair is used only when ValueFromText
    // reads the next entry.
    m_range = std::pair{minimum, maximum};
}

const FieldDef *TzqcxDBSpinEdit::ColumnBounds() const
{
    // Asks the dataset only while it is active, so an editor that is not bound, or whose dataset
    // is closed, has only the syntax and range checks.
    return DataSet() && DataSet()->isActive() ? DataSet()->columnDef(DataField()) : nullptr;
}

QVariant TzqcxDBSpinEdit::ValueFromText(const QString &text, QString *problem) const
{
    problem->clear();
    QString number = text.trimmed();
    // The prefix is compared trimmed, so for a prefix "€ " both "€ 12.5" and "€12.5" give "12.5";
    // text without the prefix is taken as it is.
    if (!m_prefix.isEmpty() && number.startsWith(m_prefix.trimmed()))
        number = number.mid(m_prefix.trimmed().size()).trimmed();
    if (number.isEmpty())
        return QVariant();
    const QLocale locale;
    const QString point = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (point != QLatin1String(".")) {
        // Where the decimal sign is not a point, either sign is accepted but not both. In a comma
        // locale "12,5" becomes "12.5", while "1.234,5" is refused rather than guessed.
        if (number.contains(QLatin1Char('.')) && number.contains(point)) {
            *problem = QStringLiteral("'%1' is not a number").arg(text);
            return QVariant();
        }
        // After this a point is the only decimal sign, which is why a group separator that is
        // itself a point is not looked for below.
        number.replace(point, QLatin1String("."));
    }
    // "1,500" may be fifteen hundred or one and a half: a number is never read the wrong way.
    if (!group.isEmpty() && group != QLatin1String(".") && number.contains(group)) {
        *problem = QStringLiteral("'%1': type the number without separators between thousands").arg(text);
        return QVariant();
    }
    // An optional sign, then digits with at most one point, which may lead or trail: "+12",
    // "-0.5", ".5" and "12." pass; "1e3", "12.3.4" and "-" do not.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)$"));
    if (!plain.match(number).hasMatch()) {
        *problem = QStringLiteral("'%1' is not a number").arg(text);
        return QVariant();
    }
    if (const FieldDef *bounds = ColumnBounds()) {
        // The column's own rule is checked on the plain number, and its reason is appended to the
        // text as the officer typed it.
        if (const QString why = ColumnContract::refusal(*bounds, number); !why.isEmpty()) {
            *problem = QStringLiteral("'%1' %2").arg(text, why);
            return QVariant();
        }
    }
    if (m_range) {
        // toLongLong fails on any text with a point, so "5.0" is refused here even when 5 is in
        // range; "+7" and "-3" read as whole.
        bool whole = false;
        const qint64 n = number.toLongLong(&whole);
        if (!whole || n < m_range->first || n > m_range->second) {
            *problem = QStringLiteral("'%1' is not a whole number from %2 to %3").arg(text).arg(m_range->first).arg(m_range->second);
            return QVariant();
        }
    }
    // Returned as text rather than converted to a double, so no digit is lost to binary rounding.
    return number;
}

QString TzqcxDBSpinEdit::TextFromValue(const QVariant &value) const
{
    if (FieldValue::isNull(value))
        return QString();
    // decimalText gives the stored value as plain point-decimal text; when that is empty, the
    // variant's own string is used.
    QString number = ColumnContract::decimalText(value);
    if (number.isEmpty())
        number = value.toString();
    const QLocale locale;
    // Only the point is swapped for the locale's sign, so the shown text reads back through
    // ValueFromText to the same digits.
    number.replace(QLatin1Char('.'), locale.decimalPoint());
    return m_prefix + number;
}
