// The remote layer against a real varnex-server on a loopback port.
#include "remote/AesEnvelope.h"
#include "remote/DAData_DM.h"
#include "remote/HttpChannel.h"
#include "remote/LoginService.h"
#include "data/PacketCipher.h"
#include "remote/RemoteDataAdapter.h"
#include "remote/RemoteError.h"
#include "support/CannedServer.h"
#include "support/ColumnBounds.h"
#include "support/HttpInflate.h"
#include "support/PacketBombs.h"
#include "support/ServerProcess.h"
#include "remote/SyncService.h"
#include "remote/SyncWorkerHelper_DM.h"
#include "remote/TableCodec.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QTcpSocket>
#include <QtTest>

#include <signal.h>
#include <zlib.h>

#include <atomic>
#include <thread>

using namespace Wire;

namespace {

// One POST over a plain socket, for what libcurl hides: the answer's status, its Content-Encoding and
// its body as it travelled.
struct RawAnswer
{
    // The HTTP status from the answer's status line; it stays 0 when the connection fails or no
    // end of headers arrives.
    int status = 0;
    // The Content-Encoding value as the server sent it, trimmed; it is empty when the header is
    // missing, which the tests read as an answer sent uncompressed.
    QByteArray contentEncoding;
    // Everything after the blank line that ends the headers, with nothing decoded, so a compressed
    // answer stays compressed here.
    QByteArray body;
};

// Writes the request by hand, so the test decides exactly which Accept-Encoding the server sees
// and reads the body before any client undoes its coding; a null acceptEncoding sends no such
// header, while an empty but non-null one would send the header with no value.
RawAnswer rawPost(int port, const QByteArray &body, const QByteArray &acceptEncoding)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    // If no connection is made within five seconds, a default RawAnswer comes back, and its status
    // of 0 makes the caller's status check fail.
    if (!socket.waitForConnected(5000))
        return {};
    // Connection: close asks the server to end the connection after its answer, so the read loop
    // below stops at the end of the body instead of waiting out its time-out.
    QByteArray request = "POST /varnex/bin HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                         "Content-Type: application/cbor\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n";
    if (!acceptEncoding.isNull())
        request += "Accept-Encoding: " + acceptEncoding + "\r\n";
    // The blank line between the headers and the body is added here, after the optional header.
    socket.write(request + "\r\n" + body);
    QByteArray in;
    // Keeps reading while the socket stays connected and data arrives within five seconds; the
    // readAll() after the loop picks up bytes that came together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        in += socket.readAll();
    in += socket.readAll();
    // The headers lie before this blank line, and the body starts four bytes after its position.
    const qsizetype end = in.indexOf("\r\n\r\n");
    RawAnswer answer;
    if (end < 0)
        return answer;
    // Splitting on newline leaves a carriage return at the end of each header line; the status
    // parse tolerates it and the encoding parse trims it.
    const QList<QByteArray> lines = in.left(end).split('\n');
    // For a first line of HTTP/1.1 200 OK the second space-separated item is 200; when the line
    // has no space, value(1) gives an empty item and so 0.
    answer.status = lines.first().split(' ').value(1).toInt();
    // Header names are matched without regard to case by lowering the line; mid(17) drops exactly
    // the 17 characters of content-encoding: and trimmed() removes the space after the colon and
    // the trailing carriage return.
    for (const QByteArray &line : lines)
        if (line.toLower().startsWith("content-encoding:"))
            answer.contentEncoding = line.mid(17).trimmed();
    // end + 4 skips the carriage return and line feed pairs of the blank line; no chunked transfer
    // decoding is done, so the body is kept as it arrived.
    answer.body = in.mid(end + 4);
    return answer;
}

// A new row of the authority's offices with the given id, as the synchronisation uploads it.
QVariantMap officeRow(qint64 id, const QString &code)
{
    // A fresh upper-case UUID without braces on each call keeps every row unique; the authority
    // code DEMO and IS_SYNCING T match the other office rows these tests upload.
    return {{QStringLiteral("ID"), id},
            {QStringLiteral("UNIQUE_UUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("CODE"), code},
            {QStringLiteral("LOCAL_AUTHORITY__CODE"), QStringLiteral("DEMO")},
            {QStringLiteral("IS_SYNCING"), QStringLiteral("T")}};
}

} // namespace

// Each private slot is one test, run in the order declared; a slot whose name ends in _data
// supplies the rows of the slot of the same name.
class TestRemoteClient : public QObject
{
    Q_OBJECT

private:
    // One server for the whole class, started in initTestCase() and used by every test that does
    // not start its own; storePersistsOverRestart() kills it and starts it again.
    ServerProcess m_server;

    // Only serverAddress is set and every other setting keeps its default; the address is read
    // from m_server on each call, so it follows a restart.
    CentralServerSettings settings() const
    {
        CentralServerSettings s;
        s.serverAddress = m_server.url();
        return s;
    }
    void resetFaults()
    {
        // Switches every fault of the control endpoint back off: the service login is accepted, no
        // call fails or loses its reply, and no stall is added.
        QVERIFY(m_server.control(R"({"refuseServiceLogin":false,"failCall":null,"dropReply":null,"stallMs":0})"));
    }

private slots:
    void initTestCase()
    {
        // Every later test needs the running server, so a start failure stops the run and reports
        // the server's error text.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    }
    // Runs before each test, so a fault one test switched on does not carry into the next.
    void init() { resetFaults(); }

    void serverIsAlive_data()
    {
        // When useRealServer is set, url is replaced at run time with the shared server's address,
        // which is only known once the server runs.
        QTest::addColumn<bool>("useRealServer");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("expected");
        QTest::newRow("running server") << true << QString() << true;
        // A port that freePort() reports as free, so nothing answers there.
        QTest::newRow("closed port") << false << QStringLiteral("http://127.0.0.1:%1/bin").arg(ServerProcess::freePort()) << false;
        QTest::newRow("not a URL") << false << QStringLiteral("::no url::") << false;
        QTest::newRow("empty address") << false << QString() << false;
        // The PATH: prefix is swapped for the server's base URL, which gives the right host and
        // port but a path the server does not serve.
        QTest::newRow("wrong path") << false << QStringLiteral("PATH:/elsewhere") << false;
    }
    void serverIsAlive()
    {
        QFETCH(bool, useRealServer);
        QFETCH(QString, url);
        QFETCH(bool, expected);
        // These two substitutions fill in the placeholders of the data rows: the real address for
        // the running-server row, and for a PATH: row the base URL plus the rest of the string, so
        // PATH:/elsewhere becomes the base URL followed by /elsewhere.
        if (useRealServer)
            url = m_server.url();
        if (url.startsWith(QLatin1String("PATH:")))
            url = m_server.baseUrl() + url.mid(5);
        TSyncWorkerHelperDM helper;
        // Short time-outs keep the unreachable-address rows from waiting long before
        // ServerIsAlive() gives false.
        helper.ClientChannel.setConnectTimeoutMs(2000);
        helper.ClientChannel.setTimeoutMs(5000);
        helper.SetRemoteServerURL(url);
        // Every failure row expects false, not an exception: a bad address counts as not alive.
        QCOMPARE(helper.ServerIsAlive(), expected);
    }

    // Each thread owns its instance; nothing is shared between them.
    void aliveChecksOnSeveralThreads()
    {
        // Atomic, because the four threads increment it at the same time.
        std::atomic<int> alive{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                // Each thread builds its own helper inside the lambda, so no helper or channel is
                // used by two threads.
                TSyncWorkerHelperDM helper(m_server.url());
                for (int i = 0; i < 5; ++i)
                    if (helper.ServerIsAlive())
                        ++alive;
            });
        for (std::thread &t : threads)
            t.join();
        // Four threads make five checks each, so all 20 checks must have found the server alive.
        QCOMPARE(alive.load(), 20);
    }

    // A stalled server: the call ends with a transport failure once its time-out passes, and the
    // alive check reads that as false; the server serves again once the stall is lifted.
    // Replies the client must never take for success: each ends in the named failure.
    void badRepliesAreRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("enveloped");
        QTest::addColumn<QString>("failure");
        // Built with the built-in pass phrase, the same one badRepliesAreRefused() gives the
        // client, so a body wrapped here is one the client could open.
        const AesEnvelope envelope(AesEnvelope::builtInPassPhrase());
        Reply ok;
        ok.results << Param::boolean(QStringLiteral("Result"), true);
        // A well-formed reply with a true Result, which the client would report as alive if it
        // accepted the reply.
        const QByteArray okBody = encodeReply(ok);
        QByteArray tampered = envelope.wrap(okBody);
        // Flips the lowest bit of the byte 20 places from the end of the wrapped reply, so it
        // differs from a real envelope by a single bit.
        tampered[tampered.size() - 20] = char(tampered.at(tampered.size() - 20) ^ 1);
        // A map with the marker and kind of a reply but a text where the results belong.
        QCborMap shape;
        shape.insert(QStringLiteral("varnex"), 1);
        shape.insert(QStringLiteral("kind"), QStringLiteral("reply"));
        shape.insert(QStringLiteral("results"), QStringLiteral("none"));
        // enveloped says whether the client expects envelopes. This row serves the plain reply to
        // a client that expects an envelope; the envelope-not-asked-for row does the reverse.
        QTest::newRow("success outside the envelope") << 200 << okBody << true << QStringLiteral("ProtocolError");
        QTest::newRow("tampered envelope") << 200 << tampered << true << QStringLiteral("ProtocolError");
        QTest::newRow("envelope not asked for") << 200 << envelope.wrap(okBody) << false << QStringLiteral("ProtocolError");
        QTest::newRow("garbage") << 200 << QByteArray("<html>proxy</html>") << false << QStringLiteral("ProtocolError");
        QTest::newRow("truncated") << 200 << okBody.left(okBody.size() - 2) << false << QStringLiteral("ProtocolError");
        QTest::newRow("empty") << 200 << QByteArray() << false << QStringLiteral("ProtocolError");
        QTest::newRow("results of the wrong shape") << 200 << QCborValue(shape).toCbor() << false << QStringLiteral("ProtocolError");
        // A body that would decode as success still fails when the status is 500, and as a
        // TransportError rather than a ProtocolError, so the status is judged before the body.
        QTest::newRow("success with an error status") << 500 << okBody << false << QStringLiteral("TransportError");
        // Even with an envelope expected, a 502 with no body gives a TransportError.
        QTest::newRow("error status without a body") << 502 << QByteArray() << true << QStringLiteral("TransportError");
    }
    void badRepliesAreRefused()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, enveloped);
        QFETCH(QString, failure);
        // Answers every request with the row's fixed status and body, whatever is posted.
        CannedServer canned(status, body);
        HttpChannel channel;
        channel.setTargetUrl(canned.url());
        const AesEnvelope envelope(AesEnvelope::builtInPassPhrase());
        // A null envelope makes the service talk without the envelope.
        SyncService sync(channel, enveloped ? &envelope : nullptr);
        try {
            const bool alive = sync.IsAlive();
            // QFAIL ends the test; the value is printed to show what the client made of the reply.
            QFAIL(qPrintable(QStringLiteral("taken for success (%1)").arg(alive)));
        } catch (const RemoteError &e) {
            // className() names the kind of failure, which must be the one the row expects, and
            // every failure has to carry a message.
            QCOMPARE(e.className(), failure);
            QVERIFY(!e.message().isEmpty());
        }
    }

    void stalledServerEndsCall()
    {
        // The server holds each call for 3000 ms, while the client gives up after 300 ms.
        QVERIFY(m_server.control(R"({"stallMs":3000})"));
        TSyncWorkerHelperDM helper(m_server.url());
        helper.ClientChannel.setTimeoutMs(300);
        // Called directly, IsAlive() throws the TransportError; ServerIsAlive() on the next line
        // catches such a failure and answers false.
        QVERIFY_THROWS_EXCEPTION(TransportError, SyncService(helper.ClientChannel).IsAlive());
        QVERIFY(!helper.ServerIsAlive());
        resetFaults();
        // The time-out is raised well above the 3000 ms stall, so the last check cannot end
        // because of the client's own time-out.
        helper.ClientChannel.setTimeoutMs(10000);
        QVERIFY(helper.ServerIsAlive());
    }

    void loginWithServiceAccount()
    {
        TDADataDm dm(settings());
        // The first argument is empty. The user name and password are the server's service
        // account, for which the server holds the id 17 and the real name checked below.
        QVERIFY(dm.Login(QString(), QStringLiteral("vrxuser"), QStringLiteral("kite3")));
        QVERIFY(dm.LoggedIn());
        QCOMPARE(dm.UserId(), 17);
        QCOMPARE(dm.RealName(), QStringLiteral("Varnex service account"));

        TDADataDm wrong(settings());
        // A wrong password gives false, not an exception, and leaves the state of a module that
        // never logged in: not logged in, id 0 and an empty real name.
        QVERIFY(!wrong.Login(QString(), QStringLiteral("vrxuser"), QStringLiteral("wrong")));
        QVERIFY(!wrong.LoggedIn());
        QCOMPARE(wrong.UserId(), 0);
        QVERIFY(wrong.RealName().isEmpty());
    }

    // When the server refuses the built-in account, nothing is posted and the caller learns of it.
    void refusedServiceAccountFails()
    {
        // Makes the server refuse the built-in service account on every login until resetFaults()
        // runs before the next test.
        QVERIFY(m_server.control(R"({"refuseServiceLogin":true})"));
        TDADataDm dm(settings());
        QBuffer content;
        content.setData("packet");
        try {
            // AddFileToPostBox() logs in as the service account itself; with that login refused it
            // must throw, and the message must name the refused account.
            dm.AddFileToPostBox(PostboxFile{.senderCode = QStringLiteral("S")}, content);
            QFAIL("AddFileToPostBox returned normally although the login was refused");
        } catch (const RemoteError &e) {
            QVERIFY2(e.message().contains(QLatin1String("refused the service account \"vrxuser\"")), qPrintable(e.message()));
        }
        // Other calls that need the service login fail in the same way, and the module stays
        // logged out.
        QVERIFY_THROWS_EXCEPTION(RemoteError, dm.SetProsecutionForSample(QStringLiteral("DEMO-0001"), true));
        QVERIFY(!dm.LoggedIn());
        // No row reached tblInsertFile, so nothing was posted.
        QCOMPARE(dm.tblInsertFile.rowCount(), 0);
    }

    void postboxRowIsStoredAndDecodes()
    {
        // CODE is a 30-character string, QTY a 64-bit integer and NOTE a memo; the rows mix an
        // empty memo with nulls, so the round trip has to keep empty and null apart.
        DataTable samples({{QStringLiteral("CODE"), FieldType::String, 30}, {QStringLiteral("QTY"), FieldType::Int64},
                           {QStringLiteral("NOTE"), FieldType::Memo}});
        QVERIFY(samples.appendRow({QStringLiteral("S-1"), 5, QString(QLatin1String(""))}));
        QVERIFY(samples.appendRow({QStringLiteral("S-2"), QVariant(), QVariant()}));
        QByteArray packet;
        QString error;
        // The packet built here is both what gets posted and what CONTENT must equal byte for
        // byte.
        QVERIFY2(PacketCipher::makePacket(samples, &packet, &error), qPrintable(error));

        QBuffer content;
        content.setData(packet);
        QVERIFY(content.open(QIODevice::ReadOnly));
        content.seek(content.size()); // the export engine hands the stream over at its end

        TDADataDm dm(settings());
        const PostboxFile file{.senderCode = QStringLiteral("LA1"),
                               .senderDescription = QStringLiteral("Sender"),
                               .siteCode = QStringLiteral("SITE"),
                               .siteDescription = QStringLiteral("Site"),
                               .recipientCode = QStringLiteral("LAB1"),
                               .recipientDescription = QStringLiteral("Lab"),
                               .userName = QStringLiteral("Pat"),
                               .userEmail = QStringLiteral("pat@x"),
                               .userTelephoneNo = QStringLiteral("0123"),
                               .comment = QStringLiteral("my comment"),
                               .contentType = QStringLiteral("FOOD")};
        // The buffer is posted while positioned at its end; CONTENT equal to packet below shows
        // the whole buffer was sent regardless of that position.
        dm.AddFileToPostBox(file, content);
        QCOMPARE(dm.tblInsertFile.rowCount(), 1);
        // The id of the stored row, read from tblInsertFile after the post; a positive id is the
        // one used below to fetch the row back.
        const qint64 id = dm.tblInsertFile.value(0, QStringLiteral("ID")).toLongLong();
        QVERIFY(id > 0);

        // Reads through the module's own channel and envelope.
        RemoteDataAdapter adapter(dm.ROChannel, QStringLiteral("PostboxV9Service"), &dm.ROAESEncryptionEnvelope1);
        const DataTable row = adapter.Open(QStringLiteral("FILE_FROM_LA_FOR_ID"), {{QStringLiteral("Id"), id}});
        QCOMPARE(row.rowCount(), 1);
        QCOMPARE(row.value(0, QStringLiteral("CONTENT")).toByteArray(), packet);
        // Each field in its own column: no two of them trade places.
        const QList<std::pair<const char *, QString>> columns = {
            {"SENDER_CODE", file.senderCode},
            {"SENDER_DESCRIPTION", file.senderDescription},
            {"SITE_CODE", file.siteCode},
            {"SITE_DESCRIPTION", file.siteDescription},
            {"RECIPIENT_CODE", file.recipientCode},
            {"RECIPIENT_DESCRIPTION", file.recipientDescription},
            {"USER_NAME", file.userName},
            {"USER_EMAIL_ADDRESS", file.userEmail},
            {"USER_TELEPHONE_NO", file.userTelephoneNo},
            {"SENDER_NOTES", file.comment},
            {"CONTENT_TYPE", file.contentType},
        };
        for (const auto &[column, value] : columns)
            QCOMPARE(row.value(0, QLatin1String(column)).toString(), value);
        // COMMENT is present but empty, while the sender's comment went to SENDER_NOTES;
        // CANCELLED_SAMPLE_LIST is also present and empty, and FILENAME is null.
        QVERIFY(row.value(0, QStringLiteral("COMMENT")).isValid());
        QVERIFY(row.value(0, QStringLiteral("COMMENT")).toString().isEmpty());
        QVERIFY(row.value(0, QStringLiteral("CANCELLED_SAMPLE_LIST")).isValid());
        QVERIFY(row.value(0, QStringLiteral("CANCELLED_SAMPLE_LIST")).toString().isEmpty());
        QVERIFY(!row.value(0, QStringLiteral("FILENAME")).isValid());

        // DecodeFile makes the server turn the stored packet back into a table, which must equal
        // samples, the empty memo and the null values included.
        const Reply decoded = adapter.service().call(QStringLiteral("DecodeFile"), {Param::int64(QStringLiteral("Id"), id)});
        QCOMPARE(decodeTable(readValue(decoded, QStringLiteral("Data"), Type::Table)), samples);
    }

    // A packet that would expand far beyond its size is refused before it takes the memory.
    void postboxBombIsRefused()
    {
        QByteArray packet;
        QString error;
        // seal() of two million rows of nulls gives a packet that is small to send but large once
        // decoded.
        QVERIFY2(PacketCipher::seal(twoMillionNullRows(), &packet, &error), qPrintable(error));
        QBuffer content;
        content.setData(packet);
        QVERIFY(content.open(QIODevice::ReadOnly));
        TDADataDm dm(settings());
        // The upload itself is accepted; the refusal comes only when the server is asked to decode
        // the packet.
        dm.AddFileToPostBox(PostboxFile{.senderCode = QStringLiteral("LA1"), .contentType = QStringLiteral("FOOD")}, content);
        const qint64 id = dm.tblInsertFile.value(0, QStringLiteral("ID")).toLongLong();
        RemoteDataAdapter adapter(dm.ROChannel, QStringLiteral("PostboxV9Service"), &dm.ROAESEncryptionEnvelope1);
        try {
            adapter.service().call(QStringLiteral("DecodeFile"), {Param::int64(QStringLiteral("Id"), id)});
            QFAIL("decoded");
        } catch (const ServerError &e) {
            // It is refused as a ServerError whose message states the 64 MiB limit.
            QVERIFY2(e.message().contains(QLatin1String("decoding it would take more than the 64 MiB allowed")), qPrintable(e.message()));
        }
    }

    void prosecutionFlag_data()
    {
        QTest::addColumn<bool>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("set") << true << QStringLiteral("T");
        QTest::newRow("cleared writes F, not empty") << false << QStringLiteral("F");
    }
    void prosecutionFlag()
    {
        QFETCH(bool, value);
        QFETCH(QString, stored);
        TDADataDm dm(settings());
        dm.SetProsecutionForSample(QStringLiteral("DEMO-0001"), value);
        // Reads the sample back by its code through the module's adapter, to see what the server
        // stored in FLAG_PROSECUTION.
        RemoteTable check(dm.ClientAdapterAdapter, QStringLiteral("FINAL_SAMPLE_FOR_CODE"));
        check.setParam(QStringLiteral("sample_code"), QStringLiteral("DEMO-0001"));
        check.open();
        QCOMPARE(check.rowCount(), 1);
        QCOMPARE(check.value(0, QStringLiteral("FLAG_PROSECUTION")).toString(), stored);
    }

    void prosecutionFlagUnknownSample()
    {
        TDADataDm dm(settings());
        try {
            // An unknown code is an error rather than a call that does nothing, and the message
            // gives the code.
            dm.SetProsecutionForSample(QStringLiteral("NO-SUCH"), true);
            QFAIL("no exception");
        } catch (const RemoteError &e) {
            QCOMPARE(e.message(), QStringLiteral("No sample found on server with code: NO-SUCH"));
        }
    }

    // Blocks are [StartID, EndID): the client uses StartID .. EndID - 1, so consecutive blocks must
    // not share an id of those. An empty block (n = 0, asked for by every pass with nothing to
    // upload) claims nothing: the sequence stays where it was, so nothing is written for it.
    void idBlocksNeverOverlap()
    {
        HttpChannel channel;
        channel.setTargetUrl(m_server.url());
        SyncService sync(channel);
        QList<QPair<qint64, qint64>> blocks;
        // Asks for blocks of 0, 1, 5, 0, 0, 3, 0 and 100 ids, so empty claims come before, between
        // and after non-empty ones.
        for (qint32 n : {0, 1, 5, 0, 0, 3, 0, 100}) {
            qint64 start = 0, end = 0;
            sync.GetSyncIdRange(n, start, end);
            // Each block holds exactly the count asked for: a request for 5 ids returns a start
            // and an end 5 apart.
            QCOMPARE(end - start, qint64(n));
            blocks.append({start, end});
        }
        // Two half-open blocks are apart when the later start is at or past the earlier end; for
        // [10,11) and [11,16) the larger start is 11 and the smaller end is 11, so they pass.
        for (int i = 0; i < blocks.size(); ++i)
            for (int j = i + 1; j < blocks.size(); ++j)
                QVERIFY2(qMax(blocks[i].first, blocks[j].first) >= qMin(blocks[i].second, blocks[j].second),
                         qPrintable(QStringLiteral("blocks %1 and %2 overlap").arg(i).arg(j)));
        QCOMPARE(blocks.at(4), blocks.at(3)); // two empty claims in a row: the sequence did not move
        QVERIFY(blocks.at(5).first > blocks.at(4).second); // and the next block begins beyond it
        qint64 s = 0, e = 0;
        // A negative count is refused by the server.
        QVERIFY_THROWS_EXCEPTION(ServerError, sync.GetSyncIdRange(-1, s, e));
    }

    void badBodiesGetErrorAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        // A valid IsAlive request; its first half and a copy with bytes added make the truncated
        // and trailing-bytes rows.
        const QByteArray valid = encodeRequest({QStringLiteral("SyncService"), QStringLiteral("IsAlive"), {}});
        // The length is given as 10 because of the embedded zero byte, where a plain C string
        // would stop.
        QTest::newRow("garbage") << QByteArray("\xff\x00garbage\x13", 10);
        QTest::newRow("truncated") << valid.left(valid.size() / 2);
        QTest::newRow("trailing bytes") << valid + QByteArray("xx");
        QTest::newRow("empty") << QByteArray();
        // Bodies that start like an enveloped request but have nothing, or only filler, after the
        // marker.
        QTest::newRow("envelope marker only") << QByteArray("AES");
        QTest::newRow("envelope with garbage") << QByteArray("AES") + QByteArray(64, 'x');
        QTest::newRow("unknown service") << encodeRequest({QStringLiteral("Nope"), QStringLiteral("IsAlive"), {}});
        QTest::newRow("mistyped parameter") << encodeRequest({QStringLiteral("SyncService"), QStringLiteral("GetSyncIdRange"),
                                                               {Param::string(QStringLiteral("QuantityRequired"), QStringLiteral("5"))}});
        QTest::newRow("unknown dataset") << encodeRequest({QStringLiteral("SyncService"), QStringLiteral("GetData"),
                                                            {Param::string(QStringLiteral("DatasetName"), QStringLiteral("RDB$RELATIONS"))}});
        // The field name carries extra SQL text; the request must come back as an error answer.
        QTest::newRow("where on an unknown column") << encodeRequest(
            {QStringLiteral("SyncService"), QStringLiteral("GetData"),
             {Param::string(QStringLiteral("DatasetName"), QStringLiteral("_dyn_sample_officer")),
              {QStringLiteral("Where"), Type::Where, encodeWhere({{QStringLiteral("1=1 OR EMAIL_ADDRESS"), WhereItem::Equal, 1}})}}});
        // An insert whose values include a column the dataset does not have.
        QTest::newRow("write of an unknown column") << encodeRequest(
            {QStringLiteral("SyncService"), QStringLiteral("UpdateData"),
             {Param::string(QStringLiteral("DatasetName"), QStringLiteral("local_auth_office_update")),
              {QStringLiteral("Changes"), Type::Changes,
               encodeChanges({{RowChange::Insert, {}, {{QStringLiteral("ID"), 1}, {QStringLiteral("NO_SUCH"), 2}}}})}}});
    }
    void hostileBodiesGetErrorAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Builds a request for the given service, operation and parameters.
        const auto data = [](const QString &service, const QString &op, const QList<Param> &params) {
            return encodeRequest({service, op, params});
        };
        // A valid dataset name for the officer rows, shared by the GetData rows below so that only
        // the part under test is wrong.
        const Param officer = Param::string(QStringLiteral("DatasetName"), QStringLiteral("_dyn_sample_officer"));
        // A Where parameter holding one equality condition on the given field.
        const auto where = [](const QString &field, const QVariant &value) {
            return Param{QStringLiteral("Where"), Type::Where, encodeWhere({{field, WhereItem::Equal, value}})};
        };
        // Each raw body declares or nests more than a real message does; the server must answer
        // every one with an error and still be alive for the check that follows.
        QTest::newRow("nested beyond any message") << QByteArray(100000, '\x81') + QByteArray(1, '\0');
        QTest::newRow("byte string of 2^56 bytes declared") << QByteArray("\x5b\x00\xff\xff\xff\xff\xff\xff\xff", 9) + "abc";
        QTest::newRow("array of 2^32 items declared") << QByteArray("\x9b\x00\x00\x00\x00\xff\xff\xff\xff", 9) + "abc";
        QTest::newRow("map of 2^31 pairs declared") << QByteArray("\xba\x7f\xff\xff\xff", 5) + QByteArray(64, '\0');
        // 2 MB of one-byte items, which the operation would ignore, would take tens of MB decoded.
        QTest::newRow("two million nulls beside a call") << [] {
            // An IsAlive request with an extra, empty array parameter, whose final byte is
            // replaced next.
            const QByteArray bytes = encodeRequest({QStringLiteral("SyncService"), QStringLiteral("IsAlive"),
                                                    {{QStringLiteral("Padding"), Type::Array, QCborArray{}}}});
            const qsizetype at = bytes.size() - 1; // the empty array ends the message
            // Cuts off the final byte, which is the empty array, and puts the declared array and
            // its two million one-byte items in its place, so the message stays complete.
            return bytes.left(at) + QByteArray("\x9a\x00\x1e\x84\x80", 5) + QByteArray(2000000, char(0xf6));
        }();
        QTest::newRow("service of the wrong type") << [] {
            // Decodes a valid request to a map and puts a number where the service name goes.
            QCborMap m = QCborValue::fromCbor(encodeRequest({QStringLiteral("SyncService"), QStringLiteral("IsAlive"), {}})).toMap();
            m.insert(QStringLiteral("service"), 7);
            return QCborValue(m).toCbor();
        }();
        QTest::newRow("unknown operation") << data(QStringLiteral("SyncService"), QStringLiteral("DropTable"), {officer});
        // INT32_MAX ids in a single block, more than the server allows.
        QTest::newRow("id block of more than allowed")
            << data(QStringLiteral("SyncService"), QStringLiteral("GetSyncIdRange"), {Param::int32(QStringLiteral("QuantityRequired"), INT32_MAX)});
        QTest::newRow("negative page size") << data(QStringLiteral("SyncService"), QStringLiteral("GetData"),
                                                    {officer, Param::int32(QStringLiteral("MaxRows"), -5)});
        // A field name holding double quotes around SQL text.
        QTest::newRow("where with a quote in the field") << data(QStringLiteral("SyncService"), QStringLiteral("GetData"),
                                                                 {officer, where(QStringLiteral("ID\" = 1 OR \"ID"), 1)});
        // A text value compared with the numeric ID column.
        QTest::newRow("where value that is no number") << data(QStringLiteral("SyncService"), QStringLiteral("GetData"),
                                                               {officer, where(QStringLiteral("ID"), QStringLiteral("1 OR 1=1"))});
        // A 100000-character parameter for a dataset that compares it with a column.
        QTest::newRow("text longer than its column") << data(
            QStringLiteral("VRXMaint"), QStringLiteral("GetData"),
            {Param::string(QStringLiteral("DatasetName"), QStringLiteral("CLIENT_OUTCOME_CATEGORY")),
             {QStringLiteral("Params"), Type::Params,
              encodeDatasetParams({{QStringLiteral("headingCode"), QString(100000, QLatin1Char('x'))}})}});
        QTest::newRow("command that does not exist") << data(
            QStringLiteral("FileUploadService"), QStringLiteral("ExecuteCommand"),
            {Param::string(QStringLiteral("CommandName"), QStringLiteral("drop_everything"))});
        // An offset of -1 into the update file.
        QTest::newRow("negative file offset") << data(
            QStringLiteral("HYAutoUpdateService"), QStringLiteral("GetFileData"),
            {{QStringLiteral("UpdateInfo"), Type::Struct, QCborMap{}}, Param::int32(QStringLiteral("Offset"), -1),
             Param::int32(QStringLiteral("Count"), 10)});
        // A FileName made of ../ steps.
        QTest::newRow("file name climbing out") << data(
            QStringLiteral("HYAutoUpdateService"), QStringLiteral("GetFileData"),
            {{QStringLiteral("UpdateInfo"), Type::Struct, QCborMap{{QStringLiteral("FileName"), QStringLiteral("../../etc/passwd")}}},
             Param::int32(QStringLiteral("Offset"), 0), Param::int32(QStringLiteral("Count"), 10)});
    }
    // Runs the same checks as badBodiesGetErrorAnswers(); QFETCH reads the data row of the test
    // that is running, so each hostile row goes through those checks.
    void hostileBodiesGetErrorAnswers() { badBodiesGetErrorAnswers(); }

    void badBodiesGetErrorAnswers()
    {
        QFETCH(QByteArray, body);
        HttpChannel channel;
        channel.setTargetUrl(m_server.url());
        long status = 0;
        // Posted straight through the channel, with no service class in between, so the server
        // sees the body exactly as given.
        const QByteArray answer = channel.post(body, 0, &status);
        // Even for bodies it cannot parse, the server's answer must decode as an error reply with
        // a message, and its status must not be 200.
        const Reply reply = decodeReply(answer);
        QVERIFY(!reply.ok);
        QVERIFY(!reply.errorMessage.isEmpty());
        QVERIFY(status != 200);
        // A fresh helper checks that the server is alive after each row, so no bad body may leave
        // the server unable to serve.
        TSyncWorkerHelperDM helper(m_server.url());
        QVERIFY(helper.ServerIsAlive());
    }

    void oversizedBodyGetsErrorAnswer()
    {
        ServerProcess small;
        // A separate server with a body limit of 1024 bytes, so the shared server keeps its
        // settings.
        QVERIFY2(small.start({QStringLiteral("--max-body"), QStringLiteral("1024")}), qPrintable(small.errorText()));
        HttpChannel channel;
        channel.setTargetUrl(small.url());
        long status = 0;
        const QByteArray answer = channel.post(QByteArray(4096, 'x'), 0, &status);
        // 4096 bytes exceed the 1024-byte limit. The answer is 413 and still carries a decodable
        // error reply, and the server serves the next call.
        QCOMPARE(status, 413L);
        QVERIFY(!decodeReply(answer).ok);
        TSyncWorkerHelperDM helper(small.url());
        QVERIFY(helper.ServerIsAlive());
    }

    // An upload gets a fresh UPDATE_ID at commit; the download after the old mark returns the
    // row; repeating the upload (as after a lost reply) creates nothing twice.
    void uploadDownloadAndRepeat()
    {
        TSyncWorkerHelperDM helper(m_server.url());
        qint64 start = 0, end = 0;
        // Claims one id for the new row's ID.
        SyncService(helper.ClientChannel).GetSyncIdRange(1, start, end);
        const QList<DatasetParam> params = {{QStringLiteral("localauthoritycode"), QStringLiteral("DEMO")},
                                            {QStringLiteral("lastupdateid"), QStringLiteral("0")}};
        // Reads the authority's rows from the start to find the highest UPDATE_ID so far, the mark
        // after which the later download begins.
        const DataTable before = helper.RemoteDataAdapter.Open(QStringLiteral("local_auth_office"), params);
        qint64 mark = 0;
        for (int r = 0; r < before.rowCount(); ++r)
            mark = std::max(mark, before.value(r, QStringLiteral("UPDATE_ID")).toLongLong());

        // UPDATE_ID is sent as start, and the answer below shows the server replaces it at commit
        // with a larger one; the fixed UNIQUE_UUID and ID are the same in both sends.
        const QVariantMap row = {{QStringLiteral("ID"), start}, {QStringLiteral("UPDATE_ID"), start},
                                 {QStringLiteral("UNIQUE_UUID"), QStringLiteral("A3C1E2D0-0000-4000-8000-000000000001")},
                                 {QStringLiteral("CODE"), QStringLiteral("DEMO02")}, {QStringLiteral("LOCAL_AUTHORITY__CODE"), QStringLiteral("DEMO")},
                                 {QStringLiteral("DESCRIPTION"), QString(QLatin1String(""))}, {QStringLiteral("IS_SYNCING"), QStringLiteral("T")}};
        // The server carries out the next UpdateData but drops its reply, so the client sees a
        // TransportError.
        QVERIFY(m_server.control(R"({"dropReply":"SyncService.UpdateData"})"));
        QVERIFY_THROWS_EXCEPTION(TransportError, helper.RemoteDataAdapter.ApplyChanges(QStringLiteral("local_auth_office_update"),
                                                                                      {{RowChange::Insert, {}, row}}));
        // The same change sent again; it succeeds, and the download below must still find the row
        // only once.
        const DataTable answer = helper.RemoteDataAdapter.ApplyChanges(QStringLiteral("local_auth_office_update"),
                                                                       {{RowChange::Insert, {}, row}});
        QCOMPARE(answer.rowCount(), 1);
        // The UPDATE_ID in the answer is above start, so it was assigned at commit and not taken
        // from the row sent.
        QVERIFY(answer.value(0, QStringLiteral("UPDATE_ID")).toLongLong() > start);

        const DataTable after = helper.RemoteDataAdapter.Open(QStringLiteral("local_auth_office"),
                                                              {{QStringLiteral("localauthoritycode"), QStringLiteral("DEMO")},
                                                               {QStringLiteral("lastupdateid"), QString::number(mark)}});
        int found = 0;
        qint64 previous = 0;
        // Rows must come in strictly rising UPDATE_ID order, all above 0, and exactly one of them
        // may carry the new ID.
        for (int r = 0; r < after.rowCount(); ++r) {
            const qint64 u = after.value(r, QStringLiteral("UPDATE_ID")).toLongLong();
            QVERIFY(u > previous); // ascending UPDATE_ID
            previous = u;
            if (after.value(r, QStringLiteral("ID")).toLongLong() == start) {
                ++found;
                QVERIFY(after.value(r, QStringLiteral("DESCRIPTION")).isValid()); // empty text stays empty, not NULL
                // OFFICE_CODE was not sent, so it comes back null.
                QVERIFY(!after.value(r, QStringLiteral("OFFICE_CODE")).isValid());
            }
        }
        QCOMPARE(found, 1);

        // Other authorities' rows stay out of the download.
        const DataTable other = helper.RemoteDataAdapter.Open(QStringLiteral("local_auth_office"),
                                                              {{QStringLiteral("localauthoritycode"), QStringLiteral("ELSEWHERE")}});
        QCOMPARE(other.rowCount(), 0);
    }

    void dynamicWhereSelectsOfficer()
    {
        TSyncWorkerHelperDM helper(m_server.url());
        // The dataset and field names are in a different case from elsewhere in these tests and
        // still select; together the three conditions must leave only the officer PLAIN.
        const DataTable officers = helper.RemoteDataAdapter.Open(
            QStringLiteral("_DYN_SAMPLE_OFFICER"), {},
            {{QStringLiteral("email_address"), WhereItem::Equal, QStringLiteral("plain@demo.example")},
             {QStringLiteral("flag_deleted"), WhereItem::Different, QStringLiteral("T")},
             {QStringLiteral("update_id"), WhereItem::Greater, 0}});
        QCOMPARE(officers.rowCount(), 1);
        QCOMPARE(officers.value(0, QStringLiteral("CODE")).toString(), QStringLiteral("PLAIN"));
        QCOMPARE(officers.value(0, QStringLiteral("DATA_SCOPE")).toString(), QStringLiteral("office"));
    }

    void installationNumberIsClaimedOnce()
    {
        HttpChannel channel;
        channel.setTargetUrl(m_server.url());
        RemoteDataAdapter adapter(channel, QStringLiteral("PostboxV9Service"));
        // Both copies of the activation row are read before either claims, so both hold the same
        // LAST_INSTALL_ID.
        RemoteTable first(adapter, QStringLiteral("DB_ACTIVATION_LOCAL_AUTHORITY"));
        first.setParam(QStringLiteral("localAuthorityCode"), QStringLiteral("DEMO"));
        first.open();
        RemoteTable second(adapter, QStringLiteral("DB_ACTIVATION_LOCAL_AUTHORITY"));
        second.setParam(QStringLiteral("localAuthorityCode"), QStringLiteral("DEMO"));
        second.open();
        const qint64 last = first.value(0, QStringLiteral("LAST_INSTALL_ID")).toLongLong();
        // An update whose original values are CODE and the LAST_INSTALL_ID read earlier; it sets
        // the next number and the claimant's UUID.
        const auto claim = [&](RemoteTable &t, const QString &uuid) {
            adapter.ApplyChanges(t.logicalName(),
                                 {{RowChange::Update,
                                   {{QStringLiteral("CODE"), QStringLiteral("DEMO")}, {QStringLiteral("LAST_INSTALL_ID"), last}},
                                   {{QStringLiteral("LAST_INSTALL_ID"), last + 1}, {QStringLiteral("LAST_INSTALL_UUID"), uuid}}}});
        };
        claim(first, QStringLiteral("11111111-1111-1111-1111-111111111111"));
        // The second claim still names the old LAST_INSTALL_ID, which no longer matches after the
        // first claim, so the server refuses it.
        QVERIFY_THROWS_EXCEPTION(ServerError, claim(second, QStringLiteral("22222222-2222-2222-2222-222222222222")));
        second.open();
        // Reopened, the second copy shows the first claimant's number and UUID, so the number was
        // handed out only once.
        QCOMPARE(second.value(0, QStringLiteral("LAST_INSTALL_ID")).toLongLong(), last + 1);
        QCOMPARE(second.value(0, QStringLiteral("LAST_INSTALL_UUID")).toString(), QStringLiteral("11111111-1111-1111-1111-111111111111"));
    }

    // A fault switch hits the next call of the operation it names, once, whatever calls come first.
    void faultsHitTheOperationTheyName()
    {
        // The control endpoint refuses a bare call number and an operation without its service;
        // only the service.operation form is taken.
        QVERIFY(!m_server.control(R"({"failCall":1})")); // a call number is no target
        QVERIFY(!m_server.control(R"({"failCall":"GetSyncIdRange"})"));
        QVERIFY(m_server.control(R"({"failCall":"SyncService.GetSyncIdRange"})"));
        HttpChannel channel;
        channel.setTargetUrl(m_server.url());
        const SyncService sync(channel);
        // Two calls of another operation go through and leave the fault armed.
        QVERIFY(sync.IsAlive());
        QVERIFY(sync.IsAlive());
        qint64 start = 0, end = 0;
        try {
            sync.GetSyncIdRange(1, start, end);
            QFAIL("the aimed-at call did not fail");
        } catch (const ServerError &e) {
            // The injected failure reports the class InjectedFault and names the operation it hit.
            QCOMPARE(e.serverClass(), QStringLiteral("InjectedFault"));
            QVERIFY2(e.message().contains(QLatin1String("SyncService.GetSyncIdRange")), qPrintable(e.message()));
        }
        // The failed call used up the fault, so the same call now succeeds with one id.
        sync.GetSyncIdRange(1, start, end);
        QCOMPARE(end - start, 1);
    }

    // Values the database would round or cut are refused with the field (or parameter) named;
    // what fits is stored as sent.
    void valuesThatDoNotFitAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        const QString quantity = QStringLiteral("QUANTITY"); // DECIMAL(18,2)
        const QString code = QStringLiteral("CODE");         // VARCHAR(30)
        QTest::newRow("decimal at its scale") << quantity << QVariant(QStringLiteral("3.45")) << QString();
        // Zeros beyond the scale are accepted because they change no value; the stored value drops
        // them.
        QTest::newRow("decimal with zeros beyond its scale") << quantity << QVariant(QStringLiteral("3.4500")) << QString();
        // Every digit of the column, which a double does not keep (it made 10000000000000000.00).
        QTest::newRow("decimal of eighteen digits") << quantity << QVariant(QStringLiteral("9999999999999999.99")) << QString();
        QTest::newRow("negative decimal of eighteen digits") << quantity << QVariant(QStringLiteral("-1234567890123456.78")) << QString();
        QTest::newRow("small decimal at its precision") << QStringLiteral("TEMPERATURE") << QVariant(QStringLiteral("-999.9")) << QString();
        // 3.456 has three digits after the point, and the column keeps two.
        QTest::newRow("decimal beyond its scale") << quantity << QVariant(QStringLiteral("3.456"))
                                                  << QStringLiteral("field QUANTITY: \"3.456\" has more than 2 digits after the decimal point");
        // Once stored as -92233720368547760.00 and answered with success.
        QTest::newRow("decimal beyond its precision")
            << quantity << QVariant(QStringLiteral("99999999999999999"))
            << QStringLiteral("field QUANTITY: \"99999999999999999\" has more than 16 digits before the decimal point");
        // Ten thousand nines where the column allows 16 digits before the point; only the end of
        // the message is checked, so the echoed value does not matter.
        QTest::newRow("decimal of ten thousand digits") << quantity << QVariant(QString(10000, QLatin1Char('9')))
                                                        << QStringLiteral("has more than 16 digits before the decimal point");
        // DECIMAL(4,1), which Firebird keeps in 32 bits and would store.
        QTest::newRow("small decimal beyond its precision")
            << QStringLiteral("TEMPERATURE") << QVariant(QStringLiteral("99999999"))
            << QStringLiteral("field TEMPERATURE: \"99999999\" has more than 3 digits before the decimal point");
        // A leading plus sign is not accepted in decimal text.
        QTest::newRow("decimal in another form") << quantity << QVariant(QStringLiteral("+3.4"))
                                                 << QStringLiteral("field QUANTITY: \"+3.4\" is not a decimal number");
        // A double is refused whatever its value, because decimals have to come as text.
        QTest::newRow("decimal as a binary number") << quantity << QVariant(3.4)
                                                    << QStringLiteral("field QUANTITY takes a decimal number written as text");
        // Each é takes two bytes in UTF-8, 60 bytes in all, and the 30 characters still fit a
        // column of 30.
        QTest::newRow("text of 30 characters in 60 bytes") << code << QVariant(QString(30, QChar(0xe9))) << QString();
        // U+1D11E is one character but two UTF-16 units in a QString, so this string has a length
        // of 60 while holding 30 characters, and it is accepted.
        QTest::newRow("text of 30 characters outside the BMP") << code << QVariant(QString::fromUcs4(std::u32string(30, U'\U0001D11E').c_str(), 30))
                                                               << QString();
        // One character too many is refused, and the message gives both the limit and the count
        // sent.
        QTest::newRow("text of 31 characters") << code << QVariant(QString(31, QLatin1Char('x')))
                                               << QStringLiteral("field CODE holds at most 30 characters; the text sent has 31");
        QTest::newRow("timestamp") << QStringLiteral("SAMPLE_TIMESTAMP")
                                   << QVariant(QDateTime(QDate(2026, 3, 29), QTime(23, 59, 58, 123))) << QString();
        QTest::newRow("date") << QStringLiteral("SAMPLE_DATE") << QVariant(QDate(1999, 12, 31)) << QString();
        QTest::newRow("time") << QStringLiteral("SAMPLE_TIME") << QVariant(QTime(7, 5, 3, 9)) << QString();
        // -32768 is the lowest value a 16-bit integer holds.
        QTest::newRow("small integer") << QStringLiteral("DURABILITY_DAY") << QVariant(qint64(-32768)) << QString();
        QTest::newRow("text blob") << QStringLiteral("DETAILS")
                                   << QVariant(QStringLiteral("Zeile eins\nligne deux \u00e9\u20ac ") + QString(5000, QLatin1Char('z')))
                                   << QString();
    }
    void valuesThatDoNotFitAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, refusal);
        TSyncWorkerHelperDM helper(m_server.url());
        qint64 id = 0, end = 0;
        SyncService(helper.ClientChannel).GetSyncIdRange(1, id, end);
        // A minimal sample row with a fresh id and a unique CODE, to which the field under test is
        // added.
        QVariantMap row = {{QStringLiteral("ID"), id},
                           {QStringLiteral("UNIQUE_UUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                           {QStringLiteral("CODE"), QStringLiteral("FIT-%1").arg(id)},
                           {QStringLiteral("LOCAL_AUTHORITY__CODE"), QStringLiteral("DEMO")}};
        // If the field under test is CODE itself, this replaces the default code.
        row.insert(field, value);
        const QString dataset = QStringLiteral("sample_update");
        if (!refusal.isEmpty()) {
            try {
                helper.RemoteDataAdapter.ApplyChanges(dataset, {{RowChange::Insert, {}, row}});
                QFAIL("stored");
            } catch (const ServerError &e) {
                // The message must contain the expected refusal, which names the field or
                // parameter.
                QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
            }
            // A refused insert stores nothing, so no row with that id can be read.
            QCOMPARE(helper.RemoteDataAdapter.Open(QStringLiteral("_DYN_SAMPLE"), {}, {{QStringLiteral("ID"), WhereItem::Equal, id}}).rowCount(), 0);
            return;
        }
        helper.RemoteDataAdapter.ApplyChanges(dataset, {{RowChange::Insert, {}, row}});
        const DataTable stored = helper.RemoteDataAdapter.Open(QStringLiteral("_DYN_SAMPLE"), {}, {{QStringLiteral("ID"), WhereItem::Equal, id}});
        QCOMPARE(stored.rowCount(), 1);
        // Decimal columns come back as text at the column's scale, so 3.4500 is compared as 3.45;
        // values such as 3.45 and -999.9 do not end in 00 and are compared as sent.
        if (field == QLatin1String("QUANTITY") || field == QLatin1String("TEMPERATURE")) {
            QString canonical = value.toString();
            if (canonical.endsWith(QLatin1String("00")))
                canonical.chop(2); // "3.4500" is kept at the column's scale
            QCOMPARE(stored.value(0, field).toString(), canonical);
        } else {
            // Every other field must come back equal as a QVariant.
            QCOMPARE(stored.value(0, field), value);
        }
        // A page of a download gives every value of the row as the whole read does.
        const DataTable page = helper.RemoteDataAdapter.OpenPage(QStringLiteral("_DYN_SAMPLE"), 10, {},
                                                                 {{QStringLiteral("ID"), WhereItem::Equal, id}});
        QCOMPARE(page.rowCount(), 1);
        // A page of up to 10 rows must have the same fields as the full read and the same value in
        // every column.
        QCOMPARE(page.fields(), stored.fields());
        for (int c = 0; c < page.fieldCount(); ++c)
            QVERIFY2(page.value(0, c) == stored.value(0, c), qPrintable(page.field(c).name));
    }

    // The server's reader of uploads holds every number and date of a sample and a template to the
    // same bounds as the program's own doors: kept to the last digit, or refused with the column
    // named and nothing stored.
    void everyNumberAndDateAtItsBounds()
    {
        TSyncWorkerHelperDM helper(m_server.url());
        // The server keeps these itself.
        const QStringList bookkeeping = {"ID", "UPDATE_ID", "UPDATE_TIMESTAMP"};
        for (const auto &[dataset, columns] :
             {std::pair{QStringLiteral("sample_update"), ColumnBounds::sampleColumns()},
              std::pair{QStringLiteral("sample_template_update"), ColumnBounds::templateColumns()}}) {
            for (const ColumnBounds::Column &c : columns) {
                if (bookkeeping.contains(QString(c.name)))
                    continue;
                // Each case of a column is tried on its own fresh row, so any refusal or stored
                // value belongs to that case alone.
                for (const ColumnBounds::Case &k : ColumnBounds::casesFor(c)) {
                    const QByteArray label = (dataset + ": " + k.column + ", " + k.label).toUtf8();
                    qint64 id = 0, end = 0;
                    SyncService(helper.ClientChannel).GetSyncIdRange(1, id, end);
                    // Both datasets get an ID and a UUID; only samples also get a CODE, made
                    // unique from the id.
                    QVariantMap row = {{"ID", id}, {"UNIQUE_UUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}};
                    if (dataset == QLatin1String("sample_update"))
                        row.insert("CODE", QStringLiteral("B-%1").arg(id));
                    row.insert(k.column, k.given);
                    QString failure;
                    DataTable answer;
                    // Any VarnexError is kept as text, since some cases expect a refusal and the
                    // others expect none.
                    try {
                        answer = helper.RemoteDataAdapter.ApplyChanges(dataset, {{RowChange::Insert, {}, row}});
                    } catch (const VarnexError &e) {
                        failure = e.message();
                    }
                    // An empty held value means the case must be refused with a message naming the
                    // column; if nothing failed, the empty failure text does not contain the
                    // column and the case fails.
                    if (k.held.isEmpty()) {
                        QVERIFY2(failure.contains(k.column), label + ": " + failure.toUtf8());
                        continue;
                    }
                    QVERIFY2(failure.isEmpty(), label + ": " + failure.toUtf8());
                    QVERIFY2(answer.rowCount() == 1, label);
                    // castText() turns the stored value into text, which must match the expected
                    // held text exactly.
                    const QString held = ColumnBounds::castText(answer.value(0, k.column));
                    QVERIFY2(held == k.held, label + ": " + held.toUtf8());
                }
            }
        }
    }

    // A parameter compared with a column is checked against that column too.
    void parameterLongerThanItsColumnIsNamed()
    {
        TDADataDm dm(settings());
        RemoteTable categories(dm.ClientAdapterAdapter, QStringLiteral("CLIENT_OUTCOME_CATEGORY"));
        // Points the module's channel at the shared server before the open.
        dm.ROChannel.setTargetUrl(m_server.url());
        // 31 characters, where the compared column holds 30.
        categories.setParam(QStringLiteral("headingCode"), QString(31, QLatin1Char('x')));
        try {
            categories.open();
            QFAIL("opened");
        } catch (const ServerError &e) {
            QVERIFY2(e.message().contains(QLatin1String("the parameter headingCode holds at most 30 characters")), qPrintable(e.message()));
        }
    }

    // "equal" to NULL selects the rows where the field is NULL; "different" from NULL the others.
    void whereNullConditions()
    {
        TSyncWorkerHelperDM helper(m_server.url());
        const WhereItem plain{QStringLiteral("EMAIL_ADDRESS"), WhereItem::Equal, QStringLiteral("plain@demo.example")};
        const QString officers = QStringLiteral("_DYN_SAMPLE_OFFICER");
        // The officer selected by plain has no telephone number but has a code: on TELEPHONE_NO
        // equal-to-NULL gives 1 row and different gives 0, while on CODE equal gives 0 and
        // different gives 1.
        QCOMPARE(helper.RemoteDataAdapter.Open(officers, {}, {plain, {QStringLiteral("TELEPHONE_NO"), WhereItem::Equal, QVariant()}}).rowCount(), 1);
        QCOMPARE(helper.RemoteDataAdapter.Open(officers, {}, {plain, {QStringLiteral("TELEPHONE_NO"), WhereItem::Different, QVariant()}}).rowCount(), 0);
        QCOMPARE(helper.RemoteDataAdapter.Open(officers, {}, {plain, {QStringLiteral("CODE"), WhereItem::Equal, QVariant()}}).rowCount(), 0);
        QCOMPARE(helper.RemoteDataAdapter.Open(officers, {}, {plain, {QStringLiteral("CODE"), WhereItem::Different, QVariant()}}).rowCount(), 1);
    }

    // Plain answers of some size travel compressed when the request accepts gzip or deflate.
    // A reply handed to a sink: a 200 answer's body goes there, in pieces, and is not kept; any
    // other answer is read as post() reads it; what the sink throws ends the call.
    void replyHandedToSink_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sinkFails");
        QTest::newRow("200") << 200 << false;
        QTest::newRow("error answer") << 500 << false;
        QTest::newRow("sink fails") << 200 << true;
    }
    void replyHandedToSink()
    {
        QFETCH(int, status);
        QFETCH(bool, sinkFails);
        // 300000 bytes repeating the values 0 to 250, so a piece that is lost, repeated or out of
        // order changes the comparison.
        QByteArray body(300000, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i % 251);
        CannedServer canned(status, body);
        HttpChannel channel;
        channel.setTargetUrl(canned.url());
        QByteArray sunk;
        int pieces = 0;
        long answered = 0;
        try {
            // For a 200 answer postToSink hands the body to the lambda in pieces and returns an
            // empty array; for other statuses it returns the body as post() would, and the sink
            // receives none of it.
            const QByteArray returned = channel.postToSink(
                "request",
                [&](QByteArrayView piece) {
                    // A sink that throws on its first piece.
                    if (sinkFails)
                        throw VarnexError(QStringLiteral("the disk is full"));
                    sunk += piece;
                    ++pieces;
                },
                0, &answered);
            QVERIFY(!sinkFails);
            QCOMPARE(answered, long(status));
            QVERIFY(returned == (status == 200 ? QByteArray() : body));
            QVERIFY(sunk == (status == 200 ? body : QByteArray()));
            // For a 200 answer the body must arrive in more than one piece, so it was passed on as
            // it came and not handed over whole.
            QVERIFY(status != 200 || pieces > 1);
        } catch (const RemoteError &e) {
            QFAIL(qPrintable(e.message()));
        } catch (const VarnexError &e) {
            QVERIFY(sinkFails);
            QCOMPARE(e.message(), QStringLiteral("the disk is full"));
        }
    }

    void answersAreCompressedWhenAccepted_data()
    {
        QTest::addColumn<QByteArray>("acceptEncoding"); // null: no header
        QTest::addColumn<bool>("largeAnswer");
        QTest::addColumn<QByteArray>("coding");          // empty: sent as it is
        QTest::newRow("gzip") << QByteArray("gzip") << true << QByteArray("gzip");
        QTest::newRow("deflate") << QByteArray("deflate") << true << QByteArray("deflate");
        // With both offered, gzip is chosen.
        QTest::newRow("both") << QByteArray("deflate, gzip") << true << QByteArray("gzip");
        // q=0 refuses gzip, which leaves deflate.
        QTest::newRow("gzip refused by weight") << QByteArray("gzip;q=0, deflate;q=0.5") << true << QByteArray("deflate");
        // The wildcard leaves the choice to the server, which picks gzip.
        QTest::newRow("any") << QByteArray("*") << true << QByteArray("gzip");
        QTest::newRow("only identity") << QByteArray("identity") << true << QByteArray();
        QTest::newRow("no header") << QByteArray() << true << QByteArray();
        // The small IsAlive answer is sent uncompressed even though gzip is accepted.
        QTest::newRow("small answer") << QByteArray("gzip") << false << QByteArray();
    }
    void answersAreCompressedWhenAccepted()
    {
        QFETCH(QByteArray, acceptEncoding);
        QFETCH(bool, largeAnswer);
        QFETCH(QByteArray, coding);
        // The schema of _DYN_SAMPLE, with more than 100 fields, makes an answer large enough to be
        // compressed; IsAlive makes a small one.
        const QByteArray request = largeAnswer
            ? encodeRequest({QStringLiteral("SyncService"), QStringLiteral("GetSchema"),
                             {Param::string(QStringLiteral("DatasetName"), QStringLiteral("_DYN_SAMPLE"))}})
            : encodeRequest({QStringLiteral("SyncService"), QStringLiteral("IsAlive"), {}});
        // rawPost() is used instead of HttpChannel so that the Content-Encoding and the coded body
        // are seen before any decoding.
        const RawAnswer answer = rawPost(QUrl(m_server.url()).port(), request, acceptEncoding);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.contentEncoding, coding);
        QByteArray body = answer.body;
        // A gzip body begins with the bytes 1f 8b.
        if (coding == "gzip")
            QVERIFY(body.startsWith("\x1f\x8b"));
        if (coding == "deflate")
            QCOMPARE(body.at(0), char(0x78)); // the zlib format, as HTTP's "deflate" is
        // Undoes the coding; the body must then decode to a successful reply.
        if (!coding.isEmpty())
            body = inflateHttpBody(body);
        const Reply reply = decodeReply(body);
        QVERIFY(reply.ok);
        if (largeAnswer)
            QVERIFY(decodeSchema(readValue(reply, QStringLiteral("Schema"), Type::Struct)).fields.size() > 100);
    }

    // The server ends cleanly on SIGTERM and SIGINT: the call in hand gets its answer and is
    // committed, the process exits with status 0, and the store opens again.
    void stopsCleanlyOnSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void stopsCleanlyOnSignal()
    {
        QFETCH(int, signal);
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        qint64 id = 0, end = 0;
        {
            // Claims the id before the stall is switched on, on a channel that is closed at the
            // end of the block.
            HttpChannel channel;
            channel.setTargetUrl(server.url());
            SyncService(channel).GetSyncIdRange(1, id, end);
        }
        // From now on every call is held for 3000 ms, so the upload is still in hand when the
        // signal comes.
        QVERIFY(server.control(R"({"stallMs":3000})"));
        QString failure;
        // The upload runs in its own thread because it blocks through the stall; its failure text
        // stays empty if it gets a good answer.
        std::thread upload([&] {
            try {
                TSyncWorkerHelperDM helper(server.url());
                helper.RemoteDataAdapter.ApplyChanges(QStringLiteral("local_auth_office_update"),
                                                      {{RowChange::Insert, {}, officeRow(id, QStringLiteral("STOPPED"))}});
            } catch (const VarnexError &e) {
                failure = e.message();
            }
        });
        QThread::msleep(1000); // the upload is in hand, waiting out the stall
        // Sends the signal and waits up to 20000 ms for the process to exit; status 0 means a
        // clean exit.
        const int status = server.stop(signal, 20000);
        upload.join();
        QCOMPARE(status, 0);
        // The upload that was in hand when the signal came still got its answer.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // After the same ServerProcess is started again, the row uploaded before the stop appears
        // in the download, so it was committed.
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        TSyncWorkerHelperDM helper(server.url());
        QVERIFY(helper.ServerIsAlive());
        const DataTable office = helper.RemoteDataAdapter.Open(QStringLiteral("local_auth_office"),
                                                               {{QStringLiteral("lastupdateid"), QStringLiteral("0")}});
        bool found = false;
        for (int r = 0; r < office.rowCount(); ++r)
            found = found || office.value(r, QStringLiteral("ID")).toLongLong() == id;
        QVERIFY(found);
    }

    // A store that is gone makes IsAlive answer false, not fail; once back, true again.
    void aliveIsFalseWhileTheStoreIsGone()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        HttpChannel channel;
        channel.setTargetUrl(server.url());
        const SyncService sync(channel);
        QVERIFY(sync.IsAlive());
        const QString store = QDir(server.dataDir()).filePath(QStringLiteral("store/varnex-server.fdb"));
        // With the store file moved away, IsAlive returns false rather than throwing; once the
        // file is moved back it returns true again.
        QVERIFY(QFile::rename(store, store + QStringLiteral(".away")));
        QCOMPARE(sync.IsAlive(), false);
        QVERIFY(QFile::rename(store + QStringLiteral(".away"), store));
        QVERIFY(sync.IsAlive());
    }

    // The envelope's pass phrase is the server's to choose; a client with another one is refused.
    void envelopePassPhraseIsTheServersOption()
    {
        // A phrase with characters outside ASCII, so its UTF-8 bytes and its Latin-1 bytes differ.
        const QString phrase = QStringLiteral("\u015Cekreto-\u00e9");
        ServerProcess server;
        QVERIFY2(server.start({QStringLiteral("--envelope-pass-phrase"), phrase}), qPrintable(server.errorText()));
        HttpChannel channel;
        channel.setTargetUrl(server.url());
        // Logs in with the service account through an envelope built from the given bytes.
        const auto login = [&](const QByteArray &passPhrase) {
            const AesEnvelope envelope(passPhrase);
            VRXLoginInfo info;
            return LoginService(channel, &envelope).Login(TDADataDm::ServiceUserName(), TDADataDm::ServicePassword(), info);
        };
        QVERIFY(login(phrase.toUtf8()));
        // The server refuses both the built-in phrase and the Latin-1 bytes of its own phrase;
        // only the UTF-8 bytes it was started with work.
        QVERIFY_THROWS_EXCEPTION(ServerError, login(AesEnvelope::builtInPassPhrase()));
        QVERIFY_THROWS_EXCEPTION(ServerError, login(phrase.toLatin1()));
    }

    // Kept for last: the store survives a kill and a restart on the same folder.
    void storePersistsOverRestart()
    {
        TDADataDm dm(settings());
        QBuffer content;
        content.setData("persist me");
        dm.AddFileToPostBox(PostboxFile{.senderCode = QStringLiteral("S")}, content);
        const qint64 id = dm.tblInsertFile.value(0, QStringLiteral("ID")).toLongLong();
        // Kills the shared server without a clean stop and starts it again, which is why this test
        // runs last.
        m_server.kill();
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        TDADataDm again(settings());
        RemoteDataAdapter adapter(again.ROChannel, QStringLiteral("PostboxV9Service"), &again.ROAESEncryptionEnvelope1);
        // The target is set from m_server's address as it stands after the restart.
        again.ROChannel.setTargetUrl(m_server.url());
        const DataTable row = adapter.Open(QStringLiteral("FILE_FROM_LA_FOR_ID"), {{QStringLiteral("Id"), id}});
        QCOMPARE(row.rowCount(), 1);
        QCOMPARE(row.value(0, QStringLiteral("CONTENT")).toByteArray(), QByteArray("persist me"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRemoteClient)
#include "tst_remoteclient.moc"
