/*
 * Keeps captured tiles in a static table with one slot per image depth and lends them out by
 * handle while the slot stays the owner. The capture calls work out or check a rectangle and end
 * in CapturePattern, which replaces the slot's tile with pixels read through the TMM calls. The
 * two queries test the depth themselves, because the slot lookup sends unknown depths to slot 0.
 */
#include "tools/CapturedPattern.h"

#include <algorithm>
#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

struct Pattern {
    HGLOBAL pixels = nullptr;
    int16_t width = 0, height = 0;
    int16_t phaseX = 0, phaseY = 0;
};
// Depths 1 (and any other), 8, 24 and 32.
Pattern g_patterns[4];

int Slot(int depth) { return depth == 8 ? 1 : depth == 24 ? 2 : depth == 32 ? 3 : 0; }
int BytesOf(int depth) { return depth == 24 ? 3 : depth == 32 ? 4 : 1; }
// One bit for each byte that BytesOf counts (0x07 for 3): the buffer is sized by one and filled by
// the other, so they must change together.
uint8_t ChannelsOf(int depth) { return depth == 24 ? 0x07 : depth == 32 ? 0x0F : 0x01; }

void Free(Pattern& pattern)
{
    if (pattern.pixels != nullptr)
        GlobalFree(pattern.pixels);
    // A null handle marks an empty slot, and size and phase go with it.
    pattern = Pattern{};
}

int Refuse()
{
    ReportErrorCode(kStatusOutOfMemory, kDetailBufferUnavailable);
    return 0;
}

} // namespace

int CapturePattern(const ImagePlaneDescriptor& plane, int left, int top, int width, int height)
{
    Pattern& pattern = g_patterns[Slot(plane.depth)];
    // Freed before the checks, so a refusal leaves the slot empty.
    Free(pattern);
    if (width <= 0 || height <= 0 || width > kCapturedPatternSide || height > kCapturedPatternSide ||
        left < 0 || top < 0 || left + width > plane.width || top + height > plane.height)
        return Refuse();
    // A full 32 x 32 tile at depth 24 takes 3072 bytes.
    const size_t bytes = static_cast<size_t>(width) * height * BytesOf(plane.depth);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    auto* pixels = block != nullptr ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (pixels == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return Refuse();
    }
    // The call takes top before left and height before width.
    const bool read = TmmSelectImage(plane.tmmImage) >= 0 &&
                      TmmGetPixelRect(pixels, top, left, height, width, ChannelsOf(plane.depth)) >= 0;
    GlobalUnlock(block);
    if (!read) {
        GlobalFree(block);
        return Refuse();
    }
    pattern.pixels = block;
    pattern.width = static_cast<int16_t>(width);
    pattern.height = static_cast<int16_t>(height);
    // The remainder keeps its sign: left 40 with width 32 gives 7, but left 0 gives -1.
    pattern.phaseX = static_cast<int16_t>((left - 1) % width);
    pattern.phaseY = static_cast<int16_t>((top - 1) % height);
    return 1;
}

int CapturePatternFromSelection(const ImagePlaneDescriptor& plane)
{
    const ShortRect& rect = plane.selection;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // An empty selection passes this test and is refused in CapturePattern, after the old tile has
    // gone.
    if (width > kCapturedPatternSide || height > kCapturedPatternSide) {
        ReportErrorCode(kStatusPatternTooLarge, kStatusPatternTooLarge);
        return 0;
    }
    return CapturePattern(plane, rect.left, rect.top, width, height);
}

int CapturePatternAt(const ImagePlaneDescriptor& plane, int x, int y)
{
    const int width = std::min<int>(kCapturedPatternSide, plane.width);
    const int height = std::min<int>(kCapturedPatternSide, plane.height);
    // In a plane 100 wide, x 95 gives 79, cut to 68; x 5 gives -11, raised to 0.
    const int left = std::clamp(x - kCapturedPatternSide / 2, 0, std::max(0, plane.width - width));
    const int top = std::clamp(y - kCapturedPatternSide / 2, 0, std::max(0, plane.height - height));
    return CapturePattern(plane, left, top, width, height);
}

int GetCapturedPattern(int depth, int channels, CapturedPatternView* view)
{
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        return 0;
    if (depth == 8 && channels != 1)
        return 0;
    const Pattern& pattern = g_patterns[Slot(depth)];
    if (pattern.pixels == nullptr)
        return 0;
    // A null view just asks whether there is a tile.
    if (view != nullptr)
        *view = CapturedPatternView{pattern.pixels, pattern.width, pattern.height, pattern.phaseX, pattern.phaseY};
    return 1;
}

int HasCapturedPattern(const ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return 0;
    const int depth = image->depth;
    if (depth == 8 && image->type != kImageTypeGrey)
        return 0;
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        return 0;
    return g_patterns[Slot(depth)].pixels != nullptr ? 1 : 0;
}

void FreeCapturedPatterns()
{
    for (Pattern& pattern : g_patterns)
        Free(pattern);
}
