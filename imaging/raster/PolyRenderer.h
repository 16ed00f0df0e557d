// Scan-line filler for closed paths of straight segments and cubic curves in
// floating-point pixel coordinates. The path becomes an edge table; rows are
// walked top to bottom with per-row active-edge lists, and every filled run
// of a row (a "span") goes to a routine of the caller that writes the pixels
// into its own target. With more than one sample per pixel the filler
// anti-aliases: each row is sampled on several sub-rows and sub-columns, a
// 16-bit coverage count is kept per pixel, and spans come with an 8-bit
// opacity per pixel. The counts are kept as differences between neighbouring
// pixels, so a sampled run costs the same however long it is: only the
// pixels where a run starts or ends are touched, and a row's fully covered
// stretches go to the solid routine without being visited pixel by pixel.
//
// A renderer fills its path once: rendering consumes the edge lists. Make one
// renderer per fill.
#pragma once

#include <cstdint>
#include <iosfwd>

struct PolyPoint {
    float x = 0;
    float y = 0;
};

// A run of points, always treated as closed (the last point joins the first).
struct Subpath {
    PolyPoint* points = nullptr;
    int32_t count = 0;
};

// Called with the inclusive pixel columns of a span, its row, the group's fill
// parameter (passed through untouched) and, when anti-aliasing, one opacity
// byte per pixel of the span (first byte for xStart); null otherwise. The
// answer is not used.
using SpanFillRoutine = int (*)(int32_t xStart, int32_t y, int32_t xEnd, void* fillParams, const uint8_t* opacity);

// Called with a pixel row before it is rendered; non-zero stops the fill.
using ScanlineCallback = int (*)(int32_t y);

// Subpaths filled with the same routines; a group's index in its set is its
// depth, and deeper groups are drawn first.
struct PathGroup {
    Subpath* subpaths = nullptr;
    int32_t count = 0;
    SpanFillRoutine solidFill = nullptr;
    SpanFillRoutine partialFill = nullptr;
    void* fillParams = nullptr;
};

struct PathSet {
    PathGroup* groups = nullptr;
    int32_t count = 0;
};

struct ActiveEdge {
    ActiveEdge* next = nullptr;
    float slope = 0; // x change per sub-row
    float x = 0;     // crossing of the current sub-row
    int32_t keepThroughEnd = 0;
    int32_t endRow = 0;
    int16_t winding = 0; // +1 or -1; 0 marks a free record
};

struct ActiveEdgeHeader {
    ActiveEdge* next = nullptr;
    SpanFillRoutine solidFill = nullptr;
    SpanFillRoutine partialFill = nullptr;
    void* fillParams = nullptr;
};

struct EdgePoint {
    int32_t x = 0;
    int32_t y = 0;
};

// One non-horizontal polygon side in sub-pixel units relative to the box,
// Start above End.
struct Edge {
    // Flag: this edge and the next edge of its polygon end on the same lower
    // point, so both stay active through that sub-row.
    static constexpr uint8_t kSharedEnd = 1;
    // Flag: the side was reversed so that Start lies above End.
    static constexpr uint8_t kReversed = 2;

    Edge* next = nullptr;
    EdgePoint Start;
    EdgePoint End;
    uint8_t depth = 0;
    uint8_t flags = 0;
};

struct ActiveEdgeHeap {
    ActiveEdge* heap = nullptr;
    ActiveEdge* position = nullptr; // where the search for a free record starts
    ActiveEdge* end = nullptr;      // last record
    int32_t* edgeCounters = nullptr; // per sub-row, only while preparing
    int32_t numEdgeCounters = 0;
};

struct PixelInfo {
    uint16_t xSubpixels = 1;
    uint16_t ySubpixels = 1;
    uint16_t subpix = 1;
    uint16_t coverage = 65535;    // 65535 / subpix
    uint16_t rowCoverage = 65535; // coverage x xSubpixels
};

struct PolyBoundingBox {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

class PolyRenderer {
public:
    static constexpr int32_t kOddEvenFill = 0;
    static constexpr int32_t kWindingFill = 1;

    // fState values.
    static constexpr int32_t kStateGood = 0;
    static constexpr int32_t kStateNoMemory = 1;
    static constexpr int32_t kStateFillError = -1;

    // Largest sample grid: a fully covered pixel must still reach opacity 255.
    static constexpr int32_t kMaxSubpixels = 256;

    // A path built by MoveTo / LineTo / CurveTo, filled with the given
    // routines. Without anti-aliasing (1 x 1 samples) the solid routine is
    // used when present, else the partial one; with anti-aliasing the partial
    // routine takes partly covered runs and the solid one, when present,
    // fully covered runs.
    PolyRenderer(SpanFillRoutine solidFill, SpanFillRoutine partialFill, ScanlineCallback callback,
                 int32_t xSubpixels, int32_t ySubpixels, void* fillParams);

    // Builds the edge tables of a path set at once; each group brings its own
    // routines. A box passed in must enclose every point; a path set that
    // leaves it is refused.
    PolyRenderer(const PolyBoundingBox* box, const PathSet& paths, ScanlineCallback callback,
                 int32_t xSubpixels, int32_t ySubpixels);

    ~PolyRenderer();

    PolyRenderer(const PolyRenderer&) = delete;
    PolyRenderer& operator=(const PolyRenderer&) = delete;

    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
    void SetFlatness(float flatness);
    float GetFlatness() const;

    void FillOddEven();
    void FillWinding();

    void Dump(std::ostream& out) const;

    int32_t State() const { return fState; }
    const char* ErrorMessage() const { return fErrmessage; }
    const PolyBoundingBox& BoundingBox() const { return fBoundingBox; }

private:
    struct SubpathRecord {
        int32_t firstIndex = 0;
        int32_t count = 0;
    };

    void Render();
    void AppendPoint(float x, float y);
    void CloseOpenSubpath();
    bool SetPixelInfo(int32_t xSubpixels, int32_t ySubpixels);
    void Prepare(const PolyBoundingBox* box, const PathSet& paths);
    bool ComputeBoundingBox(const PathSet& paths);
    bool BoxEncloses(const PathSet& paths) const;
    void BuildSubpathEdges(const Subpath& subpath, uint8_t depth);
    void RenderRow(int32_t y);
    void UpdateActiveEdges(int32_t subRow, int32_t depth);
    ActiveEdge* AllocateActiveEdge();
    void ProduceSpans(const ActiveEdgeHeader& header);
    bool DrawSpan(const ActiveEdgeHeader& header, int32_t start, int32_t end);
    void ClearCoverage();
    void AccumulateCoverage(int32_t first, int32_t last);
    void EmitCoverageRow(const ActiveEdgeHeader& header);
    void Fail(int32_t state, const char* message);

    ActiveEdgeHeader* fActiveEdgeHeaders = nullptr;
    int32_t numActiveEdgeLists = 0;
    int16_t maximumDepth = -1;
    Edge** fScanLines = nullptr;
    int16_t fNumLines = 0;
    Edge* fEdges = nullptr;
    uint16_t fNumEdges = 0;
    PolyBoundingBox fBoundingBox;
    // Per pixel of the box (and one more that closes the last run): the
    // coverage count minus the previous pixel's, modulo 2^16. A bit per
    // entry marks those that are not zero, so a row is read at its changes.
    uint16_t* coverageBuffer = nullptr;
    int16_t fCoverageBufferSize = 0; // bytes
    uint64_t* fCoverageTouched = nullptr;
    uint8_t* fOpacity = nullptr; // a row's opacities, then bytes of 255 for fully covered runs
    int32_t fCoverageLow = INT32_MAX; // entries touched since the last clear
    int32_t fCoverageHigh = -1;
    ActiveEdgeHeap fEdgeHeap;
    PixelInfo pixelInfo;
    int32_t fXShift = -1; // log2 of the sub-columns when they are a power of two
    int32_t renderType = kWindingFill;
    int32_t currentLine = 0;
    int32_t currentDepth = 0;
    int32_t fState = kStateGood;
    const char* fErrmessage = nullptr;
    ScanlineCallback fScanlineCallback = nullptr;
    int32_t fPrepared = 0;
    SpanFillRoutine fSolidFill = nullptr;
    SpanFillRoutine fPartialFill = nullptr;
    void* fFillParams = nullptr;
    PolyPoint* fPoints = nullptr;
    int32_t fPointCapacity = 0;
    SubpathRecord* fSubpaths = nullptr;
    int32_t fSubpathCapacity = 0;
    int32_t fPointCount = 0;
    int32_t fSubpathCount = 0;
    int32_t fSubpathOpen = 0;
    PolyPoint fStartPoint;
    int32_t fFirstPointIndex = 0;
    float fFlatness = 0.5f;
};
