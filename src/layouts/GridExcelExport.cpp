/*
 * Writes a grid's rows to an .xlsx workbook through libxlsxwriter, in a temporary file that
 * writeFileThroughTemporary handles for the target name. Save checks the column count and the
 * record-count hint first. It then pulls records one at a time from IGridExportSource. For each
 * group level whose value changed it writes a bold heading row outlined at that level, and each
 * record's cells are outlined one level past its group headings. Workbook owns the library's
 * handles and formats and turns each column type into a number, date serial, boolean or text cell.
 * It throws VarnexError on any library error or limit, which ends the save.
 */
#include "layouts/GridExcelExport.h"

#include "base/AtomicFile.h"
#include "base/VarnexError.h"
#include "data/ColumnContract.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <xlsxwriter.h>

#include <cmath>
#include <memory>

namespace {

// The outline has seven levels.
constexpr int MaxOutlineLevel = 7;

QString describe(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

// Digits after the point of plain decimal text.
int scaleOf(const QString &decimal)
{
    // "12.50" gives 2; "12" and "12." give 0.
    const qsizetype point = decimal.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(decimal.size() - point - 1);
}

// Days since Excel's epoch; Excel counts 29 February 1900, so later dates are one day further.
// Invalid (nothing to write as a date) before 1 January 1900.
std::optional<double> excelSerial(const QDate &date, const QTime &time)
{
    // Excel's serials start at 1 January 1900, so earlier dates have no serial.
    if (!date.isValid() || date < QDate(1900, 1, 1))
        return std::nullopt;
    // 1 January 1900 is serial 1, counted from 31 December 1899. From 1 March 1900 the epoch moves
    // back a day to cover Excel's 29 February, so 1 March 1900 is 61.
    const QDate epoch = date < QDate(1900, 3, 1) ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    // Time is a fraction of a day: 12:00 adds 0.5, and an invalid time adds nothing.
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0;
    return double(epoch.daysTo(date)) + fraction;
}

class Workbook
{
public:
    explicit Workbook(const QString &fileName)
    {
        lxw_workbook_options options = {};
        // In libxlsxwriter's constant-memory mode each row is flushed as the next one starts, so
        // rows must be written top to bottom, as Save does.
        options.constant_memory = LXW_TRUE;
        const QByteArray tmp = QFile::encodeName(QDir::tempPath());
        options.tmpdir = const_cast<char *>(tmp.constData());
        m_book = workbook_new_opt(QFile::encodeName(fileName).constData(), &options);
        if (!m_book)
            throw VarnexError(QStringLiteral("The workbook cannot be created."));
        m_sheet = workbook_add_worksheet(m_book, nullptr);
        m_header = workbook_add_format(m_book);
        format_set_bold(m_header);
        m_group = workbook_add_format(m_book);
        format_set_bold(m_group);
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, "dd/mm/yyyy");
        m_time = workbook_add_format(m_book);
        format_set_num_format(m_time, "hh:mm:ss");
        m_timestamp = workbook_add_format(m_book);
        format_set_num_format(m_timestamp, "dd/mm/yyyy hh:mm:ss");
        if (!m_sheet || !m_header || !m_group || !m_date || !m_time || !m_timestamp)
            throw VarnexError(QStringLiteral("The workbook cannot be created."));
    }
    ~Workbook()
    {
        // A workbook given up is freed without being written.
        if (m_book)
            lxw_workbook_free(m_book);
    }

    // For example, 300 px becomes about 42.9 characters, 10 px is raised to 4 and anything past
    // 700 px is capped at 100; zero or less takes the library's default.
    void setColumn(int column, int widthPixels)
    {
        // Excel's width is in characters of its default font, about seven pixels each.
        const double width = widthPixels > 0 ? qBound(4.0, widthPixels / 7.0, 100.0) : LXW_DEF_COL_WIDTH;
        check(worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), width, nullptr));
    }
    void header(const QList<GridExportColumn> &columns)
    {
        for (int c = 0; c < columns.size(); ++c)
            writeText(0, c, columns.at(c).caption, m_header);
        // Freezing the first row keeps the captions in view while scrolling.
        worksheet_freeze_panes(m_sheet, 1, 0);
    }
    void outline(qint64 row, int level)
    {
        // Level-0 rows (the outermost headings, and records when there are no groups) get no row
        // options.
        if (level <= 0)
            return;
        lxw_row_col_options options = {};
        // Levels past seven are written at seven, so deeper groups share the innermost level.
        options.level = uint8_t(qMin(level, MaxOutlineLevel));
        // worksheet_set_row_opt also sets the height, so the default height is passed and only the
        // outline level changes.
        check(worksheet_set_row_opt(m_sheet, lxw_row_t(row), LXW_DEF_ROW_HEIGHT, nullptr, &options));
    }
    void groupHeading(qint64 row, const QString &text) { writeText(row, 0, text, m_group); }
    void cell(qint64 row, int column, const GridExportColumn &type, const QVariant &value)
    {
        // Null and invalid values leave the cell empty.
        if (!value.isValid() || value.isNull())
            return;
        switch (type.type) {
        case FieldType::Float: {
            bool ok = false;
            const double number = value.toDouble(&ok);
            // A value that is not numeric, or is infinite or NaN, is written as its text.
            if (ok && std::isfinite(number))
                check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), number, nullptr));
            else
                writeText(row, column, value.toString(), nullptr);
            return;
        }
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64:
        case FieldType::Decimal: {
            // Integers and decimals go through their exact text. They become a number cell only
            // when the double holds the same digits, and text otherwise, as for a 19-digit integer
            // that sixteen significant digits cannot carry.
            const QString exact = ColumnContract::decimalText(value);
            if (const std::optional<double> number = GridExcelExport::ExactNumber(exact))
                check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), *number, nullptr));
            else
                writeText(row, column, exact.isEmpty() ? value.toString() : exact, nullptr);
            return;
        }
        case FieldType::Date:
            // A date before 1900 has no serial and is written as dd/MM/yyyy text.
            writeSerial(row, column, value.toDate(), QTime(), m_date, value.toDate().toString(QStringLiteral("dd/MM/yyyy")));
            return;
        case FieldType::Time: {
            const QTime t = value.toTime();
            // A time is a fraction of a day: 06:00 is 0.25, shown through the hh:mm:ss format.
            check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), t.msecsSinceStartOfDay() / 86400000.0,
                                         m_time));
            return;
        }
        case FieldType::Timestamp: {
            const QDateTime dt = value.toDateTime();
            writeSerial(row, column, dt.date(), dt.time(), m_timestamp,
                        dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
            return;
        }
        case FieldType::Boolean:
            check(worksheet_write_boolean(m_sheet, lxw_row_t(row), lxw_col_t(column), value.toBool() ? 1 : 0, nullptr));
            return;
        case FieldType::Blob:
            return; // pictures and packets have no cell form
        case FieldType::String:
        case FieldType::Memo:
            writeText(row, column, value.toString(), nullptr);
            return;
        }
    }
    // Writes the file; afterwards the workbook is gone.
    void close()
    {
        // m_book is cleared first, so that the destructor does not free the book that
        // workbook_close has taken, even when check throws.
        lxw_workbook *book = m_book;
        m_book = nullptr;
        check(workbook_close(book));
    }

private:
    void writeSerial(qint64 row, int column, const QDate &date, const QTime &time, lxw_format *format, const QString &text)
    {
        if (const std::optional<double> serial = excelSerial(date, time))
            check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), *serial, format));
        else
            writeText(row, column, text, nullptr);
    }
    // A text that is too long stops the whole save rather than being cut. The row and column in
    // the message count from 1, row 1 being the header.
    void writeText(qint64 row, int column, const QString &text, lxw_format *format)
    {
        // Characters as Excel counts them (UTF-16 units).
        if (text.size() > GridExcelExport::MaxCellText)
            throw VarnexError(QStringLiteral("The text in row %1, column %2 is %3 characters long; an Excel cell holds "
                                             "at most %4. Nothing was saved.")
                                  .arg(row + 1)
                                  .arg(column + 1)
                                  .arg(text.size())
                                  .arg(GridExcelExport::MaxCellText));
        // Empty text writes no cell, leaving it blank.
        if (text.isEmpty())
            return;
        const QByteArray utf8 = text.toUtf8();
        check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), format));
    }
    // Every library call passes through here, so any error ends the save with the library's own
    // message.
    void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            throw VarnexError(QStringLiteral("The workbook cannot be written: %1.").arg(describe(error)));
    }

    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_header = nullptr;
    lxw_format *m_group = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_time = nullptr;
    lxw_format *m_timestamp = nullptr;
};

[[noreturn]] void tooManyRows()
{
    // The limit quoted counts the header and group rows, as Save does.
    throw VarnexError(QStringLiteral("The grid has more rows than an Excel sheet holds (%L1 with the header and the "
                                     "group rows). Nothing was saved; filter the grid to fewer rows and save again.")
                          .arg(GridExcelExport::MaxRows));
}

QString groupText(const QString &caption, const QVariant &value)
{
    // A null value gives an empty text, so caption "City" with no value reads "City: "; an empty
    // caption gives the value alone.
    const QString text = value.isValid() && !value.isNull() ? value.toString() : QString();
    return caption.isEmpty() ? text : QStringLiteral("%1: %2").arg(caption, text);
}

} // namespace

std::optional<double> GridExcelExport::ExactNumber(const QString &decimal)
{
    bool ok = false;
    // Read with the C locale, because decimalText is point-decimal whatever the officer's locale.
    const double number = QLocale::c().toDouble(decimal, &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // The digits the writer puts into the sheet (libxlsxwriter: "%.16G"), read back.
    const QString written = ColumnContract::decimalText(QString::number(number, 'g', 16));
    // Both texts are compared at the larger scale. "0.1" and the written "0.1" agree, while a text
    // whose digits the written 16 significant digits cannot repeat does not.
    const int scale = qMax(scaleOf(decimal), scaleOf(written));
    const QString exact = DataTable::roundedDecimal(decimal, scale);
    // An empty exact text or any difference gives no number, and the caller writes the cell as
    // text.
    if (exact.isEmpty() || DataTable::roundedDecimal(written, scale) != exact)
        return std::nullopt;
    return number;
}

void GridExcelExport::Save(const QString &fileName, IGridExportSource &source)
{
    const QList<GridExportColumn> columns = source.Columns();
    const QStringList groups = source.GroupCaptions();
    // Checked before anything is written, so a grid that is too wide leaves no file.
    if (columns.size() > MaxColumns)
        throw VarnexError(QStringLiteral("The grid shows %1 columns; an Excel sheet holds at most %2. Nothing was saved.")
                              .arg(columns.size())
                              .arg(MaxColumns));
    const qint64 hint = source.RecordCountHint();
    // A negative hint is not checked. The single extra row is the header; group rows are counted
    // only as they are written below.
    if (hint >= 0 && hint + 1 > MaxRows)
        tooManyRows();

    QString error;
    const bool saved = writeFileThroughTemporary(
        fileName,
        [&](const QString &temporaryName, QString *) {
            // An exception in here unwinds this Workbook, whose destructor frees the unfinished
            // book without writing it.
            Workbook book(temporaryName);
            for (int c = 0; c < columns.size(); ++c)
                book.setColumn(c, columns.at(c).widthPixels);
            book.header(columns);
            // Row 0 is the header; headings and records start at 1.
            qint64 row = 1;
            QVariantList current; // the group values of the last record, outermost first
            bool first = true;
            QVariantList groupValues, cells;
            while (source.NextRecord(groupValues, cells)) {
                // A heading for each group level that changed, and the levels inside it.
                int changed = groups.size();
                // changed starts past the last level, so a record in the same groups as the last
                // one writes no heading. Otherwise the first differing level, and every level
                // inside it, gets a heading. With groups Country and City, a new city in the same
                // country heads only the city, while a new country heads both.
                for (int level = 0; level < groups.size(); ++level) {
                    // value() gives an invalid QVariant past the end of the list, so missing group
                    // values compare as invalid.
                    if (first || groupValues.value(level) != current.value(level)) {
                        changed = level;
                        break;
                    }
                }
                for (int level = changed; level < groups.size(); ++level) {
                    // Checked before each row is written, so the limit holds even when the hint
                    // was missing or too low.
                    if (row >= MaxRows)
                        tooManyRows();
                    // A heading at level L is outlined at L, so the outermost heading stays
                    // unoutlined and records sit at the number of group levels.
                    book.outline(row, level);
                    book.groupHeading(row, groupText(groups.at(level), groupValues.value(level)));
                    ++row;
                }
                current = groupValues;
                first = false;
                if (row >= MaxRows)
                    tooManyRows();
                book.outline(row, int(groups.size()));
                // Cells past the end of the source's list are invalid and stay empty.
                for (int c = 0; c < columns.size(); ++c)
                    book.cell(row, c, columns.at(c), cells.value(c));
                ++row;
            }
            // The file is written only here, after every row, and only then does the callback
            // report success.
            book.close();
            return true;
        },
        &error);
    if (!saved)
        throw VarnexError(error);
}
