/*
 * Compares two states of the text-object block index by index and gathers the boxes of differing
 * entries into one rectangle.
 */
#include "tools/TextLayerUndo.h"

#include <algorithm>
#include <cstring>

#include "tools/TextLayer.h"

namespace {

constexpr size_t kComparedBytes = 1081;
constexpr int16_t kChangedMargin = 32;

} // namespace

void TextLayerChangedArea(const BYTE* oldBlock, const BYTE* newBlock, ShortRect* area)
{
    if (area == nullptr)
        return;
    ShortRect r;
    const auto* a = reinterpret_cast<const TextObjectLayer*>(oldBlock);
    const auto* b = reinterpret_cast<const TextObjectLayer*>(newBlock);
    const int countA = a != nullptr ? a->Count() : 0;
    const int countB = b != nullptr ? b->Count() : 0;
    const int common = std::min(countA, countB);
    // With counts 3 and 5, entries 3 and 4 of the new block join here; at most one of these two
    // loops runs.
    for (int i = common; i < countA; ++i)
        r.UnionWith(a->entries[i].box.Get());
    for (int i = common; i < countB; ++i)
        r.UnionWith(b->entries[i].box.Get());
    for (int i = 0; i < common; ++i) {
        if (std::memcmp(&a->entries[i], &b->entries[i], kComparedBytes) != 0) {
            // Both boxes count, so a moved object's old place is redrawn too.
            r.UnionWith(a->entries[i].box.Get());
            r.UnionWith(b->entries[i].box.Get());
        }
    }
    // Growing an empty union would hide the answer that nothing differs.
    if (r.IsEmpty() == 0)
        r.Inflate(kChangedMargin, kChangedMargin);
    *area = r;
}
