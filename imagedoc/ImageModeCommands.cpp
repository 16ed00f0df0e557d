#include "imagedoc/ImageModeCommands.h"

#include <iterator>

#include "imagedoc/ImageDocumentCommands.h"
#include "imagedoc/ImageViewCore.h"
#include "imagedoc/SelectionCommands.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ColorPaletteEntries.h"
#include "model/CommandUiState.h"
#include "model/TextObjectLayer.h"
#include "model/ImageDocumentCalls.h"
#include "model/ImageModeConversion.h"
#include "model/JournalOperationRecord.h"
#include "model/SelectionOutline.h"
#include "operations/EditDialogCalls.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/ColorReplaceOperation.h"
#include "operations/filters/MoireRemoval.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/modes/ModeConversionCommand.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/ImageCommandDispatch.h"
#include "tools/PaletteEditorCalls.h"
#include "tools/ToolRegistry.h"

namespace {

ImageModeCommandCalls g_modeCalls;

constexpr int16_t kConvertBilevelThreshold = 5250;
constexpr int16_t kMoirePasses = 5;
// The colour-replace tolerance sits in bits 21 to 28 of the paint-engine
// options word of the preferences.
constexpr int kToleranceShift = 21;
constexpr uint32_t kToleranceField = 0xFFu << kToleranceShift;

// The window the body works on and the image it shows.
struct ModeTarget {
    ImageWindowRecord* window;
    ImageDescriptorRecord* image;
};

ModeTarget Target(OvImageMFCDoc& document, bool refresh)
{
    if (refresh)
        document.RefreshImageWindow();
    ImageWindowRecord* window = document.GetCurrentImageWindow();
    ImageDescriptorRecord* image = window != nullptr && window->image != nullptr ? window->image : document.GetImage();
    return {window, image};
}

// ---- Colour modes ---------------------------------------------------------------------

struct ModeRow {
    UINT id;
    int16_t code;
    int16_t checkedType; // -1: no check mark
};

constexpr ModeRow kModeRows[] = {
    {kCommandModeRgb, kConvertToRgb, kImageTypeRgb},
    {kCommandModeRgbLevels, kConvertToRgbLevels, kImageTypeRgbFive},
    {kCommandModeIndexedImagePalette, kConvertToIndexed, kImageTypeIndexed},
    {kCommandModeIndexedWebPalette, kConvertToIndexed, kImageTypeIndexed},
    {kCommandModeGrey, kConvertToGrey, kImageTypeGrey},
    {kCommandModeGreyLevels, kConvertToGreyLevels, kImageTypeGrey16},
    {kCommandModeBilevel, kConvertToBitmap, kImageTypeBitmap},
    {kCommandModeIndexedDialog, kModeCommandIndexed, kImageTypeIndexed},
    {kCommandModeCmyk, kConvertToCmyk, kImageTypeFourChannel},
    {kCommandBilevelThreshold, kConvertBilevelThreshold, -1},
    {kCommandBilevelPattern, kConvertBilevelPattern, -1},
    {kCommandBilevelDiffusion, kConvertToBitmap, -1},
};

const ModeRow* FindModeRow(UINT id)
{
    for (const ModeRow& row : kModeRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

bool IsBilevelOnlyCommand(UINT id)
{
    return id == kCommandBilevelThreshold || id == kCommandBilevelPattern || id == kCommandBilevelDiffusion;
}

int16_t ConvertModeCommand(OvImageMFCDoc& document, UINT id)
{
    const ModeRow* row = FindModeRow(id);
    const ModeTarget target = Target(document, true);
    if (row == nullptr || target.image == nullptr)
        return 0;
    // The three ways to bilevel do nothing on a bilevel image.
    if (IsBilevelOnlyCommand(id) && target.image->type == kImageTypeBitmap)
        return 0;
    // A floating selection is put down first, as the place-and-select
    // command: an undo step and journal item of its own. Merged by the
    // conversion alone it would go into the picture that Undo returns to,
    // and the pixels under it would be lost for good.
    // (It is put down where it lies; the command takes no point.)
    if (target.window != nullptr && HasFloatImage(target.image)) {
        if (const int16_t placed =
                RunFloatImageCommand(target.image, target.window->viewMask, kCommandPlaceAndSelect, ShortPoint());
            placed != 0)
            return placed;
    }
    int16_t status = 0;
    if (id == kCommandModeIndexedDialog) {
        status = RunModeConversionCommand(target.window, row->code);
    } else {
        if (id == kCommandModeIndexedImagePalette)
            SetIndexedConversionOptions(256, 2);
        else if (id == kCommandModeIndexedWebPalette)
            SetIndexedConversionOptions(256, 1);
        status = ConvertImageMode(target.window, target.image, row->code);
    }
    if (status == 0)
        document.UpdateAllViews(0);
    return status;
}

void UpdateModeCommand(OvImageMFCDoc& document, UINT id, CommandUiState* state)
{
    const ModeRow* row = FindModeRow(id);
    const ModeTarget target = Target(document, true);
    state->enabled = target.window != nullptr ? 1 : 0;
    state->checkState = 0;
    if (row == nullptr || target.image == nullptr)
        return;
    const int16_t type = target.image->type;
    if (id == kCommandModeIndexedImagePalette && type != kImageTypeRgb && type != kImageTypeRgbFive)
        state->enabled = 0;
    if (IsBilevelOnlyCommand(id) && type == kImageTypeBitmap)
        state->enabled = 0;
    bool checked = row->checkedType >= 0 && type == row->checkedType;
    if (checked && id == kCommandModeIndexedImagePalette)
        checked = target.image->paletteMethod >= 2;
    else if (checked && id == kCommandModeIndexedWebPalette)
        checked = target.image->paletteMethod == 1;
    state->checkState = checked ? 1 : 0;
}

// ---- Turns and the image size commands --------------------------------------------------

int16_t TurnCommand(OvImageMFCDoc& document, UINT id)
{
    // Text still being typed is stored first: the text objects turn with
    // the picture, and a box left open would put its text back at the
    // place it had before the turn.
    document.CommitTextBeingTyped();
    const ModeTarget target = Target(document, true);
    const int16_t angle = id == kCommandTurnHalf ? 1800 : (id == kCommandTurnLeft ? -900 : 900);
    const int16_t status = RotateImageQuarterTurns(target.window, angle);
    if (status == 0)
        document.UpdateAllViews(0);
    return status;
}

constexpr int16_t kStraightenCode = 5167;

int16_t DispatchedCommand(OvImageMFCDoc& document, UINT id)
{
    // These size, turn and mirror the picture, and its text objects with
    // it: text still being typed is stored first (see TurnCommand).
    document.CommitTextBeingTyped();
    static constexpr struct {
        UINT id;
        int16_t code;
    } kCodes[] = {{kCommandImageSize, 5164},     {kCommandImageSizeToo, 5164}, {kCommandCanvasSize, 5165},
                  {kCommandResolution, 5166},    {kCommandRotateByAngle, 5191}, {kCommandLayerA, 5162},
                  {kCommandLayerB, 5163},        {kCommandNoAction, kStraightenCode}};
    const ModeTarget target = Target(document, true);
    for (const auto& entry : kCodes) {
        if (entry.id != id)
            continue;
        // Straightening takes the next drag of the window's mouse.
        if (entry.code == kStraightenCode)
            ReleaseCurrentToolForEngineMode();
        const int16_t status = DispatchImageCommand(target.window, entry.code);
        if (status == 0)
            document.UpdateAllViews(0);
        return status;
    }
    return 0;
}

// ---- Cleanup ------------------------------------------------------------------------------

int16_t CleanupCommand(OvImageMFCDoc& document, UINT id)
{
    const ModeTarget target = Target(document, false);
    if (target.image == nullptr)
        return 0;
    int16_t status = 0;
    if (id == kCommandRemoveMoire) {
        const ShortRect selection = target.image->planes[0].selection;
        // The smoothing reports each tile but names nothing: the status bar
        // shows its bar only beside a text. The operation ends here, which
        // takes down the progress window a long run brought up.
        UpdateProgress(kProgressBegin, 0);
        SetProgressText(nullptr);
        // A picture with nothing to smooth comes back as it was: then the
        // removal is no change, with no undo step that gives back nothing
        // and no journal item that a later Undo would take for the command
        // before it.
        auto* journal = static_cast<JournalOperationRecord*>(target.image->journal);
        if (journal != nullptr)
            journal->MarkCurrentEntry();
        const uint16_t items = journal != nullptr ? journal->GetCount() : 0;
        const ImageDescriptorRecord recordBefore = *target.image;
        status = RemoveMoire(target.image, kMoirePasses, &selection);
        UpdateProgress(kProgressEnd, 0);
        if (status == 0) {
            if (!TakeBackRunThatChangedNothing(target.image, recordBefore))
                document.SetModified(1);
            else if (journal != nullptr && journal->GetCount() == items + 1 &&
                     journal->GetCurrentIndex() == journal->GetCount() - 1)
                journal->DeleteAfterMark();
        }
    } else {
        status = UnsupportedRegionOperation(target.image, target.image, id == kCommandRegionMode0 ? 0 : 1, nullptr,
                                            nullptr);
    }
    document.UpdateAllViews(0);
    return status;
}

void UpdateCleanupCommand(OvImageMFCDoc& document, UINT id, CommandUiState* state)
{
    const ImageDescriptorRecord* image = Target(document, false).image;
    if (image == nullptr) {
        state->enabled = 0;
        return;
    }
    state->enabled = id == kCommandRegionMode0 ? image->depth == 24
                                               : image->depth >= 8 && image->type != kImageTypeIndexed;
}

// ---- Automatic fixes ----------------------------------------------------------------------

using FixCall = int16_t (*)(ImageWindowRecord*, ImageDescriptorRecord*);

FixCall FixOf(UINT id)
{
    switch (id) {
    case kCommandAutoTrim: return g_modeCalls.autoTrimImage;
    case kCommandAutoStraighten: return g_modeCalls.autoStraightenImage;
    case kCommandAutoSoften: return g_modeCalls.autoSoftenImage;
    case kCommandAutoLevels: return g_modeCalls.autoLevelsImage;
    case kCommandAutoColor: return g_modeCalls.autoColorImage;
    case kCommandAutoSharpen: return g_modeCalls.autoSharpenImage;
    case kCommandAutoFixAll: return g_modeCalls.runAutoFixAll;
    default: return nullptr;
    }
}

int16_t AutoFixCommand(OvImageMFCDoc& document, UINT id)
{
    // Trim and straighten crop and turn the picture with its text objects.
    document.CommitTextBeingTyped();
    const ModeTarget target = Target(document, true);
    const FixCall fix = FixOf(id);
    return fix != nullptr ? fix(target.window, target.image) : 0;
}

// Every fix waits while a selection is shown; only trim works on indexed
// and bilevel images, and the colour fix wants colour.
void UpdateAutoFixCommand(OvImageMFCDoc& document, UINT id, CommandUiState* state)
{
    const ImageDescriptorRecord* image = Target(document, true).image;
    if (image == nullptr || HasSelectionOutline(image)) {
        state->enabled = 0;
        return;
    }
    if (id == kCommandAutoTrim)
        state->enabled = 1;
    else if (id == kCommandAutoColor)
        state->enabled = image->depth >= 24;
    else
        state->enabled = image->depth >= 24 || image->type == kImageTypeGrey;
}

// ---- Edit dialog, palettes, full screen, colour replace -----------------------------------

int16_t EditDialogRow(OvImageMFCDoc& document, UINT id)
{
    // The dialog's turns and flips take the text objects along.
    document.CommitTextBeingTyped();
    return EditDialogCommand(document, static_cast<int>(id - kCommandEditDialog0));
}

int16_t PlainEditDialogCommand(OvImageMFCDoc& document, UINT)
{
    document.CommitTextBeingTyped();
    const ModeTarget target = Target(document, true);
    const int16_t status = RunEditDialog(target.image, 0, 0);
    document.UpdateAllViews(0);
    return status;
}

int SwatchEditor(uint8_t* entries, int count) { return RunSwatchPaletteEditor(entries, count, -1); }

int16_t PaletteEditorCommand(OvImageMFCDoc& document, UINT id)
{
    document.RefreshImageWindow();
    switch (id) {
    case kCommandPaletteHue: EditPaletteCommand(AdjustPaletteColors); break;
    case kCommandPaletteField: EditPaletteCommand(RunColorFieldPaletteEditor); break;
    case kCommandPaletteEditor: EditPaletteCommand(EditPaletteDialog); break;
    default: EditPaletteCommand(SwatchEditor); break;
    }
    // An indexed picture shows its new colours at once.
    document.UpdateAllViews(0);
    return 0;
}

void UpdatePaletteEditorCommand(OvImageMFCDoc& document, UINT, CommandUiState* state)
{
    const ImageDescriptorRecord* image = Target(document, true).image;
    state->enabled = image != nullptr && image->type != kImageTypeBitmap && image->type != kImageTypeGrey;
}

int16_t FullScreenCommand(OvImageMFCDoc& document, UINT)
{
    const ModeTarget target = Target(document, true);
    if (g_modeCalls.showFullScreen != nullptr)
        g_modeCalls.showFullScreen(target.image);
    document.UpdateAllViews(0);
    return 0;
}

void UpdateFullScreenCommand(OvImageMFCDoc& document, UINT, CommandUiState* state)
{
    const ImageDescriptorRecord* image = Target(document, true).image;
    state->enabled = image != nullptr && (image->depth > 23 || image->type == kImageTypeGrey);
}

void AlwaysEnabled(OvImageMFCDoc&, UINT, CommandUiState* state) { state->enabled = 1; }

int16_t ColorReplaceCommand(OvImageMFCDoc& document, UINT)
{
    ImageWindowRecord* window = document.GetImageWindow();
    if (PreferencesBlock* preferences = GetPreferences())
        preferences->paintEngineOptions = (preferences->paintEngineOptions & ~kToleranceField) |
                                          (static_cast<uint32_t>(kColorReplaceTolerance) << kToleranceShift);
    ImageDescriptorRecord* image = window != nullptr && window->image != nullptr ? window->image : document.GetImage();
    // Only a run that replaced a colour changes the picture: one that found
    // none (the foreground colour is nowhere in the selection), that could
    // not run or was cancelled leaves it as it was, unmarked and with no
    // step to undo.
    bool changed = false;
    if (ImageOperation* operation = MakeColorReplaceOperation()) {
        const int16_t tolerance = kColorReplaceTolerance;
        operation->SetParameters(&tolerance);
        operation->destImage = image;
        if (image != nullptr) {
            const ImagePlaneDescriptor& plane = image->planes[image->currentPlane == 2 ? 1 : 0];
            const int16_t before = image->planes[0].tmmImage;
            const ImageDescriptorRecord recordBefore = *image;
            const int16_t status = operation->RunOnPlanes(&plane, nullptr, &plane, nullptr);
            // Cancelled part way: the tiles already replaced go back with the
            // undo version the run saved, and the picture stays as it was.
            if (status == kStatusAlreadyReported) {
                TakeBackCancelledRun(image, before);
                document.UpdateAllViews(0);
            } else if (status != kOperationNotRun) {
                changed = status != 0 || !TakeBackRunThatChangedNothing(image, recordBefore);
            }
        }
        delete operation;
    }
    if (changed)
        document.SetModified(1);
    return 0;
}

const ImageDocumentCommandRow kModeCommandRows[] = {
    {kCommandModeRgb, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandModeRgbLevels, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandModeIndexedImagePalette, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandModeIndexedWebPalette, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandModeGrey, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandModeGreyLevels, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandModeBilevel, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandModeIndexedDialog, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandModeCmyk, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandBilevelThreshold, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandBilevelPattern, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandBilevelDiffusion, ConvertModeCommand, UpdateModeCommand, true, true},
    {kCommandTurnHalf, TurnCommand, AlwaysEnabled, false, true},
    {kCommandTurnLeft, TurnCommand, AlwaysEnabled, false, true},
    {kCommandTurnRight, TurnCommand, AlwaysEnabled, false, true},
    {kCommandImageSize, DispatchedCommand, AlwaysEnabled, false, true},
    {kCommandImageSizeToo, DispatchedCommand, AlwaysEnabled, false, true},
    {kCommandCanvasSize, DispatchedCommand, AlwaysEnabled, false, true},
    {kCommandResolution, DispatchedCommand, AlwaysEnabled, false, true},
    {kCommandRotateByAngle, DispatchedCommand, AlwaysEnabled, false, true},
    {kCommandLayerA, DispatchedCommand, AlwaysEnabled, false, true},
    {kCommandLayerB, DispatchedCommand, AlwaysEnabled, false, true},
    {kCommandNoAction, DispatchedCommand, AlwaysEnabled, false, true},
    {kCommandRemoveMoire, CleanupCommand, UpdateCleanupCommand, false, true},
    {kCommandRegionMode0, CleanupCommand, UpdateCleanupCommand, false, true},
    {kCommandRegionMode1, CleanupCommand, UpdateCleanupCommand, false, true},
    {kCommandAutoTrim, AutoFixCommand, UpdateAutoFixCommand, false, false},
    {kCommandAutoStraighten, AutoFixCommand, UpdateAutoFixCommand, false, false},
    {kCommandAutoSoften, AutoFixCommand, UpdateAutoFixCommand, false, false},
    {kCommandAutoLevels, AutoFixCommand, UpdateAutoFixCommand, false, false},
    {kCommandAutoColor, AutoFixCommand, UpdateAutoFixCommand, false, false},
    {kCommandAutoSharpen, AutoFixCommand, UpdateAutoFixCommand, false, true},
    {kCommandAutoFixAll, AutoFixCommand, UpdateAutoFixCommand, false, true},
    {kCommandEditDialog0, EditDialogRow, nullptr, false, true},
    {kCommandEditDialog1, EditDialogRow, nullptr, false, true},
    {kCommandEditDialog2, EditDialogRow, nullptr, false, true},
    {kCommandEditDialogPlain, PlainEditDialogCommand, AlwaysEnabled, false, false},
    {kCommandPaletteHue, PaletteEditorCommand, UpdatePaletteEditorCommand, false, false},
    {kCommandPaletteField, PaletteEditorCommand, UpdatePaletteEditorCommand, false, false},
    {kCommandPaletteEditor, PaletteEditorCommand, UpdatePaletteEditorCommand, false, false},
    {kCommandPaletteSwatches, PaletteEditorCommand, UpdatePaletteEditorCommand, false, false},
    {kCommandFullScreen, FullScreenCommand, UpdateFullScreenCommand, false, false},
    {kCommandColorReplace, ColorReplaceCommand, AlwaysEnabled, false, true},
};

} // namespace

const ImageDocumentCommandRow* ImageModeCommandRows(size_t* count)
{
    *count = std::size(kModeCommandRows);
    return kModeCommandRows;
}

void SetImageModeCommandCalls(const ImageModeCommandCalls* calls)
{
    g_modeCalls = calls ? *calls : ImageModeCommandCalls{};
}

const ImageModeCommandCalls& GetImageModeCommandCalls() { return g_modeCalls; }

int16_t EditDialogCommand(OvImageMFCDoc& document, int mode)
{
    ImageWindowRecord* window = document.GetImageWindow();
    ImageDescriptorRecord* image = window != nullptr && window->image != nullptr ? window->image : document.GetImage();
    if (image == nullptr)
        return 0;
    const int16_t width = image->width, height = image->height;
    // The dialog belongs to the window the user works in.
    const HWND owner = GetEngineOwnerWindow();
    SetEngineOwnerWindow(GetFocus());
    const int16_t status = RunEditDialog(image, mode, 0);
    SetEngineOwnerWindow(owner);
    if (window != nullptr && (image->width != width || image->height != height) && window->zoomDenominator != 0) {
        window->zoomedWidth = static_cast<int32_t>(image->width) * window->zoomNumerator / window->zoomDenominator;
        window->zoomedHeight = static_cast<int32_t>(image->height) * window->zoomNumerator / window->zoomDenominator;
        UpdateAllImageViews(window);
    }
    document.UpdateAllViews(0);
    return status;
}

void EditPaletteCommand(int (*editor)(uint8_t* entries, int count))
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kColorPaletteEntryCount * kColorPaletteEntryBytes);
    if (block == nullptr)
        return;
    if (auto* entries = static_cast<uint8_t*>(GlobalLock(block))) {
        GetColorPaletteEntries(entries, kColorPaletteEntryCount);
        if (editor(entries, kColorPaletteEntryCount) != 0)
            SetColorPaletteEntries(entries, kColorPaletteEntryCount);
        GlobalUnlock(block);
    }
    GlobalFree(block);
}
