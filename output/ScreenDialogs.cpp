/*
 * Runs three modal settings dialogs and computes halftone screen sets (frequency and angle per
 * ink) from a resolution and a wanted frequency. Each run function hands RunKitDialog a binder,
 * which fills the controls from the output settings and attaches the handlers. While a dialog is
 * open, the handlers change just the controls and file-level working state. OK copies the result
 * to the output settings, and in the screen and transfer curve dialogs to the preferences block as
 * well, then closes; Cancel closes without touching either. Frequencies and angles are held in
 * hundredths throughout, and ink arrays run cyan, magenta, yellow, black.
 */
#include "output/ScreenDialogs.h"

#include "output/OutputServices.h"
#include "platform/win/Dialogs.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/Status.h"
#include "services/Units.h"

#include <algorithm>
#include <cstring>

// The position in this list is the resolution index used everywhere here: kRows has its rows in
// the same order, and the popup's strings 305 to 319 are its 15 entries. A resolution added or
// moved must change in all three.
const int16_t kScreenResolutions[kScreenResolutionCount] = {300,  600,  635,  846,  1200, 1219, 1270, 1600,
                                                            1693, 2032, 2400, 2438, 2540, 3251, 3386};

namespace {

// Preference switches of the word at byte 1407.
constexpr uint32_t kSwitchComputedScreens = 1u << 0;
constexpr uint32_t kSwitchConventional = 1u << 1;
constexpr uint32_t kSwitchPrinterScreens = 1u << 2;
// Owned by the transfer curve dialog. OnScreenOk clears and sets just the three switches above, so
// neither dialog disturbs the other's bits.
constexpr uint32_t kSwitchTransferOn = 1u << 3;

constexpr int16_t kFirstResolutionString = 305;
constexpr int16_t kLastResolutionString = 319;
// Four strings, so the shape popup takes indices 0 to 3.
constexpr int16_t kFirstShapeString = 504;
constexpr int16_t kLastShapeString = 507;
constexpr int16_t kFirstScreenOptionString = 509;
constexpr int16_t kLastScreenOptionString = 515;

// Also a signal: ComputeScreenSet replaces exactly this value by the row's own default where the
// row has one. It is the upper end of the frequency field's range too.
constexpr int kDefaultFrequency = 250;
constexpr int16_t kAngleCyan = 1844, kAngleMagenta = 7157;
constexpr int16_t kUnlistedBlack = 10607, kUnlistedYellow = 10000;

// Cyan and magenta, black and yellow frequencies of one band.
struct ScreenBand {
    // The fields run cyan and magenta, black, yellow, while the output arrays put yellow before
    // black; ComputeScreenSet does the swap. Values are hundredths, so 4743 is 47.43 lines per
    // inch.
    int16_t cyanMagenta;
    int16_t black;
    int16_t yellow;
};

// The bands of every resolution: the first band whose test passes is
// taken; the last band of a row is its "else".
enum class Test { Always, Below, AtMost, Above, AtLeast };
// The limit is in whole lines per inch, unlike the band's hundredths.
struct BandRule {
    Test test;
    int limit;
    ScreenBand band;
};
// Only the first count rules are real. The unused ones are zero-filled, which reads as
// Test::Always, so a loop must stop at count.
struct ResolutionRow {
    int defaultFrequency; // 0: none
    BandRule rules[4];
    int count;
};

constexpr ScreenBand kBand300{4743, 5303, 5000};
constexpr ScreenBand kBand1219{6426, 5747, 6096};
// The middle band of 1270 dpi turns its cyan and magenta angles.
constexpr ScreenBand kBand1270Else{10850, 12829, 11546};

// Rule order matters because a later test relies on the earlier ones having failed. In the 1270
// dpi row, 100 fails Below 90 and takes the AtMost 104 band, 120 takes the AtLeast band, and 105
// to 119 are left for the last one.
const ResolutionRow kRows[kScreenResolutionCount] = {
    {0, {{Test::Always, 0, kBand300}}, 1},
    {66,
     {{Test::Below, 60, kBand300},
      {Test::Above, 84, {9487, kUnlistedBlack, kUnlistedYellow}},
      {Test::Always, 0, {6325, 7071, 6667}}},
     3},
    {70,
     {{Test::AtMost, 64, {5020, 5610, 5290}},
      {Test::Above, 84, {10040, 11230, 10580}},
      {Test::Always, 0, {6690, 7480, 7060}}},
     3},
    {90, {{Test::AtLeast, 120, {13380, 14960, 14100}}, {Test::Always, 0, {8925, 9978, 9407}}}, 2},
    {100,
     {{Test::Below, 120, {9487, 10607, 10000}},
      {Test::Above, 174, {18974, 21213, 20000}},
      {Test::Always, 0, {12649, 14142, 13333}}},
     3},
    {0, {{Test::Always, 0, kBand1219}}, 1},
    {100,
     {{Test::Below, 90, {8026, 8992, 8458}},
      {Test::AtMost, 104, {10040, 8992, 9769}},
      {Test::AtLeast, 120, {13387, 14967, 14111}},
      {Test::Always, 0, kBand1270Else}},
     4},
    {133,
     {{Test::Below, 90, {8433, 9428, 8889}},
      {Test::Below, 110, {10119, 11314, 10667}},
      {Test::AtLeast, 140, {16865, 18856, 17778}},
      {Test::Always, 0, {12649, 14242, 13333}}},
     4},
    {0,
     {{Test::Below, 100, {8923, 7981, 8465}},
      {Test::Above, 114, {13384, 11971, 13026}},
      {Test::Always, 0, {10710, 11974, 11289}}},
     3},
    {0, {{Test::Always, 0, {10719, 11963, 11278}}}, 1},
    {150,
     {{Test::Below, 120, {9486, 10607, 10000}},
      {Test::Above, 164, {18974, 21213, 20000}},
      {Test::Always, 0, {15178, 16971, 16000}}},
     3},
    {0, {{Test::AtLeast, 90, {12852, 11495, 12192}}, {Test::Always, 0, kBand1219}}, 2},
    {133,
     {{Test::AtMost, 114, {10040, 8980, 9407}},
      {Test::Above, 144, {16064, 17961, 16933}},
      {Test::Always, 0, {13387, 11974, 12700}}},
     3},
    {0, {{Test::Always, 0, {17135, 15326, 16256}}}, 1},
    {0,
     {{Test::Below, 120, {10707, 11971, 11287}},
      {Test::AtLeast, 150, {17856, 19964, 18821}},
      {Test::Always, 0, {13384, 14964, 14108}}},
     3},
};

// Test::Always lands in the default branch, where the limit is ignored.
bool Passes(Test test, int frequency, int limit)
{
    switch (test) {
    case Test::Below: return frequency < limit;
    case Test::AtMost: return frequency <= limit;
    case Test::Above: return frequency > limit;
    case Test::AtLeast: return frequency >= limit;
    default: return true;
    }
}

// ---- The screen dialog ----------------------------------------------------------------

WindowRef g_screenRef = kNoWindowRef;
// The resolution index the user chose last; -1 until the dialog first opens.
int g_resolutionIndex = -1;

// A resolution that is not in the list gives index 0, the 300 dpi row, so the result can always
// index the tables.
int16_t ResolutionIndexOf(int16_t dpi)
{
    for (int i = 0; i < kScreenResolutionCount; ++i)
        if (kScreenResolutions[i] == dpi)
            return static_cast<int16_t>(i);
    return 0;
}

// The radio group's value is the control id of the chosen button, not a position, and it is read
// through the group's first id. With no value the choice counts as custom.
int16_t SelectedScreenChoice()
{
    const auto* selected = static_cast<const int16_t*>(GetDialogItemValue(g_screenRef, kScreensCustom));
    return selected != nullptr ? *selected : kScreensCustom;
}

// The fallback covers a field that yields no value; callers pick one that keeps the old setting or
// fails their range test.
int32_t ReadInteger(WindowRef ref, int16_t id, int32_t fallback)
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(ref, id));
    return value != nullptr ? *value : fallback;
}

// Shows a computed set in the eight fields and its yellow frequency in the
// frequency field.
void ShowScreens(const int16_t frequencies[4], const int16_t angles[4])
{
    for (int i = 0; i < 4; ++i) {
        const int32_t f = frequencies[i], a = angles[i];
        SetDialogItemValue(g_screenRef, static_cast<int16_t>(kScreenFrequencyFirst + i), &f);
        SetDialogItemValue(g_screenRef, static_cast<int16_t>(kScreenAngleFirst + i), &a);
    }
    // Rounds hundredths to the nearest whole line: 6667 becomes 67 and 6096 becomes 61. The field
    // therefore shows the frequency obtained, which can differ from the one asked for.
    const int32_t yellow = (frequencies[2] + 50) / 100;
    SetDialogItemValue(g_screenRef, kScreenFrequency, &yellow);
}

// For conventional screens the resolution index has no effect. For computed ones it must already
// be set, which BindScreenItems does before attaching the handlers.
void Recompute(int frequency)
{
    int16_t frequencies[4] = {}, angles[4] = {};
    ComputeScreenSet(g_resolutionIndex, frequency, SelectedScreenChoice() == kScreensConventional, frequencies,
                     angles);
    ShowScreens(frequencies, angles);
}

// Resolution matters to computed screens alone, and the wanted frequency to computed and
// conventional ones. The eight separate fields open for custom screens, and the printer's own
// screens leave everything here disabled.
void EnableScreenItems(int16_t choice)
{
    const bool computed = choice == kScreensComputed;
    const bool conventional = choice == kScreensConventional;
    for (int16_t id : {kScreenResolutionLabel, kScreenResolutionPopup})
        EnableDialogItem(g_screenRef, id, computed ? 1 : 0);
    for (int16_t id : {kScreenFrequencyLabel, kScreenFrequency})
        EnableDialogItem(g_screenRef, id, computed || conventional ? 1 : 0);
    for (int i = 0; i < 4; ++i) {
        EnableDialogItem(g_screenRef, static_cast<int16_t>(kScreenFrequencyFirst + i), choice == kScreensCustom);
        EnableDialogItem(g_screenRef, static_cast<int16_t>(kScreenAngleFirst + i), choice == kScreensCustom);
    }
}

void OnScreenChoice()
{
    const int16_t choice = SelectedScreenChoice();
    EnableScreenItems(choice);
    // Going to custom or printer screens keeps the numbers on show, so a computed set can serve as
    // the starting point for custom values.
    if (choice == kScreensComputed || choice == kScreensConventional)
        Recompute(ReadInteger(g_screenRef, kScreenFrequency, kDefaultFrequency));
}

void OnResolutionChosen()
{
    const auto* index = static_cast<const int16_t*>(GetDialogItemValue(g_screenRef, kScreenResolutionPopup));
    if (index == nullptr || *index < 0 || *index >= kScreenResolutionCount)
        return;
    // Stored at once rather than on OK, so the choice is still there at the next opening even
    // after Cancel.
    g_resolutionIndex = *index;
    // Asks for the new resolution's own default instead of carrying over the old frequency: 1200
    // dpi starts from 100. A row without a default runs 250 itself through its rules, so 1693 dpi
    // takes its Above 114 band.
    Recompute(kDefaultFrequency);
}

void OnFrequencyEdited(int16_t code)
{
    if (code != kEditChanged)
        return;
    // A field with no readable number gives 0, which the range test below turns away.
    const int32_t frequency = ReadInteger(g_screenRef, kScreenFrequency, 0);
    // Half-typed numbers wait until they are in range.
    if (frequency < 40 || frequency > 250)
        return;
    Recompute(frequency);
}

// Reads the eight fields whatever the choice, since computed and conventional sets are shown in
// them as well.
void OnScreenOk()
{
    OutputSettings& out = *GetOutputSettings();
    PreferencesBlock& prefs = *GetPreferences();
    for (int i = 0; i < 4; ++i) {
        // A field without a value keeps the current setting, but that is clamped too, so what is
        // stored lies between 40.00 and 250.00 lines per inch. Angles likewise end up between 0
        // and 90.00 degrees.
        out.screenFrequencies[i] = static_cast<int16_t>(
            std::clamp<int32_t>(ReadInteger(g_screenRef, static_cast<int16_t>(kScreenFrequencyFirst + i),
                                            out.screenFrequencies[i]),
                                4000, 25000));
        out.screenAngles[i] = static_cast<int16_t>(std::clamp<int32_t>(
            ReadInteger(g_screenRef, static_cast<int16_t>(kScreenAngleFirst + i), out.screenAngles[i]), 0, 9000));
    }
    const auto* shape = static_cast<const int16_t*>(GetDialogItemValue(g_screenRef, kScreenShapePopup));
    // A negative index, or no value, leaves the stored option as it was.
    if (shape != nullptr && *shape >= 0)
        out.screenOption = *shape;
    const int16_t choice = SelectedScreenChoice();
    out.conventionalScreens = choice == kScreensConventional ? 1 : 0;
    out.printerScreens = choice == kScreensPrinter ? 1 : 0;
    // Clearing all three first leaves at most one of them set afterwards; none set means custom
    // screens. The other bits of the word pass through unchanged.
    uint32_t switches = prefs.printSwitches & ~(kSwitchComputedScreens | kSwitchConventional | kSwitchPrinterScreens);
    if (choice == kScreensComputed)
        switches |= kSwitchComputedScreens;
    if (out.conventionalScreens)
        switches |= kSwitchConventional;
    if (out.printerScreens)
        switches |= kSwitchPrinterScreens;
    prefs.printSwitches = switches;
    // Copied from the output settings after the loop, so the preferences receive the clamped
    // values. The sizes are those of the destination, so both arrays must keep the same layout.
    std::memcpy(prefs.screenFrequencies, out.screenFrequencies, sizeof prefs.screenFrequencies);
    std::memcpy(prefs.screenAngles, out.screenAngles, sizeof prefs.screenAngles);
    prefs.screenOption = out.screenOption;
    CloseDialogRecord(g_screenRef);
}

void OnScreenCancel() { CloseDialogRecord(g_screenRef); }

void BindScreenItems()
{
    const WindowRef ref = g_screenRef;
    const OutputSettings& out = *GetOutputSettings();
    const PreferencesBlock& prefs = *GetPreferences();
    // Taken from the output resolution just once; later openings start from the user's last
    // choice.
    if (g_resolutionIndex < 0)
        g_resolutionIndex = ResolutionIndexOf(out.outputDpiX);
    // Conventional wins over printer screens, and both win over the computed switch. Computed has
    // no flag in the output settings, so it has to be read from the preferences word.
    const int16_t choice = out.conventionalScreens                  ? kScreensConventional
                           : out.printerScreens                     ? kScreensPrinter
                           : (prefs.printSwitches & kSwitchComputedScreens) ? kScreensComputed
                                                                    : kScreensCustom;
    BindPushButton(ref, IDOK, OnScreenOk);
    BindPushButton(ref, IDCANCEL, OnScreenCancel);
    BindRadioGroup(ref, 0, kScreensCustom, kScreensPrinter, choice, OnScreenChoice);
    BindComboBoxStringRange(ref, kScreenResolutionPopup, kFirstResolutionString, kFirstResolutionString,
                            kLastResolutionString, static_cast<int16_t>(g_resolutionIndex), OnResolutionChosen, 0);
    // The yellow frequency stands for the whole set here, rounded as in ShowScreens.
    BindEditInteger(ref, kScreenFrequency, 40, 250, (out.screenFrequencies[2] + 50) / 100, 1, 0, kUnitNone,
                    kUnitNone, OnFrequencyEdited, 0);
    // Shown in lines per inch and degrees with two decimals.
    for (int i = 0; i < 4; ++i) {
        BindEditInteger(ref, static_cast<int16_t>(kScreenFrequencyFirst + i), 4000, 25000, out.screenFrequencies[i],
                        100, 0, kUnitInches, kUnitInches, nullptr, 0);
        BindEditInteger(ref, static_cast<int16_t>(kScreenAngleFirst + i), 0, 9000, out.screenAngles[i], 100, 0,
                        kUnitInches, kUnitInches, nullptr, 0);
    }
    // The screen option dialog stores up to seven values in the same setting, while this popup has
    // four entries, so the index is clamped to one that exists.
    BindComboBoxStringRange(ref, kScreenShapePopup, kFirstShapeString, kFirstShapeString, kLastShapeString,
                            static_cast<int16_t>(std::clamp<int>(out.screenOption, 0, 3)), nullptr, 0);
    for (int16_t id : {kScreenResolutionLabel, kScreenResolutionPopup, kScreenFrequencyLabel, kScreenFrequency})
        EnableDialogItem(ref, id, 0);
    for (int i = 0; i < 4; ++i) {
        EnableDialogItem(ref, static_cast<int16_t>(kScreenFrequencyFirst + i), 0);
        EnableDialogItem(ref, static_cast<int16_t>(kScreenAngleFirst + i), 0);
    }
    // The dialog opens on the screens in force: they are computed anew only
    // when the user changes the choice, the resolution or the frequency. A
    // resolution other than the one they were computed for (the choice is
    // not kept from run to run) would otherwise change them on a plain OK.
    EnableScreenItems(choice);
}

// ---- The transfer curve dialog ----------------------------------------------------------

WindowRef g_transferRef = kNoWindowRef;
// Remembered between openings when the dialog ends with OK, and not written to the preferences.
int32_t g_oneCurveForAll = 0;
// One row per ink, each with the output percentage at inputs 0, 10, 20 up to 100. Edits go here at
// once, so changing the ink loses nothing and Cancel simply leaves the copy behind.
uint8_t g_workingCurves[4][11];

// Turns the chosen button's control id into a row of g_workingCurves. Without a value it is row 3,
// black, matching the button selected at opening; the clamp keeps any other id inside the array.
int SelectedInk()
{
    const auto* selected = static_cast<const int16_t*>(GetDialogItemValue(g_transferRef, kTransferCyan));
    const int ink = selected != nullptr ? *selected - kTransferCyan : 3;
    return std::clamp(ink, 0, 3);
}

void ShowCurve(int ink)
{
    for (int i = 0; i < 11; ++i) {
        const int32_t value = g_workingCurves[ink][i];
        SetDialogItemValue(g_transferRef, static_cast<int16_t>(kTransferPointFirst + i), &value);
    }
}

void CopyCurveToAll(int ink)
{
    // The source row is skipped because memcpy must not be given overlapping blocks.
    for (int other = 0; other < 4; ++other)
        if (other != ink)
            std::memcpy(g_workingCurves[other], g_workingCurves[ink], sizeof g_workingCurves[ink]);
}

int32_t OneForAllChecked()
{
    const auto* state = static_cast<const int32_t*>(GetDialogItemValue(g_transferRef, kTransferOneForAll));
    return state != nullptr ? *state : 0;
}

// With one curve for all inks there is nothing to choose between, so the buttons are disabled
// while the box is ticked.
void EnableInkButtons(bool enable)
{
    for (int16_t id = kTransferCyan; id <= kTransferBlack; ++id)
        EnableDialogItem(g_transferRef, id, enable ? 1 : 0);
}

// One handler serves all eleven fields and is not told which changed, so it reads them all into
// the selected ink's row. Typing 105 leaves that point at its last valid value while the others
// are still taken.
void OnPointEdited(int16_t code)
{
    if (code != kEditChanged)
        return;
    const int ink = SelectedInk();
    for (int i = 0; i < 11; ++i) {
        const int32_t value =
            ReadInteger(g_transferRef, static_cast<int16_t>(kTransferPointFirst + i), g_workingCurves[ink][i]);
        // Text that is no number yet, or beyond the range, keeps the point.
        if (value >= 0 && value <= 100)
            g_workingCurves[ink][i] = static_cast<uint8_t>(value);
    }
    // Keeps the four rows equal while the box is ticked, so OK can store them without a special
    // case.
    if (OneForAllChecked())
        CopyCurveToAll(ink);
}

void OnInkChosen() { ShowCurve(SelectedInk()); }

// Ticking overwrites the other three curves with the selected one. Unticking just frees the
// buttons: the earlier curves do not come back, and the inks start out equal.
void OnOneForAll()
{
    const bool all = OneForAllChecked() != 0;
    if (all)
        CopyCurveToAll(SelectedInk());
    EnableInkButtons(!all);
}

void OnResetCurve()
{
    const int ink = SelectedInk();
    // The straight line, where output equals input: 0, 10, 20 up to 100.
    for (int i = 0; i < 11; ++i)
        g_workingCurves[ink][i] = static_cast<uint8_t>(i * 10);
    if (OneForAllChecked())
        CopyCurveToAll(ink);
    ShowCurve(ink);
}

void OnTransferOk()
{
    OutputSettings& out = *GetOutputSettings();
    PreferencesBlock& prefs = *GetPreferences();
    // All four curves are stored even when they are switched off, so turning them on later finds
    // them intact.
    std::memcpy(out.transferCurves, g_workingCurves, sizeof out.transferCurves);
    std::memcpy(prefs.transferCurves, g_workingCurves, sizeof prefs.transferCurves);
    const auto* on = static_cast<const int32_t*>(GetDialogItemValue(g_transferRef, kTransferCurvesOn));
    out.transferCurvesOn = on != nullptr && *on != 0 ? 1 : 0;
    // Changes the one bit and keeps the screen choice bits in the same word.
    prefs.printSwitches = out.transferCurvesOn ? prefs.printSwitches | kSwitchTransferOn
                                               : prefs.printSwitches & ~kSwitchTransferOn;
    g_oneCurveForAll = OneForAllChecked() ? 1 : 0;
    CloseDialogRecord(g_transferRef);
}

void OnTransferCancel() { CloseDialogRecord(g_transferRef); }

void BindTransferItems()
{
    const WindowRef ref = g_transferRef;
    const OutputSettings& out = *GetOutputSettings();
    // Must come before the fields are bound, since they take their first values from this copy.
    std::memcpy(g_workingCurves, out.transferCurves, sizeof g_workingCurves);
    // A stored byte can be as high as 255, while the fields and the edit handler accept 0 to 100.
    for (auto& curve : g_workingCurves)
        for (uint8_t& point : curve)
            point = std::min<uint8_t>(point, 100);
    BindPushButton(ref, IDOK, OnTransferOk);
    BindPushButton(ref, IDCANCEL, OnTransferCancel);
    BindPushButton(ref, kTransferReset, OnResetCurve);
    BindCheckBox(ref, kTransferOneForAll, g_oneCurveForAll, OnOneForAll);
    // Black starts selected, which is why the fields below are filled from row 3.
    BindRadioGroup(ref, 0, kTransferCyan, kTransferBlack, kTransferBlack, OnInkChosen);
    for (int i = 0; i < 11; ++i)
        BindEditInteger(ref, static_cast<int16_t>(kTransferPointFirst + i), 0, 100, g_workingCurves[3][i], 1, 0,
                        kUnitNone, kUnitNone, OnPointEdited, 0);
    BindCheckBox(ref, kTransferCurvesOn, out.transferCurvesOn != 0 ? 1 : 0, nullptr);
    // Applies a tick remembered from the previous OK, as binding the check box is given only its
    // state.
    EnableInkButtons(g_oneCurveForAll == 0);
}

// ---- The screen option dialog ------------------------------------------------------------

WindowRef g_optionRef = kNoWindowRef;

void OnOptionOk()
{
    const auto* chosen = static_cast<const int16_t*>(GetDialogItemValue(g_optionRef, kScreenOptionPopup));
    // Sets the output settings alone; this handler does not write the preferences block.
    if (chosen != nullptr && *chosen >= 0)
        GetOutputSettings()->screenOption = *chosen;
    CloseDialogRecord(g_optionRef);
}

void OnOptionCancel() { CloseDialogRecord(g_optionRef); }

void BindScreenOptionItems()
{
    // 515 - 509 + 1 gives seven entries, indices 0 to 6.
    const int16_t count = kLastScreenOptionString - kFirstScreenOptionString + 1;
    const int16_t current = GetOutputSettings()->screenOption;
    BindPushButton(g_optionRef, IDOK, OnOptionOk);
    BindPushButton(g_optionRef, IDCANCEL, OnOptionCancel);
    // A stored option outside the list shows the first entry, where the shape popup would show the
    // nearest one.
    BindComboBoxStringRange(g_optionRef, kScreenOptionPopup, kFirstScreenOptionString, kFirstScreenOptionString,
                            kLastScreenOptionString,
                            static_cast<int16_t>(current >= 0 && current < count ? current : 0), nullptr, 0);
}

} // namespace

// Fills both arrays in hundredths. For index 1 (600 dpi) and frequency 250, the row's default 66
// is used; it is neither below 60 nor above 84, so the last band applies. The frequencies become
// 6325, 6325, 6667, 7071 and the angles 1844, 7157, 0, 4500.
void ComputeScreenSet(int resolutionIndex, int frequency, bool conventional, int16_t frequencies[4],
                      int16_t angles[4])
{
    if (conventional) {
        // Clamping before multiplying keeps the largest result at 25000, which fits in 16 bits.
        const auto f = static_cast<int16_t>(std::clamp(frequency, 40, 250) * 100);
        const int16_t conventionalAngles[4] = {1500, 7500, 0, 4500};
        for (int i = 0; i < 4; ++i) {
            frequencies[i] = f;
            angles[i] = conventionalAngles[i];
        }
        return;
    }
    // An index of -1, the state before the dialog first opens, is treated as the first row.
    const ResolutionRow& row = kRows[std::clamp(resolutionIndex, 0, kScreenResolutionCount - 1)];
    if (frequency == kDefaultFrequency && row.defaultFrequency != 0)
        frequency = row.defaultFrequency;
    // Starts from the row's last band, so a set comes out even if no test passes.
    ScreenBand band = row.rules[row.count - 1].band;
    for (int i = 0; i < row.count; ++i)
        if (Passes(row.rules[i].test, frequency, row.rules[i].limit)) {
            band = row.rules[i].band;
            break;
        }
    frequencies[0] = frequencies[1] = band.cyanMagenta;
    frequencies[2] = band.yellow;
    frequencies[3] = band.black;
    // The turned band is recognised by its numbers, not by its row, so another band given the same
    // cyan, magenta and black values would get these angles as well.
    const bool turned = band.cyanMagenta == kBand1270Else.cyanMagenta && band.black == kBand1270Else.black;
    // Hundredths of a degree: 19.98 and 70.02 in place of the usual 18.44 and 71.57.
    angles[0] = turned ? int16_t{1998} : kAngleCyan;
    angles[1] = turned ? int16_t{7002} : kAngleMagenta;
    angles[2] = 0;
    angles[3] = 4500;
}

// The binder and handlers find the dialog through g_screenRef, which is why its address is passed:
// it has to be filled in before the binder runs.
int RunScreenDialog() { return RunKitDialog(&g_screenRef, kScreenDialogTemplate, BindScreenItems); }

int RunTransferCurveDialog()
{
    return RunKitDialog(&g_transferRef, kTransferCurveDialogTemplate, BindTransferItems);
}

int RunScreenOptionDialog() { return RunKitDialog(&g_optionRef, kScreenOptionDialogTemplate, BindScreenOptionItems); }

// The next screen dialog takes its resolution from the output settings again, and the next
// transfer dialog opens with separate curves. Stored settings and preferences are not affected.
void vl::output::ForgetScreenDialogState()
{
    g_resolutionIndex = -1;
    g_oneCurveForAll = 0;
}
