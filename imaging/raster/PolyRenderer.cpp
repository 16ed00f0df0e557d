#include "imaging/raster/PolyRenderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

#include "imaging/raster/CubicFlattener.h"

namespace {

// Growth steps of the path being built.
constexpr int32_t kPointStep = 300;
constexpr int32_t kSubpathStep = 10;

// Limits that follow from the widths of the renderer's counts: the total
// point count is held in 16 bits unsigned, the number of sub-rows and the
// coverage buffer's size in bytes in 16 bits signed, the depth of an edge in
// 8 bits.
constexpr int64_t kMaxPoints = 65535;
constexpr int64_t kMaxLines = 32767;
constexpr int64_t kMaxCoverageBytes = 32767;
constexpr int32_t kMaxGroups = 256;

// Points further out than this cannot be placed in the 32-bit box or in
// sub-pixel units; such paths are refused.
constexpr double kMaxCoordinate = 1.0e8;

bool UsableCoordinate(float v)
{
    return std::isfinite(v) && std::fabs(static_cast<double>(v)) <= kMaxCoordinate;
}

int32_t RoundToPixel(float v)
{
    return static_cast<int32_t>(std::floor(static_cast<double>(v) + 0.5));
}

// Column of an active edge on the current sub-row, kept within
// [low - 1, high + 1] so that a drifting edge cannot wrap.
int32_t EdgeColumn(float x, int32_t low, int32_t high)
{
    // The comparisons come first (they also catch NaN), so the floor below
    // only sees values that fit an int32_t; truncation and a step down is
    // floor without a library call per crossing.
    const double v = static_cast<double>(x);
    if (!(v >= low - 1))
        return low - 1;
    if (v >= static_cast<double>(high) + 2)
        return high + 1;
    int32_t column = static_cast<int32_t>(v);
    if (static_cast<double>(column) > v)
        --column;
    return column;
}

bool Precedes(const ActiveEdge* a, const ActiveEdge* b)
{
    return a->x < b->x || (a->x == b->x && a->slope < b->slope);
}

int AppendFlattenedPoint(double x, double y, void* context)
{
    static_cast<PolyRenderer*>(context)->LineTo(static_cast<float>(x), static_cast<float>(y));
    return 0;
}

template <typename T>
T* AllocateCleared(int64_t count)
{
    if (count <= 0)
        count = 1;
    return new (std::nothrow) T[static_cast<size_t>(count)]();
}

} // namespace

PolyRenderer::PolyRenderer(SpanFillRoutine solidFill, SpanFillRoutine partialFill, ScanlineCallback callback,
                           int32_t xSubpixels, int32_t ySubpixels, void* fillParams)
    : fScanlineCallback(callback), fSolidFill(solidFill), fPartialFill(partialFill), fFillParams(fillParams)
{
    if (!SetPixelInfo(xSubpixels, ySubpixels))
        fState = kStateNoMemory;
}

PolyRenderer::PolyRenderer(const PolyBoundingBox* box, const PathSet& paths, ScanlineCallback callback,
                           int32_t xSubpixels, int32_t ySubpixels)
    : fScanlineCallback(callback)
{
    if (!SetPixelInfo(xSubpixels, ySubpixels)) {
        fState = kStateNoMemory;
        return;
    }
    Prepare(box, paths);
}

PolyRenderer::~PolyRenderer()
{
    delete[] coverageBuffer;
    delete[] fCoverageTouched;
    delete[] fOpacity;
    delete[] fScanLines;
    delete[] fActiveEdgeHeaders;
    delete[] fEdges;
    delete[] fEdgeHeap.heap;
    delete[] fEdgeHeap.edgeCounters;
    std::free(fPoints);
    std::free(fSubpaths);
}

bool PolyRenderer::SetPixelInfo(int32_t xSubpixels, int32_t ySubpixels)
{
    if (xSubpixels < 1 || ySubpixels < 1 || xSubpixels * ySubpixels > kMaxSubpixels)
        return false;
    pixelInfo.xSubpixels = static_cast<uint16_t>(xSubpixels);
    pixelInfo.ySubpixels = static_cast<uint16_t>(ySubpixels);
    pixelInfo.subpix = static_cast<uint16_t>(xSubpixels * ySubpixels);
    pixelInfo.coverage = static_cast<uint16_t>(65535 / pixelInfo.subpix);
    pixelInfo.rowCoverage = static_cast<uint16_t>(pixelInfo.coverage * xSubpixels);
    fXShift = std::has_single_bit(static_cast<unsigned>(xSubpixels)) ? std::countr_zero(static_cast<unsigned>(xSubpixels)) : -1;
    return true;
}

void PolyRenderer::Fail(int32_t state, const char* message)
{
    fState = state;
    if (message)
        fErrmessage = message;
}

// ---------------------------------------------------------------------------
// Building the path

void PolyRenderer::AppendPoint(float x, float y)
{
    if (fPointCount == fPointCapacity) {
        if (fPointCapacity > INT32_MAX - kPointStep)
            return;
        int32_t capacity = fPointCapacity + kPointStep;
        void* grown = std::realloc(fPoints, sizeof(PolyPoint) * static_cast<size_t>(capacity));
        if (!grown)
            return; // out of memory: the point is dropped
        fPoints = static_cast<PolyPoint*>(grown);
        fPointCapacity = capacity;
    }
    fPoints[fPointCount++] = PolyPoint {x, y};
}

void PolyRenderer::CloseOpenSubpath()
{
    if (!fSubpathOpen)
        return;
    AppendPoint(fStartPoint.x, fStartPoint.y);
    fSubpathOpen = 0;
    if (fSubpathCount == fSubpathCapacity) {
        if (fSubpathCapacity > INT32_MAX - kSubpathStep)
            return;
        int32_t capacity = fSubpathCapacity + kSubpathStep;
        void* grown = std::realloc(fSubpaths, sizeof(SubpathRecord) * static_cast<size_t>(capacity));
        if (!grown)
            return;
        fSubpaths = static_cast<SubpathRecord*>(grown);
        fSubpathCapacity = capacity;
    }
    fSubpaths[fSubpathCount++] = SubpathRecord {fFirstPointIndex, fPointCount - fFirstPointIndex};
}

void PolyRenderer::MoveTo(float x, float y)
{
    CloseOpenSubpath();
    fSubpathOpen = 1;
    fFirstPointIndex = fPointCount;
    fStartPoint = PolyPoint {x, y};
    AppendPoint(x, y);
}

void PolyRenderer::LineTo(float x, float y)
{
    if (fSubpathOpen)
        AppendPoint(x, y);
}

void PolyRenderer::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3)
{
    if (!fSubpathOpen)
        return;
    // The open subpath holds at least its start point unless that append
    // failed; then the curve starts at the remembered start.
    PolyPoint from = fPointCount > fFirstPointIndex ? fPoints[fPointCount - 1] : fStartPoint;
    FlattenCubicBezier({from.x, from.y}, {x1, y1}, {x2, y2}, {x3, y3}, fFlatness, AppendFlattenedPoint, this);
}

void PolyRenderer::SetFlatness(float flatness)
{
    fFlatness = flatness;
}

float PolyRenderer::GetFlatness() const
{
    return fFlatness;
}

// ---------------------------------------------------------------------------
// Preparation

bool PolyRenderer::ComputeBoundingBox(const PathSet& paths)
{
    bool started = false;
    for (int32_t g = 0; g < paths.count; ++g) {
        const PathGroup& group = paths.groups[g];
        bool any = false;
        int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
        for (int32_t s = 0; s < group.count; ++s) {
            const Subpath& subpath = group.subpaths[s];
            for (int32_t i = 0; i < subpath.count; ++i) {
                const PolyPoint& p = subpath.points[i];
                if (!started) {
                    // The box starts from the first point truncated toward
                    // zero, then widens by the rounded extremes.
                    fBoundingBox.left = fBoundingBox.right = static_cast<int32_t>(p.x);
                    fBoundingBox.top = fBoundingBox.bottom = static_cast<int32_t>(p.y);
                    started = true;
                }
                int32_t x = RoundToPixel(p.x);
                int32_t y = RoundToPixel(p.y);
                if (!any) {
                    minX = maxX = x;
                    minY = maxY = y;
                    any = true;
                } else {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        }
        if (any) {
            fBoundingBox.left = std::min(fBoundingBox.left, minX);
            fBoundingBox.right = std::max(fBoundingBox.right, maxX);
            fBoundingBox.top = std::min(fBoundingBox.top, minY);
            fBoundingBox.bottom = std::max(fBoundingBox.bottom, maxY);
        }
    }
    return started;
}

bool PolyRenderer::BoxEncloses(const PathSet& paths) const
{
    for (int32_t g = 0; g < paths.count; ++g) {
        const PathGroup& group = paths.groups[g];
        for (int32_t s = 0; s < group.count; ++s) {
            const Subpath& subpath = group.subpaths[s];
            for (int32_t i = 0; i < subpath.count; ++i) {
                int32_t x = RoundToPixel(subpath.points[i].x);
                int32_t y = RoundToPixel(subpath.points[i].y);
                if (x < fBoundingBox.left || x > fBoundingBox.right || y < fBoundingBox.top || y > fBoundingBox.bottom)
                    return false;
            }
        }
    }
    return true;
}

void PolyRenderer::Prepare(const PolyBoundingBox* box, const PathSet& paths)
{
    // Check the shape of the path set and count its points before anything
    // is sized from it.
    if (paths.count < 1 || paths.count > kMaxGroups || paths.groups == nullptr) {
        Fail(kStateNoMemory, nullptr);
        return;
    }
    int64_t totalPoints = 0;
    for (int32_t g = 0; g < paths.count; ++g) {
        const PathGroup& group = paths.groups[g];
        if (group.count < 0 || (group.count > 0 && group.subpaths == nullptr)) {
            Fail(kStateNoMemory, nullptr);
            return;
        }
        for (int32_t s = 0; s < group.count; ++s) {
            const Subpath& subpath = group.subpaths[s];
            if (subpath.count < 0 || (subpath.count > 0 && subpath.points == nullptr)) {
                Fail(kStateNoMemory, nullptr);
                return;
            }
            totalPoints += subpath.count;
            if (totalPoints > kMaxPoints) {
                Fail(kStateNoMemory, nullptr);
                return;
            }
            for (int32_t i = 0; i < subpath.count; ++i) {
                if (!UsableCoordinate(subpath.points[i].x) || !UsableCoordinate(subpath.points[i].y)) {
                    Fail(kStateNoMemory, nullptr);
                    return;
                }
            }
        }
    }

    maximumDepth = static_cast<int16_t>(paths.count - 1);
    numActiveEdgeLists = paths.count;

    if (box) {
        fBoundingBox = *box;
        if (fBoundingBox.left > fBoundingBox.right || fBoundingBox.top > fBoundingBox.bottom ||
            std::fabs(double(fBoundingBox.left)) > kMaxCoordinate || std::fabs(double(fBoundingBox.right)) > kMaxCoordinate ||
            std::fabs(double(fBoundingBox.top)) > kMaxCoordinate || std::fabs(double(fBoundingBox.bottom)) > kMaxCoordinate ||
            !BoxEncloses(paths)) {
            Fail(kStateNoMemory, nullptr);
            return;
        }
    } else if (!ComputeBoundingBox(paths)) {
        fBoundingBox = PolyBoundingBox {};
    }

    const int64_t width = int64_t(fBoundingBox.right) - fBoundingBox.left + 1;
    const int64_t lines = (int64_t(fBoundingBox.bottom) - fBoundingBox.top + 1) * pixelInfo.ySubpixels;
    const int64_t coverageBytes = (width - 1) * 2 + 4;
    if (lines > kMaxLines || (pixelInfo.subpix > 1 && coverageBytes > kMaxCoverageBytes)) {
        Fail(kStateNoMemory, nullptr);
        return;
    }

    if (pixelInfo.subpix > 1) {
        // One 16-bit entry per pixel of the box and one more that closes the
        // last run; the differences take one entry beyond those.
        fCoverageBufferSize = static_cast<int16_t>(coverageBytes);
        const int64_t entries = coverageBytes / 2;
        coverageBuffer = AllocateCleared<uint16_t>(entries + 1);
        fCoverageTouched = AllocateCleared<uint64_t>((entries + 1 + 63) / 64);
        // A row's opacities, then as many bytes of 255 that fully covered
        // runs are handed without being written each row.
        fOpacity = AllocateCleared<uint8_t>(2 * entries);
        if (!coverageBuffer || !fCoverageTouched || !fOpacity) {
            Fail(kStateNoMemory, nullptr);
            return;
        }
        std::memset(fOpacity + entries, 255, static_cast<size_t>(entries));
    }

    fNumEdges = static_cast<uint16_t>(totalPoints);
    fNumLines = static_cast<int16_t>(lines);

    fEdges = AllocateCleared<Edge>(fNumEdges);
    fScanLines = AllocateCleared<Edge*>(fNumLines);
    fActiveEdgeHeaders = AllocateCleared<ActiveEdgeHeader>(numActiveEdgeLists);
    fEdgeHeap.numEdgeCounters = fNumLines + 1;
    fEdgeHeap.edgeCounters = AllocateCleared<int32_t>(fEdgeHeap.numEdgeCounters);
    if (!fEdges || !fScanLines || !fActiveEdgeHeaders || !fEdgeHeap.edgeCounters) {
        Fail(kStateNoMemory, nullptr);
        return;
    }

    fNumEdges = 0;
    for (int32_t g = 0; g < paths.count; ++g) {
        const PathGroup& group = paths.groups[g];
        ActiveEdgeHeader& header = fActiveEdgeHeaders[g];
        header.next = nullptr;
        header.solidFill = group.solidFill;
        header.partialFill = group.partialFill;
        header.fillParams = group.fillParams;
        for (int32_t s = 0; s < group.count; ++s)
            BuildSubpathEdges(group.subpaths[s], static_cast<uint8_t>(g));
    }

    int32_t* counters = fEdgeHeap.edgeCounters;
    for (uint16_t i = 0; i < fNumEdges; ++i) {
        counters[fEdges[i].Start.y] += 1;
        counters[fEdges[i].End.y + 1] -= 1;
    }

    // Bucket the edges by start sub-row, each bucket ordered by depth
    // descending, then Start.x ascending, a later edge before an earlier one
    // with the same depth and Start.x (the order of inserting them one by
    // one). Sorting once keeps paths with many edges on one sub-row cheap.
    uint16_t* order = AllocateCleared<uint16_t>(fNumEdges);
    if (!order) {
        Fail(kStateNoMemory, nullptr);
        return;
    }
    for (uint16_t i = 0; i < fNumEdges; ++i)
        order[i] = i;
    std::sort(order, order + fNumEdges, [this](uint16_t a, uint16_t b) {
        const Edge& ea = fEdges[a];
        const Edge& eb = fEdges[b];
        if (ea.Start.y != eb.Start.y)
            return ea.Start.y < eb.Start.y;
        if (ea.depth != eb.depth)
            return ea.depth > eb.depth;
        if (ea.Start.x != eb.Start.x)
            return ea.Start.x < eb.Start.x;
        return a > b;
    });
    for (int32_t i = fNumEdges - 1; i >= 0; --i) {
        Edge* edge = &fEdges[order[i]];
        edge->next = fScanLines[edge->Start.y];
        fScanLines[edge->Start.y] = edge;
    }
    delete[] order;

    // The heap holds the most edges that can be active at once. With one
    // depth that is the largest running sum of the counters. With several
    // depths, the depths of one pixel row are walked one after the other,
    // so while one depth works on a row the others hold edges of the end of
    // the previous row or of the end of this row: every edge that meets the
    // sub-rows from the last one of the previous row to the last one of this
    // row may be held at once.
    int64_t heapSize = 0;
    if (maximumDepth == 0) {
        int64_t running = 0;
        for (int32_t s = 0; s < fEdgeHeap.numEdgeCounters; ++s) {
            running += counters[s];
            heapSize = std::max(heapSize, running);
        }
    } else {
        int32_t* starts = AllocateCleared<int32_t>(fNumLines);
        if (!starts) {
            Fail(kStateNoMemory, nullptr);
            return;
        }
        for (uint16_t i = 0; i < fNumEdges; ++i)
            starts[fEdges[i].Start.y] += 1;
        int64_t activeBefore = 0; // edges active on the sub-row before the row
        const int32_t rowLines = pixelInfo.ySubpixels;
        for (int32_t s0 = 0; s0 < fNumLines; s0 += rowLines) {
            int64_t count = activeBefore;
            for (int32_t s = s0; s < s0 + rowLines; ++s)
                count += starts[s];
            heapSize = std::max(heapSize, count);
            for (int32_t s = s0; s < s0 + rowLines; ++s)
                activeBefore += counters[s];
        }
        delete[] starts;
    }

    delete[] fEdgeHeap.edgeCounters;
    fEdgeHeap.edgeCounters = nullptr;
    fEdgeHeap.heap = AllocateCleared<ActiveEdge>(heapSize);
    if (!fEdgeHeap.heap) {
        Fail(kStateNoMemory, nullptr);
        return;
    }
    fEdgeHeap.position = fEdgeHeap.heap;
    fEdgeHeap.end = fEdgeHeap.heap + (heapSize > 0 ? heapSize - 1 : 0);
    fPrepared = 1;
}

void PolyRenderer::BuildSubpathEdges(const Subpath& subpath, uint8_t depth)
{
    const int32_t n = subpath.count;
    if (n < 2)
        return;
    const double xs = pixelInfo.xSubpixels;
    const double ys = pixelInfo.ySubpixels;
    const int64_t originX = int64_t(pixelInfo.xSubpixels) * fBoundingBox.left;
    const int64_t originY = int64_t(pixelInfo.ySubpixels) * fBoundingBox.top;
    auto map = [&](const PolyPoint& p) {
        EdgePoint q;
        q.x = static_cast<int32_t>(static_cast<int64_t>(std::floor((double(p.x) + 0.5) * xs)) - originX);
        q.y = static_cast<int32_t>(static_cast<int64_t>(std::floor((double(p.y) + 0.5) * ys)) - originY);
        return q;
    };

    Edge* first = fEdges + fNumEdges;
    EdgePoint from = map(subpath.points[0]);
    for (int32_t i = 0; i < n; ++i) {
        EdgePoint to = map(subpath.points[i + 1 < n ? i + 1 : 0]);
        if (from.y != to.y) {
            Edge& edge = fEdges[fNumEdges++];
            edge.next = nullptr;
            edge.depth = depth;
            edge.flags = 0;
            if (from.y > to.y) {
                edge.Start = to;
                edge.End = from;
                edge.flags = Edge::kReversed;
            } else {
                edge.Start = from;
                edge.End = to;
            }
        }
        from = to;
    }

    // Neighbouring sides that end on the same lower point keep each other
    // active through that sub-row, so a V-shaped lowest vertex is filled.
    Edge* last = fEdges + fNumEdges;
    const int32_t kept = static_cast<int32_t>(last - first);
    if (kept < 2)
        return;
    for (int32_t i = 0; i < kept; ++i) {
        Edge& a = first[i];
        Edge& b = first[i + 1 < kept ? i + 1 : 0];
        if (a.End.x == b.End.x && a.End.y == b.End.y) {
            a.flags |= Edge::kSharedEnd;
            b.flags |= Edge::kSharedEnd;
        }
    }
}

// ---------------------------------------------------------------------------
// Rendering

void PolyRenderer::FillOddEven()
{
    renderType = kOddEvenFill;
    Render();
}

void PolyRenderer::FillWinding()
{
    renderType = kWindingFill;
    Render();
}

void PolyRenderer::Render()
{
    if (fState != kStateGood)
        return;
    if (!fPrepared) {
        if (fPointCount == 0 || (fSubpathCount == 0 && !fSubpathOpen))
            return;
        CloseOpenSubpath();
        if (fSubpathCount == 0)
            return;
        // The subpaths point into the final point array.
        Subpath* subpaths = AllocateCleared<Subpath>(fSubpathCount);
        if (!subpaths) {
            Fail(kStateNoMemory, nullptr);
            return;
        }
        for (int32_t i = 0; i < fSubpathCount; ++i) {
            subpaths[i].points = fPoints + fSubpaths[i].firstIndex;
            subpaths[i].count = fSubpaths[i].count;
        }
        PathGroup group;
        group.subpaths = subpaths;
        group.count = fSubpathCount;
        group.solidFill = fSolidFill;
        group.partialFill = fPartialFill;
        group.fillParams = fFillParams;
        PathSet set;
        set.groups = &group;
        set.count = 1;
        Prepare(nullptr, set);
        delete[] subpaths;
        if (!fPrepared)
            return;
    }

    for (int32_t y = fBoundingBox.top; y <= fBoundingBox.bottom; ++y) {
        if (fScanlineCallback && fScanlineCallback(y) != 0)
            break;
        RenderRow(y);
    }
}

void PolyRenderer::RenderRow(int32_t y)
{
    const int32_t rowLines = pixelInfo.ySubpixels;
    const int32_t s0 = (y - fBoundingBox.top) * rowLines;
    for (int32_t depth = maximumDepth; depth >= 0; --depth) {
        currentLine = y;
        currentDepth = depth;
        ActiveEdgeHeader& header = fActiveEdgeHeaders[depth];
        if (coverageBuffer)
            ClearCoverage();
        for (int32_t s = s0; s < s0 + rowLines; ++s) {
            if (header.next || fScanLines[s]) {
                UpdateActiveEdges(s, depth);
                ProduceSpans(header);
            }
        }
        if (coverageBuffer)
            EmitCoverageRow(header);
    }
}

ActiveEdge* PolyRenderer::AllocateActiveEdge()
{
    if (!fEdgeHeap.heap || fEdgeHeap.end < fEdgeHeap.heap)
        return nullptr;
    ActiveEdge* record = fEdgeHeap.position;
    do {
        if (record->winding == 0) {
            fEdgeHeap.position = record;
            return record;
        }
        record = record == fEdgeHeap.end ? fEdgeHeap.heap : record + 1;
    } while (record != fEdgeHeap.position);
    return nullptr;
}

void PolyRenderer::UpdateActiveEdges(int32_t subRow, int32_t depth)
{
    ActiveEdgeHeader& header = fActiveEdgeHeaders[depth];

    // Drop the edges that have ended; advance the others to this sub-row,
    // noting whether any now precedes the one before it.
    ActiveEdge** link = &header.next;
    const ActiveEdge* previous = nullptr;
    bool unordered = false;
    while (*link) {
        ActiveEdge* edge = *link;
        if (subRow < edge->endRow || (edge->keepThroughEnd && subRow == edge->endRow)) {
            edge->x += edge->slope;
            if (previous && Precedes(edge, previous))
                unordered = true;
            previous = edge;
            link = &edge->next;
        } else {
            *link = edge->next;
            edge->next = nullptr;
            edge->winding = 0;
        }
    }

    // Crossings move little from one sub-row to the next, so a few adjacent
    // exchanges put the list back in order.
    bool swapped = unordered;
    while (swapped) {
        swapped = false;
        for (ActiveEdge** at = &header.next; *at && (*at)->next; at = &(*at)->next) {
            ActiveEdge* a = *at;
            ActiveEdge* b = a->next;
            if (Precedes(b, a)) {
                a->next = b->next;
                b->next = a;
                *at = b;
                swapped = true;
            }
        }
    }

    // Start the edges of this depth that begin on this sub-row.
    while (fScanLines[subRow] && fScanLines[subRow]->depth == depth) {
        Edge* edge = fScanLines[subRow];
        fScanLines[subRow] = edge->next;
        ActiveEdge* active = AllocateActiveEdge();
        if (!active) {
            Fail(kStateFillError, "Can't allocate new active edge.");
            continue;
        }
        active->slope = static_cast<float>(edge->End.x - edge->Start.x) / static_cast<float>(edge->End.y - edge->Start.y);
        active->x = static_cast<float>(edge->Start.x);
        active->endRow = edge->End.y;
        active->keepThroughEnd = (edge->flags & Edge::kSharedEnd) ? 1 : 0;
        active->winding = (edge->flags & Edge::kReversed) ? -1 : 1;
        ActiveEdge** at = &header.next;
        while (*at && Precedes(*at, active))
            at = &(*at)->next;
        active->next = *at;
        *at = active;
    }
}

void PolyRenderer::ProduceSpans(const ActiveEdgeHeader& header)
{
    const int32_t high = (fBoundingBox.right - fBoundingBox.left + 1) * int32_t(pixelInfo.xSubpixels) - 1;
    int32_t lastEnd = -1;
    auto span = [&](int32_t start, int32_t end) {
        if (start <= lastEnd)
            start = lastEnd + 1;
        // Keep the span inside the box even when an edge has drifted out.
        if (start < 0)
            start = 0;
        if (end > high)
            end = high;
        if (end < start)
            return true;
        lastEnd = end;
        return DrawSpan(header, start, end);
    };

    if (renderType == kOddEvenFill) {
        for (const ActiveEdge* a = header.next; a && a->next; a = a->next->next) {
            if (!span(EdgeColumn(a->x, 0, high), EdgeColumn(a->next->x, 0, high)))
                return;
        }
        return;
    }

    int32_t sum = 0;
    int32_t start = 0;
    for (const ActiveEdge* a = header.next; a; a = a->next) {
        int32_t before = sum;
        sum += a->winding;
        if (before == 0 && sum != 0) {
            start = EdgeColumn(a->x, 0, high);
        } else if (before != 0 && sum == 0) {
            if (!span(start, EdgeColumn(a->x, 0, high)))
                return;
        }
    }
}

bool PolyRenderer::DrawSpan(const ActiveEdgeHeader& header, int32_t start, int32_t end)
{
    if (coverageBuffer) {
        AccumulateCoverage(start, end);
        return true;
    }
    SpanFillRoutine routine = header.solidFill ? header.solidFill : header.partialFill;
    if (!routine) {
        Fail(kStateFillError, "No fill routine!");
        return false;
    }
    routine(fBoundingBox.left + start, currentLine, fBoundingBox.left + end, header.fillParams, nullptr);
    return true;
}

// Clears what a row left behind when it was not emitted (a fill without
// routines); an emitted row clears its entries as it reads them.
void PolyRenderer::ClearCoverage()
{
    if (fCoverageHigh >= fCoverageLow) {
        for (int32_t w = fCoverageLow / 64; w <= fCoverageHigh / 64; ++w) {
            for (uint64_t bits = fCoverageTouched[w]; bits != 0; bits &= bits - 1)
                coverageBuffer[w * 64 + std::countr_zero(bits)] = 0;
            fCoverageTouched[w] = 0;
        }
    }
    fCoverageLow = INT32_MAX;
    fCoverageHigh = -1;
}

// Adds one sampled run of sub-columns first..last: its first pixel takes the
// sub-columns it holds, the pixels wholly inside take a full sub-row each,
// the pixel where the run ends takes the rest. In differences that is four
// entries at most, however long the run.
void PolyRenderer::AccumulateCoverage(int32_t first, int32_t last)
{
    const int32_t xs = pixelInfo.xSubpixels;
    const uint16_t coverage = pixelInfo.coverage;
    // first and last are never negative: sample grids of a power of two
    // shift instead of dividing.
    const int32_t shift = fXShift;
    const int32_t q = shift >= 0 ? first >> shift : first / xs;
    const int32_t r = shift >= 0 ? first & (xs - 1) : first % xs;
    const int32_t lastPixel = shift >= 0 ? last >> shift : last / xs;
    uint16_t* const delta = coverageBuffer;
    uint64_t* const touched = fCoverageTouched;
    auto add = [delta, touched](int32_t i, uint16_t value) {
        delta[i] = static_cast<uint16_t>(delta[i] + value);
        touched[i >> 6] |= uint64_t{1} << (i & 63);
    };
    fCoverageLow = std::min(fCoverageLow, q);
    if (lastPixel == q) {
        const uint16_t value = static_cast<uint16_t>((last - first + 1) * coverage);
        add(q, value);
        add(q + 1, static_cast<uint16_t>(-value));
        fCoverageHigh = std::max(fCoverageHigh, q + 1);
        return;
    }
    // (nothing is left for the last pixel when the run ends on a pixel
    // boundary)
    const int32_t end = last + 1;
    const int32_t wholeEnd = shift >= 0 ? end >> shift : end / xs; // first pixel not wholly covered
    const uint16_t head = static_cast<uint16_t>((xs - r) * coverage);
    const uint16_t tail = static_cast<uint16_t>((end - wholeEnd * xs) * coverage);
    const uint16_t rowCoverage = pixelInfo.rowCoverage;
    add(q, head);
    add(q + 1, static_cast<uint16_t>(rowCoverage - head));
    add(wholeEnd, static_cast<uint16_t>(tail - rowCoverage));
    add(wholeEnd + 1, static_cast<uint16_t>(-tail));
    fCoverageHigh = std::max(fCoverageHigh, wholeEnd + 1);
}

void PolyRenderer::EmitCoverageRow(const ActiveEdgeHeader& header)
{
    if (!header.solidFill && !header.partialFill) {
        Fail(kStateFillError, "Serious error. No fill function at all!");
        return;
    }
    // With both routines, fully covered runs go to the solid routine and
    // partly covered runs to the partial one. With only one of them every
    // covered run goes to it; a solid routine alone thus also takes the
    // partly covered edge pixels, with their opacities, rather than leaving
    // the edges unfilled.
    const bool split = header.solidFill && header.partialFill;
    SpanFillRoutine single = header.partialFill ? header.partialFill : header.solidFill;

    if (fCoverageHigh < fCoverageLow)
        return; // nothing covered on this row
    // The buffer's last entry, beyond the box, is never covered, so runs end
    // before it.
    const int32_t pixels = fCoverageBufferSize / 2;
    uint8_t* const opacity = fOpacity;
    const uint8_t* const full = fOpacity + pixels;

    enum Kind { None, Solid, Partial };
    Kind runKind = None;
    int32_t runStart = 0;
    auto flush = [&](int32_t endExclusive) {
        if (runKind == None)
            return;
        SpanFillRoutine routine = !split ? single : runKind == Solid ? header.solidFill : header.partialFill;
        routine(fBoundingBox.left + runStart, currentLine, fBoundingBox.left + endExclusive - 1, header.fillParams,
                (runKind == Solid ? full : opacity) + runStart);
    };
    // Pixels from..to - 1 all hold `count`.
    auto stretch = [&](int32_t from, int32_t to, uint16_t count) {
        if (to > pixels)
            to = pixels;
        if (to <= from)
            return;
        const uint8_t value = static_cast<uint8_t>(count >> 8);
        const Kind kind = value == 0 ? None : (!split || value != 255) ? Partial : Solid;
        if (kind != runKind) {
            flush(from);
            runKind = kind;
            runStart = from;
        }
        if (kind == Partial)
            std::memset(opacity + from, value, static_cast<size_t>(to - from));
    };

    // Read the differences at their changes, clearing them on the way.
    uint16_t count = 0;
    int32_t previous = 0;
    for (int32_t w = fCoverageLow / 64; w <= fCoverageHigh / 64; ++w) {
        uint64_t bits = fCoverageTouched[w];
        fCoverageTouched[w] = 0;
        for (; bits != 0; bits &= bits - 1) {
            const int32_t at = w * 64 + std::countr_zero(bits);
            if (count != 0)
                stretch(previous, at, count);
            else if (runKind != None) {
                flush(previous);
                runKind = None;
            }
            count = static_cast<uint16_t>(count + coverageBuffer[at]);
            coverageBuffer[at] = 0;
            previous = at;
        }
    }
    flush(previous);
    fCoverageLow = INT32_MAX;
    fCoverageHigh = -1;
}

// ---------------------------------------------------------------------------
// Diagnostics

namespace {

struct Address {
    const void* pointer;
};

std::ostream& operator<<(std::ostream& out, Address a)
{
    auto flags = out.flags();
    out << "0x" << std::hex << reinterpret_cast<uintptr_t>(a.pointer);
    out.flags(flags);
    return out;
}

template <typename R>
Address RoutineAddress(R routine)
{
    return Address {reinterpret_cast<const void*>(routine)};
}

} // namespace

void PolyRenderer::Dump(std::ostream& out) const
{
    out << "\nPolyRenderer:" << '\n';
    out << "Active edge headers:" << '\n';
    for (int32_t i = 0; fActiveEdgeHeaders && i < numActiveEdgeLists; ++i) {
        const ActiveEdgeHeader& h = fActiveEdgeHeaders[i];
        out << "ActiveEdgeHeader: " << "next = " << Address {h.next} << " solidFill = " << RoutineAddress(h.solidFill)
            << " partialFill = " << RoutineAddress(h.partialFill) << " fillParams = " << Address {h.fillParams}
            << '\n';
    }
    out << "number of active edge lists = " << numActiveEdgeLists << '\n';
    out << "maximum depth = " << maximumDepth << '\n';
    out << "fScanLines = " << Address {fScanLines} << '\n';
    out << "fNumLines = " << fNumLines << '\n';
    out << "fEdges:" << '\n';
    for (uint16_t i = 0; fEdges && i < fNumEdges; ++i) {
        const Edge& e = fEdges[i];
        out << "Edge: " << "next = " << Address {e.next} << " Start: " << "x = " << e.Start.x << " y = " << e.Start.y
            << " End: " << "x = " << e.End.x << " y = " << e.End.y << " depth = " << int(e.depth)
            << " flags = " << int(e.flags) << '\n';
    }
    out << "fNumEdges = " << fNumEdges << '\n';
    out << "Bounding box: " << "left = " << fBoundingBox.left << " right = " << fBoundingBox.right
        << " top = " << fBoundingBox.top << " bottom = " << fBoundingBox.bottom << '\n';
    out << "Coverage buffer = " << Address {coverageBuffer} << '\n';
    out << "fEdgeHeap:" << '\n';
    out << "ActiveEdgeHeap: " << "heap = " << Address {fEdgeHeap.heap} << " position = " << Address {fEdgeHeap.position}
        << " end = " << Address {fEdgeHeap.end} << " edgeCounters = " << Address {fEdgeHeap.edgeCounters}
        << " numEdgeCounters = " << fEdgeHeap.numEdgeCounters << '\n';
    out << "pixelInfo: " << '\n';
    out << "x subpixels = " << pixelInfo.xSubpixels << '\n';
    out << "y subpixels = " << pixelInfo.ySubpixels << '\n';
    out << "subpix = " << pixelInfo.subpix << '\n';
    out << "coverage = " << pixelInfo.coverage << '\n';
    out << "rowCoverage = " << pixelInfo.rowCoverage << '\n';
    out << "Render type = "
        << (renderType == kOddEvenFill ? " odd even fill" : renderType == kWindingFill ? " winding fill" : " Unknown type")
        << '\n';
    out << "current line = " << currentLine << '\n';
    out << "current depth = " << currentDepth << '\n';
    out << "fState = " << fState << '\n';
    out << "fErrmessage = " << (fErrmessage ? fErrmessage : "") << '\n';
    out << "fScanlineCallback = " << RoutineAddress(fScanlineCallback) << '\n';
}
