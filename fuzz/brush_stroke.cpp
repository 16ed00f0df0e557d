// The brush set-up and one stroke's stamps with settings as a journal file
// may carry them: any sizes, tips, spacings, preset ids, modes and flags.
// The mask, the levels and every kernel must stay inside the 64 x 64
// buffers and the stamp region (checked by the sanitizers).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/Memory.h"
#include "tools/BrushEffectModes.h"
#include "tools/BrushEngine.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int16_t Word()
    {
        uint16_t v = 0;
        for (int i = 0; i < 2; ++i)
            v = static_cast<uint16_t>(v | (at < size ? data[at++] : 0) << (8 * i));
        return static_cast<int16_t>(v);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    static const BrushStrokeSettings zero;
    BrushStrokeSettings s = zero;
    s.Width = in.Word();
    s.Height = in.Word();
    s.ShapeKind = in.Word();
    s.ShapeRecordId = in.Word();
    s.Strength = in.Word();
    s.Spacing = in.Word();
    s.PatternSpacing = in.Word();
    s.PaintMode = in.Word();
    s.Tip = in.Word();
    s.ColorFloor = in.Word();
    s.LutContrast = in.Word();
    s.OptionFlags = static_cast<uint16_t>(in.Word());
    s.StrokeFlags = static_cast<uint16_t>(in.Word());
    const int16_t colour = in.Word();
    std::memcpy(s.Color, &colour, 2);
    s.PatternWidth = in.Word();
    s.PatternHeight = in.Word();
    s.PatternOffsetX = in.Word();
    s.PatternOffsetY = in.Word();
    const int16_t code = in.Word();
    const int16_t depth = (in.Word() & 1) != 0 ? 24 : 8;
    SetBrushEffectSelector(static_cast<uint8_t>(in.Word()));
    const int16_t x = in.Word(), y = in.Word();

    // A pattern block smaller than the sizes may claim.
    HGLOBAL pattern = GlobalAlloc(0, 16 * 16 * 4);
    s.PatternImage = pattern;

    if (PrepareBrush(&s, code, depth) == 0) {
        PaintEngineState& e = GetPaintEngineState();
        TextureWorkingMask(BrushWorkingMask(), x, y);
        TextureWorkingMask(BrushPressureLevel(in.Word() & 15), x, y);
        // The stamp region: 64 x 64 pixels of up to 5 bytes inside the
        // widest kernel margin (15).
        constexpr int kMargin = 15, kSide = 64 + 2 * kMargin, kBpp = 5;
        const int stride = kSide * kBpp;
        std::vector<uint8_t> work(static_cast<size_t>(stride) * kSide), source(work.size());
        for (size_t i = 0; i < work.size(); ++i) {
            work[i] = static_cast<uint8_t>(i * 31);
            source[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        const size_t origin = static_cast<size_t>(kMargin) * stride + kMargin * kBpp;
        BrushStrokeSettings stamp = e.settings;
        const PaintKernelSet set = e.kernelSet;
        if (set.Pick != nullptr)
            set.Pick(&stamp, source.data() + origin, x, y);
        if (set.FirstStamp != nullptr)
            set.FirstStamp(&stamp, work.data() + origin, source.data() + origin, stride, x, y);
        for (int i = 0; i < 3 && set.Stamp != nullptr; ++i)
            set.Stamp(&stamp, work.data() + origin, source.data() + origin, stride, static_cast<int16_t>(x + 9 * i),
                      y);
        if (set.EndStroke != nullptr)
            set.EndStroke();
    }
    FreeBrushEngine();
    GlobalFree(pattern);
    SetBrushEffectSelector(0);
    return 0;
}
