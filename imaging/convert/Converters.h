// The converter classes made by CreatePixelConverter, one for each pair that
// does something, plus one that does nothing. Converters to indexed or 1-bit
// rows own their dithering stage and borrow the palettes.
#pragma once

#include "imaging/convert/PixelConverter.h"

class ColorTripleArray;
class DitherStage;

// Holds the borrowed palettes and the owned stage of a converter.
class StagedConverter : public PixelConverter {
public:
    // Only stores the pointers. A null stage is accepted: the converters that dither test for it
    // and return without writing.
    StagedConverter(ColorTripleArray* sourcePalette, ColorTripleArray* targetPalette, DitherStage* stage)
        : sourcePalette_(sourcePalette), targetPalette_(targetPalette), stage_(stage)
    {
    }
    // Ends and deletes the stage, so one stage must not be handed to two converters or deleted
    // elsewhere.
    ~StagedConverter() override;

    DitherStage* Stage() const override { return stage_; }
    const ColorTripleArray* SourcePalette() const override { return sourcePalette_; }
    const ColorTripleArray* TargetPalette() const override { return targetPalette_; }

protected:
    // Read by the converters that turn indexes into RGB triples.
    ColorTripleArray* sourcePalette_;
    // Passed to the palette dithering together with the stage.
    ColorTripleArray* targetPalette_;
    DitherStage* stage_;
};

// Each generated class inherits the three-pointer constructor and adds only its own ConvertRows.
// Row steps are signed 32-bit byte distances between rows, pixel steps unsigned 16-bit distances
// between pixels.
#define VL_DECLARE_CONVERTER(Name)                                                                              \
    class Name : public StagedConverter {                                                                       \
    public:                                                                                                     \
        using StagedConverter::StagedConverter;                                                                 \
        void ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns, int16_t x,       \
                         int16_t y, int32_t sourceRowStep, int32_t destinationRowStep, uint16_t sourcePixelStep, \
                         uint16_t destinationPixelStep) override;                                               \
    }

VL_DECLARE_CONVERTER(IdleConverter);               // pairs without a conversion
VL_DECLARE_CONVERTER(PackedCopyConverter);         // 10 -> 10
// One class serves both directions, because swapping the outer two channels a second time restores
// the first order.
VL_DECLARE_CONVERTER(SwapRedBlueConverter);        // 0 -> 1, 1 -> 0
VL_DECLARE_CONVERTER(GreyFromRgbConverter);        // 0 -> 7
VL_DECLARE_CONVERTER(RgbFromGreyConverter);        // 7 -> 0
VL_DECLARE_CONVERTER(RgbFromPaletteConverter);     // 9 -> 0
VL_DECLARE_CONVERTER(GreyFromBilevelConverter);    // 10 -> 7
// Goes through RGB triples in a scratch buffer, then to grey.
VL_DECLARE_CONVERTER(GreyFromPaletteConverter);    // 9 -> 7
VL_DECLARE_CONVERTER(RgbFromBilevelConverter);     // 10 -> 0
VL_DECLARE_CONVERTER(PaletteFromRgbConverter);     // 0 -> 9
VL_DECLARE_CONVERTER(PaletteFromGreyConverter);    // 7 -> 9
// Indexes are not copied, since the two palettes may differ: each index is looked up as a colour
// and dithered again to the target palette.
VL_DECLARE_CONVERTER(PaletteFromPaletteConverter); // 9 -> 9
VL_DECLARE_CONVERTER(PaletteFromBilevelConverter); // 10 -> 9
VL_DECLARE_CONVERTER(BilevelFromRgbConverter);     // 0 -> 10
VL_DECLARE_CONVERTER(BilevelFromGreyConverter);    // 7 -> 10
VL_DECLARE_CONVERTER(BilevelFromPaletteConverter); // 9 -> 10

#undef VL_DECLARE_CONVERTER
