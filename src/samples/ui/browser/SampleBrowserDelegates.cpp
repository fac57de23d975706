/*
 * Paints cells for the browser grid. storedStatusColour turns a stored colour number into a
 * QColor. StatusColourDelegate draws that colour as a rounded swatch over an emptied cell.
 * CurrencyDelegate shows amounts as right-aligned pounds.
 */
#include "samples/ui/browser/SampleBrowserDelegates.h"

#include "data/ColumnContract.h"
#include "data/DataTable.h"

#include <QPainter>

QColor storedStatusColour(const QVariant &value)
{
    if (!value.isValid())
        return QColor();
    bool ok = false;
    const qint64 c = value.toLongLong(&ok);
    // A value that is not a number, is negative, or is above 0xFFFFFF yields an invalid QColor,
    // and paint then draws no swatch.
    if (!ok || c < 0 || c > 0xFFFFFF)
        return QColor();
    // Example: 0x0000FF gives red 255, green 0, blue 0; 0xFF0000 gives pure blue.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void StatusColourDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The background and selection are drawn from the cell's own option with its text emptied, so
    // no value shows under the swatch.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    QStyledItemDelegate::paint(painter, plain, QModelIndex());
    const QColor colour = storedStatusColour(index.data(Qt::EditRole));
    if (!colour.isValid())
        return;
    // The swatch sits 3 pixels inside each edge, outlined in a darker shade of the same colour.
    const QRect box = option.rect.adjusted(3, 3, -3, -3);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(colour.darker(140));
    painter->setBrush(colour);
    painter->drawRoundedRect(box, 3, 3);
    painter->restore();
}

QString CurrencyDelegate::poundsText(const QVariant &value)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return QString();
    const QString pence = DataTable::roundedDecimal(ColumnContract::decimalText(value), 2);
    // An empty rounding result means the value is no number, so the original text is shown
    // instead.
    if (pence.isEmpty())
        return text;
    const bool negative = pence.startsWith(QLatin1Char('-')); // never an amount that rounds to 0.00
    QString digits = pence.mid(negative ? 1 : 0);
    // Starting at size minus 6 skips the point, the two decimals and three integer digits, then
    // steps left in threes. Example: 1234567.89 (10 characters) gets commas at 4 and then 1,
    // giving £1,234,567.89.
    for (qsizetype comma = digits.size() - 6; comma > 0; comma -= 3)
        digits.insert(comma, QLatin1Char(','));
    return (negative ? QStringLiteral("-£") : QStringLiteral("£")) + digits;
}

QString CurrencyDelegate::displayText(const QVariant &value, const QLocale &) const
{
    return poundsText(value);
}

void CurrencyDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}
