/*
 * Holds the shared helpers, the named rule predicates that validation profiles combine, and the
 * engine that runs a profile. Each predicate returns true when the row fails. runRules walks a
 * slice of a profile's rules in order and records every failure in a ValidationOutcome, which
 * keeps one entry per target with its latest message as well as the full list of registrations.
 * The context is built once by fromSettings and carries today and the durability year offsets, so
 * rules never read settings themselves. The durability and temperature rules rely on
 * durabilityParts, durabilityYearWithinLimits and roundHalfToEven.
 */
#include "samples/SampleRules.h"

#include "base/Clock.h"
#include "core/Main_DM.h"

namespace {

const QString Enforcement = QStringLiteral("E");

bool enforcement(const SampleRow &row)
{
    return row.is(QStringLiteral("REASON__CODE"), Enforcement);
}

DurabilityParts partsOf(const SampleRow &row)
{
    return durabilityParts(row.text(QStringLiteral("DURABILITY__CODE")));
}

bool outside(int value, int lowest, int highest)
{
    return value < lowest || value > highest;
}

// The text of a decimal value: a double (the driver's reading of an exact column) is written in
// its shortest form that reads back the same, which is the decimal the column holds.
QString decimalText(const QVariant &value)
{
    // Exponent output such as "1e-07" is not a plain decimal that roundHalfToEven accepts, so it
    // falls back to six fixed decimals: 1e-07 becomes "0.000000".
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
        const QString shortest = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        if (!shortest.contains(QLatin1Char('e')))
            return shortest;
        return QString::number(value.toDouble(), 'f', 6);
    }
    // Any other type, such as a string, is used as its trimmed text.
    return value.toString().trimmed();
}

} // namespace

SampleRuleContext SampleRuleContext::fromSettings(TMaindm &settings, const SampleLookups *lookups, bool sent)
{
    SampleRuleContext context;
    context.lookups = lookups;
    // Today is read once, so every rule of a run judges years against the same date.
    context.today = Clock::instance().today();
    context.MinDurablityYearLimit = settings.MinDurablityYearLimit();
    context.MaxDurablityYearLimit = settings.MaxDurablityYearLimit();
    context.UseLAEMSPremisesCodes = settings.UseLAEMSPremisesCodes();
    context.sent = sent;
    return context;
}

DurabilityParts durabilityParts(const QString &durabilityCode)
{
    // For example, code "E" gives month and year but no day, and an empty code gives all three
    // parts.
    if (durabilityCode == QLatin1String("N"))
        return {};
    if (durabilityCode == QLatin1String("E"))
        return {false, true, true};
    return {true, true, true};
}

bool durabilityYearWithinLimits(int year, const SampleRuleContext &context)
{
    const int current = context.today.year();
    // With today in 2024, a lower offset of 1 and an upper offset of 5, the years 2023 to 2028
    // pass. With both offsets at 0, only the current year passes.
    return !outside(year, current - context.MinDurablityYearLimit, current + context.MaxDurablityYearLimit);
}

std::optional<qint64> roundHalfToEven(const QString &decimalText)
{
    QString text = decimalText.trimmed();
    bool negative = false;
    // Only one leading sign is taken off, so "--5" then fails the digit check and gives nothing.
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // Text such as "", "." or "-" has no digits and gives nothing.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    // isDigit alone also accepts other Unicode digits; the check against 127 keeps only ASCII 0 to
    // 9.
    for (const QChar c : whole + fraction)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    // At most 18 whole digits, so the magnitude and its rounding increment both stay within
    // qint64.
    if (whole.size() > 18)
        return std::nullopt;

    // With an empty whole part, as in ".5", the magnitude starts at 0.
    qint64 magnitude = whole.isEmpty() ? 0 : whole.toLongLong();
    // Compare the fraction with one half, digit by digit.
    int versusHalf = 0; // -1 below, 0 exactly, 1 above
    if (fraction.isEmpty()) {
        versusHalf = -1;
    } else if (fraction.at(0) != QLatin1Char('5')) {
        // Here the first fraction digit alone decides: "0.49" is below a half and "2.6" is above.
        versusHalf = fraction.at(0) > QLatin1Char('5') ? 1 : -1;
    } else {
        // A 5 followed only by zeros is an exact tie, leaving versusHalf at 0. Any later nonzero
        // digit puts the value above: "2.500" is a tie, "2.501" is above.
        for (qsizetype i = 1; i < fraction.size(); ++i)
            if (fraction.at(i) != QLatin1Char('0')) {
                versusHalf = 1;
                break;
            }
    }
    // A tie rounds up only from an odd magnitude: "2.5" gives 2 and "3.5" gives 4. The sign is
    // applied afterwards, so "-2.5" gives -2, symmetric with 2.5.
    if (versusHalf > 0 || (versusHalf == 0 && magnitude % 2 == 1))
        ++magnitude;
    return negative ? -magnitude : magnitude;
}

void ValidationOutcome::add(const QString &target, const QString &message)
{
    // Every call appends a registration, so isValid and messages() count repeats. m_failures is
    // updated in place for a known target, so that target keeps its first position.
    m_registrations.append({target, message});
    for (RuleFailure &failure : m_failures)
        if (failure.target == target) {
            failure.message = message;
            return;
        }
    m_failures.append({target, message});
}

QStringList ValidationOutcome::messages() const
{
    QStringList list;
    // Built from the registrations, so a target that failed twice lists both of its messages.
    for (const RuleFailure &r : m_registrations)
        list << r.message;
    return list;
}

QString ValidationOutcome::messageFor(const QString &target) const
{
    for (const RuleFailure &failure : m_failures)
        if (failure.target == target)
            return failure.message;
    return QString();
}

namespace SampleRules {

const QStringList &questionColumns()
{
    // Built on the first call and shared by every later call.
    static const QStringList columns = {
        QStringLiteral("FLAG_COP_CONDITION"), // taken in compliance with the code of practice (feed: set from the sample type)
        QStringLiteral("FLAG_COP_LAB"),       // transported to the laboratory in compliance with it
        QStringLiteral("ROUTINE_ANALYSIS"),   // routine analysis required
    };
    return columns;
}

bool isQuestion(const QString &column)
{
    return questionColumns().contains(column);
}

SampleRule required(const QString &column)
{
    // The lambda captures its own copy of column, so the rule stays usable after the caller's
    // string is gone.
    return [column](const SampleRow &row, const SampleRuleContext &) { return row.isEmpty(column); };
}

bool premisesTypeX(const SampleRow &row, const SampleRuleContext &)
{
    return row.is(QStringLiteral("PREMISES_TYPE__CODE"), QStringLiteral("X"));
}

bool enforcementSampleTypeMissing(const SampleRow &row, const SampleRuleContext &)
{
    return enforcement(row) && row.isEmpty(QStringLiteral("SAMPLE_TYPE__CODE"));
}

bool followUpIndexMissing(const SampleRow &row, const SampleRuleContext &)
{
    return enforcement(row) && row.flag(QStringLiteral("FLAG_FOLLOW_UP")) && row.isEmpty(QStringLiteral("INDEX_NUMBER"));
}

bool foodPoisoningDetailsMissing(const SampleRow &row, const SampleRuleContext &)
{
    return enforcement(row) && row.flag(QStringLiteral("FLAG_FOOD_POISONING")) && row.isEmpty(QStringLiteral("DETAILS"));
}

bool surveillanceSampleTypeMissing(const SampleRow &row, const SampleRuleContext &)
{
    return !enforcement(row) && row.isEmpty(QStringLiteral("SAMPLE_TYPE__CODE"));
}

bool surveyBodyMissing(const SampleRow &row, const SampleRuleContext &)
{
    return !enforcement(row) && row.flag(QStringLiteral("FLAG_SURVEY")) && row.isEmpty(QStringLiteral("SURVEY_BODY__CODE"));
}

bool surveyReferenceMissing(const SampleRow &row, const SampleRuleContext &)
{
    return !enforcement(row) && row.flag(QStringLiteral("FLAG_SURVEY")) && row.isEmpty(QStringLiteral("SURVEY_NUMBER"));
}

bool sampleTakenFromMissing(const SampleRow &row, const SampleRuleContext &)
{
    return row.is(QStringLiteral("ANALYSIS_TYPE"), QStringLiteral("M")) && row.isEmpty(QStringLiteral("ADDITIONAL_INFO"));
}

bool packagingMaterialMissing(const SampleRow &row, const SampleRuleContext &)
{
    const QString packaging = row.text(QStringLiteral("PACKAGING__CODE"));
    // An empty packaging code is neither "N" nor "O", so a row with no packaging and no material
    // fails.
    return packaging != QLatin1String("N") && packaging != QLatin1String("O")
           && row.isEmpty(QStringLiteral("MATERIAL__CODE"));
}

bool otherMaterialMissing(const SampleRow &row, const SampleRuleContext &)
{
    return row.is(QStringLiteral("MATERIAL__CODE"), QStringLiteral("O")) && row.isEmpty(QStringLiteral("OTHER_MATERIAL"));
}

bool durabilityDayMissing(const SampleRow &row, const SampleRuleContext &)
{
    return partsOf(row).day && row.isNull(QStringLiteral("DURABILITY_DAY"));
}

bool durabilityDayInvalid(const SampleRow &row, const SampleRuleContext &)
{
    // Code "E" asks for no day, so for that code the day is never range-checked.
    return partsOf(row).day && outside(row.integer(QStringLiteral("DURABILITY_DAY")), 1, 31);
}

bool durabilityMonthMissing(const SampleRow &row, const SampleRuleContext &)
{
    return partsOf(row).month && row.isNull(QStringLiteral("DURABILITY_MONTH"));
}

bool durabilityMonthInvalid(const SampleRow &row, const SampleRuleContext &)
{
    return partsOf(row).month && outside(row.integer(QStringLiteral("DURABILITY_MONTH")), 1, 12);
}

bool durabilityYearMissing(const SampleRow &row, const SampleRuleContext &)
{
    return partsOf(row).year && row.isNull(QStringLiteral("DURABILITY_YEAR"));
}

bool durabilityYearInvalid(const SampleRow &row, const SampleRuleContext &context)
{
    return partsOf(row).year && !durabilityYearWithinLimits(row.integer(QStringLiteral("DURABILITY_YEAR")), context);
}

bool frozenTooWarm(const SampleRow &row, const SampleRuleContext &)
{
    // Only frozen samples are checked.
    if (!row.is(QStringLiteral("CONDITION__CODE"), QStringLiteral("F")))
        return false;
    const QVariant temperature = row.value(QStringLiteral("TEMPERATURE"));
    // A NULL temperature passes; the value read above is used only after this check.
    if (row.isNull(QStringLiteral("TEMPERATURE")))
        return false;
    // "0.5" rounds to 0 and passes, "1.5" rounds to 2 and fails, and "-0.4" rounds to 0 and
    // passes. Text that is not a plain decimal gives nothing and passes.
    const std::optional<qint64> rounded = roundHalfToEven(decimalText(temperature));
    return rounded && *rounded > 0;
}

bool explanationMissing(const SampleRow &row, const SampleRuleContext &)
{
    return row.is(QStringLiteral("FLAG_COP_CONDITION"), QStringLiteral("F")) && row.isEmpty(QStringLiteral("NOT_COP"));
}

bool chosenNonComplianceUnexplained(const SampleRow &row, const SampleRuleContext &context)
{
    // Reuses explanationMissing, limited to enforcement samples.
    return enforcement(row) && explanationMissing(row, context);
}

bool compoundFeedSpeciesMissing(const SampleRow &row, const SampleRuleContext &)
{
    return row.is(QStringLiteral("CATEGORY__CODE"), QStringLiteral("50")) && row.isEmpty(QStringLiteral("ANIMAL_SPECIES__CODE"));
}

bool compoundFeedSpeciesNotSpecified(const SampleRow &row, const SampleRuleContext &)
{
    return row.is(QStringLiteral("CATEGORY__CODE"), QStringLiteral("50"))
           && row.is(QStringLiteral("ANIMAL_SPECIES__CODE"), QStringLiteral("09.01"));
}

} // namespace SampleRules

void runRules(const RuleProfile &profile, const SampleRow &row, const SampleRuleContext &context,
              ValidationOutcome &outcome, int from, int to)
{
    // A negative `to` runs to the end, a `to` past the size is clamped, and a negative `from`
    // starts at 0. With 10 rules, from 3 to 20 runs rules 3 to 9.
    const int end = to < 0 ? int(profile.rules.size()) : std::min(to, int(profile.rules.size()));
    for (int i = std::max(from, 0); i < end; ++i) {
        const ProfileRule &rule = profile.rules.at(i);
        // Every rule runs even after an earlier failure, so one target can collect several
        // registrations.
        if (rule.failsWhen(row, context))
            outcome.add(rule.target, rule.message);
    }
}

ValidationOutcome runRules(const RuleProfile &profile, const SampleRow &row, const SampleRuleContext &context)
{
    ValidationOutcome outcome;
    // The default slice, from 0 to -1, covers the whole profile.
    runRules(profile, row, context, outcome);
    return outcome;
}
