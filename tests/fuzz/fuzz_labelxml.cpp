// The label details as a sample keeps them (LABELLING_XML): whatever reads as a label is written
// and read back to the same label, and writes the same text again.
#include "FuzzCheck.h"
#include "base/VarnexError.h"
#include "samples/SampleLabel_Unt.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TFoodLabel label;
    try {
        label.SetAsXML(text);
    } catch (const VarnexError &) {
        FUZZ_CHECK(label == TFoodLabel()); // a label that is refused is left as it was
        return 0;
    }
    const QString written = label.AsXML();
    TFoodLabel again;
    again.SetAsXML(written);
    FUZZ_CHECK(again == label);
    FUZZ_CHECK(again.AsXML() == written);
    return 0;
}
