#include "imagedoc/ImageCommandExecutor.h"

#include "imagedoc/EngineClipboard.h"
#include "imagedoc/ImageViewCore.h"
#include "imagedoc/SelectionCommands.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ColorPaletteSync.h"
#include "model/ImageDocumentCalls.h"
#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "model/WindowPixelLayout.h"
#include "operations/geometry/LayerOperations.h"
#include "prefs/PreferencesBlock.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/CapturedPattern.h"
#include "tools/FloatingLayer.h"
#include "tools/PaintEngine.h"
#include "tools/PendingToolAction.h"
#include "tools/TextEditBox.h"
#include "tools/SelectionByColour.h"

namespace {


ImagePlaneDescriptor& BasePlane(ImageDescriptorRecord* image)
{
    return image->type == kImageTypeRgbPlane2 ? image->planes[1] : image->planes[0];
}

// The undo versions of an inactive image go to the newest end of the
// purgeable list, so that the tiled memory drops those of the images in
// use last.
void RequeueVersion(int16_t handle)
{
    TmmUnmarkPurgeable(handle);
    TmmMarkPurgeable(handle);
}

// An indexed base plane takes thresholded writes: a blend through the mask
// would weigh palette entry numbers, making colours that have nothing to do
// with either pixel. Every other plane blends through the mask.
void MaskBlendingFollowsImage(ImageDescriptorRecord* image)
{
    const ImagePlaneDescriptor& base = BasePlane(image);
    SetSmoothMaskBlend(base.depth == 8 && base.type == kImageTypeIndexed ? 0 : 1);
}

void WindowActivated(ImageWindowRecord* window)
{
    ImageDescriptorRecord* image = window->image;
    PrepareWindowPalette(window);
    SyncColorPalettesWithImage(window);
    MaskBlendingFollowsImage(image);
    if (window != GetDefaultImageWindow()) {
        AllocateSelectionOutline(image);
        if (image->outlineShown != 0)
            ResetSelectionOutline(image);
    }
    SetActiveImageWindow(window);
}

void WindowDeactivated(ImageWindowRecord* window)
{
    ImageDescriptorRecord* image = window->image;
    const int16_t current = BasePlane(image).tmmImage;
    if (current > 0) {
        const int16_t older = TmmGetCloneSource(current);
        if (older > 0)
            RequeueVersion(older);
        // Each newer version once; a broken chain cannot loop.
        int16_t newer = TmmGetClone(current);
        for (int guard = 0; newer > 0 && guard < 4096; ++guard) {
            RequeueVersion(newer);
            newer = TmmGetClone(newer);
        }
    }
    EraseSelectionOutline(window);
    if (window != GetDefaultImageWindow())
        FreeSelectionOutline(image);
    if (HasToolHelper())
        FinishToolHelper();
}

void WindowClosed(ImageWindowRecord* window)
{
    PaintEngineHandleMessage(window, kPaintEngineWindowClosing, 0, 0, 0);
    if (HasToolHelper())
        FinishToolHelper();
    if (GetActiveImageWindow() == window)
        SetActiveImageWindow(nullptr);
}


ImagePlaneDescriptor& CurrentPlane(ImageDescriptorRecord* image)
{
    return image->currentPlane >= 2 ? image->planes[1] : BasePlane(image);
}

void ZoomedSizeFromImage(ImageWindowRecord* window)
{
    const ImageDescriptorRecord* image = window->image;
    if (window->zoomDenominator == 0)
        return;
    window->zoomedWidth = static_cast<int32_t>(int64_t{image->width} * window->zoomNumerator / window->zoomDenominator);
    window->zoomedHeight = static_cast<int32_t>(int64_t{image->height} * window->zoomNumerator / window->zoomDenominator);
}

void ApplyViewCode(ImageWindowRecord* window, uint8_t low)
{
    window->viewMask = static_cast<uint16_t>((window->viewMask & 0xFF00) | low);
    PrepareWindowPalette(window);
    SyncColorPalettesWithImage(window);
    UpdateAllImageViews(window);
}

int16_t UndoOrRedo(ImageWindowRecord* window, int16_t code)
{
    ImageDescriptorRecord* image = window->image;
    // Text still being typed is stored first, as a press elsewhere would
    // store it: Undo then takes the typing back. Left open, the box would
    // commit later into whatever object the step brought back selected.
    textlayer::CommitTextEditOfImage(image);
    if (code == kCommandUndo ? !CanUndo(image) : !CanRedo(image))
        return 0;
    const ImagePlaneDescriptor before = BasePlane(image);
    const int16_t type = image->type;
    const uint8_t low = static_cast<uint8_t>(window->viewMask);
    const uint16_t paletteTag = image->palette.tag;
    ShortRect area;
    if (SwitchUndoVersion(image, &area, code) != 0)
        return 0;
    const uint8_t next = image->currentPlane >= 2 ? static_cast<uint8_t>(image->layerFlags) : low;
    if (HasSelectionOutline(image))
        ResetSelectionOutline(image);
    const ImagePlaneDescriptor& after = BasePlane(image);
    const bool sameKind = after.depth == before.depth && image->type == type && after.type == before.type;
    // A palette given back (an indexed picture's colours edited) is the one
    // the screen and the colour palettes show again, and what the palette
    // commands start from.
    if (sameKind && image->palette.tag != paletteTag) {
        PrepareWindowPalette(window);
        SyncColorPalettesWithImage(window);
    }
    if (sameKind && after.width == before.width && after.height == before.height) {
        // A pasted plane back in front: its discard follows the display
        // flags as they are now.
        if (IsPastedFloatImage(image))
            CacheSelectionDisplayFlags();
        if (next != low)
            ApplyViewCode(window, next);
        RefreshImageArea(&area);
    } else if (sameKind) {
        ZoomedSizeFromImage(window);
        if (next != low)
            ApplyViewCode(window, next);
        UpdateAllImageViews(window);
    } else {
        window->viewMask = WithViewedPlanes(window->viewMask, AllPlanesViewCode(after.depth));
        PrepareWindowPalette(window);
        SyncColorPalettesWithImage(window);
        // The window stays active, so nothing else tells the masked writes
        // that the picture went to or from palette colours.
        MaskBlendingFollowsImage(image);
        UpdateAllImageViews(window);
    }
    if (auto* journal = static_cast<JournalOperationRecord*>(image->journal); journal != nullptr && journal->IsRecording()) {
        if (code == kCommandUndo)
            journal->MarkNewestRecordUndone();
        else
            journal->ClearOldestUndoneMark();
    }
    return 0;
}

int16_t Crop(ImageWindowRecord* window)
{
    ImageDescriptorRecord* image = window->image;
    // The text objects are cropped with the picture; text still being
    // typed joins them first.
    textlayer::CommitTextEditOfImage(image);
    // A moved selection is put down first: the crop keeps what it shows
    // rather than dropping the floating pixels and keeping what lies under.
    // It is put down as the place-and-select command, an undo step and
    // journal item of its own: the crop's item alone would replay over the
    // floating selection and drop it, and Undo of the crop and of the
    // command before it must each mark their own item.
    if (HoldsMovedSelection(image)) {
        const int16_t placed = RunFloatImageCommand(image, window->viewMask, kCommandPlaceAndSelect, ShortPoint());
        if (placed != 0)
            return placed;
    }
    SetProgressTextById(static_cast<unsigned>(kCommandCrop));
    const ShortRect kept = CurrentPlane(image).selection;
    const int16_t status = ApplyOperationToLayer(image, window->viewMask, kLayerCropToSelection);
    if (status == 0) {
        // The text objects over the picture are cropped with it.
        ClipTextObjectsToRect(image, kept);
        ZoomedSizeFromImage(window);
        UpdateAllImageViews(window);
    }
    SetProgressText(nullptr);
    return status;
}

void LiftSelection(ImageWindowRecord* window)
{
    ImageDescriptorRecord* image = window->image;
    if (SaveUndoRegion(image, 0, static_cast<uint8_t>(window->viewMask | 0x80), 1) != 0)
        return;
    const ShortRect was = BasePlane(image).selection;
    const uint32_t colour = GetPaintColorForImage(image, window->viewMask, 0);
    FloatSelection(image, window->viewMask, kFloatSelectionCut, colour);
    ApplySelectionMaskCommand(image, window->viewMask, kSelectAllCommand);
    RefreshImageArea((GetSelectionDisplayFlags() & 1) != 0 ? nullptr : &was);
    image->changed = 1;
}

uint8_t SeparatePlaneBit(int16_t code, int16_t first) { return static_cast<uint8_t>(0x10 << (code - first)); }

int16_t SelectByColour(ImageWindowRecord* window, int16_t code)
{
    ImageDescriptorRecord* image = window->image;
    if (!HasSelectionOutline(image))
        return 0;
    ShortRect area = CurrentPlane(image).selection;
    area.Offset(CurrentPlane(image).origin.x, CurrentPlane(image).origin.y);
    int wholeImage = 0;
    const int16_t status = RunColourSelectionUnderUndo(image, window->viewMask, code, &area, &wholeImage);
    if (status != 0)
        return status;
    AppendOperationRecord(image, window->viewMask, code, nullptr); // a failed append leaves it unjournaled
    image->changed = 1;
    // The redraw after a floating-plane change is a repaint of the image.
    if (wholeImage != 0) {
        RefreshImageArea(nullptr);
        return 0;
    }
    area.UnionWith(BasePlane(image).selection);
    RefreshImageArea(&area);
    return 0;
}

int16_t LoadMaskFromPlane(ImageWindowRecord* window, int16_t code)
{
    ImageDescriptorRecord* image = window->image;
    const int16_t saved = SaveUndoRegion(image, code, 0x80, 1);
    if (saved < 0)
        return saved;
    if (HasFloatImage(image))
        RunFloatImageCommand(image, window->viewMask, kCommandPlaceAndCancel, ShortPoint());
    ImagePlaneDescriptor& base = BasePlane(image);
    const int16_t status = FillAndCopyPlane(&base, 0x80, &base, SeparatePlaneBit(code, 5091), 0);
    if (status < 0) {
        RollBackToSavedVersion(image);
        return status;
    }
    image->changed = 1;
    ResetSelectionOutline(image);
    RefreshImageArea(nullptr);
    return status;
}

int16_t SaveMaskToPlane(ImageWindowRecord* window, int16_t code)
{
    ImageDescriptorRecord* image = window->image;
    const uint8_t bit = SeparatePlaneBit(code, 5094);
    const int16_t saved = SaveUndoRegion(image, code, bit, 1);
    if (saved < 0)
        return saved;
    const int16_t status = FillAndCopyPlane(&BasePlane(image), bit, &CurrentPlane(image), 0x80, 0);
    if (status < 0) {
        RollBackToSavedVersion(image);
        return status;
    }
    image->changed = 1;
    return status;
}

} // namespace

int16_t RunImageCommand(ImageWindowRecord* window, int16_t code)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    SetCommandWindow(window);
    ImageDescriptorRecord* image = window->image;
    const uint16_t view = window->viewMask;
    // Clear acts on a selected text object alone and leaves the pixels.
    if (code == kCommandClear && HasSelectedTextObject(image)) {
        DeleteSelectedTextObject(image, code);
        return 0;
    }
    switch (code) {
    case kCommandUndo:
    case kCommandRedo: return UndoOrRedo(window, code);
    case 5042:
    case 5043:
    case 5044: {
        SetProgressTextById(static_cast<unsigned>(code));
        const int16_t status = RunEngineClipboardCommand(image, view, code);
        if (code == 5044)
            SetProgressText(nullptr);
        // The band copy reports as it goes; the command ends the operation,
        // which takes down the window a long copy brought up.
        UpdateProgress(kProgressEnd, 0);
        return status;
    }
    case 5052:
    case 5059: {
        const int16_t status = RunEngineClipboardCommand(image, view, code);
        UpdateProgress(kProgressEnd, 0);
        return status;
    }
    case kCommandClear: {
        if (window == GetDefaultImageWindow())
            return 0;
        const int16_t status = HasFloatImage(image) ? RunSelectionCommand(image, view, kCommandCancelSelection)
                                                    : ApplyOperationToLayer(image, view, kLayerClearSelection);
        // A clear that was cancelled, refused its undo version or failed has
        // gone back to the picture as it was: it leaves no mark, as it
        // leaves no step for Undo to take the mark away with.
        if (status == 0)
            image->changed = 1;
        return status;
    }
    case kCommandFloatPlace:
    case kCommandPlaceAndCancel:
    case kCommandPlaceAndSelect: {
        // A floating plane keeps its selection in its own coordinates: the
        // point where it lies is that selection's corner in the image.
        const ImagePlaneDescriptor& current = CurrentPlane(image);
        const ShortPoint at(static_cast<int16_t>(current.origin.x + current.selection.left),
                            static_cast<int16_t>(current.origin.y + current.selection.top));
        return RunFloatImageCommand(image, view, code, at);
    }
    case kCommandCancelSelection:
    case kCommandFeatherSelection:
    case kCommandSelectionBorder:
    case kCommandSelectNoneAll: return RunSelectionCommand(image, view, code);
    case kCommandCrop: return Crop(window);
    case kCommandSelectAll:
    case 5380:
        if (image->type != 5 && window != GetDefaultImageWindow())
            RunSelectionCommand(image, view, kCommandSelectAll);
        return 0;
    case 5058: LiftSelection(window); return 0;
    case kCommandCapturePattern: CapturePatternFromSelection(BasePlane(image)); return 0;
    case kCommandInvertSelection:
        if (HasSelectionOutline(image)) {
            RunSelectionCommand(image, view, kCommandInvertSelection);
            if ((view & 0x200) != 0)
                RefreshImageArea(nullptr);
        }
        return 0;
    case kCommandRepaintSelectionBounds: {
        ShortRect bounds;
        if (GetSelectionBounds(image, &bounds))
            RefreshImageArea(&bounds);
        return 0;
    }
    case 5087:
    case 5088:
    case 5089: return SelectByColour(window, code);
    case 5091:
    case 5092:
    case 5093: return LoadMaskFromPlane(window, code);
    case 5094:
    case 5095:
    case 5096: return SaveMaskToPlane(window, code);
    case kNoticeWindowActivated: WindowActivated(window); return 0;
    case kNoticeWindowDeactivated: WindowDeactivated(window); return 0;
    case kNoticeWindowClosed:
        // The record goes after this notice.
        WindowClosed(window);
        SetCommandWindow(nullptr);
        return 0;
    default:
        if ((code >= 5130 && code <= 5144) || code == 5162 || code == 5163 || (code >= 5170 && code <= 5173))
            return ApplyOperationToLayer(image, view, code);
        return 0;
    }
}

