// The escape print path's dialogs, run through the modal responder: its
// Print Setup, its Print dialog with the PostScript choices, the options
// dialog, and Cancel in the progress window while a job is sent.
#include "output/EscapePrintPath.h"

#include "PrintTestFixture.h"

#include "formats/codec/CodecFrame.h"
#include "output/DeviceOutput.h"
#include "output/PrintDialogs.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace printjob_test {
namespace {

// Returns at most count bytes from the start of the file. gcount cuts the string to what was read,
// so a missing or short file gives a shorter string and the caller's comparison fails.
std::string EscFileStart(const std::string& path, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The driver name PSCRIPT marks the printer as PostScript for the escape path; the device name ps
// is what the dialog is expected to show.
vl::platform::PrinterDevice EscPostScriptPrinter()
{
    vl::platform::PrinterDevice printer = RecordingPrinter();
    printer.device = printer.queue = "ps";
    printer.driver = "PSCRIPT";
    return printer;
}

// Runs the dialogs through queued turns: each function pushed on turns_ answers one modal dialog,
// so it has to be pushed before the call that opens the dialog. The functions capture by reference
// and run inside that call.
class EscapeDialogsTest : public PrintDialogFixture {
protected:
    void SetUp() override
    {
        PrintDialogFixture::SetUp();
        InstallCodecFrame();
        InstallDeviceOutputWriters();
        *GetPreferences() = PreferencesBlock{};
        // The path remembers a chosen printer between calls; without this a test could start with
        // the printer of the one before.
        vl::output::ForgetEscapePrinter();
    }
    void TearDown() override
    {
        vl::output::ForgetEscapePrinter();
        for (int16_t kind : {2, 7, 8})
            SetDeviceOutputWriters(kind, nullptr);
        PrintDialogFixture::TearDown();
    }
};

TEST_F(EscapeDialogsTest, PrintDialogOffersThePostScriptKindsAndSendsTheChosenOne)
{
    UsePrinter(EscPostScriptPrinter());
    // Buttons 1300 to 1304 stand for kinds 129 to 133, so a click on 1303 sends kind 132 and the
    // kept 1302 sends 131. For the 8-bit image of type 1 the buttons are disabled, but the
    // preselected 1301 still counts and sends 130.
    const struct {
        int depth, type;
        bool enabled;
        int preselected;
        int clicked; // 0: keep the preselection
        int16_t kind;
    } cases[] = {{24, kImageTypeRgb, true, 1302, 1303, 132}, {24, kImageTypeRgb, true, 1302, 0, 131},
                 {8, 1, false, 1301, 0, 130}};
    for (const auto& c : cases) {
        ImageDescriptorRecord* image = MakeFilledImage(c.depth, c.type, 40, 30, 0x80);
        ASSERT_NE(image, nullptr);
        images_.push_back(image);
        image->xResolution = image->yResolution = 75;
        const std::string longText(200, 'x');
        turns_.Push([&](HWND dialog) {
            // The default printer was fetched without a dialog.
            EXPECT_EQ(ItemText(dialog, 1139), "ps");
            for (int id : {1299, 1300, 1301, 1302, 1303, 1304, 1024})
                EXPECT_TRUE(Visible(dialog, id)) << id;
            EXPECT_FALSE(Visible(dialog, kCopiesPerPageText));
            EXPECT_FALSE(Visible(dialog, kOwnResolutionBox));
            for (int id = 1300; id <= 1304; ++id)
                EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE, c.enabled) << id;
            EXPECT_EQ(IsDlgButtonChecked(dialog, c.preselected), BST_CHECKED);
            if (c.clicked != 0)
                Click(dialog, c.clicked);
            // 200 characters go in; the stored text is expected to keep the first 127.
            SetDlgItemText(dialog, 1299, longText.c_str());
            // The set-up button is refused with its message; the dialog stays.
            Reports().clear();
            Click(dialog, 1024);
            EXPECT_EQ(Reports(), std::vector<int>{-230});
            EXPECT_TRUE(IsWindow(dialog));
            Click(dialog, IDOK);
        });
        // Clears the earlier job's calls, and the file below, so that the AbortDoc count and the
        // %!PS check speak for this case alone.
        recording_.calls.clear();
        const std::string out = temp_.Path("escape.ps");
        std::filesystem::remove(out);
        EXPECT_EQ(RunEscapePrint(nullptr, image, out.c_str()), 0) << c.depth << " " << c.clicked;
        EXPECT_EQ(vl::output::GetPostScriptPrintKind(), c.kind);
        EXPECT_EQ(std::string(vl::output::GetPostScriptPrintText()), longText.substr(0, 127));
        EXPECT_EQ(EscFileStart(out, 4), "%!PS") << c.kind;
        EXPECT_EQ(Count("AbortDoc"), 0);
        EXPECT_EQ(GetProgressWindow(), nullptr);
    }
}

TEST_F(EscapeDialogsTest, OtherPrintersGetRowsAndCancelSendsNothing)
{
    ImageDescriptorRecord* image = FlatImage(60, 40, 60);
    // Without a PostScript driver the kind buttons are disabled, though the preselection still
    // follows the image. The job goes out as rows and ends in a PDF file instead of PostScript.
    turns_.Push([&](HWND dialog) {
        for (int id = 1300; id <= 1304; ++id)
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
        EXPECT_EQ(IsDlgButtonChecked(dialog, 1302), BST_CHECKED);
        Click(dialog, IDOK);
    });
    const std::string out = temp_.Path("escape.pdf");
    EXPECT_EQ(RunEscapePrint(nullptr, image, out.c_str()), 0);
    EXPECT_EQ(EscFileStart(out, 5), "%PDF-");
    EXPECT_EQ(Count("Written " + out), 1);

    recording_.calls.clear();
    turns_.Push([&](HWND dialog) { Click(dialog, IDCANCEL); });
    // Cancel in the dialog gives 1 and takes effect before the recorder hears of a job or a file
    // is made.
    EXPECT_EQ(RunEscapePrint(nullptr, image, temp_.Path("never.pdf").c_str()), 1);
    EXPECT_TRUE(recording_.calls.empty());
    EXPECT_FALSE(std::filesystem::exists(temp_.Path("never.pdf")));
}

// Clicks the progress window's Cancel when the job's data packet `clickAt`
// goes out (0: never), and notes the window's title then.
struct EscCancelOnData : vl::platform::PrintRecorder {
    vl::platform::test::UiDriver* ui = nullptr;
    int clickAt = 0;
    int packets = 0;
    std::vector<std::string> calls;
    std::string title;
    void Call(const std::string& call) override
    {
        calls.push_back(call);
        // packets goes up only for calls that begin with Passthrough, because || stops at the
        // first test. It is at least 1 when compared, so a clickAt of 0 never matches.
        if (call.rfind("Passthrough", 0) != 0 || ++packets != clickAt)
            return;
        title = GetProgressTitle();
        HWND progress = GetProgressWindow();
        if (progress != nullptr)
            ui->Click(GetDlgItem(progress, IDCANCEL), 5, 5);
    }
};

TEST_F(EscapeDialogsTest, CancelInTheProgressWindowAbortsTheJob)
{
    ImageDescriptorRecord* image = FlatImage(300, 300, 75);
    const std::string out = temp_.Path("cancelled.ps");
    // Sends the job, clicking Cancel at packet `clickAt`: its status.
    auto send = [&](EscCancelOnData& recorder) {
        HDC dc = CreateDC(nullptr, vl::platform::kFilePrinterName, nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        recorder.ui = &ui_;
        // The job reports to the given recorder, and recording_ is put back before the return
        // because the callers' recorders are locals that go away.
        vl::platform::SetPrintRecorder(&recorder);
        const int16_t status = PrintImageThroughEscapes(dc, image, 131, "Velluna", out.c_str());
        vl::platform::SetPrintRecorder(&recording_);
        DeleteDC(dc);
        return status;
    };
    // A run without Cancel counts the packets, which gives the loop the number of the last one.
    // More than two are required so that the first and the last have another between them.
    EscCancelOnData whole;
    ASSERT_EQ(send(whole), 0);
    ASSERT_GT(whole.packets, 2);
    // Removes the full job's output; otherwise the check that a cancelled job leaves no file would
    // find it.
    std::filesystem::remove(out);
    // Cancel with the first packet, and with the last, after the picture's
    // rows are all read: only the abort procedure sees that one.
    for (int clickAt : {1, whole.packets}) {
        EscCancelOnData recorder;
        recorder.clickAt = clickAt;
        // Cancel has a status of its own and adds no message: Reports is still empty at the end.
        // The job has to finish with one AbortDoc and no EndDoc.
        EXPECT_EQ(send(recorder), kStatusAlreadyReported) << clickAt;
        EXPECT_EQ(recorder.title, "Sending the picture to the printer...");
        EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "AbortDoc"), 1) << clickAt;
        EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "EndDoc"), 0) << clickAt;
        EXPECT_FALSE(std::filesystem::exists(out)) << clickAt;
        EXPECT_EQ(GetProgressWindow(), nullptr);
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(EscapeDialogsTest, SetupChoosesThePrinterTheOptionsDialogNames)
{
    vl::platform::PrinterDevice second = RecordingPrinter(600);
    second.device = second.queue = "second";
    // rec is the default, so finding second in the options dialog later shows that the choice in
    // Print Setup was kept.
    vl::platform::SetPrinterDevices({RecordingPrinter(), second}, "rec");
    turns_.Push([&](HWND dialog) {
        char caption[64] = "";
        GetWindowText(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "Print Setup");
        HWND list = GetDlgItem(dialog, cmb1);
        const LRESULT at =
            SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("second"));
        SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunEscapePrintSetup(nullptr), 1);
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, 1315), "second");
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunPostScriptOptionsDialog(), IDCANCEL);
}

TEST_F(EscapeDialogsTest, OptionsStoreTheSwitchesAndTheFrameAndOpenTheSeparationDialogs)
{
    OutputSettings& out = *GetOutputSettings();
    // Switch i is check box 1320 + i, and the choice is button 1326 + postScriptChoice: 1 checks
    // 1327, and the later click on 1329 stores 3.
    const int32_t before[6] = {1, 1, 1, 1, 0, 0};
    std::copy(std::begin(before), std::end(before), out.postScriptOptions);
    out.postScriptChoice = 1;
    // Each button opens its dialog over the options.
    const struct {
        int button;
        const char* caption;
    } buttons[] = {{1316, "Halftone Screens"}, {1317, "Transfer Curves"}, {1318, "Black Generation"},
                   {1319, "Printing Inks"}};
    std::vector<std::string> captions;
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, 1315), "rec");
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(IsDlgButtonChecked(dialog, 1320 + i), before[i] ? BST_CHECKED : BST_UNCHECKED) << i;
        EXPECT_EQ(IsDlgButtonChecked(dialog, 1327), BST_CHECKED);
        for (const auto& b : buttons) {
            // The inner turn is pushed while the outer one runs, before the click, because the
            // click opens the inner dialog and comes back only when it has closed.
            turns_.Push([&](HWND inner) {
                char caption[64] = "";
                GetWindowText(inner, caption, sizeof caption);
                captions.push_back(caption);
                Click(inner, IDCANCEL);
            });
            Click(dialog, b.button);
        }
        Click(dialog, 1320); // off
        Click(dialog, 1325); // on
        Click(dialog, 1329);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPostScriptOptionsDialog(), IDOK);
    ASSERT_EQ(captions.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(captions[i], buttons[i].caption);
    const int32_t after[6] = {0, 1, 1, 1, 0, 1};
    uint8_t bytes[kPreferencesBlockSize];
    PackPreferences(*GetPreferences(), bytes);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out.postScriptOptions[i], after[i]) << i;
        // Each switch takes four bytes from 1451 on, switch 5 at 1471 to 1474. Its value is 0 or
        // 1, so the sum equals it in either byte order.
        int sum = 0;
        for (int b = 0; b < 4; ++b)
            sum += bytes[1451 + 4 * i + b];
        EXPECT_EQ(sum, after[i]) << "preference bytes of switch " << i;
    }
    EXPECT_EQ(out.postScriptChoice, 3);

    // Cancel keeps everything.
    turns_.Push([&](HWND dialog) {
        // These clicks would turn switch 1 off and set the choice to 0; the values 1 and 3 below
        // show that nothing was stored.
        Click(dialog, 1321);
        Click(dialog, 1326);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunPostScriptOptionsDialog(), IDCANCEL);
    EXPECT_EQ(out.postScriptOptions[1], 1);
    EXPECT_EQ(out.postScriptChoice, 3);
}

} // namespace
} // namespace printjob_test

namespace printjob_test {
namespace {

// The product's Print dialog on template 307 (the older shell's) keeps its
// look: the escape path's items stay hidden under the product's hook.
TEST_F(EscapeDialogsTest, TheProductHookKeepsTheEscapeItemsHiddenOnTemplate307)
{
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner_;
    pd.Flags = PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE | PD_RETURNDC;
    pd.hInstance = PrintDialogResources();
    pd.lpPrintTemplateName = MAKEINTRESOURCE(kProductPrintTemplateOld);
    pd.lpfnPrintHook = ProductPrintHookProc;
    turns_.Push([&](HWND dialog) {
        for (int id : {1299, 1300, 1301, 1302, 1303, 1304, 1024})
            EXPECT_FALSE(Visible(dialog, id)) << id;
        EXPECT_TRUE(Visible(dialog, 1154));
        EXPECT_TRUE(Visible(dialog, IDOK));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(PrintDlg(&pd), FALSE);
    // The two handles belong to the caller after PrintDlg, also when it returns FALSE, and either
    // may be null.
    if (pd.hDevMode != nullptr)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames != nullptr)
        GlobalFree(pd.hDevNames);
}

} // namespace
} // namespace printjob_test
