// What the image size and automatic fix tests share: the tiled memory, the
// resource library's dialogs answered by queued turns, the application's
// services with a command registry of recording operations and a record of
// its message boxes, error reports and transform requests, and images of
// seeded noise with their windows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/CommandRegistry.h"
#include "model/ImagingAppServices.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "operations/ImageOperation.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/tests/ProgramDialogHost.h"

namespace size_fix_test {

// One request that reached the general region transform.
struct TransformCall {
    // The rectangles are copied out of the caller's pointers, so an entry can still be read after
    // the call has returned.
    ShortRect source, target;
    EighthsPoint centre;
    int xScale = 0, yScale = 0, angle = 0;
};

// The list lives inside the function, which lets the free function RecordingTransform and the
// fixture share one list. It outlives a single test, so SetUp empties it.
inline std::vector<TransformCall>& TransformCalls()
{
    static std::vector<TransformCall> calls;
    return calls;
}

// Pairs of code and detail in the order reported. The handler set in SetUp captures nothing and
// reaches the list through this function.
inline std::vector<std::pair<int16_t, int16_t>>& ErrorReports()
{
    static std::vector<std::pair<int16_t, int16_t>> reports;
    return reports;
}

// Records every request; the engine's own transform does what it can (no
// turn other than whole half turns), and a turn by another angle is taken
// as done, leaving the background it was given.
inline int16_t RecordingTransform(int16_t sh, uint8_t sm, int16_t th, uint8_t tm, int mode, const ShortRect* sr,
                                  const ShortRect* tr, const ShortRect* b, EighthsPoint c, int xs, int ys, int a,
                                  int alt)
{
    // Recorded before the angle is looked at, so turns that are only taken as done are listed too.
    // Both rectangles are dereferenced here and must not be null.
    TransformCalls().push_back({*sr, *tr, c, xs, ys, a});
    // An angle of 29 ends here with 0, the success answer; 0, 3600 and -3600 leave no remainder
    // and go on to the engine.
    if (a % 3600 != 0)
        return 0;
    // Fetched from the defaults, not from the installed services: those have this very function in
    // the same slot, and the call would never end.
    return DefaultImageOperationServices().transformTmmRegion(sh, sm, th, tm, mode, sr, tr, b, c, xs, ys, a, alt);
}

// A registered operation that keeps each parameter block and rectangle,
// saves the destination's undo state as a real operation does and paints
// the rectangle so that the change shows.
class RecordingFixOperation : public ImageOperation {
public:
    // The size must not exceed that of the block the caller passes, because SetParameters copies
    // exactly this many bytes.
    explicit RecordingFixOperation(size_t bytes) : blockBytes(bytes) {}
    void SetParameters(const void* block) override
    {
        // A byte copy, since the block belongs to the caller. It replaces the one before and stays
        // for later runs, so a run without new parameters records the same bytes again.
        pending.assign(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + blockBytes);
    }
    int16_t RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect* sourceRect,
                        const ImagePlaneDescriptor* destination, const ShortRect* destRect) override
    {
        // Recording comes before the answer is considered, so refused runs count too. Each run
        // adds one entry to all four lists, and the same index describes the same run in each.
        blocks.push_back(pending);
        // A null rectangle is kept as four times -1, which holds the lists in step and shows the
        // test that none was given.
        sourceRects.push_back(sourceRect != nullptr ? *sourceRect : ShortRect(-1, -1, -1, -1));
        destRects.push_back(destRect != nullptr ? *destRect : ShortRect(-1, -1, -1, -1));
        runFlags.push_back(flags);
        // The hook runs before answer, paint and answerAfterRun are read, so it can still change
        // how this very run ends.
        if (onRun)
            onRun();
        // A refusal here leaves the pixels untouched and saves no undo state.
        if (answer != 0)
            return answer;
        // The undo state has to be saved before the fill, or it would hold the painted pixels. If
        // saving fails, nothing is painted. Without a destination image the save is skipped and
        // the plane is still painted.
        if (destImage != nullptr && SaveUndoRegion(destImage, 5100, 0x87, 1) != 0)
            return -1;
        const ShortRect r = destRect != nullptr ? *destRect : destination->selection;
        TmmSelectImage(destination->tmmImage);
        // The multiplication repeats the paint byte three times: 200 is 0xC8 and gives 0xC8C8C8,
        // the same value for each colour. This holds for 0 to 255; a larger value would spill into
        // the neighbouring byte. The fill acts on the image selected just before and takes height
        // and width, not bottom and right.
        TmmFillPixelRectForDepth(paint * 0x010101u, r.top, r.left, static_cast<int16_t>(r.bottom - r.top),
                                 static_cast<int16_t>(r.right - r.left), destination->depth == 24 ? 0x07 : 0x01);
        return answerAfterRun;
    }
    size_t blockBytes;
    uint32_t paint = 200;
    int16_t answer = 0;
    // Answered once the run has saved its undo version and painted, as a
    // run cancelled after some of its tiles would.
    int16_t answerAfterRun = 0;
    std::vector<uint8_t> pending;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<ShortRect> sourceRects, destRects;
    std::vector<uint16_t> runFlags;
    std::function<void()> onRun;
};

class SizeFixTestApp : public CWinApp, public ImagingAppServices {
public:
    SizeFixTestApp() : CWinApp("Velluna") {}
    CommandRegistry* GetCommandRegistry() override { return &registry; }
    // Nothing is shown. The caller goes on as if OK had been pressed, whatever buttons it asked
    // for, and only the help id is kept.
    int DoMessageBox(LPCSTR, UINT, UINT helpId) override
    {
        boxes.push_back(helpId);
        return IDOK;
    }
    CommandRegistry registry;
    std::vector<UINT> boxes; // the string ids of the boxes shown
};


// Meant for EXPECT_TRUE, which prints both rectangles on failure where a plain bool would only say
// false.
inline ::testing::AssertionResult SameRect(const ShortRect& actual, const ShortRect& expected)
{
    if (actual.left == expected.left && actual.top == expected.top && actual.right == expected.right &&
        actual.bottom == expected.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", "
                                         << actual.bottom << ") instead of (" << expected.left << ", " << expected.top
                                         << ", " << expected.right << ", " << expected.bottom << ")";
}

class SizeFixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 2048);
        // A failed assertion ends SetUp and skips the test body, but TearDown still runs, so it
        // has to cope with members that were not set yet.
        ASSERT_TRUE(memory_->Started());
        host_ = std::make_unique<vl::test::ProgramDialogHost>(600, 400);
        ASSERT_NE(host_->Resources(), nullptr);
        TransformCalls().clear();
        ErrorReports().clear();
        SetReportErrorCodeHandler([](int16_t code, int16_t detail) { ErrorReports().emplace_back(code, detail); });
        // A copy of the defaults with one entry replaced, so the other services stay real. The
        // engine is given the address of the member, which TearDown takes back before the fixture
        // goes.
        services_ = DefaultImageOperationServices();
        services_.transformTmmRegion = RecordingTransform;
        SetImageOperationServices(&services_);
        // Each dialog that opens uses up one queued turn, so turns must be queued in the order the
        // dialogs appear.
        ui_.SetResponder([this](HWND dialog) {
            ++dialogsShown_;
            turns_.AnswerNext(dialog);
            return true;
        });
    }
    void TearDown() override
    {
        // A turn left over means that a dialog the test expected did not open.
        EXPECT_TRUE(turns_.Empty()) << turns_.Left() << " turns were not taken";
        SetImageOperationServices(nullptr);
        SetReportErrorCodeHandler(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        host_.reset();
        // Windows go before the images they point to, and both go before the tiled memory that
        // holds the pixels.
        for (ImageWindowRecord* window : windows_)
            FreeImageWindowRecord(window);
        for (ImageDescriptorRecord* image : images_) {
            FreeSelectionOutline(image);
            FreeImage(image);
        }
        memory_.reset();
        ResetProgress();
    }

    RecordingFixOperation* Register(int32_t id, size_t bytes)
    {
        // The registry gets a bare pointer while ops_ keeps ownership. Held by unique_ptr, an
        // operation stays at its address when the vector grows.
        ops_.push_back(std::make_unique<RecordingFixOperation>(bytes));
        app_.registry.Add(ops_.back().get(), -1, id);
        return ops_.back().get();
    }

    // An image of seeded noise (depth 24, 32 for CMYK, or 8) with every
    // pixel selected.
    ImageDescriptorRecord* NoiseImage(int width, int height, unsigned seed, int depth = 24)
    {
        ImageDescriptorRecord* image =
            MakeFilledImage(depth, depth == 32 ? 4 : (depth == 24 ? 3 : 1), width, height, 0);
        // TearDown frees the images listed here, so a test must not free them itself.
        images_.push_back(image);
        ImagePlaneDescriptor& plane = image->planes[0];
        plane.selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        plane.xResolution = plane.yResolution = 72;
        // The standard fixes this generator's sequence, so a seed gives the same bytes on each
        // run. The rows are packed: 10 by 4 pixels at depth 24 take 120 bytes.
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * (depth / 8));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        WritePlanePixels(plane, bytes);
        return image;
    }
    ImageWindowRecord* WindowFor(ImageDescriptorRecord* image, int16_t numerator = 1, int16_t denominator = 1)
    {
        ImageWindowRecord* window = AllocateImageWindowRecord();
        windows_.push_back(window);
        window->image = image;
        window->zoomNumerator = numerator;
        window->zoomDenominator = denominator;
        // Integer division drops the fraction: a width of 101 at 1 to 2 gives 50. The denominator
        // must not be 0.
        window->zoomedWidth = image->width * numerator / denominator;
        window->zoomedHeight = image->height * numerator / denominator;
        window->viewMask = image->depth == 24 ? 0x87 : 0x81;
        return window;
    }
    // The selection mask set to 255 inside the rectangles, 0 elsewhere.
    static void MarkMask(const ImagePlaneDescriptor& plane, const std::vector<ShortRect>& rects)
    {
        // The fills below act on the selected image, so the mask is selected first. A failed
        // assertion leaves only this helper; the calling test goes on.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        // Clearing first makes the result depend on the given rectangles alone; an empty list
        // leaves nothing selected.
        ASSERT_EQ(TmmFillPlaneRectForDepth(0, 0, 0, plane.height, plane.width), kTmmOk);
        for (const ShortRect& r : rects)
            ASSERT_EQ(TmmFillPlaneRectForDepth(255, r.top, r.left, static_cast<int16_t>(r.bottom - r.top),
                                               static_cast<int16_t>(r.right - r.left)),
                      kTmmOk);
    }

    // ---- driving the dialogs ----
    static HWND Item(HWND dialog, int id)
    {
        HWND item = GetDlgItem(dialog, id);
        // A missing control is reported with its id but does not stop the test, and the null
        // handle is passed on.
        EXPECT_NE(item, nullptr) << id;
        return item;
    }
    static void Press(HWND dialog, int id)
    {
        // Sent rather than posted, so the dialog has handled the click when this returns and its
        // state can be checked at once.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(dialog, id)));
    }
    // Types into an edit field as the user would: the text, then the change.
    static void TypeInto(HWND dialog, int id, const char* text)
    {
        HWND edit = Item(dialog, id);
        SetWindowText(edit, text);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
    }
    static void ChooseEntry(HWND dialog, int id, int index)
    {
        HWND list = Item(dialog, id);
        SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL does not notify the parent by itself, so the change is sent by hand.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    static std::string Text(HWND dialog, int id)
    {
        // Text beyond 63 characters is cut off.
        char text[64] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    // Reading stops at the first character that is no part of a number: "12.5 cm" gives 12.5.
    // Blank text gives 0 and cannot be told from a real zero.
    static double Number(HWND dialog, int id) { return std::atof(Text(dialog, id).c_str()); }
    // A box in the third, indeterminate state counts as not checked.
    static bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(Item(dialog, id)) != FALSE; }
    // Windows also looks at the parents, so a shown control in a hidden dialog reads as not
    // visible.
    static bool Visible(HWND dialog, int id) { return IsWindowVisible(Item(dialog, id)) != FALSE; }

    // Declared before memory_, which spills into it, so the folder is destroyed after the memory.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    SizeFixTestApp app_;
    std::vector<std::unique_ptr<RecordingFixOperation>> ops_;
    ImageOperationServices services_{};
    vl::platform::test::UiDriver ui_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::test::DialogTurns turns_;
    int dialogsShown_ = 0;
    std::vector<ImageDescriptorRecord*> images_;
    std::vector<ImageWindowRecord*> windows_;
};

} // namespace size_fix_test
