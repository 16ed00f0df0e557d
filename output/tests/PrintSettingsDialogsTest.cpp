// The print settings dialogs answered through the test driver: the screen
// sets of every resolution band, what each dialog enables and stores, the
// separation dialogs' rebuilt tables, Print Setup's printer choice and the
// product's Print dialog.
#include "PrintTestFixture.h"

#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "output/OutputServices.h"
#include "output/PrintDialogs.h"
#include "output/PrintLayoutDialog.h"
#include "output/ScreenDialogs.h"
#include "output/SeparationDialogs.h"
#include "output/SeparationTables.h"
#include "platform/testsupport/CupsServer.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Memory.h"
#include "services/DialogKit.h"
#include "services/DialogKitTable.h"
#include "services/EngineServices.h"
#include "tools/DisplayBandPreparation.h"

#include <cstring>
#include <filesystem>
#include <numeric>

namespace printjob_test {
namespace {

// The product's answers to the print engine's two questions.
class SettingsProductServices : public ImagingAppServices {
public:
    // The leading :: reaches the global function. Without it the name would find this member again
    // and the call would recurse without end; the same holds for the method below.
    int HasOwnPrintDialog(int kind) override { return ::HasOwnPrintDialog(kind); }
    int RunProductPrintDialog(int kind, PrintRequest* job, PRINTDLG* pd) override
    {
        return ::RunProductPrintDialog(kind, job, pd);
    }
};

// The comparison with FALSE turns the API's BOOL into a bool. This reads whether a control accepts
// input, which is separate from whether it is shown.
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// Picks a pop-up entry as the user does; the notification waits in the
// queue like the user's.
void Choose(HWND dialog, int id, int index)
{
    // CB_SETCURSEL changes the selection but sends no CBN_SELCHANGE, so the dialog would not learn
    // of it without the message posted below.
    HWND list = GetDlgItem(dialog, id);
    SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The control's id goes into the low word and the notification code into the high word, as a
    // real combo box sends them. Because the message is posted, this function returns before the
    // dialog has reacted; a caller that checks the reaction has to pump first, as Pick does.
    PostMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Condenses the tables into one number so that a test can tell whether a dialog rebuilt them. The
// position of a byte counts: the bytes 1, 2 give 33 while 2, 1 give 63. Overflow wraps, which is
// well defined for an unsigned type. Without tables the result is 0.
uint32_t TablesChecksum()
{
    const uint8_t* tables = vl::output::GetSeparationTables();
    if (tables == nullptr)
        return 0;
    uint32_t sum = 0;
    for (size_t i = 0; i < vl::output::kSeparationTablesSize; ++i)
        sum = sum * 31 + tables[i];
    return sum;
}

// Reads the printer's name out of the global print dialog record. An empty string means that the
// record holds no device names.
std::string CurrentDevice()
{
    const PRINTDLG& pd = GetPrintDialogRecord();
    if (pd.hDevNames == nullptr)
        return "";
    const char* names = static_cast<const char*>(GlobalLock(pd.hDevNames));
    DEVNAMES offsets;
    // The header is copied out instead of being read through a cast pointer, so the block needs no
    // particular alignment.
    std::memcpy(&offsets, names, sizeof offsets);
    // The offset counts characters from the start of the block, which are bytes for these char
    // strings. The name is copied into a string here, before the unlock, since the pointer must
    // not be used after it.
    std::string device = names + offsets.wDeviceOffset;
    GlobalUnlock(pd.hDevNames);
    return device;
}

// Starts each test from cleared preferences and without what the dialogs remember between runs.
// The tests depend on that: several of them check the values a dialog shows when nothing has been
// stored yet.
class PrintSettingsDialogsTest : public PrintDialogFixture {
protected:
    // The base fixture goes first and the resets follow, so they act on whatever it has set up.
    // The own-resolution flag outlives a dialog run, so a value left by one test would show up as
    // a checked box in another.
    void SetUp() override
    {
        PrintDialogFixture::SetUp();
        *GetPreferences() = PreferencesBlock{};
        vl::output::ForgetScreenDialogState();
        vl::output::SetOwnResolutionFlag(0);
    }
    // Frees the separation tables before the base fixture is taken down, so that tables rebuilt
    // with one test's inks do not carry over into the next.
    void TearDown() override
    {
        FreeSeparationTables();
        PrintDialogFixture::TearDown();
    }
    // Chooses an entry and lets the dialog handle the posted notification, so the fields can be
    // checked as soon as this returns. For an entry that opens a second dialog the tests use
    // Choose alone, which lets the turn end before that dialog comes up.
    void Pick(HWND dialog, int id, int index)
    {
        Choose(dialog, id, index);
        ui_.PumpUntilIdle();
    }
};

// Checks ComputeScreenSet directly, without a dialog. Frequencies and angles are in hundredths:
// 15178 is 151.78 lines and 1844 is 18.44 degrees, as the dialog tests below show them.
TEST(ScreenSetTest, EveryResolutionBandGivesItsFrequenciesAndAngles)
{
    // Cyan and magenta share one expected frequency and differ in the angle. The angles have
    // defaults, so only a row that departs from them has to name its own, as {6, 110} does with
    // 1998 and 7002.
    struct Case {
        int index;
        int frequency;
        int16_t cyanMagenta, yellow, black;
        int16_t cyanAngle = 1844, magentaAngle = 7157;
    };
    // A row gives the resolution index, the frequency asked for and the frequencies expected. The
    // result need not be near the request: index 10 gives yellow 100.00 when asked for 119, 200.00
    // for 165 and 160.00 for 250. Neighbouring requests such as 89 and 90 at index 11 stand on the
    // two sides of a step, where yellow goes from 60.96 to 121.92.
    const Case cases[] = {
        {0, 133, 4743, 5000, 5303},       {1, 59, 4743, 5000, 5303},        {1, 85, 9487, 10000, 10607},
        {1, 250, 6325, 6667, 7071},       {2, 64, 5020, 5290, 5610},        {2, 85, 10040, 10580, 11230},
        {2, 250, 6690, 7060, 7480},       {3, 120, 13380, 14100, 14960},    {3, 250, 8925, 9407, 9978},
        {4, 250, 9487, 10000, 10607},     {4, 175, 18974, 20000, 21213},    {4, 150, 12649, 13333, 14142},
        {5, 40, 6426, 6096, 5747},        {6, 89, 8026, 8458, 8992},        {6, 104, 10040, 9769, 8992},
        {6, 120, 13387, 14111, 14967},    {6, 110, 10850, 11546, 12829, 1998, 7002},
        {7, 89, 8433, 8889, 9428},        {7, 109, 10119, 10667, 11314},    {7, 140, 16865, 17778, 18856},
        {7, 250, 12649, 13333, 14242},    {8, 99, 8923, 8465, 7981},        {8, 115, 13384, 13026, 11971},
        {8, 100, 10710, 11289, 11974},    {9, 250, 10719, 11278, 11963},    {10, 119, 9486, 10000, 10607},
        {10, 165, 18974, 20000, 21213},   {10, 250, 15178, 16000, 16971},   {11, 90, 12852, 12192, 11495},
        {11, 89, 6426, 6096, 5747},       {12, 114, 10040, 9407, 8980},     {12, 145, 16064, 16933, 17961},
        {12, 250, 13387, 12700, 11974},   {13, 100, 17135, 16256, 15326},   {14, 119, 10707, 11287, 11971},
        {14, 150, 17856, 18821, 19964},   {14, 120, 13384, 14108, 14964},
    };
    for (const Case& c : cases) {
        // Fresh arrays for each case keep a result of the previous one from passing as this one's.
        int16_t f[4] = {}, a[4] = {};
        ComputeScreenSet(c.index, c.frequency, false, f, a);
        // Names the case in the failure message, since the checks below are the same lines for the
        // whole table.
        const std::string where = std::to_string(kScreenResolutions[c.index]) + " dpi at " + std::to_string(c.frequency);
        EXPECT_EQ(f[0], c.cyanMagenta) << where;
        EXPECT_EQ(f[1], c.cyanMagenta) << where;
        EXPECT_EQ(f[2], c.yellow) << where;
        EXPECT_EQ(f[3], c.black) << where;
        EXPECT_EQ(a[0], c.cyanAngle) << where;
        EXPECT_EQ(a[1], c.magentaAngle) << where;
        // Yellow at 0 and black at 45 degrees hold for the whole table; only the cyan and magenta
        // angles vary with the case.
        EXPECT_EQ(a[2], 0) << where;
        EXPECT_EQ(a[3], 4500) << where;
    }
    int16_t f[4] = {}, a[4] = {};
    // With the third argument true the four inks get exactly the requested frequency, 133 * 100 =
    // 13300, and the fixed angles 15, 75, 0 and 45 degrees.
    ComputeScreenSet(10, 133, true, f, a);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f[i], 13300);
    EXPECT_EQ(std::vector<int16_t>(a, a + 4), (std::vector<int16_t>{1500, 7500, 0, 4500}));
}

// Walks through the three ways to set the screens, then checks the stored result in the output
// settings, in the preferences, after a simulated restart and after Cancel. A function pushed to
// turns_ answers a dialog that is opened later, so it has to be pushed before the blocking Run
// call.
TEST_F(PrintSettingsDialogsTest, ScreenDialogEnablesByChoiceAndStoresComputedScreens)
{
    // The first four ids are the frequencies and the last four the angles, each in the order cyan,
    // magenta, yellow, black.
    const int fields[8] = {12311, 12312, 12313, 12314, 12315, 12316, 12317, 12318};
    turns_.Push([&](HWND dialog) {
        // Nothing stored: the user's own screens, the eight fields open.
        EXPECT_EQ(IsDlgButtonChecked(dialog, kScreensCustom), BST_CHECKED);
        for (int id : fields)
            EXPECT_TRUE(Enabled(dialog, id)) << id;
        EXPECT_FALSE(Enabled(dialog, kScreenResolutionPopup));
        EXPECT_FALSE(Enabled(dialog, kScreenFrequency));
        // These defaults are the set for entry 12, the row {12, 250, 13387, 12700, 11974} of the
        // table test: cyan shows 133.87, and the single frequency field shows yellow's 127.00 as
        // 127.
        EXPECT_EQ(ItemText(dialog, 12311), "133.87");
        EXPECT_EQ(ItemText(dialog, kScreenFrequency), "127");
        // The output resolution 2540 is entry 12.
        EXPECT_EQ(SendDlgItemMessage(dialog, kScreenResolutionPopup, CB_GETCURSEL, 0, 0), 12);

        // With the printer's own screens there is nothing to enter, so the eight fields, the
        // resolution and the frequency are closed together.
        Click(dialog, kScreensPrinter);
        for (int id : fields)
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        EXPECT_FALSE(Enabled(dialog, kScreenResolutionPopup));
        EXPECT_FALSE(Enabled(dialog, kScreenFrequency));

        // Conventional screens do not depend on the resolution, so only the frequency opens.
        Click(dialog, kScreensConventional);
        EXPECT_FALSE(Enabled(dialog, kScreenResolutionPopup));
        EXPECT_TRUE(Enabled(dialog, kScreenFrequency));
        // Setting the text makes the edit control notify the dialog within this call, so the eight
        // fields are already recomputed on the next line and no pumping is needed.
        SetDlgItemText(dialog, kScreenFrequency, "133");
        for (int id : {12311, 12312, 12313, 12314})
            EXPECT_EQ(ItemText(dialog, id), "133.00") << id;
        EXPECT_EQ(ItemText(dialog, 12315), "15.00");
        EXPECT_EQ(ItemText(dialog, 12316), "75.00");
        EXPECT_EQ(ItemText(dialog, 12317), "0.00");
        EXPECT_EQ(ItemText(dialog, 12318), "45.00");

        // Computed screens need both the resolution and the frequency. The eight fields only
        // display the result and stay closed.
        Click(dialog, kScreensComputed);
        EXPECT_TRUE(Enabled(dialog, kScreenResolutionPopup));
        EXPECT_TRUE(Enabled(dialog, kScreenResolutionLabel));
        EXPECT_TRUE(Enabled(dialog, kScreenFrequency));
        for (int id : fields)
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        Pick(dialog, kScreenResolutionPopup, 10); // 2400 dpi, its default frequency
        // The same numbers as the row {10, 250, 15178, 16000, 16971} of the table test, shown with
        // two decimals. The frequency field again follows yellow, so 160.00 appears there as 160.
        EXPECT_EQ(ItemText(dialog, 12311), "151.78");
        EXPECT_EQ(ItemText(dialog, 12312), "151.78");
        EXPECT_EQ(ItemText(dialog, 12313), "160.00");
        EXPECT_EQ(ItemText(dialog, 12314), "169.71");
        EXPECT_EQ(ItemText(dialog, 12315), "18.44");
        EXPECT_EQ(ItemText(dialog, 12316), "71.57");
        EXPECT_EQ(ItemText(dialog, kScreenFrequency), "160");
        // The shape is stored by its index in the pop-up, which comes back below as screenOption
        // 2.
        Pick(dialog, kScreenShapePopup, 2);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunScreenDialog(), IDOK);
    const OutputSettings& out = *GetOutputSettings();
    // Copying the arrays into vectors compares the four values at once and prints both sets on a
    // failure. The hundredths are the dialog's texts without the point.
    EXPECT_EQ(std::vector<int16_t>(out.screenFrequencies, out.screenFrequencies + 4),
              (std::vector<int16_t>{15178, 15178, 16000, 16971}));
    EXPECT_EQ(std::vector<int16_t>(out.screenAngles, out.screenAngles + 4),
              (std::vector<int16_t>{1844, 7157, 0, 4500}));
    EXPECT_EQ(out.screenOption, 2);
    EXPECT_EQ(out.conventionalScreens, 0);
    EXPECT_EQ(out.printerScreens, 0);
    const PreferencesBlock& prefs = *GetPreferences();
    // The low three bits of printSwitches hold the choice of screens: 1 after computed screens
    // here, 2 after conventional ones further down. The mask leaves out other switches, such as
    // the 8 that the transfer curve test checks.
    EXPECT_EQ(prefs.printSwitches & 7u, 1u);
    // The preferences must hold the same bytes as the output settings, because a later run has
    // only the preferences to restore the screens from.
    EXPECT_EQ(std::memcmp(prefs.screenFrequencies, out.screenFrequencies, sizeof prefs.screenFrequencies), 0);
    EXPECT_EQ(std::memcmp(prefs.screenAngles, out.screenAngles, sizeof prefs.screenAngles), 0);
    EXPECT_EQ(prefs.screenOption, 2);

    // A new run takes them from the preferences; the dialog opens on the
    // computed screens and the resolution chosen last.
    *GetOutputSettings() = OutputSettings{};
    // The output settings were cleared just above, so the values checked next can only have come
    // from the preferences. What the screen dialog itself remembers is left alone here, which is
    // why its pop-up still stands on entry 10.
    vl::output::ForgetPrintDefaults();
    SetPrintDefaults(true);
    EXPECT_EQ(GetOutputSettings()->screenFrequencies[3], 16971);
    EXPECT_EQ(GetOutputSettings()->screenAngles[0], 1844);
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, kScreensComputed), BST_CHECKED);
        EXPECT_EQ(SendDlgItemMessage(dialog, kScreenResolutionPopup, CB_GETCURSEL, 0, 0), 10);
        EXPECT_EQ(ItemText(dialog, 12314), "169.71");
        Click(dialog, kScreensConventional);
        // Conventional screens take the typed number for each ink, so 120 is stored as 12000.
        SetDlgItemText(dialog, kScreenFrequency, "120");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunScreenDialog(), IDOK);
    EXPECT_EQ(GetOutputSettings()->conventionalScreens, 1);
    EXPECT_EQ(GetOutputSettings()->screenFrequencies[0], 12000);
    // Bit 1 is gone and bit 2 is set: the new choice replaces the old one and is not added to it.
    EXPECT_EQ(GetPreferences()->printSwitches & 7u, 2u);
    // Cancel changes nothing.
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, kScreensConventional), BST_CHECKED);
        // This click makes the open dialog differ from what is stored. Without it the checks after
        // Cancel would hold even if Cancel stored the dialog's state.
        Click(dialog, kScreensPrinter);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunScreenDialog(), IDCANCEL);
    EXPECT_EQ(GetOutputSettings()->printerScreens, 0);
    EXPECT_EQ(GetPreferences()->printSwitches & 7u, 2u);
}

// Computed screens reopen as they were stored, also in a new run where the
// resolution pop-up no longer shows the resolution they were computed for:
// OK without a change keeps them, and only a change of the frequency, the
// resolution or the choice computes new ones.
TEST_F(PrintSettingsDialogsTest, ComputedScreensReopenAsStoredAndAPlainOkKeepsThem)
{
    // The set for 2400 dpi. At 2540 dpi the same 160 lines give 16064, 16064, 16933, 17961, so a
    // recomputation at the wrong resolution cannot go unnoticed.
    const std::vector<int16_t> stored{15178, 15178, 16000, 16971};
    turns_.Push([&](HWND dialog) {
        Click(dialog, kScreensComputed);
        Pick(dialog, kScreenResolutionPopup, 10); // 2400 dpi at its default frequency
        Click(dialog, IDOK);
    });
    // The rest of the test is about this stored set, so a failure here ends the test at once.
    ASSERT_EQ(RunScreenDialog(), IDOK);
    ASSERT_EQ(std::vector<int16_t>(GetOutputSettings()->screenFrequencies, GetOutputSettings()->screenFrequencies + 4),
              stored);

    // A new run: the settings from the preferences, the dialog's own state
    // gone, the resolution pop-up on the output resolution (2540 dpi).
    GetPreferences()->outputDpiX = GetPreferences()->outputDpiY = 2540;
    *GetOutputSettings() = OutputSettings{};
    vl::output::ForgetPrintDefaults();
    // This is the difference from the restart in the test above: with its own state gone, the
    // dialog has to take the resolution for its pop-up from the output resolution set in the
    // preferences.
    vl::output::ForgetScreenDialogState();
    SetPrintDefaults(true);
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, kScreensComputed), BST_CHECKED);
        // The pop-up now stands on 2540 dpi while the fields still show the screens computed for
        // 2400 dpi. The dialog has to show the stored values and must not derive them from the
        // pop-up.
        EXPECT_EQ(SendDlgItemMessage(dialog, kScreenResolutionPopup, CB_GETCURSEL, 0, 0), 12);
        EXPECT_EQ(ItemText(dialog, 12311), "151.78");
        EXPECT_EQ(ItemText(dialog, 12313), "160.00");
        EXPECT_EQ(ItemText(dialog, 12314), "169.71");
        EXPECT_EQ(ItemText(dialog, kScreenFrequency), "160");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunScreenDialog(), IDOK);
    // A reference to the live settings, not a copy, so the last check of this test sees what the
    // next dialog run stores.
    const OutputSettings& out = *GetOutputSettings();
    EXPECT_EQ(std::vector<int16_t>(out.screenFrequencies, out.screenFrequencies + 4), stored);
    EXPECT_EQ(std::vector<int16_t>(GetPreferences()->screenFrequencies, GetPreferences()->screenFrequencies + 4),
              stored);
    EXPECT_EQ(GetPreferences()->printSwitches & 7u, 1u);

    // A change of the frequency computes the screens for the resolution
    // shown: 2540 dpi at 160 lines.
    turns_.Push([&](HWND dialog) {
        // The field already holds 160, and setting the same text again still counts as a change.
        // It is the notification that starts the computation, not a different number.
        SetDlgItemText(dialog, kScreenFrequency, "160");
        EXPECT_EQ(ItemText(dialog, 12311), "160.64");
        EXPECT_EQ(ItemText(dialog, 12313), "169.33");
        EXPECT_EQ(ItemText(dialog, 12314), "179.61");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunScreenDialog(), IDOK);
    // Yellow is now 169.33 lines although 160 was asked for: the computed screens take a frequency
    // that the resolution offers, here the one also listed for {12, 145} in the table test.
    EXPECT_EQ(std::vector<int16_t>(out.screenFrequencies, out.screenFrequencies + 4),
              (std::vector<int16_t>{16064, 16064, 16933, 17961}));
}

// Each ink has a curve of eleven points, for 0 to 100 percent in steps of ten, so point 5 is the
// output at 50 percent. The inks are numbered cyan 0, magenta 1, yellow 2 and black 3.
TEST_F(PrintSettingsDialogsTest, TransferCurvesLinkResetAndStore)
{
    OutputSettings& out = *GetOutputSettings();
    out.transferCurves[0][5] = 44; // cyan differs from the others
    // Reads the live settings at each call, so the same helper serves after each dialog run.
    auto curve = [&](int ink) { return std::vector<int>(out.transferCurves[ink], out.transferCurves[ink] + 11); };
    turns_.Push([&](HWND dialog) {
        // The dialog opens on black, whose point 5 still has the straight value 50. That makes the
        // 44 after the click on cyan proof that the fields follow the chosen ink.
        EXPECT_EQ(IsDlgButtonChecked(dialog, kTransferBlack), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kTransferOneForAll), BST_UNCHECKED);
        EXPECT_EQ(ItemText(dialog, kTransferPointFirst + 5), "50");
        Click(dialog, kTransferCyan);
        EXPECT_EQ(ItemText(dialog, kTransferPointFirst + 5), "44");
        // The link is set while cyan is shown, so it is cyan's curve that the other inks take
        // over, with its earlier 44 as well as the 55 typed next. The ink buttons close because
        // there is only one curve left to edit.
        Click(dialog, kTransferOneForAll);
        for (int id = kTransferCyan; id <= kTransferBlack; ++id)
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        SetDlgItemText(dialog, kTransferPointFirst + 3, "55");
        // The box starts unchecked, so this click turns the curves on; the same click in the next
        // run turns them off again.
        Click(dialog, kTransferCurvesOn);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunTransferCurveDialog(), IDOK);
    // The edited cyan curve, 44 at 50 % and 55 at 30 %, is every ink's now.
    const std::vector<int> edited{0, 10, 20, 55, 40, 44, 60, 70, 80, 90, 100};
    for (int ink = 0; ink < 4; ++ink)
        EXPECT_EQ(curve(ink), edited) << ink;
    EXPECT_EQ(out.transferCurvesOn, 1);
    const PreferencesBlock& prefs = *GetPreferences();
    EXPECT_EQ(std::memcmp(prefs.transferCurves, out.transferCurves, sizeof out.transferCurves), 0);
    // Bit 8 of printSwitches mirrors transferCurvesOn, next to the three low bits for the screens.
    EXPECT_EQ(prefs.printSwitches & 8u, 8u);

    // The link is kept; reset gives every ink the straight curve.
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, kTransferOneForAll), BST_CHECKED);
        EXPECT_FALSE(Enabled(dialog, kTransferCyan));
        Click(dialog, kTransferReset);
        // The field shows the straight value as soon as reset is clicked, before OK: point 3 goes
        // from 55 back to 30.
        EXPECT_EQ(ItemText(dialog, kTransferPointFirst + 3), "30");
        Click(dialog, kTransferCurvesOn);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunTransferCurveDialog(), IDOK);
    std::vector<int> straight(11);
    for (int i = 0; i < 11; ++i)
        straight[i] = i * 10;
    for (int ink = 0; ink < 4; ++ink)
        EXPECT_EQ(curve(ink), straight) << ink;
    EXPECT_EQ(out.transferCurvesOn, 0);
    EXPECT_EQ(GetPreferences()->printSwitches & 8u, 0u);

    // Without the link an edit stays with its ink; Cancel keeps nothing.
    turns_.Push([&](HWND dialog) {
        // Unlinks the inks and then cancels. The next run finds the box checked again, so the link
        // belongs to what Cancel leaves as it was.
        Click(dialog, kTransferOneForAll);
        EXPECT_TRUE(Enabled(dialog, kTransferCyan + 1));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunTransferCurveDialog(), IDCANCEL);
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, kTransferOneForAll), BST_CHECKED);
        Click(dialog, kTransferOneForAll);
        // The ink buttons have consecutive ids from cyan to black, so two below black is magenta,
        // ink 1 in the curves.
        Click(dialog, kTransferBlack - 2); // magenta
        SetDlgItemText(dialog, kTransferPointFirst + 10, "90");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunTransferCurveDialog(), IDOK);
    // Only magenta's last point drops to 90. The other three keep the 100 of the straight curve,
    // which shows that the edit was no longer shared.
    EXPECT_EQ(out.transferCurves[1][10], 90);
    for (int ink : {0, 2, 3})
        EXPECT_EQ(out.transferCurves[ink][10], 100) << ink;
}

// Each step checks two things: that the values reach both the output settings and the preferences,
// and that the tables changed with them. The checksums are compared with the step before, so each
// dialog has to rebuild the tables itself.
TEST_F(PrintSettingsDialogsTest, SeparationDialogsStoreAndRebuildTheTables)
{
    OutputSettings& out = *GetOutputSettings();
    // The tables are built from the starting settings first. Without them the checksum would be 0,
    // and a mere first build would look like a change.
    ASSERT_EQ(BuildSeparationTables(&out), 0);
    const uint32_t start = TablesChecksum();

    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(SendDlgItemMessage(dialog, kBlackGenerationPopup, CB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(ItemText(dialog, kMaxBlackField), "100");
        Pick(dialog, kBlackGenerationPopup, 4);
        SetDlgItemText(dialog, kMaxBlackField, "80");
        SetDlgItemText(dialog, kTotalInkField, "260");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintOptionsDialog3(), IDOK);
    EXPECT_EQ(out.blackGenerationLevel, 4);
    EXPECT_EQ(out.maxBlackPercent, 80);
    EXPECT_EQ(out.totalInkPercent, 260);
    EXPECT_EQ(GetPreferences()->blackGenerationLevel, 4);
    EXPECT_EQ(GetPreferences()->maxBlackPercent, 80);
    EXPECT_EQ(GetPreferences()->totalInkPercent, 260);
    const uint32_t afterBlack = TablesChecksum();
    EXPECT_NE(afterBlack, start);

    turns_.Push([&](HWND dialog) {
        // The midtone adjustment takes negative values; -15 must come back with its sign.
        SetDlgItemText(dialog, kMidtoneField, "-15");
        Pick(dialog, kInkSetPopup, 3);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintOptionsDialog4(), IDOK);
    EXPECT_EQ(out.inkSetIndex, 3);
    EXPECT_EQ(out.midtoneAdjust, -15);
    // Nobody typed these six numbers: choosing ink set 3 brings its impurities along and stores
    // them with the index.
    EXPECT_EQ(std::vector<int16_t>(out.inkImpurity, out.inkImpurity + 6),
              (std::vector<int16_t>{8, 1, 40, 2, 32, 25}));
    EXPECT_EQ(GetPreferences()->inkSetIndex, 3);
    EXPECT_EQ(GetPreferences()->midtoneAdjust, -15);
    const uint32_t afterInks = TablesChecksum();
    EXPECT_NE(afterInks, afterBlack);

    // The custom entry opens the impurities at once; the ink set dialog then
    // closes without storing its own fields.
    turns_.Push([&](HWND dialog) {
        SetDlgItemText(dialog, kMidtoneField, "30");
        // Choose only posts the notification, so this turn ends first. The ink set dialog then
        // handles the message and opens the impurity dialog, which takes the second turn. With
        // Pick the second dialog would open while the first turn is still running.
        Choose(dialog, kInkSetPopup, kCustomInkSetEntry);
    });
    turns_.Push([&](HWND dialog) {
        // The impurity dialog starts from the values stored for ink set 3, whose first is 8 and
        // last is 25.
        EXPECT_EQ(ItemText(dialog, kImpurityFirstField), "8");
        EXPECT_EQ(ItemText(dialog, kImpurityFirstField + 5), "25");
        const char* values[6] = {"12", "3", "30", "4", "40", "20"};
        for (int i = 0; i < 6; ++i)
            SetDlgItemText(dialog, kImpurityFirstField + i, values[i]);
        Click(dialog, IDOK);
    });
    RunPrintOptionsDialog4();
    EXPECT_EQ(std::vector<int16_t>(out.inkImpurity, out.inkImpurity + 6),
              (std::vector<int16_t>{12, 3, 30, 4, 40, 20}));
    EXPECT_EQ(std::vector<int16_t>(GetPreferences()->inkImpurity, GetPreferences()->inkImpurity + 6),
              (std::vector<int16_t>{12, 3, 30, 4, 40, 20}));
    // The 30 typed before the custom entry was chosen is dropped and the earlier -15 stays. The
    // index also remains 3, although the impurities are no longer that set's own.
    EXPECT_EQ(out.midtoneAdjust, -15);
    EXPECT_EQ(out.inkSetIndex, 3);
    EXPECT_NE(TablesChecksum(), afterInks);
}

// A view that draws its picture's first pixel over its whole client area,
// four channels (and RGB shown in print colours) through the separation
// tables as the display does.
ImageWindowRecord* g_shownRecord = nullptr;

// Reads the picture and converts it anew on each paint, so the window shows new tables only once
// it has been repainted. The redraw test relies on this.
LRESULT FirstPixelViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Reports the background as erased, since WM_PAINT fills the whole client area itself.
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint also marks the window as painted. It runs even when no record is set, as
        // otherwise WM_PAINT would keep coming and waiting for an idle queue would not end.
        HDC dc = BeginPaint(window, &paint);
        if (g_shownRecord != nullptr) {
            const ImagePlaneDescriptor& plane = g_shownRecord->image->planes[0];
            const std::vector<uint8_t> pixels = ReadPlanePixels(plane);
            // The default for a one-channel picture: its single value is used for red, green and
            // blue. The two branches below replace it for four and three channels.
            uint8_t rgb[3] = {pixels[0], pixels[0], pixels[0]};
            if (plane.depth == 32)
                ConvertCmykPixelToRgb(rgb, pixels.data());
            else if (plane.depth == 24)
                std::memcpy(rgb, pixels.data(), 3);
            // The preview applies only to three-channel pixels. It takes the colour to inks and
            // back, so the result depends on the current separation tables in both directions.
            if (plane.depth == 24 && (g_shownRecord->viewMask & kViewPrintColourPreview) != 0) {
                BYTE cmyk[4] = {};
                ConvertRgbPixelToCmyk(cmyk, rgb);
                ConvertCmykPixelToRgb(rgb, cmyk);
            }
            HBRUSH brush = CreateSolidBrush(RGB(rgb[0], rgb[1], rgb[2]));
            // The size matches the 40 by 40 window that the test creates.
            RECT all{0, 0, 40, 40};
            FillRect(dc, &all, brush);
            DeleteObject(brush);
        }
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// An RGB colour as the print-colour preview shows it: to inks and back.
COLORREF PrintedColour(uint8_t r, uint8_t g, uint8_t b)
{
    const BYTE rgb[3] = {r, g, b};
    BYTE cmyk[4] = {};
    BYTE back[3] = {};
    ConvertRgbPixelToCmyk(cmyk, rgb);
    ConvertCmykPixelToRgb(back, cmyk);
    return RGB(back[0], back[1], back[2]);
}

// The colour that an ink mixture gives with the tables as they are now. The same inks give another
// colour after a dialog has rebuilt the tables, so an expected value has to be computed after that
// dialog.
COLORREF SeparatedColour(uint8_t c, uint8_t m, uint8_t y, uint8_t k)
{
    const BYTE cmyk[4] = {c, m, y, k};
    BYTE rgb[3] = {};
    ConvertCmykPixelToRgb(rgb, cmyk);
    return RGB(rgb[0], rgb[1], rgb[2]);
}

// Each dialog must repaint the open view without help from the test. The pattern repeats: run the
// dialog, pump, compute the colour from the new tables, check that it differs from the last one,
// then read the pixel.
TEST_F(PrintSettingsDialogsTest, NewSeparationSettingsRedrawThePicturesShownThroughTheTables)
{
    OutputSettings& out = *GetOutputSettings();
    ASSERT_EQ(BuildSeparationTables(&out), 0);
    ASSERT_EQ(out.blackGenerationLevel, 2);
    // Every ink at 160: with black generation the black ink darkens the
    // picture, without it the black ink is left out.
    ImageDescriptorRecord* image = MakeFilledImage(32, kImageTypeFourChannel, 8, 8, 160);
    ASSERT_NE(image, nullptr);
    const COLORREF withBlack = SeparatedColour(160, 160, 160, 160);
    HWND view = vl::test::MakeOwnerWindow("View", 0, 0, 40, 40, FirstPixelViewProc, WS_POPUP | WS_VISIBLE);
    ImageWindowRecord* record = AllocateImageWindowRecord();
    ASSERT_NE(record, nullptr);
    record->window = view;
    record->image = image;
    // Set before the queue is pumped, so that the window's first paint already finds the picture.
    g_shownRecord = record;
    ui_.PumpUntilIdle();
    // Confirms the starting colour on the screen, so that the later checks show a change and not a
    // first paint.
    EXPECT_EQ(vl::test::WindowPixel(view, 20, 20), withBlack);

    turns_.Push([&](HWND dialog) {
        Pick(dialog, kBlackGenerationPopup, 0);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintOptionsDialog3(), IDOK);
    // The test invalidates nothing here. The repaint that the pump carries out has to come from
    // the dialog.
    ui_.PumpUntilIdle();
    EXPECT_EQ(out.blackGenerationLevel, 0);
    const COLORREF withoutBlack = SeparatedColour(160, 160, 160, 160);
    // Keeps the pixel check meaningful: if the two colours were equal, a view that was never
    // redrawn would pass it.
    EXPECT_NE(withoutBlack, withBlack);
    EXPECT_EQ(vl::test::WindowPixel(view, 20, 20), withoutBlack);

    // The inks, and the impurities they open, redraw the picture as well.
    turns_.Push([&](HWND dialog) {
        Pick(dialog, kInkSetPopup, 3);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintOptionsDialog4(), IDOK);
    ui_.PumpUntilIdle();
    const COLORREF inkSet3 = SeparatedColour(160, 160, 160, 160);
    EXPECT_NE(inkSet3, withoutBlack);
    EXPECT_EQ(vl::test::WindowPixel(view, 20, 20), inkSet3);

    // Choose and not Pick, so that the impurity dialog opens after this turn and is answered by
    // the next one.
    turns_.Push([&](HWND dialog) { Choose(dialog, kInkSetPopup, kCustomInkSetEntry); });
    turns_.Push([&](HWND dialog) {
        SetDlgItemText(dialog, kImpurityFirstField, "30");
        Click(dialog, IDOK);
    });
    RunPrintOptionsDialog4();
    ui_.PumpUntilIdle();
    const COLORREF edited = SeparatedColour(160, 160, 160, 160);
    EXPECT_NE(edited, inkSet3);
    EXPECT_EQ(vl::test::WindowPixel(view, 20, 20), edited);

    // An RGB picture shown in print colours depends on the tables too.
    ImageDescriptorRecord* rgb = MakeFilledImage(24, kImageTypeRgb, 8, 8, 1);
    ASSERT_NE(rgb, nullptr);
    record->image = rgb;
    // The expression is computed as an int, hence the cast back to the field's 16 bits. The flags
    // already set are kept.
    record->viewMask = static_cast<uint16_t>(record->viewMask | kViewPrintColourPreview);
    // Exchanging the record's picture tells the window nothing, so here the test has to ask for
    // the repaint itself.
    InvalidateRect(view, nullptr, FALSE);
    ui_.PumpUntilIdle();
    const COLORREF editedPrint = PrintedColour(1, 1, 1);
    EXPECT_EQ(vl::test::WindowPixel(view, 20, 20), editedPrint);
    turns_.Push([&](HWND dialog) {
        Pick(dialog, kInkSetPopup, 1);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintOptionsDialog4(), IDOK);
    ui_.PumpUntilIdle();
    const COLORREF standardPrint = PrintedColour(1, 1, 1);
    EXPECT_NE(standardPrint, editedPrint);
    EXPECT_EQ(vl::test::WindowPixel(view, 20, 20), standardPrint);

    // The order matters: the window procedure reads through this pointer, so it is cleared before
    // the record is freed. The pictures go last, when neither the record nor the window uses them.
    g_shownRecord = nullptr;
    FreeImageWindowRecord(record);
    DestroyWindow(view);
    FreeImage(rgb);
    FreeImage(image);
}

// A refused entry must leave three things as they were: the output settings, the preferences and
// the tables.
TEST_F(PrintSettingsDialogsTest, ImpuritiesThatCannotBeSeparatedAreRefusedWithAMessage)
{
    OutputSettings& out = *GetOutputSettings();
    ASSERT_EQ(BuildSeparationTables(&out), 0);
    const uint32_t before = TablesChecksum();
    // A copy of the values, since out refers to the live settings and would follow a wrong change.
    const std::vector<int16_t> kept(out.inkImpurity, out.inkImpurity + 6);
    // The answer for the message box that the refusal brings up, set before the dialog runs.
    app_.answers = {IDOK};
    turns_.Push([&](HWND dialog) {
        // Every ink absorbing fully in every channel: no inverse.
        for (int i = 0; i < 6; ++i)
            SetDlgItemText(dialog, kImpurityFirstField + i, "100");
        Click(dialog, IDOK);
    });
    // The dialog stays open for a correction; the user gives up.
    turns_.Push([&](HWND dialog) { Click(dialog, IDCANCEL); });
    // IDCANCEL comes from the second turn. Had the first OK been accepted, the dialog would have
    // returned IDOK.
    EXPECT_EQ(RunInkImpurityDialog(), IDCANCEL);
    ASSERT_EQ(app_.boxes.size(), 1u);
    EXPECT_EQ(app_.boxes[0], LoadResourceText(kStringImpuritiesRefused));
    EXPECT_EQ(std::vector<int16_t>(out.inkImpurity, out.inkImpurity + 6), kept);
    // The preferences were cleared in SetUp and no dialog has stored impurities since, so six
    // zeros mean that nothing was written.
    EXPECT_EQ(std::vector<int16_t>(GetPreferences()->inkImpurity, GetPreferences()->inkImpurity + 6),
              std::vector<int16_t>(6, 0));
    EXPECT_EQ(TablesChecksum(), before);
}

// Works with a list of two made-up printers, of which "rec" is the default, so choosing "second"
// is a visible change.
TEST_F(PrintSettingsDialogsTest, PrintSetupKeepsTheChosenPrinterAndCancelKeepsTheCurrentOne)
{
    vl::platform::PrinterDevice second = RecordingPrinter(600);
    second.device = second.queue = "second";
    vl::platform::SetPrinterDevices({RecordingPrinter(), second}, "rec");
    vl::output::ForgetCurrentPrinter();
    turns_.Push([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, cmb1);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 3);
        // Searching from -1 covers the whole list, and looking the name up avoids relying on the
        // order of the entries.
        const LRESULT at = SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>("second"));
        // No selection notification is sent this time, yet the choice counts, so the dialog has to
        // read the list when OK is clicked.
        SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintSetupDialog(nullptr), 1);
    EXPECT_EQ(CurrentDevice(), "second");

    turns_.Push([&](HWND dialog) {
        // Moves the selection before cancelling. If Cancel took it over, the device name checked
        // below could change.
        SendDlgItemMessage(dialog, cmb1, CB_SETCURSEL, 1, 0);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunPrintSetupDialog(nullptr), 0);
    EXPECT_EQ(CurrentDevice(), "second");

    // The next job goes to the chosen printer without asking.
    ImageDescriptorRecord* image = FlatImage(60, 40, 60);
    PrintRequest request;
    // No turn is waiting here, so the job must find its printer without opening a dialog.
    ASSERT_EQ(PreparePrintLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 1);
    EndPrintJob(1);
    EXPECT_EQ(CurrentDevice(), "second");
}

// The dialog's state is recorded while it is open and judged after the four runs, one for an image
// and three for a photo page.
TEST_F(PrintSettingsDialogsTest, ProductPrintDialogHidesTheRangeAndShowsTheResolutionSwitchForPhotoPages)
{
    SettingsProductServices services;
    ImageDescriptorRecord* image = FlatImage(60, 40, 60);
    // hiddenShown collects the ids that should be hidden but are visible, so it has to stay empty.
    struct Seen {
        std::string copies;
        bool switchShown = false;
        bool switchChecked = false;
        std::vector<int> hiddenShown;
    };
    std::vector<Seen> seen;
    // Records the state before it clicks the switch, so switchChecked is what the dialog opened
    // with and not the result of the click.
    auto look = [&](HWND dialog, bool toggle) {
        Seen s;
        s.copies = ItemText(dialog, kCopiesPerPageText);
        s.switchShown = Visible(dialog, kOwnResolutionBox);
        s.switchChecked = IsDlgButtonChecked(dialog, kOwnResolutionBox) == BST_CHECKED;
        for (int id : {1040, 1089, 1090, 1056, 1057, 1058, 1152, 1153, 1025})
            if (Visible(dialog, id))
                s.hiddenShown.push_back(id);
        EXPECT_TRUE(Visible(dialog, 1154)); // the copies stay
        seen.push_back(s);
        if (toggle)
            Click(dialog, kOwnResolutionBox);
        Click(dialog, IDOK);
    };
    // An image, as many copies as fit.
    turns_.Push([&](HWND dialog) { look(dialog, false); });
    PrintRequest request;
    request.fillPage = 1;
    ASSERT_EQ(PreparePrintLayout(&request, kPrintKindImage, nullptr, image, 0), 1);
    EndPrintJob(1);
    // The number of copies is taken from the finished job, so the text in the dialog is compared
    // with the layout that was really made.
    const int copies = GetPrintJob().copyCells;
    EXPECT_GT(copies, 1);
    EXPECT_EQ(request.resolutionMode, 3);
    // A photo page: the switch shows, is kept between runs and sets the
    // resolution mode.
    for (bool toggle : {true, false, true}) {
        turns_.Push([&, toggle](HWND dialog) { look(dialog, toggle); });
        PrintRequest page;
        ASSERT_EQ(PreparePrintLayout(&page, kPrintKindPhotoPage, nullptr, image, 0), 1);
        EndPrintJob(1);
        // Starting from 0, the first run switches the flag on and gives mode 0, the second leaves
        // it on and again gives mode 0, and the third switches it off and gives mode 3.
        EXPECT_EQ(page.resolutionMode, vl::output::GetOwnResolutionFlag() ? 0 : 3);
    }
    // The loop below indexes two arrays of four by the size of seen, so the size has to be right
    // before it runs.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].copies, "Copies that fit on each page: " + std::to_string(copies) + ".");
    EXPECT_EQ(seen[1].copies, "Copies that fit on each page: 1.");
    const bool shown[4] = {false, true, true, true};
    // The box as each run found it: the image has none, the first photo page opens unchecked, and
    // the next two open with the switch that the first one set.
    const bool checked[4] = {false, false, true, true};
    for (size_t i = 0; i < seen.size(); ++i) {
        // front() is evaluated only when the expectation fails, and then the list has an entry. On
        // success the message is not built, so the empty list is not touched.
        EXPECT_TRUE(seen[i].hiddenShown.empty()) << i << ": " << seen[i].hiddenShown.front();
        EXPECT_EQ(seen[i].switchShown, shown[i]) << i;
        EXPECT_EQ(seen[i].switchChecked, checked[i]) << i;
    }
    EXPECT_EQ(vl::output::GetOwnResolutionFlag(), 0);
    // Cancel prints nothing and reports nothing.
    turns_.Push([&](HWND dialog) { Click(dialog, IDCANCEL); });
    PrintRequest cancelled;
    // A cancelled print dialog makes the layout return 0, and unlike a failed one it leaves no
    // status report.
    EXPECT_EQ(PreparePrintLayout(&cancelled, kPrintKindImage, nullptr, image, 0), 0);
    EXPECT_TRUE(Reports().empty());
    // Other kinds keep the standard dialog.
    EXPECT_EQ(::RunProductPrintDialog(kPrintKindContactSheet, &cancelled, &GetPrintDialogRecord()), 0);
}

// Checks the layout twice over: by the position of the controls that remain, and by the pixels
// where the hidden group box would have been. Both kinds of print with a dialog of their own are
// covered.
TEST_F(PrintSettingsDialogsTest, ProductPrintDialogLeavesNoEmptyRangeFrame)
{
    // The range group box goes with the controls it frames; the copies box
    // and the lines under it stay where the template puts them.
    SettingsProductServices services;
    ImageDescriptorRecord* image = FlatImage(60, 40, 60);
    for (int kind : {kPrintKindImage, kPrintKindPhotoPage}) {
        turns_.Push([&](HWND dialog) {
            EXPECT_FALSE(Visible(dialog, grp1)) << kind;
            struct Placed {
                int id;
                RECT units; // left, top, right, bottom in dialog units
            };
            // The positions are in dialog units because their size in pixels depends on the
            // dialog's font. MapDialogRect converts them for the dialog at hand.
            const Placed placed[] = {
                {grp2, {124, 40, 223, 106}},
                {1154, {194, 50, 218, 62}},
                {kCopiesPerPageText, {7, 112, 223, 120}},
                {IDOK, {120, 140, 170, 154}},
            };
            for (const Placed& p : placed) {
                RECT expected = p.units;
                MapDialogRect(dialog, &expected);
                RECT r{};
                HWND item = GetDlgItem(dialog, p.id);
                ASSERT_NE(item, nullptr) << p.id;
                GetWindowRect(item, &r);
                // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points
                // brings both corners into the dialog's client area, where the expected rectangle
                // is.
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
                EXPECT_TRUE(EqualRect(&r, &expected)) << p.id;
                EXPECT_TRUE(IsWindowVisible(item)) << p.id;
            }
            // Nothing of the range box is painted: its whole area is the
            // dialog's face, while the copies box beside it shows its frame.
            UpdateWindow(dialog);
            RECT box{7, 40, 122, 106};
            MapDialogRect(dialog, &box);
            RECT copies{124, 40, 223, 106};
            MapDialogRect(dialog, &copies);
            const COLORREF face = GetSysColor(COLOR_BTNFACE);
            HDC dc = GetDC(dialog);
            // Counts the pixels that differ from the dialog's face colour; a frame, a caption or a
            // control left in the area would raise it above 0.
            int painted = 0;
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x)
                    painted += GetPixel(dc, x, y) != face ? 1 : 0;
            // The counterpart: the left edge of the copies box must show some frame. It proves
            // that frames are drawn and that reading the pixels works, so the 0 for the range box
            // means something.
            int copiesPainted = 0;
            for (int y = copies.top; y < copies.bottom; ++y)
                copiesPainted += GetPixel(dc, copies.left, y) != face ? 1 : 0;
            ReleaseDC(dialog, dc);
            EXPECT_EQ(painted, 0) << kind;
            EXPECT_GT(copiesPainted, 0) << kind;
            Click(dialog, IDCANCEL);
        });
        PrintRequest request;
        EXPECT_EQ(PreparePrintLayout(&request, kind, nullptr, image, 0), 0);
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PrintSettingsDialogsTest, ScreenOptionDialogStoresTheChosenOption)
{
    // Set beforehand, so that the dialog is seen to open on the stored option and not just on its
    // first entry.
    GetOutputSettings()->screenOption = 2;
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(SendDlgItemMessage(dialog, kScreenOptionPopup, CB_GETCOUNT, 0, 0), 7);
        EXPECT_EQ(SendDlgItemMessage(dialog, kScreenOptionPopup, CB_GETCURSEL, 0, 0), 2);
        Pick(dialog, kScreenOptionPopup, 5);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunScreenOptionDialog(), IDOK);
    EXPECT_EQ(GetOutputSettings()->screenOption, 5);
    turns_.Push([&](HWND dialog) {
        // Entry 1 differs from the stored 5, so the last check would notice if Cancel stored it.
        Pick(dialog, kScreenOptionPopup, 1);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunScreenOptionDialog(), IDCANCEL);
    EXPECT_EQ(GetOutputSettings()->screenOption, 5);
}

// Equals returns a number, so it is compared with 0 to give the bool that the expectations need.
bool SameRect(const ShortRect& a, const ShortRect& b) { return a.Equals(b) != 0; }

TEST_F(PrintSettingsDialogsTest, PageLayoutDragsDateCaptionAndPictureInThatOrderAndCancelRestores)
{
    vl::output::ForgetPrintLayout();
    // 2400 x 1600 at 100 dpi is 768 x 512 preview pixels: two eighths fit.
    PrintLayoutArrangement large;
    // 24 by 16 inches become 768 x 512, which is 32 preview pixels an inch. The page is 272 wide:
    // three eighths would be 288, two eighths are 192 x 128. Centred on 160, 248 this gives
    // 64..256 by 184..312.
    DefaultPrintLayout(*FlatImage(2400, 1600, 100), &large);
    EXPECT_TRUE(SameRect(large.image, ShortRect(64, 184, 256, 312)));

    // 3 by 2 inches at 32 preview pixels an inch are 96 x 64, which fits the page without being
    // reduced.
    ImageDescriptorRecord* image = FlatImage(300, 200, 100);
    //   page 24..296 x 24..472; the picture 96 x 64 in its middle,
    //   the caption 40 above it, the date under it:
    //        [caption 128..192 x 176..208]
    //     [picture 112..208 x 216..280]
    //     [date    112..208 x 288..304]
    const ShortRect picture(112, 216, 208, 280), caption(128, 176, 192, 208), date(112, 288, 208, 304);
    // Pumps after the drag so that the mouse messages are handled before the rectangles are
    // compared. The points are in the dialog's coordinates, like the rectangles.
    auto drag = [&](HWND dialog, POINT from, POINT to) {
        ui_.Drag(dialog, from, to, 4);
        ui_.PumpUntilIdle();
    };
    turns_.Push([&](HWND dialog) {
        // A reference to the arrangement the dialog is working on, so each check below sees the
        // result of the drag before it.
        const PrintLayoutArrangement& layout = GetPrintLayoutArrangement();
        EXPECT_TRUE(SameRect(layout.image, picture));
        EXPECT_TRUE(SameRect(layout.caption, caption));
        EXPECT_TRUE(SameRect(layout.date, date));
        EXPECT_EQ(ItemText(dialog, kPrintLayoutCaptionText), LoadResourceText(21061));
        EXPECT_TRUE(Enabled(dialog, kPrintLayoutCaptionText));
        // The date up onto the picture's lower edge.
        drag(dialog, POINT{160, 296}, POINT{160, 250});
        // The drag goes 46 up, so 288..304 becomes 242..258. The date now overlaps the picture,
        // which ends at 280.
        EXPECT_TRUE(SameRect(layout.date, ShortRect(112, 242, 208, 258)));
        EXPECT_TRUE(SameRect(layout.image, picture));
        // Where date and picture overlap, the date is taken.
        drag(dialog, POINT{150, 250}, POINT{150, 260});
        // The point 150, 250 lay in both rectangles; only the date moved, by 10 down.
        EXPECT_TRUE(SameRect(layout.date, ShortRect(112, 252, 208, 268)));
        EXPECT_TRUE(SameRect(layout.image, picture));
        // The caption, then the picture, which stops at the page's edge.
        drag(dialog, POINT{150, 190}, POINT{140, 180});
        EXPECT_TRUE(SameRect(layout.caption, ShortRect(118, 166, 182, 198)));
        // The point 120, 220 lies outside the caption and the date where they are now, so the
        // picture is taken. Moving it 100 to the left would put its edge at 12, but the page
        // begins at 24, so it stops there and keeps its width of 96.
        drag(dialog, POINT{120, 220}, POINT{20, 220});
        EXPECT_TRUE(SameRect(layout.image, ShortRect(24, 216, 120, 280)));
        // The page shows the picture where it went.
        HDC dc = GetDC(dialog);
        // This point lies in the picture only after the move, which began at 112 before; the grey
        // is the flat picture's own.
        EXPECT_EQ(GetPixel(dc, 60, 230), RGB(128, 128, 128));
        ReleaseDC(dialog, dc);
        Click(dialog, kPrintLayoutCaptionBox);
        EXPECT_FALSE(Enabled(dialog, kPrintLayoutCaptionText));
        EXPECT_EQ(layout.captionOn, 0);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunPrintLayoutDialog(image), IDCANCEL);
    // The drags changed this same arrangement while the dialog was open, so Cancel has to put the
    // earlier values back. Not keeping the new ones would not be enough.
    const PrintLayoutArrangement& kept = GetPrintLayoutArrangement();
    EXPECT_TRUE(SameRect(kept.image, picture));
    EXPECT_TRUE(SameRect(kept.caption, caption));
    EXPECT_TRUE(SameRect(kept.date, date));
    EXPECT_EQ(kept.captionOn, 1);

    // OK keeps a moved picture and the texts; Arrange puts the default back.
    turns_.Push([&](HWND dialog) {
        // The point 150, 240 is in the picture alone, between the caption and the date. 100 up
        // turns 216..280 into 116..180.
        drag(dialog, POINT{150, 240}, POINT{150, 140});
        SetDlgItemText(dialog, kPrintLayoutCaptionText, "Harbour");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintLayoutDialog(image), IDOK);
    EXPECT_TRUE(SameRect(kept.image, ShortRect(112, 116, 208, 180)));
    EXPECT_EQ(kept.captionText, "Harbour");
    turns_.Push([&](HWND dialog) {
        // Arrange acts on the moved picture that the previous run kept, so the default seen
        // afterwards cannot be a leftover.
        Click(dialog, kPrintLayoutArrange);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintLayoutDialog(image), IDOK);
    EXPECT_TRUE(SameRect(kept.image, picture));
}

TEST_F(PrintSettingsDialogsTest, PrintDialogFailingTwiceReports7005)
{
    PRINTDLG broken{};
    // The size does not match the structure, so the second try fails like the first.
    broken.lStructSize = 12; // refused by the dialog every time
    EXPECT_EQ(RunPrintDialogWithRetry(&broken), kStatusPrintDialogFailed);
    // Two failed tries leave one report, not two.
    EXPECT_EQ(Reports(), std::vector<int>{kStatusPrintDialogFailed});
}

// Print Setup against a private CUPS server: the second queue chosen
// receives the next job in its device file.
class PrintSetupQueueTest : public PrintSettingsDialogsTest {
protected:
    // The server is checked first because GTEST_SKIP leaves this function at once, before the base
    // fixture is set up. The queues must exist before the device list is reloaded, and the current
    // printer is forgotten last so that it is chosen anew from that list.
    void SetUp() override
    {
        if (!cups_.Running())
            GTEST_SKIP() << cups_.Why();
        PrintSettingsDialogsTest::SetUp();
        ASSERT_TRUE(cups_.AddQueue({"office", true}));
        ASSERT_TRUE(cups_.AddQueue({"studio", false}));
        vl::platform::ReloadPrinterDevices();
        vl::output::ForgetCurrentPrinter();
    }
    void TearDown() override
    {
        // TearDown runs after a skipped SetUp too. Without this check it would take down a base
        // fixture that was never set up.
        if (cups_.Running())
            PrintSettingsDialogsTest::TearDown();
    }
    // A member, so each test has its own server, which exists before SetUp asks for it and lasts
    // until after TearDown.
    vl::test::CupsServer cups_;
};

TEST_F(PrintSetupQueueTest, TheChosenQueueReceivesTheNextJob)
{
    turns_.Push([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, cmb1);
        // The other queue must be on offer as well, or picking "studio" would not be a choice.
        EXPECT_NE(SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("office")),
                  CB_ERR);
        const LRESULT at = SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>("studio"));
        ASSERT_NE(at, CB_ERR);
        SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        Click(dialog, IDOK);
    });
    ASSERT_EQ(RunPrintSetupDialog(nullptr), 1);
    EXPECT_EQ(CurrentDevice(), "studio");
    ImageDescriptorRecord* image = FlatImage(90, 60, 90);
    PrintRequest request;
    ASSERT_EQ(PreparePrintLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 1);
    EXPECT_EQ(PrintImage(image, 1), 1);
    EndPrintJob(0);
    // The server works through the job on its own, so the device files are looked at only after it
    // has finished.
    ASSERT_TRUE(cups_.WaitForJobs());
    EXPECT_TRUE(std::filesystem::exists(cups_.DeviceFile("studio")));
    // The job went to the chosen queue and nowhere else: the other one has no device file.
    EXPECT_FALSE(std::filesystem::exists(cups_.DeviceFile("office")));
}

} // namespace
} // namespace printjob_test
