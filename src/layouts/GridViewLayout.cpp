/*
 * Turns a grid layout (column order, visibility and width, sort keys, group fields, filter
 * conditions and summaries) into compact JSON and back, and fits a stored layout to the fields a
 * view has now. toBytes stamps the JSON with FormatName() and FormatVersion; fromBytes checks both
 * and refuses, through VarnexError, any text that does not read as a whole layout, so a caller
 * gets either a complete layout or an exception. A layout read back is then passed through
 * fittedTo, which maps its field names onto the view's own spelling and drops fields the view
 * lacks. operator== compares every part, so a layout written and read back compares equal to the
 * original.
 */
#include "layouts/GridViewLayout.h"

#include "base/VarnexError.h"

#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The single table of stored names for filter operators: toBytes writes these names and fromBytes
// reads them, so renaming an entry makes layouts already stored unreadable.
const QList<std::pair<GridCondition::Op, QString>> &conditionNames()
{
    static const QList<std::pair<GridCondition::Op, QString>> names = {
        {GridCondition::Equal, QStringLiteral("equal")},
        {GridCondition::NotEqual, QStringLiteral("notEqual")},
        {GridCondition::Less, QStringLiteral("less")},
        {GridCondition::LessOrEqual, QStringLiteral("lessOrEqual")},
        {GridCondition::Greater, QStringLiteral("greater")},
        {GridCondition::GreaterOrEqual, QStringLiteral("greaterOrEqual")},
        {GridCondition::Contains, QStringLiteral("contains")},
        {GridCondition::StartsWith, QStringLiteral("startsWith")},
        {GridCondition::IsNull, QStringLiteral("isNull")},
        {GridCondition::IsNotNull, QStringLiteral("isNotNull")},
    };
    return names;
}

// The stored names of the summary kinds, shared by writing and reading in the same way as the
// condition names.
const QList<std::pair<GridLayoutSummary::Kind, QString>> &summaryNames()
{
    static const QList<std::pair<GridLayoutSummary::Kind, QString>> names = {
        {GridLayoutSummary::Count, QStringLiteral("count")}, {GridLayoutSummary::Sum, QStringLiteral("sum")},
        {GridLayoutSummary::Min, QStringLiteral("min")},     {GridLayoutSummary::Max, QStringLiteral("max")},
        {GridLayoutSummary::Average, QStringLiteral("average")},
    };
    return names;
}

// Linear search over the pairs; a value missing from the table gives an empty name, which
// fromBytes would then refuse as an unknown name.
template <typename E>
QString nameOf(const QList<std::pair<E, QString>> &names, E value)
{
    for (const auto &[v, name] : names)
        if (v == value)
            return name;
    return {};
}

// QJsonDocument's own bound on nesting.
constexpr int MaxJsonDepth = 1024;

// Every read failure goes through here, so all errors share one message frame with only the reason
// differing.
[[noreturn]] void refuse(const QString &what)
{
    throw VarnexError(QStringLiteral("The stored grid layout cannot be read: %1.").arg(what));
}

// Matches the JSON text exactly, letter case included; a value that is not a string reads as empty
// text, matches nothing and is refused.
template <typename E>
E valueOf(const QList<std::pair<E, QString>> &names, const QJsonValue &v, const char *what)
{
    for (const auto &[value, name] : names)
        if (v.toString() == name)
            return value;
    refuse(QStringLiteral("unknown %1 \"%2\"").arg(QLatin1String(what), v.toString()));
}

// A member that must be of one kind; absent members of arrays read as empty arrays.
QJsonArray arrayMember(const QJsonObject &o, const char *name)
{
    // A member present but null, a number or an object is refused rather than read as empty; only
    // an absent member counts as an empty list.
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined())
        return {};
    if (!v.isArray())
        refuse(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(name)));
    return v.toArray();
}

// Every entry of columns, sort, filter and summaries must be an object; a bare string or number
// there stops the whole read.
QJsonObject objectAt(const QJsonValue &v, const char *list)
{
    if (!v.isObject())
        refuse(QStringLiteral("an entry of \"%1\" is not an object").arg(QLatin1String(list)));
    return v.toObject();
}

QString fieldOf(const QJsonObject &o, const char *list)
{
    // A missing or non-string field reads as empty text and is refused, as is one of only spaces;
    // a valid name is kept untrimmed.
    const QString field = o.value(QStringLiteral("field")).toString();
    if (field.trimmed().isEmpty())
        refuse(QStringLiteral("an entry of \"%1\" names no field").arg(QLatin1String(list)));
    return field;
}

// Used by operator== on filter conditions; the values are compared as QVariants.
bool sameCondition(const GridCondition &a, const GridCondition &b)
{
    return a.column == b.column && a.op == b.op && a.value == b.value;
}

} // namespace

QByteArray GridViewLayout::toBytes() const
{
    QJsonArray cols;
    for (const GridLayoutColumn &c : columns)
        cols.append(QJsonObject{{QStringLiteral("field"), c.field},
                                {QStringLiteral("visible"), c.visible},
                                {QStringLiteral("width"), c.width}});
    QJsonArray order;
    for (const GridSortKey &k : sort)
        order.append(QJsonObject{{QStringLiteral("field"), k.column},
                                 {QStringLiteral("descending"), k.order == Qt::DescendingOrder}});
    QJsonArray conditions;
    for (const GridCondition &c : filter)
        conditions.append(QJsonObject{{QStringLiteral("field"), c.column},
                                      {QStringLiteral("op"), nameOf(conditionNames(), c.op)},
                                      {QStringLiteral("value"), QJsonValue::fromVariant(c.value)}});
    QJsonArray sums;
    for (const GridLayoutSummary &s : summaries)
        sums.append(QJsonObject{{QStringLiteral("field"), s.field},
                                {QStringLiteral("kind"), nameOf(summaryNames(), s.kind)},
                                {QStringLiteral("caption"), s.caption}});
    // The format name and version let fromBytes reject JSON of another kind or from a later
    // program.
    const QJsonObject root{{QStringLiteral("format"), FormatName()},
                           {QStringLiteral("version"), FormatVersion},
                           {QStringLiteral("columns"), cols},
                           {QStringLiteral("sort"), order},
                           {QStringLiteral("groups"), QJsonArray::fromStringList(groups)},
                           {QStringLiteral("filter"), conditions},
                           {QStringLiteral("summaries"), sums}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

GridViewLayout GridViewLayout::fromBytes(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // The parser refuses nesting past its own bound (a layout nests 3 deep) before it builds more.
    if (error.error == QJsonParseError::DeepNesting)
        refuse(QStringLiteral("its values are nested more than %1 deep (at byte %2)").arg(MaxJsonDepth).arg(error.offset));
    if (error.error != QJsonParseError::NoError)
        refuse(QStringLiteral("%1 (at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        refuse(QStringLiteral("it is not a layout"));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != FormatName())
        refuse(QStringLiteral("it is not a layout of this program"));
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The version must be a JSON number; a non-integral one such as 1.5 reads as 0 through toInt
    // and is refused with the rest below 1.
    if (!version.isDouble() || version.toInt() < 1)
        refuse(QStringLiteral("it has no valid version"));
    // Versions up to FormatVersion are all read by this code; only a higher one is refused.
    if (version.toInt() > FormatVersion)
        refuse(QStringLiteral("it was stored by a later version of the program (layout version %1)").arg(version.toInt()));

    GridViewLayout layout;
    for (const QJsonValue &v : arrayMember(root, "columns")) {
        const QJsonObject o = objectAt(v, "columns");
        // An absent visible flag means visible; an absent or negative width becomes 0.
        layout.columns.append({fieldOf(o, "columns"), o.value(QStringLiteral("visible")).toBool(true),
                               qMax(0, o.value(QStringLiteral("width")).toInt())});
    }
    for (const QJsonValue &v : arrayMember(root, "sort")) {
        const QJsonObject o = objectAt(v, "sort");
        layout.sort.append({fieldOf(o, "sort"), o.value(QStringLiteral("descending")).toBool() ? Qt::DescendingOrder
                                                                                             : Qt::AscendingOrder});
    }
    // Group names must be non-blank strings; duplicates are kept here and removed only by
    // fittedTo.
    for (const QJsonValue &v : arrayMember(root, "groups")) {
        if (!v.isString() || v.toString().trimmed().isEmpty())
            refuse(QStringLiteral("an entry of \"groups\" names no field"));
        layout.groups.append(v.toString());
    }
    for (const QJsonValue &v : arrayMember(root, "filter")) {
        const QJsonObject o = objectAt(v, "filter");
        // A condition without a value (IsNull, IsNotNull) is written with a null one; either reads
        // as no value, not as a value of the null type, so that the layout reads back equal.
        const QJsonValue value = o.value(QStringLiteral("value"));
        // The operator must be one of the stored names, or the whole layout is refused.
        layout.filter.append({fieldOf(o, "filter"), valueOf(conditionNames(), o.value(QStringLiteral("op")), "condition"),
                              value.isNull() || value.isUndefined() ? QVariant() : value.toVariant()});
    }
    for (const QJsonValue &v : arrayMember(root, "summaries")) {
        const QJsonObject o = objectAt(v, "summaries");
        // The summary kind must be known; an absent caption reads as empty text.
        layout.summaries.append({fieldOf(o, "summaries"), valueOf(summaryNames(), o.value(QStringLiteral("kind")), "summary"),
                                 o.value(QStringLiteral("caption")).toString()});
    }
    return layout;
}

// Matches names without regard to case and rewrites each to the view's spelling; for view fields
// differing only by case, the last one wins. Stored columns keep their order, each field taking
// only its first entry; view fields the layout never mentions follow, hidden and with width 0. For
// a view [A, B, C] and stored columns [b visible 80, X, B], the result is B visible 80, then A and
// C hidden; X and the second B are dropped.
GridViewLayout GridViewLayout::fittedTo(const QStringList &viewFields) const
{
    QHash<QString, QString> spelling; // case-folded -> the view's name
    for (const QString &f : viewFields)
        spelling.insert(f.toCaseFolded(), f);
    const auto known = [&](const QString &field) { return spelling.value(field.toCaseFolded()); };

    GridViewLayout out;
    QSet<QString> placed;
    for (const GridLayoutColumn &c : columns) {
        const QString name = known(c.field);
        if (name.isEmpty() || placed.contains(name.toCaseFolded()))
            continue;
        placed.insert(name.toCaseFolded());
        out.columns.append({name, c.visible, c.width});
    }
    for (const QString &f : viewFields)
        if (!placed.contains(f.toCaseFolded()))
            out.columns.append({f, false, 0});
    for (const GridSortKey &k : sort)
        if (const QString name = known(k.column); !name.isEmpty())
            out.sort.append({name, k.order});
    // Groups are the only part deduplicated; repeated sort keys, conditions and summaries on a
    // field are all kept.
    for (const QString &g : groups)
        if (const QString name = known(g); !name.isEmpty() && !out.groups.contains(name))
            out.groups.append(name);
    for (const GridCondition &c : filter)
        if (const QString name = known(c.column); !name.isEmpty())
            out.filter.append({name, c.op, c.value});
    for (const GridLayoutSummary &s : summaries)
        if (const QString name = known(s.field); !name.isEmpty())
            out.summaries.append({name, s.kind, s.caption});
    return out;
}

// Columns, groups and summaries use their element types' own equality; sort keys and filter
// conditions are compared member by member, in order, so the same keys in another order are
// unequal.
bool operator==(const GridViewLayout &a, const GridViewLayout &b)
{
    if (a.columns != b.columns || a.groups != b.groups || a.summaries != b.summaries
        || a.sort.size() != b.sort.size() || a.filter.size() != b.filter.size())
        return false;
    for (qsizetype i = 0; i < a.sort.size(); ++i)
        if (a.sort.at(i).column != b.sort.at(i).column || a.sort.at(i).order != b.sort.at(i).order)
            return false;
    for (qsizetype i = 0; i < a.filter.size(); ++i)
        if (!sameCondition(a.filter.at(i), b.filter.at(i)))
            return false;
    return true;
}
