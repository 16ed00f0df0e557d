// Replacing an image's whole selection mask: select all and select none.
#include "model/SelectionMaskCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "platform/testsupport/TempFolder.h"

namespace {

// Reads the whole mask, one byte per pixel. The mask plane has to be selected first, because the
// read that follows names no image. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::vector<uint8_t> MaskBytes(const ImagePlaneDescriptor& plane)
{
    std::vector<uint8_t> mask(static_cast<size_t>(plane.width) * plane.height);
    EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
    EXPECT_GE(TmmGetPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
    return mask;
}

TEST(SelectionMaskCommands, SelectAllAndSelectNoneReplaceTheWholeMask)
{
    vl::test::TempFolder temp("vlmask.");
    // Declared after the temporary folder, so it is destroyed first, while the folder holding its
    // spill path still exists.
    ScopedEngineMemory memory(temp.Path("spill"), 64);
    ASSERT_TRUE(memory.Started());
    // A 9 by 4 image has 36 mask bytes, and its unequal sides would expose a swapped width and
    // height in the selection rectangle.
    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 9, 4, 0);
    ASSERT_NE(image, nullptr);
    ImagePlaneDescriptor& plane = image->planes[0];

    EXPECT_EQ(ApplySelectionMaskCommand(image, 7, kSelectNoneCommand), 0);
    EXPECT_EQ(MaskBytes(plane), std::vector<uint8_t>(36, 0));
    EXPECT_EQ(plane.selection.right, 0);
    EXPECT_EQ(plane.selection.bottom, 0);

    EXPECT_EQ(ApplySelectionMaskCommand(image, 7, kSelectAllCommand), 0);
    EXPECT_EQ(MaskBytes(plane), std::vector<uint8_t>(36, 255));
    EXPECT_EQ(plane.selection.right, 9);
    EXPECT_EQ(plane.selection.bottom, 4);

    // Other commands change nothing.
    EXPECT_EQ(ApplySelectionMaskCommand(image, 7, 258), 0);
    EXPECT_EQ(MaskBytes(plane), std::vector<uint8_t>(36, 255));

    // The pixels go first: both the plane and the serial passed here are stored in the record that
    // the next call frees.
    FreeImagePixels(&plane, 0, image->serial);
    FreeImageDescriptor(image);
}

} // namespace
