/*
 * Supplies one SAMPLE insert statement and a builder for its values, so a benchmark can prepare
 * the statement once and bind each row's values by position. The statement fixes the columns that
 * are the same in every row (record type, status, premises type, sample type, country, laboratory,
 * durability year) as literals, and leaves placeholders for the rest. benchSampleValues returns
 * exactly those placeholder values, in order. The two must change together: a column added to one
 * but not the other shifts every later bound value.
 */
#pragma once

// Food samples as an officer records them, for the benchmarks that need a store full of them:
// codes, names, addresses, descriptions, comments, dates and amounts, every row a little different.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>

// The authority and office every sample of a benchmark belongs to.
struct BenchAuthority
{
    // These four fill placeholders 5 to 8 in this order: authority code and name, then office code
    // and name.
    QString code;
    QString name;
    QString office;
    QString officeName;
};

// The statement that records one sample; benchSampleValues() gives its values in order.
inline QString benchSampleInsert()
{
    // The statement has 35 positional placeholders, matching the 35 entries benchSampleValues
    // returns.
    return QStringLiteral(
        "INSERT INTO SAMPLE (UNIQUE_UUID, CODE, SAMPLE_NUMBER, LA_SAMPLENO, RECORD_TYPE, SAMPLE_STATUS__CODE, FLAG_DELETED, "
        "LOCAL_AUTHORITY__CODE, LOCAL_AUTHORITY_DESCRIPTION, LOCAL_AUTH_OFFICE__CODE, LOCAL_AUTH_OFFICE_DESCRIPTION, "
        "SAMPLE_OFFICER__CODE, SAMPLE_OFFICER_NAME, SAMPLE_DATE, SAMPLE_TIME, PREMISES_TYPE__CODE, PREMISES_TYPE_DESCRIPTION, "
        "PREMISES_NAME, BUSINESS_ID, BUSINESS_ADDR_1, BUSINESS_ADDR_2, BUSINESS_ADDR_3, BUSINESS_POSTCODE, ANALYSIS_TYPE, "
        "REASON__CODE, REASON_DESCRIPTION, SAMPLE_TYPE__CODE, SAMPLE_TYPE_DESCRIPTION, BRAND_NAME, FOOD_DESCRIPTION, "
        "CATEGORY__CODE, CATEGORY_DESCRIPTION, SUB_CATEGORY__CODE, SUB_CATEGORY_DESCRIPTION, MANUFACTURER, COUNTRY, "
        "QUANTITY, PACK_SIZE, BATCH_NUMBER, DURABILITY_DAY, DURABILITY_MONTH, DURABILITY_YEAR, TEMPERATURE, "
        "LABORATORY__CODE, LABORATORY_DESCRIPTION, SAMPLE_COMMENTS, ANALYSIS_TEXT, QOVA_INFO, PURCHASE_COST) VALUES "
        "(?, ?, ?, ?, 'FOOD', 'VALIDATED', 'F', ?, ?, ?, ?, ?, ?, ?, ?, 'R', "
        "'Restaurant', ?, ?, ?, 'Market Street', 'Abbeytown', ?, ?, ?, ?, 'C1', 'Complaint', ?, ?, ?, ?, ?, ?, ?, "
        "'UNITED KINGDOM', ?, 'G', ?, ?, ?, 2025, ?, 'LAB1', 'County Laboratory', ?, ?, ?, ?)");
}

// The values of the i-th sample of a run: `number` sets its UUID and sample number (unique across
// runs), `code` and `laNumber` its CODE and LA_SAMPLENO, `officer` which officer took it.
inline QVariantList benchSampleValues(const BenchAuthority &authority, int i, int number, const QString &code,
                                      const QString &laNumber, int officer)
{
    // Food descriptions cycle through these six by i % 6, with ", pack i % 13" appended, so a
    // description repeats only every 78 rows.
    static const QStringList foods = {QStringLiteral("Chicken and bacon sandwich"), QStringLiteral("Semi-skimmed milk"),
                                      QStringLiteral("Free range eggs"), QStringLiteral("Mixed leaf salad"),
                                      QStringLiteral("Beef lasagne ready meal"), QStringLiteral("Smoked salmon")};
    // The officer number feeds the officer code, the officer name and the workstation in the QOVA
    // text, so all three agree for each officer.
    const int o = officer;
    // Each field cycles with its own modulus, so rows differ but stay deterministic. For number 1,
    // the UUID is 00000001-0000-4000-8000-000000001EEF (7919 in hex, uppercased). For i = 400, the
    // date is 2025-02-05 (day 35) and the time is 08:00 plus 400 minutes. The comment text reuses
    // that time as HH:mm. Analysis type is M when i is a multiple of 3, otherwise C. Reason code
    // and reason description both switch on i % 4, so they always match.
    return {
        QStringLiteral("%1-0000-4000-8000-%2").arg(number, 8, 16, QLatin1Char('0')).arg(number * 7919, 12, 16, QLatin1Char('0')).toUpper(),
        code,
        number + 1,
        laNumber,
        authority.code,
        authority.name,
        authority.office,
        authority.officeName,
        QStringLiteral("OFF%1").arg(o),
        QStringLiteral("Officer Number %1").arg(o),
        QDate(2025, 1, 1).addDays(i % 365),
        QTime(8, 0).addSecs(60 * (i % 600)),
        QStringLiteral("The %1 Arms").arg(i % 97),
        QStringLiteral("PREM%1").arg(i % 500, 5, 10, QLatin1Char('0')),
        QStringLiteral("%1 High Street").arg(i % 250 + 1),
        QStringLiteral("AB%1 %2CD").arg(i % 30 + 1).arg(i % 9),
        i % 3 ? QStringLiteral("C") : QStringLiteral("M"),
        i % 4 ? QStringLiteral("E") : QStringLiteral("S"),
        i % 4 ? QStringLiteral("Enforcement/Investigation") : QStringLiteral("Surveillance/Monitoring"),
        QStringLiteral("Brand %1").arg(i % 41),
        foods.at(i % foods.size()) + QStringLiteral(", pack %1").arg(i % 13),
        QStringLiteral("%1").arg(i % 20 + 1, 2, 10, QLatin1Char('0')),
        QStringLiteral("Category %1").arg(i % 20 + 1),
        QStringLiteral("%1.%2").arg(i % 20 + 1).arg(i % 7),
        QStringLiteral("Sub category %1 of %2").arg(i % 7).arg(i % 20 + 1),
        QStringLiteral("Manufacturer %1 Ltd").arg(i % 60),
        QStringLiteral("%1.%2").arg(i % 900 + 1).arg(i % 100, 2, 10, QLatin1Char('0')),
        QStringLiteral("LOT%1").arg(i * 31 % 100000, 6, 10, QLatin1Char('0')),
        i % 28 + 1,
        i % 12 + 1,
        QStringLiteral("%1.%2").arg(i % 8).arg(i % 10),
        QStringLiteral("Taken from the chiller display at %1; contract code C-%2. Label intact, sealed in bag %3.")
            .arg(QTime(8, 0).addSecs(60 * (i % 600)).toString(QStringLiteral("HH:mm")))
            .arg(i % 17)
            .arg(i),
        i % 2 ? QStringLiteral("Routine analysis required, or as previously agreed with the laboratory")
              : QStringLiteral("Salmonella, Listeria monocytogenes, E. coli (%1)").arg(i % 5),
        QStringLiteral("VRXNet Version = 1.0.0, Computer name = WORKSTATION-%1").arg(o),
        QStringLiteral("%1.%2").arg(i % 20 + 1).arg(i % 100, 2, 10, QLatin1Char('0')),
    };
}
