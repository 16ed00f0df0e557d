/*
 * Builds the row converter for a pair of pixel types together with the dither stage its target
 * needs. CreatePixelConverter makes the stage first, primes it with the target palette, and then
 * lets MakeConverter choose the class and hand it the stage. Only indexed and 1-bit targets get a
 * stage. A null result means a type that cannot be converted or a failed allocation, and the stage
 * has then already been released.
 */
#include "imaging/convert/ConverterFactory.h"

#include <new>
#include <type_traits>

#include "imaging/convert/Converters.h"
#include "imaging/convert/DitherStages.h"
#include "services/ColorTripleArray.h"

namespace {

// The widest rows a typed image hands over; stages are primed for it so the
// diffusion stages hold error rows of that width from the start.
constexpr int32_t kPrimingWidth = 12288;

// The conversion of one pair, following the choice matrix: grey, indexed and
// 1-bit rows convert among themselves and to and from RGB; BGR only to and
// from RGB; the reserved layouts only to themselves.
PixelConverter* MakeConverter(PixelType source, PixelType target, ColorTripleArray* sourcePalette,
                              ColorTripleArray* targetPalette, DitherStage* stage)
{
    // A palette counts only on an indexed side; one passed for any other type is ignored.
    ColorTripleArray* from = source == PixelIndexed ? sourcePalette : nullptr;
    ColorTripleArray* to = target == PixelIndexed ? targetPalette : nullptr;
    // The argument is a null pointer used only for its type, which selects the class to construct;
    // it is never dereferenced. Every class made this way must accept the same three constructor
    // arguments.
    auto make = [&](auto* tag) -> PixelConverter* {
        using Converter = std::remove_pointer_t<decltype(tag)>;
        // Without memory this gives null instead of throwing, which lets CreatePixelConverter
        // release the stage.
        return new (std::nothrow) Converter(from, to, stage);
    };

    if (source == target) {
        if (source == PixelBilevel)
            return make(static_cast<PackedCopyConverter*>(nullptr));
        // The plain converter takes no stage, and none is lost: CreateDitherStage returns null for
        // these targets.
        if (source != PixelIndexed)
            return new (std::nothrow) PixelConverter();
        // Equal types do not mean equal colours here, since the two palettes may differ, so both
        // are passed on.
        return make(static_cast<PaletteFromPaletteConverter*>(nullptr));
    }
    // Source and target are packed into one key, which stays unique while the type values are
    // below 16.
    switch (source * 16 + target) {
    case PixelRgb * 16 + PixelBgr:
    case PixelBgr * 16 + PixelRgb:
        return make(static_cast<SwapRedBlueConverter*>(nullptr));
    case PixelRgb * 16 + PixelGrey:
        return make(static_cast<GreyFromRgbConverter*>(nullptr));
    case PixelRgb * 16 + PixelIndexed:
        return make(static_cast<PaletteFromRgbConverter*>(nullptr));
    case PixelRgb * 16 + PixelBilevel:
        return make(static_cast<BilevelFromRgbConverter*>(nullptr));
    case PixelGrey * 16 + PixelRgb:
        return make(static_cast<RgbFromGreyConverter*>(nullptr));
    case PixelGrey * 16 + PixelIndexed:
        return make(static_cast<PaletteFromGreyConverter*>(nullptr));
    case PixelGrey * 16 + PixelBilevel:
        return make(static_cast<BilevelFromGreyConverter*>(nullptr));
    case PixelIndexed * 16 + PixelRgb:
        return make(static_cast<RgbFromPaletteConverter*>(nullptr));
    case PixelIndexed * 16 + PixelGrey:
        return make(static_cast<GreyFromPaletteConverter*>(nullptr));
    case PixelIndexed * 16 + PixelBilevel:
        return make(static_cast<BilevelFromPaletteConverter*>(nullptr));
    case PixelBilevel * 16 + PixelRgb:
        return make(static_cast<RgbFromBilevelConverter*>(nullptr));
    case PixelBilevel * 16 + PixelGrey:
        return make(static_cast<GreyFromBilevelConverter*>(nullptr));
    case PixelBilevel * 16 + PixelIndexed:
        return make(static_cast<PaletteFromBilevelConverter*>(nullptr));
    default:
        // Convertible types without a pairing of their own, such as BGR to grey, get an idle
        // converter rather than null. It receives the stage too, as BGR to indexed would have one.
        return make(static_cast<IdleConverter*>(nullptr));
    }
}

} // namespace

DitherStage* CreateDitherStage(PixelType targetType, DitherKind kind)
{
    if (targetType == PixelIndexed) {
        if (kind == DitherNearestColor)
            return new (std::nothrow) NearestColorStage();
        if (kind == DitherDiffuseColor)
            return new (std::nothrow) DiffusionColorStage();
        // A kind that does not belong to the target falls back instead of failing: an indexed
        // target asked for DitherThreshold gets the six-level cube, and a 1-bit target asked for
        // DitherDiffuseColor gets the ordered stage below.
        return new (std::nothrow) SixLevelCubeStage();
    }
    if (targetType == PixelBilevel) {
        if (kind == DitherThreshold)
            return new (std::nothrow) OrderedBilevelStage(4);
        if (kind == DitherDiffuseBilevel)
            return new (std::nothrow) DiffusionBilevelStage();
        return new (std::nothrow) OrderedBilevelStage(3);
    }
    return nullptr;
}

PixelConverter* CreatePixelConverter(PixelType sourceType, ColorTripleArray* sourcePalette, PixelType targetType,
                                     ColorTripleArray* targetPalette, DitherKind kind)
{
    DitherStage* stage = CreateDitherStage(targetType, kind);
    if (stage != nullptr) {
        // Colours are looked up only for an indexed target with a palette. Otherwise the stage
        // begins with null and a count of 0, so pointer and count agree.
        const ColorTriple* colors =
            targetType == PixelIndexed && targetPalette != nullptr ? targetPalette->GetColors() : nullptr;
        // Begin comes before the converter is built, so the converter receives a stage that is
        // already primed.
        stage->Begin(kPrimingWidth, nullptr, reinterpret_cast<const BYTE*>(colors),
                     colors != nullptr ? targetPalette->GetCount() : 0);
    }
    PixelConverter* converter = nullptr;
    if (IsConvertiblePixelType(sourceType) && IsConvertiblePixelType(targetType))
        converter = MakeConverter(sourceType, targetType, sourcePalette, targetPalette, stage);
    // Reached with a stage when the source type is not convertible or the converter could not be
    // allocated. No converter has taken the stage then, so it is ended, to match Begin, and
    // deleted here.
    if (converter == nullptr && stage != nullptr) {
        stage->End();
        delete stage;
    }
    return converter;
}
