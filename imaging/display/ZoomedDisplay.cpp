// Zoomed display: view and image rectangles, and rows at screen size.
#include "imaging/display/ZoomedDisplay.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/image/ImageWindows.h"
#include "imaging/display/ScreenPalettes.h"

namespace {

// The one zoom state that the functions below share. BeginZoomedDisplay has to fill it before the
// mapping and the row functions are used, because they take the ratio, the step and the image size
// from here and not as arguments. ZoomRows and AverageMarkedGreyRow also write to it.
ZoomState g_zoom;
// Rows the zooming works in, kept between calls.
struct ZoomScratch {
    std::vector<int32_t> columnOffsets; // byte offset of the source pixel sampled for each screen column
    std::vector<uint32_t> columnSums;   // averaging: levels of a column added up over the rows
    std::vector<uint8_t> columnMarkers; // averaging: the column's bytes or-ed together over the rows
};
// The vectors only grow, so a band no wider than an earlier one allocates nothing. Old values stay
// in them, and each use overwrites the entries it is about to read.
ZoomScratch g_scratch;

// First source column (or row) of screen column c when stepping from 0.
inline int64_t SourceAt(int64_t c, uint32_t step) { return (c * static_cast<int64_t>(step)) >> 8; }

// The first screen column whose source position reaches `target`.
inline int64_t FirstScreenAt(int64_t target, uint32_t step)
{
    // Rounds up, as the inverse of SourceAt. At 2:3 the step is 384, and target 5 gives (1280 +
    // 383) / 384 = 4; column 4 samples source 6, since column 3 still samples source 4. The source
    // found can therefore lie past the target, which ZoomBand corrects with its skip counts.
    if (target <= 0)
        return 0;
    return (target * 256 + step - 1) / step;
}

int16_t ClampShort(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

bool Enlarges(const ZoomState& z) { return z.numerator > z.denominator; }
// True where the view rectangle can be converted by dividing with the ratio itself. Only
// reductions such as 2:3, with neither side 1, go through the 8.8 step instead.
bool ExactMapping(const ZoomState& z) { return z.numerator == 1 || z.denominator == 1 || Enlarges(z); }

// Linear search by squared RGB distance. The strict comparison keeps the lowest index when several
// entries are equally near, and the negative start value makes the first entry win
// unconditionally.
uint8_t NearestPaletteIndex(const ImagePalette& palette, int r, int g, int b)
{
    // A count of 0, or one above 256, is taken as a full table of 256 entries.
    int count = palette.count == 0 || palette.count > 256 ? 256 : palette.count;
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        long dr = palette.entries[i][0] - r, dg = palette.entries[i][1] - g, db = palette.entries[i][2] - b;
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

void CopyPixel(uint8_t* d, const uint8_t* s, int bytes)
{
    if (bytes == 1)
        *d = *s;
    else if (bytes == 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    } else {
        std::memcpy(d, s, 4);
    }
}

} // namespace

// Returns the live state, not a snapshot, so what the caller sees changes with the next zoom call.
const ZoomState& GetZoomState() { return g_zoom; }

// Order matters here: the ratio, the image size and the step must be in place before the view is
// mapped, because MapViewRectToImage reads all three from the state. A null window gives 1:1 and
// leaves the image size at 0.
void BeginZoomedDisplay(ImageWindowRecord* window, LongRect* view, ShortRect* image, int* step)
{
    ZoomState& z = g_zoom;
    // The row buffer outlives the reset. It is allocated by the first call and reused until
    // EndZoomedDisplay; resetting the state without carrying the pointer over would leak it.
    uint8_t* buffer = z.rowBuffer;
    z = ZoomState();
    z.rowBuffer = buffer;
    if (window) {
        // Zero or negative parts of the ratio become 1, since both are used as divisors later.
        z.numerator = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
        z.denominator = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
    }
    const ImageDescriptorRecord* picture = window ? window->image : nullptr;
    const int depth = picture ? picture->depth : 24;
    const int type = picture ? static_cast<int>(picture->type) : static_cast<int>(kImageTypeRgb);
    // The low byte of the view mask selects the channels. When it is 0x80 alone and the overlay
    // bit is set, the selection is widened to the colour channels that suit the depth, so the
    // working depth below is chosen for the composite.
    int channels = window ? (window->viewMask & 0xFF) : kViewAllColorChannels;
    if (window && channels == 0x80 && (window->viewMask & kViewMaskOverlay))
        channels = depth >= 32 ? 0x8F : depth >= 24 ? kViewAllColorChannels : 0x81;
    if (depth >= 24) {
        // Composite views work with 32 bits a pixel, a single channel with 8.
        z.workingDepth = channels == kViewAllColorChannels || channels == 0x8F ? 32 : 8;
    } else {
        z.workingDepth = 8;
        // An indexed image stays at 8 bits only if the screen palette is a preview palette
        // carrying this image's tag. Otherwise its indexes would not match the screen's entries,
        // and 32 bits are used.
        if (type == kImageTypeIndexed && channels == 0x81) {
            bool ownPalette = GetScreenPaletteKind() == kPaletteKindPreview && picture &&
                              picture->palette.tag == GetScreenPaletteTag();
            if (!ownPalette)
                z.workingDepth = 32;
        }
    }
    // Finds the entries nearest to black and white in an indexed image's palette. Other images
    // keep the state's defaults, indexes 0 and 255.
    if (picture && type == kImageTypeIndexed) {
        z.darkIndex = NearestPaletteIndex(picture->palette, 0, 0, 0);
        z.lightIndex = NearestPaletteIndex(picture->palette, 255, 255, 255);
        std::memcpy(z.darkColor, picture->palette.entries[z.darkIndex], 3);
        std::memcpy(z.lightColor, picture->palette.entries[z.lightIndex], 3);
    }
    if (picture) {
        // The size of the first plane takes precedence; the image's own size stands in when the
        // plane has none.
        z.imageWidth = picture->planes[0].width > 0 ? picture->planes[0].width : picture->width;
        z.imageHeight = picture->planes[0].height > 0 ? picture->planes[0].height : picture->height;
    }
    // Averaging needs its view mask bit, an 8-bit working depth and a ratio that shrinks;
    // otherwise pixels are sampled.
    z.averaging = window && (window->viewMask & 0x1000) && z.workingDepth <= 8 && z.numerator < z.denominator ? 1 : 0;
    // Kept in 32 bits: a ratio of 1:256 or smaller would wrap a 16-bit step to 0.
    z.step = static_cast<uint32_t>(z.denominator) * 256u / static_cast<uint32_t>(z.numerator);
    // A numerator more than 256 times the denominator divides down to 0. FirstScreenAt divides by
    // the step, so it is kept at 1 or more.
    if (z.step == 0)
        z.step = 1;
    if (view && image)
        MapViewRectToImage(view, image);
    // Rounds the 8.8 step up to whole source pixels: 384 (1.5) gives 2, 768 gives 3, and 85, the
    // step of 3:1, gives 1.
    if (step)
        *step = static_cast<int>((z.step >> 8) + ((z.step & 255) ? 1 : 0));
    z.horizontalAccumulator = 0;
    z.verticalAccumulator = 0;
    // The allocation does not throw. If it fails the pointer stays null, and ZoomBand then reports
    // an empty band for ratios other than 1:1.
    if (!z.rowBuffer)
        z.rowBuffer = new (std::nothrow) uint8_t[kZoomRowBufferBytes];
}

// Both rectangles are half-open. `view` is read and then rewritten to the screen area that belongs
// to the image pixels found.
void MapViewRectToImage(LongRect* view, ShortRect* image)
{
    if (!view || !image)
        return;
    const ZoomState& z = g_zoom;
    const int64_t num = z.numerator, den = z.denominator;
    int64_t left, top, right, bottom;
    if (ExactMapping(z)) {
        // Left and top round down, right and bottom round up, so partly shown pixels are included.
        // At 3:1 a view from 4 to 10 gives image columns 1 to 4.
        left = view->left * den / num;
        top = view->top * den / num;
        right = (view->right * den + num - 1) / num;
        bottom = (view->bottom * den + num - 1) / num;
        if (right > z.imageWidth)
            right = z.imageWidth;
        if (bottom > z.imageHeight)
            bottom = z.imageHeight;
        if (left < 0)
            left = 0;
        if (top < 0)
            top = 0;
        // A view wholly past the image's right or bottom edge collapses to an empty rectangle
        // instead of an inverted one.
        if (left > right)
            left = right;
        if (top > bottom)
            top = bottom;
        // Snaps the view to whole image pixels by the reverse conversion, again outwards. In the
        // 3:1 case, image columns 1 to 4 turn the view of 4 to 10 into 3 to 12.
        view->left = static_cast<LONG>(left * num / den);
        view->top = static_cast<LONG>(top * num / den);
        view->right = static_cast<LONG>((right * num + den - 1) / den);
        view->bottom = static_cast<LONG>((bottom * num + den - 1) / den);
    } else {
        // Works from the step so that the result agrees with the pixels ZoomRows samples. The end
        // is the source of the view's right edge plus one: at 2:3 a view from 3 to 7 gives 4 to
        // 11, and the view itself grows by one to 3 to 8.
        left = SourceAt(view->left, z.step);
        right = SourceAt(view->right, z.step) + 1;
        top = SourceAt(view->top, z.step);
        bottom = SourceAt(view->bottom, z.step) + 1;
        view->right += 1;
        view->bottom += 1;
        if (right > z.imageWidth)
            right = z.imageWidth;
        if (bottom > z.imageHeight)
            bottom = z.imageHeight;
        if (left > right)
            left = right;
        if (top > bottom)
            top = bottom;
    }
    *image = ShortRect(ClampShort(left), ClampShort(top), ClampShort(right), ClampShort(bottom));
}

// Each byte holds a level in its low seven bits and a mark in the top bit. An unmarked cell
// becomes its mean level, 0 to 127; a cell with any mark becomes 128 or 255. The caller must first
// set rowsPerAverage, sourceColumnsLeft and horizontalAccumulator in the state, and that many
// source rows must be readable.
void AverageMarkedGreyRow(const uint8_t* source, uint8_t* destination, int count, int32_t sourceRowBytes)
{
    ZoomState& z = g_zoom;
    const uint32_t step = z.step;
    const int rows = z.rowsPerAverage > 0 ? z.rowsPerAverage : 1;
    const int64_t limit = z.sourceColumnsLeft;
    uint32_t acc = z.horizontalAccumulator;
    // The rows are added up column by column first, once for every column
    // the pixels reach (one past the last, for a pixel that covers none).
    int64_t reach = ((static_cast<int64_t>(acc) + static_cast<int64_t>(count) * step) >> 8) + 1;
    // Columns past the image are not summed; the loop over the pixels below limits itself to the
    // same bound.
    if (reach > limit)
        reach = limit;
    if (reach < 0)
        reach = 0;
    const size_t n = static_cast<size_t>(reach);
    if (g_scratch.columnSums.size() < n) {
        g_scratch.columnSums.resize(n);
        g_scratch.columnMarkers.resize(n);
    }
    uint32_t* const sums = g_scratch.columnSums.data();
    uint8_t* const columnMarkers = g_scratch.columnMarkers.data();
    size_t column = 0;
#if defined(__SSE2__)
    // Sixteen columns at a time, added up down the rows in 16-bit lanes
    // (516 rows of 7-bit levels fit) and widened to 32 bits after every
    // 516 rows; the bytes or-ed into the markers.
    const __m128i levelBits = _mm_set1_epi8(127);
    const __m128i zero = _mm_setzero_si128();
    for (; column + 16 <= n; column += 16) {
        __m128i sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero, marked = zero;
        // 516 x 127 is 65532, the last total that fits a 16-bit lane; one more row could pass
        // 65535.
        for (int first = 0; first < rows; first += 516) {
            const int last = rows - first < 516 ? rows : first + 516;
            __m128i low = zero, high = zero;
            const uint8_t* row = source + static_cast<intptr_t>(first) * sourceRowBytes + column;
            for (int r = first; r < last; ++r, row += sourceRowBytes) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
                // The marks are collected from the full bytes, before the mask strips the top bit
                // from the levels.
                marked = _mm_or_si128(marked, bytes);
                const __m128i levels = _mm_and_si128(bytes, levelBits);
                low = _mm_add_epi16(low, _mm_unpacklo_epi8(levels, zero));
                high = _mm_add_epi16(high, _mm_unpackhi_epi8(levels, zero));
            }
            sum0 = _mm_add_epi32(sum0, _mm_unpacklo_epi16(low, zero));
            sum1 = _mm_add_epi32(sum1, _mm_unpackhi_epi16(low, zero));
            sum2 = _mm_add_epi32(sum2, _mm_unpacklo_epi16(high, zero));
            sum3 = _mm_add_epi32(sum3, _mm_unpackhi_epi16(high, zero));
        }
        __m128i* out = reinterpret_cast<__m128i*>(sums + column);
        _mm_storeu_si128(out, sum0);
        _mm_storeu_si128(out + 1, sum1);
        _mm_storeu_si128(out + 2, sum2);
        _mm_storeu_si128(out + 3, sum3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columnMarkers + column), marked);
    }
#endif
    // Sums the columns that do not fill a group of sixteen, or all of them without SSE2. A
    // sixteen-byte load is thus never made where fewer than sixteen wanted columns are left.
    for (; column < n; ++column) {
        uint32_t sum = 0;
        uint8_t marked = 0;
        const uint8_t* row = source + column;
        for (int r = 0; r < rows; ++r, row += sourceRowBytes) {
            sum += *row & 127u;
            marked |= *row;
        }
        sums[column] = sum;
        columnMarkers[column] = marked;
    }
    // The mean divides by the cells a pixel covers, the same for all but the
    // edge pixels: by a reciprocal, (sum x ceil(2^32 / cells)) >> 32, which
    // is the exact quotient while sum x cells stays below 2^32 (sums are at
    // most 127 x cells).
    uint32_t reciprocalOf = 0;
    uint64_t reciprocal = 0;
    int64_t position = 0;
    for (int i = 0; i < count; ++i) {
        // The whole part of the accumulator is the number of columns this pixel covers, and the
        // fraction carries to the next pixel. At a step of 640 the pixels cover 2, 3, 2, 3 columns
        // in turn.
        acc += step;
        const int64_t covered = acc >> 8;
        acc &= 255;
        // With no source columns the output is 0, but the accumulator still advances as it would
        // for real data.
        if (limit <= 0) {
            destination[i] = 0;
            position += covered;
            continue;
        }
        // A screen pixel at the right edge covers at least one source
        // column, the last one when its own would lie past the image.
        int64_t start = position, columns = covered;
        if (start >= limit) {
            start = limit - 1;
            columns = 1;
        } else if (start + columns > limit) {
            // Cuts a cell at the image edge. With 10 columns and a step of 768, pixel 3 starts at
            // 9 and keeps one of its three columns, so its mean is taken over real data only.
            columns = limit - start;
        }
        if (columns < 1)
            columns = 1;
        uint32_t sum = 0;
        uint8_t markers = 0;
        for (int64_t c = start; c < start + columns; ++c) {
            sum += sums[c];
            markers |= columnMarkers[c];
        }
        const uint32_t cells = static_cast<uint32_t>(columns) * static_cast<uint32_t>(rows);
        if (markers & 0x80) {
            // Compares the mean with 64 without dividing. For 9 cells a sum of 577 gives 255, and
            // 576 gives 128.
            destination[i] = sum > cells * 64 ? 255 : 128;
        } else if (cells <= 4096) {
            // Up to 4096 cells, 127 x 4096 x 4096 stays below 2^32, so the reciprocal is exact;
            // larger cells divide. For 9 cells it is 477218589, and a sum of 900 gives 100.
            if (cells != reciprocalOf) {
                reciprocalOf = cells;
                reciprocal = ((uint64_t{1} << 32) + cells - 1) / cells;
            }
            destination[i] = static_cast<uint8_t>((sum * reciprocal) >> 32);
        } else {
            destination[i] = static_cast<uint8_t>(sum / cells);
        }
        position += covered;
    }
    // Stored so that a further call can carry on along the same row; ZoomRows overwrites it before
    // each row.
    z.horizontalAccumulator = acc;
}

// `source` must point at the pixel that screen position (firstColumn, firstRow) samples, because
// column and row positions are counted from there. Bad arguments or another depth return with the
// destination untouched.
void ZoomRows(const uint8_t* source, int32_t sourceRowBytes, int sourceWidth, int sourceRows, uint8_t* destination,
              int32_t destinationRowBytes, int width, int rows, int depth, int32_t firstColumn, int32_t firstRow)
{
    ZoomState& z = g_zoom;
    if (!source || !destination || width <= 0 || rows <= 0 || sourceWidth <= 0 || sourceRows <= 0)
        return;
    if (depth != 8 && depth != 24 && depth != 32)
        return;
    const int bytes = depth / 8;
    const int num = z.numerator, den = z.denominator;

    // Byte offset of the source pixel each screen column shows.
    if (static_cast<int>(g_scratch.columnOffsets.size()) < width)
        g_scratch.columnOffsets.resize(static_cast<size_t>(width));
    int32_t* offsets = g_scratch.columnOffsets.data();
    // Whole-number enlargement repeats pixels exactly. Ratios such as 3:2 enlarge through the
    // fixed-point step like the reductions.
    const bool repeat = num > den && den == 1;
    if (num == den) {
        for (int i = 0; i < width; ++i)
            offsets[i] = (i < sourceWidth ? i : sourceWidth - 1) * bytes;
    } else if (repeat) {
        // How far the first screen column lies inside its enlarged pixel. At 3:1 with firstColumn
        // 4 the phase is 1, so the first source pixel fills two columns and the next one three.
        const int phase = firstColumn % num;
        for (int i = 0; i < width; ++i) {
            int s = (i + phase) / num;
            offsets[i] = (s < sourceWidth ? s : sourceWidth - 1) * bytes;
        }
    } else {
        // Positions are computed from the absolute screen column and then made relative, which
        // keeps the fraction in step between areas painted separately. With step 384 and
        // firstColumn 3 the base is 4, and the offsets run 0, 2, 3. Columns past the source repeat
        // its last pixel.
        const int64_t base = SourceAt(firstColumn, z.step);
        for (int i = 0; i < width; ++i) {
            int64_t s = SourceAt(static_cast<int64_t>(firstColumn) + i, z.step) - base;
            offsets[i] = static_cast<int32_t>((s < sourceWidth ? s : sourceWidth - 1) * bytes);
        }
    }

    const bool averaging = z.averaging && depth == 8 && num < den;
    const uint32_t step = z.step;
    // Fraction of a source row already used up at firstRow: row 3 at step 384 is 1152, which
    // leaves 128.
    uint32_t vertical = static_cast<uint32_t>((static_cast<int64_t>(firstRow) * step) & 255);
    const uint32_t horizontal = static_cast<uint32_t>((static_cast<int64_t>(firstColumn) * step) & 255);
    int sourceRow = 0;
    int produced = 0;
    int rowPhase = repeat ? firstRow % num : 0;
    // Shrinking reads one source row in several, too far apart for the
    // hardware to guess: the columns the next row needs are asked for while
    // this one is copied.
    const bool sampling = !averaging && !repeat && num != den;
    // The offsets never decrease, so the last one bounds the bytes a row reads.
    const intptr_t sampledBytes = static_cast<intptr_t>(offsets[width - 1]) + bytes;
    while (produced < rows) {
        const uint8_t* s = source + static_cast<intptr_t>(sourceRow) * sourceRowBytes;
        uint8_t* d = destination + static_cast<intptr_t>(produced) * destinationRowBytes;
        if (sampling) {
            // Same arithmetic as the advance at the end of the loop, so the row asked for is the
            // one used next.
            const int next = sourceRow + static_cast<int>((vertical + step) >> 8);
            if (next < sourceRows) {
                const uint8_t* ahead = source + static_cast<intptr_t>(next) * sourceRowBytes;
                for (intptr_t k = 0; k < sampledBytes; k += 64)
                    __builtin_prefetch(ahead + k);
            }
        }
        if (averaging) {
            // Source rows up to the start of the next output row. It is cut at the end of the
            // source and kept at 1 or more, so the averaging reads no row beyond `sourceRows`.
            int span = static_cast<int>((vertical + step) >> 8);
            if (span > sourceRows - sourceRow)
                span = sourceRows - sourceRow;
            z.rowsPerAverage = span > 0 ? span : 1;
            // Restarted for each row, so that all rows divide the columns at the same places.
            z.horizontalAccumulator = horizontal;
            z.sourceColumnsLeft = sourceWidth;
            AverageMarkedGreyRow(s, d, width, sourceRowBytes);
        } else if (bytes == 1) {
            for (int i = 0; i < width; ++i)
                d[i] = s[offsets[i]];
        } else if (bytes == 3) {
            for (int i = 0; i < width; ++i, d += 3) {
                const uint8_t* p = s + offsets[i];
                d[0] = p[0];
                d[1] = p[1];
                d[2] = p[2];
            }
        } else {
            for (int i = 0; i < width; ++i, d += 4)
                CopyPixel(d, s + offsets[i], 4);
        }
        ++produced;
        if (repeat) {
            // The row shows again in the next rows of its source row.
            uint8_t* first = destination + static_cast<intptr_t>(produced - 1) * destinationRowBytes;
            // The first source row may already be partly shown above. At 3:1 with firstRow 4 the
            // phase is 1, so it is written once and copied once, and later rows are copied twice.
            for (int k = rowPhase + 1; k < num && produced < rows; ++k, ++produced)
                std::memcpy(destination + static_cast<intptr_t>(produced) * destinationRowBytes, first,
                            static_cast<size_t>(width) * static_cast<size_t>(bytes));
            rowPhase = 0;
            ++sourceRow;
        } else if (num == den) {
            ++sourceRow;
        } else {
            vertical += step;
            sourceRow += static_cast<int>(vertical >> 8);
            vertical &= 255;
        }
        // Output rows beyond the source repeat its last row.
        if (sourceRow >= sourceRows)
            sourceRow = sourceRows - 1;
    }
    z.verticalAccumulator = vertical;
}

// Maps the image band to the screen rows and columns that sample it, then lets ZoomRows fill the
// row buffer. The result stays valid only until the next band is zoomed, since all bands use the
// same buffer.
void ZoomBand(const DisplayRows* source, DisplayRows* destination, const ShortRect* image, LongRect* view)
{
    ZoomState& z = g_zoom;
    if (!source || !destination || !image || !view)
        return;
    z.workingDepth = source->depth;
    const int num = z.numerator, den = z.denominator;
    // At 1:1 nothing is resampled: the destination describes the source's own rows, and the row
    // buffer is not used.
    if (num == den) {
        *destination = *source;
        *view = LongRect(image->left, image->top, image->right, image->bottom);
        return;
    }
    *destination = *source;
    // The band is marked empty first, so the early returns below leave a description with no rows.
    destination->rows = 0;
    destination->width = 0;
    destination->pixels = z.rowBuffer;
    const int depth = source->depth;
    if (!z.rowBuffer || (depth != 8 && depth != 24 && depth != 32) || !source->pixels)
        return;
    const int bytes = depth / 8;
    int64_t viewLeft, viewTop, viewRight, viewBottom;
    int64_t skipRows = 0, skipColumns = 0;
    if (num > den && den == 1) {
        viewLeft = static_cast<int64_t>(image->left) * num;
        viewTop = static_cast<int64_t>(image->top) * num;
        viewRight = static_cast<int64_t>(image->right) * num;
        viewBottom = static_cast<int64_t>(image->bottom) * num;
    } else {
        // Start and end use the same rounding, so neighbouring bands meet without a gap or an
        // overlap. At step 384, image rows 0 to 5 give screen rows 0 to 4, and the band from 5
        // starts at screen row 4.
        viewTop = FirstScreenAt(image->top, z.step);
        viewBottom = FirstScreenAt(image->bottom, z.step);
        viewLeft = FirstScreenAt(image->left, z.step);
        viewRight = FirstScreenAt(image->right, z.step);
        // The first screen row may sample beyond the band's first source row. In the band from 5,
        // screen row 4 samples source row 6, so one row is skipped.
        skipRows = SourceAt(viewTop, z.step) - image->top;
        skipColumns = SourceAt(viewLeft, z.step) - image->left;
    }
    int64_t width = viewRight - viewLeft, rows = viewBottom - viewTop;
    const int sourceWidth = static_cast<int>(source->width - skipColumns);
    const int sourceRows = static_cast<int>(source->rows - skipRows);
    // A thin band can fall between two samples: at step 768, image rows 1 to 2 hold none. The view
    // is then empty.
    if (width <= 0 || rows <= 0 || sourceWidth <= 0 || sourceRows <= 0) {
        *view = LongRect(static_cast<LONG>(viewLeft), static_cast<LONG>(viewTop), static_cast<LONG>(viewLeft),
                         static_cast<LONG>(viewTop));
        return;
    }
    // What does not fit the row buffer is left for the next band.
    if (width * bytes > kZoomRowBufferBytes)
        width = kZoomRowBufferBytes / bytes;
    const int64_t rowBytes = width * bytes;
    // A 24-bit row of 1000 pixels takes 3000 bytes, so 16 rows fit into 49152. The width was cut
    // first, so at least one row always fits, and both counts fit in 16 bits.
    if (rows * rowBytes > kZoomRowBufferBytes)
        rows = kZoomRowBufferBytes / rowBytes;
    destination->width = static_cast<uint16_t>(width);
    destination->rows = static_cast<uint16_t>(rows);
    destination->rowBytes = static_cast<int32_t>(rowBytes);
    destination->depth = static_cast<int16_t>(depth);
    destination->pixels = z.rowBuffer;
    const uint8_t* start = source->pixels + skipRows * source->rowBytes + skipColumns * bytes;
    ZoomRows(start, source->rowBytes, sourceWidth, sourceRows, z.rowBuffer, static_cast<int32_t>(rowBytes),
             static_cast<int>(width), static_cast<int>(rows), depth, static_cast<int32_t>(viewLeft),
             static_cast<int32_t>(viewTop));
    *view = LongRect(static_cast<LONG>(viewLeft), static_cast<LONG>(viewTop), static_cast<LONG>(viewLeft + width),
                     static_cast<LONG>(viewTop + rows));
}

// Clearing the pointer makes a repeated call harmless and lets the next BeginZoomedDisplay
// allocate the buffer again.
void EndZoomedDisplay()
{
    delete[] g_zoom.rowBuffer;
    g_zoom.rowBuffer = nullptr;
}
