// Every executable of the project compiles this file in (CMake: varnex_c_numeric_locale).
//
// QCoreApplication takes the C library's locale from the environment (setlocale(LC_ALL, "")).
// Under de_DE that makes the C library write 0.5 as "0,5" and read "0.5" as 0: the Excel writer
// would put <v>0,5</v> into a sheet (a workbook every reader calls damaged), and so would anything
// else that formats or reads numbers through printf, strtod or the C++ streams, the embedded
// database engine among them. Numbers in what the program writes and reads are the same under
// every locale; what the officer sees in his own formats comes from QLocale, which does not
// depend on the C library's locale. So the numeric category goes back to "C" as soon as the
// application object has set the others, before any of that can run.
#include <QCoreApplication>

#include <clocale>

namespace {

void useCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(useCNumericLocale)
