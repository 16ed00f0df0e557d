#include "output/SeparationDialogs.h"

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "output/OutputServices.h"
#include "output/SeparationTables.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/Status.h"
#include "services/Units.h"
#include "tools/DisplayBandPreparation.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kFirstLevelString = 300;
constexpr int16_t kLastLevelString = 304;
constexpr int16_t kFirstInkSetString = 434;
constexpr int16_t kLastInkSetString = 438;

WindowRef g_blackRef = kNoWindowRef;
WindowRef g_inkSetRef = kNoWindowRef;
WindowRef g_impurityRef = kNoWindowRef;

int32_t ReadInteger(WindowRef ref, int16_t id, int32_t fallback)
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(ref, id));
    return value != nullptr ? *value : fallback;
}

int16_t ReadChoice(WindowRef ref, int16_t id, int16_t fallback)
{
    const auto* value = static_cast<const int16_t*>(GetDialogItemValue(ref, id));
    return value != nullptr && *value >= 0 ? *value : fallback;
}

// Four-channel pictures, and pictures shown in print colours, reach the
// screen through the separation tables: once the tables change, every
// window showing one is drawn again, so that it shows the colours the new
// tables give (those its next conversion to RGB gives).
void RepaintSeparatedWindows()
{
    for (int n = 0; n < GetImageWindowLimit(); ++n) {
        const ImageWindowRecord* record = GetImageWindowByIndex(n);
        if (record == nullptr || record->window == nullptr || record->image == nullptr)
            continue;
        if (record->image->depth == 32 || (record->viewMask & kViewPrintColourPreview) != 0)
            InvalidateRect(record->window, nullptr, FALSE);
    }
}

// Builds the tables from the settings and, when they were built, redraws
// the pictures that depend on them.
int16_t RebuildTables(OutputSettings* out)
{
    const int16_t status = BuildSeparationTables(out);
    if (status == 0)
        RepaintSeparatedWindows();
    return status;
}

// ---- Black generation ----------------------------------------------------------------

void OnBlackOk()
{
    OutputSettings* out = GetOutputSettings();
    const auto level = static_cast<int16_t>(std::clamp<int>(ReadChoice(g_blackRef, kBlackGenerationPopup, 0), 0, 4));
    const auto maxBlack =
        static_cast<int16_t>(std::clamp<int32_t>(ReadInteger(g_blackRef, kMaxBlackField, 100), 50, 100));
    const auto totalInk =
        static_cast<int16_t>(std::clamp<int32_t>(ReadInteger(g_blackRef, kTotalInkField, 300), 200, 300));
    SetSeparationInkOptions(out, level, maxBlack, totalInk);
    RebuildTables(out);
    CloseDialogRecord(g_blackRef);
}

void OnBlackCancel() { CloseDialogRecord(g_blackRef); }

void BindBlackItems()
{
    const OutputSettings& out = *GetOutputSettings();
    BindPushButton(g_blackRef, IDOK, OnBlackOk);
    BindPushButton(g_blackRef, IDCANCEL, OnBlackCancel);
    BindComboBoxStringRange(g_blackRef, kBlackGenerationPopup, kFirstLevelString, kFirstLevelString, kLastLevelString,
                            static_cast<int16_t>(std::clamp<int>(out.blackGenerationLevel, 0, 4)), nullptr, 0);
    BindEditInteger(g_blackRef, kMaxBlackField, 50, 100, out.maxBlackPercent, 1, 0, kUnitNone, kUnitNone, nullptr, 0);
    BindEditInteger(g_blackRef, kTotalInkField, 200, 300, out.totalInkPercent, 1, 0, kUnitNone, kUnitNone, nullptr,
                    0);
}

// ---- Ink set ----------------------------------------------------------------------------

void OnInkSetOk()
{
    OutputSettings* out = GetOutputSettings();
    const auto index = static_cast<int16_t>(std::clamp<int>(ReadChoice(g_inkSetRef, kInkSetPopup, 1), 0, 4));
    const auto midtone =
        static_cast<int16_t>(std::clamp<int32_t>(ReadInteger(g_inkSetRef, kMidtoneField, 0), -40, 40));
    SetInkSet(out, index, midtone);
    RebuildTables(out);
    CloseDialogRecord(g_inkSetRef);
}

void OnInkSetCancel() { CloseDialogRecord(g_inkSetRef); }

// The custom entry edits the impurities themselves, then the ink set dialog
// closes without storing its own values.
void OnInkSetChosen()
{
    if (ReadChoice(g_inkSetRef, kInkSetPopup, 0) != kCustomInkSetEntry)
        return;
    // The ink set dialog takes no input while the impurities are edited. It
    // is disabled here, before the impurity dialog is made: the kit would
    // take a message to it during the making for one of the new dialog.
    EnableWindow(GetDialogWindow(g_inkSetRef), FALSE);
    RunInkImpurityDialog();
    CloseDialogRecord(g_inkSetRef);
}

void BindInkSetItems()
{
    const OutputSettings& out = *GetOutputSettings();
    const int16_t index = out.inkSetIndex < 0 ? int16_t{1} : std::min<int16_t>(out.inkSetIndex, 4);
    BindPushButton(g_inkSetRef, IDOK, OnInkSetOk);
    BindPushButton(g_inkSetRef, IDCANCEL, OnInkSetCancel);
    BindComboBoxStringRange(g_inkSetRef, kInkSetPopup, kFirstInkSetString, kFirstInkSetString, kLastInkSetString,
                            index, OnInkSetChosen, 0);
    BindEditInteger(g_inkSetRef, kMidtoneField, -40, 40, out.midtoneAdjust, 1, 0, kUnitNone, kUnitNone, nullptr, 0);
}

// ---- Ink impurities ---------------------------------------------------------------------

void OnImpurityOk()
{
    OutputSettings* out = GetOutputSettings();
    int16_t impurity[6];
    for (int i = 0; i < 6; ++i)
        impurity[i] = static_cast<int16_t>(std::clamp<int32_t>(
            ReadInteger(g_impurityRef, static_cast<int16_t>(kImpurityFirstField + i), out->inkImpurity[i]), 0, 100));
    // Inks whose impurities cancel each other cannot be separated: the
    // values and tables in use stay, and the user may correct the numbers.
    if (!vl::output::InkImpuritiesUsable(impurity)) {
        AfxMessageBox(LoadResourceText(kStringImpuritiesRefused).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    int16_t previous[6];
    std::memcpy(previous, out->inkImpurity, sizeof previous);
    std::memcpy(out->inkImpurity, impurity, sizeof impurity);
    if (RebuildTables(out) != 0) {
        std::memcpy(out->inkImpurity, previous, sizeof previous);
        AfxMessageBox(LoadResourceText(kStringImpuritiesRefused).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::memcpy(GetPreferences()->inkImpurity, impurity, sizeof impurity);
    CloseDialogRecord(g_impurityRef);
}

void OnImpurityCancel() { CloseDialogRecord(g_impurityRef); }

void BindImpurityItems()
{
    const OutputSettings& out = *GetOutputSettings();
    BindPushButton(g_impurityRef, IDOK, OnImpurityOk);
    BindPushButton(g_impurityRef, IDCANCEL, OnImpurityCancel);
    for (int i = 0; i < 6; ++i)
        BindEditInteger(g_impurityRef, static_cast<int16_t>(kImpurityFirstField + i), 0, 100,
                        std::clamp<int16_t>(out.inkImpurity[i], 0, 100), 1, 0, kUnitNone, kUnitNone, nullptr, 0);
}

} // namespace

int RunPrintOptionsDialog3() { return RunKitDialog(&g_blackRef, kBlackGenerationTemplate, BindBlackItems); }

int RunPrintOptionsDialog4() { return RunKitDialog(&g_inkSetRef, kInkSetTemplate, BindInkSetItems); }

int RunInkImpurityDialog() { return RunKitDialog(&g_impurityRef, kInkImpurityTemplate, BindImpurityItems); }
