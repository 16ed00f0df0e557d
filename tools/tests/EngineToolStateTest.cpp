// The engine's current tool code and mouse mode, the finishing of a tool's
// pending work, and the outline block's visibility and built words that the
// image views ask about.
#include "tools/CurrentEngineTool.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "model/SelectionOutline.h"
#include "tools/EngineToolHooks.h"
#include "tools/PendingToolAction.h"

namespace {

std::vector<int> g_engineToolFinishes;

class EngineToolStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetEngineToolState();
        ResetEngineToolHooks();
        g_engineToolFinishes.clear();
    }
    void TearDown() override
    {
        ResetEngineToolState();
        ResetEngineToolHooks();
    }
};

TEST_F(EngineToolStateTest, SelectToolAndTheMouseMode)
{
    EXPECT_EQ(GetEffectiveToolId(), -1);
    SelectTool(18);
    EXPECT_EQ(GetEffectiveToolId(), 18);
    SelectTool(-1);
    EXPECT_EQ(GetEffectiveToolId(), -1);
    SetImageMouseMode(33);
    EXPECT_EQ(GetImageMouseMode(), 33);
}

TEST_F(EngineToolStateTest, PendingWorkIsFinishedByTheToolsCallback)
{
    SetToolFinishCallback29([](ImageWindowRecord*) { g_engineToolFinishes.push_back(29); });
    SetToolFinishCallback30([](ImageWindowRecord*, int mode) {
        g_engineToolFinishes.push_back(3000 + mode);
        return 1;
    });
    // A tool without pending work keeps its code.
    SelectTool(18);
    EndPendingToolAction(nullptr);
    EXPECT_EQ(GetEffectiveToolId(), 18);
    // The crop frame and the free resize finish, and no tool is current.
    SelectTool(29);
    EndPendingToolAction(nullptr);
    EXPECT_EQ(GetEffectiveToolId(), -1);
    SelectTool(30);
    EndPendingToolAction(nullptr);
    EXPECT_EQ(GetEffectiveToolId(), -1);
    // Free rotate without a callback installed: nothing ran.
    SelectTool(31);
    EndPendingToolAction(nullptr);
    EXPECT_EQ(GetEffectiveToolId(), 31);
    EXPECT_EQ(g_engineToolFinishes, (std::vector<int>{29, 3000}));
}

TEST_F(EngineToolStateTest, OutlineBlockWordsAndUnliftedSelections)
{
    ImageDescriptorRecord image;
    // No block: every answer 0.
    EXPECT_EQ(ShowSelectionOutline(&image, 0), 0);
    EXPECT_EQ(IsSelectionOutlineBuilt(&image), 0);
    ASSERT_TRUE(AllocateSelectionOutline(&image));
    // A new block may be drawn and is not built.
    EXPECT_EQ(ShowSelectionOutline(&image, 0), 1);
    EXPECT_EQ(ShowSelectionOutline(&image, 1), 0);
    EXPECT_EQ(IsSelectionOutlineBuilt(&image), 0);

    EXPECT_EQ(HasUnliftedSelection(&image), 0); // not active
    image.outlineShown = 1;
    image.currentPlane = 1;
    EXPECT_EQ(HasUnliftedSelection(&image), 1);
    image.currentPlane = 2;
    image.layerFlags = 0x400; // a pasted layer: the selection is still the image's
    EXPECT_EQ(HasUnliftedSelection(&image), 1);
    image.layerFlags = 0x100; // lifted into the floating plane
    EXPECT_EQ(HasUnliftedSelection(&image), 0);
    FreeSelectionOutline(&image);
    EXPECT_EQ(HasUnliftedSelection(&image), 0);
}

} // namespace
