#include "operations/filters/SeparableFilter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/RegionBuffer.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

int g_bytesPerPixel = 1;

// Lines read and written through the region buffer at a time: the rows of a
// band in the row pass, the columns of a strip in the column pass. One walk
// of the tiles then serves many lines (a single column touches a tile row of
// pages for every 128 pixels), while a strip of a tall plane still fits the
// processor's cache.
constexpr int kGroupLines = 32;
// The group buffer counts against the tiled memory's page budget, so a very
// long line gets fewer lines per group rather than a larger buffer.
constexpr uint32_t kMaxGroupBytes = 16 * kTmmPageSize;

// Copies the first pixel into the `before` slots ahead of it and the last
// into the `after` slots behind the `count` pixels.
void ReplicateEnds(uint8_t* centre, int count, int before, int after, int bpp)
{
    for (int i = 1; i <= before; ++i)
        std::memcpy(centre - i * bpp, centre, static_cast<size_t>(bpp));
    const uint8_t* last = centre + (count - 1) * bpp;
    for (int i = 1; i <= after; ++i)
        std::memcpy(centre + (count - 1 + i) * bpp, last, static_cast<size_t>(bpp));
}

// Pixels `step` bytes apart to a run of pixels, and back; the pixel size is
// fixed per copy so that each pixel is one move.
template <int N>
void GatherPixels(uint8_t* run, const uint8_t* from, int count, size_t step)
{
    for (int i = 0; i < count; ++i, from += step)
        std::memcpy(run + static_cast<size_t>(i) * N, from, N);
}

template <int N>
void ScatterPixels(uint8_t* to, const uint8_t* run, int count, size_t step)
{
    for (int i = 0; i < count; ++i, to += step)
        std::memcpy(to, run + static_cast<size_t>(i) * N, N);
}

void Gather(uint8_t* run, const uint8_t* from, int count, size_t step, int bpp)
{
    switch (bpp) {
    case 1: GatherPixels<1>(run, from, count, step); break;
    case 2: GatherPixels<2>(run, from, count, step); break;
    case 3: GatherPixels<3>(run, from, count, step); break;
    default: GatherPixels<4>(run, from, count, step); break;
    }
}

void Scatter(uint8_t* to, const uint8_t* run, int count, size_t step, int bpp)
{
    switch (bpp) {
    case 1: ScatterPixels<1>(to, run, count, step); break;
    case 2: ScatterPixels<2>(to, run, count, step); break;
    case 3: ScatterPixels<3>(to, run, count, step); break;
    default: ScatterPixels<4>(to, run, count, step); break;
    }
}

struct PassSetup {
    bool columns = false;
    int before = 0; // the margins ahead of and behind each line
    int after = 0;
    SeparableRowFunction rowFunction = nullptr;
    // The column pass's function for whole strips; null: the row function
    // column by column.
    SeparableColumnFunction columnFunction = nullptr;
    int16_t progressBase = 0;
};

// The group of `count` lines from line `first` of the pass.
void SetGroupRect(TmmRegionBuffer* buffer, const ShortRect& rect, bool columns, int first, int count)
{
    if (columns)
        SetTmmRegionRect(buffer, rect.left + first, rect.top, rect.left + first + count, rect.bottom);
    else
        SetTmmRegionRect(buffer, rect.left, rect.top + first, rect.right, rect.top + first + count);
}

// Runs the column function down a strip of `count` columns held row by row
// in `strip`, in place. The original rows still needed above the current one
// (the top margin's worth) are kept in a ring in the scratch buffer; the rows
// below it are not written yet.
void FilterStrip(uint8_t* strip, uint8_t* ring, int count, int length, int before, int after,
                 SeparableColumnFunction columnFunction)
{
    const size_t rowBytes = static_cast<size_t>(count) * g_bytesPerPixel;
    const int ringRows = before + 1;
    const uint8_t* rows[2 * kMaxColumnFunctionMargin + 1];
    int slot = 0; // the ring slot of row y
    for (int y = 0; y < length; ++y, slot = slot + 1 == ringRows ? 0 : slot + 1) {
        uint8_t* row = strip + static_cast<size_t>(y) * rowBytes;
        std::memcpy(ring + static_cast<size_t>(slot) * rowBytes, row, rowBytes);
        // Rows at or above y from the ring, the first row standing for
        // those above it.
        for (int d = 0; d <= before; ++d) {
            const int back = std::min(d, y);
            const int at = slot - back < 0 ? slot - back + ringRows : slot - back;
            rows[before - d] = ring + static_cast<size_t>(at) * rowBytes;
        }
        // Rows below y from the strip, the last row standing for those below
        // it; at the last row that is row y itself, whose original is in the
        // ring.
        for (int d = 1; d <= after; ++d) {
            const int r = std::min(y + d, length - 1);
            rows[before + d] = r == y ? rows[before] : strip + static_cast<size_t>(r) * rowBytes;
        }
        columnFunction(row, rows + before, static_cast<int>(rowBytes));
    }
}

// Filters one line of a group held in `data`, pixel p of the line at
// data + start + p x step: the line is copied into the padded scratch line,
// filtered into the line output and put back.
void FilterLine(uint8_t* data, size_t start, size_t step, int length, const PassSetup& pass, uint8_t* padded,
                uint8_t* lineOutput)
{
    const int bpp = g_bytesPerPixel;
    uint8_t* centre = padded + static_cast<size_t>(pass.before) * bpp;
    uint8_t* line = data + start;
    if (step == static_cast<size_t>(bpp)) {
        // A run already: filtered straight back into the group.
        std::memcpy(centre, line, static_cast<size_t>(length) * bpp);
        ReplicateEnds(centre, length, pass.before, pass.after, bpp);
        pass.rowFunction(line, centre, length);
        return;
    }
    Gather(centre, line, length, step, bpp);
    ReplicateEnds(centre, length, pass.before, pass.after, bpp);
    pass.rowFunction(lineOutput, centre, length);
    Scatter(line, lineOutput, length, step, bpp);
}

// One pass over the lines of the rectangle, a group at a time: the group is
// read into the output buffer, its lines are filtered there with progress
// after each line, and the group is written back. When progress reports a
// cancel, the lines filtered so far are written and the rest left as read.
int16_t RunPass(TmmRegionBuffer* scratch, TmmRegionBuffer* output, const ShortRect& rect, const PassSetup& pass)
{
    const int bpp = g_bytesPerPixel;
    const bool columns = pass.columns;
    const int lines = columns ? rect.right - rect.left : rect.bottom - rect.top;
    const int length = columns ? rect.bottom - rect.top : rect.right - rect.left;
    const size_t lineBytes = static_cast<size_t>(length) * bpp;
    const int group = static_cast<int>(std::clamp<size_t>(output->size / lineBytes, 1, kGroupLines));
    // The padded line, then the filtered line; or the ring of the strips.
    uint8_t* padded = scratch->data;
    uint8_t* lineOutput = padded + static_cast<size_t>(pass.before + length + pass.after) * bpp;
    for (int first = 0; first < lines; first += group) {
        const int count = std::min(group, lines - first);
        SetGroupRect(output, rect, columns, first, count);
        int16_t status = ReadTmmRegion(output);
        if (status < 0)
            return status;
        uint8_t* data = output->data;
        const bool strip = columns && pass.columnFunction != nullptr;
        if (strip)
            FilterStrip(data, scratch->data, count, length, pass.before, pass.after, pass.columnFunction);
        int done = 0;
        int16_t cancelled = 0;
        while (done < count && cancelled == 0) {
            if (!strip) {
                const size_t start = columns ? static_cast<size_t>(done) * bpp : done * lineBytes;
                const size_t step = columns ? static_cast<size_t>(count) * bpp : bpp;
                FilterLine(data, start, step, length, pass, padded, lineOutput);
            }
            const int k = first + done++;
            cancelled = UpdateProgress(kProgressUpdateCancellable,
                                       static_cast<int16_t>(pass.progressBase + 50 * k / lines));
        }
        if (columns && done < count) {
            // Only the finished columns go back: close up the rows.
            const size_t keep = static_cast<size_t>(done) * bpp;
            for (int y = 1; y < length; ++y)
                std::memmove(data + y * keep, data + y * static_cast<size_t>(count) * bpp, keep);
        }
        SetGroupRect(output, rect, columns, first, done);
        status = WriteTmmRegion(output);
        if (status < 0)
            return status;
        if (cancelled != 0)
            return cancelled;
    }
    return 0;
}

} // namespace

uint8_t FilterLayoutPlanes(uint16_t layout)
{
    if (layout == kMaskLayout)
        return static_cast<uint8_t>(kMaskLayout);
    return static_cast<uint8_t>(layout & 0x7F);
}

int FilterLayoutBytesPerPixel(uint16_t layout)
{
    return std::popcount(static_cast<unsigned>(FilterLayoutPlanes(layout)));
}

int FilterBytesPerPixel() { return g_bytesPerPixel; }

int16_t RunSeparableFilter(const ImagePlaneDescriptor* plane, uint16_t layout, const ShortRect& rect,
                           int leftMargin, int rightMargin, int topMargin, int bottomMargin,
                           SeparableRowFunction rowFunction)
{
    return RunSeparableFilter(plane, layout, rect, leftMargin, rightMargin, topMargin, bottomMargin, rowFunction,
                              nullptr);
}

int16_t RunSeparableFilter(const ImagePlaneDescriptor* plane, uint16_t layout, const ShortRect& rect,
                           int leftMargin, int rightMargin, int topMargin, int bottomMargin,
                           SeparableRowFunction rowFunction, SeparableColumnFunction columnFunction)
{
    UpdateProgress(kProgressBegin, 0);
    const uint8_t planes = FilterLayoutPlanes(layout);
    g_bytesPerPixel = std::max(1, FilterLayoutBytesPerPixel(layout));
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || planes == 0) {
        UpdateProgress(kProgressEnd, 0);
        return 0;
    }
    if (topMargin > kMaxColumnFunctionMargin || bottomMargin > kMaxColumnFunctionMargin)
        columnFunction = nullptr;
    // Sizes in 32 bits: a plane side of 32767 with a margin of 64 on either
    // side would wrap a 16-bit count. The scratch buffer holds a padded line
    // and a filtered one, or the ring of original rows a strip needs; the
    // output buffer a group of lines, at least one padded line.
    const int32_t longest = std::max(width + leftMargin + rightMargin, height + topMargin + bottomMargin);
    const uint32_t lineBytes = 4u * static_cast<uint32_t>(longest);
    const uint32_t ringBytes =
        columnFunction != nullptr ? 4u * static_cast<uint32_t>(topMargin + 1) * std::min(kGroupLines, width) : 0;
    const uint32_t scratchBytes = std::max(2 * lineBytes, ringBytes);
    const uint32_t groupPixels = std::max(static_cast<uint32_t>(std::min(kGroupLines, height)) * width,
                                          static_cast<uint32_t>(std::min(kGroupLines, width)) * height);
    const uint32_t outputBytes = std::max(lineBytes, std::min(kMaxGroupBytes, 4 * groupPixels));

    const uint8_t mode = RegionLayoutForDepth(plane->depth);
    const bool mask = layout == kMaskLayout;
    TmmRegionBuffer* scratch = OpenTmmRegionBuffer(plane->tmmImage, scratchBytes, mode);
    TmmRegionBuffer* output =
        scratch != nullptr ? OpenTmmRegionBuffer(plane->tmmImage, outputBytes,
                                                 static_cast<uint8_t>(mask ? mode : mode | kRegionMaskBlend))
                           : nullptr;
    int16_t status = 0;
    if (scratch == nullptr || output == nullptr) {
        status = kStatusOutOfMemory;
    } else {
        scratch->requestedPlanes = planes;
        output->requestedPlanes = planes;
        // The fill byte of the output buffer: nothing around a mask, opaque
        // white around pixels.
        output->reserved0 = mask ? 0 : 255;
        TmmSelectImage(PlaneHandleFromMask(plane, planes));
        PassSetup rows;
        rows.before = leftMargin;
        rows.after = rightMargin;
        rows.rowFunction = rowFunction;
        status = RunPass(scratch, output, rect, rows);
        if (status == 0) {
            PassSetup columns;
            columns.columns = true;
            columns.before = topMargin;
            columns.after = bottomMargin;
            columns.rowFunction = rowFunction;
            columns.columnFunction = columnFunction;
            columns.progressBase = 50;
            status = RunPass(scratch, output, rect, columns);
        }
    }
    UpdateProgress(kProgressEnd, 0);
    if (output != nullptr)
        CloseTmmRegionBuffer(output);
    if (scratch != nullptr)
        CloseTmmRegionBuffer(scratch);
    return status;
}
