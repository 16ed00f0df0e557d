/*
 * Lays a texture over the sample by handing a TexturizeBlock, a texture image plus a 256-entry
 * relief table, to a registered command. TexturizePanel varies the strength of one loaded picture,
 * TexturePicturePanel shows a different picture in each cell, and EmbossedTexturePanel first
 * embosses a texture from the angle of the cell and then applies the result. Pictures belong to
 * the panel that loaded them and are freed in its destructor. The emboss texture is shared by all
 * panels through file-level pointers, and a change counter tells when the copy made from the paper
 * texture is out of date.
 */
#include "operations/panels/TexturePanels.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/ImageEntry.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImagingAppServices.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "operations/filters/PaperTexture.h"
#include "platform/win/Folders.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"

using effectpanels::RepaintWindow;
using effectpanels::S16;

namespace {

constexpr int16_t kTexturizeProgressText = 5315;
constexpr int16_t kTexturePictureProgressText = 5330;
constexpr uint16_t kTexturizeNames[2] = {838, 839};

// The folder of the texture pictures: the "Bitmaps" / "Textures" setting.
std::string TexturesFolder()
{
    // Callers append a file name directly to the result, so the folder must end with a separator,
    // as the fallback does.
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->GetTexturesFolder() : vl::platform::ProgramFolder() + "TEXTURES/";
}

constexpr int16_t kEmbossedTextureProgressText = 5328;
// Used both when the border is added in PrepareTexture and when it is cut off in RunVariation. It
// is also the smallest texture side accepted, which keeps the wrap arithmetic from going negative.
constexpr int kWrapBorder = 10;

// Either an image set from outside, which is never freed here, or the same pointer as
// g_paperEmbossTexture. Comparing the two is how the code tells whether the texture is its own and
// may be rebuilt.
ImageDescriptorRecord* g_embossTexture = nullptr;
ImageDescriptorRecord* g_paperEmbossTexture = nullptr; // made here from the paper texture
uint32_t g_paperEmbossChanges = 0;                      // the paper's change count it was made at

// One bit for each channel to transfer: 0x07 selects three, 0x01 selects one. It has to agree with
// the 3 or 1 bytes a pixel used for the buffers.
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
    // The plane repeats the size, depth and type of the image because pixel allocation and the
    // later reads work from the plane, not from the image record.
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = image->depth;
    plane.type = image->type;
    plane.width = image->width;
    plane.height = image->height;
    plane.selection = ShortRect(0, 0, image->width, image->height);
    // The order matters: pixels must exist before the plane's image can be selected, and the
    // transfer carries no image argument, so it acts on the selected one. If any of the three
    // fails, the half-made image is freed; on success the caller owns it.
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0 ||
        TmmPutPixelRect(bytes, 0, 0, height, width, ChannelBitsOf(depth)) != kTmmOk) {
        FreeImage(image);
        return nullptr;
    }
    return image;
}

// Reads the whole plane as tightly packed rows, so a 100 x 50 RGB plane gives 15000 bytes. An
// empty vector means the read failed. Any depth other than 24 is treated as one byte a pixel, so
// callers should pass only 8 or 24.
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

// ---- Textures -----------------------------------------------------------------------

ImageDescriptorRecord* LoadTexturePicture(const std::string& path)
{
    ImageEntry entry(path.c_str());
    // The file is identified before a descriptor is allocated, so this early return has nothing to
    // release.
    if (!entry.IdentifyFile() || entry.GetFileType() == kFileTypeUnknown)
        return nullptr;
    ImageDescriptorRecord* picture = AllocateImageDescriptor();
    if (picture == nullptr)
        return nullptr;
    // Two conditions must hold for success: a zero status and a first plane that really has
    // pixels. The caller owns the returned picture and has to free it with FreeImage.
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
    // With the default level 10 and centre 51 the cells become 11, 21, up to 91, which fit the
    // range without moving the centre.
    RecomputeCells();
}

TexturizePanel::~TexturizePanel()
{
    if (texture != nullptr)
        FreeImage(texture);
}

// The new picture is read before the old one is freed, so a failed load leaves the panel usable.
// The path is stored even then, and NotifyOwner will try it again.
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

// Spreads nine amounts around the centre, `level` apart, with cell 4 on the centre. If the
// outermost cells would leave 1 to 100, the centre moves to 4 * level, so the first cell becomes
// 0: level 10 with centre 20 turns into centre 40 and amounts 0 to 80.
void TexturizePanel::RecomputeCells()
{
    if (centre - 4 * level < 1 || centre + 4 * level > 100)
        centre = S16(4 * level);
    for (int i = 0; i < 9; ++i)
        amounts[i] = S16((i - 4) * level + centre);
}

void TexturizePanel::Increase()
{
    // The chosen amount has to be read before selectedCell is reset and the table rebuilt. It
    // becomes the new centre, and the selection follows it to cell 4, unless RecomputeCells has to
    // move the centre.
    centre = amounts[selectedCell];
    // Steps through 1, 2, 5, 10. A level that SetStep put between these, such as 7, goes straight
    // to 10.
    level = S16(level == 1 ? 2 : (level == 2 ? 5 : 10));
    selectedCell = 4;
    RecomputeCells();
}

void TexturizePanel::Decrease()
{
    centre = amounts[selectedCell];
    // The same ladder downwards, 10, 5, 2, 1; any level other than 10 or 5 goes to 1.
    level = S16(level == 10 ? 5 : (level == 5 ? 2 : 1));
    selectedCell = 4;
    RecomputeCells();
}

void TexturizePanel::SetStep(int16_t position)
{
    level = S16(std::clamp<int>(position, 1, 10));
    RecomputeCells();
}

// The block borrows the panel's texture pointer, so it must not outlive a call that replaces the
// texture.
TexturizeBlock TexturizePanel::CellBlock(int index) const
{
    TexturizeBlock block;
    block.texture = texture;
    block.progressText = kTexturizeProgressText;
    // Texture value 127 is neutral and gives 0. At amount 51, value 255 gives 128 * 51 / 100 = 65
    // and value 0 gives -64, as integer division drops the fraction. With `invert` set the value
    // is mirrored first, so dark parts get the positive relief.
    for (int v = 0; v < 256; ++v)
        block.relief[v] = S16(((invert != 0 ? 255 - v : v) - 127) * amounts[index] / 100);
    return block;
}

int16_t TexturizePanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                     const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    // Without a loaded picture there is nothing to apply, so the cell reports failure before a
    // block is built.
    if (texture == nullptr)
        return 1;
    const TexturizeBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kTexturizeCommand, &block);
}

void TexturizePanel::NotifyOwner()
{
    // The picture is read again from its file before the owner hears of the change. If that fails,
    // the texture already held stays in use.
    if (!texturePath.empty())
        LoadTexture(texturePath);
    OperationPanel::NotifyOwner();
}

TexturePicturePanel::TexturePicturePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                         ImageDescriptorRecord* image, const ShortRect& sample, int cells,
                                         const uint16_t* nameStrings)
    : OperationPanel(owner, dialog, item, image, sample)
{
    // Limited to the size of the per-cell arrays. `nameStrings` must hold at least this many
    // string ids, since the loop below reads one for each cell.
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
    // Entries are null for cells that were never drawn or whose picture failed to load.
    for (ImageDescriptorRecord* picture : pictures)
        if (picture != nullptr)
            FreeImage(picture);
}

TexturizeBlock TexturePicturePanel::CellBlock(int index) const
{
    TexturizeBlock block;
    block.texture = pictures[index];
    block.progressText = kTexturePictureProgressText;
    // The same formula as in TexturizePanel with the strength fixed at 45, since 5715 is 127 * 45.
    // Value 127 gives 0, 255 gives 57 and 0 gives -57.
    for (int v = 0; v < 256; ++v)
        block.relief[v] = S16((v * 45 - 5715) / 100);
    return block;
}

int16_t TexturePicturePanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                          const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                          int index)
{
    // Pictures are loaded when their cell is first drawn, not in the constructor. The mark is set
    // before the load, so a file that fails is not read again at each redraw; its cell keeps
    // returning 1.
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
    // Eight cells, one for each entry of kAngles. Both settings come before LayoutCells so that
    // the layout can take them into account.
    cellCount = 8;
    ringLayout = 1;
    LayoutCells();
}

// Only the panel's own wrapped canvas is freed. The emboss texture and the paper copy are shared
// with other panels and stay.
EmbossedTexturePanel::~EmbossedTexturePanel()
{
    if (prepared != nullptr)
        FreeImage(prepared);
}

// Stores the pointer only. A panel that already has a canvas goes on using it until PrepareTexture
// is called. Setting null brings the paper texture back at that next call.
void SetEmbossTextureImage(ImageDescriptorRecord* texture) { g_embossTexture = texture; }
ImageDescriptorRecord* GetEmbossTextureImage() { return g_embossTexture; }

void EmbossedTexturePanel::PrepareTexture()
{
    // The old canvas goes first, so each early return below leaves `prepared` null, which
    // RunVariation takes as having no texture.
    if (prepared != nullptr) {
        FreeImage(prepared);
        prepared = nullptr;
    }
    // Nothing else loads an emboss texture, so the paper texture stands in.
    // The copy is made again whenever the paper changed (the paper texture
    // dialog replaces it).
    if (g_embossTexture == nullptr || g_embossTexture == g_paperEmbossTexture) {
        if (g_paperEmbossTexture != nullptr && g_paperEmbossChanges != PaperTextureChangeCount()) {
            FreeImage(g_paperEmbossTexture);
            g_paperEmbossTexture = nullptr;
        }
        PaperTextureDescriptor paper;
        // A new copy is made only if none is left from before; panels opened later share it. The
        // paper pixels are copied as 8-bit grey.
        if (g_paperEmbossTexture == nullptr && InitPaperTexture() != 0) {
            GetPaperTexture(&paper);
            if (paper.pixels != nullptr && paper.width > 0 && paper.height > 0)
                g_paperEmbossTexture = MakePixelImage(paper.width, paper.height, 8, paper.pixels);
            g_paperEmbossChanges = PaperTextureChangeCount();
        }
        // Needed even if no copy could be made: the shared pointer may still name the image freed
        // just above, and this replaces it with the new copy or null.
        g_embossTexture = g_paperEmbossTexture;
    }
    if (g_embossTexture == nullptr)
        return;
    const ImagePlaneDescriptor& plane = g_embossTexture->planes[0];
    // Only byte-per-channel grey and RGB can be wrapped here, and a side shorter than the border
    // would make the source index below negative.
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
            // Adding the size before the remainder keeps the index positive. For a texture 100
            // wide the canvas is 120: x = 0 reads column 90, x = 10 reads column 0, and x = 110
            // reads column 0 again.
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
    // Only a texture made from the paper can go out of date this way; one set from outside is left
    // alone. The counter is compared here because the paper may change while the panel is open.
    const bool paperChanged = g_embossTexture != nullptr && g_embossTexture == g_paperEmbossTexture &&
                              g_paperEmbossChanges != PaperTextureChangeCount();
    if (prepared == nullptr || paperChanged)
        PrepareTexture();
    if (prepared == nullptr)
        return 1;
    ImagingAppServices* services = GetAppServices();
    int second = 0;
    ImageOperation* emboss = services != nullptr ? services->FindCommandObject(kEmbossPanelCommand, &second) : nullptr;
    if (emboss == nullptr)
        return 1;
    // One copy is the emboss source and the other its destination, so the prepared canvas stays
    // unchanged for the other cells.
    ImageDescriptorRecord* a = DuplicateImage(prepared);
    ImageDescriptorRecord* b = DuplicateImage(prepared);
    ImageDescriptorRecord* cut = nullptr;
    int16_t status = 1;
    if (a != nullptr && b != nullptr) {
        const EmbossParameters record = CellEmboss(index);
        emboss->SetParameters(&record);
        // The operation object is a registered one, not the panel's own, so its flags are saved
        // and put back after the run. Undo, progress, refresh and dialog are switched off because
        // this pass only works on temporary copies.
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
            // Takes the border off each side again: a canvas of 120 gives back the 100 of the
            // original texture, so the repeated edges do not show up in the result.
            const int c = plane.depth / 8, w = plane.width - 2 * kWrapBorder, h = plane.height - 2 * kWrapBorder;
            std::vector<uint8_t> middle(static_cast<size_t>(w) * h * c);
            for (int y = 0; y < h; ++y)
                std::memcpy(&middle[static_cast<size_t>(y) * w * c],
                            &embossed[(static_cast<size_t>(y + kWrapBorder) * plane.width + kWrapBorder) * c],
                            static_cast<size_t>(w) * c);
            cut = MakePixelImage(w, h, plane.depth, middle.data());
        }
    }
    // This test covers a failed duplicate, emboss, read-back and allocation alike, as each of them
    // leaves `cut` null.
    if (cut != nullptr) {
        TexturizeBlock block;
        block.texture = cut;
        block.progressText = kEmbossedTextureProgressText;
        for (int v = 0; v < 256; ++v)
            block.relief[v] = S16(((invert != 0 ? 255 - v : v) - 127) * amount / 100);
        status = RunCommandVariation(destination, destRect, source, sourceRect, kEmbossedTextureCommand, &block);
        // Freed only after the command has returned, since the block holds the bare pointer.
        FreeImage(cut);
    } else {
        // Overrides the emboss status, which can be 0 when the emboss worked but its result could
        // not be copied out.
        status = 1;
    }
    if (a != nullptr)
        FreeImage(a);
    if (b != nullptr)
        FreeImage(b);
    return status;
}


// Only builds the path; whether the file exists shows when it is loaded.
std::string FirstTexturizePicture() { return TexturesFolder() + ResourceText(kTexturizeNames[0]); }
