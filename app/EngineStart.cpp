#include "app/EngineStart.h"

#include <algorithm>
#include <new>

#include "acquire/AcquireDeviceOperation.h"
#include "output/DeviceOutput.h"
#include "acquire/PhotoCdAccess.h"
#include "app/AppSettings.h"
#include "app/EngineShell.h"
#include "app/ImagingAppBase.h"
#include "app/LabelOptionsDialog.h"
#include "app/ProductApp.h"
#include "catalog/CatalogFile.h"
#include "catalog/ThumbnailListBase.h"
#include "formats/MediaEntryFactory.h"
#include "formats/codec/CodecFrame.h"
#include "imagedoc/FixByExampleCalls.h"
#include "imagedoc/FileInformation.h"
#include "imagedoc/FullScreenPreview.h"
#include "imagedoc/ImageDisplayRenderer.h"
#include "imagedoc/ImageDocumentCalls.h"
#include "imagedoc/ImageFileCommands.h"
#include "imagedoc/ImageModeCommands.h"
#include "imagedoc/ImageRevert.h"
#include "imagedoc/ImageZoom.h"
#include "imagedoc/LoadedImageEntry.h"
#include "imagedoc/OvImageMFCView.h"
#include "imagedoc/SelectionCommands.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenDisplay.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/EngineMessages.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/image/TypedImage.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/SpillFolders.h"
#include "imaging/tmm/Tmm.h"
#include "model/DisplayToolCalls.h"
#include "model/UndoStore.h"
#include "model/ViewToolCalls.h"
#include "operations/EditDialogCalls.h"
#include "operations/EngineModuleInstance.h"
#include "operations/editdialog/DeviceCorrections.h"
#include "operations/editdialog/EditDialog.h"
#include "operations/OperationCalls.h"
#include "operations/adjustments/AutoFixes.h"
#include "operations/filters/PatternTileFill.h"
#include "operations/geometry/ImageSizeCommand.h"
#include "operations/geometry/TiledTransform.h"
#include "operations/modes/ColorReduction.h"
#include "output/OutputServices.h"
#include "panel/DeviceCorrectionOptions.h"
#include "panel/FixByExamplePage.h"
#include "output/PrintJob.h"
#include "output/PrintLookDialog.h"
#include "output/Sharing.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Memory.h"
#include "platform/win/System.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogKit.h"
#include "services/DibResources.h"
#include "services/EngineHooks.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "slideshow/MediaFileEntries.h"
#include "slideshow/SelectionSlideShow.h"
#include "slideshow/SoundAnnotations.h"
#include "templates/OvPhotoPageMFCDoc.h"
#include "templates/OvPhotoPageMFCView.h"
#include "templates/TemplateLibrary.h"
#include "templates/PageRender.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateScreenView.h"
#include "tools/ColorPickerDialog.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EngineToolHooks.h"
#include "tools/ImageCommandDispatch.h"
#include "tools/ImageMouseModes.h"
#include "model/ToolRepaint.h"
#include "tools/PaintEngine.h"
#include "tools/PaintStrokePoints.h"
#include "tools/PaletteEditorDialog.h"
#include "tools/FloatDrag.h"
#include "tools/SelectionOutlineDisplay.h"
#include "tools/SelectionToolMouse.h"
#include "tools/SelectionTracking.h"
#include "tools/ShapeHelperDispatch.h"
#include "tools/TextLayer.h"
#include "tools/TextLayerRender.h"
#include "tools/TextLayerUndo.h"
#include "tools/FillTools.h"
#include "tools/ToolStrokeJournal.h"
#include "tools/TextEditBox.h"
#include "tools/TextLayerMouse.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"
#include "tools/ColorFieldPaletteEditor.h"
#include "tools/PaletteAdjustDialog.h"
#include "tools/PaletteEditorCalls.h"
#include "tools/SwatchPaletteEditor.h"

namespace {

// The paint engine's repaint and point-list slots.
void RepaintPaintedArea(ImageDescriptorRecord*, const ShortRect* area) { RefreshImageArea(area); }
void* LockStrokePointList() { return LockPaintPointList(); }

// The image document's commands reach the size dialogs, the automatic fixes,
// the full-screen view, Revert and the file information through tables
// that the modules holding them fill here.
template <auto Fix>
int16_t ImageFix(ImageWindowRecord* window, ImageDescriptorRecord* image)
{
    return static_cast<int16_t>(Fix(window, image));
}

void ConnectImageCommandModules()
{
    SetImageSizeCommandRunner(RunImageSizeCommand);
    // The engine dispatcher's reach into the image views.
    static const ImageViewCommandCalls viewCommandCalls{
        ShowRevertDialog,
        [](ImageWindowRecord* window, int16_t command) { return ZoomViewCommand(window, command); },
        RunZoomDialog,
        InvalidateImageWindow,
    };
    SetImageViewCommandCalls(&viewCommandCalls);
    static const ImageModeCommandCalls modeCalls{
        ImageFix<AutoTrimImage>,
        ImageFix<AutoStraightenImage>,
        ImageFix<AutoSoftenImage>,
        ImageFix<AutoLevelsImage>,
        ImageFix<AutoColorImage>,
        ImageFix<AutoSharpenImage>,
        ImageFix<RunAutoFixAll>,
        [](ImageDescriptorRecord* image) { ShowFullScreen(image); },
    };
    SetImageModeCommandCalls(&modeCalls);
    static const ImageFileCommandCalls fileCalls{
        ShowRevertDialog,
        [](MediaFile* entry, ImagePlaneDescriptor* plane) { ShowImageFileInfo(entry, plane); },
    };
    SetImageFileCommandCalls(&fileCalls);
    // The contact-sheet cores: the display options dialog and the preference
    // that opens pictures at screen resolution.
    static const ThumbnailListCalls listCalls{
        RunLabelOptionsDialog,
        [] {
            auto* app = dynamic_cast<CImagingAppBase*>(AfxGetApp());
            return app != nullptr ? app->Settings().ImageResolutionMode() : 0;
        },
    };
    SetThumbnailListCalls(&listCalls);
    // Image > Palette: Hue and Tint, Colour Field and Swatches.
    static const PaletteDialogCalls paletteDialogs{RunPaletteAdjustDialog, RunColorFieldPaletteDialog};
    SetPaletteDialogCalls(&paletteDialogs);
    PaletteEditorCalls editors = GetPaletteEditorCalls();
    editors.runSwatchPaletteEditor = RunSwatchPaletteDialog;
    SetPaletteEditorCalls(&editors);
}

constexpr uint32_t kMinimumSpillKB = 1024;

struct SpillDriveTable {
    int16_t count = 0;
    uint64_t drives[4] = {0, 0, 0, 0};
    uint32_t reserveKB[4] = {0, 0, 0, 0};
    uint32_t capacityKB[4] = {0, 0, 0, 0};
    std::string folders[4];
};

SpillDriveTable g_spill;
uint32_t g_workingMemoryBudget = 0;
// The preferences' memory sizes as handed to the tiled memory; 32-bit KB
// so that large machines do not wrap.
uint32_t g_minSysMemory = 0;
uint32_t g_maxSysMemory = 0;
int g_engineStarted = 0;
HINSTANCE g_resourceInstance = nullptr;

// The dialog kit's hooks: nothing happens when the colour palette opens, and
// no dialog window is a palette that closes itself.
void PaletteOpenedDoesNothing() {}
int32_t NoWindowIsAPalette(HWND) { return 0; }

// A failed consistency check of the tiled memory shows its text in a box;
// the tiled memory calls this only while its internal-error switch is on.
void ShowTmmInternalError(const char* text) { ShowEngineMessage(text); }

uint32_t NonNegative(int32_t value) { return value < 0 ? 0u : static_cast<uint32_t>(value); }

std::string SpillFileName()
{
    EngineShell* shell = GetEngineShell();
    return shell ? shell->LoadResourceString(kSpillFileNameString) : std::string();
}

int16_t FailStartup()
{
    if (EngineShell* shell = GetEngineShell())
        shell->RemoveSplash(1);
    ReportErrorCode(kStatusEngineStartFailed, kStatusEngineStartFailed);
    return -1;
}

} // namespace

uint32_t WorkingMemoryBudgetFor(uint64_t totalBytes)
{
    if (totalBytes == 0)
        return 2048;
    const uint64_t kb = totalBytes / 1024;
    if (kb < 1024 + 2560)
        return 1024;
    const uint64_t budget = kb - 2560;
    return budget > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(budget);
}

uint32_t GetWorkingMemoryBudget() { return g_workingMemoryBudget; }

void InitEngineLayer(const char* applicationName, const char*)
{
    const HINSTANCE instance = GetResourceInstance();
    SetBitmapResourceInstance(instance);
    // The engine's image and image-window tables.
    InitImageRegistry();
    InitDialogKit(instance, applicationName);
    InitDisplayDepth(instance);
    SetDialogKitHooks(PaletteOpenedDoesNothing, NoWindowIsAPalette);
}

void PrepareEngineDisplay()
{
    InitScreenDisplay(GetResourceInstance());
    // No image window exists yet: the palette of an empty view with a white
    // tint.
    ImageWindowRecord blank{};
    blank.color = 0x00FFFFFF;
    SelectScreenPaletteForImage(&blank);
}

void RegisterSpillDrive(int index, uint64_t drive, const std::string& folder, const PreferencesBlock& prefs)
{
    const int at = g_spill.count;
    if (at < 0 || at >= 4)
        return;
    g_spill.drives[at] = drive;
    g_spill.folders[at] = folder;
    const uint32_t freeKB = SpillFolderFreeKB(folder, 0);
    const uint32_t reserve = NonNegative(index == 0 ? prefs.spillFile1Reserve : prefs.spillFile2Reserve);
    const uint32_t minimum = NonNegative(index == 0 ? prefs.spillFile1Min : prefs.spillFile2Min);
    g_spill.reserveKB[at] = std::min(reserve, freeKB);
    g_spill.capacityKB[at] = std::min(minimum, freeKB - g_spill.reserveKB[at]);
}

int16_t GetRegisteredSpillDriveCount() { return g_spill.count; }

uint32_t GetSpillDriveReserveKB(int index) { return index >= 0 && index < 4 ? g_spill.reserveKB[index] : 0; }

uint32_t GetSpillDriveCapacityKB(int index) { return index >= 0 && index < 4 ? g_spill.capacityKB[index] : 0; }

int16_t SetUpWorkingMemory(AppSettings& settings)
{
    MEMORYSTATUS status {};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    g_workingMemoryBudget = WorkingMemoryBudgetFor(status.dwTotalPhys);

    settings.ReadVirtualMemorySettings(g_workingMemoryBudget);
    PreferencesBlock& prefs = *GetPreferences();
    std::string first = prefs.spillFolder1;
    std::string second = prefs.spillFolder2;
    if (first.empty()) {
        first = DefaultSpillFolder();
        second.clear();
    }

    g_spill = SpillDriveTable{};

    // A folder's drive is the file system that holds it; a folder that cannot
    // be reached gives way to the default spill folder.
    uint64_t drive = 0;
    bool haveDrive = GetSpillFolderDrive(first, &drive);
    if (!haveDrive) {
        first = DefaultSpillFolder();
        haveDrive = GetSpillFolderDrive(first, &drive);
    }
    if (haveDrive) {
        RegisterSpillDrive(0, drive, first, prefs);
        ++g_spill.count;
    }
    if (g_spill.capacityKB[0] < kMinimumSpillKB)
        return FailStartup();

    if (!second.empty() && IsOtherSpillDrive(second, first)) {
        uint64_t secondDrive = 0;
        if (GetSpillFolderDrive(second, &secondDrive)) {
            RegisterSpillDrive(1, secondDrive, second, prefs);
            ++g_spill.count;
        }
    }

    SetSpillDrives(g_spill.drives, g_spill.count);
    g_minSysMemory = NonNegative(prefs.minSysMemory);
    g_maxSysMemory = NonNegative(prefs.maxSysMemory);

    // The engine cannot run without its tiled memory: a failed start is the
    // same start-up failure as a spill drive without room.
    if (ConnectEngineModules() < 0) {
        StopImagingEngine();
        return FailStartup();
    }
    StartImagingEngine(settings.PrintSettingsStored());
    SetActiveImageWindow(nullptr);
    return 0;
}

int16_t ConnectEngineModules()
{
    SetSpillConfiguration(g_spill.folders, g_spill.count, SpillFileName(), g_minSysMemory, g_maxSysMemory,
                          g_spill.capacityKB, g_spill.reserveKB);
    TmmSetInternalErrorReporter(ShowTmmInternalError);
    // Undo versions keep their state in the attached data of their tiled
    // images; the undo store hears of every one the tiled memory drops, and
    // the text-object layer tells it what a text-only step changed.
    TmmSetReleaseHook(NotifyVersionPurged);
    SetUndoChangeCallback(TextLayerChangedArea);
    // The region buffers work on top of the tiled memory, so their work area
    // comes up only once the tiled memory runs.
    int16_t status = StartTiledMemory(MakeTiledMemorySettings());
    if (status >= 0)
        status = PrepareRegionWorkArea();
    InitTypedImageModule();
    // The image documents open and save image files through the codec
    // frame, with the codecs registered in it; the layers above the file
    // layer install what it and the engine call of them: the operations
    // their journal replays and the sharpening of device output, the image
    // documents their command runner, replays and save calls, and the
    // entries of journal files and catalogs. The catalogs make the movie and
    // sound entries of their records through the slide-show layer.
    InstallCodecFrame();
    InstallOperationCalls();
    // Resizing and free turns of every layer go through the tiled transform.
    InstallTiledTransform();
    // Colour reduction and the halftone of the pixel transfer.
    InstallColorReduction();
    InstallImageDocumentCalls();
    // The fill tools' and paint strokes' journal items and their replay.
    InstallFillJournalReplays();
    InstallToolStrokeJournal();
    InstallFillToolOptionDialogs();
    MediaEntryMakers makers;
    makers.journal = MakeLoadedImageEntry;
    makers.catalog = MakeCatalogEntry;
    makers.sound = MakeSoundEntryForPath;
    makers.movie = MakeMovieEntryForPath;
    SetMediaEntryMakers(makers);
    CatalogEntryMakers catalogEntries;
    catalogEntries.movie = []() -> MediaFile* { return new (std::nothrow) MovieFileEntry(); };
    catalogEntries.sound = []() -> MediaFile* { return new (std::nothrow) SoundFileEntry(); };
    SetCatalogEntryMakers(&catalogEntries);
    // Catalog sound annotations are recorded and played by the sound recorder.
    InstallSoundAnnotationCalls();
    // The catalog frame's slide-show button plays through the slide-show level.
    InstallSelectionSlideShow();
    // Photo CD discs: the contact sheets' disc calls and the disc chooser.
    InstallPhotoCdAccess();
    // Shape fills paint with the pattern tile the user chose.
    InstallPatternTiles();
    SetEngineModuleInstance(GetResourceInstance());
    SetEngineInstanceHandle(GetResourceInstance());
    // The tool palette and the tool options get the resource library; the
    // palette's cell value is 64. Their dialog actions and the paint
    // engine's callbacks are installed beside this once the editing tools
    // provide them; until then their slots stay empty.
    SetToolPaletteInstance(GetResourceInstance());
    SetToolPaletteCellValue(64);
    SetToolOptionDialogsAction(GetResourceInstance(), nullptr);
    // The screen may have changed while the memory was set up. Reading it
    // again puts the display gamma back to the screen's default, so the
    // value the preferences keep is read back.
    const uint16_t gamma = GetPreferences()->displayGamma;
    InitDisplayDepth(GetResourceInstance());
    SetDisplayGamma(static_cast<int16_t>(gamma));
    return status;
}

int16_t StartImagingEngine(bool storedPrintSettings)
{
    SetPrintDefaults(storedPrintSettings);
    // Every RGB and CMYK conversion goes through the separation tables from
    // here on. Without memory for them the engine runs on the plain
    // complement, as before this point.
    BuildSeparationTables(GetOutputSettings());
    // Print jobs and page drawing for the documents' print commands.
    InstallPrintingCalls();
    vl::output::InstallSharingCalls();
    InstallPrintLookCalls();
    // A photo page's Print Look acts on its current panel's picture.
    OvPhotoPageMFCDoc::SetPrintLookHook(RunPrintLookDialog);
    // The engine's tool option records from the preferences, no current
    // tool; the selection tools scroll the image view while they drag.
    InitToolPaletteState();
    SetImageWindowScroller(ScrollImageWindow);
    SetZoomAction(ZoomToolAction);
    // The view mouse dispatch reaches the image views' drawing, scrolling
    // and zooming, and takes the image views' mouse and repaints.
    static const ViewDispatchCalls viewCalls = [] {
        ViewDispatchCalls calls = DefaultViewDispatchCalls();
        calls.imageDisplayRenderer = ImageDisplayRenderer;
        calls.scrollImageWindow = ScrollImageWindow;
        calls.zoomAtPoint = ZoomAtPoint;
        calls.isZoomOutOfRange = IsZoomOutOfRange;
        calls.runFillToolMouse = FillToolMouse;
        calls.dispatchToolMouseMessage = DispatchToolMouseMessage;
        calls.trackSelectionToolMouse = TrackSelectionToolMouse;
        return calls;
    }();
    SetViewDispatchCalls(&viewCalls);
    InstallViewToolMouseDispatch();
    // Colour wells, palettes and option dialogs pick colours in the picker.
    SetColorPickerDialogOpener(OpenColorPickerDialog);
    // Image > Palette > Edit Palette edits an indexed picture's colours.
    InstallPaletteEditorDialog();
    // Text objects: drawn over the image, typed in place, kept in undo.
    textlayer::InstallTextLayer();
    // Text becomes pixels through a floating layer (saves, flattening, the text tool).
    textlayer::InstallTextLayerRender();
    // The text tool's mouse: new boxes, selecting, moving and sizing objects.
    InstallTextLayerMouse();
    // Photo pages write their own files and keep their own text undo.
    InstallTemplateContent();
    // Panels show on screen views; pages render for previews and printing.
    InstallPhotoPageScreenViews();
    InstallPageRenders();
    InstallPhotoPageViews();
    // File New and Save Template As choose through the template library.
    InstallTemplateLibrary();
    // The selection's ants, its drag and the windows' band preparation.
    InstallSelectionDisplay();
    // Shape trackers of the engine's shape codes keep their feedback round repaints.
    InstallShapeHelperDispatch();
    SetOutlineWindowRenderer(ImageDisplayRenderer, SetRedrawInterruptible);
    SetFloatImageCommandRunner(RunFloatImageCommand);
    // Finished selection shapes and clicks run the selection commands.
    static const SelectionTrackingCalls selectionCalls{RunSelectionToolCommand, RunSelectionCommand};
    SetSelectionTrackingCalls(&selectionCalls);
    // The edit dialog of the image documents places a floating selection
    // before it opens.
    SetEditDialogFloatPlacer(RunFloatImageCommand);
    SetRunEditDialogCall(RunOperationEditDialog);
    // The before-and-after panels preview the control panel's device
    // corrections through the device operation.
    DeviceCorrectionCalls corrections;
    corrections.getDeviceCorrections = FillDeviceCorrectionOptions;
    corrections.setDeviceCorrectionRecord = [](ImageOperation* device, const DeviceCorrectionRecord* record) {
        if (auto* acquire = dynamic_cast<AcquireDeviceOperation*>(device); acquire != nullptr && record != nullptr)
            acquire->SetDeviceCorrectionRecord(*record);
    };
    SetDeviceCorrectionCalls(&corrections);
    // Device saves hand their rows to the printer's row function.
    InstallDeviceOutputWriters();
    // The panel's fix-by-example page opens for the documents' effect
    // commands; its device correction page lists the device descriptions
    // and keeps the chosen device.
    SetFixByExampleRunner(OpenFixByExamplePage);
    DeviceCorrectionNameCalls deviceNames;
    deviceNames.listDeviceDescriptionNames = [](std::vector<std::string>* names) {
        AcquireDeviceOperation lister;
        lister.ListDeviceNames(names);
    };
    deviceNames.getDeviceName = GetDovrixDeviceName;
    deviceNames.setDeviceName = SetDovrixDeviceName;
    SetDeviceCorrectionNameCalls(deviceNames);
    // The restore-from-file brush paints from the image as its file holds it.
    SetSavedImageLoader(LoadStoredImageIntoAuxiliaryPlane);
    // Strokes repaint the windows of their image and keep their points in
    // the engine's own list; the stroke journal slot keeps what the image
    // operations installed there.
    SetPaintJournalCallbacks(RepaintPaintedArea, GetEngineToolHooks().journalRecord,
                             GetEngineToolHooks().journalSpare);
    SetPaintPointCallbacks(LockStrokePointList, UnlockPaintPointList, ClearPaintPointList, AppendPaintPoint);
    ConnectImageCommandModules();
    // Crop frame, free resize and rotate, straighten: their mouse handler,
    // frame repaint and the tool palette's finish callbacks.
    InstallImageMouseModes();
    // Image windows stop drawing in bands when input waits.
    SetDrawingInterruptCheck(CheckDrawingInterrupt);
    EngineStartHook();
    return 0;
}

void StopImagingEngine()
{
    // No stroke outlives the engine, nor the controls of closed text boxes.
    ResetPaintEngine();
    textlayer::ReleaseClosedEditBoxes();
    SetImageViewCommandCalls(nullptr);
    // Image views go back to the working mouse and repaint bodies.
    SetViewToolCalls(nullptr);
    SetViewDispatchCalls(nullptr);
    SetColorPickerDialogOpener(nullptr);
    RemovePaletteEditorDialog();
    SetDisplayToolCalls(nullptr);
    SetOutlineWindowRenderer(nullptr, nullptr);
    SetFloatImageCommandRunner(nullptr);
    SetSelectionTrackingCalls(nullptr);
    ResetSelectionTracking();
    SetEditDialogFloatPlacer(nullptr);
    SetRunEditDialogCall(nullptr);
    SetDeviceCorrectionCalls(nullptr);
    OvPhotoPageMFCDoc::SetPrintLookHook(nullptr);
    // The progress window and the status bar's progress control go with the
    // engine that reported through them.
    ResetProgress();
    ReleaseRegionWorkArea();
    StopTiledMemory();
    // The four-channel paths go back to the plain complement.
    FreeSeparationTables();
}

HWND GetColorPaletteBar() { return nullptr; }

void SetResourceInstance(HINSTANCE instance) { g_resourceInstance = instance; }

HINSTANCE GetResourceInstance() { return g_resourceInstance; }

void SetEngineStarted(int started) { g_engineStarted = started; }

int GetEngineStarted() { return g_engineStarted; }

int ShutdownEngine()
{
    if (g_engineStarted == 0)
        return 0;
    if (EngineShell* shell = GetEngineShell())
        shell->WriteSettings();
    FreeScreenPalettes();
    SetDibDisplayPath(nullptr);
    EndDisplayBlit();
    ShutdownDialogKit();
    StopImagingEngine();
    FreeImageRegistry();
    return 0;
}
