// The registry of the central server's service contracts put to its use (the generic proxy against
// a real varnex-server, the login service's lookup by GUID), and the complex types of the services
// that the program does not call.
#include "remote/support/ComplexTypes.h"
#include "remote/DAData_DM.h"
#include "remote/HttpChannel.h"
#include "remote/RemoteError.h"
#include "support/ServerProcess.h"
#include "remote/ServiceContracts.h"
#include "remote/VRXLoginInfo.h"
#include "remote/WireCodec.h"

#include <QCborArray>
#include <QCborMap>
#include <QtTest>

#include <functional>
#include <map>

using namespace Wire;

namespace {

// Reads a value as the complex type, copies it with assign() and writes the copy, so that a field
// lost in reading, copying or writing shows up as a difference from what was read.
template <typename T>
QCborMap readAssignWrite(const QCborValue &value)
{
    // The copy starts from a default object and gets its fields only through assign(), so a field
    // that assign() skips keeps its default and makes the written map differ from the one read.
    T received;
    received.read(value);
    T copy;
    copy.assign(received);
    return copy.write().toMap();
}

// Holds one complex type's operations behind a common shape, so data rows and helpers can drive
// any registered type by its name alone; complexType<T>() binds each member to T.
struct ComplexType
{
    // Any exception thrown while reading passes straight to the caller; badField relies on this to
    // catch the ProtocolError of a bad field.
    std::function<QCborMap(const QCborValue &)> readAssignWrite;
    // complexRoundTrip compares this list with the sample's key order, so it must give the fields
    // in published order and not just the right set.
    std::function<QStringList()> fieldNames;
    // Gives what a default-constructed object writes; emptyArgument sends it for a struct
    // parameter when no argument is given.
    std::function<QCborValue()> emptyValue;
};

// T must provide read(), assign(), write() and a static fieldNames(); a type that lacks one fails
// to compile when it is added to the registry.
template <typename T>
ComplexType complexType()
{
    // The third member is a lambda, so each call writes a freshly built default T rather than a
    // stored value.
    return {readAssignWrite<T>, T::fieldNames, [] { return T().write(); }};
}

// Built once on first use, as a function-local static, and shared by the data functions, the tests
// and emptyArgument. A name missing from it makes find() return end(), and makes at() throw
// std::out_of_range, which the tests do not catch.
const std::map<QString, ComplexType> &complexTypes()
{
    static const std::map<QString, ComplexType> types = {
        {QStringLiteral("VRXLoginInfo"), complexType<VRXLoginInfo>()},
        {QStringLiteral("SupportIncident"), complexType<SupportIncident>()},
        {QStringLiteral("UpgradeInfo"), complexType<UpgradeInfo>()},
        {QStringLiteral("QOVAUpdateCount"), complexType<QOVAUpdateCount>()},
        {QStringLiteral("UpdateData"), complexType<UpdateData>()},
        {QStringLiteral("ImportData"), complexType<ImportData>()},
        {QStringLiteral("QOVALoginInfo"), complexType<QOVALoginInfo>()},
    };
    return types;
}

// A value of every type with no field at its default, in published order.
QCborMap sample(const QString &type)
{
    // The insertion order of this map is the published field order. complexRoundTrip checks that
    // order against fieldNames() and needs it to differ from alphabetical order.
    QCborMap m;
    auto add = [&m](const char *field, const QCborValue &v) { m.insert(QLatin1String(field), v); };
    // The length is given explicitly so the embedded zero bytes are kept; building from the
    // literal alone would stop at the first zero byte.
    const QByteArray blob("\0\x01\xff\0z", 5);
    if (type == QLatin1String("VRXLoginInfo")) {
        add("UserId", QStringLiteral("17"));
        add("UserName", QStringLiteral("vrxuser"));
        // A letter outside ASCII that still lies within Latin-1, so it passes the single-byte
        // check that badField uses to refuse wider text.
        add("RealName", QStringLiteral("Ren\u00e9e"));
        add("SessionId", QStringLiteral("s-1"));
    } else if (type == QLatin1String("SupportIncident")) {
        add("AuthorityCode", QStringLiteral("LA01"));
        add("AuthorityName", QStringLiteral("Borough"));
        add("ContactName", QStringLiteral("Zo\u00eb"));
        add("EmailAddress", QStringLiteral("z@example.org"));
        add("TelephoneNumber", QStringLiteral("0100"));
        // Characters beyond Latin-1, so this field must be read as full Unicode text; ContactName,
        // by contrast, refuses them (see badField).
        add("MessageContent", QStringLiteral("\u0141\u00f3d\u017a \u2713"));
        add("AttachmentName", QStringLiteral("log.txt"));
        add("Attachment", blob);
    } else if (type == QLatin1String("UpgradeInfo")) {
        add("VersionNumber", QStringLiteral("4.2"));
        add("ReleaseNotes", QStringLiteral("Fixes \u2713"));
        // This is the lowest 32-bit value. It is written as a subtraction because the literal
        // 2147483648 does not fit in an int. It checks that a negative value at the edge of the
        // range survives the round trip.
        add("FileSize", qint64(-2147483647 - 1));
        add("UpgradeAvailable", true);
        add("FileName", QStringLiteral("setup.bin"));
    } else if (type == QLatin1String("QOVAUpdateCount")) {
        const char *names[] = {"SampleInsert", "SampleDelete", "SampleUpdate", "SampleTotal",
                               "ResultInsert", "ResultDelete", "ResultUpdate", "ResultTotal"};
        // The eight counts run from 2147483640 to 2147483647, so they are all distinct and the
        // last one, ResultTotal, is exactly the 32-bit maximum; badField then puts it one past
        // that maximum.
        qint64 n = 2147483640;
        for (const char *name : names)
            add(name, n++);
    } else if (type == QLatin1String("UpdateData")) {
        add("SampleData", blob);
        // Distinct from SampleData, so two fields swapped while reading or copying show up as a
        // difference.
        add("ResultData", QByteArray("r"));
    } else if (type == QLatin1String("ImportData")) {
        add("Samples", blob);
        add("Results", QByteArray("r"));
        add("Outcomes", QByteArray("o"));
    } else if (type == QLatin1String("QOVALoginInfo")) {
        add("UserId", QStringLiteral("9"));
        add("Forename", QStringLiteral("Ana\u00efs"));
        add("Surname", QStringLiteral("Smith"));
        add("CouncilId", QStringLiteral("C7"));
        add("SessionId", QStringLiteral("s-2"));
    }
    return m;
}

// Returns the keys in the map's own order. For QCborMap that is insertion order, which lets the
// tests compare field order and not only content.
QStringList keysOf(const QCborMap &m)
{
    QStringList keys;
    for (auto it = m.begin(); it != m.end(); ++it)
        keys << it.key().toString();
    return keys;
}

// Builds the exact text that a complex type's reader is expected to give its ProtocolError when
// one field fails, so badField can compare whole messages.
QString fieldMessage(const char *message, const char *field)
{
    return QStringLiteral("Exception \"ProtocolError\" with message \"%1\" happens during reading field \"%2\".")
        .arg(QLatin1String(message), QLatin1String(field));
}

// A plain value of a declared parameter: what the generic proxy sends when nothing else is given.
QCborValue emptyArgument(const ContractValue &v)
{
    // Each declared type maps to a value of the kind the codec expects for it, so the server
    // receives a well-typed request rather than nulls.
    if (v.type == Type::Boolean)
        return false;
    if (v.type == Type::Int32 || v.type == Type::Int64)
        return 0;
    // Built from an empty Latin-1 string rather than QString(), so it is empty text and not a null
    // string, which the wire carries differently.
    if (v.type == Type::String || v.type == Type::AnsiString)
        return QString(QLatin1String(""));
    if (v.type == Type::Binary)
        return QByteArray("");
    // A fixed date-time rather than the current time, so the request is the same on every run.
    if (v.type == Type::DateTime)
        return encodeDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    // A struct parameter gets the default written form of its complex type; a type name that is
    // not in the registry yields an undefined value.
    if (v.type == Type::Struct) {
        const auto it = complexTypes().find(v.complexType);
        return it != complexTypes().end() ? it->second.emptyValue() : QCborValue();
    }
    // Any other declared type is sent as null.
    return QCborValue(QCborValue::Null);
}

// Sends an operation with the parameters named and typed as its contract declares them; missing
// arguments are sent as empty values.
Reply callByContract(const RemoteService &proxy, const OperationContract &op, const QList<QCborValue> &args = {})
{
    // Arguments are matched to the declared parameters by position, and any extra arguments are
    // ignored. Each parameter takes its name and type from the contract, so a row only supplies
    // values; for example, Login's two strings fill its first two declared parameters.
    QList<Param> params;
    for (qsizetype i = 0; i < op.request.size(); ++i)
        params << Param{op.request.at(i).name, op.request.at(i).type,
                        i < args.size() ? args.at(i) : emptyArgument(op.request.at(i))};
    return proxy.call(op.name, params);
}

// The reply carries, in order, what the operation declares: its result first, then the out values;
// struct values read as their complex type.
void checkReplyAgainstContract(const Reply &reply, const OperationContract &op)
{
    // The expected list is the out values, with the result, if there is one, put in front. For
    // example, an operation with a result and two out values expects three entries, the result
    // first.
    QList<ContractValue> expected = op.out;
    if (op.result)
        expected.prepend(*op.result);
    QCOMPARE(reply.results.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(reply.results.at(i).name, expected.at(i).name);
        QCOMPARE(reply.results.at(i).type, expected.at(i).type);
        // Only struct values are checked beyond name and type: reading one as its complex type
        // throws if the server's structure does not match, and the written copy is thrown away.
        if (expected.at(i).type == Type::Struct) {
            const auto it = complexTypes().find(expected.at(i).complexType);
            QVERIFY2(it != complexTypes().end(), qPrintable(expected.at(i).complexType));
            it->second.readAssignWrite(reply.results.at(i).value);
        }
    }
}

// A dataset each data service that the program calls must serve.
QString datasetOf(const QString &serviceName)
{
    // Used only for the GetSchema rows, where the contract declares no such operation. A service
    // not listed here is asked for a dataset named "ANY".
    if (serviceName == QLatin1String("SyncService"))
        return QStringLiteral("_DYN_SAMPLE_OFFICER");
    if (serviceName == QLatin1String("PostboxV9Service"))
        return QStringLiteral("FILE_TO_INSERT_FROM_LA_EX");
    if (serviceName == QLatin1String("VRXMaint"))
        return QStringLiteral("FINAL_SAMPLE_FOR_CODE");
    if (serviceName == QLatin1String("FileUploadService"))
        return QStringLiteral("ATTACHMENT");
    return QStringLiteral("ANY");
}

} // namespace

// Runs one server process for the whole run; each test function builds its own HttpChannel and
// points it at that server.
class TestServiceContracts : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase. Every test that talks to the server takes its address from
    // url().
    ServerProcess m_server;

private slots:
    // If the process does not start, initTestCase fails with its error text, and QtTest then runs
    // none of the test functions.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }

    // The registry's one lookup by GUID is the login service's; a GUID that several interfaces share
    // answers none of them rather than one at random.
    void serviceByGuid_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("interfaceName"); // empty: no service answers
        // A GUID declared by several interfaces. Lookup must refuse it, in either letter case,
        // rather than return whichever entry comes first.
        const QString shared = QStringLiteral("{47876009-A185-4967-9CAA-DAC85F80B664}");
        QTest::newRow("login") << QStringLiteral("{DA729E55-703A-4EFD-A3D0-E92B93897543}") << QStringLiteral("ILoginService");
        // Lookup ignores letter case and accepts the GUID without braces.
        QTest::newRow("login, lower case, no braces") << QStringLiteral("da729e55-703a-4efd-a3d0-e92b93897543")
                                                      << QStringLiteral("ILoginService");
        QTest::newRow("shared by four") << shared << QString();
        QTest::newRow("shared, lower case") << shared.toLower() << QString();
        QTest::newRow("unknown") << QStringLiteral("{00000000-0000-0000-0000-000000000001}") << QString();
        QTest::newRow("null") << QUuid().toString() << QString();
        // An interface name given where a GUID is expected must not be matched by name.
        QTest::newRow("not a GUID") << QStringLiteral("ILoginService") << QString();
    }
    void serviceByGuid()
    {
        QFETCH(QString, guid);
        QFETCH(QString, interfaceName);
        // For a GUID that is found, the result must be the same pointer that the interface lookup
        // returns, so both lookups must return the registry's own entry.
        const ServiceContract *c = findServiceByGuid(guid);
        if (interfaceName.isEmpty())
            QCOMPARE(c, nullptr);
        else
            QCOMPARE(c, findServiceByInterface(interfaceName));
    }

    void proxyByInterfaceName()
    {
        // No address is set on the channel: creating a proxy needs no server.
        HttpChannel channel;
        // Interface names match without regard to letter case; the proxy sends under the service name.
        QCOMPARE(createServiceProxy(QStringLiteral("iloginservice"), channel).serviceName(), QStringLiteral("LoginService"));
        // An unknown interface throws VarnexError from createServiceProxy itself, before any call
        // is made.
        QVERIFY_THROWS_EXCEPTION(VarnexError, createServiceProxy(QStringLiteral("INoSuchService"), channel));
    }

    // Every operation of the registry goes out through the generic proxy with the names and types it
    // declares. For each service the program calls, the server answers with what the registry
    // declares (and a data service serves its datasets); a service the program does not call reaches
    // the server under its own name, which the stand-in server refuses by that name.
    void everyOperationThroughGenericProxy_data()
    {
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<QString>("operation");
        // Adds one row per declared operation, plus a GetSchema row for each service that serves
        // datasets. Rows are named Service.Operation.
        for (const ServiceContract &c : serviceContracts()) {
            for (const OperationContract &op : c.operations)
                QTest::newRow(qPrintable(c.serviceName + QLatin1Char('.') + op.name)) << c.interfaceName << op.name;
            if (c.servesDatasets)
                QTest::newRow(qPrintable(c.serviceName + QStringLiteral(".GetSchema"))) << c.interfaceName << QStringLiteral("GetSchema");
        }
    }
    void everyOperationThroughGenericProxy()
    {
        QFETCH(QString, interfaceName);
        QFETCH(QString, operation);
        const ServiceContract *c = findServiceByInterface(interfaceName);
        QVERIFY(c);
        HttpChannel channel;
        channel.setTargetUrl(m_server.url());
        const RemoteService proxy = createServiceProxy(*c, channel);
        // This is null for a GetSchema row, unless the service itself declares an operation of
        // that name.
        const OperationContract *op = c->findOperation(operation);
        // Both outcomes below make the same call, so it is built once. GetSchema sends only the
        // dataset name, as a plain string parameter.
        const auto call = [&] {
            if (op)
                return callByContract(proxy, *op);
            return proxy.call(operation, {Param::string(QStringLiteral("DatasetName"), datasetOf(c->serviceName))});
        };
        // For a service the program does not call, any answer is a failure. The server must refuse
        // it with a ServerError whose message quotes the service name, which shows that the
        // request arrived under that name.
        if (!c->calledByProgram) {
            try {
                call();
                QFAIL("the stand-in server answered a service it does not serve");
            } catch (const ServerError &e) {
                QVERIFY2(e.message().contains(QLatin1Char('"') + c->serviceName + QLatin1Char('"')), qPrintable(e.message()));
            }
            return;
        }
        const Reply reply = call();
        if (op)
            checkReplyAgainstContract(reply, *op);
        else
            QVERIFY(!decodeSchema(readValue(reply, QStringLiteral("Schema"), Type::Struct)).fields.isEmpty());
    }

    // The called operations with real arguments: the answers hold what the program relies on.
    void callsThroughGenericProxy_data()
    {
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QList<QCborValue>>("args");
        // Asks for a range of five ids; the test function then checks the width of the range
        // returned.
        QTest::newRow("GetSyncIdRange 5") << QStringLiteral("ISyncService") << QStringLiteral("GetSyncIdRange")
                                          << QList<QCborValue>{QCborValue(5)};
        QTest::newRow("IsAlive") << QStringLiteral("ISyncService") << QStringLiteral("IsAlive") << QList<QCborValue>{};
        // Logs in with the built-in service credentials that TDADataDm provides.
        QTest::newRow("Login") << QStringLiteral("ILoginService") << QStringLiteral("Login")
                               << QList<QCborValue>{QCborValue(QString::fromLatin1(TDADataDm::ServiceUserName())),
                                                    QCborValue(QString::fromLatin1(TDADataDm::ServicePassword()))};
    }
    void callsThroughGenericProxy()
    {
        QFETCH(QString, interfaceName);
        QFETCH(QString, operation);
        QFETCH(QList<QCborValue>, args);
        const ServiceContract *c = findServiceByInterface(interfaceName);
        QVERIFY(c);
        const OperationContract *op = c->findOperation(operation);
        QVERIFY(op);
        HttpChannel channel;
        channel.setTargetUrl(m_server.url());
        const Reply reply = callByContract(createServiceProxy(*c, channel), *op, args);
        checkReplyAgainstContract(reply, *op);
        // For these arguments, an operation with a Boolean result must answer true.
        if (op->result && op->result->type == Type::Boolean)
            QVERIFY(readBoolean(reply, QStringLiteral("Result")));
        // Asking for 5 ids must give ends that differ by exactly 5: for example, StartID 100 and
        // EndID 105.
        if (operation == QLatin1String("GetSyncIdRange"))
            QCOMPARE(readInt64(reply, QStringLiteral("EndID")) - readInt64(reply, QStringLiteral("StartID")), 5);
    }

    void complexRoundTrip_data()
    {
        QTest::addColumn<QString>("type");
        // One row per registered type, named after it.
        for (const auto &[name, _] : complexTypes())
            QTest::newRow(qPrintable(name)) << name;
    }
    void complexRoundTrip()
    {
        QFETCH(QString, type);
        const QCborMap published = sample(type);
        // A type added to the registry without a sample fails here, because sample() returns an
        // empty map for an unknown name.
        QVERIFY(!published.isEmpty());
        const auto &readAssignWrite = complexTypes().at(type).readAssignWrite;
        QCOMPARE(keysOf(published), complexTypes().at(type).fieldNames());

        const QCborMap written = readAssignWrite(published);
        // Equality alone does not prove the order, so the key order is compared on its own next.
        QCOMPARE(written, published);
        QCOMPARE(keysOf(written), keysOf(published)); // published order on the way out

        // The same fields in alphabetical order read to the same value.
        QStringList sorted = keysOf(published);
        sorted.sort();
        // If a type's published order were already alphabetical, the second half of this test
        // would prove nothing, so the case is refused; a one-field type fails here too.
        QVERIFY(sorted != keysOf(published)); // else the order would not be put to the test
        QCborMap alphabetical;
        for (const QString &key : sorted)
            alphabetical.insert(key, published.value(key));
        // Checks that the map kept the insertion order, so the input really is alphabetical.
        QCOMPARE(keysOf(alphabetical), sorted);
        // The reader goes by name and the writer uses published order, so the output equals the
        // published sample again.
        QCOMPARE(readAssignWrite(alphabetical), published);
    }

    void badField_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QCborValue>("value"); // undefined: the field is left out
        QTest::addColumn<QString>("message");
        // A number where text is expected.
        QTest::newRow("login info, number for text") << QStringLiteral("VRXLoginInfo") << QStringLiteral("SessionId") << QCborValue(5)
                                                     << fieldMessage("The value is not a string", "SessionId");
        // Text where a byte string is expected.
        QTest::newRow("incident, text for binary") << QStringLiteral("SupportIncident") << QStringLiteral("Attachment")
                                                   << QCborValue(QStringLiteral("x"))
                                                   << fieldMessage("The value is not binary data", "Attachment");
        // A character beyond Latin-1 in a field that holds single bytes.
        QTest::newRow("incident, beyond Latin-1") << QStringLiteral("SupportIncident") << QStringLiteral("ContactName")
                                                  << QCborValue(QStringLiteral("\u2713"))
                                                  << fieldMessage("The value is not a single-byte string", "ContactName");
        QTest::newRow("incident, missing") << QStringLiteral("SupportIncident") << QStringLiteral("MessageContent")
                                           << QCborValue(QCborValue::Undefined)
                                           << fieldMessage("The field is missing", "MessageContent");
        // A numeric string is still not an integer.
        QTest::newRow("upgrade, text for integer") << QStringLiteral("UpgradeInfo") << QStringLiteral("FileSize")
                                                   << QCborValue(QStringLiteral("12"))
                                                   << fieldMessage("The value is not an integer", "FileSize");
        // A null Boolean is refused, whereas null text and null bytes read as empty values (see
        // nullsAndNonStructures).
        QTest::newRow("upgrade, null Boolean") << QStringLiteral("UpgradeInfo") << QStringLiteral("UpgradeAvailable")
                                               << QCborValue(QCborValue::Null)
                                               << fieldMessage("The value is not a Boolean", "UpgradeAvailable");
        // 2^31 is one past the 32-bit maximum, where the sample puts ResultTotal; the message must
        // give the exact value.
        QTest::newRow("count, beyond 32 bits") << QStringLiteral("QOVAUpdateCount") << QStringLiteral("ResultTotal")
                                               << QCborValue(qint64(1) << 31)
                                               << fieldMessage("The value 2147483648 is outside the 32-bit range", "ResultTotal");
        QTest::newRow("update data, missing") << QStringLiteral("UpdateData") << QStringLiteral("ResultData")
                                              << QCborValue(QCborValue::Undefined)
                                              << fieldMessage("The field is missing", "ResultData");
        // An array where a byte string is expected.
        QTest::newRow("import, array for binary") << QStringLiteral("ImportData") << QStringLiteral("Outcomes")
                                                  << QCborValue(QCborArray{1})
                                                  << fieldMessage("The value is not binary data", "Outcomes");
        QTest::newRow("QOVA login, number for text") << QStringLiteral("QOVALoginInfo") << QStringLiteral("Surname")
                                                     << QCborValue(1.5)
                                                     << fieldMessage("The value is not a string", "Surname");
    }
    void badField()
    {
        QFETCH(QString, type);
        QFETCH(QString, field);
        QFETCH(QCborValue, value);
        QFETCH(QString, message);
        // Starts from the valid sample, so that the one changed field is the only reason for
        // failure.
        QCborMap m = sample(type);
        // Guards the row itself: a field name missing from the sample would be added as a new key
        // and test nothing.
        QVERIFY(m.contains(field));
        if (value.isUndefined())
            m.remove(field);
        else
            m.insert(field, value);
        try {
            // at() is used rather than find(): an unregistered type throws std::out_of_range,
            // which escapes the catch below and fails the test.
            complexTypes().at(type).readAssignWrite(m);
            QFAIL("no exception");
        } catch (const ProtocolError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Nulls where the wire allows them read as empty values; not a structure is refused whole.
    void nullsAndNonStructures()
    {
        QCborMap m = sample(QStringLiteral("SupportIncident"));
        m.insert(QStringLiteral("Attachment"), QCborValue(QCborValue::Null));
        m.insert(QStringLiteral("MessageContent"), QCborValue(QCborValue::Null));
        SupportIncident incident;
        // A prior value, so the null is seen to clear the field rather than leave it as it was.
        incident.Attachment = "old";
        incident.read(m);
        QVERIFY(incident.Attachment.isEmpty());
        QVERIFY(incident.MessageContent.isEmpty());
        // A field that was not set to null keeps the sample's value.
        QCOMPARE(incident.AuthorityCode, QByteArray("LA01"));

        UpdateData data;
        // An array in place of a map is refused as a whole.
        QVERIFY_THROWS_EXCEPTION(ProtocolError, data.read(QCborArray{}));
    }
};

// Creates a QCoreApplication without a GUI and runs every private slot of the class in order,
// initTestCase first.
QTEST_GUILESS_MAIN(TestServiceContracts)
#include "tst_servicecontracts.moc"
