/*
 * Fills the output settings with their starting values once per run and keeps the ink choices the
 * same in the output settings and the preferences block. SetPrintDefaults mixes fixed values with
 * ones read from the preferences, then passes the ink part through SetSeparationInkOptions and,
 * where the preset is wanted, SetInkSet; both write to the two records. A flag makes later calls
 * do nothing until ForgetPrintDefaults clears it. The engine's instance handle is also kept here.
 */
#include "output/OutputServices.h"
#include "output/SeparationTables.h"
#include "prefs/PreferencesBlock.h"

#include <cstring>

namespace {

bool g_printDefaultsSet = false;
HINSTANCE g_engineInstance = nullptr;

} // namespace

// Index 3 has its own row; an index outside the known sets gets the standard row, so out is filled
// for every input.
void InkImpurityPreset(int16_t inkSetIndex, int16_t out[6])
{
    static const int16_t kInkSet3[6] = {8, 1, 40, 2, 32, 25};
    static const int16_t kStandard[6] = {10, 0, 33, 5, 45, 10};
    std::memcpy(out, inkSetIndex == 3 ? kInkSet3 : kStandard, sizeof kStandard);
}

void SetSeparationInkOptions(OutputSettings* settings, int16_t level, int16_t maxBlack, int16_t totalInk)
{
    settings->blackGenerationLevel = level;
    settings->maxBlackPercent = maxBlack;
    settings->totalInkPercent = totalInk;
    PreferencesBlock* prefs = GetPreferences();
    prefs->blackGenerationLevel = level;
    prefs->maxBlackPercent = maxBlack;
    prefs->totalInkPercent = totalInk;
}

void SetInkSet(OutputSettings* settings, int16_t inkSetIndex, int16_t midtoneAdjust)
{
    settings->inkSetIndex = inkSetIndex;
    settings->midtoneAdjust = midtoneAdjust;
    InkImpurityPreset(inkSetIndex, settings->inkImpurity);
    PreferencesBlock* prefs = GetPreferences();
    prefs->inkSetIndex = inkSetIndex;
    prefs->midtoneAdjust = midtoneAdjust;
    // Copies what InkImpurityPreset has just put into the settings, so it must stay after that
    // call.
    std::memcpy(prefs->inkImpurity, settings->inkImpurity, sizeof prefs->inkImpurity);
}

void SetPrintDefaults(bool storedSettings)
{
    // A second call would undo whatever was changed in the output settings since the first.
    if (g_printDefaultsSet)
        return;
    g_printDefaultsSet = true;

    const PreferencesBlock& prefs = *GetPreferences();
    OutputSettings& out = *GetOutputSettings();
    // The output kind and the print look's chosen flag keep their values.
    out.outputOption = 0;
    out.copiesValue = 1;
    out.outputModeA = 2;
    out.outputModeB = 1;
    out.outputScaleX = 100;
    out.outputScaleY = 100;
    out.outputDpiX = prefs.outputDpiX;
    out.outputDpiY = prefs.outputDpiY;
    out.outputPageWidth = 612;
    out.outputPageHeight = 792;
    out.printSharpenLevel = 0;
    for (int i = 0; i < 6; ++i)
        out.postScriptOptions[i] = static_cast<int32_t>(prefs.postScriptOptions[i]);
    out.postScriptChoice = 1;
    // The switches are packed as bits: 1 for conventional screens, 2 for printer screens, 3 for
    // the transfer curves. A value of 10 (binary 1010) turns on the first and the last and leaves
    // printer screens off.
    out.conventionalScreens = (prefs.printSwitches >> 1) & 1;
    out.printerScreens = (prefs.printSwitches >> 2) & 1;
    out.screenOption = prefs.screenOption;
    std::memcpy(out.screenAngles, prefs.screenAngles, sizeof out.screenAngles);
    std::memcpy(out.screenFrequencies, prefs.screenFrequencies, sizeof out.screenFrequencies);
    std::memcpy(out.transferCurves, prefs.transferCurves, sizeof out.transferCurves);
    out.transferCurvesOn = (prefs.printSwitches >> 3) & 1;
    out.printToneLevel = 0;
    SetSeparationInkOptions(&out, prefs.blackGenerationLevel, prefs.maxBlackPercent, prefs.totalInkPercent);
    // Stored impurities the separation cannot invert (edited into a
    // singular set, or a damaged settings file) give way to the preset.
    if (!storedSettings || !vl::output::InkImpuritiesUsable(prefs.inkImpurity)) {
        // SetInkSet overwrites the impurities in the preferences as well, so an unusable stored
        // set does not stay there.
        SetInkSet(&out, prefs.inkSetIndex, prefs.midtoneAdjust);
        return;
    }
    // The black generation edited and saved in the last run is the user's,
    // not the preset's.
    out.inkSetIndex = prefs.inkSetIndex;
    out.midtoneAdjust = prefs.midtoneAdjust;
    std::memcpy(out.inkImpurity, prefs.inkImpurity, sizeof out.inkImpurity);
}

void SetEngineInstanceHandle(HINSTANCE instance)
{
    g_engineInstance = instance;
}

HINSTANCE GetEngineInstanceHandle()
{
    return g_engineInstance;
}

void vl::output::ForgetPrintDefaults()
{
    g_printDefaultsSet = false;
}
