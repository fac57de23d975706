// write_workbook <file>: saves one grid of every kind of cell as an Excel workbook, as the program
// does, under whatever locale it is started in. tst_gridviewstorage runs it under several and
// compares the files.
#include "RowsSource.h"

#include "base/VarnexError.h"
#include "layouts/GridExcelExport.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_workbook <file>\n");
        return 2;
    }
    RowsSource source;
    // Widths that are fractions of Excel's character width.
    source.columns = {{"Code", FieldType::String, 0, 80},    {"Cost", FieldType::Decimal, 2, 61},
                      {"Ratio", FieldType::Float, 0, 45},    {"Taken", FieldType::Date, 0, 90},
                      {"At", FieldType::Timestamp, 0, 123},  {"Time", FieldType::Time, 0, 50},
                      {"Count", FieldType::Int64, 0, 50}};
    source.groups = {"Officer"};
    const QDate day(2026, 12, 10);
    source.rows = {
        {"Al", "S1", "1234.50", 0.46875, day, QDateTime(day, QTime(11, 15)), QTime(11, 15), qint64(-7)},
        {"Al", "S2", "-0.05", -1.5e-7, QDate(1900, 2, 28), QDateTime(day, QTime(23, 59, 59)), QTime(0, 0, 1),
         qint64(9007199254740993)},
        {"Bo", "S3", "9999999999999999.99", 1e300, day.addDays(1), QDateTime(day, QTime(0, 0)), QTime(12, 0), qint64(0)},
    };
    try {
        GridExcelExport::Save(QString::fromLocal8Bit(argv[1]), source);
    } catch (const VarnexError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
