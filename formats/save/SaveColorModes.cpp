/*
 * Matches images to file types through single-bit colour modes, so that a save knows which
 * conversion to run. An image's depth, type and palette tag give its mode, and the file type gives
 * a mask of the modes it can hold. Comparing the two yields the starting mode and the list for the
 * dialog. The mode finally chosen selects a table row, whose command does the conversion.
 */
#include "formats/save/SaveColorModes.h"

#include "imaging/image/ImageDescriptor.h"
#include "model/FileTypeCodes.h"
#include "model/ImageModeConversion.h"

namespace {

// Both indexed rows carry command 5260 and differ only in palette method, so the method has to be
// set before the command runs.
constexpr SaveColorModeInfo kModes[] = {
    {kColorModeRgb, 5252, 0, 3, 24, 5401},       {kColorModeRgbSecond, 5265, 0, 9, 24, 0},
    {kColorModeIndexed, 5260, 1, 2, 8, 5403},    {kColorModeIndexedSecond, 5260, 2, 2, 8, 0},
    {kColorModeGrey, 5251, 0, 1, 8, 5405},       {kColorModeGreySecond, 5261, 0, 8, 8, 0},
    {kColorModeBitmap, 5253, 0, 0, 1, 5408},
};

// kColorModeRgbSecond needs no bit here, because no mask in GetAllowedSaveModes contains it.
constexpr uint16_t kNeverOffered = kColorModeIndexedSecond | kColorModeGreySecond;

} // namespace

const SaveColorModeInfo* GetSaveColorModeInfo(uint16_t mode)
{
    for (const SaveColorModeInfo& info : kModes)
        if (info.mode == mode)
            return &info;
    return nullptr;
}

uint16_t ColorModeForDepth(int16_t depth, int16_t imageType, uint16_t paletteTag)
{
    // A four-ink picture is offered as RGB colour and converted so for the
    // file: no box entry names inks, and every type's reader takes RGB.
    if (depth == 24 || depth == 32)
        return kColorModeRgb;
    if (depth == 8) {
        if (imageType == 8)
            return kColorModeGreySecond;
        if (imageType == kImageTypeGrey)
            return kColorModeGrey;
        // An 8-bit plane with palette tag 0 counts as grey, tag 1 as indexed, and a different tag
        // as the second indexed mode.
        if (paletteTag == 1)
            return kColorModeIndexed;
        return paletteTag != 0 ? kColorModeIndexedSecond : kColorModeGrey;
    }
    return depth == 4 || imageType == 8 ? kColorModeGreySecond : kColorModeBitmap;
}

uint16_t GetImageColorMode(const ImageDescriptorRecord* image)
{
    const int16_t depth = image->planes[0].depth != 0 ? image->planes[0].depth : image->depth;
    return ColorModeForDepth(depth, image->type, image->palette.tag);
}

bool IsInSaveColorMode(const ImageDescriptorRecord* image, uint16_t mode)
{
    const int16_t depth = image->planes[0].depth != 0 ? image->planes[0].depth : image->depth;
    // Depth 32 is excluded first because ColorModeForDepth reports it as RGB, which would let
    // four-ink pixels pass as ready for an RGB file.
    return depth != 32 && ColorModeForDepth(depth, image->type, image->palette.tag) == mode;
}

// Each mask is a sum of mode bits: 93 is 64 + 16 + 8 + 4 + 1, and TIFF's 125 adds the 32 of the
// second grey mode.
uint16_t GetAllowedSaveModes(int16_t fileType, int screenBits)
{
    switch (fileType) {
    case kFileTypeTiff: return 125;
    case kFileTypePcx:
    case kFileTypePict:
    case kFileTypeBmp:
    case kFileTypePsd: return 93;
    case kFileTypeEps:
    case kFileTypeNoCodec27: return 81;
    case kFileTypeGif: return 92;
    case kFileTypeJpeg: return 17;
    case kFileTypePictAlias19:
    case kFileTypeFlashPix: return 1;
    case kFileTypeBmpWallpaper: return screenBits >= 15 ? 93 : 92;
    case kFileTypeTga: return 29;
    default: return 0;
    }
}

// For an RGB image saved as GIF the mask is 92, which lacks bit 1, so the mode becomes indexed (4)
// and the list is 92 without 8, or 84. The returned mode can be absent from the list: a
// second-indexed image saved as TIFF starts on 8 while the list is 85.
uint16_t ChooseSaveColorMode(int16_t fileType, uint16_t imageMode, int screenBits, uint16_t* offered)
{
    const uint16_t allowed = GetAllowedSaveModes(fileType, screenBits);
    if (offered != nullptr)
        *offered = 0;
    if (allowed == 0)
        return 0;
    const auto pick = [allowed](uint16_t wanted, uint16_t otherwise) {
        return (allowed & wanted) != 0 ? wanted : otherwise;
    };
    uint16_t list = allowed & static_cast<uint16_t>(~kNeverOffered);
    uint16_t mode;
    switch (imageMode) {
    case kColorModeRgb: mode = pick(kColorModeRgb, kColorModeIndexed); break;
    case kColorModeIndexed: mode = pick(kColorModeIndexed, kColorModeRgb); break;
    case kColorModeIndexedSecond: mode = pick(kColorModeIndexedSecond, kColorModeRgb); break;
    case kColorModeGrey: mode = kColorModeGrey; break;
    case kColorModeGreySecond: mode = pick(kColorModeGreySecond, kColorModeGrey); break;
    default:
        mode = pick(kColorModeBitmap, kColorModeGrey);
        // A bitmap going to a type without a bitmap mode is offered grey alone. JPEG, for example,
        // lists 16 rather than its full 17.
        if ((allowed & kColorModeBitmap) == 0)
            list = kColorModeGrey;
        break;
    }
    if (offered != nullptr)
        *offered = list;
    return mode;
}

int16_t ConvertToSaveColorMode(ImageWindowRecord* window, ImageDescriptorRecord* image, uint16_t mode)
{
    const SaveColorModeInfo* info = GetSaveColorModeInfo(mode);
    if (info == nullptr)
        return 0;
    if (info->paletteMethod != 0)
        SetIndexedConversionOptions(256, info->paletteMethod);
    return ConvertImageMode(window, image, info->command);
}
