// The program's connection with the source manager against scripted
// sources: its identity, finding a source by name or by the selection
// dialog, the acquisition that ends or stays up with the source's dialog,
// the choice between file and memory transfers, capabilities and settings,
// the scan area, and each failure reported once with its status.
#include "TwainTestEnvironment.h"

#include <filesystem>

#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Profile.h"
#include "platform/win/TwainSourceManager.h"

using namespace vl::test;
using namespace vl::platform::twain;

namespace {

// Byte i is i * 7 cut to a char, so 12 bytes run 0, 7, 14 up to 77. Neighbouring bytes differ,
// which makes a shifted or swapped pixel visible in a comparison.
std::string Grey(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7);
    return s;
}

// The image is 4 x 3 pixels of 8 bits in rows of 4 bytes, so Grey(12) fills it exactly. It comes
// in blocks of at most two rows: rows 0 and 1, then row 2. The file text is what the source writes
// in a file transfer, so a test can tell from the contents which image arrived.
ScriptedImage GreyImage(const char* file = "file bytes")
{
    ScriptedImage image = MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 4, 3, 1, 8), 4, Grey(12), 2);
    image.file = file;
    return image;
}

// The order and the image counts matter to the tests. "Scanner 2" comes first and itself starts
// with "Scan", the full name of the second source, so taking the first match and preferring an
// exact match give different answers. One image against two shows from the number delivered which
// source was scanned.
std::vector<ScriptedSourcePlan> TwoSources()
{
    ScriptedSourcePlan first = PlanOf("Scanner 2", "script:0", {GreyImage()});
    ScriptedSourcePlan second = PlanOf("Scan", "script:1", {GreyImage(), GreyImage()});
    return {first, second};
}

class TwainSessionTest : public TwainTest {
protected:
    TwainSessionTest() : TwainTest(TwoSources()) {}
};

// ProductName is a fixed field of 34 characters, so strnlen stops there even when no terminating
// zero is present.
std::string Name(const TW_IDENTITY& id) { return std::string(id.ProductName, strnlen(id.ProductName, 34)); }

TEST_F(TwainSessionTest, TheProgramIntroducesItselfAndFindsTheManagerInTheWindowsFolder)
{
    const TW_IDENTITY& id = GetTwainAppIdentity();
    EXPECT_EQ(id.Version.MajorNum, 1);
    EXPECT_EQ(id.Version.MinorNum, 0);
    EXPECT_EQ(id.Version.Language, 13);
    EXPECT_EQ(id.Version.Country, 1);
    EXPECT_EQ(id.ProtocolMajor, 1);
    EXPECT_EQ(id.ProtocolMinor, 5);
    // The braces make a temporary copy, so the macro's reference parameter is not bound to the
    // member inside the structure.
    EXPECT_EQ(TW_UINT32{id.SupportedGroups}, 3u);
    EXPECT_STREQ(id.Manufacturer, "Ornello Labs");
    EXPECT_STREQ(id.ProductFamily, "Velluna");
    EXPECT_STREQ(id.ProductName, "Velluna");
    EXPECT_EQ(GetTwainParentWindow(), window);
    TwainAcquireOptions options;
    GetTwainAcquireOptions(&options);
    EXPECT_EQ(options.withoutDialogWhenFeederReady, 0);
    EXPECT_EQ(options.showSourceDialog, 1);
    EXPECT_EQ(options.setScanArea, 0);

    EXPECT_EQ(IsTwainInstalled(), 1);
    EXPECT_EQ(CountTwainSources(), 2);
    std::vector<std::string> names;
    EnumerateTwainSources(&names);
    EXPECT_EQ(names, (std::vector<std::string>{"Scanner 2", "Scan"}));
    // Counting and listing the sources leaves the manager closed, so a caller has nothing to close
    // after them.
    EXPECT_EQ(IsTwainManagerOpen(), 0);

    scripted.SetAvailable(false);
    EXPECT_EQ(CheckTwainInstalled(), 0);
    EXPECT_EQ(CountTwainSources(), 0);
    // The list still holds the two names from before; it is emptied so that the next check shows
    // that nothing was added.
    names.clear();
    EnumerateTwainSources(&names);
    EXPECT_TRUE(names.empty());
    // The first argument asks for auto-close and the second names the source, null meaning the
    // default one. The failure comes before any transfer, so the report can be read without
    // pumping messages.
    EXPECT_EQ(RunTwainAcquire(0, nullptr), 0);
    // No manager: the memory acquisition says it could not be opened.
    EXPECT_EQ(TwainReports(), (std::vector<std::pair<int16_t, int16_t>>{{-7053, -7053}}));
}

// The wanted text has to begin a source's name, and the first such source in the manager's order
// wins: "Scan" gives "Scanner 2" although a source named exactly "Scan" follows. The reverse does
// not count: "Scan" begins "Scanner 3", but "Scanner 3" begins neither source's name, so it fails
// with -7054.
TEST_F(TwainSessionTest, ANameChoosesTheFirstSourceItBegins)
{
    struct Case {
        const char* name;
        int selected;
        const char* chosen;
        size_t reports;
    } cases[] = {
        {"Scan", 1, "Scanner 2", 0},
        {"Scanner 2", 1, "Scanner 2", 0},
        {"Scanner 3", 0, "", 1},
        {"Flatbed", 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TwainReports is one static list, so without this a failure from the row before would be
        // counted again.
        TwainReports().clear();
        ASSERT_EQ(OpenTwainSourceManager(), 1);
        EXPECT_EQ(SelectTwainSource(c.name, 0), c.selected);
        if (c.selected != 0) {
            EXPECT_EQ(Name(GetTwainSourceIdentity()), c.chosen);
        }
        // The count is asserted and not just expected, so that reading entry 0 below cannot run on
        // an empty list.
        ASSERT_EQ(TwainReports().size(), c.reports);
        if (c.reports != 0) {
            EXPECT_EQ(TwainReports()[0], (std::pair<int16_t, int16_t>{-7054, -7054}));
        }
        CloseTwainSourceManager();
    }
}

// The rows run in order and build on each other through the stored default: cancelling first
// leaves it empty, picking position 1 stores "script:1", and cancelling again must leave that
// value in place.
TEST_F(TwainSessionTest, SelectSourceKeepsTheChoiceAndCancelChangesNothing)
{
    struct Case {
        const char* name;
        int pick; // -1: Cancel
        // The expected entry is the source's path, not the name shown in the list.
        const char* defaultSource;
    } cases[] = {{"cancelled", -1, ""}, {"second", 1, "script:1"}, {"cancelled later", -1, "script:1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> listed;
        bool ownerDisabled = false;
        // ShowTwainSourceSelection does not return while its dialog is up, so the list is read and
        // the button pressed from this responder, which is given the dialog's window. It leaves
        // its findings in the captured variables for the checks after the call.
        ui.SetResponder([&](HWND modal) {
            ownerDisabled = !IsWindowEnabled(window);
            HWND list = GetDlgItem(modal, kSourceListBox);
            for (LRESULT i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
                char text[64] = {};
                SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                listed.emplace_back(text);
            }
            if (c.pick >= 0)
                SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(c.pick), 0);
            // SendMessage returns after the click has been handled, so the button's work is done
            // before the responder answers.
            SendMessage(GetDlgItem(modal, c.pick >= 0 ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
            return true;
        });
        ShowTwainSourceSelection();
        EXPECT_EQ(listed, (std::vector<std::string>{"Scanner 2", "Scan"}));
        char stored[64] = {};
        // The fallback is an empty string, so a missing entry compares equal to the empty default
        // expected by the first row.
        GetProfileString("Twain", "Default Source", "", stored, sizeof stored);
        EXPECT_STREQ(stored, c.defaultSource);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(window));
        EXPECT_EQ(IsTwainManagerOpen(), 0);
        EXPECT_TRUE(TwainReports().empty());
    }
    EXPECT_TRUE(ui.Failures().empty());
    // The next acquisition without a name scans from the chosen source.
    SetOptions(0, 0, 0);
    ASSERT_EQ(RunTwainAcquire(0, nullptr), 1);
    EXPECT_EQ(Name(GetTwainSourceIdentity()), "Scan");
    Pump();
    // "Scan" holds two images and "Scanner 2" one, so the count confirms that the stored choice
    // was used and not the first source.
    EXPECT_EQ(services.images.size(), 2u);
}

// RunTwainAcquire opens and enables the source and returns; the transfers themselves run from
// messages, in Pump. The state is therefore checked on both sides of each Pump, and what ends the
// acquisition is varied: no dialog, the dialog's close button, or auto-close.
TEST_F(TwainSessionTest, AnAcquisitionEndsAfterItsTransfersUnlessTheSourcesDialogIsUp)
{
    // Without the dialog: enabled until the transfers ran, then all closed.
    SetOptions(0, 0, 0);
    ASSERT_EQ(RunTwainAcquire(0, "Scanner 2"), 1);
    EXPECT_EQ(IsTwainSourceEnabled(), 1);
    EXPECT_EQ(SourceDialogWindow(), nullptr);
    Pump();
    EXPECT_EQ(services.images.size(), 1u);
    EXPECT_EQ(IsTwainSourceEnabled(), 0);
    EXPECT_EQ(IsTwainSourceOpen(), 0);
    EXPECT_EQ(IsTwainManagerOpen(), 0);
    // TearDown asks for the same state 2 after it has closed the session; here the acquisition has
    // to reach it without that help.
    EXPECT_EQ(SourceManagerState(), 2);

    // With it: the source stays enabled after a scan, until it asks to close.
    services.images.clear();
    SetOptions(0, 1, 0);
    ASSERT_EQ(RunTwainAcquire(0, "Scanner 2"), 1);
    HWND dialog = SourceDialogWindow();
    ASSERT_NE(dialog, nullptr);
    // No button has been pressed yet, so pumping must deliver nothing: with the dialog up,
    // enabling the source does not start a transfer.
    Pump();
    EXPECT_TRUE(services.images.empty());
    SendMessage(GetDlgItem(dialog, kSourceScanButton), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(services.images.size(), 1u);
    EXPECT_EQ(IsTwainSourceEnabled(), 1);
    TwainImageSettings settings;
    // The same query is repeated below after the manager has closed, so with 0 it has to answer
    // without an open source.
    QueryTwainImageSettings(&settings, 0);
    EXPECT_EQ(settings.dialogShown, 1);
    EXPECT_EQ(settings.acquiredWithoutDialog, 0);
    SendMessage(GetDlgItem(dialog, kSourceCloseButton), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(IsTwainSourceEnabled(), 0);
    EXPECT_EQ(IsTwainManagerOpen(), 0);
    QueryTwainImageSettings(&settings, 0);
    EXPECT_EQ(settings.dialogShown, 0);

    // Auto-close ends it after the transfers even with the dialog.
    services.images.clear();
    ASSERT_EQ(RunTwainAcquire(1, "Scanner 2"), 1);
    // The window is asked for again, since the handle in dialog belongs to the acquisition that
    // has already closed.
    SendMessage(GetDlgItem(SourceDialogWindow(), kSourceScanButton), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(services.images.size(), 1u);
    EXPECT_EQ(IsTwainManagerOpen(), 0);
    EXPECT_TRUE(TwainReports().empty());
}

// The three sources differ in the file formats they offer: BMP alone, three formats, or none. With
// an empty fileFormats the images have to come through memory.
class TwainFileChoiceTest : public TwainTest {
protected:
    // Static because it runs while the base class is being initialised, before the fixture's own
    // part exists.
    static std::vector<ScriptedSourcePlan> Plans()
    {
        ScriptedSourcePlan bmp = PlanOf("Bitmap Scanner", "script:0", {GreyImage("first"), GreyImage("second")});
        bmp.fileFormats = {TWFF_BMP};
        ScriptedSourcePlan all = PlanOf("Any Scanner", "script:1", {GreyImage("jpeg")});
        all.fileFormats = {TWFF_TIFF, TWFF_JFIF, TWFF_BMP};
        ScriptedSourcePlan none = PlanOf("Memory Scanner", "script:2", {GreyImage()});
        return {bmp, all, none};
    }
    TwainFileChoiceTest() : TwainTest(Plans()) {}
};

// With saveToCatalog set, the wanted format decides the route. A format the source can write gives
// files without a question. If it writes files but not that format, the chooser lists what it can
// write: answering 7 gives files, cancelling falls back to memory transfers. A source without file
// formats goes to memory with no chooser.
TEST_F(TwainFileChoiceTest, DownloadsIntoCollectionsTakeFilesTheSourceCanWrite)
{
    SetOptions(0, 0, 0);
    services.saveToCatalog = 1;
    struct Case {
        const char* source;
        int16_t fileFormat;
        int chooserAnswer;
        std::vector<std::vector<int16_t>> chooser; // lists shown
        std::vector<std::string> files;            // contents of the files taken
        size_t images;                             // memory transfers delivered
    } cases[] = {
        {"Bitmap Scanner", 11, -1, {{7}}, {}, 2},
        {"Bitmap Scanner", 11, 7, {{7}}, {"first", "second"}, 0},
        {"Any Scanner", 11, -1, {}, {"jpeg"}, 0},
        {"Memory Scanner", 11, -1, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " answer " + std::to_string(c.chooserAnswer));
        // Set anew for each row because the chooser's answer overwrites it: the second row leaves
        // 7 behind, and the third has to start from 11.
        services.SetFileFormat(c.fileFormat);
        services.chooserAnswer = c.chooserAnswer;
        services.chooserLists.clear();
        services.images.clear();
        services.takenFiles.clear();
        // Emptying this list also restarts the file names at scan0.dat, so later rows write over
        // earlier files. Comparing the contents below then catches a file left from the row
        // before.
        services.prepared.clear();
        ASSERT_EQ(RunTwainAcquire(0, c.source), 1);
        Pump();
        EXPECT_EQ(services.chooserLists, c.chooser);
        EXPECT_EQ(services.images.size(), c.images);
        // Each file is named by the application and holds what the source wrote.
        ASSERT_EQ(services.takenFiles.size(), c.files.size());
        // One list is filled by PrepareDownloadFile and the other through GetDownloadFile on
        // delivery, so equal lists mean that each prepared file was handed over once and in order.
        EXPECT_EQ(services.prepared, services.takenFiles);
        for (size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(SettingsHome::ReadFile(services.takenFiles[i]), c.files[i]);
        EXPECT_EQ(IsTwainManagerOpen(), 0);
    }
    EXPECT_TRUE(TwainReports().empty());
    EXPECT_EQ(scripted.opened, 4 + 4); // a query and an acquisition each
}

// The acquisition starts normally in all three rows and returns 1, because the file is made and
// handed over later, in Pump. Failing to prepare the file and refusing its delivery are separate
// steps, and each cause has its own status.
TEST_F(TwainFileChoiceTest, FileTransferFailuresAreReportedOnceAndCancelsShowNothing)
{
    SetOptions(0, 0, 0);
    services.saveToCatalog = 1;
    services.SetFileFormat(0);
    struct Case {
        const char* name;
        int prepareAnswer;
        bool accept;
        std::vector<std::pair<int16_t, int16_t>> reports;
    } cases[] = {
        {"no download folder", 1, true, {{-7056, -7056}}},
        {"file not made", 3, true, {{-7071, -7071}}},
        {"delivery refused", 0, false, {{-7001, -7001}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwainReports().clear();
        // With an answer other than 0 the fake returns an empty path and creates no file.
        services.prepareAnswer = c.prepareAnswer;
        services.accept = c.accept;
        ASSERT_EQ(RunTwainAcquire(0, "Any Scanner"), 1);
        Pump();
        EXPECT_EQ(TwainReports(), c.reports);
        EXPECT_EQ(IsTwainManagerOpen(), 0);
    }
}

class TwainFileCancelTest : public TwainTest {
protected:
    static std::vector<ScriptedSourcePlan> Plans()
    {
        ScriptedImage cancelled = GreyImage();
        // The source cancels when asked to write the file, which is after the application has
        // prepared one.
        cancelled.fileResult = TWRC_CANCEL;
        ScriptedSourcePlan plan = PlanOf("Any Scanner", "script:1", {cancelled});
        plan.fileFormats = {TWFF_TIFF};
        return {plan};
    }
    TwainFileCancelTest() : TwainTest(Plans()) {}
};

TEST_F(TwainFileCancelTest, ACancelledFileShowsNothingAndLeavesNoEmptyFile)
{
    SetOptions(0, 0, 0);
    services.saveToCatalog = 1;
    services.SetFileFormat(0);
    ASSERT_EQ(RunTwainAcquire(0, nullptr), 1);
    Pump();
    EXPECT_TRUE(TwainReports().empty());
    EXPECT_TRUE(services.takenFiles.empty());
    // PrepareDownloadFile really creates an empty file on disk, so its absence afterwards means
    // that the program deleted it. The count is asserted first because the next line indexes the
    // list.
    ASSERT_EQ(services.prepared.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(services.prepared[0]));
    EXPECT_EQ(IsTwainManagerOpen(), 0);
}

// One source answers with each kind of container, holding current values that differ from the
// defaults where both are given, so that reading the wrong member of a container shows up as a
// wrong number.
class TwainCapabilityTest : public TwainTest {
protected:
    static std::vector<ScriptedSourcePlan> Plans()
    {
        ScriptedSourcePlan plan = PlanOf("Caps Scanner", "script:0", {GreyImage()});
        // The last two numbers are the positions of the current and the default item. Position 1
        // is grey and position 0 black and white, so MSG_GET and MSG_GETDEFAULT give different
        // answers.
        plan.caps[ICAP_PIXELTYPE] = CapabilityValue::List(TWTY_UINT16, {TWPT_BW, TWPT_GRAY}, 1, 0);
        const TW_UINT32 dpi = Fix32ToItem(FloatToFix32(400));
        plan.caps[ICAP_XRESOLUTION] = CapabilityValue::One(TWTY_FIX32, dpi);
        plan.caps[ICAP_YRESOLUTION] = CapabilityValue::One(TWTY_FIX32, dpi);
        // The last argument is the current value, 12 + 0x8000 / 65536 = 12.5. Its fraction shows
        // what happens when it is read into a whole-number setting.
        plan.caps[ICAP_CONTRAST] = CapabilityValue::Span(TWTY_FIX32, 0, 0xFFFFFFFF, 1, 0,
                                                         Fix32ToItem(TW_FIX32{12, 0x8000}));
        // Position 1 makes 3 the current value. The list also holds -20, which is what a
        // brightness of -2 goes out as in the settings test.
        plan.caps[ICAP_BRIGHTNESS] = CapabilityValue::List(
            TWTY_FIX32, {Fix32ToItem(TW_FIX32{-5, 0}), Fix32ToItem(TW_FIX32{3, 0}), Fix32ToItem(TW_FIX32{-20, 0})}, 1,
            0);
        // Enabled and loaded together make the feeder ready, and the scan area test depends on
        // that to acquire without the dialog.
        plan.caps[CAP_FEEDERENABLED] = CapabilityValue::One(TWTY_BOOL, 1);
        plan.caps[CAP_FEEDERLOADED] = CapabilityValue::One(TWTY_BOOL, 1);
        return {plan};
    }
    TwainCapabilityTest() : TwainTest(Plans()) {}

    // The manager has to be open before a source can be. A failed ASSERT here marks the test as
    // failed but returns from this helper, not from the test.
    void OpenSource()
    {
        ASSERT_EQ(OpenTwainSourceManager(), 1);
        ASSERT_EQ(OpenTwainSource(), 1);
    }
};

TEST_F(TwainCapabilityTest, ValuesAreReadFromEveryContainer)
{
    OpenSource();
    struct Case {
        TW_UINT16 cap;
        TW_UINT16 message;
        TW_UINT32 wanted;
    } cases[] = {
        {ICAP_PIXELTYPE, MSG_GET, TWPT_GRAY},                                  // enumeration
        {ICAP_PIXELTYPE, MSG_GETDEFAULT, TWPT_BW},                             // one value of the default
        {ICAP_XRESOLUTION, MSG_GET, Fix32ToItem(FloatToFix32(400))},           // one value
        {ICAP_CONTRAST, MSG_GET, Fix32ToItem(TW_FIX32{12, 0x8000})},           // range
        {ICAP_BRIGHTNESS, MSG_GET, Fix32ToItem(TW_FIX32{3, 0})},               // enumeration of FIX32
        {ICAP_XSCALING, MSG_GET, Fix32ToItem(FloatToFix32(100))},              // the manager's own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        TW_UINT32 value = 0xDEADBEEF;
        // The pixel type is a 16-bit item, which need not overwrite the upper half of the output.
        // Starting from 0xDEADBEEF could leave 0xDEAD there and spoil the comparison.
        if (c.cap == ICAP_PIXELTYPE)
            value = 0;
        EXPECT_EQ(GetTwainCapability(c.cap, c.message, &value), TWRC_SUCCESS);
        EXPECT_EQ(value, c.wanted);
    }
    // An unknown capability leaves the output as it was.
    TW_UINT32 value = 77;
    EXPECT_EQ(GetTwainCapability(0x7777, MSG_GET, &value), TWRC_FAILURE);
    EXPECT_EQ(value, 77u);

    TwainImageSettings settings;
    ASSERT_EQ(QueryTwainImageSettings(&settings, 1), 0);
    EXPECT_EQ(settings.pixelType, TWPT_GRAY);
    // The source's 12.5 loses its fraction.
    EXPECT_EQ(settings.contrast, 12);
    EXPECT_EQ(settings.brightness, 3);
    // The scaling of 100 is kept in hundredths: 100 * 100 = 10000.
    EXPECT_EQ(settings.xScaling, 10000);
    EXPECT_EQ(settings.yScaling, 10000);
    EXPECT_EQ(settings.xResolution, 400);
    EXPECT_EQ(settings.yResolution, 400);
    EXPECT_TRUE(IsTwainFeederReady());
}

// The source lists black and white and grey but not RGB, so a request for RGB is replaced by grey.
// The replacement is written back into the caller's structure as well as kept by the session, and
// both are checked.
TEST_F(TwainCapabilityTest, SettingsGoOutAsTheSourceTakesThemAndRgbFallsBackToGrey)
{
    OpenSource();
    TwainImageSettings settings;
    settings.pixelType = TWPT_RGB;
    settings.contrast = 5;
    settings.brightness = -2;
    settings.xResolution = 150;
    settings.yResolution = 300;
    ASSERT_EQ(SetTwainImageSettings(&settings), 0);
    EXPECT_EQ(settings.pixelType, TWPT_GRAY);
    TwainImageSettings stored;
    QueryTwainImageSettings(&stored, 0);
    EXPECT_EQ(stored.pixelType, TWPT_GRAY);
    // Contrast and brightness go out ten times as large, 5 as 50 and -2 as -20, while the
    // resolutions go out unchanged. The order is part of the comparison, with the pixel type
    // first.
    const std::vector<std::pair<TW_UINT16, TW_UINT32>> wanted = {
        {ICAP_PIXELTYPE, TWPT_GRAY},
        {ICAP_CONTRAST, Fix32ToItem(TW_FIX32{50, 0})},
        {ICAP_BRIGHTNESS, Fix32ToItem(TW_FIX32{-20, 0})},
        {ICAP_XRESOLUTION, Fix32ToItem(TW_FIX32{150, 0})},
        {ICAP_YRESOLUTION, Fix32ToItem(TW_FIX32{300, 0})},
    };
    EXPECT_EQ(scripted.sets, wanted);
    // A type the source has no fallback for fails.
    settings.pixelType = TWPT_PALETTE;
    // TwainErrorStatus turns this -4 into -7055.
    EXPECT_EQ(SetTwainImageSettings(&settings), -4);
}

TEST_F(TwainCapabilityTest, TheScanAreaIsCutTo3300PixelsThenSetToLetter)
{
    OpenSource();
    SetTwainScanArea();
    // At 400 dpi the bed's 8.5 x 11 in are 3400 x 4400 pixels.
    ASSERT_EQ(scripted.frames.size(), 2u);
    // Both sides of the bed are longer than 3300 pixels, so both are cut to 3300 / 400 = 8.25 in.
    EXPECT_DOUBLE_EQ(scripted.frames[0].right, 3300.0 / 400);
    EXPECT_DOUBLE_EQ(scripted.frames[0].bottom, 3300.0 / 400);
    EXPECT_DOUBLE_EQ(scripted.frames[1].left, 0);
    EXPECT_DOUBLE_EQ(scripted.frames[1].right, 8.5);
    EXPECT_DOUBLE_EQ(scripted.frames[1].bottom, 11.0);
    // The source opened by hand is closed first, so that the acquisition below starts with nothing
    // open.
    CloseTwainSession();

    // Enabling without the dialog when the feeder is ready sets it first.
    scripted.frames.clear();
    // The dialog is asked for too, yet the ready feeder takes precedence: no dialog appears and
    // acquiredWithoutDialog becomes 1.
    SetOptions(1, 1, 1);
    ASSERT_EQ(RunTwainAcquire(0, nullptr), 1);
    // Counted before Pump, which shows that the area is sent before the transfers run.
    EXPECT_EQ(scripted.frames.size(), 2u);
    TwainImageSettings settings;
    QueryTwainImageSettings(&settings, 0);
    EXPECT_EQ(settings.acquiredWithoutDialog, 1);
    EXPECT_EQ(settings.dialogShown, 0);
    EXPECT_EQ(SourceDialogWindow(), nullptr);
    Pump();
    EXPECT_EQ(IsTwainManagerOpen(), 0);
}

// The mapping is not one fixed offset: -10 to -6 give -7075 to -7071, -5 to -2 give -7056 to
// -7053, and -1 gives -7001. The code 0 shares -7056 with -5.
TEST(TwainErrorStatus, EachInternalCodeHasItsStatus)
{
    const std::pair<int, int16_t> table[] = {{-10, -7075}, {-9, -7074}, {-8, -7073}, {-7, -7072},
                                             {-6, -7071},  {-5, -7056}, {-4, -7055}, {-3, -7054},
                                             {-2, -7053},  {-1, -7001}, {0, -7056}};
    for (const auto& [code, status] : table)
        EXPECT_EQ(TwainErrorStatus(code), status) << code;
}

// The sources fail at different steps: the first opens but refuses the transfer mechanism, the
// second cannot be opened, and the third works but writes BMP files alone.
class TwainFailureTest : public TwainTest {
protected:
    static std::vector<ScriptedSourcePlan> Plans()
    {
        ScriptedSourcePlan refusing = PlanOf("Refusing", "script:0", {GreyImage()});
        refusing.refusedSets = {ICAP_XFERMECH};
        ScriptedSourcePlan broken = PlanOf("Broken", "script:1", {GreyImage()});
        broken.failOpen = true;
        ScriptedSourcePlan bmp = PlanOf("Bitmap", "script:2", {GreyImage()});
        bmp.fileFormats = {TWFF_BMP};
        return {refusing, broken, bmp};
    }
    TwainFailureTest() : TwainTest(Plans()) {}
};

// These failures come before any transfer, so the rows need no Pump. Whatever step fails, the call
// answers 0 and has itself closed the manager again.
TEST_F(TwainFailureTest, FailedAcquisitionsReportOnceAndCloseWhatTheyOpened)
{
    SetOptions(0, 0, 0);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        int (*run)();
        std::vector<std::pair<int16_t, int16_t>> reports;
    } cases[] = {
        {"memory refused", [] { return AcquireByMemoryTransfer("Refusing"); }, {{-7055, -7055}}},
        {"source not openable", [] { return AcquireByMemoryTransfer("Broken"); }, {}},
        {"no such source", [] { return AcquireByMemoryTransfer("Nothing"); }, {{-7054, -7054}}},
        {"file: no such source", [] { return AcquireByFileTransfer(7, "Nothing"); }, {{-7054, -7054}}},
        {"file: refused", [] { return AcquireByFileTransfer(7, "Refusing"); }, {{-7055, -7055}}},
        {"file: format refused", [] { return AcquireByFileTransfer(0, "Bitmap"); }, {{-7056, -7056}}},
        {"file: unknown format", [] { return AcquireByFileTransfer(3, "Bitmap"); }, {{-7056, -7056}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwainReports().clear();
        EXPECT_EQ(c.run(), 0);
        // The whole list is compared, so a second report of the same failure fails the row. A
        // source that cannot be opened is expected to add none.
        EXPECT_EQ(TwainReports(), c.reports);
        EXPECT_EQ(IsTwainManagerOpen(), 0);
        EXPECT_EQ(SourceManagerState(), 2);
    }
    // The same source accepts format 7, so the -7056 rows above are due to the format and not to
    // the source. This acquisition is still open here and is ended by TearDown.
    EXPECT_EQ(AcquireByFileTransfer(7, "Bitmap"), 1);
}

} // namespace
