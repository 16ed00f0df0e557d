// What the print engine's tests share: the resource library, the tiled
// memory, a recording printer listed as the default, an application that
// answers message boxes, and images of chosen pixels.
#pragma once

#include "imaging/image/ImageCopies.h"
#include "imaging/tests/EngineTestSupport.h"
#include "output/PrintJob.h"
#include "output/PrintPage.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/tests/PrintTestSupport.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogKit.h"
#include "services/DialogKitTable.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/tests/EngineLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace printjob_test {

// Stands in for the application so that no message box waits for a user. A test queues the button
// ids in `answers` beforehand and reads `boxes` and `types` afterwards; entry i of both belongs to
// the same box.
class BoxApp : public CWinApp {
public:
    BoxApp() : CWinApp("Velluna") {}
    int DoMessageBox(LPCSTR prompt, UINT type, UINT) override
    {
        // The box is recorded before the queue is checked, so an unexpected one still shows up in
        // `boxes`. A null prompt is stored as an empty string.
        boxes.push_back(prompt != nullptr ? prompt : "");
        types.push_back(type);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected message box: " << boxes.back();
            return IDCANCEL;
        }
        // Answers are used up in the order queued: with {IDYES, IDNO} the first box gets IDYES and
        // the second IDNO.
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::string> boxes;
    std::vector<UINT> types;
    std::vector<int> answers;
};

// Letter paper is 2159 x 2794 tenths of a millimetre.
inline vl::platform::PrinterDevice RecordingPrinter(int dpi = 300, int widthMm10 = 2159, int heightMm10 = 2794)
{
    return printtest::Printer("rec", dpi, widthMm10, heightMm10);
}

class PrintFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(library_.Get(), nullptr);
        ASSERT_TRUE(memory_.Started());
        // The printer goes in before the test body runs; a test wanting another resolution or
        // paper calls UsePrinter again.
        UsePrinter(RecordingPrinter());
        *GetOutputSettings() = OutputSettings{};
        SetReportErrorCodeHandler(&PrintFixture::Report);
        // The list is static and outlives each fixture, so codes left by an earlier test must be
        // dropped here.
        Reports().clear();
        SetProgressWindowAllowed(1);
        InstallPrintingCalls();
    }
    void TearDown() override
    {
        // A test may stop with its job still open. The job is ended first, while the printing
        // calls and strip hooks it was started with are still installed.
        if (GetPrinterDC() != nullptr)
            EndJob(1);
        vl::output::SetPrintOutputFile("");
        SetPrintStripHooks(nullptr);
        SetPrintingCalls(nullptr);
        SetReportErrorCodeHandler(nullptr);
        vl::output::ForgetCurrentPrinter();
        vl::platform::ReloadPrinterDevices();
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        EXPECT_TRUE(ui_.Failures().empty());
    }

    // The recording printer's queue is not there to take a finished job (a
    // refused job is reported): a job that must end well goes into a file.
    void FinishJobsInAFile() { vl::output::SetPrintOutputFile(temp_.Path("printed.pdf")); }

    void UsePrinter(const vl::platform::PrinterDevice& printer)
    {
        // The given printer becomes the whole device list and also the default. The current
        // printer is forgotten afterwards so that a choice made from the previous list does not
        // linger.
        vl::platform::SetPrinterDevices({printer}, printer.device);
        vl::output::ForgetCurrentPrinter();
    }

    static std::vector<int>& Reports()
    {
        static std::vector<int> codes;
        return codes;
    }
    // Static because the handler is installed as a plain function, with no fixture to reach; hence
    // the static list too. Only the code is kept, the second argument is dropped.
    static void Report(int16_t code, int16_t) { Reports().push_back(code); }

    // An RGB image whose pixel (x, y) is colour(x, y), at `dpi`.
    template <typename Colour>
    ImageDescriptorRecord* RgbImage(int width, int height, int dpi, Colour colour)
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, width, height, 0);
        if (image == nullptr)
            return nullptr;
        // From here the fixture owns the image and TearDown frees it, so a test must not free it
        // itself.
        images_.push_back(image);
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const COLORREF c = colour(x, y);
                // Rows are packed without padding, three bytes a pixel in red, green, blue order.
                // In an image 4 wide, pixel (2, 1) starts at (1 * 4 + 2) * 3 = 18.
                uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 3];
                p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
            }
        WritePlanePixels(image->planes[0], bytes);
        image->xResolution = image->yResolution = static_cast<uint16_t>(dpi);
        return image;
    }
    ImageDescriptorRecord* FlatImage(int width, int height, int dpi, COLORREF colour = RGB(20, 120, 220))
    {
        return RgbImage(width, height, dpi, [colour](int, int) { return colour; });
    }

    static COLORREF PagePixel(const vl::platform::Surface& page, int x, int y)
    {
        // Page rows hold blue, green, red, the reverse of the image bytes above, so the page must
        // have three bytes a pixel. x = 2 reads bytes 6 to 8.
        const BYTE* p = page.Row(y) + x * 3;
        return RGB(p[2], p[1], p[0]);
    }
    int Count(const std::string& call) const
    {
        // Matches whole strings only, so a recorded call that includes arguments must be given
        // with them.
        return static_cast<int>(std::count(recording_.calls.begin(), recording_.calls.end(), call));
    }

    vl::test::SettingsHome home_;
    vl::test::TempFolder temp_{"vlprintjob."};
    EngineLibrary library_;
    // Built from temp_, so it must stay declared after it; destruction in reverse order also keeps
    // the folder until the memory is gone.
    ScopedEngineMemory memory_{temp_.Folder() + "spill/", 1024};
    BoxApp app_;
    printtest::Recording recording_;
    vl::platform::test::UiDriver ui_;
    std::vector<ImageDescriptorRecord*> images_;
};

// The same with the dialog kit on the resource library, a main window, and
// the modal responder answering dialogs from a queue of turns.
class PrintDialogFixture : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        InitDialogKit(library_.Get(), "Velluna");
        owner_ = vl::test::MakeOwnerWindow("Main", 40, 40, 640, 480);
        SetEngineOwnerWindow(owner_);
        // The lambda captures this fixture, which is why TearDown removes the responder before
        // anything else.
        ui_.SetResponder([this](HWND modal) { return turns_.AnswerNext(modal); });
    }
    void TearDown() override
    {
        ui_.SetResponder(nullptr);
        for (const auto& failure : ui_.Failures())
            ADD_FAILURE() << failure;
        // A turn left over means a dialog the test expected never opened.
        EXPECT_TRUE(turns_.Empty()) << turns_.Left() << " turns left";
        EXPECT_EQ(GetOpenDialogCount(), 0);
        // The engine lets go of the window before it is destroyed below, so it never holds a dead
        // handle.
        SetEngineOwnerWindow(nullptr);
        InitDialogKit(nullptr, "");
        DestroyWindow(owner_);
        PrintFixture::TearDown();
    }
    // A click, and everything it sets off, before the turn goes on.
    void Click(HWND dialog, int id)
    {
        ui_.Click(GetDlgItem(dialog, id), 3, 3);
        ui_.PumpUntilIdle();
    }
    static std::string ItemText(HWND dialog, int id)
    {
        char text[300] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    static bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

    HWND owner_ = nullptr;
    vl::test::DialogTurns turns_;
};

} // namespace printjob_test
