// Scanners through SANE behind the source manager, against SANE's own test
// device in a private configuration: the device list, the options the
// capabilities set, the pixels compared with scanimage's, the feeder, the
// hand-scanner, Cancel, and what happens without SANE or without devices.
#include "TwainTestSupport.h"

#include "platform/testsupport/SaneTestConfig.h"
#include "platform/win/Files.h"
#include "platform/win/Resources.h"
#include "platform/win/SaneSource.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TwainSourceWindows.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vl::platform::twain;
using vl::platform::testing::TransferredBlock;
using vl::platform::testing::TwainHost;
using vl::test::SaneTestConfig;
using vl::test::ScanimagePicture;
using vl::test::ScanimagePnm;
using vl::test::ScanimagePresent;

namespace {

#define SKIP_WITHOUT_SANE()                                                                                            \
    if (!SaneTestConfig::LibraryPresent())                                                                             \
    GTEST_SKIP() << "libsane is not installed"

class TwainSaneTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        host.Unwind();
        SetSaneLibraryNameForTests(nullptr);
    }

    // Opens the default SANE source and enables it without its dialog.
    void OpenSource()
    {
        ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
        ASSERT_EQ(host.OpenSource(), TWRC_SUCCESS) << "condition " << LastConditionCode();
    }
    void StartTransfer()
    {
        ASSERT_EQ(host.Enable(false), TWRC_SUCCESS);
        ASSERT_EQ(host.NextEvent(), MSG_XFERREADY);
    }
    // From now on every message box is answered OK and its text kept in
    // `boxes`, with its caption in `captions`.
    void AnswerBoxes()
    {
        host.ui.SetResponder([this](HWND modal) {
            char text[512] = "", caption[64] = "";
            GetDlgItemText(modal, kMessageBoxTextId, text, sizeof text);
            GetWindowText(modal, caption, sizeof caption);
            HWND ok = host.ui.FindByText("OK", modal);
            if (ok == nullptr)
                return false;
            boxes.push_back(text);
            captions.push_back(caption);
            host.ui.Click(ok, 5, 5);
            return true;
        });
    }
    TW_IMAGEINFO Info()
    {
        TW_IMAGEINFO info{};
        EXPECT_EQ(host.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        return info;
    }

    TwainHost host;
    std::vector<std::string> boxes, captions;
};

TEST_F(TwainSaneTest, TheTestDevicesAreListedAndAnEmptyIdentityOpensTheFirst)
{
    SaneTestConfig sane;
    SKIP_WITHOUT_SANE();
    ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    std::vector<std::string> names;
    TW_IDENTITY id{};
    for (TW_UINT16 rc = host.Manager(DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
         rc = host.Manager(DAT_IDENTITY, MSG_GETNEXT, &id)) {
        names.push_back(id.ProductName);
        EXPECT_STREQ(id.Manufacturer, "Noname");
    }
    // Two devices of one model: the second is told apart by a number.
    EXPECT_EQ(names, (std::vector<std::string>{"frontend-tester", "frontend-tester 2"}));
    ASSERT_EQ(host.OpenSource(), TWRC_SUCCESS);
    EXPECT_STREQ(host.source.ProductName, "frontend-tester");
    TW_TWUNKIDENTITY unknown{};
    unknown.identity = host.source;
    ASSERT_EQ(host.Manager(DAT_TWUNKIDENTITY, MSG_GET, &unknown), TWRC_SUCCESS);
    EXPECT_STREQ(unknown.dsPath, "test:0");
}

TEST_F(TwainSaneTest, MemoryTransfersEqualScanimageByteForByte)
{
    struct Case {
        const char* picture;
        TW_UINT16 pixelType;
        const char* scanimageArgs;
        TW_INT16 bitsPerPixel;
        TW_UINT32 flavor;
    } cases[] = {
        {"\"Color pattern\"", TWPT_RGB, "--mode Color --resolution 75", 24, TWPF_CHOCOLATE},
        {"\"Color pattern\"", TWPT_GRAY, "--mode Gray --resolution 75", 8, TWPF_CHOCOLATE},
        {"\"Grid\"", TWPT_BW, "--mode Gray --depth 1 --resolution 75", 1, TWPF_VANILLA},
        {"\"Solid black\"", TWPT_BW, "--mode Gray --depth 1 --resolution 75", 1, TWPF_VANILLA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.scanimageArgs);
        SaneTestConfig sane({{"test-picture", c.picture}});
        SKIP_WITHOUT_SANE();
        if (!ScanimagePresent())
            GTEST_SKIP() << "scanimage is not installed";
        ScanimagePnm expected;
        ASSERT_TRUE(ScanimagePicture(c.scanimageArgs, &expected));
        OpenSource();
        ASSERT_EQ(host.SetCap(ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType), TWRC_SUCCESS);
        ASSERT_EQ(host.SetResolution(75), TWRC_SUCCESS);
        TW_UINT32 item = 99;
        ASSERT_TRUE(host.CurrentCap(ICAP_PIXELTYPE, &item));
        EXPECT_EQ(item, c.pixelType);
        ASSERT_TRUE(host.CurrentCap(ICAP_PIXELFLAVOR, &item));
        EXPECT_EQ(item, c.flavor);
        StartTransfer();
        TW_IMAGEINFO info = Info();
        EXPECT_EQ(info.ImageWidth, expected.width);
        EXPECT_EQ(info.ImageLength, expected.height);
        EXPECT_EQ(info.PixelType, c.pixelType);
        EXPECT_EQ(info.BitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(info.XResolution.Whole, 75);
        std::vector<TransferredBlock> blocks;
        ASSERT_EQ(host.ReadImage(&blocks), TWRC_XFERDONE);
        ASSERT_GT(blocks.size(), 0u);
        std::string got = TwainHost::Joined(blocks);
        EXPECT_EQ(got.size(), expected.data.size());
        if (c.bitsPerPixel == 1 && got.size() == expected.data.size()) {
            // The bits after a row's last pixel are the device's filler.
            size_t rowBytes = (static_cast<size_t>(info.ImageWidth) + 7) / 8;
            auto mask = static_cast<char>(0xFF << (7 - (info.ImageWidth + 7) % 8));
            for (size_t end = rowBytes; end <= got.size(); end += rowBytes) {
                got[end - 1] &= mask;
                expected.data[end - 1] &= mask;
            }
        }
        EXPECT_TRUE(got == expected.data);
        // The rows come whole and in order.
        TW_UINT32 row = 0;
        for (const auto& b : blocks) {
            EXPECT_EQ(b.yOffset, row);
            EXPECT_EQ(b.bytes.size(), b.rows * b.bytesPerRow);
            row += b.rows;
        }
        if (std::string(c.picture) == "\"Solid black\"") {
            EXPECT_EQ(static_cast<unsigned char>(got[0]), 0xFF); // black is 1, 0 the lightest shade
        }
        TW_UINT16 count = 9;
        ASSERT_EQ(host.EndTransfer(&count), TWRC_SUCCESS);
        EXPECT_EQ(count, 0);
        host.Unwind();
    }
}

TEST_F(TwainSaneTest, TheLayoutInEachUnitGivesItsPixels)
{
    struct Case {
        TW_UINT16 units;
        double left, top, right, bottom;
        double dpi;
        int width, height;
    } cases[] = {
        {TWUN_INCHES, 0, 0, 1, 1, 75, 75, 75},
        {TWUN_INCHES, 0.5, 0.5, 1.5, 1.25, 100, 100, 75},
        {TWUN_PIXELS, 0, 0, 150, 60, 150, 150, 60},
        {TWUN_CENTIMETERS, 0, 0, 2.54, 5.08, 100, 100, 200},
    };
    SaneTestConfig sane;
    SKIP_WITHOUT_SANE();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        OpenSource();
        ASSERT_EQ(host.SetResolution(c.dpi), TWRC_SUCCESS);
        ASSERT_EQ(host.SetFrame(c.units, c.left, c.top, c.right, c.bottom), TWRC_SUCCESS);
        TW_IMAGELAYOUT layout{};
        ASSERT_EQ(host.Source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
        EXPECT_NEAR(Fix32ToFloat(layout.Frame.Right), c.right, 0.01);
        StartTransfer();
        TW_IMAGEINFO info = Info();
        EXPECT_EQ(info.ImageWidth, c.width);
        EXPECT_EQ(info.ImageLength, c.height);
        host.Unwind();
    }
}

// The source's dialog shows the area rounded to hundredths of an inch; a
// Scan that leaves those fields alone scans the device's own area (as
// scanimage does), and only an edited field changes it.
TEST_F(TwainSaneTest, TheDialogsAreaChangesTheScanOnlyWhenEdited)
{
    SaneTestConfig sane({{"mode", "Color"}, {"test-picture", "\"Color pattern\""}});
    SKIP_WITHOUT_SANE();
    if (!ScanimagePresent())
        GTEST_SKIP() << "scanimage is not installed";
    ScanimagePnm expected;
    ASSERT_TRUE(ScanimagePicture("--mode Color --resolution 50", &expected));
    struct Case {
        const char* bottom; // nullptr: left as shown
        int height;
    } cases[] = {{nullptr, expected.height}, {"2.00", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bottom != nullptr ? c.bottom : "as shown");
        OpenSource();
        ASSERT_EQ(host.Enable(true), TWRC_SUCCESS);
        HWND dialog = SourceDialogWindow();
        ASSERT_NE(dialog, nullptr);
        char shown[32] = {};
        GetDlgItemText(dialog, kSourceBottomEdit, shown, sizeof shown);
        EXPECT_STREQ(shown, "3.94"); // 100 mm
        if (c.bottom != nullptr)
            SetDlgItemText(dialog, kSourceBottomEdit, c.bottom);
        SendMessage(GetDlgItem(dialog, kSourceScanButton), BM_CLICK, 0, 0);
        ASSERT_EQ(host.NextEvent(), MSG_XFERREADY);
        TW_IMAGEINFO info = Info();
        EXPECT_EQ(info.ImageWidth, expected.width);
        EXPECT_EQ(info.ImageLength, c.height);
        std::vector<TransferredBlock> blocks;
        ASSERT_EQ(host.ReadImage(&blocks), TWRC_XFERDONE);
        if (c.bottom == nullptr) {
            EXPECT_TRUE(TwainHost::Joined(blocks) == expected.data);
        }
        host.Unwind();
    }
}

// A value the device refuses or limits is not what the dialog goes on
// showing: after Scan it shows the settings the picture was scanned with.
TEST_F(TwainSaneTest, AfterScanTheDialogShowsTheSettingsTheDeviceScannedWith)
{
    SaneTestConfig sane({{"mode", "Color"}});
    SKIP_WITHOUT_SANE();
    struct Case {
        int field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {kSourceResolutionEdit, "5000", "50"}, // beyond the device's 1200 dpi: refused
        {kSourceResolutionEdit, "100", "100"},
        {kSourceBottomEdit, "99.00", "11.81"}, // limited to the 300 mm bed
        {kSourceRightEdit, "0.00", "3.15"},    // an empty area: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        OpenSource();
        ASSERT_EQ(host.Enable(true), TWRC_SUCCESS);
        HWND dialog = SourceDialogWindow();
        ASSERT_NE(dialog, nullptr);
        SetDlgItemText(dialog, c.field, c.typed);
        SendMessage(GetDlgItem(dialog, kSourceScanButton), BM_CLICK, 0, 0);
        ASSERT_EQ(host.NextEvent(), MSG_XFERREADY);
        char shown[32] = {};
        GetDlgItemText(dialog, c.field, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown);
        TW_IMAGEINFO info = Info();
        char resolution[32] = {};
        GetDlgItemText(dialog, kSourceResolutionEdit, resolution, sizeof resolution);
        EXPECT_EQ(std::to_string(info.XResolution.Whole), resolution);
        char bottom[32] = {};
        GetDlgItemText(dialog, kSourceBottomEdit, bottom, sizeof bottom);
        EXPECT_NEAR(std::atof(bottom) * info.XResolution.Whole, info.ImageLength, 1.0);
        host.Unwind();
    }
}

TEST_F(TwainSaneTest, SourcesTransferInMemoryOnlyAndHoldNeutralLevelsWithoutThoseOptions)
{
    SaneTestConfig sane;
    SKIP_WITHOUT_SANE();
    OpenSource();
    EXPECT_EQ(host.SetCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), TWRC_FAILURE);
    EXPECT_EQ(LastConditionCode(), TWCC_BADVALUE);
    EXPECT_EQ(host.SetCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    TW_CAPABILITY formats{ICAP_IMAGEFILEFORMAT, TWON_DONTCARE16, nullptr};
    EXPECT_EQ(host.Source(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &formats), TWRC_FAILURE);
    TW_UINT32 item = 99;
    ASSERT_TRUE(host.CurrentCap(ICAP_XSCALING, &item));
    EXPECT_EQ(ItemToFix32(item).Whole, 100);
    // The test device has no brightness: 0 holds, nothing else.
    ASSERT_TRUE(host.CurrentCap(ICAP_BRIGHTNESS, &item));
    EXPECT_EQ(item, 0u);
    EXPECT_EQ(host.SetCap(ICAP_BRIGHTNESS, TWTY_FIX32, Fix32ToItem(FloatToFix32(0))), TWRC_SUCCESS);
    EXPECT_EQ(host.SetCap(ICAP_CONTRAST, TWTY_FIX32, Fix32ToItem(FloatToFix32(300))), TWRC_FAILURE);
    ASSERT_TRUE(host.CurrentCap(CAP_FEEDERENABLED, &item));
    EXPECT_EQ(item, 0u);
}

// A hand scanner does not know its length beforehand: the picture is
// refused, and the source says why in a box of its own, named after it.
TEST_F(TwainSaneTest, AHandScannerOfUnknownLengthIsRefused)
{
    SaneTestConfig sane({{"hand-scanner", "true"}});
    SKIP_WITHOUT_SANE();
    AnswerBoxes();
    OpenSource();
    StartTransfer();
    TW_IMAGEINFO info{};
    EXPECT_EQ(host.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("does not tell the length"), std::string::npos) << boxes[0];
    EXPECT_EQ(captions[0], "frontend-tester");
    std::vector<TransferredBlock> blocks;
    EXPECT_EQ(host.ReadImage(&blocks), TWRC_FAILURE);
    EXPECT_TRUE(blocks.empty());
}

// What a device announces must agree and stay within 32767 pixels and
// 65535 bytes a row: 16-bit colour at 1200 dpi over 300 mm is 85038 bytes.
TEST_F(TwainSaneTest, AnnouncedSizesBeyondTheLimitsFailTheTransfer)
{
    struct Case {
        const char* width;
        TW_UINT16 rc;
    } cases[] = {{"10.0", TWRC_SUCCESS}, {"300.0", TWRC_FAILURE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SaneTestConfig sane({{"mode", "Color"}, {"depth", "16"}, {"resolution", "1200.0"}, {"br_x", c.width},
                             {"br_y", "1.0"}});
        SKIP_WITHOUT_SANE();
        boxes.clear();
        AnswerBoxes();
        OpenSource();
        StartTransfer();
        TW_IMAGEINFO info{};
        EXPECT_EQ(host.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), c.rc);
        if (c.rc == TWRC_SUCCESS) {
            EXPECT_EQ(info.BitsPerPixel, 48);
        } else {
            ASSERT_FALSE(boxes.empty());
            EXPECT_NE(boxes[0].find("smaller area or a lower resolution"), std::string::npos) << boxes[0];
            std::vector<TransferredBlock> blocks;
            EXPECT_EQ(host.ReadImage(&blocks), TWRC_FAILURE);
        }
        EXPECT_EQ(boxes.size(), c.rc == TWRC_SUCCESS ? 0u : 2u); // one for each try
        host.Unwind();
    }
}

TEST_F(TwainSaneTest, TheFeederCountsPagesUntilItHasNoDocuments)
{
    SaneTestConfig sane({{"resolution", "20.0"}, {"br_x", "10.0"}, {"br_y", "10.0"}});
    SKIP_WITHOUT_SANE();
    OpenSource();
    ASSERT_EQ(host.SetCap(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    TW_UINT32 loaded = 0;
    ASSERT_TRUE(host.CurrentCap(CAP_FEEDERLOADED, &loaded));
    EXPECT_EQ(loaded, 1u);
    StartTransfer();
    int pages = 0;
    TW_UINT16 count = 0;
    do {
        std::vector<TransferredBlock> blocks;
        ASSERT_EQ(host.ReadImage(&blocks), TWRC_XFERDONE);
        ++pages;
        ASSERT_EQ(host.EndTransfer(&count), TWRC_SUCCESS);
        ASSERT_LE(pages, 20);
    } while (count != 0);
    // The test device's feeder holds ten sheets.
    EXPECT_EQ(pages, 10);
    EXPECT_EQ(SourceManagerState(), 5);
}

TEST_F(TwainSaneTest, CancelMidImageAnswersCancelAndEndsTheTransfers)
{
    SaneTestConfig sane({{"mode", "Color"}, {"resolution", "300.0"}});
    SKIP_WITHOUT_SANE();
    OpenSource();
    StartTransfer();
    std::vector<char> buffer(65536);
    TW_IMAGEMEMXFER x{};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 65536, buffer.data()};
    ASSERT_EQ(host.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_SUCCESS);
    HWND progress = TransferProgressWindow();
    ASSERT_NE(progress, nullptr);
    PostMessage(progress, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(host.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_CANCEL);
    TW_UINT16 count = 9;
    ASSERT_EQ(host.EndTransfer(&count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(SourceManagerState(), 5);
}

// A device that ends a scan with an error (as the test device does with
// the read status it is told to give) fails the transfer, and the source
// says what the device said, once, as scanimage prints it; a scan the
// device cancels says nothing. The test device's reader thread may only be
// stopped once it is past setting itself up (SANE stops it wherever it is):
// the device tells when its data waits, and the picture is more than its
// pipe holds, so that the reader then waits to write.
TEST_F(TwainSaneTest, ADeviceErrorFailsTheTransferAndTheSourceSaysWhatTheDeviceSaid)
{
    struct Case {
        const char* status;
        TW_UINT16 rc;
        const char* said; // null: no box
    } cases[] = {
        {"SANE_STATUS_JAMMED", TWRC_FAILURE, "Document feeder jammed"},
        {"SANE_STATUS_COVER_OPEN", TWRC_FAILURE, "cover is open"},
        {"SANE_STATUS_IO_ERROR", TWRC_FAILURE, "I/O"},
        {"SANE_STATUS_CANCELLED", TWRC_CANCEL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SaneTestConfig sane({{"read-status-code", std::string("\"") + c.status + "\""},
                             {"select-fd", "true"},
                             {"mode", "Color"},
                             {"resolution", "75.0"}});
        SKIP_WITHOUT_SANE();
        boxes.clear();
        AnswerBoxes();
        OpenSource();
        StartTransfer();
        EXPECT_EQ(Info().ImageWidth, 236);
        std::vector<TransferredBlock> blocks;
        EXPECT_EQ(host.ReadImage(&blocks), c.rc);
        if (c.said == nullptr) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.said), std::string::npos) << boxes[0];
            // The box is not left over a progress bar whose Cancel does nothing.
            EXPECT_EQ(TransferProgressWindow(), nullptr);
        }
        TW_UINT16 count = 9;
        ASSERT_EQ(host.EndTransfer(&count), TWRC_SUCCESS);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(boxes.size(), c.said == nullptr ? 0u : 1u);
        host.Unwind();
    }
}

// SANE stops its reader thread with asynchronous cancellation. Should the
// C library still have to load its unwinder when that happens, a reader
// stopped in the middle keeps the loader's lock for good and the session's
// end (sane_exit unloads the backend) waits forever, now and then under
// load. So a scan stopped mid-image, in a process of its own (where
// nothing has ended a thread yet), loads no library; the dynamic loader's
// own account of what it opens tells.
TEST_F(TwainSaneTest, ACancelledScanLoadsNoLibraryWhileItsReaderStops)
{
    const char* kBegin = "<<scan begins>>";
    const char* kEnd = "<<scan ended>>";
    if (std::getenv("VL_CANCEL_IN_OWN_PROCESS") != nullptr) {
        SaneTestConfig sane({{"mode", "Color"}, {"resolution", "300.0"}});
        OpenSource();
        std::fprintf(stderr, "%s\n", kBegin);
        StartTransfer();
        std::vector<char> buffer(65536);
        TW_IMAGEMEMXFER x{};
        x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 65536, buffer.data()};
        ASSERT_EQ(host.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_SUCCESS);
        PostMessage(TransferProgressWindow(), WM_COMMAND, IDCANCEL, 0);
        ASSERT_EQ(host.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_CANCEL);
        TW_UINT16 count = 9;
        ASSERT_EQ(host.EndTransfer(&count), TWRC_SUCCESS);
        host.Unwind();
        std::fprintf(stderr, "%s\n", kEnd);
        return;
    }
    {
        SaneTestConfig sane;
        SKIP_WITHOUT_SANE();
    }
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string command = std::string("timeout 120 env LD_DEBUG=files VL_CANCEL_IN_OWN_PROCESS=1 '") + self +
                          "' --gtest_filter=TwainSaneTest.ACancelledScanLoadsNoLibraryWhileItsReaderStops 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    // A session's end that waits for good is stopped by the time limit
    // and fails here instead of holding the test run.
    EXPECT_EQ(pclose(pipe), 0) << output;
    size_t begin = output.find(kBegin);
    size_t end = output.find(kEnd);
    ASSERT_NE(begin, std::string::npos) << output;
    ASSERT_NE(end, std::string::npos) << output;
    std::string during = output.substr(begin, end - begin);
    EXPECT_EQ(during.find("opening file="), std::string::npos) << during;
}

TEST_F(TwainSaneTest, WithoutSaneTheModuleIsAbsentAndWithoutDevicesTheListIsEmpty)
{
    {
        SaneTestConfig sane;
        SKIP_WITHOUT_SANE();
    }
    std::string path = SourceManagerPath();
    SetSaneLibraryNameForTests("libsane-that-is-not-installed.so.1");
    EXPECT_EQ(GetFileAttributes(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(LoadLibrary(path.c_str()), nullptr);
    EXPECT_EQ(host.OpenManager(), TWRC_FAILURE);
    SetSaneLibraryNameForTests(nullptr);

    SaneTestConfig none({}, "");
    EXPECT_NE(GetFileAttributes(path.c_str()), INVALID_FILE_ATTRIBUTES);
    HMODULE module = LoadLibrary(path.c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    TW_IDENTITY id{};
    EXPECT_EQ(host.Manager(DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_ENDOFLIST);
    EXPECT_EQ(host.OpenSource(), TWRC_FAILURE);
    EXPECT_EQ(LastConditionCode(), TWCC_NODS);
    host.Unwind();
    FreeLibrary(module);
}

} // namespace
