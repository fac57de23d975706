// The store and the server hold the same thing: after a download, after an upload, after each
// kind of write the server makes itself, every synchronised column of every synchronised table is
// equal on both sides. And the stamps a local row may carry decide what a download does with it.
#include "SyncFixture.h"

#include "data/PacketCipher.h"
#include "remote/DAData_DM.h"
#include "remote/HttpChannel.h"

#include <QBuffer>
#include <QSqlError>
#include <QStringDecoder>
#include <QtTest>

#include <csignal>

using namespace SyncTest;
using namespace Wire;

// Fails the test with every difference between the store and the server.
#define VERIFY_SAME_AS_SERVER(store)                                                                                    \
    do {                                                                                                               \
        const QStringList found = differences(store);                                                                  \
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));                                          \
    } while (false)

namespace {

// A value as both sides can show it: decimals are exact text on both, bytes that are not text are
// compared as bytes.
QString shown(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    case QMetaType::QByteArray: {
        // The store gives a text BLOB as its bytes, the server as text.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(v.toByteArray());
        return utf8.hasError() ? QStringLiteral("bytes ") + QString::fromLatin1(v.toByteArray().toHex()) : text;
    }
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
    default: return v.toString();
    }
}

QStringList localColumns(TestDatabase &db, const QString &table)
{
    QStringList out;
    QSqlQuery q(db.db());
    q.prepare(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ?"));
    q.addBindValue(table);
    q.exec();
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

class TestSyncEquality : public SyncFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startSeededServer({QStringLiteral("--act-as-lab")}));
    }

    void storeEqualsServerAfterEveryPass();
    void serverWriteReachesASecondStore_data();
    void serverWriteReachesASecondStore();
    void localStampDecidesTheDownload_data();
    void localStampDecidesTheDownload();
    void earlierServerFolderComesInStep();

private:
    // Every difference between the store and the server in the columns a download writes (those
    // of the server's dataset that the store has, but the store's own marker IS_SYNCING), over
    // the rows of the user's scope: a row on one side only, or a value, one line each.
    QStringList differences(TestDatabase &db, const QString &url);
    QStringList differences(TestDatabase &db) { return differences(db, m_server.url()); }
    qint64 sampleId(TestDatabase &db, const QString &code)
    {
        return db.scalar(QStringLiteral("SELECT ID FROM SAMPLE WHERE CODE = ?"), {code}).toLongLong();
    }
    // POST /lab for one sample: the laboratory returns its results; the codes it completed.
    QString actAsLab(const QString &code);
    // Posts a laboratory packet naming the sample, as a delivery to its laboratory does.
    void deliver(TestDatabase &db, const QString &code);
};

QStringList TestSyncEquality::differences(TestDatabase &db, const QString &url)
{
    QStringList out;
    for (const TableInfo &t : tableInfos()) {
        const DataTable server = serverRows(url, t);
        const QStringList local = localColumns(db, t.local);
        QStringList names, select;
        QList<int> serverColumns;
        for (int c = 0; c < server.fieldCount(); ++c) {
            const FieldDef &f = server.field(c);
            const QString name = f.name.toUpper();
            if (!local.contains(name) || name == QLatin1String("IS_SYNCING"))
                continue;
            names << name;
            serverColumns << c;
            select << (f.type == FieldType::Decimal ? SqlUtil::decimalAsText(name) : SqlUtil::quoteIdentifier(name));
        }
        const int id = names.indexOf(QStringLiteral("ID"));
        if (id < 0) {
            out << t.local + QStringLiteral(": the server sends no ID");
            continue;
        }
        QHash<qint64, QStringList> held;
        QSqlQuery q(db.db());
        if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(select.join(QLatin1Char(',')), t.local))) {
            out << t.local + QStringLiteral(": ") + q.lastError().text();
            continue;
        }
        while (q.next()) {
            QStringList row;
            for (int k = 0; k < names.size(); ++k)
                row << shown(q.value(k));
            held.insert(q.value(id).toLongLong(), row);
        }
        for (int r = 0; r < server.rowCount(); ++r) {
            const qint64 rowId = server.value(r, serverColumns.at(id)).toLongLong();
            const auto it = held.constFind(rowId);
            if (it == held.cend()) {
                out << QStringLiteral("%1 %2: only on the server").arg(t.local).arg(rowId);
                continue;
            }
            for (int k = 0; k < names.size(); ++k) {
                const QString there = shown(server.value(r, serverColumns.at(k)));
                if (it->at(k) != there)
                    out << QStringLiteral("%1 %2 %3: store %4, server %5").arg(t.local).arg(rowId).arg(names.at(k), it->at(k), there);
            }
            held.remove(rowId);
        }
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            out << QStringLiteral("%1 %2: only in the store").arg(t.local).arg(it.key());
    }
    return out;
}

QString TestSyncEquality::actAsLab(const QString &code)
{
    HttpChannel channel;
    channel.setTargetUrl(m_server.baseUrl() + QStringLiteral("/lab?sample=") + code);
    long status = 0;
    const QByteArray body = channel.post(QByteArray(), 0, &status);
    if (status != 200)
        return QString::fromUtf8(body);
    QStringList completed;
    for (const QJsonValue &v : QJsonDocument::fromJson(body).object().value(QStringLiteral("completed")).toArray())
        completed << v.toObject().value(QStringLiteral("code")).toString();
    return completed.join(QLatin1Char(','));
}

void TestSyncEquality::deliver(TestDatabase &db, const QString &code)
{
    DataTable packet({FieldDef{QStringLiteral("UNIQUE_UUID"), FieldType::String, 40}, FieldDef{QStringLiteral("CODE"), FieldType::String, 30}});
    packet.appendRow({db.scalar(QStringLiteral("SELECT UNIQUE_UUID FROM SAMPLE WHERE CODE = ?"), {code}), code});
    QByteArray content;
    QString error;
    QVERIFY2(PacketCipher::makePacket(packet, &content, &error), qPrintable(error));
    QBuffer body(&content);
    QVERIFY(body.open(QIODevice::ReadOnly));
    CentralServerSettings settings;
    settings.serverAddress = m_server.url();
    TDADataDm(settings).AddFileToPostBox(PostboxFile{.senderCode = Authority,
                                                     .senderDescription = QStringLiteral("Demo"),
                                                     .siteCode = Office,
                                                     .siteDescription = QStringLiteral("Office"),
                                                     .recipientCode = QStringLiteral("MICRO1"),
                                                     .recipientDescription = QStringLiteral("Lab"),
                                                     .userName = QStringLiteral("Alex Admin"),
                                                     .contentType = QStringLiteral("SAMPLES")},
                                         body);
}

// A first download, an upload of the store's own writes (a new sample, a changed time, "Sample
// taken" cleared by hand and given by an import), and a second store's download of them: after
// each, the two sides agree everywhere. "Sample taken" is worked out where the sample is written
// and travels as a value: neither side's trigger may work it out again from what a pass brings.
void TestSyncEquality::storeEqualsServerAfterEveryPass()
{
    TestDatabase up;
    QVERIFY(runPass(up, m_server.url()).isEmpty());
    VERIFY_SAME_AS_SERVER(up);

    insertLocalSample(up, QStringLiteral("EQ-NEW"));
    up.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_DATE = ?, SAMPLE_TIME = ? WHERE CODE = 'EQ-NEW'"), {QDate(2026, 3, 4), QTime(9, 45)});
    up.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_TIME = ? WHERE CODE = 'DEMO-0001'"), {QTime(16, 5)});
    insertLocalSample(up, QStringLiteral("EQ-CLEARED"));
    up.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_DATE = ?, SAMPLE_TIME = ? WHERE CODE = 'EQ-CLEARED'"), {QDate(2026, 3, 5), QTime(8, 0)});
    up.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_TIMESTAMP = NULL WHERE CODE = 'EQ-CLEARED'"));
    insertLocalSample(up, QStringLiteral("EQ-GIVEN"));
    up.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_DATE = ?, SAMPLE_TIME = ?, SAMPLE_TIMESTAMP = ? WHERE CODE = 'EQ-GIVEN'"),
            {QDate(2026, 3, 6), QTime(7, 0), QDateTime(QDate(2026, 3, 6), QTime(7, 30))});
    up.exec(QStringLiteral("UPDATE PREMISES_DETAIL SET PREMISES_NAME = 'Renamed here' WHERE ID = (SELECT MIN(ID) FROM PREMISES_DETAIL)"));
    QCOMPARE(up.scalar(QStringLiteral("SELECT SAMPLE_TIMESTAMP FROM SAMPLE WHERE CODE = 'DEMO-0001'")).toDateTime().time(), QTime(16, 5));
    QVERIFY(up.scalar(QStringLiteral("SELECT SAMPLE_TIMESTAMP FROM SAMPLE WHERE CODE = 'EQ-CLEARED'")).isNull());
    QVERIFY(runPass(up, m_server.url()).isEmpty());
    QCOMPARE(up.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE UPDATE_ID < 0")).toInt(), 0);
    VERIFY_SAME_AS_SERVER(up);

    TestDatabase down;
    QVERIFY(runPass(down, m_server.url()).isEmpty());
    VERIFY_SAME_AS_SERVER(down);
    QVERIFY(down.scalar(QStringLiteral("SELECT SAMPLE_TIMESTAMP FROM SAMPLE WHERE CODE = 'EQ-CLEARED'")).isNull());
}

// Each kind of write the server makes to a synchronised table reaches a store that has already
// been in step, by its next (incremental) pass: the write stamps the row's UPDATE_ID.
void TestSyncEquality::serverWriteReachesASecondStore_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("written");

    QTest::newRow("another store's upload") << "upload" << "DEMO-0004" << "FOOD_DESCRIPTION" << "Changed by another officer";
    QTest::newRow("the prosecution flag") << "prosecution" << "DEMO-0002" << "FLAG_PROSECUTION" << "T";
    QTest::newRow("the laboratory's results") << "laboratory" << "DEMO-0003" << "SAMPLE_STATUS__CODE" << "COMPLETE";
}

void TestSyncEquality::serverWriteReachesASecondStore()
{
    QFETCH(QString, write);
    QFETCH(QString, code);
    QFETCH(QString, column);
    QFETCH(QString, written);

    TestDatabase db;
    QVERIFY(runPass(db, m_server.url()).isEmpty());
    const qint64 id = sampleId(db, code);
    QVERIFY(id > 0);
    if (write == QLatin1String("laboratory")) {
        // Delivered and uploaded as exported, and in step with the store before the laboratory
        // writes.
        serverChange(m_server.url(), QStringLiteral("SAMPLE_UPDATE"),
                     {{"ID", id}, {"SAMPLE_STATUS__CODE", QStringLiteral("EXPORTED")}, {"IS_SYNCING", QStringLiteral("T")}});
        deliver(db, code);
        QVERIFY(runPass(db, m_server.url()).isEmpty());
        QCOMPARE(db.scalar(QStringLiteral("SELECT SAMPLE_STATUS__CODE FROM SAMPLE WHERE ID = ?"), {id}).toString(), QStringLiteral("EXPORTED"));
    }
    QVERIFY(db.scalar(QStringLiteral("SELECT %1 FROM SAMPLE WHERE ID = ?").arg(column), {id}).toString() != written);

    if (write == QLatin1String("upload")) {
        serverChange(m_server.url(), QStringLiteral("SAMPLE_UPDATE"), {{"ID", id}, {column, written}, {"IS_SYNCING", QStringLiteral("T")}});
    } else if (write == QLatin1String("prosecution")) {
        CentralServerSettings settings;
        settings.serverAddress = m_server.url();
        TDADataDm(settings).SetProsecutionForSample(code, true);
    } else {
        QCOMPARE(actAsLab(code), code);
    }

    QVERIFY(runPass(db, m_server.url()).isEmpty());
    QCOMPARE(db.scalar(QStringLiteral("SELECT %1 FROM SAMPLE WHERE ID = ?").arg(column), {id}).toString(), written);
    VERIFY_SAME_AS_SERVER(db);
}

// What a download does with a local row the server has a newer version of, by the row's own
// UPDATE_ID: only a negative one is a change waiting for upload, which the download leaves alone.
// 0 and NULL (rows an older program or a reload left unstamped) take the server's version.
void TestSyncEquality::localStampDecidesTheDownload_data()
{
    QTest::addColumn<QVariant>("stamp");
    QTest::addColumn<bool>("serverWins");

    QTest::newRow("0") << QVariant(qint64(0)) << true;
    QTest::newRow("NULL") << QVariant(QMetaType::fromType<qint64>()) << true;
    QTest::newRow("negative: a pending change") << QVariant() << false;
}

void TestSyncEquality::localStampDecidesTheDownload()
{
    QFETCH(QVariant, stamp);
    QFETCH(bool, serverWins);

    TestDatabase db;
    QVERIFY(runPass(db, m_server.url()).isEmpty());
    const qint64 id = db.scalar(QStringLiteral("SELECT MAX(ID) FROM PREMISES_DETAIL")).toLongLong();
    if (stamp.isValid()) // written as the synchronisation writes, which keeps the stamp given
        db.exec(QStringLiteral("UPDATE PREMISES_DETAIL SET PREMISES_NAME = 'Held here', UPDATE_ID = ?, IS_SYNCING = 'T' WHERE ID = ?"),
                {stamp, id});
    else
        db.exec(QStringLiteral("UPDATE PREMISES_DETAIL SET PREMISES_NAME = 'Held here' WHERE ID = ?"), {id});
    QCOMPARE(db.scalar(QStringLiteral("SELECT UPDATE_ID FROM PREMISES_DETAIL WHERE ID = ?"), {id}).isNull(), stamp.isValid() && stamp.isNull());
    const QString serverName = QStringLiteral("Renamed on the server: ") + QString::fromLatin1(QTest::currentDataTag());
    serverChange(m_server.url(), QStringLiteral("PREMISES_DETAIL_UPDATE"), {{"ID", id}, {"PREMISES_NAME", serverName}});

    // Download only: a pending change stays pending while the server's rows arrive.
    const TSyncTableList entry{tableEntry("PREMISES_DETAIL", false, true)};
    TSyncPassContext context;
    QVERIFY(runTables(db, m_server.url(), entry, context).isEmpty());
    QCOMPARE(db.scalar(QStringLiteral("SELECT PREMISES_NAME FROM PREMISES_DETAIL WHERE ID = ?"), {id}).toString(),
             serverWins ? serverName : QStringLiteral("Held here"));
    const qint64 held = db.scalar(QStringLiteral("SELECT UPDATE_ID FROM PREMISES_DETAIL WHERE ID = ?"), {id}).toLongLong();
    if (serverWins)
        QCOMPARE(held, mark(db, QStringLiteral("PREMISES_DETAIL")));
    else
        QVERIFY(held < 0);
}

// A data folder of the earlier server, whose samples hold no "Sample taken" and which a store
// has kept as sent: at its next start the server gets its triggers, works the value out for each
// sample and stamps it, and the store's next pass brings it down. The two agree, with the value.
void TestSyncEquality::earlierServerFolderComesInStep()
{
    ServerProcess server;
    QVERIFY2(startServer(server), qPrintable(server.errorText()));
    TestDatabase db;
    QVERIFY(runPass(db, server.url()).isEmpty());
    QCOMPARE(server.stop(SIGTERM, 20000), 0);
    {
        const QString name = QStringLiteral("earlier-server");
        QString error;
        QSqlDatabase earlier = openLocalDatabase(QDir(server.dataDir()).filePath(QStringLiteral("store/varnex-server.fdb")), name, &error);
        QVERIFY2(earlier.isOpen(), qPrintable(error));
        SqlUtil::execDirect(earlier, QStringLiteral("DROP TRIGGER SAMPLE_SYNC_WRITTEN"));
        SqlUtil::execDirect(earlier, QStringLiteral("DROP TRIGGER SAMPLE_SET_TAKEN"));
        SqlUtil::exec(earlier, QStringLiteral("UPDATE SAMPLE SET SAMPLE_TIMESTAMP = NULL, IS_SYNCING = 'T'"));
        earlier.close();
        earlier = QSqlDatabase();
        closeDatabaseConnection(name);
    }
    db.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_TIMESTAMP = NULL, IS_SYNCING = 'T'"));
    QVERIFY(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE SAMPLE_DATE IS NOT NULL AND SAMPLE_TIME IS NOT NULL")).toInt() > 0);

    QVERIFY2(server.start({QStringLiteral("--enable-control")}), qPrintable(server.errorText()));
    QVERIFY(runPass(db, server.url()).isEmpty());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE SAMPLE_DATE IS NOT NULL AND SAMPLE_TIME IS NOT NULL "
                                      "AND SAMPLE_TIMESTAMP IS DISTINCT FROM SAMPLE_DATE + SAMPLE_TIME")).toInt(), 0);
    const QStringList found = differences(db, server.url());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestSyncEquality)
#include "tst_syncequality.moc"
