#include "exchange/PremisesXmlReader.h"

#include "base/VarnexError.h"
#include "exchange/XmlFaults.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <array>
#include <cstring>
#include <utility>

namespace {

const QString CpRoot = QStringLiteral("CPVRXPREM_ME");
const QString CpRecord = QStringLiteral("CPVRXPREM_ME.CP");
const QString V3Root = QStringLiteral("PremisesData");
const QString V3List = QStringLiteral("PremisesList");
const QString V3Record = QStringLiteral("Premises");
const QString FileInfo = QStringLiteral("FileInfo");

[[noreturn]] void refuse(const QString &documentName, qint64 line, qint64 column, const QString &what)
{
    throw VarnexError(QStringLiteral("The file %1 cannot be read as premises XML: line %2, column %3: %4")
                          .arg(documentName)
                          .arg(line)
                          .arg(column)
                          .arg(what));
}

constexpr qint64 ChunkBytes = 64 * 1024;

// The document's parts as the XML parser reads them: whatever XML allows, every fault named where
// it stands.
class ParserTokens
{
public:
    ParserTokens(QIODevice &device, const QString &documentName) : m_device(device), m_documentName(documentName) {}

    // The next part of the document, checked. The parser is given the device's bytes a chunk at a
    // time, because it holds a text, a tag with its attributes, a comment, a processing
    // instruction, a CDATA section or a document type whole until its end has come: a file that
    // runs on without one is refused once it has given that many bytes since the last part, so
    // that what the parser holds stays small whatever the file holds.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token != QXmlStreamReader::Invalid || m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError
                || m_device.atEnd()) {
                m_sincePart = 0;
                m_partLine = m_xml.lineNumber();
                m_partColumn = m_xml.columnNumber();
                check();
                return token;
            }
            if (m_sincePart > PremisesXmlReader::MaxPartBytes)
                refuse(m_documentName, m_partLine, m_partColumn,
                       QStringLiteral("the part of the document after this point (a text, tag, comment or other) "
                                      "runs on for more than %1 bytes; no part of a premises file is that long.")
                           .arg(PremisesXmlReader::MaxPartBytes));
            const QByteArray chunk = m_device.read(ChunkBytes);
            if (chunk.isEmpty() && !m_device.atEnd())
                fail(QStringLiteral("the file cannot be read on: %1").arg(m_device.errorString()));
            m_sincePart += chunk.size();
            m_xml.addData(chunk);
        }
    }

    QStringView name() const { return m_xml.name(); }
    QStringView text() const { return m_xml.text(); }
    qint64 line() const { return m_xml.lineNumber(); }
    qint64 column() const { return m_xml.columnNumber(); }

private:
    [[noreturn]] void fail(const QString &what) { refuse(m_documentName, line(), column(), what); }

    void check()
    {
        if (m_xml.hasError())
            fail(XmlFaults::streamReaderFault(m_xml));
        if (m_xml.tokenType() == QXmlStreamReader::EntityReference)
            fail(QStringLiteral("the entity %1 is not defined in the file.").arg(m_xml.name().toString()));
        // The parser would read a reference to an outside entity as nothing, losing that text
        // without a word; such a document is refused.
        if (m_xml.tokenType() == QXmlStreamReader::DTD) {
            const QXmlStreamEntityDeclarations entities = m_xml.entityDeclarations();
            for (const QXmlStreamEntityDeclaration &entity : entities)
                if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty())
                    fail(QStringLiteral("it declares the entity %1 from outside the file, which is never read.")
                             .arg(entity.name().toString()));
        }
    }

    QIODevice &m_device;
    const QString &m_documentName;
    QXmlStreamReader m_xml;
    // Bytes given to the parser since it last gave a part, and where that part ended.
    qint64 m_sincePart = 0;
    qint64 m_partLine = 1;
    qint64 m_partColumn = 0;
};

constexpr bool plainNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// The bytes a plain element name goes on with, looked up.
constexpr std::array<bool, 256> PlainNameChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 128; ++c)
        table[size_t(c)] = plainNameStart(char(c)) || (c >= '0' && c <= '9') || c == '.' || c == '-';
    return table;
}();

// The document's parts read straight from its bytes, for a file written as premises registers
// are: UTF-8, an XML declaration at most, elements without attributes or namespace prefixes, and
// text of plain characters (no reference, not even &amp;). That is most of the parser's work
// left out: a register reads several times faster. Whatever else the file holds, a fault
// included, throws NotPlain where it stands, and the file is read by the parser instead; so
// what this reads, it reads exactly as the parser would, and it never refuses a file itself.
class PlainTokens
{
public:
    struct NotPlain
    {
    };

    PlainTokens(QIODevice &device, const QString &) : m_device(device) {}

    QXmlStreamReader::TokenType next()
    {
        if (m_pendingEnd) { // of <Name/>
            m_pendingEnd = false;
            close();
            return QXmlStreamReader::EndElement;
        }
        if (!m_started) {
            declaration();
            m_started = true;
        }
        for (;;) {
            if (m_pos == m_buf.size() && !more()) {
                if (m_rootSeen && m_open.isEmpty())
                    return QXmlStreamReader::EndDocument;
                throw NotPlain{};
            }
            const char *const begin = m_buf.constData();
            const char *const at = begin + m_pos;
            const char *const end = begin + m_buf.size();
            if (*at == '<') {
                const auto *gt = static_cast<const char *>(std::memchr(at, '>', end - at));
                if (!gt) {
                    if (!more())
                        throw NotPlain{};
                    continue;
                }
                m_pos = gt + 1 - begin;
                return tag(at + 1, gt);
            }
            const auto *lt = static_cast<const char *>(std::memchr(at, '<', end - at));
            if (lt) {
                m_pos = lt - begin;
                if (characters(at, lt))
                    return QXmlStreamReader::Characters;
            } else if (!more()) {
                // The file ends in text: only blanks after the root may stand there.
                m_pos = m_buf.size();
                if (characters(m_buf.constData(), m_buf.constData() + m_buf.size()))
                    throw NotPlain{};
            }
        }
    }

    QStringView name() const { return m_name; }
    QStringView text() const { return m_text; }
    qint64 line() const { return m_line; }
    // Asked only where a fault is named, which this reading leaves to the parser.
    qint64 column() const { return 0; }

private:
    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // Appends the next chunk of the file to what is not read yet; false at its end. A part that
    // runs on past the parser's bound is the parser's to refuse.
    bool more()
    {
        m_buf.remove(0, m_pos);
        m_pos = 0;
        if (m_buf.size() > PremisesXmlReader::MaxPartBytes)
            throw NotPlain{};
        const qsizetype had = m_buf.size();
        m_buf.resize(had + ChunkBytes);
        const qint64 got = m_device.read(m_buf.data() + had, ChunkBytes);
        m_buf.resize(had + qMax<qint64>(got, 0));
        if (got < 0 || (got == 0 && !m_device.atEnd()))
            throw NotPlain{};
        return got > 0;
    }

    // Counts the line ends in [b, e) as the parser does: CR LF, CR and LF each end a line.
    void countLines(const char *b, const char *e)
    {
        for (const char *c = b; c < e; ++c)
            if (*c == '\n' || (*c == '\r' && (c + 1 == e || c[1] != '\n')))
                ++m_line;
    }

    // A byte-order mark and the XML declaration, when the file has them: <?xml version="1.0"
    // encoding="UTF-8" standalone="yes"?>, the last two left out or not.
    void declaration()
    {
        while (m_buf.size() < 6 && more()) {
        }
        if (m_buf.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
        const QByteArrayView rest = QByteArrayView(m_buf).sliced(m_pos);
        if (!rest.startsWith("<?"))
            return;
        const qsizetype close = rest.indexOf("?>");
        if (!rest.startsWith("<?xml") || close < 0)
            throw NotPlain{};
        const QByteArrayView body = rest.sliced(5, close - 5);
        static const char *const names[] = {"version", "encoding", "standalone"};
        int next = 0;
        qsizetype i = 0;
        for (;;) {
            const qsizetype from = i;
            while (i < body.size() && blank(body[i]))
                ++i;
            if (i == body.size())
                break;
            if (i == from)
                throw NotPlain{};
            const qsizetype nameFrom = i;
            while (i < body.size() && body[i] >= 'a' && body[i] <= 'z')
                ++i;
            const QByteArrayView name = body.sliced(nameFrom, i - nameFrom);
            // version first, then encoding and standalone in that order, each at most once
            if (next == 0 && name != names[0])
                throw NotPlain{};
            while (next < 3 && name != names[next])
                ++next;
            if (next == 3)
                throw NotPlain{};
            while (i < body.size() && blank(body[i]))
                ++i;
            if (i == body.size() || body[i++] != '=')
                throw NotPlain{};
            while (i < body.size() && blank(body[i]))
                ++i;
            if (i == body.size() || (body[i] != '"' && body[i] != '\''))
                throw NotPlain{};
            const char quote = body[i++];
            const qsizetype valueFrom = i;
            while (i < body.size() && body[i] != quote)
                ++i;
            if (i == body.size())
                throw NotPlain{};
            const QByteArrayView value = body.sliced(valueFrom, i++ - valueFrom);
            const bool known = next == 0   ? value == "1.0"
                             : next == 1 ? value.compare("UTF-8", Qt::CaseInsensitive) == 0
                                         : (value == "yes" || value == "no");
            if (!known)
                throw NotPlain{};
            ++next;
        }
        if (next == 0)
            throw NotPlain{};
        countLines(body.data(), body.data() + body.size());
        m_pos += close + 2;
    }

    // The tag between < and > at [b, e).
    QXmlStreamReader::TokenType tag(const char *b, const char *e)
    {
        const bool closing = b < e && *b == '/';
        if (closing)
            ++b;
        const bool empty = !closing && b < e && e[-1] == '/';
        if (empty)
            --e;
        const char *n = b;
        if (n == e || !plainNameStart(*n))
            throw NotPlain{};
        while (n < e && PlainNameChars[uchar(*n)])
            ++n;
        for (const char *c = n; c < e; ++c)
            if (!blank(*c))
                throw NotPlain{};
        countLines(n, e);
        const QByteArrayView name(b, n - b);
        if (closing) { // its name is not asked for
            if (m_open.isEmpty() || QByteArrayView(m_openNames).sliced(m_open.last()) != name)
                throw NotPlain{};
            close();
            return QXmlStreamReader::EndElement;
        }
        if (m_rootSeen && m_open.isEmpty())
            throw NotPlain{}; // a second root
        m_rootSeen = true;
        m_open.append(m_openNames.size());
        m_openNames.append(name);
        m_name.resize(0);
        m_name.append(QLatin1StringView(name));
        m_pendingEnd = empty;
        return QXmlStreamReader::StartElement;
    }

    void close()
    {
        m_openNames.truncate(m_open.takeLast());
    }

    // The text at [b, e): a text of an element (true), or blanks outside the root, passed over.
    bool characters(const char *b, const char *e)
    {
        bool ascii = true;
        bool returns = false;
        for (const char *c = b; c < e; ++c) {
            const auto u = uchar(*c);
            if (u >= 0x80)
                ascii = false;
            else if (u == '\n')
                ++m_line;
            else if (u == '\r')
                returns = true;
            else if ((u < 0x20 && u != '\t') || u == '&' || u == '>' || u == 0x7F)
                throw NotPlain{};
        }
        if (returns) // CR LF and CR each end one line
            for (const char *c = b; c < e; ++c)
                if (*c == '\r' && (c + 1 == e || c[1] != '\n'))
                    ++m_line;
        if (m_open.isEmpty()) {
            for (const char *c = b; c < e; ++c)
                if (!blank(*c))
                    throw NotPlain{};
            return false;
        }
        m_text.resize(0);
        if (ascii) {
            m_text.append(QLatin1StringView(b, e - b));
        } else {
            QStringDecoder utf8(QStringConverter::Utf8,
                                QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            m_text = utf8(QByteArrayView(b, e - b));
            if (utf8.hasError())
                throw NotPlain{};
            // Characters past U+FFFF, C1 controls, byte-order marks and the non-characters are left
            // to the parser.
            for (const QChar c : std::as_const(m_text))
                if (c.isSurrogate() || (c.unicode() >= 0x80 && c.unicode() < 0xA0) || c.unicode() >= 0xFFFE
                    || c.unicode() == 0xFEFF)
                    throw NotPlain{};
        }
        if (returns) {
            m_text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            m_text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        }
        return true;
    }

    QIODevice &m_device;
    QByteArray m_buf; // the file from m_pos on is not read yet
    qsizetype m_pos = 0;
    bool m_started = false;
    bool m_rootSeen = false;
    bool m_pendingEnd = false;
    qint64 m_line = 1;
    QByteArray m_openNames;   // the names of the open elements, one after the other
    QList<qsizetype> m_open;  // where each begins in m_openNames
    QString m_name;
    QString m_text;
};

// Walks a premises document's parts and hands over its records, holding one at a time.
template <class Tokens>
class Walker
{
public:
    // handOver false: the document is read through, every bound checked, and nothing handed over.
    Walker(QIODevice &device, const QString &documentName, PremisesXmlReader &owner, bool handOver)
        : m_tokens(device, documentName), m_documentName(documentName), m_owner(owner), m_handOver(handOver)
    {
    }

    PremisesXmlLayout run()
    {
        if (!nextStart())
            fail(QStringLiteral("it holds no element."));
        const QString root = name();
        if (root == CpRoot) {
            m_layout = PremisesXmlLayout::CP;
            while (nextStart()) {
                if (name() == CpRecord)
                    record();
                else
                    skip();
            }
        } else if (root == V3Root) {
            bool decided = false;
            while (nextStart()) {
                const QString child = name();
                if (child == FileInfo) {
                    PremisesXmlReader::Record info;
                    info.line = m_tokens.line();
                    startRecord(0, info.line);
                    readLeaves(info);
                    if (m_handOver && m_owner.OnFileInfo)
                        m_owner.OnFileInfo(info);
                } else if (child == V3List) {
                    premisesList(decided);
                } else {
                    skip();
                }
            }
        } else {
            fail(QStringLiteral("its root element is %1; a premises file has %2 or %3.").arg(root, CpRoot, V3Root));
        }
        // The rest of the document is read too, so that damage after the records is found.
        while (readNext() != QXmlStreamReader::EndDocument) {
        }
        return m_layout;
    }

    int records() const { return m_records; }

private:
    [[noreturn]] void fail(const QString &what) { refuse(m_documentName, m_tokens.line(), m_tokens.column(), what); }

    QXmlStreamReader::TokenType readNext()
    {
        const QXmlStreamReader::TokenType token = m_tokens.next();
        countDepth(token);
        return token;
    }

    // The parser keeps every element open above the one in hand, so nesting is bounded wherever
    // it stands, inside a record or outside one, at the start tag that passes the bound.
    void countDepth(QXmlStreamReader::TokenType token)
    {
        if (token == QXmlStreamReader::EndElement) {
            --m_depth;
        } else if (token == QXmlStreamReader::StartElement && ++m_depth > PremisesXmlReader::MaxDepth) {
            fail(QStringLiteral("the element %1 is nested %2 deep; a premises file nests its elements at most %3 "
                                "deep.")
                     .arg(m_tokens.name().toString())
                     .arg(m_depth)
                     .arg(PremisesXmlReader::MaxDepth));
        }
    }

    // The next start element inside the current one; false at its end.
    bool nextStart()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::EndDocument
                || token == QXmlStreamReader::Invalid)
                return false;
        }
    }

    // The name of the current element, repaired. A record's elements repeat the same few names,
    // so each is repaired and allocated once and shared after. The table is bounded: a file of ever
    // new names costs a look through it and a repair for each name, and memory no more than that.
    const QString &name()
    {
        const QStringView raw = m_tokens.name();
        const qsizetype known = m_names.size();
        for (qsizetype i = 0; i < known; ++i) {
            // Names come in the same order record after record: the one after the last is tried first.
            const qsizetype at = (m_nextName + i) % known;
            if (m_names.at(at).first == raw) {
                m_nextName = (at + 1) % known;
                return m_names.at(at).second;
            }
        }
        if (known < MaxKnownNames) {
            m_names.append({raw.toString(), PremisesXmlReader::RepairElementName(raw)});
            m_nextName = 0;
            return m_names.last().second;
        }
        m_unknownName = PremisesXmlReader::RepairElementName(raw);
        return m_unknownName;
    }

    void skip()
    {
        int depth = 1;
        while (depth > 0) {
            const QXmlStreamReader::TokenType token = readNext();
            if (token == QXmlStreamReader::StartElement)
                ++depth;
            else if (token == QXmlStreamReader::EndElement)
                --depth;
            else if (token == QXmlStreamReader::EndDocument || token == QXmlStreamReader::Invalid)
                fail(QStringLiteral("the document ends inside an element."));
        }
    }

    // The text of the current element, that of its children included.
    QString text()
    {
        QString value;
        int depth = 1;
        while (depth > 0) {
            const QXmlStreamReader::TokenType token = readNext();
            if (token == QXmlStreamReader::Characters) {
                addCharacters(m_tokens.text().size());
                if (m_handOver)
                    value += m_tokens.text();
            }
            else if (token == QXmlStreamReader::StartElement) {
                // An element inside a leaf is an element of the record all the same.
                countElement(m_tokens.name().size());
                ++depth;
            }
            else if (token == QXmlStreamReader::EndElement)
                --depth;
            else if (token == QXmlStreamReader::EndDocument || token == QXmlStreamReader::Invalid)
                fail(QStringLiteral("the document ends inside an element."));
        }
        return value;
    }

    void readLeaves(PremisesXmlReader::Record &into)
    {
        while (nextStart())
            readLeaf(into);
    }

    // The current element as a leaf of the record.
    void readLeaf(PremisesXmlReader::Record &into)
    {
        const QString leaf = name();
        countElement(leaf.size());
        QString value = text();
        if (m_handOver)
            into.leaves.append({leaf, std::move(value)});
    }

    // An element of the record being read, at any depth, with the characters of its name.
    void countElement(qsizetype nameCharacters)
    {
        if (++m_elements > PremisesXmlReader::MaxRecordLeaves)
            fail(QStringLiteral("%1 holds more than %2 elements; a premises record holds at most %2.")
                     .arg(recordName())
                     .arg(PremisesXmlReader::MaxRecordLeaves));
        addCharacters(nameCharacters);
    }

    // Starts the count of what one record (number from 1, or 0 for FileInfo) holds. Its name is
    // put into words only when a bound refuses it.
    void startRecord(int number, qint64 line)
    {
        m_recordNumber = number;
        m_recordLine = line;
        m_elements = 0;
        m_characters = 0;
    }

    QString recordName() const
    {
        return m_recordNumber == 0 ? QStringLiteral("FileInfo (from line %1)").arg(m_recordLine)
                                   : QStringLiteral("record %1 (from line %2)").arg(m_recordNumber).arg(m_recordLine);
    }

    void addCharacters(qsizetype count)
    {
        m_characters += count;
        if (m_characters > PremisesXmlReader::MaxRecordCharacters)
            fail(QStringLiteral("%1 holds more than %2 characters of element names and text; a premises record "
                                "holds at most %2.")
                     .arg(recordName())
                     .arg(PremisesXmlReader::MaxRecordCharacters));
    }

    void startPremises(qint64 line)
    {
        startRecord(m_records + 1, line);
    }

    void emitRecord(PremisesXmlReader::Record &r)
    {
        r.number = ++m_records;
        r.layout = m_layout;
        if (m_handOver && m_owner.OnRecord)
            m_owner.OnRecord(r);
    }

    void record()
    {
        PremisesXmlReader::Record r;
        r.line = m_tokens.line();
        startPremises(r.line);
        readLeaves(r);
        emitRecord(r);
    }

    // A PremisesList that holds Premises records (V3), or is a record itself (CAPS). An empty one
    // holds no records.
    void premisesList(bool &decided)
    {
        const qint64 line = m_tokens.line();
        if (!nextStart())
            return;
        if (name() == V3Record) {
            if (!decided)
                m_layout = PremisesXmlLayout::V3;
            decided = true;
            do {
                if (name() == V3Record)
                    record();
                else
                    skip();
            } while (nextStart());
            return;
        }
        if (!decided)
            m_layout = PremisesXmlLayout::CAPS;
        decided = true;
        PremisesXmlReader::Record r;
        r.line = line;
        startPremises(line);
        readLeaf(r);
        readLeaves(r);
        emitRecord(r);
    }


    Tokens m_tokens;
    QString m_documentName;
    PremisesXmlReader &m_owner;
    bool m_handOver;
    int m_records = 0;
    // Element names met, each as written and repaired; the one after the last met.
    static constexpr qsizetype MaxKnownNames = 64;
    QList<std::pair<QString, QString>> m_names;
    qsizetype m_nextName = 0;
    QString m_unknownName;
    // What the record being read holds so far.
    int m_recordNumber = 0;
    qint64 m_recordLine = 0;
    int m_elements = 0; // at any depth below the record
    qsizetype m_characters = 0;
    int m_depth = 0; // elements open, the one in hand included
    PremisesXmlLayout m_layout = PremisesXmlLayout::V3;
};

} // namespace

QString PremisesXmlReader::Record::leaf(QStringView name) const
{
    return leafIfPresent(name).value_or(QString());
}

std::optional<QString> PremisesXmlReader::Record::leafIfPresent(QStringView name) const
{
    for (const auto &l : leaves)
        if (l.first == name)
            return l.second;
    return std::nullopt;
}

namespace {

// Reads the document through from its bytes, handing nothing over: true when it is plain and
// within every bound (records: how many it holds), false when it is the parser's. The device is
// back where it was.
bool plainThrough(QIODevice &device, const QString &documentName, PremisesXmlReader &owner, int &records)
{
    const qint64 start = device.pos();
    bool plain = true;
    try {
        Walker<PlainTokens> walker(device, documentName, owner, false);
        walker.run();
        records = walker.records();
    } catch (const PlainTokens::NotPlain &) {
        plain = false;
    } catch (const VarnexError &) {
        plain = false;
    }
    if (!device.seek(start))
        refuse(documentName, 1, 1, QStringLiteral("the file cannot be read again: %1").arg(device.errorString()));
    return plain;
}

} // namespace

int PremisesXmlReader::Check(QIODevice &device, const QString &documentName)
{
    m_checked = {};
    const qint64 start = device.isSequential() ? -1 : device.pos();
    int records = 0;
    if (start >= 0 && plainThrough(device, documentName, *this, records)) {
        m_checked = {&device, start, true};
        return records;
    }
    Walker<ParserTokens> walker(device, documentName, *this, false);
    walker.run();
    if (start >= 0)
        m_checked = {&device, start, false};
    return walker.records();
}

PremisesXmlLayout PremisesXmlReader::Read(QIODevice &device, const QString &documentName)
{
    // A plain file is read from its bytes twice: through once to see that it is plain and within
    // every bound, handing over nothing (unless Check has just done so), then again handing over
    // its records. Any other file (or a device that cannot go back) is read by the parser, from
    // where the document begins.
    const Checked checked = std::exchange(m_checked, Checked());
    if (!device.isSequential()) {
        const qint64 start = device.pos();
        int records = 0;
        const bool plain = checked.device == &device && checked.at == start
                             ? checked.plain
                             : plainThrough(device, documentName, *this, records);
        if (plain) {
            try {
                return Walker<PlainTokens>(device, documentName, *this, true).run();
            } catch (const PlainTokens::NotPlain &) {
                throw VarnexError(
                    QStringLiteral("The file %1 changed while it was read as premises XML.").arg(documentName));
            }
        }
    }
    return Walker<ParserTokens>(device, documentName, *this, true).run();
}

PremisesXmlLayout PremisesXmlReader::Read(const QByteArray &xml, const QString &documentName)
{
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    return Read(buffer, documentName);
}

QString PremisesXmlReader::RepairElementName(QStringView name)
{
    QString repaired = name.toString();
    repaired.replace(QLatin1String("Premies"), QLatin1String("Premises"));
    if (repaired.endsWith(QLatin1String("ME.EHCP")))
        repaired.replace(repaired.size() - 4, 4, QStringLiteral("CP"));
    return repaired;
}
