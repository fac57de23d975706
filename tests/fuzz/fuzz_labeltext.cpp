// The formatted text of a label read from its details (LABELLING_XML), as it is printed and shown:
// lines ended by CR LF and holding no other line break, each a block's title (25 characters) or
// indented below one, every declared value in it.
#include "FuzzCheck.h"
#include "base/VarnexError.h"
#include "samples/SampleLabel_Unt.h"

#include <QRegularExpression>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFoodLabel label;
    try {
        label.SetAsXML(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const VarnexError &) {
        return 0;
    }
    const QString text = label.AsFormattedText();
    FUZZ_CHECK(text.isEmpty() || text.endsWith(QLatin1String("\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    for (const QString &line : std::as_const(lines)) {
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        // A title is its block's name and ":" in exactly 25 characters (the longest name is cut).
        FUZZ_CHECK(line.startsWith(QLatin1String("    ")) || (!line.startsWith(QLatin1Char(' ')) && line.size() == 25));
    }
    for (const QString *declared : {&label.MeatContentDeclared, &label.PresevativesDeclared, &label.OtheradditivesDeclared,
                                    &label.AddedWaterDeclared, &label.AlergenNoticeDeclared, &label.SuitableForVegetarians,
                                    &label.NotSuitableForVegetarians, &label.OtherDeclarationsDeclared})
        for (const QString &line : declared->split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
            FUZZ_CHECK(text.contains(line));
    return 0;
}
