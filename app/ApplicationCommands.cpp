/*
 * Builds the menu command table of the application: an entry pairs an inclusive range of command
 * ids with a body that runs the command, or with one that enables or checks its menu item. Command
 * and Update wrap the bodies, so that a body gets the application object and the id instead of a
 * raw target. The bodies work on the settings, the preferences block, the services and the open
 * image documents, and most update bodies read the same values back for the menu.
 * ApplicationCommandMap makes the table once and hands out that copy. The plug-in folder chooser
 * behind the settings is implemented here too.
 */
#include "app/ApplicationCommands.h"

#include <functional>
#include <memory>
#include <utility>

#include "acquire/TwainSession.h"
#include "app/FolderChoice.h"
#include "app/ImagingAppBase.h"
#include "catalog/FindDialog.h"
#include "formats/FolderChooser.h"
#include "imagedoc/ImageDocumentData.h"
#include "model/CommandUiState.h"
#include "model/DocumentTemplates.h"
#include "operations/filters/PatternTileFill.h"
#include "output/OutputServices.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "tools/ShapeHelperDispatch.h"
#include "tools/ToolWindows.h"

namespace {

using App = CImagingAppBase;

// Units codes of the units commands.
constexpr int kUnitsPoints = 1;
// GetDefaultUnits answers the same codes, 2 for inches and 3 for centimetres, so the two places
// have to change together.
constexpr int kUnitsInches = 2;
constexpr int kUnitsCentimetres = 3;
constexpr int kUnitsPicas = 4;
constexpr int kUnitsPixels = 7;

// Bits of the preferences' window switches the menu toggles.
constexpr uint32_t kSwitchBit0 = 1u << 0;
constexpr uint32_t kColorPaletteBit = 1u << 3;
constexpr uint32_t kSwitchBit4 = 1u << 4;

// Command 32873 only drives its own check mark.
int32_t g_ownCheckSwitch = 0;

// The cast is unchecked, so the table may only be attached to a CImagingAppBase; with another
// target the bodies would work on the wrong object.
App& AppOf(CCmdTarget* target) { return *static_cast<App*>(target); }

// Wraps a body for the ids first to last, both included; a single command passes its id twice. The
// handler answers TRUE even when the body found nothing to do, for example after a cancelled
// dialog.
CommandEntry Command(UINT first, UINT last, std::function<void(App&, UINT)> body)
{
    return CommandEntry{CommandEntry::Kind::Command, first, last, 0,
                        [body = std::move(body)](CCmdTarget* target, UINT id, void*) {
                            body(AppOf(target), id);
                            return TRUE;
                        }};
}

CommandEntry Update(UINT first, UINT last, std::function<void(App&, UINT, CCmdUI*)> body)
{
    return CommandEntry{CommandEntry::Kind::Update, first, last, 0,
                        [body = std::move(body)](CCmdTarget* target, UINT id, void* extra) {
                            // For an update entry the extra argument is the CCmdUI of the menu
                            // item; command entries ignore it.
                            body(AppOf(target), id, static_cast<CCmdUI*>(extra));
                            return TRUE;
                        }};
}

// XOR flips the given bit and leaves the others: switches of 9 (bits 0 and 3) with the palette
// mask 8 become 1, and 9 again the next time. Without a preferences block nothing happens.
void ToggleWindowSwitch(uint32_t bit)
{
    if (PreferencesBlock* prefs = GetPreferences())
        prefs->windowSwitches ^= bit;
}

int WindowSwitchSet(uint32_t bit)
{
    const PreferencesBlock* prefs = GetPreferences();
    // A missing preferences block counts as a cleared switch, so the item is simply unchecked.
    return prefs != nullptr && (prefs->windowSwitches & bit) != 0 ? 1 : 0;
}

// The image documents (of the image template) whose data can be read again
// from their sources.
std::vector<ImageDocumentData*> UpdatableImageDocuments()
{
    std::vector<ImageDocumentData*> found;
    CDocTemplate* images = GetDocumentTemplates().image;
    if (images == nullptr)
        return found;
    // GetNextDoc moves pos on to the next document, which is why the loop has no step of its own.
    for (POSITION pos = images->GetFirstDocPosition(); pos != nullptr;) {
        // A document of another class gives null here and is passed over.
        auto* data = dynamic_cast<ImageDocumentData*>(images->GetNextDoc(pos));
        if (data != nullptr && data->CanUpdateFromSource() != 0)
            found.push_back(data);
    }
    // The pointers are borrowed from open documents, so the list is made afresh for each call and
    // must not be kept after a document could have closed.
    return found;
}

// The units commands fill a command-update record and leave the check mark
// to the services.
void UpdateUnits(App& app, int code, CCmdUI* ui)
{
    CommandUiState state;
    state.enabled = 1;
    state.commandUi = ui;
    app.UpdateUnitsCommand(&state, code);
}

CommandMap BuildApplicationCommandMap(const CommandMap* base)
{
    CommandMap map;
    // The base table is linked, not copied, and has to live as long as the map, which is to the
    // end of the program.
    map.base = base;
    auto& e = map.entries;

    e.push_back(Command(ID_FILE_PRINT_SETUP, ID_FILE_PRINT_SETUP,
                        [](App&, UINT) { RunPrintSetupDialog(GetEngineOwnerWindow()); }));
    e.push_back(Update(ID_FILE_PRINT_SETUP, ID_FILE_PRINT_SETUP,
                       [](App& app, UINT, CCmdUI* ui) { ui->Enable(app.HasDefaultPrinter() != 0); }));
    e.push_back(Command(ID_APP_ABOUT, ID_APP_ABOUT, [](App& app, UINT) { app.ShowAboutBox(); }));

    // TWAIN: Select Source chooses the source later acquisitions use;
    // Acquire scans from it.
    e.push_back(Command(kCommandTwainAcquire, kCommandTwainAcquire, [](App&, UINT) { ShowTwainSourceSelection(); }));
    e.push_back(Command(kCommandAcquire, kCommandAcquire,
                        [](App&, UINT) { RunTwainAcquire(0, nullptr); }));
    // One entry serves both TWAIN items, so their ids must stay next to each other in this order.
    // Both are greyed while a source is enabled, which keeps a second acquisition from starting
    // during the first.
    e.push_back(Update(kCommandTwainAcquire, kCommandAcquire, [](App&, UINT, CCmdUI* ui) {
        ui->Enable(IsTwainInstalled() != 0 && IsTwainSourceEnabled() == 0);
    }));

    const std::pair<UINT, int> units[] = {{kCommandUnitsInches, kUnitsInches},
                                          {kCommandUnitsCentimetres, kUnitsCentimetres},
                                          {kCommandUnitsPoints, kUnitsPoints},
                                          {kCommandUnitsPicas, kUnitsPicas},
                                          {kCommandUnitsPixels, kUnitsPixels}};
    for (const auto& unit : units) {
        const UINT id = unit.first;
        const int code = unit.second;
        // The code is captured by value, as the units array and the loop variable are gone by the
        // time a command runs.
        e.push_back(Command(id, id, [code](App& app, UINT) { app.SetUnits(code); }));
        e.push_back(Update(id, id, [code](App& app, UINT, CCmdUI* ui) { UpdateUnits(app, code, ui); }));
    }

    e.push_back(Command(kCommandResolutionMode0, kCommandResolutionMode1, [](App& app, UINT id) {
        // The distance from the first id is the mode itself, 0 or 1.
        app.Settings().SetImageResolutionMode(static_cast<int>(id - kCommandResolutionMode0));
    }));
    e.push_back(Update(kCommandResolutionMode0, kCommandResolutionMode1, [](App& app, UINT id, CCmdUI* ui) {
        ui->SetCheck(app.Settings().ImageResolutionMode() == static_cast<int>(id - kCommandResolutionMode0));
    }));
    e.push_back(Command(kCommandPcdResolutionBase, kCommandPcdResolution16Base, [](App& app, UINT id) {
        // The ids must run in the same order as the resolution codes, without gaps: the second id
        // gives 5196 + 1 = 5197, kPcdResolutionMedium.
        app.Settings().SetPcdResolution(kPcdResolutionLow + static_cast<int>(id - kCommandPcdResolutionBase));
    }));
    e.push_back(Update(kCommandPcdResolutionBase, kCommandPcdResolution16Base, [](App& app, UINT id, CCmdUI* ui) {
        // The settings start with the medium code, so the middle item is checked until another one
        // is chosen.
        ui->SetCheck(app.Settings().PcdResolution() == kPcdResolutionLow + static_cast<int>(id - kCommandPcdResolutionBase));
    }));

    e.push_back(Command(kCommandColorReadout, kCommandColorReadout, [](App&, UINT) {
        // The new state is stored before ShowColorReadout runs, since nothing is passed to that
        // call.
        SetColorReadoutSwitch(GetColorReadoutSwitch() == 0 ? 1 : 0);
        ShowColorReadout();
    }));
    e.push_back(Update(kCommandColorReadout, kCommandColorReadout,
                       [](App&, UINT, CCmdUI* ui) { ui->SetCheck(GetColorReadoutSwitch() != 0); }));

    e.push_back(Command(kCommandPlaceFloatingWindows, kCommandPlaceFloatingWindows, [](App& app, UINT) {
        PlaceColorPalette();
        PlaceColorReadout();
        PlaceBrushPalette();
        app.PositionOverlayWindow();
    }));
    e.push_back(Command(kCommandPlugInFolder, kCommandPlugInFolder,
                        [](App& app, UINT) { app.Settings().ChoosePlugInFolder(); }));

    e.push_back(Command(kCommandColorPalette, kCommandColorPalette, [](App&, UINT) {
        ToggleWindowSwitch(kColorPaletteBit);
        ShowColorPalette();
    }));
    e.push_back(Update(kCommandColorPalette, kCommandColorPalette,
                       [](App&, UINT, CCmdUI* ui) { ui->SetCheck(WindowSwitchSet(kColorPaletteBit)); }));
    // Unlike the colour palette command, this changes the preference bit and calls no window
    // function.
    e.push_back(Command(kCommandWindowSwitch0, kCommandWindowSwitch0, [](App&, UINT) { ToggleWindowSwitch(kSwitchBit0); }));
    e.push_back(Update(kCommandWindowSwitch0, kCommandWindowSwitch0,
                       [](App&, UINT, CCmdUI* ui) { ui->SetCheck(WindowSwitchSet(kSwitchBit0)); }));
    e.push_back(Command(kCommandWindowSwitch4, kCommandWindowSwitch4, [](App&, UINT) { ToggleWindowSwitch(kSwitchBit4); }));
    e.push_back(Update(kCommandWindowSwitch4, kCommandWindowSwitch4,
                       [](App&, UINT, CCmdUI* ui) { ui->SetCheck(WindowSwitchSet(kSwitchBit4)); }));
    // The empty body still answers TRUE, so the command counts as handled.
    e.push_back(Command(kCommandNothing32963, kCommandNothing32963, [](App&, UINT) {}));

    // The switch is held in memory alone and is off again at each program start.
    e.push_back(Command(kCommandOwnCheckSwitch, kCommandOwnCheckSwitch,
                        [](App&, UINT) { g_ownCheckSwitch = g_ownCheckSwitch == 0 ? 1 : 0; }));
    e.push_back(Update(kCommandOwnCheckSwitch, kCommandOwnCheckSwitch,
                       [](App&, UINT, CCmdUI* ui) { ui->SetCheck(g_ownCheckSwitch != 0); }));

    e.push_back(Command(kCommandUpdateFromSource, kCommandUpdateFromSource, [](App&, UINT) {
        for (ImageDocumentData* data : UpdatableImageDocuments())
            data->UpdateFromSource();
    }));
    // The same scan serves the command and its menu item, so the item is enabled just when there
    // is a document to update.
    e.push_back(Update(kCommandUpdateFromSource, kCommandUpdateFromSource,
                       [](App&, UINT, CCmdUI* ui) { ui->Enable(!UpdatableImageDocuments().empty()); }));

    e.push_back(Command(kCommandFindImages, kCommandFindImages, [](App& app, UINT) {
        if (CatalogFindDialog(app.GetCollectionQuery()) == 0)
            return;
        // A null path makes the template open a new, untitled document, so a successful search
        // gets a contact sheet of its own.
        if (CDocTemplate* sheets = GetDocumentTemplates().contactSheet)
            sheets->OpenDocumentFile(nullptr, TRUE);
    }));

    // The offset from the first id picks the dialog; the default case is meant for offset 3, and
    // an id added to the range would land there too.
    e.push_back(Command(kCommandPrintScreens, kCommandPrintOptions4, [](App&, UINT id) {
        switch (id - kCommandPrintScreens) {
        case 0: RunScreenDialog(); break;
        case 1: RunTransferCurveDialog(); break;
        case 2: RunPrintOptionsDialog3(); break;
        default: RunPrintOptionsDialog4(); break;
        }
    }));
    e.push_back(Command(kCommandTileFill, kCommandTileFill, [](App&, UINT) { ChoosePatternTileCommand(); }));
    // The range covers two ids, so whatever is not the rounded rectangle is the curve.
    e.push_back(Command(kCommandDrawRoundedRect, kCommandDrawCurve, [](App&, UINT id) {
        SelectShapeTrackerCode(id == kCommandDrawRoundedRect ? kRoundRectTrackerCode : kCurveTrackerCode);
    }));

    e.push_back(Command(kCommandAutoThumbnail, kCommandAutoThumbnail,
                        [](App& app, UINT) { app.SetAutoThumbnail(app.GetAutoThumbnail() == 0 ? 1 : 0); }));
    e.push_back(Update(kCommandAutoThumbnail, kCommandAutoThumbnail, [](App& app, UINT, CCmdUI* ui) {
        ui->Enable(TRUE);
        ui->SetCheck(app.GetAutoThumbnail() != 0);
    }));
    e.push_back(Command(kCommandSaveThumbnails, kCommandSaveThumbnails, [](App& app, UINT) {
        // The setter takes a 16-bit flag while the getter answers 32 bits, hence the cast of the
        // flipped value.
        app.SetSaveThumbnails(static_cast<int16_t>(app.GetSaveThumbnails() == 0 ? 1 : 0));
    }));
    e.push_back(Update(kCommandSaveThumbnails, kCommandSaveThumbnails,
                       [](App& app, UINT, CCmdUI* ui) { ui->SetCheck(app.GetSaveThumbnails() != 0); }));
    // This leaves the menu item as it is, and the table has no command entry for the id.
    e.push_back(Update(kCmdViewNothing, kCmdViewNothing, [](App&, UINT, CCmdUI*) {}));
    return map;
}

} // namespace

// The settings choose the plug-in folder with the chooser made for it: it
// starts in the current plug-in folder, lists the module files and, unlike
// the chooser for pictures, leaves the working folder alone.
std::optional<std::string> CImagingAppBase::SettingsBridge::BrowseForFolder()
{
    const FilePath start(app_.GetPluginFolder().c_str());
    // The chooser hands over the FilePath it made; the unique_ptr frees it on each way out.
    std::unique_ptr<FilePath> chosen(BrowseForFolderPath(kFolderKindPlugIns, &start));
    // No object and an object without a path both count as cancelled.
    if (chosen == nullptr || chosen->GetPath() == nullptr)
        return std::nullopt;
    // The text is copied because the FilePath it belongs to is freed on return.
    return std::string(chosen->GetPath());
}

const CommandMap* ApplicationCommandMap(const CommandMap* base)
{
    // The static is initialised by the first call, so the base given then stays in force and a
    // different one passed later is ignored.
    static const CommandMap map = BuildApplicationCommandMap(base);
    return &map;
}
