#include "exchange/PremisesXmlReader.h"

#include "base/VarnexError.h"
#include "exchange/XmlFaults.h"

#include <QBuffer>
#include <QXmlStreamReader>

namespace {

const QString CpRoot = QStringLiteral("CPVRXPREM_ME");
const QString CpRecord = QStringLiteral("CPVRXPREM_ME.CP");
const QString V3Root = QStringLiteral("PremisesData");
const QString V3List = QStringLiteral("PremisesList");
const QString V3Record = QStringLiteral("Premises");
const QString FileInfo = QStringLiteral("FileInfo");

class Walker
{
public:
    Walker(QIODevice &device, const QString &documentName, PremisesXmlReader &owner)
        : m_device(device), m_documentName(documentName), m_owner(owner)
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
                    info.line = m_xml.lineNumber();
                    startRecord(0, info.line);
                    readLeaves(info);
                    if (m_owner.OnFileInfo)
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

private:
    [[noreturn]] void fail(const QString &what) { failAt(m_xml.lineNumber(), m_xml.columnNumber(), what); }

    [[noreturn]] void failAt(qint64 line, qint64 column, const QString &what)
    {
        throw VarnexError(QStringLiteral("The file %1 cannot be read as premises XML: line %2, column %3: %4")
                              .arg(m_documentName)
                              .arg(line)
                              .arg(column)
                              .arg(what));
    }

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

    // The next part of the document, checked. The parser is given the device's bytes a chunk at a
    // time, because it holds a text, a tag with its attributes, a comment, a processing
    // instruction, a CDATA section or a document type whole until its end has come: a file that
    // runs on without one is refused once it has given that many bytes since the last part, so
    // that what the parser holds stays small whatever the file holds.
    QXmlStreamReader::TokenType readNext()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token != QXmlStreamReader::Invalid || m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError
                || m_device.atEnd()) {
                m_sincePart = 0;
                m_partLine = m_xml.lineNumber();
                m_partColumn = m_xml.columnNumber();
                check();
                countDepth(token);
                return token;
            }
            if (m_sincePart > PremisesXmlReader::MaxPartBytes)
                failAt(m_partLine, m_partColumn,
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

    // The parser keeps every element open above the one in hand, so nesting is bounded wherever
    // it stands, inside a record or outside one, at the start tag that passes the bound.
    void countDepth(QXmlStreamReader::TokenType token)
    {
        if (token == QXmlStreamReader::EndElement) {
            --m_depth;
        } else if (token == QXmlStreamReader::StartElement && ++m_depth > PremisesXmlReader::MaxDepth) {
            fail(QStringLiteral("the element %1 is nested %2 deep; a premises file nests its elements at most %3 "
                                "deep.")
                     .arg(m_xml.name().toString())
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
        const QStringView raw = m_xml.name();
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
                addCharacters(m_xml.text().size());
                value += m_xml.text();
            }
            else if (token == QXmlStreamReader::StartElement) {
                // An element inside a leaf is an element of the record all the same.
                countElement(m_xml.name().size());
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
        into.leaves.append({leaf, text()});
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
        if (m_owner.OnRecord)
            m_owner.OnRecord(r);
    }

    void record()
    {
        PremisesXmlReader::Record r;
        r.line = m_xml.lineNumber();
        startPremises(r.line);
        readLeaves(r);
        emitRecord(r);
    }

    // A PremisesList that holds Premises records (V3), or is a record itself (CAPS). An empty one
    // holds no records.
    void premisesList(bool &decided)
    {
        const qint64 line = m_xml.lineNumber();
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

    static constexpr qint64 ChunkBytes = 64 * 1024;

    QIODevice &m_device;
    QXmlStreamReader m_xml;
    // Bytes given to the parser since it last gave a part, and where that part ended.
    qint64 m_sincePart = 0;
    qint64 m_partLine = 1;
    qint64 m_partColumn = 0;
    QString m_documentName;
    PremisesXmlReader &m_owner;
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

PremisesXmlLayout PremisesXmlReader::Read(QIODevice &device, const QString &documentName)
{
    return Walker(device, documentName, *this).run();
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
