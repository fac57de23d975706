#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QIODevice;

// The three XML layouts of a premises register: CP (root CPVRXPREM_ME, records CPVRXPREM_ME.CP),
// V3 (root PremisesData, FileInfo and one PremisesList of Premises records) and CAPS (root
// PremisesData, FileInfo and one PremisesList element per record, each holding the V3 leaves).
enum class PremisesXmlLayout { CP, V3, CAPS };

// Reads a premises XML document as it streams in, record by record, so that a register of any
// size is read holding one record. The layout comes from the tree: the root's name, and whether a
// PremisesList holds Premises records or is a record itself. Element names that known exports
// misspell are read as meant: "Premies" for "Premises" (PremiesList, Premies) and a record named
// CPVRXPREM_ME.EHCP for CPVRXPREM_ME.CP; text is never changed. The encoding comes from a
// byte-order mark or the XML declaration; no DTD or entity from outside the file is loaded (a
// reference to one is refused). A file as registers are written (UTF-8, no attribute, reference,
// comment or the like) is read straight from its bytes, several times faster than the XML parser
// reads it, to the same records; any other file, and every fault, is the parser's.
class PremisesXmlReader
{
public:
    // A record (or FileInfo): its leaves in document order, and where it starts.
    struct Record
    {
        int number = 0; // counted from 1 in document order; 0 for FileInfo
        qint64 line = 0;
        PremisesXmlLayout layout = PremisesXmlLayout::V3; // of the document, as far as it is known
        QList<std::pair<QString, QString>> leaves;

        // The text of the first leaf of that name (letter case exact); empty when there is none.
        QString leaf(QStringView name) const;
        // The same, but nothing when the record has no leaf of that name, so that a leaf left out
        // can be told from one written empty (<X/> or <X></X>, both empty text).
        std::optional<QString> leafIfPresent(QStringView name) const;
    };

    // What one record (or FileInfo) may hold: elements at any depth below it (leaves and whatever
    // they nest), and characters of their names and text together. A premises has 11 to 14 leaves
    // of a few dozen characters each, so both bounds stand far above any real record; they keep
    // one record of millions of tiny leaves (some 125 bytes of memory each) from taking the memory
    // of the machine. A larger record refuses the file.
    static constexpr int MaxRecordLeaves = 1000;
    // How deep elements may nest anywhere in the document, the root counting as 1. A premises
    // file nests 4 deep; the parser keeps every open element, so deeper nesting refuses the file
    // at the start tag that passes the bound.
    static constexpr int MaxDepth = 64;
    static constexpr qsizetype MaxRecordCharacters = 1024 * 1024;
    // What one part of the document (a text, a tag with its attributes, a comment, a processing
    // instruction, a CDATA section, the document type) may take in the file, wherever it stands:
    // the parser holds a part whole, so a longer one refuses the file before it is read further.
    // The file is read 64 KiB at a time, and a part that ends within the 64 KiB read when the bound
    // is reached is still read.
    // It stands above a leaf of as many characters as a record may hold, written in one byte each,
    // so that such a record is refused by the record's bound, which names it; and low enough that
    // the parser's copies of a part (two bytes a character, more than once) stay some 40 MB.
    static constexpr qint64 MaxPartBytes = 2 * 1024 * 1024;

    std::function<void(const Record &)> OnFileInfo;
    std::function<void(const Record &)> OnRecord;

    // Reads the whole document from the device's current position. Throws VarnexError with the
    // parser's error and where it stands (documentName names the file) when the document is not
    // well-formed XML, its root is not a premises layout, it refers to an entity it does not hold,
    // one of its records holds more than the bounds above, it nests deeper than MaxDepth, or one
    // part of it is longer than MaxPartBytes; the device is read no further than the fault. Returns the layout.
    // A device that can go back (a file, a buffer) is read through once before any record is
    // handed over when the file is plain, and from the start again if it is not.
    PremisesXmlLayout Read(QIODevice &device, const QString &documentName);
    // The same over bytes in memory.
    PremisesXmlLayout Read(const QByteArray &xml, const QString &documentName);
    // Reads the whole document as Read does, every bound checked and refused alike, but hands
    // nothing over; returns the number of records. A Read that follows it on the same device, from
    // where it began, reads the file through no second time before handing its records over; if
    // the file has changed in between, that Read refuses it where it finds it changed.
    int Check(QIODevice &device, const QString &documentName);

    // An element name as known exports mean it.
    static QString RepairElementName(QStringView name);

private:
    // The device Check last read, where it began, and whether its file was plain.
    struct Checked
    {
        const QIODevice *device = nullptr;
        qint64 at = -1;
        bool plain = false;
    };
    Checked m_checked;
};
