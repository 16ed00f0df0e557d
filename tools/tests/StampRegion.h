// A stamp region as the stroke engine hands it to a kernel: Width x Height
// brush pixels inside a margin, pixels of `bpp` bytes, the work buffer and
// a source buffer of the same shape, and a settings record whose mask is
// owned here.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/BrushKernels.h"

// A settings record with every field 0 (the record's constructor clears
// only its last two words; static storage starts zeroed).
inline BrushStrokeSettings ZeroSettings()
{
    static const BrushStrokeSettings zero;
    return zero;
}

struct StampRegion {
    StampRegion(int w, int h, int bpp, int margin, uint8_t fill, uint8_t maskByte)
        : w(w), h(h), bpp(bpp), margin(margin), stride((w + 2 * margin) * bpp),
          work(static_cast<size_t>(stride) * (h + 2 * margin), fill), source(work),
          mask(static_cast<size_t>(w) * h, maskByte), s(ZeroSettings())
    {
        s.Width = static_cast<int16_t>(w);
        s.Height = static_cast<int16_t>(h);
        s.MaskPointer = mask.data();
    }
    size_t Offset(int row, int col) const
    {
        return static_cast<size_t>(row + margin) * stride + static_cast<size_t>(col + margin) * bpp;
    }
    uint8_t* At(int row, int col) { return work.data() + Offset(row, col); }
    uint8_t* SourceAt(int row, int col) { return source.data() + Offset(row, col); }
    // Every pixel of the region (margin included) set to the bytes given.
    void Fill(const std::vector<uint8_t>& pixel, bool alsoSource = true)
    {
        for (size_t i = 0; i < work.size(); ++i)
            work[i] = pixel[i % bpp];
        if (alsoSource)
            source = work;
    }
    uint16_t Prepare(const PaintKernelSet& set)
    {
        uint16_t flags = 0xFFFF;
        if (set.Prepare != nullptr)
            set.Prepare(&s, &flags);
        return flags;
    }
    void Stamp(const PaintKernelSet& set, int16_t x = 0, int16_t y = 0, bool first = false)
    {
        auto entry = first && set.FirstStamp != nullptr ? set.FirstStamp : set.Stamp;
        if (entry != nullptr)
            entry(&s, At(0, 0), source.data() + Offset(0, 0), stride, x, y);
    }

    int w, h, bpp, margin, stride;
    std::vector<uint8_t> work;
    std::vector<uint8_t> source;
    std::vector<uint8_t> mask;
    BrushStrokeSettings s;
};
