// A grid layout as kept in SYS_GRID_VIEW.VIEW_SETTINGS: whatever reads as a layout is written and
// read back to an equal layout, which writes the same bytes again; fitted to a view, it names only
// the view's fields.
#include "FuzzCheck.h"
#include "base/VarnexError.h"
#include "layouts/GridViewLayout.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    GridViewLayout layout;
    try {
        layout = GridViewLayout::fromBytes(bytes);
    } catch (const VarnexError &) {
        return 0;
    }
    const QByteArray written = layout.toBytes();
    const GridViewLayout again = GridViewLayout::fromBytes(written);
    FUZZ_CHECK(again == layout);
    FUZZ_CHECK(again.toBytes() == written);

    const QStringList viewFields = {QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("TOWN")};
    const GridViewLayout fitted = layout.fittedTo(viewFields);
    FUZZ_CHECK(fitted.columns.size() == viewFields.size());
    for (const GridLayoutColumn &c : fitted.columns)
        FUZZ_CHECK(viewFields.contains(c.field));
    for (const GridCondition &c : fitted.filter)
        FUZZ_CHECK(viewFields.contains(c.column));
    FUZZ_CHECK(GridViewLayout::fromBytes(fitted.toBytes()) == fitted);
    return 0;
}
