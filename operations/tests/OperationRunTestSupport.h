// What the tests of the operation objects share: the tiled memory, images
// of seeded noise, message boxes answered with OK and remembered by their
// text, and the -7001 reports remembered instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/RegionBuffer.h"
#include "model/SelectionOutline.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Clock.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace operation_test {

// Gives operation tests a fixture with working tiled memory and answers for the windows an
// operation opens. SetUp starts the memory and redirects error codes into Reports(), a test then
// takes its input from NoiseImage and runs an operation, and TearDown checks that no region buffer
// is left open. Reports() outlives a single test, so SetUp empties it.
inline std::vector<std::pair<int16_t, int16_t>>& Reports()
{
    // A static local of an inline function is one object in the whole program, so the captureless
    // handler set in SetUp and the tests fill and read the same list.
    static std::vector<std::pair<int16_t, int16_t>> reports;
    return reports;
}

class OperationRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 2048);
        ASSERT_TRUE(memory_->Started());
        Reports().clear();
        SetReportErrorCodeHandler([](int16_t code, int16_t detail) { Reports().emplace_back(code, detail); });
        // The text is read before OK is clicked, since the click ends the box; texts over 299
        // characters are cut.
        ui_.SetResponder([this](HWND box) {
            char text[300] = "";
            GetDlgItemText(box, kMessageBoxTextId, text, sizeof text);
            boxes_.emplace_back(text);
            ui_.Click(ui_.FindByText("OK", box), 5, 5);
            return true;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(ui_.Failures().empty());
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
        SetReportErrorCodeHandler(nullptr);
        // Images are freed while the tiled memory is still up; memory_ may only be reset
        // afterwards.
        for (ImageDescriptorRecord* image : images_) {
            FreeSelectionOutline(image);
            FreeImage(image);
        }
        memory_.reset();
        ResetProgress();
        vl::platform::UseRealClock();
    }

    // A registered image of seeded noise with every pixel selected.
    ImageDescriptorRecord* NoiseImage(int depth, int type, int width, int height, unsigned seed)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, 0);
        if (image == nullptr)
            return nullptr;
        // TearDown frees whatever is listed here, so a test must not free the image itself.
        images_.push_back(image);
        ImagePlaneDescriptor& plane = image->planes[0];
        plane.selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        std::mt19937 random(seed);
        // Rows are packed without padding: 10 x 4 at depth 24 gives 120 bytes. Depths below 8
        // would give none.
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * (depth / 8));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        WritePlanePixels(plane, bytes);
        return image;
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    vl::platform::test::UiDriver ui_;
    std::vector<std::string> boxes_; // the texts of the boxes shown, in order
    std::vector<ImageDescriptorRecord*> images_;
};

} // namespace operation_test
