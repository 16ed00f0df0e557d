#include "operations/panels/EffectPanels.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "model/ImagingAppServices.h"
#include "formats/ImageEntry.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "operations/ImageOperation.h"
#include "platform/win/Folders.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"
#include "operations/filters/PaperTexture.h"

namespace {

int16_t S16(int v) { return static_cast<int16_t>(v); }

constexpr int16_t kTexturizeProgressText = 5315;
constexpr int16_t kTexturePictureProgressText = 5330;
constexpr uint16_t kTexturizeNames[2] = {838, 839};

void RepaintWindow(ImageWindowRecord* window)
{
    if (window != nullptr && window->window != nullptr)
        InvalidateRect(window->window, nullptr, TRUE);
}

// The folder of the texture pictures: the "Bitmaps" / "Textures" setting.
std::string TexturesFolder()
{
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->GetTexturesFolder() : vl::platform::ProgramFolder() + "TEXTURES/";
}

constexpr int16_t kEmbossedTextureProgressText = 5328;
constexpr int kWrapBorder = 10;

ImageDescriptorRecord* g_embossTexture = nullptr;
ImageDescriptorRecord* g_paperEmbossTexture = nullptr; // made here from the paper texture

uint8_t ChannelBitsOf(int depth) { return depth == 24 ? 0x07 : 0x01; }

// A registered image of the size and depth (8 grey or 24 RGB) holding the
// bytes (rows top first); null when it cannot be made.
ImageDescriptorRecord* MakePixelImage(int width, int height, int depth, const uint8_t* bytes)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return nullptr;
    image->depth = static_cast<int16_t>(depth);
    image->type = static_cast<int16_t>(depth == 24 ? kImageTypeRgb : kImageTypeGrey);
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->xResolution = image->yResolution = 72;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = image->depth;
    plane.type = image->type;
    plane.width = image->width;
    plane.height = image->height;
    plane.selection = ShortRect(0, 0, image->width, image->height);
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0 ||
        TmmPutPixelRect(bytes, 0, 0, height, width, ChannelBitsOf(depth)) != kTmmOk) {
        FreeImage(image);
        return nullptr;
    }
    return image;
}

std::vector<uint8_t> ImageBytes(const ImagePlaneDescriptor& plane)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(plane.width) * plane.height * (plane.depth == 24 ? 3 : 1));
    if (TmmSelectImage(plane.tmmImage) < 0 ||
        TmmGetPixelRect(bytes.data(), 0, 0, plane.height, plane.width, ChannelBitsOf(plane.depth)) != kTmmOk)
        bytes.clear();
    return bytes;
}

std::string ResourceText(uint16_t id)
{
    char text[260] = "";
    LoadResourceString(id, text, sizeof text);
    return text;
}

} // namespace

// ---- Brightness and contrast ------------------------------------------------------

BrightnessContrastPanel::BrightnessContrastPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                                 ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
}

void BrightnessContrastPanel::RecomputeCells()
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            brightness[i * 3 + j] = S16((j - 1) * level * 32 / 100);
            contrast[i * 3 + j] = S16((i - 1) * level * 32 / 100);
        }
}

void ContrastPanel::RecomputeCells()
{
    for (int i = 0; i < 9; ++i) {
        brightness[i] = 0;
        contrast[i] = S16((i / 3 - 1) * level * 32 / 100);
    }
}

void BrightnessPanel::RecomputeCells()
{
    for (int i = 0; i < 4; ++i) {
        brightness[i] = S16(static_cast<int>((2 * i * 0.1111111111111111 - 1) * level * 0.16));
        brightness[8 - i] = S16(-brightness[i]);
    }
    brightness[4] = 0;
    std::fill(contrast, contrast + 9, int16_t{0});
}

LookupTableBlock BrightnessContrastPanel::CellBlock(int index) const
{
    LookupTableBlock block;
    block.kind = 1;
    FillIdentityRamp(block.tables[0], 0, 255);
    BuildBrightnessContrastTable(block.tables[0], brightness[index], contrast[index]);
    return block;
}

int16_t BrightnessContrastPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                              const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                              int index)
{
    const LookupTableBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kLookupTableCommand, &block);
}

void BrightnessContrastPanel::OnApplied(int index)
{
    const LookupTableBlock block = CellBlock(index);
    JournalVariation(kLookupTableCommand, &block);
}

void BrightnessContrastPanel::Increase()
{
    if (level < 75)
        level = S16(level + 15);
    RecomputeCells();
}

void BrightnessContrastPanel::Decrease()
{
    if (level > 15)
        level = S16(level - 15);
    RecomputeCells();
}

void BrightnessContrastPanel::SetStep(int16_t position)
{
    level = S16(std::clamp(15 * position + 45, 15, 75));
    RecomputeCells();
}

void BrightnessContrastPanel::RunExtraAction(ImageWindowRecord* window) { RepaintWindow(window); }

// The contrast command has no registered operation to show the options of;
// the extra control then does nothing.
void ContrastPanel::RunExtraAction(ImageWindowRecord*) {}

// ---- Colour balance, tint and tone curve -------------------------------------------

ColorBalancePanel::ColorBalancePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                     ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    cellCount = 7;
    LayoutCells();
}

void ColorBalancePanel::CellShifts(int index, int shifts[3]) const
{
    const int s = level;
    static const int kRed[7] = {0, 0, -1, 0, 1, 0, 0};
    static const int kGreen[7] = {1, 0, 0, 0, 0, 0, -1};
    static const int kBlue[7] = {0, -1, 1, 0, 0, 1, 0};
    shifts[0] = kRed[index] * s;
    shifts[1] = kGreen[index] * s;
    shifts[2] = kBlue[index] * s;
}

LookupTableBlock ColorBalancePanel::CellBlock(int index) const
{
    LookupTableBlock block;
    block.kind = 3;
    int shifts[3];
    CellShifts(index, shifts);
    for (int c = 0; c < 3; ++c) {
        FillIdentityRamp(block.tables[c], 0, 255);
        BuildThreeRangeTable(block.tables[c], shifts[c], shifts[c], shifts[c]);
    }
    return block;
}

int16_t ColorBalancePanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                        const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    const LookupTableBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kLookupTableCommand, &block);
}

void ColorBalancePanel::OnApplied(int index)
{
    const LookupTableBlock block = CellBlock(index);
    JournalVariation(kLookupTableCommand, &block);
}

void ColorBalancePanel::Increase()
{
    if (level < 50)
        level = S16(level + 10);
}

void ColorBalancePanel::Decrease()
{
    if (level > 10)
        level = S16(level - 10);
}

void ColorBalancePanel::SetStep(int16_t position) { level = S16(std::clamp(10 * position + 30, 10, 50)); }
void ColorBalancePanel::RunExtraAction(ImageWindowRecord* window) { RepaintWindow(window); }

TintPanel::TintPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                     const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    cellCount = 7;
    LayoutCells();
}

LookupTableBlock TintPanel::CellBlock(int index) const
{
    static const int kHue[7] = {120, 60, 180, 0, 0, 240, 300};
    static const int kSaturation[7] = {33, 33, 33, 0, 33, 33, 33};
    LookupTableBlock block;
    block.kind = 64;
    std::memset(block.tables[0], kHue[index] * 251 / 359, 256);
    std::memset(block.tables[1], kSaturation[index] * 255 / 100, 256);
    FillIdentityRamp(block.tables[2], 0, 255);
    OffsetTableEntries(block.tables[2], 0, 255, 0);
    return block;
}

int16_t TintPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    const LookupTableBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kLookupTableCommand, &block);
}

void TintPanel::OnApplied(int index)
{
    const LookupTableBlock block = CellBlock(index);
    JournalVariation(kLookupTableCommand, &block);
}

ToneCurvePanel::ToneCurvePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                               ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
}

LookupTableBlock ToneCurvePanel::CellBlock(int index) const
{
    LookupTableBlock block;
    block.kind = 1;
    FillIdentityRamp(block.tables[0], 0, 255);
    BuildThreeRangeTable(block.tables[0], (index % 3 - 1) * level, 0, (index / 3 - 1) * level);
    return block;
}

int16_t ToneCurvePanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                     const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    const LookupTableBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kLookupTableCommand, &block);
}

void ToneCurvePanel::OnApplied(int index)
{
    const LookupTableBlock block = CellBlock(index);
    JournalVariation(kLookupTableCommand, &block);
}

void ToneCurvePanel::Increase()
{
    if (level < 50)
        level = S16(level + 10);
}

void ToneCurvePanel::Decrease()
{
    if (level > 10)
        level = S16(level - 10);
}

void ToneCurvePanel::SetStep(int16_t position) { level = S16(std::clamp(10 * position + 30, 10, 50)); }
void ToneCurvePanel::RunExtraAction(ImageWindowRecord* window) { RepaintWindow(window); }

// ---- Blur, sharpen and soften -------------------------------------------------------

BlurPanel::BlurPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                     const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    renderOnCopy = 0;
    selectedCell = 0;
}

int16_t BlurPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    const int16_t choice = S16(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kBlurChoiceCommand, &choice);
}

void BlurPanel::OnApplied(int index)
{
    const int16_t choice = S16(index);
    JournalVariation(kSharpenSoftenCommand, &choice);
}

SharpenPanel::SharpenPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                           const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    renderOnCopy = 0;
}

SharpenSoftenBlock SharpenPanel::CellBlock(int index, const ImagePlaneDescriptor& plane) const
{
    SharpenSoftenBlock block;
    const bool threeOrOne = plane.depth == 24 || plane.depth == 8;
    block.kind = S16(!kindByPlane || threeOrOne ? 3 : 1);
    block.amount = amounts[index];
    block.mode = mode;
    return block;
}

int16_t SharpenPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                   const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    const SharpenSoftenBlock block = CellBlock(index, *destination);
    return RunCommandVariation(destination, destRect, source, sourceRect, kSharpenSoftenCommand, &block);
}

void SharpenPanel::OnApplied(int index)
{
    SharpenSoftenBlock block = CellBlock(index, image->planes[0]);
    block.mode = commitMode;
    JournalVariation(kSharpenSoftenCommand, &block);
}

SoftenPanel::SoftenPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                         const ShortRect& sample)
    : SharpenPanel(owner, dialog, item, image, sample)
{
    for (int i = 0; i < 9; ++i)
        amounts[i] = S16(-10 * (i + 1));
    kindByPlane = false;
    mode = 2;
    commitMode = 3;
}

SoftenFinePanel::SoftenFinePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                 ImageDescriptorRecord* image, const ShortRect& sample)
    : SharpenPanel(owner, dialog, item, image, sample)
{
    renderOnCopy = 1;
    for (int i = 0; i < 8; ++i)
        amounts[i] = S16(-4 * (i + 1));
    amounts[8] = -100;
    kindByPlane = false;
    mode = commitMode = 1;
}

// ---- Textures -----------------------------------------------------------------------

ImageDescriptorRecord* LoadTexturePicture(const std::string& path)
{
    ImageEntry entry(path.c_str());
    if (!entry.IdentifyFile() || entry.GetFileType() == kFileTypeUnknown)
        return nullptr;
    ImageDescriptorRecord* picture = AllocateImageDescriptor();
    if (picture == nullptr)
        return nullptr;
    if (entry.OpenEntryIntoDocument(picture, nullptr, kResolutionNormal, nullptr) != 0 ||
        picture->planes[0].tmmImage <= 0) {
        FreeImage(picture);
        return nullptr;
    }
    return picture;
}

TexturizePanel::TexturizePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                               ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    RecomputeCells();
}

TexturizePanel::~TexturizePanel()
{
    if (texture != nullptr)
        FreeImage(texture);
}

bool TexturizePanel::LoadTexture(const std::string& path)
{
    texturePath = path;
    ImageDescriptorRecord* picture = LoadTexturePicture(path);
    if (picture == nullptr)
        return false;
    if (texture != nullptr)
        FreeImage(texture);
    texture = picture;
    return true;
}

void TexturizePanel::RecomputeCells()
{
    if (centre - 4 * level < 1 || centre + 4 * level > 100)
        centre = S16(4 * level);
    for (int i = 0; i < 9; ++i)
        amounts[i] = S16((i - 4) * level + centre);
}

void TexturizePanel::Increase()
{
    centre = amounts[selectedCell];
    level = S16(level == 1 ? 2 : (level == 2 ? 5 : 10));
    selectedCell = 4;
    RecomputeCells();
}

void TexturizePanel::Decrease()
{
    centre = amounts[selectedCell];
    level = S16(level == 10 ? 5 : (level == 5 ? 2 : 1));
    selectedCell = 4;
    RecomputeCells();
}

void TexturizePanel::SetStep(int16_t position)
{
    level = S16(std::clamp<int>(position, 1, 10));
    RecomputeCells();
}

TexturizeBlock TexturizePanel::CellBlock(int index) const
{
    TexturizeBlock block;
    block.texture = texture;
    block.progressText = kTexturizeProgressText;
    for (int v = 0; v < 256; ++v)
        block.relief[v] = S16(((invert != 0 ? 255 - v : v) - 127) * amounts[index] / 100);
    return block;
}

int16_t TexturizePanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                     const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    if (texture == nullptr)
        return 1;
    const TexturizeBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kTexturizeCommand, &block);
}

void TexturizePanel::NotifyOwner()
{
    if (!texturePath.empty())
        LoadTexture(texturePath);
    OperationPanel::NotifyOwner();
}

TexturePicturePanel::TexturePicturePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                         ImageDescriptorRecord* image, const ShortRect& sample, int cells,
                                         const uint16_t* nameStrings)
    : OperationPanel(owner, dialog, item, image, sample)
{
    cellCount = S16(std::clamp(cells, 1, kPanelMaxCells));
    LayoutCells();
    const std::string folder = TexturesFolder();
    for (int i = 0; i < cellCount; ++i) {
        files[i] = folder + ResourceText(nameStrings[i]);
        // Opened and closed once to see that it is there.
        ImageEntry entry(files[i].c_str());
        checked[i] = entry.IdentifyFile() != 0;
    }
}

TexturePicturePanel::~TexturePicturePanel()
{
    for (ImageDescriptorRecord* picture : pictures)
        if (picture != nullptr)
            FreeImage(picture);
}

TexturizeBlock TexturePicturePanel::CellBlock(int index) const
{
    TexturizeBlock block;
    block.texture = pictures[index];
    block.progressText = kTexturePictureProgressText;
    for (int v = 0; v < 256; ++v)
        block.relief[v] = S16((v * 45 - 5715) / 100);
    return block;
}

int16_t TexturePicturePanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                          const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                          int index)
{
    if (!tried[index]) {
        tried[index] = true;
        pictures[index] = LoadTexturePicture(files[index]);
    }
    if (pictures[index] == nullptr)
        return 1;
    const TexturizeBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kTexturizeCommand, &block);
}

// ---- Embossed texture ---------------------------------------------------------------

EmbossedTexturePanel::EmbossedTexturePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                           ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    cellCount = 8;
    ringLayout = 1;
    LayoutCells();
}

EmbossedTexturePanel::~EmbossedTexturePanel()
{
    if (prepared != nullptr)
        FreeImage(prepared);
}

void SetEmbossTextureImage(ImageDescriptorRecord* texture) { g_embossTexture = texture; }
ImageDescriptorRecord* GetEmbossTextureImage() { return g_embossTexture; }

void EmbossedTexturePanel::PrepareTexture()
{
    if (prepared != nullptr) {
        FreeImage(prepared);
        prepared = nullptr;
    }
    // Nothing else loads an emboss texture, so the paper texture stands in.
    if (g_embossTexture == nullptr) {
        if (g_paperEmbossTexture == nullptr && InitPaperTexture() == 0 && GetPaperTexture() != nullptr)
            g_paperEmbossTexture = MakePixelImage(kPaperTextureSide, kPaperTextureSide, 8, GetPaperTexture());
        FreePaperTexture();
        g_embossTexture = g_paperEmbossTexture;
    }
    if (g_embossTexture == nullptr)
        return;
    const ImagePlaneDescriptor& plane = g_embossTexture->planes[0];
    if ((plane.depth != 8 && plane.depth != 24) || plane.width < kWrapBorder || plane.height < kWrapBorder)
        return;
    const std::vector<uint8_t> texture = ImageBytes(plane);
    if (texture.empty())
        return;
    const int w = plane.width, h = plane.height, c = plane.depth / 8;
    const int cw = w + 2 * kWrapBorder, ch = h + 2 * kWrapBorder;
    std::vector<uint8_t> canvas(static_cast<size_t>(cw) * ch * c);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const int sx = (x - kWrapBorder + w) % w, sy = (y - kWrapBorder + h) % h;
            std::memcpy(&canvas[(static_cast<size_t>(y) * cw + x) * c], &texture[(static_cast<size_t>(sy) * w + sx) * c],
                        static_cast<size_t>(c));
        }
    prepared = MakePixelImage(cw, ch, plane.depth, canvas.data());
}

EmbossParameters EmbossedTexturePanel::CellEmboss(int index) const
{
    EmbossParameters record;
    SetupEmbossKernel(&record, 3, 100, 50, kAngles[index]);
    return record;
}

void EmbossedTexturePanel::SetStep(int16_t position) { amount = S16(std::clamp<int>(position, 10, 100)); }

int16_t EmbossedTexturePanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                           const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                           int index)
{
    if (prepared == nullptr)
        PrepareTexture();
    if (prepared == nullptr)
        return 1;
    ImagingAppServices* services = GetAppServices();
    int second = 0;
    ImageOperation* emboss = services != nullptr ? services->FindCommandObject(kEmbossPanelCommand, &second) : nullptr;
    if (emboss == nullptr)
        return 1;
    ImageDescriptorRecord* a = DuplicateImage(prepared);
    ImageDescriptorRecord* b = DuplicateImage(prepared);
    ImageDescriptorRecord* cut = nullptr;
    int16_t status = 1;
    if (a != nullptr && b != nullptr) {
        const EmbossParameters record = CellEmboss(index);
        emboss->SetParameters(&record);
        const uint16_t saved = emboss->flags;
        emboss->flags = static_cast<uint16_t>(emboss->flags & ~(kOperationSaveUndo | kOperationShowProgress |
                                                               kOperationRefreshWhenDone | kOperationShowDialogNow));
        emboss->destImage = nullptr;
        status = emboss->RunOnPlanes(&a->planes[0], nullptr, &b->planes[0], nullptr);
        emboss->flags = saved;
        // The wrapped border has served the window; the texture is the middle.
        const std::vector<uint8_t> embossed = status == 0 ? ImageBytes(b->planes[0]) : std::vector<uint8_t>();
        if (!embossed.empty()) {
            const ImagePlaneDescriptor& plane = b->planes[0];
            const int c = plane.depth / 8, w = plane.width - 2 * kWrapBorder, h = plane.height - 2 * kWrapBorder;
            std::vector<uint8_t> middle(static_cast<size_t>(w) * h * c);
            for (int y = 0; y < h; ++y)
                std::memcpy(&middle[static_cast<size_t>(y) * w * c],
                            &embossed[(static_cast<size_t>(y + kWrapBorder) * plane.width + kWrapBorder) * c],
                            static_cast<size_t>(w) * c);
            cut = MakePixelImage(w, h, plane.depth, middle.data());
        }
    }
    if (cut != nullptr) {
        TexturizeBlock block;
        block.texture = cut;
        block.progressText = kEmbossedTextureProgressText;
        for (int v = 0; v < 256; ++v)
            block.relief[v] = S16(((invert != 0 ? 255 - v : v) - 127) * amount / 100);
        status = RunCommandVariation(destination, destRect, source, sourceRect, kEmbossedTextureCommand, &block);
        FreeImage(cut);
    } else {
        status = 1;
    }
    if (a != nullptr)
        FreeImage(a);
    if (b != nullptr)
        FreeImage(b);
    return status;
}

// ---- Distortion, values and variants --------------------------------------------------

DistortionPanel::DistortionPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                 ImageDescriptorRecord* image, const ShortRect& sample, int32_t commandId)
    : OperationPanel(owner, dialog, item, image, sample), command(commandId)
{
}

void DistortionPanel::Recentre()
{
    if (centre - 4 * level <= 0 || centre + 4 * level > 100)
        centre = S16(4 * level);
    selectedCell = 4;
}

void DistortionPanel::Increase()
{
    centre = Amount(selectedCell);
    level = S16(level == 1 ? 2 : (level == 2 ? 5 : 10));
    Recentre();
}

void DistortionPanel::Decrease()
{
    centre = Amount(selectedCell);
    level = S16(level == 10 ? 5 : (level == 5 ? 2 : 1));
    Recentre();
}

void DistortionPanel::SetStep(int16_t position)
{
    centre = position;
    Recentre();
}

int16_t DistortionPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                      const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    AmountWithPlaneBlock block;
    block.plane = destination;
    block.amount = Amount(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, command, &block);
}

Command33353Panel::Command33353Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                     ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
}

int16_t Command33353Panel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                        const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    AmountWithPlaneBlock block;
    block.plane = destination;
    block.amount = Value(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, 33353, &block);
}

SixVariantPanel::SixVariantPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                 ImageDescriptorRecord* image, const ShortRect& sample, int32_t commandId)
    : OperationPanel(owner, dialog, item, image, sample), command(commandId)
{
    cellCount = 6;
    LayoutCells();
}

int16_t SixVariantPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                      const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    VariantPairBlock block;
    block.cell = S16(index + 1);
    block.option = option;
    return RunCommandVariation(destination, destRect, source, sourceRect, command, &block);
}

MotionBlurPanel::MotionBlurPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                 ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    cellCount = 8;
    ringLayout = 1;
    LayoutCells();
}

void MotionBlurPanel::SetStep(int16_t position) { level = S16(std::clamp<int>(position, 1, 10)); }

int16_t MotionBlurPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                      const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    MotionBlurBlock block;
    block.level = level;
    block.cell = index;
    return RunCommandVariation(destination, destRect, source, sourceRect, kMotionBlurCommand, &block);
}

ValueListPanel::ValueListPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                               ImageDescriptorRecord* image, const ShortRect& sample, int32_t commandId, int cells,
                               std::vector<int16_t> list)
    : OperationPanel(owner, dialog, item, image, sample), command(commandId), values(std::move(list))
{
    cellCount = S16(cells);
    LayoutCells();
}

int16_t ValueListPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                     const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    return RunCommandVariation(destination, destRect, source, sourceRect, command, values.data() + index);
}

// ---- The panels by effect id ----------------------------------------------------------

OperationPanel* CreateEffectPanel(int effectId, OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                  ImageDescriptorRecord* image, const ShortRect& sample)
{
    static const uint16_t kPaper[9] = {20104, 20105, 20106, 20115, 20116, 20117, 20118, 20119, 20120};
    static const uint16_t kManMade[9] = {20121, 20122, 20123, 20124, 20125, 20126, 20127, 20128, 20129};
    static const uint16_t kNatural[9] = {20130, 20131, 20132, 20133, 20134, 20135, 20136, 20137, 20138};
    static const uint16_t kTrio[3] = {20104, 20105, 20106};
    OperationPanel* panel = nullptr;
    switch (effectId) {
    case 0:
    case 41:
    case 44: {
        BrightnessContrastPanel* p = nullptr;
        if (effectId == 0)
            p = new BrightnessContrastPanel(owner, dialog, item, image, sample);
        else if (effectId == 41)
            p = new ContrastPanel(owner, dialog, item, image, sample);
        else
            p = new BrightnessPanel(owner, dialog, item, image, sample);
        p->RecomputeCells();
        panel = p;
        break;
    }
    case 1:
        panel = new ColorBalancePanel(owner, dialog, item, image, sample);
        break;
    case 5:
        panel = new BlurPanel(owner, dialog, item, image, sample);
        break;
    case 6:
        panel = new SharpenPanel(owner, dialog, item, image, sample);
        break;
    case 24:
        panel = new TintPanel(owner, dialog, item, image, sample);
        break;
    case 25:
        panel = new ToneCurvePanel(owner, dialog, item, image, sample);
        break;
    case 26:
        panel = new SoftenPanel(owner, dialog, item, image, sample);
        break;
    case 27: {
        auto* p = new TexturizePanel(owner, dialog, item, image, sample);
        p->LoadTexture(TexturesFolder() + ResourceText(kTexturizeNames[0]));
        panel = p;
        break;
    }
    case 28:
        panel = new ValueListPanel(owner, dialog, item, image, sample, 33176, 9,
                                   {4, 8, 16, 24, 32, 40, 48, 56, 64, 0, 0, 0});
        break;
    case 29:
        panel = new SixVariantPanel(owner, dialog, item, image, sample, 33180);
        break;
    case 30:
        panel = new SixVariantPanel(owner, dialog, item, image, sample, 33181);
        break;
    case 31:
        panel = new SoftenFinePanel(owner, dialog, item, image, sample);
        break;
    case 32:
        panel = new ValueListPanel(owner, dialog, item, image, sample, 33184, 3, {0, 1, 2});
        break;
    case 33:
        panel = new EmbossedTexturePanel(owner, dialog, item, image, sample);
        break;
    case 34:
        panel = new DistortionPanel(owner, dialog, item, image, sample, 33187);
        break;
    case 35:
        panel = new Command33353Panel(owner, dialog, item, image, sample);
        break;
    case 36:
        panel = new SixVariantPanel(owner, dialog, item, image, sample, 33189);
        break;
    case 37:
        panel = new SixVariantPanel(owner, dialog, item, image, sample, 33192);
        break;
    case 38:
        panel = new DistortionPanel(owner, dialog, item, image, sample, 33193);
        break;
    case 39:
        panel = new TexturePicturePanel(owner, dialog, item, image, sample, 3, kTrio);
        break;
    case 40:
        panel = new MotionBlurPanel(owner, dialog, item, image, sample);
        break;
    case 45:
        panel = new TexturePicturePanel(owner, dialog, item, image, sample, 9, kPaper);
        break;
    case 46:
        panel = new TexturePicturePanel(owner, dialog, item, image, sample, 9, kManMade);
        break;
    case 47:
        panel = new TexturePicturePanel(owner, dialog, item, image, sample, 9, kNatural);
        break;
    default:
        return nullptr;
    }
    panel->effectId = effectId;
    return panel;
}
