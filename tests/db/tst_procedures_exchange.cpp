// The stored procedures of the exchange: export ids and batches, the premises and the sample imports.

#include "ProcedureTests.h"

using namespace ProcedureCalls;

// Calls NEW_EXPORT_ID twice and requires the second id to be larger, then pushes the generator
// past 2^32 and requires the next id to come back exact.
void TestProcedures::newExportIdIncreases64Bit()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    const CallResult a = call(t.db(), QStringLiteral("NEW_EXPORT_ID"));
    const CallResult b = call(t.db(), QStringLiteral("NEW_EXPORT_ID"));
    QVERIFY2(a.ok && b.ok, qPrintable(a.error + b.error));
    QVERIFY(b.out(QStringLiteral("EXPORT_ID")).toLongLong() > a.out(QStringLiteral("EXPORT_ID")).toLongLong());

    // Past 2^32 the ids keep growing and arrive intact.
    const qint64 far = (qint64(1) << 32) + 5;
    // GEN_ID adds its step to the generator and returns the new value; the step far - b lands the
    // generator on far, e.g. with b = 2 the step is 4294967299 and the generator becomes
    // 4294967301. The CAST keeps the bound step a BIGINT.
    t.scalar(QStringLiteral("SELECT GEN_ID(GEN_EXPORT_ID, CAST(? AS BIGINT)) FROM RDB$DATABASE"),
             {far - b.out(QStringLiteral("EXPORT_ID")).toLongLong()});
    const CallResult c = call(t.db(), QStringLiteral("NEW_EXPORT_ID"));
    QVERIFY2(c.ok, qPrintable(c.error));
    // far + 1 is 4294967302: the procedure must take the generator's next value with a step of one
    // and hand it back through EXPORT_ID with its high bits intact.
    QCOMPARE(c.out(QStringLiteral("EXPORT_ID")).toLongLong(), far + 1);
}

// Builds eight samples that differ in one trait at a time, records the packet and runs the export
// once per chosen officer under one export id. It then checks that a single batch row holds the
// inputs and that only the qualifying packet samples moved. Later calls show that a missing export
// id records nothing and that an empty packet list moves nothing.
void TestProcedures::runExportRecordsBatchAndMovesSamples()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // inPacket says whether the UUID goes into EXPORT_PACKET_SAMPLE; moves says whether the export
    // must turn the sample to EXPORTED. A sample moves only when validated, FOOD, at LAB1, in the
    // packet and from an officer the calls name; each of the last five rows breaks exactly one of
    // these.
    struct S { const char *officer; const char *type; const char *status; const char *lab; bool inPacket; bool moves; };
    const S samples[] = {
        {"Jo Bloggs", "FOOD", "VALIDATED", "LAB1", true, true},
        {"Jo Bloggs", "FOOD", "VALIDATED", "LAB1", true, true},
        {"O'Neil", "FOOD", "VALIDATED", "LAB1", true, true},
        {"Jo Bloggs", "FOOD", "VALIDATED", "LAB1", false, false},     // validated after the packet was made
        {"Jo Bloggs", "FOOD", "ENTERED", "LAB1", true, false},        // changed since the packet was made
        {"Jo Bloggs", "ANIMAL FEED", "VALIDATED", "LAB1", true, false}, // other personality
        {"Jo Bloggs", "FOOD", "VALIDATED", "LAB2", true, false},      // other laboratory
        {"Someone Else", "FOOD", "VALIDATED", "LAB1", true, false},   // officer not chosen
    };
    QStringList moving, staying, packet;
    for (const S &s : samples) {
        const QString uuid = newUuid();
        // Only officer, record type, status and laboratory vary between samples; the code is built
        // from the UUID's first eight characters.
        t.insert(QStringLiteral("SAMPLE"), {{QStringLiteral("UNIQUE_UUID"), uuid},
                                            {QStringLiteral("CODE"), QStringLiteral("C-") + uuid.left(8)},
                                            {QStringLiteral("SAMPLE_OFFICER_NAME"), QString::fromUtf8(s.officer)},
                                            {QStringLiteral("RECORD_TYPE"), QString::fromUtf8(s.type)},
                                            {QStringLiteral("SAMPLE_STATUS__CODE"), QString::fromUtf8(s.status)},
                                            {QStringLiteral("LABORATORY__CODE"), QString::fromUtf8(s.lab)}});
        (s.moves ? moving : staying) << uuid;
        // Packet membership is independent of moving: seven of the eight UUIDs are listed, only
        // the fourth is left out, and four of the listed ones must still stay.
        if (s.inPacket)
            packet << uuid;
    }
    // 2^33 + 152 is 8589934744, beyond 32 bits, so both the batch id and the samples'
    // EXPORT_BATCH__UNIQUE_ID must carry it whole.
    const qint64 exportId = (qint64(1) << 33) + 152;
    // The officer list is stored exactly as given, CRLF separators and the trailing CRLF included,
    // as the comparison further down checks; one of the names holds an apostrophe.
    const QString names = QStringLiteral("Jo Bloggs\r\nO'Neil\r\n");
    // The packet's samples and the calls for its officers go in one transaction, as a delivery
    // records them.
    QSqlDatabase db = t.db();
    QVERIFY(db.transaction());
    for (const QString &uuid : std::as_const(packet))
        t.exec(QStringLiteral("INSERT INTO EXPORT_PACKET_SAMPLE (SAMPLE_UUID) VALUES (?)"), {uuid});
    // Both calls pass the same export id and the same inputs apart from OFFICER_CODE; only samples
    // from these two officers can move.
    for (const QString &officer : {QStringLiteral("Jo Bloggs"), QStringLiteral("O'Neil")}) {
        const CallResult r = call(db, QStringLiteral("SAMPLE_RUN_EXPORT_R1"),
                                  {{QStringLiteral("COMMENT"), QStringLiteral("Urgent")},
                                   {QStringLiteral("LABORATORY_CODE"), QStringLiteral("LAB1")},
                                   {QStringLiteral("LABORATORY_NAME"), QStringLiteral("County Lab")},
                                   {QStringLiteral("OFFICER_CODE"), officer},
                                   {QStringLiteral("EXPORT_ID"), exportId},
                                   {QStringLiteral("SAMPLING_OFFICER_NAMES"), names},
                                   {QStringLiteral("PERSONALITY"), QStringLiteral("FOOD")},
                                   {QStringLiteral("DELIVERY_METHOD"), QStringLiteral("Remote transfer")}});
        QVERIFY2(r.ok, qPrintable(r.error));
    }
    QVERIFY(db.commit());
    // The list lives only as long as the transaction that filled it.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM EXPORT_PACKET_SAMPLE")), 0);

    // Two calls with one export id left exactly one batch row.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM EXPORT_BATCH")), 1);
    QSqlQuery q(t.db());
    QVERIFY(q.exec(QStringLiteral("SELECT * FROM EXPORT_BATCH")));
    QVERIFY(q.next());
    QCOMPARE(q.value(QStringLiteral("UNIQUE_ID")).toLongLong(), exportId);
    QCOMPARE(q.value(QStringLiteral("LABORATORY__CODE")).toString(), QStringLiteral("LAB1"));
    QCOMPARE(q.value(QStringLiteral("LABORATORY_NAME")).toString(), QStringLiteral("County Lab"));
    QCOMPARE(q.value(QStringLiteral("PERSONALITY")).toString(), QStringLiteral("FOOD"));
    QCOMPARE(q.value(QStringLiteral("DELIVERY_METHOD")).toString(), QStringLiteral("Remote transfer"));
    QCOMPARE(q.value(QStringLiteral("COMMENT")).toString(), QStringLiteral("Urgent"));
    QCOMPARE(q.value(QStringLiteral("SAMPLING_OFFICER_NAMES")).toString(), names);
    // The procedure stamps the current date into the batch; the time is only checked for being
    // present.
    QCOMPARE(q.value(QStringLiteral("DATE_EXPORTED")).toDate(), QDate::currentDate());
    QVERIFY(!q.value(QStringLiteral("TIME_EXPORTED")).isNull());

    // Moved samples point at the batch, carry the export date and get a negative UPDATE_ID, the
    // mark verifyLocalRow also reads as a local change still to be uploaded.
    for (const QString &uuid : std::as_const(moving)) {
        const QSqlRecord s = rowOf(t.db(), QStringLiteral("SAMPLE"), uuid);
        QCOMPARE(s.value(QStringLiteral("SAMPLE_STATUS__CODE")).toString(), QStringLiteral("EXPORTED"));
        QCOMPARE(s.value(QStringLiteral("EXPORT_BATCH__UNIQUE_ID")).toLongLong(), exportId);
        QCOMPARE(s.value(QStringLiteral("EXPORTED_DATE")).toDate(), QDate::currentDate());
        QVERIFY(s.value(QStringLiteral("UPDATE_ID")).toLongLong() < 0);
    }
    // Staying samples keep their status and have no batch id, whichever single condition they
    // failed.
    for (const QString &uuid : std::as_const(staying)) {
        const QSqlRecord s = rowOf(t.db(), QStringLiteral("SAMPLE"), uuid);
        QVERIFY(s.value(QStringLiteral("SAMPLE_STATUS__CODE")).toString() != QLatin1String("EXPORTED"));
        QVERIFY(s.value(QStringLiteral("EXPORT_BATCH__UNIQUE_ID")).isNull());
    }

    // Without an export id nothing is recorded.
    const CallResult bad = call(t.db(), QStringLiteral("SAMPLE_RUN_EXPORT_R1"),
                                {{QStringLiteral("PERSONALITY"), QStringLiteral("FOOD")},
                                 {QStringLiteral("LABORATORY_CODE"), QStringLiteral("LAB2")},
                                 {QStringLiteral("OFFICER_CODE"), QStringLiteral("Jo Bloggs")}});
    // The call is refused outright: the batch count stays 1 and the exported count stays at the
    // three moved samples.
    QVERIFY(!bad.ok);
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM EXPORT_BATCH")), 1);
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE SAMPLE_STATUS__CODE = 'EXPORTED'")), moving.size());

    // A call whose transaction lists no samples records its batch and moves nothing.
    const CallResult empty = call(t.db(), QStringLiteral("SAMPLE_RUN_EXPORT_R1"),
                                  {{QStringLiteral("EXPORT_ID"), exportId + 1},
                                   {QStringLiteral("PERSONALITY"), QStringLiteral("FOOD")},
                                   {QStringLiteral("LABORATORY_CODE"), QStringLiteral("LAB1")},
                                   {QStringLiteral("OFFICER_CODE"), QStringLiteral("Jo Bloggs")}});
    // exportId + 1 is a fresh id, so the batch count goes from 1 to 2 while the exported count
    // stays at 3.
    QVERIFY2(empty.ok, qPrintable(empty.error));
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM EXPORT_BATCH")), 2);
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE SAMPLE_STATUS__CODE = 'EXPORTED'")), moving.size());
}

// Imports one premises code twice to see an insert and then an update of the same row, then
// imports a code that already exists as a server row to see it turned into a local change.
void TestProcedures::premisesImportInsertsThenUpdates()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // FLAG_FOOD T sends the record to PREMISES_DETAIL; the authority and office inputs are named
    // with one underscore, while the table's columns use two.
    QVariantMap in = {{QStringLiteral("CODE"), QStringLiteral("P100")},
                      {QStringLiteral("PREMISES_NAME"), QStringLiteral("Smith, J")},
                      {QStringLiteral("BUSINESS_ADDR_1"), QStringLiteral("1 Mill Lane")},
                      {QStringLiteral("BUSINESS_POSTCODE"), QStringLiteral("AB1 1AA")},
                      {QStringLiteral("PREMISES_TYPE__CODE"), QStringLiteral("T")},
                      {QStringLiteral("RISK_CATEGORY__CODE"), QStringLiteral("B")},
                      {QStringLiteral("RISK_CATEGORY_FOOD_STAND__CODE"), QStringLiteral("C")},
                      {QStringLiteral("LOCAL_AUTHORITY_CODE"), QStringLiteral("AB")},
                      {QStringLiteral("LOCAL_AUTH_OFFICE_CODE"), QStringLiteral("AB01")},
                      {QStringLiteral("FLAG_FOOD"), QStringLiteral("T")}};

    const CallResult first = call(t.db(), QStringLiteral("PREMISES_RECORD_IMPORT_R1"), in);
    QVERIFY2(first.ok, qPrintable(first.error));
    // Anything but "T" passes, so a first insert may report UPDATED as null or as any other value.
    QVERIFY(first.out(QStringLiteral("UPDATED")).toString() != QLatin1String("T"));

    // Only the name changes; the second call must report UPDATED as T and leave one row, not two.
    in.insert(QStringLiteral("PREMISES_NAME"), QStringLiteral("Smith & Sons"));
    const CallResult second = call(t.db(), QStringLiteral("PREMISES_RECORD_IMPORT_R1"), in);
    QVERIFY2(second.ok, qPrintable(second.error));
    QCOMPARE(second.out(QStringLiteral("UPDATED")).toString(), QStringLiteral("T"));

    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL")), 1);
    // A food premises writes nothing to the animal feed table.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL_ANIMAL_FEED")), 0);
    QSqlQuery q(t.db());
    QVERIFY(q.exec(QStringLiteral("SELECT * FROM PREMISES_DETAIL")));
    QVERIFY(q.next());
    const QSqlRecord row = q.record();
    // The updated row still carries the local marks: negative ids and a null IS_SYNCING.
    verifyLocalRow(row);
    QCOMPARE(row.value(QStringLiteral("PREMISES_NAME")).toString(), QStringLiteral("Smith & Sons"));
    QCOMPARE(row.value(QStringLiteral("RISK_CATEGORY__CODE")).toString(), QStringLiteral("B"));
    // Input LOCAL_AUTH_OFFICE_CODE lands in column LOCAL_AUTH_OFFICE__CODE.
    QCOMPARE(row.value(QStringLiteral("LOCAL_AUTH_OFFICE__CODE")).toString(), QStringLiteral("AB01"));
    // FLAG_DELETED was never given, yet the row reads F.
    QCOMPARE(row.value(QStringLiteral("FLAG_DELETED")).toString(), QStringLiteral("F"));

    // A premises downloaded from the server, brought again by a file, becomes a local change, so
    // "Remove current records" (update_id > 0) leaves it alone; one the file did not bring is
    // still a server row.
    for (const char *code : {"SRV1", "SRV2"})
        t.insert(QStringLiteral("PREMISES_DETAIL"), {{QStringLiteral("ID"), qint64(500) + code[3]},
                                                     {QStringLiteral("UPDATE_ID"), qint64(900)},
                                                     {QStringLiteral("IS_SYNCING"), QStringLiteral("T")},
                                                     {QStringLiteral("UNIQUE_UUID"), newUuid()},
                                                     {QStringLiteral("CODE"), QString::fromLatin1(code)},
                                                     {QStringLiteral("FLAG_DELETED"), QStringLiteral("T")}});
    // The two server rows above get ID 500 plus the character code of the name's fourth character
    // ('1' gives 549, '2' gives 550), UPDATE_ID 900, IS_SYNCING T and FLAG_DELETED T; only SRV1 is
    // imported again, with the earlier inputs.
    in.insert(QStringLiteral("CODE"), QStringLiteral("SRV1"));
    const CallResult server = call(t.db(), QStringLiteral("PREMISES_RECORD_IMPORT_R1"), in);
    QVERIFY2(server.ok, qPrintable(server.error));
    QCOMPARE(server.out(QStringLiteral("UPDATED")).toString(), QStringLiteral("T"));
    // The re-imported server row takes a negative UPDATE_ID but keeps its ID of 549, so it is
    // updated in place, matched by CODE.
    QVERIFY(t.scalar(QStringLiteral("SELECT UPDATE_ID FROM PREMISES_DETAIL WHERE CODE = 'SRV1'")).toLongLong() < 0);
    QCOMPARE(t.scalar(QStringLiteral("SELECT ID FROM PREMISES_DETAIL WHERE CODE = 'SRV1'")).toLongLong(), qint64(500) + '1');
    // Brought by the file, so it is live again.
    QCOMPARE(t.scalar(QStringLiteral("SELECT FLAG_DELETED FROM PREMISES_DETAIL WHERE CODE = 'SRV1'")).toString(), QStringLiteral("F"));
    // SRV2 was not imported and keeps UPDATE_ID 900.
    QCOMPARE(t.scalar(QStringLiteral("SELECT UPDATE_ID FROM PREMISES_DETAIL WHERE CODE = 'SRV2'")).toLongLong(), 900);
}

// Shows which values replace those of an existing premises: a value given replaces, an empty
// string replaces, a null leaves the column as it was, and the office the file gives does not
// replace the owning one.
void TestProcedures::premisesImportKeepsWhatIsNotGiven()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // The row is inserted directly with office AB02 and no ids, so the import has to find it by
    // CODE P7.
    t.insert(QStringLiteral("PREMISES_DETAIL"), {{QStringLiteral("UNIQUE_UUID"), newUuid()},
                                                 {QStringLiteral("CODE"), QStringLiteral("P7")},
                                                 {QStringLiteral("PREMISES_NAME"), QStringLiteral("Old name")},
                                                 {QStringLiteral("BUSINESS_ADDR_2"), QStringLiteral("Old line 2")},
                                                 {QStringLiteral("REGISTRATION_NUMBER"), QStringLiteral("REG1")},
                                                 {QStringLiteral("LOCAL_AUTH_OFFICE__CODE"), QStringLiteral("AB02")}});
    // A food XML file sets no registration number (null) and an empty second address line.
    const CallResult r = call(t.db(), QStringLiteral("PREMISES_RECORD_IMPORT_R1"),
                              {{QStringLiteral("CODE"), QStringLiteral("P7")},
                               {QStringLiteral("PREMISES_NAME"), QStringLiteral("New name")},
                               {QStringLiteral("BUSINESS_ADDR_2"), QStringLiteral("")},
                               {QStringLiteral("LOCAL_AUTH_OFFICE_CODE"), QStringLiteral("AB01")},
                               {QStringLiteral("FLAG_FOOD"), QStringLiteral("T")}});
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(t.scalar(QStringLiteral("SELECT PREMISES_NAME FROM PREMISES_DETAIL")).toString(), QStringLiteral("New name"));
    QCOMPARE(t.scalar(QStringLiteral("SELECT BUSINESS_ADDR_2 FROM PREMISES_DETAIL")).toString(), QString());
    // REGISTRATION_NUMBER was not in the map, so call() bound null, and REG1 remains.
    QCOMPARE(t.scalar(QStringLiteral("SELECT REGISTRATION_NUMBER FROM PREMISES_DETAIL")).toString(), QStringLiteral("REG1"));
    // The premises keeps the office that owns it.
    QCOMPARE(t.scalar(QStringLiteral("SELECT LOCAL_AUTH_OFFICE__CODE FROM PREMISES_DETAIL")).toString(), QStringLiteral("AB02"));
}

// Imports an animal feed premises using lower-case keys, then sends one with no personality flag
// and one with an empty code, counting rows across both premises tables.
void TestProcedures::premisesImportFeedRegisterAndBadInput()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // call() upper-cases these keys, so "code", "registration_number" and "flag_animal_feeds"
    // reach their inputs; FLAG_ANIMAL_FEEDS T routes the record to the feed table.
    const CallResult feed = call(t.db(), QStringLiteral("PREMISES_RECORD_IMPORT_R1"),
                                 {{QStringLiteral("code"), QStringLiteral("F1")},
                                  {QStringLiteral("registration_number"), QStringLiteral("REG77")},
                                  {QStringLiteral("RISK_CATEGORY__CODE"), QStringLiteral("M")},
                                  {QStringLiteral("flag_animal_feeds"), QStringLiteral("T")}});
    QVERIFY2(feed.ok, qPrintable(feed.error));
    // The food table stays empty: the record goes to one table only.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL")), 0);
    QCOMPARE(t.scalar(QStringLiteral("SELECT REGISTRATION_NUMBER FROM PREMISES_DETAIL_ANIMAL_FEED WHERE CODE = 'F1'")).toString(),
             QStringLiteral("REG77"));
    // No UUID was given, yet the feed row has one in the upper-case form.
    QVERIFY(kUuidPattern.match(t.scalar(QStringLiteral("SELECT UNIQUE_UUID FROM PREMISES_DETAIL_ANIMAL_FEED")).toString()).hasMatch());

    // No personality, or no code: refused, nothing written.
    const CallResult noFlag = call(t.db(), QStringLiteral("PREMISES_RECORD_IMPORT_R1"), {{QStringLiteral("CODE"), QStringLiteral("X1")}});
    // With neither FLAG_FOOD nor FLAG_ANIMAL_FEEDS set, the import fails.
    QVERIFY(!noFlag.ok);
    // An empty code is refused even with a valid flag.
    const CallResult noCode = call(t.db(), QStringLiteral("PREMISES_RECORD_IMPORT_R1"),
                                   {{QStringLiteral("CODE"), QStringLiteral("")}, {QStringLiteral("FLAG_FOOD"), QStringLiteral("T")}});
    QVERIFY(!noCode.ok);
    // The sum stays 1, the feed row, so neither refused call wrote to either table.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL")) +
                 count(t, QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL_ANIMAL_FEED")), 1);
}

// Imports the same food sample twice with different UUIDs and then once with no UUID. Each time it
// checks that one new row appears, that the returned ID is that row's, and that the row is marked
// local and IMPORTED.
void TestProcedures::sampleImportAddsOneSamplePerCall()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // The values come in mixed QVariant types: QUANTITY as a double, TEMPERATURE as the text
    // "4.5", DURABILITY_YEAR as an int; the checks below read all three back as numbers.
    QVariantMap in = {{QStringLiteral("SAMPLE_CODE"), QStringLiteral("AB0420101")},
                      {QStringLiteral("IMPORT_METHOD"), QStringLiteral("XML")},
                      {QStringLiteral("RECORD_TYPE"), QStringLiteral("FOOD")},
                      {QStringLiteral("LA_SAMPLENO"), QStringLiteral("EXT-1")},
                      {QStringLiteral("SAMPLE_DATE"), QDate(2024, 5, 6)},
                      {QStringLiteral("SAMPLE_TIME"), QTime(14, 15)},
                      {QStringLiteral("SAMPLE_TIMESTAMP"), QDateTime(QDate(2024, 5, 6), QTime(14, 15))},
                      {QStringLiteral("DETAILS"), QStringLiteral("Long details")},
                      {QStringLiteral("QUANTITY"), 3.25},
                      {QStringLiteral("TEMPERATURE"), QStringLiteral("4.5")},
                      {QStringLiteral("DURABILITY_YEAR"), 2025},
                      {QStringLiteral("PURCHASE_COST"), 1.99},
                      {QStringLiteral("FLAG_SURVEY"), QStringLiteral("T")},
                      {QStringLiteral("COUNTRY_REGION"), QStringLiteral("EU")}};
    QStringList uuids;
    for (int i = 0; i < 2; ++i) {
        const QString uuid = newUuid();
        uuids << uuid;
        // Only the UUID changes between the two calls; SAMPLE_CODE stays AB0420101, so the same
        // code is accepted twice as two samples.
        in.insert(QStringLiteral("UNIQUE_UUID"), uuid);
        const CallResult r = call(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_R1"), in);
        QVERIFY2(r.ok, qPrintable(r.error));
        // After call i the table holds i + 1 samples: 1, then 2.
        QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), i + 1);
        // The ID the validator is then given is this sample's.
        const QSqlRecord s = rowOf(t.db(), QStringLiteral("SAMPLE"), uuid);
        QCOMPARE(r.out(QStringLiteral("ID")).toLongLong(), s.value(QStringLiteral("ID")).toLongLong());
        // A new sample must not report UPDATED as T.
        QVERIFY(r.out(QStringLiteral("UPDATED")).toString() != QLatin1String("T"));
        verifyLocalRow(s);
        // No status was passed, and the row comes out IMPORTED.
        QCOMPARE(s.value(QStringLiteral("SAMPLE_STATUS__CODE")).toString(), QStringLiteral("IMPORTED"));
        QCOMPARE(s.value(QStringLiteral("CODE")).toString(), QStringLiteral("AB0420101"));
        QCOMPARE(s.value(QStringLiteral("FLAG_DELETED")).toString(), QStringLiteral("F"));
        QCOMPARE(s.value(QStringLiteral("SAMPLE_DATE")).toDate(), QDate(2024, 5, 6));
        QCOMPARE(s.value(QStringLiteral("SAMPLE_TIME")).toTime(), QTime(14, 15));
        QCOMPARE(s.value(QStringLiteral("DETAILS")).toString(), QStringLiteral("Long details"));
        QCOMPARE(s.value(QStringLiteral("QUANTITY")).toDouble(), 3.25);
        QCOMPARE(s.value(QStringLiteral("TEMPERATURE")).toDouble(), 4.5);
        QCOMPARE(s.value(QStringLiteral("DURABILITY_YEAR")).toInt(), 2025);
        QCOMPARE(s.value(QStringLiteral("COUNTRY_REGION")).toString(), QStringLiteral("EU"));
        // SAMPLE_NUMBER was not given; the row still gets one.
        QVERIFY(!s.value(QStringLiteral("SAMPLE_NUMBER")).isNull());
    }

    // Without a UUID the sample still gets one of its own.
    in.remove(QStringLiteral("UNIQUE_UUID"));
    // UNIQUE_UUID is now bound as null; the ID output is then used to find the row and check the
    // UUID it was given.
    const CallResult r = call(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_R1"), in);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 3);
    QVERIFY(kUuidPattern.match(t.scalar(QStringLiteral("SELECT UNIQUE_UUID FROM SAMPLE WHERE ID = ?"),
                                        {r.out(QStringLiteral("ID"))}).toString()).hasMatch());
}

// The import's one write of a sample validated before it is stored: the import procedure's inputs,
// then the status and the import record, written together or not at all.
void TestProcedures::sampleImportWritesStatusAndRecordInOneCall()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // These six inputs must follow the import procedure's inputs exactly and in the same order,
    // because the comparison is of ordered lists; a change to either procedure's parameters shows
    // up here.
    const QStringList outcome = {"SAMPLE_STATUS__CODE", "FILE_KEY", "RECORD_KEY", "OCCURRENCE", "VALUES_LEFT_OUT", "MESSAGES"};
    QCOMPARE(inputNames(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_WRITE")),
             inputNames(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_R1")) + outcome);
    // The outputs are exactly UPDATED then ID, in that order.
    QCOMPARE(outputNames(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_WRITE")), QStringList({"UPDATED", "ID"}));

    // Keys are 64 characters long: 'F' for the file, and 'R' and later 'S' for records.
    const QString fileKey(64, QLatin1Char('F'));
    const QString uuid = newUuid();
    const CallResult r = call(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_WRITE"),
                              {{QStringLiteral("UNIQUE_UUID"), uuid},
                               {QStringLiteral("SAMPLE_CODE"), QStringLiteral("AB0420101")},
                               {QStringLiteral("LA_SAMPLENO"), QStringLiteral("EXT-1")},
                               {QStringLiteral("SAMPLE_STATUS__CODE"), QStringLiteral("VALIDATED")},
                               {QStringLiteral("FILE_KEY"), fileKey},
                               {QStringLiteral("RECORD_KEY"), QString(64, QLatin1Char('R'))},
                               {QStringLiteral("OCCURRENCE"), 2},
                               {QStringLiteral("VALUES_LEFT_OUT"), 1},
                               {QStringLiteral("MESSAGES"), QStringLiteral("one\ntwo")}});
    QVERIFY2(r.ok, qPrintable(r.error));
    const QSqlRecord s = rowOf(t.db(), QStringLiteral("SAMPLE"), uuid);
    QCOMPARE(r.out(QStringLiteral("ID")).toLongLong(), s.value(QStringLiteral("ID")).toLongLong());
    // The given status VALIDATED replaces the default IMPORTED.
    QCOMPARE(s.value(QStringLiteral("SAMPLE_STATUS__CODE")).toString(), QStringLiteral("VALIDATED"));
    QCOMPARE(s.value(QStringLiteral("LA_SAMPLENO")).toString(), QStringLiteral("EXT-1"));
    // The import record's columns are joined with single spaces, so OCCURRENCE 2 and
    // VALUES_LEFT_OUT 1 read "2 1", and the newline inside MESSAGES is kept as is.
    QCOMPARE(t.scalar(QStringLiteral("SELECT SAMPLE_UUID || ' ' || RECORD_KEY || ' ' || OCCURRENCE || ' ' || "
                                     "VALUES_LEFT_OUT || ' ' || MESSAGES FROM SAMPLE_IMPORT_RECORD WHERE FILE_KEY = ?"),
                      {fileKey})
                 .toString(),
             uuid + QLatin1Char(' ') + QString(64, QLatin1Char('R')) + QStringLiteral(" 2 1 one\ntwo"));

    // Without a status or a file key: "IMPORTED", and no import record.
    const CallResult plain = call(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_WRITE"),
                                  {{QStringLiteral("SAMPLE_CODE"), QStringLiteral("AB0420102")}});
    QVERIFY2(plain.ok, qPrintable(plain.error));
    // Only SAMPLE_CODE was given, so the status falls back to IMPORTED.
    QCOMPARE(t.scalar(QStringLiteral("SELECT SAMPLE_STATUS__CODE FROM SAMPLE WHERE ID = ?"), {plain.out(QStringLiteral("ID"))})
                 .toString(),
             QStringLiteral("IMPORTED"));
    // Still one import record: without a file key none is written.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE_IMPORT_RECORD")), 1);

    // A sample refused leaves no import record.
    const CallResult refused = call(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_WRITE"),
                                    {{QStringLiteral("UNIQUE_UUID"), uuid},
                                     {QStringLiteral("SAMPLE_CODE"), QStringLiteral("AB0420103")},
                                     {QStringLiteral("FILE_KEY"), fileKey},
                                     {QStringLiteral("RECORD_KEY"), QString(64, QLatin1Char('S'))},
                                     {QStringLiteral("OCCURRENCE"), 1}});
    // The UUID already belongs to the first sample, so this write is refused.
    QVERIFY(!refused.ok);
    // Two samples remain, the first and the plain one, and one import record: the refused call
    // left neither its sample nor its record behind.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 2);
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE_IMPORT_RECORD")), 1);
}

// A stored sample, here EXPORTED, cannot be overwritten by an import that carries its UUID, and an
// import with no sample code is refused.
void TestProcedures::sampleImportRefusesExistingUuid()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // addSample gives this row LA_SAMPLENO LA-17, which must survive the refused import.
    const QString existing = addSample(t, QStringLiteral("EXPORTED"));
    const CallResult r = call(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_R1"),
                              {{QStringLiteral("UNIQUE_UUID"), existing},
                               {QStringLiteral("SAMPLE_CODE"), QStringLiteral("AB0420102")},
                               {QStringLiteral("LA_SAMPLENO"), QStringLiteral("OVERWRITE?")}});
    QVERIFY(!r.ok);
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 1);
    // The existing row's LA_SAMPLENO is unchanged.
    QCOMPARE(t.scalar(QStringLiteral("SELECT LA_SAMPLENO FROM SAMPLE")).toString(), QStringLiteral("LA-17"));

    const CallResult noCode = call(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_R1"),
                                   {{QStringLiteral("UNIQUE_UUID"), newUuid()}});
    // A fresh UUID but no SAMPLE_CODE is refused, and there is still one sample.
    QVERIFY(!noCode.ok);
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 1);
}
