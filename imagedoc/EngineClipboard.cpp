/*
 * Moves pixels between an image's current plane, the one clipboard image in g_clipboard and the
 * system clipboard. Live commands and journal replays meet in RunClipboardTransferUnderUndo, which
 * goes through EngineClipboardTransfer to CutOrCopy or Paste. A copy fills g_clipboard and then
 * publishes it with CopyImageToClipboard; a paste builds a separate floating plane and leaves
 * g_clipboard as it was. The clipboard counts as full while its plane has a tiled image, and its
 * owner field must match the number the pixels were reserved under. The keep flag has to be set
 * while a filled clipboard is published, or emptying the system clipboard would free the pixels
 * being offered.
 */
#include "imagedoc/EngineClipboard.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "imagedoc/SelectionCommands.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/FileFormatCalls.h"
#include "model/ImageToolCalls.h"
#include "model/ImageWindowSetup.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/ReductionPalette.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "operations/geometry/LayerOperations.h"
#include "platform/win/Clipboard.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Memory.h"
#include "platform/win/gdi/GdiBitmap.h"
#include "platform/win/gdi/GdiPalette.h"
#include "services/ByteOrder.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/CurrentEngineTool.h"
#include "tools/FloatingLayer.h"
#include "tools/SelectionToolObjects.h"
#include "tools/ToolRegistry.h"

namespace {

// The BMP writer's options for the system clipboard: in memory without the
// file header, masked pixels composited (CF_DIB); a device-dependent bitmap
// besides (CF_BITMAP), reduced to a palette above 23 bits.
constexpr uint32_t kDibOptions = 0xA0000000u;
constexpr uint32_t kBitmapOptions = 0xE0000000u;
constexpr uint32_t kBitmapReduceOptions = 0xE0003000u;
// The BMP reader's option for a packed bitmap in memory.
constexpr uint32_t kDibReadOptions = 0x80000000u;
constexpr int16_t kFileTypeBmpCode = 7;
constexpr uint32_t kDeviceBitmapHeaderBytes = 24;
// A CF_PALETTE of a 24- or 32-bit image holds this many colours.
constexpr int kDeepPaletteEntries = 226;

// Shared by all functions here without a lock, so they must stay on one thread.
EngineClipboardImage g_clipboard;

// An image of type kImageTypeRgbPlane2 has its base pixels in the second slot, so code that wants
// the picture below a floating plane must ask here and not take planes[0].
ImagePlaneDescriptor& BasePlane(ImageDescriptorRecord* image)
{
    return image->type == kImageTypeRgbPlane2 ? image->planes[1] : image->planes[0];
}

// A currentPlane of 2 or more means the floating plane, which Paste installs in planes[1]; lower
// values fall back to the base plane.
ImagePlaneDescriptor& CurrentPlane(ImageDescriptorRecord* image)
{
    return image->currentPlane >= 2 ? image->planes[1] : BasePlane(image);
}

// The planes a cut or copy takes and the planes the clipboard keeps them
// in, by the operation's channel code: one channel with the mask becomes a
// grey channel with the mask; colour keeps its channels.
void ChannelMasks(uint8_t code, uint8_t* source, uint8_t* clipboard)
{
    *clipboard = 129;
    // Both masks must name equally many planes for CopyPlaneRegion. Code 4 gives source 132 (128 +
    // 4) and clipboard 129 (128 + 1), two planes each, so the channel lands in the clipboard's
    // first plane. An unlisted code gives 128 against 129, one plane against two, which the copy
    // refuses.
    switch (code) {
    case 1:
    case 129: *source = 129; break;
    case 2: *source = 130; break;
    case 4: *source = 132; break;
    case 8: *source = 136; break;
    case 16: *source = 144; break;
    case 32: *source = 160; break;
    case 64: *source = 192; break;
    case 135: *source = *clipboard = 135; break;
    case 143: *source = *clipboard = 143; break;
    default: *source = 128; break;
    }
}

// The number the journal stores for a command. Cut and copy share 1, and 0 marks a command that
// does not belong here, which the callers use as their test. The table in ReplayClipboardRecord is
// the way back and must be kept in step.
uint16_t ClipboardOperation(int16_t command)
{
    switch (command) {
    case kCommandClipboardCut:
    case kCommandClipboardCopy: return 1;
    case kCommandClipboardPaste: return 2;
    case kCommandPasteIntoSelection: return 3;
    case kCommandPasteOutsideSelection: return 4;
    default: return 0;
    }
}

// The colour table the clipboard's colours go out through: the display
// gamma unless the active image asks for its values as they are.
void ClipboardColourTable(uint8_t table[256], int32_t* noGamma)
{
    // Without an active image the flag is 0 and the display gamma applies.
    const ImageDescriptorRecord* active = GetActiveImage();
    *noGamma = active != nullptr ? active->noDisplayGamma : 0;
    CopyDisplayGammaTable(table);
    // The identity table replaces the gamma values, so callers can send every channel through the
    // table without testing the flag themselves.
    if (*noGamma != 0)
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>(i);
}

// The clipboard image written by the BMP writer into a new memory block;
// null on failure.
HGLOBAL WriteClipboardBmp(uint32_t options)
{
    // The BMP writer takes an image record, not a plane, so a temporary record is dressed up
    // around the clipboard's plane and saved into a memory stream. The caller owns the block that
    // comes back.
    const ImagePlaneDescriptor& plane = g_clipboard.plane;
    ImageDescriptorRecord* scratch = AllocateImageDescriptor();
    if (scratch == nullptr)
        return nullptr;
    // The scratch plane names the clipboard's own tiled image; the pixels are borrowed for the
    // write, not duplicated.
    scratch->planes[0].Assign(plane);
    scratch->planes[0].origin = ShortPoint(0, 0);
    scratch->depth = plane.depth;
    scratch->type = plane.type;
    scratch->width = plane.width;
    scratch->height = plane.height;
    // A resolution of 0 means unknown and becomes 72, which also keeps the divisions below from
    // dividing by zero: 300 pixels at 72 give 300 * 1440 / 72 = 6000 twips.
    scratch->xResolution = plane.xResolution != 0 ? plane.xResolution : 72;
    scratch->yResolution = plane.yResolution != 0 ? plane.yResolution : 72;
    scratch->widthTwips = plane.width * 1440 / scratch->xResolution;
    scratch->heightTwips = plane.height * 1440 / scratch->yResolution;
    scratch->currentPlane = 1;
    if (plane.type == kImageTypeIndexed)
        scratch->palette = g_clipboard.palette;
    uint8_t table[256];
    // Called for its second result, the active image's no-gamma flag, which the record carries to
    // the writer.
    ClipboardColourTable(table, &scratch->noDisplayGamma);
    scratch->fileType = kFileTypeBmpCode;
    scratch->formatOptions = static_cast<int32_t>(options);

    // The 64 bytes are just a start. Writing may grow the stream, so from here on the handle to
    // use is the one that detaching returns, not this one.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 64);
    HGLOBAL written = nullptr;
    if (block != nullptr && AttachCodecMemoryStream(block, 0) != nullptr) {
        const int16_t status = SaveImageByType(scratch);
        written = DetachCodecMemoryStream();
        // A failed save can leave part of a bitmap in the block; it is freed so that the caller
        // sees either a finished block or null.
        if (status < 0 && written != nullptr) {
            GlobalFree(written);
            written = nullptr;
        }
    } else if (block != nullptr) {
        // The stream did not take the block, so it is still this function's to free.
        GlobalFree(block);
    }
    // The scratch record only described the clipboard's pixels.
    scratch->planes[0].tmmImage = 0;
    FreeImageDescriptor(scratch);
    return written;
}

// A device-dependent bitmap from the writer's block: the 24-byte bitmap
// structure, then the rows top first, each padded to four bytes; bitmaps
// take rows padded to two.
HBITMAP BitmapFromBlock(HGLOBAL block)
{
    const size_t size = GlobalSize(block);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    if (bytes == nullptr)
        return nullptr;
    HBITMAP bitmap = nullptr;
    if (size >= kDeviceBitmapHeaderBytes) {
        const int width = static_cast<int>(Le32(bytes + 4));
        const int height = static_cast<int>(Le32(bytes + 8));
        const int bits = Le16(bytes + 18);
        // Stored rows are rounded up to 32 bits, wanted rows to 16. Five pixels at 8 bits are 40
        // bits: 8 bytes stored, 6 wanted, so the last two padding bytes of each row are dropped.
        const size_t stored = (static_cast<size_t>(bits) * width + 31) / 32 * 4;
        const size_t wanted = (static_cast<size_t>(bits) * width + 15) / 16 * 2;
        // The header's sizes are checked against the real size of the block before a row is read;
        // a block too short for its rows gives a null bitmap.
        if (width > 0 && height > 0 && size - kDeviceBitmapHeaderBytes >= stored * height) {
            std::vector<uint8_t> rows(wanted * height);
            for (int y = 0; y < height; ++y)
                std::memcpy(rows.data() + y * wanted, bytes + kDeviceBitmapHeaderBytes + y * stored, wanted);
            // CreateBitmap copies the bits, so the rows and the locked block may go afterwards.
            bitmap = CreateBitmap(width, height, 1, static_cast<UINT>(bits), rows.data());
        }
    }
    GlobalUnlock(block);
    return bitmap;
}

// Builds the CF_PALETTE form in one of three ways: a reduced palette for 24 bits and more, the
// saved palette for indexed pixels, a grey ramp for the rest. Images below 8 bits have none.
HPALETTE RenderPalette()
{
    const ImagePlaneDescriptor& plane = g_clipboard.plane;
    if (plane.depth < 8)
        return nullptr;
    // LOGPALETTE ends in a one-entry array, so the storage is made large enough for 256 entries
    // behind it. CreatePalette copies them, and the vector can be dropped on return.
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    PALETTEENTRY* entries = palette->palPalEntry;
    palette->palVersion = 0x300;
    uint8_t table[256];
    int32_t noGamma = 0;
    ClipboardColourTable(table, &noGamma);
    // Each channel goes through the colour table, so the palette carries the same gamma choice as
    // the active image.
    auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
        entries[i].peRed = table[r];
        entries[i].peGreen = table[g];
        entries[i].peBlue = table[b];
        entries[i].peFlags = 0;
    };
    if (plane.depth >= 24) {
        palette->palNumEntries = kDeepPaletteEntries;
        // White first, so that the slots stay defined when no reduction palette can be chosen or
        // it is short: with 200 colours chosen, entries 200 to 225 remain white.
        for (int i = 0; i < kDeepPaletteEntries; ++i)
            entries[i] = PALETTEENTRY{255, 255, 255, 0};
        if (ChooseReductionPalette(&plane, 0x3000) == 0) {
            const uint8_t* chosen = GetReductionPalette();
            // A larger reduction palette is cut at the fixed entry count; 256 colours would lose
            // their last 30.
            const int count = std::min<int>(kDeepPaletteEntries, GetReductionPaletteSize());
            for (int i = 0; chosen != nullptr && i < count; ++i)
                set(i, chosen[i * 4], chosen[i * 4 + 1], chosen[i * 4 + 2]);
            FreeReductionPalette();
        }
    } else if (plane.type == kImageTypeIndexed) {
        palette->palNumEntries = 256;
        for (int i = 0; i < 256; ++i)
            set(i, g_clipboard.palette.entries[i][0], g_clipboard.palette.entries[i][1],
                g_clipboard.palette.entries[i][2]);
    } else {
        palette->palNumEntries = 256;
        for (int i = 0; i < 256; ++i)
            set(i, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    }
    return CreatePalette(palette);
}

// The copy and the bitmaps written for the system clipboard update the
// progress, which starts its clock; run outside any operation, they end it
// again, or a later update (the selection outline's, on the next repaint)
// would put up a progress window that nothing takes down.
struct EndOwnProgress {
    // Read when the object is made, so it must stand before the first progress update of its
    // function. Nested in a running operation it is false, and the outer operation keeps its
    // progress: the rendering at the end of a copy does not end the copy's own.
    bool own = !IsProgressRunning();
    EndOwnProgress() = default;
    EndOwnProgress(const EndOwnProgress&) = delete;
    EndOwnProgress& operator=(const EndOwnProgress&) = delete;
    ~EndOwnProgress()
    {
        if (own)
            UpdateProgress(kProgressEnd, 0);
    }
};

// Empties the clipboard, copies the clipped selection of the current plane into new pixels,
// records the command, removes the selection for a cut and at last publishes the result. The
// removal comes after the pixels are secured, so a failed copy leaves the picture untouched.
int16_t CutOrCopy(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command)
{
    const EndOwnProgress endProgress;
    // The old image goes first, so a command that fails further down leaves the engine clipboard
    // empty and not with its former content.
    ReleaseEngineClipboard();
    // With the engine clipboard empty this only claims the system clipboard.
    CopyImageToClipboard(image);

    ImagePlaneDescriptor& current = CurrentPlane(image);
    ShortRect area = current.selection;
    // The selection is clipped to the plane, since it may reach past the edges; with nothing left
    // inside, the command ends with a status.
    if (!area.IntersectWith(ShortRect(0, 0, current.width, current.height)))
        return kStatusOutOfMemory;
    const int16_t width = static_cast<int16_t>(area.right - area.left);
    const int16_t height = static_cast<int16_t>(area.bottom - area.top);
    ImagePlaneDescriptor plane;
    plane.Assign(current);
    // Assign also took over the number of the image's tiled pixels. It is cleared so that this
    // description cannot stand for them while it gets pixels of its own.
    plane.tmmImage = 0;
    // The place is kept in image coordinates: a plane at (40, 10) with a selection starting at (5,
    // 3) gives (45, 13). ComputePastePosition uses it to put the piece back where it came from.
    plane.origin = ShortPoint(static_cast<int16_t>(current.origin.x + area.left),
                              static_cast<int16_t>(current.origin.y + area.top));
    plane.width = width;
    plane.height = height;
    plane.selection = ShortRect(0, 0, width, height);

    uint8_t sourceMask = 0, clipboardMask = 0;
    ChannelMasks(GetOperationChannelCode(image, viewCode), &sourceMask, &clipboardMask);
    g_clipboard.paletteSaved = 0;
    // One channel of a deep plane is a grey picture by itself, so 24 or 32 bits become 8. Indexed
    // pixels keep their type and need the image's palette beside them, as their values are just
    // positions in it.
    if (clipboardMask == 129) {
        if (plane.depth > 23) {
            plane.depth = 8;
            plane.type = kImageTypeGrey;
        }
        if (plane.type == kImageTypeIndexed) {
            g_clipboard.palette = image->palette;
            g_clipboard.paletteSaved = 1;
        }
    }
    plane.planeMask = clipboardMask;
    // Rounded up to whole bytes, and computed after the depth is settled: 10 pixels at 1 bit take
    // (10 + 7) / 8 = 2 bytes.
    plane.rowBytes = (static_cast<int32_t>(plane.depth) * width + 7) / 8;
    if (AllocateImagePixels(&plane, 0, 0) <= 0)
        return kStatusOutOfMemory;
    // From here the clipboard holds the new pixels, so failures must end in
    // ReleaseEngineClipboard. Owner 0 repeats the number they were allocated under.
    g_clipboard.plane = plane;
    g_clipboard.owner = 0;

    const int16_t status = CopyPlaneRegion(&g_clipboard.plane, clipboardMask, ShortRect(0, 0, width, height),
                                           &current, sourceMask, area, 0, 1);
    // A failure or a Cancel leaves the pixels partly filled; they are dropped and not offered for
    // pasting.
    if (status != 0) {
        ReleaseEngineClipboard();
        return status;
    }
    // The record has to precede the removal. A cut replays as this copy followed by the removal's
    // own item; in the other order the replay would copy pixels that are already cleared.
    AppendClipboardRecord(image, viewCode, command);
    if (command == kCommandClipboardCut) {
        // A floating selection is removed by cancelling it; otherwise the selected pixels of the
        // layer itself are cleared.
        if (HasFloatImage(image))
            RunSelectionCommand(image, viewCode, kCommandCancelSelection);
        else
            ApplyOperationToLayer(image, viewCode, kLayerClearSelection);
    }
    // The main window already owns the system clipboard through the first call, so emptying it
    // again sends the notice to this very program. The flag makes ReleaseEngineClipboard ignore it
    // and must be cleared right after.
    g_clipboard.keep = 1;
    CopyImageToClipboard(image);
    g_clipboard.keep = 0;
    g_clipboard.plane.number = BasePlane(image).number;
    return 0;
}

// Ends a floating plane, sets the selection for the command, and builds the new plane in a local
// variable in the target's format. The image receives the plane after it has been filled, so a
// failure before that has just the local pixels to free.
int16_t Paste(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, int redraw)
{
    if (!HasEngineClipboard())
        return 0;
    const ImagePlaneDescriptor& was = CurrentPlane(image);
    // Taken before the floating plane is ended, because that changes which plane is current, and
    // moved into image coordinates, because the selection is relative to its plane.
    ShortRect remembered = was.selection;
    remembered.Offset(was.origin.x, was.origin.y);

    // A floating plane is ended first. A paste into or outside the selection
    // puts it down where it lies, so that a selection dragged there is the
    // selection pasted through (merged and dropped, it would leave the whole
    // picture selected, as lifting it did); a plain paste merges and drops it.
    if (HasFloatImage(image)) {
        if (command == kCommandClipboardPaste) {
            MergeFloatImage(image);
            DiscardFloatImage(image);
        } else {
            PlaceFloatLayer(image, viewCode);
        }
    }
    // Each exit below this point has to take the text down again with a null text.
    SetProgressTextById(static_cast<unsigned>(kCommandClipboardPaste));
    // The selection decides where the pasted plane shows: a plain paste selects everything, a
    // paste outside inverts the selection, and a paste into it needs no change.
    if (command == kCommandClipboardPaste)
        ApplySelectionMaskCommand(image, 0, kSelectAllCommand);
    else if (command == kCommandPasteOutsideSelection)
        ApplySelectionMaskCommand(image, 0, kInvertSelectionCommand);
    if (image->outlineShown != 0)
        DeactivateSelectionOutline(image);

    const ImagePlaneDescriptor& base = BasePlane(image);
    const ImagePlaneDescriptor& clip = g_clipboard.plane;
    ImagePlaneDescriptor plane;
    plane.Assign(clip);
    plane.tmmImage = 0;
    const int32_t xResolution = base.xResolution != 0 ? base.xResolution : 72;
    const int32_t yResolution = base.yResolution != 0 ? base.yResolution : 72;
    // The pixel count stays and the printed size follows the target: 300 pixels pasted into an
    // image of 300 pixels an inch measure 300 * 1440 / 300 = 1440 twips, whatever their size was
    // at the source.
    plane.widthTwips = clip.width * 1440 / xResolution;
    plane.heightTwips = clip.height * 1440 / yResolution;
    plane.xResolution = base.xResolution;
    plane.yResolution = base.yResolution;
    // The plane takes the form of the target, not of the clipboard; FillFloatLayerFromImage gets
    // both and bridges the difference. One channel with the mask is the starting point, and the
    // two colour views below override it.
    if (base.type == kImageTypeIndexed) {
        plane.depth = 8;
        plane.type = kImageTypeIndexed;
    } else if (base.depth == 1) {
        plane.depth = 1;
        plane.type = kImageTypeBitmap;
    } else {
        plane.depth = 8;
        plane.type = kImageTypeGrey;
    }
    plane.planeMask = 129;
    // The low byte of the view code is here the same number as the plane mask: 0x87 is 135, three
    // colour planes with the mask, and 0x8F is 143, four with the mask.
    if ((viewCode & 0xFF) == 0x87) {
        plane.planeMask = 135;
        plane.depth = 24;
        plane.type = kImageTypeRgb;
    } else if ((viewCode & 0xFF) == 0x8F) {
        plane.planeMask = 143;
        plane.depth = 32;
        plane.type = kImageTypeFourChannel;
    }
    plane.rowBytes = (static_cast<int32_t>(plane.depth) * plane.width + 7) / 8;
    plane.selection = ShortRect(0, 0, clip.width, clip.height);
    // Reserved under the image's serial, since the image is to own the plane; the failure path
    // must free with the same arguments.
    if (AllocateImagePixels(&plane, 1, image->serial) <= 0) {
        SetProgressText(nullptr);
        return kStatusOutOfMemory;
    }

    ShortRect at;
    if (command == kCommandClipboardPaste) {
        ComputePastePosition(&at, image, clip);
    } else {
        // The piece is centred on the remembered selection: one from 100 to 200 has its middle at
        // 150, and a clip 41 wide starts at 150 - 20 = 130. Just the left and top are used, so the
        // other two sides stay 0.
        const int cx = (remembered.left + remembered.right) / 2;
        const int cy = (remembered.top + remembered.bottom) / 2;
        at = ShortRect(static_cast<int16_t>(cx - clip.width / 2), static_cast<int16_t>(cy - clip.height / 2), 0, 0);
    }
    plane.origin = ShortPoint(at.left, at.top);

    // Entries past the palette's count repeat its first, so that pasted
    // colours never land on an entry the picture does not use.
    const int used = image->palette.count > 0 && image->palette.count <= 256 ? image->palette.count : 256;
    // Four bytes a colour, the fourth left at 0. With a count of 16, entries 16 to 255 repeat
    // entry 0; a count of 0 or above 256 is taken as 256.
    uint8_t targetPalette[1024] = {};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            targetPalette[i * 4 + k] = image->palette.entries[i < used ? i : 0][k];
    const int16_t status = FillFloatLayerFromImage(&plane, &clip, static_cast<uint8_t>(viewCode), targetPalette,
                                                   g_clipboard.paletteSaved ? &g_clipboard.palette : nullptr);
    // The image does not know the plane yet, so its pixels would be lost if they were not freed
    // here.
    if (status < 0) {
        FreeImagePixels(&plane, 1, image->serial);
        SetProgressText(nullptr);
        return status;
    }
    // The image takes over the pixels with this assignment, and currentPlane 2 makes CurrentPlane
    // return them from now on.
    image->planes[1] = plane;
    image->currentPlane = 2;
    const uint16_t source = command == kCommandClipboardPaste        ? kFloatPastedByPaste
                            : command == kCommandPasteIntoSelection ? kFloatPastedInto
                                                                    : kFloatPastedOutside;
    // The high byte tells which paste made the plane, the low byte its view: a paste into the
    // selection in view 0x87 stores 0x200 + 0x87 = 0x287.
    image->layerFlags = static_cast<uint16_t>(source + (viewCode & 0xFF));
    TmmJoinGroup(BasePlane(image).tmmImage, plane.tmmImage);
    ResetFloatImageControls();
    SetProgressText(nullptr);
    ResetSelectionOutline(image);
    // A replay passes 0 and leaves the repaint to others.
    if (redraw != 0)
        RefreshImageArea(nullptr);
    // A pasted plane is moved with a selection tool. A live paste also
    // makes the registry's rectangle selection current: a brush chosen in
    // the panel would otherwise take the next drag and paint over the piece.
    const int16_t tool = GetEffectiveToolId();
    // A tool of this set stays as chosen; any other gives way to tool 2.
    if (tool != 2 && tool != 3 && tool != 13 && tool != 14 && tool != 15) {
        if (redraw != 0)
            MakeRegisteredToolCurrent(kRectangleSelectionTool);
        SelectTool(2);
    }
    // Recorded last, so a paste that failed leaves no item in the journal.
    AppendClipboardRecord(image, viewCode, command);
    return 0;
}

// The body of a live clipboard command and of its replay. A copy only
// reads the picture: it takes no undo version (an Undo would give back
// nothing) and leaves the changed mark as it was. A cut's removal is an
// undo step and a journal item of its own (the layer clear, or the
// floating selection's delete), so its copy half takes none either; the cut
// marks the picture. A paste is taken under a version of the whole image,
// rolled back when it fails; with nothing to paste it is no change at all.
int16_t RunClipboardTransferUnderUndo(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, int redraw)
{
    if (command == kCommandClipboardCopy || command == kCommandClipboardCut) {
        const int16_t status = EngineClipboardTransfer(image, viewCode, command, redraw);
        // A failed or cancelled cut does not mark the picture, as CutOrCopy then returned before
        // its removal step.
        if (status == 0 && command == kCommandClipboardCut)
            image->changed = 1;
        return status;
    }
    // Paste makes this test too, but here it must come before the version is saved, or an empty
    // paste would leave an undo step that changes nothing.
    if (!HasEngineClipboard())
        return 0;
    const int16_t saved = SaveUndoWholeImage(image, 0, static_cast<uint8_t>(viewCode), 1);
    if (saved != 0)
        return saved;
    const int16_t status = EngineClipboardTransfer(image, viewCode, command, redraw);
    // Paste may have merged a floating plane or changed the selection before it failed, so freeing
    // its new pixels is not enough and the saved version is put back.
    if (status != 0) {
        RollBackToSavedVersion(image);
        return status;
    }
    image->changed = 1;
    return 0;
}

} // namespace

// The reference is to the live clipboard: its contents change with the next cut, copy or release,
// so callers should not hold on to the tiled image number.
const EngineClipboardImage& GetEngineClipboard() { return g_clipboard; }

bool HasEngineClipboard() { return g_clipboard.plane.tmmImage > 0; }

void ReleaseEngineClipboard()
{
    // Safe to call on an empty clipboard, which is what makes it usable at the start of each
    // refill.
    if (g_clipboard.keep != 0 || !HasEngineClipboard())
        return;
    // The owner differs by origin: 0 after a cut or copy, the record's serial after a bitmap taken
    // from the system clipboard.
    FreeImagePixels(&g_clipboard.plane, 0, g_clipboard.owner);
    g_clipboard.plane.tmmImage = 0;
    g_clipboard.plane.number = 0;
    g_clipboard.owner = 0;
    // With this cleared, a CF_DIB on the system clipboard counts as another program's. The saved
    // palette needs no reset, because each refill sets paletteSaved anew.
    g_clipboard.owning = 0;
}

int16_t RunEngineClipboardCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command)
{
    // A command outside the clipboard group is ignored without a report.
    if (image == nullptr || ClipboardOperation(command) == 0)
        return 0;
    const int16_t status = RunClipboardTransferUnderUndo(image, viewCode, command, 1);
    if (status != 0 && status != kStatusAlreadyReported)
        ReportErrorCode(status, status);
    return status;
}

// Carries out the transfer and nothing around it: undo versions, the changed mark and error
// reports are left to the caller.
int16_t EngineClipboardTransfer(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, int redraw)
{
    if (image == nullptr)
        return 0;
    switch (command) {
    case kCommandClipboardCut:
    case kCommandClipboardCopy: return CutOrCopy(image, viewCode, command);
    case kCommandClipboardPaste:
    case kCommandPasteIntoSelection:
    case kCommandPasteOutsideSelection: return Paste(image, viewCode, command, redraw);
    default: return 0;
    }
}

// The argument is not read; what is published comes from g_clipboard, which therefore has to be
// filled first.
int CopyImageToClipboard(ImageDescriptorRecord*)
{
    HWND owner = vl::platform::GetMainWindow();
    // Opening fails while another window holds the clipboard open; its content and the owning flag
    // then stay as they were.
    if (!OpenClipboard(owner))
        return 0;
    EmptyClipboard();
    // Once set, the block belongs to the system and must not be freed here. An empty engine
    // clipboard renders null, and the system clipboard is left empty.
    if (HANDLE dib = RenderClipboardFormat(CF_DIB)) {
        SetClipboardData(CF_DIB, dib);
        // The other forms are made only when someone asks for them, which
        // needs a window to ask.
        if (owner != nullptr) {
            // A null handle promises the format; Windows asks the owner window for it with
            // WM_RENDERFORMAT, which leads to RenderRequestedFormat.
            SetClipboardData(CF_BITMAP, nullptr);
            // The same limit as in RenderPalette, so no palette is promised that could not be
            // made.
            if (g_clipboard.plane.depth >= 8)
                SetClipboardData(CF_PALETTE, nullptr);
        }
    }
    CloseClipboard();
    // Set even when no bitmap was rendered, since the emptied clipboard is this program's claim
    // too.
    g_clipboard.owning = 1;
    return 1;
}

HANDLE RenderClipboardFormat(UINT format)
{
    if (!HasEngineClipboard())
        return nullptr;
    const EndOwnProgress endProgress;
    switch (format) {
    case CF_DIB: return WriteClipboardBmp(kDibOptions);
    case CF_BITMAP: {
        // The block is a middle step: BitmapFromBlock copies its rows into the bitmap, so it is
        // freed whether or not a bitmap came out.
        HGLOBAL block =
            WriteClipboardBmp(g_clipboard.plane.depth > 23 ? kBitmapReduceOptions : kBitmapOptions);
        if (block == nullptr)
            return nullptr;
        HBITMAP bitmap = BitmapFromBlock(block);
        GlobalFree(block);
        return bitmap;
    }
    case CF_PALETTE: return RenderPalette();
    default: return nullptr;
    }
}

// While answering WM_RENDERFORMAT the clipboard is already open for the requester, so it is set
// without being opened here. If rendering fails, the promise is left unanswered.
void RenderRequestedFormat(UINT format)
{
    if (HANDLE data = RenderClipboardFormat(format))
        SetClipboardData(format, data);
}

// Windows can derive CF_BITMAP and CF_PALETTE from a CF_DIB, so one form is enough to leave
// behind.
void RenderAllFormats() { RenderRequestedFormat(CF_DIB); }

int16_t LoadClipboardDib(ImageDescriptorRecord* image, HGLOBAL block)
{
    if (image == nullptr || block == nullptr)
        return kStatusOutOfMemory;
    const size_t size = GlobalSize(block);
    // GlobalSize gives 0 for an invalid or discarded block; the upper limit keeps the size within
    // 31 bits.
    if (size == 0 || size > 0x7FFFFFFF)
        return kStatusNotSupported;
    if (AttachCodecMemoryStream(block, static_cast<uint32_t>(size)) == nullptr)
        return kStatusOutOfMemory;
    image->fileType = kFileTypeBmpCode;
    image->formatOptions = static_cast<int32_t>(kDibReadOptions);
    // Opening reads the header and allocates, reading then fills the pixels. A negative status is
    // a failure; positive ones are passed over and come back as 0.
    int16_t status = OpenImageAndAllocate(image);
    if (status >= 0)
        status = ReadOpenedImage(image);
    // Reading never grows the stream: the block comes back as it was.
    DetachCodecMemoryStream();
    // Allocation may have succeeded before the reading failed, so the pixels are given back here
    // under the serial they were reserved with.
    if (status < 0 && image->planes[0].tmmImage > 0)
        FreeImagePixels(&image->planes[0], 0, image->serial);
    return status < 0 ? status : 0;
}

bool ClipboardOffersForeignDib() { return g_clipboard.owning == 0 && IsClipboardFormatAvailable(CF_DIB); }

int16_t PasteImageFromClipboard()
{
    ImageDescriptorRecord* record = AllocateImageDescriptor();
    if (record == nullptr)
        return kStatusOutOfMemory;
    // The record is made before this, so that no exit for lack of memory has an open clipboard to
    // close.
    if (!OpenClipboard(vl::platform::GetMainWindow())) {
        FreeImageDescriptor(record);
        return kStatusOutOfMemory;
    }
    int16_t status = 0;
    if (IsClipboardFormatAvailable(CF_DIB)) {
        HANDLE dib = GetClipboardData(CF_DIB);
        // The handle remains the clipboard's: it is read while the clipboard is open and is not
        // freed.
        status = dib != nullptr ? LoadClipboardDib(record, dib) : kStatusOutOfMemory;
        // The engine clipboard is replaced after a complete read, so a bitmap that cannot be read
        // does not cost the user the previous image.
        if (status >= 0)
            TakeImageIntoEngineClipboard(record);
    }
    CloseClipboard();
    // After a successful take the record no longer names the pixels, so freeing it leaves them
    // with the clipboard.
    FreeImageDescriptor(record);
    return status;
}

void TakeImageIntoEngineClipboard(ImageDescriptorRecord* record)
{
    // This must precede the assignment, which would otherwise overwrite the number of the old
    // pixels and lose them. It also clears owning, so the same foreign bitmap still counts as
    // foreign at the next paste.
    ReleaseEngineClipboard();
    g_clipboard.plane = record->planes[0];
    g_clipboard.plane.origin = ShortPoint(0, 0);
    g_clipboard.plane.selection = ShortRect(0, 0, record->planes[0].width, record->planes[0].height);
    // The pixels stay reserved under the record's serial; releasing them under 0 would not match.
    g_clipboard.owner = record->serial;
    g_clipboard.paletteSaved = record->type == kImageTypeIndexed ? 1 : 0;
    if (g_clipboard.paletteSaved)
        g_clipboard.palette = record->palette;
    // The pixels now have one holder, the clipboard.
    record->planes[0].tmmImage = 0;
}

int16_t AppendClipboardRecord(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command)
{
    auto* journal = image != nullptr ? static_cast<JournalOperationRecord*>(image->journal) : nullptr;
    const uint16_t operation = ClipboardOperation(command);
    // An image without a journal, or one not recording, counts as success: there is nothing to
    // append.
    if (journal == nullptr || !journal->IsRecording() || operation == 0)
        return 0;
    return journal->AddOperation(viewCode, kJournalClipboard, operation, 0, nullptr) == 0 ? 0 : -1;
}

int16_t ReplayClipboardRecord(ImageDescriptorRecord* image, uint16_t viewCode, uint16_t operation)
{
    // Indexed by operation number, with a placeholder at 0. Operation 1 is a copy even if a cut
    // made it, as the removal has its own item.
    static constexpr int16_t kCommands[] = {0, kCommandClipboardCopy, kCommandClipboardPaste,
                                            kCommandPasteIntoSelection, kCommandPasteOutsideSelection};
    if (image == nullptr)
        return 0;
    // Guards the table below; an unknown operation is refused before the image is touched.
    if (operation < 1 || operation > 4)
        return RefuseJournalItem(kJournalClipboard, operation);
    return RunClipboardTransferUnderUndo(image, viewCode, kCommands[operation], 0);
}

void ComputePastePosition(ShortRect* out, const ImageDescriptorRecord* image, const ImagePlaneDescriptor& plane)
{
    const ShortRect own(plane.origin.x, plane.origin.y, static_cast<int16_t>(plane.origin.x + plane.width),
                        static_cast<int16_t>(plane.origin.y + plane.height));
    *out = own;
    const ImageWindowRecord* window = FindImageWindowForImage(image);
    // Besides a missing window this rejects a zoom of zero or less, which the divisions below
    // could not take. The piece then keeps its own place.
    if (window == nullptr || window->zoomNumerator <= 0 || window->zoomDenominator <= 0)
        return;
    // The visible part is turned into image pixels, left and top rounded down, right and bottom
    // up, so that partly shown pixels count. At zoom 2 to 1, 101 to 301 becomes 50 to 151. The
    // 64-bit type leaves room for the products.
    const int64_t n = window->zoomNumerator, d = window->zoomDenominator;
    const int64_t left = window->visible.left * d / n;
    const int64_t top = window->visible.top * d / n;
    const int64_t right = (window->visible.right * d + n - 1) / n;
    const int64_t bottom = (window->visible.bottom * d + n - 1) / n;
    // Any overlap is enough to stay; rectangles that merely touch at an edge do not overlap.
    if (own.left < right && own.right > left && own.top < bottom && own.bottom > top)
        return;
    // With 50 to 151 visible and a plane 40 wide the left side is 50 + 50 - 20 = 80.
    const int64_t x = left + (right - left) / 2 - plane.width / 2;
    const int64_t y = top + (bottom - top) / 2 - plane.height / 2;
    *out = ShortRect(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + plane.width),
                     static_cast<int16_t>(y + plane.height));
}

int16_t CopyPlaneRegion(ImagePlaneDescriptor* destination, uint8_t destinationMask, const ShortRect& destinationRect,
                        const ImagePlaneDescriptor* source, uint8_t sourceMask, const ShortRect& sourceRect,
                        uint8_t maskFill, int progress)
{
    const int planes = std::popcount(static_cast<unsigned>(sourceMask));
    // Counts are compared, not the bits: 130 and 129 both name two planes, and that is how a
    // middle channel becomes the grey one.
    if (destination == nullptr || source == nullptr || planes == 0 ||
        planes != std::popcount(static_cast<unsigned>(destinationMask)))
        return kStatusOutOfMemory;
    const int width = std::min(sourceRect.right - sourceRect.left, destinationRect.right - destinationRect.left);
    const int height = std::min(sourceRect.bottom - sourceRect.top, destinationRect.bottom - destinationRect.top);
    if (width <= 0 || height <= 0)
        return 0;
    int rows = 8;
    // The band is halved until it fits in 65536 bytes: four planes of 5000 pixels need 160000 for
    // 8 rows, 80000 for 4 and 40000 for 2, so 2 are taken. A very wide region ends at one row even
    // if that is larger.
    while (planes * rows * width > 65536 && rows > 1)
        rows /= 2;
    // Four bytes a pixel at most, whatever the view.
    const uint32_t bytes = static_cast<uint32_t>(std::max(planes, 4)) * rows * width;
    // One buffer serves both sides: it is bound to the source to read a band and to the
    // destination to write it. The scoped object releases it on each return.
    ScopedTmmRegionBuffer buffer(source->tmmImage, bytes, kRegionStoredLayout);
    if (!buffer)
        return kStatusOutOfMemory;
    const uint8_t fill = maskFill == 0x80 ? 255 : 0;
    // The last band may be smaller: a height of 10 goes in bands of 8 and 2.
    for (int done = 0; done < height; done += rows) {
        const int band = std::min(rows, height - done);
        // Refilled for each band, so that bytes the read does not touch hold the fill value and
        // not the previous band.
        std::memset(buffer->data, fill, buffer->size);
        // After the first band the buffer is still bound to the destination, so it has to be
        // turned back before reading.
        if (RebindTmmRegionBuffer(buffer.get(), source->tmmImage) < 0)
            return kStatusOutOfMemory;
        buffer->requestedPlanes = sourceMask;
        SetTmmRegionRect(buffer.get(), sourceRect.left, sourceRect.top + done, sourceRect.left + width,
                         sourceRect.top + done + band);
        if (ReadTmmRegion(buffer.get()) < 0)
            return kStatusOutOfMemory;
        if (RebindTmmRegionBuffer(buffer.get(), destination->tmmImage) < 0)
            return kStatusOutOfMemory;
        // The pixels stay in the buffer while the mask changes; what was read as plane 132 of the
        // source is written as plane 129 of the destination.
        buffer->requestedPlanes = destinationMask;
        SetTmmRegionRect(buffer.get(), destinationRect.left, destinationRect.top + done,
                         destinationRect.left + width, destinationRect.top + done + band);
        buffer->rows = static_cast<int16_t>(band);
        buffer->columns = static_cast<int16_t>(width);
        if (WriteTmmRegion(buffer.get()) < 0)
            return kStatusOutOfMemory;
        // The percentage counts the rows before this band: a height of 10 reports 0 and then 80. A
        // Cancel comes after the band is written and leaves the destination partly filled, which
        // the caller has to discard.
        if (progress != 0 &&
            UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(int64_t{done} * 100 / height)) ==
                kStatusAlreadyReported)
            return kStatusAlreadyReported;
    }
    return 0;
}
