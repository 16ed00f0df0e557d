// The image document's Edit menu: undo and redo, the clipboard, clear and
// crop, the crop tool, the selection commands, the floating plane's blend
// controls and the text objects, with the rules that enable them.
#include <new>

#include "imagedoc/ClipboardContent.h"
#include "imagedoc/EngineClipboard.h"
#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/SelectionCommands.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/CommandUiState.h"
#include "model/FileFormatCalls.h"
#include "model/ImageToolCalls.h"
#include "model/MediaFile.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "operations/panels/FloatImageControlsDialog.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dialogs.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditingTool.h"
#include "tools/ImageCommandDispatch.h"
#include "tools/SelectionPointList.h"
#include "tools/ToolRegistry.h"
#include "tools/ViewDispatchTool.h"

namespace {

constexpr int16_t kCropTool = 29;
constexpr int16_t kPolygonTool = 3;
constexpr int16_t kNewSelection = 1;
// Paste-from-file reads the whole file at its preferred resolution.
constexpr int kPreferredResolution = 1;
// "Velluna does not know how to open this file."
constexpr UINT kCannotOpenFileString = 7031;

// The window shows image planes: none of the separate planes (bits 4 to 7)
// alone, or at least one colour channel (bits 0 to 3).
bool PlanesShown(const ImageWindowRecord* window)
{
    return window != nullptr && ((window->viewMask & 0xF0) == 0 || (window->viewMask & 0x0F) != 0);
}

bool ChannelShown(const ImageWindowRecord* window) { return window != nullptr && (window->viewMask & 0x0F) != 0; }

// The blend controls as a fresh paste has them; whether they act stays as
// the user left it.
void ResetBlendControlsForPaste()
{
    const int32_t active = GetFloatImageControls().active;
    ResetFloatImageControls();
    GetFloatImageControls().active = active;
}

void MakeImageClipboardCurrent()
{
    if (auto* content = new (std::nothrow) ImageClipboardContent)
        content->MakeCurrent();
}

} // namespace

// ---- Command bodies ---------------------------------------------------------------------

void ImageDocumentData::RunEngineCommand(int16_t code)
{
    RefreshImageWindow();
    ExecuteImageCommand(imageWindow_, code);
}

void ImageDocumentData::RunDispatchedCommand(int16_t code)
{
    RefreshImageWindow();
    DispatchImageCommand(imageWindow_, code);
}

void ImageDocumentData::Cut()
{
    RefreshImageWindow();
    MakeImageClipboardCurrent();
    ExecuteImageCommand(imageWindow_, kCommandClipboardCut);
}

void ImageDocumentData::Copy()
{
    RefreshImageWindow();
    MakeImageClipboardCurrent();
    ExecuteImageCommand(imageWindow_, kCommandClipboardCopy);
}

void ImageDocumentData::PasteWithImport()
{
    // A CF_DIB this program put there is the engine clipboard's own image:
    // taking it in again would only lose its place and palette.
    if (ClipboardOffersForeignDib()) {
        ReleaseEngineClipboard();
        PasteImageFromClipboard();
    }
    Paste();
}

void ImageDocumentData::Paste()
{
    RefreshImageWindow();
    ExecuteImageCommand(imageWindow_, kCommandClipboardPaste);
    ResetBlendControlsForPaste();
}

void ImageDocumentData::PasteThreeQuarters() { PasteAtOpacity(75); }

void ImageDocumentData::PasteOneQuarter() { PasteAtOpacity(25); }

void ImageDocumentData::PasteAtOpacity(uint16_t opacity)
{
    Paste();
    GetFloatImageControls().opacity = opacity;
    // The opacity goes into the journal after the paste, as the blend
    // controls dialog puts its settings there, so that a replay puts the
    // layer down as it was shown rather than at full strength.
    if (imageWindow_ != nullptr && HasFloatImage(imageWindow_->image))
        AppendFloatControlsRecord(imageWindow_->image, imageWindow_->viewMask);
}

void ImageDocumentData::PasteIntoSelection()
{
    RefreshImageWindow();
    if (!HasEngineClipboard())
        PasteImageFromClipboard();
    ExecuteImageCommand(imageWindow_, kCommandPasteIntoSelection);
}

void ImageDocumentData::PasteOutsideSelection()
{
    RefreshImageWindow();
    if (!HasEngineClipboard())
        PasteImageFromClipboard();
    ExecuteImageCommand(imageWindow_, kCommandPasteOutsideSelection);
}

void ImageDocumentData::PasteFromFile()
{
    RefreshImageWindow();
    MediaFile* entry = NewImageEntry("");
    if (entry == nullptr)
        return;
    if (ChooseImageFileForMediaEntry(entry) == 0) {
        delete entry;
        return;
    }
    const unsigned toldBefore = vl::platform::UserToldCount();
    JournalDocument* journal = MakeJournalDocumentForEntry(entry);
    ImageDescriptorRecord* copy = nullptr;
    if (journal != nullptr && journal->LoadImageAndReplay(nullptr, kPreferredResolution, nullptr) >= 0)
        copy = JournalDocument::CloneImageRecord(journal->GetImage());
    if (copy != nullptr) {
        // The copy's pixels go to the engine clipboard, which keeps them
        // under the copy's serial; the record itself is not needed.
        TakeImageIntoEngineClipboard(copy);
        FreeImageDescriptor(copy);
        Paste();
    } else if (vl::platform::UserToldCount() == toldBefore) {
        // The open dialog also takes sounds and movies, which hold no
        // picture; a read that failed without a word is said here.
        AfxMessageBox(kCannotOpenFileString, MB_OK, 0);
    }
    delete journal;
    delete entry;
}

void ImageDocumentData::ChooseCropTool()
{
    RefreshImageWindow();
    // The registry's crop tool becomes current, as when the panel's crop
    // cell is chosen: it takes the mouse from a panel tool (a brush would
    // paint the drag meant for the frame), and the panel's tools grid shows
    // the crop cell instead of the brush. Without a registered crop tool no
    // tool stays current.
    MakeRegisteredToolCurrentOrRelease(kCropToolId);
    SelectTool(kCropTool);
    SetImageMouseMode(kCropTool);
}

void ImageDocumentData::ChooseRegisteredTool(int32_t toolId)
{
    RefreshImageWindow();
    ToolRegistry* registry = GetToolRegistry();
    if (registry == nullptr || imageWindow_ == nullptr)
        return;
    if (EditingTool* tool = registry->FindTool(toolId))
        registry->SetCurrentTool(tool);
}

void ImageDocumentData::RunFloatImageControls()
{
    RefreshImageWindow();
    RunFloatImageControlsDialog(imageWindow_);
}

void ImageDocumentData::RenderSelectedText()
{
    RefreshImageWindow();
    RenderSelectedTextObject(image_, 1);
}

void ImageDocumentData::FlattenTextObjects()
{
    RefreshImageWindow();
    if (image_ == nullptr || imageWindow_ == nullptr)
        return;
    if (HasSelectedTextObject(image_))
        DeleteSelectedTextObject(image_, kCommandSelectNone);
    // Objects that did not go into the pixels stay objects.
    if (RenderTextObjectsIntoImage(image_, static_cast<uint8_t>(imageWindow_->viewMask), 1) == 0)
        DeleteAllTextObjects(image_);
}

void ImageDocumentData::NoCommandAction() { RefreshImageWindow(); }

int ImageDocumentData::SelectPolygon(int count, const POINT* points)
{
    RefreshImageWindow();
    if (imageWindow_ == nullptr || image_ == nullptr || count < 0 || (count > 0 && points == nullptr))
        return 0;
    for (int i = 0; i < count; ++i)
        if (points[i].x < 0 || points[i].x >= image_->width || points[i].y < 0 || points[i].y >= image_->height)
            return 0;
    if (count > kSelectionPointLimit || LockSelectionPointList() == nullptr)
        return 0;
    ClearSelectionPointList();
    for (int i = 0; i < count; ++i) {
        if (AppendSelectionPoint(ShortPoint(static_cast<int16_t>(points[i].x), static_cast<int16_t>(points[i].y))) <
            0) {
            UnlockSelectionPointList();
            return 0;
        }
    }
    RunSelectionToolCommand(image_, imageWindow_->viewMask, kNewSelection, kPolygonTool, 0);
    UnlockSelectionPointList();
    return 1;
}

// ---- Update bodies ------------------------------------------------------------------------

void ImageDocumentData::UpdateUndo(CommandUiState* state) { state->enabled = CanUndo(image_) ? 1 : 0; }

void ImageDocumentData::UpdateRedo(CommandUiState* state) { state->enabled = CanRedo(image_) ? 1 : 0; }

void ImageDocumentData::UpdateCutCopy(CommandUiState* state)
{
    RefreshImageWindow();
    state->enabled = HasSelectionOutline(image_) && PlanesShown(imageWindow_) ? 1 : 0;
}

void ImageDocumentData::UpdatePaste(CommandUiState* state)
{
    RefreshImageWindow();
    state->enabled = IsClipboardFormatAvailable(CF_DIB) || (HasEngineClipboard() && PlanesShown(imageWindow_)) ? 1 : 0;
}

void ImageDocumentData::UpdatePasteIntoSelection(CommandUiState* state)
{
    RefreshImageWindow();
    state->enabled = IsClipboardFormatAvailable(CF_DIB) ||
                             (HasEngineClipboard() && HasSelectionOutline(image_) && PlanesShown(imageWindow_))
                         ? 1
                         : 0;
}

void ImageDocumentData::UpdateClear(CommandUiState* state)
{
    RefreshImageWindow();
    const bool textObject = HasSelectedTextObject(image_) && IsTextEditOpen(imageWindow_) == 0;
    state->enabled = (textObject || HasSelectionOutline(image_)) && PlanesShown(imageWindow_) ? 1 : 0;
}

void ImageDocumentData::UpdateCrop(CommandUiState* state)
{
    state->enabled = IsSelectionOutlineBuilt(image_) != 0 && IsWholeImageSelected() == 0 ? 1 : 0;
}

void ImageDocumentData::UpdateChooseCropTool(CommandUiState* state)
{
    state->enabled = 1;
    const bool cropping = GetImageMouseMode() == kCropTool;
    state->checkState = cropping ? 1 : 0;
    if (!cropping) {
        RefreshImageWindow();
        CancelCropFrame(imageWindow_);
    }
}

void ImageDocumentData::UpdateRegisteredTool(int32_t toolId, CommandUiState* state)
{
    EditingTool* current = GetCurrentEditingTool();
    state->enabled = image_ != nullptr && GetToolRegistry() != nullptr ? 1 : 0;
    state->checkState = current != nullptr && current->GetToolId() == toolId ? 1 : 0;
}

void ImageDocumentData::UpdateFloatImageControls(CommandUiState* state)
{
    state->enabled =
        HasFloatImage(image_) && image_->depth >= 8 && image_->type != kImageTypeIndexed ? 1 : 0;
}

void ImageDocumentData::UpdateSelectAll(CommandUiState* state)
{
    state->enabled = image_ != nullptr && IsWholeImageSelected() == 0 ? 1 : 0;
}

void ImageDocumentData::UpdateNeedsSelection(CommandUiState* state)
{
    state->enabled = HasSelectionOutline(image_) ? 1 : 0;
}

void ImageDocumentData::UpdateSelectionStore(CommandUiState* state, uint8_t bit)
{
    // The stores are planes of their own beside the picture's channels; a
    // picture made without them has nothing to load from or save into.
    const TmmImageRecord* store =
        image_ != nullptr ? TmmGetImageRecord(PlaneHandleFromMask(&image_->planes[0], bit)) : nullptr;
    state->enabled = store != nullptr && (store->planeBits & bit) != 0 ? 1 : 0;
}

void ImageDocumentData::UpdateSelectionChannels(CommandUiState* state)
{
    RefreshImageWindow();
    state->enabled = ChannelShown(imageWindow_) && HasSelectionOutline(image_) ? 1 : 0;
}

void ImageDocumentData::UpdateRenderSelectedText(CommandUiState* state)
{
    RefreshImageWindow();
    state->enabled = IsTextEditOpen(imageWindow_) == 0 && HasSelectedTextObject(image_) ? 1 : 0;
}

void ImageDocumentData::UpdateFlattenTextObjects(CommandUiState* state)
{
    RefreshImageWindow();
    state->enabled = IsTextEditOpen(imageWindow_) == 0 && HasTextObjects(image_) ? 1 : 0;
}
