// The tool registry and the tool root: which tool is current and which
// view the tools work on, as the control panel and the image views change
// them; the root's default bodies.
#include "tools/ToolRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/EditingTool.h"

namespace {

// A tool that writes down the registry's calls.
class RegistryTool : public EditingTool {
public:
    // toolId_ belongs to the base class, so it cannot go in the initialiser list and is assigned
    // in the body. The log must outlive the tool, because the destructor still writes to it.
    RegistryTool(int32_t id, std::vector<std::string>* log) : log_(log) { toolId_ = id; }
    ~RegistryTool() override { log_->push_back("deleted " + std::to_string(toolId_)); }

    int16_t GetOptionRecordSize() override { return 1; }
    int16_t CopyOptionsOut(void*) override { return 1; }
    int16_t CopyOptionsIn(const void*) override { return 1; }
    int OnButtonDown(ImageViewCore*, ShortPoint, uint16_t) override { return 1; }
    void OnButtonUp(ImageViewCore*, ShortPoint, uint16_t) override {}
    void OnDoubleClick(ImageViewCore*, ShortPoint, uint16_t) override {}
    void OnMouseMove(ImageViewCore*, ShortPoint, uint16_t) override {}
    void OnTimerTick(ImageViewCore*, ShortPoint, uint16_t) override {}

    void Activate(ImageViewCore* view) override
    {
        // The entry is written first, then the base body runs, so the target view still changes as
        // it would for a real tool. SetView and DetachView work the same way.
        log_->push_back("activate " + std::to_string(toolId_));
        EditingTool::Activate(view);
    }
    // Records the call without running the base body, as OnViewDeactivated does too.
    void Deactivate() override { log_->push_back("deactivate " + std::to_string(toolId_)); }
    void SetView(ImageViewCore* view) override
    {
        log_->push_back("view " + std::to_string(toolId_));
        EditingTool::SetView(view);
    }
    void OnViewDeactivated(ImageViewCore*) override { log_->push_back("view off " + std::to_string(toolId_)); }
    void DetachView(ImageViewCore* view) override
    {
        log_->push_back("detach " + std::to_string(toolId_));
        EditingTool::DetachView(view);
    }

private:
    // Points at the fixture's vector and is not owned.
    std::vector<std::string>* log_;
};

// Views are only compared by address here.
ImageViewCore* FakeView(int n) { return reinterpret_cast<ImageViewCore*>(static_cast<uintptr_t>(0x1000 * n)); }

class ToolRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Constructing the registry is enough to make it the one GetToolRegistry returns.
        registry_ = new ToolRegistry;
        // 0x3200 appears twice to test that the first match wins. The log prints ids in decimal:
        // 0x3100 is 12544, 0x3200 is 12800 and 0x1101 is 4353.
        for (int32_t id : {0x3100, 0x3200, 0x3200, 0x1101})
            registry_->AddTool(new RegistryTool(id, &log_));
        log_.clear();
    }
    // Deleting the registry deletes its tools, which write to log_; the vector is a member and is
    // still alive here. After a test that set the pointer to null, this does nothing.
    void TearDown() override { delete registry_; }

    EditingTool* Tool(size_t index) const { return registry_->Tools()[index]; }

    ToolRegistry* registry_ = nullptr;
    std::vector<std::string> log_;
};

TEST_F(ToolRegistryTest, IsTheProgramsRegistryWhileItLivesAndOwnsItsTools)
{
    EXPECT_EQ(GetToolRegistry(), registry_);
    EXPECT_EQ(registry_->PopulateToolRegistry(), 1);
    // A tool is made current so that the missing "deactivate" entry below means something.
    registry_->SetCurrentTool(Tool(1));
    log_.clear();
    delete registry_;
    // Without this, TearDown would delete the registry a second time.
    registry_ = nullptr;
    EXPECT_EQ(GetToolRegistry(), nullptr);
    // Deleted first to last; the current tool is not deactivated first.
    EXPECT_EQ(log_, (std::vector<std::string>{"deleted 12544", "deleted 12800", "deleted 12800", "deleted 4353"}));
    EXPECT_EQ(GetCurrentEditingTool(), nullptr);
}

TEST_F(ToolRegistryTest, FindsTheFirstToolOfAnId)
{
    // Tools 1 and 2 share this id, so the pointer comparison shows which of them was found.
    EXPECT_EQ(registry_->FindTool(0x3200), Tool(1));
    EXPECT_EQ(registry_->FindTool(0x1101), Tool(3));
    EXPECT_EQ(registry_->FindTool(0x3300), nullptr);
}

TEST_F(ToolRegistryTest, MakingToolsCurrentActivatesAndDeactivatesThem)
{
    registry_->SetTargetView(FakeView(1));
    registry_->SetCurrentTool(Tool(0));
    // The view was set while no tool was current; the registry kept it and handed it over on
    // activation.
    EXPECT_EQ(Tool(0)->GetTargetView(), FakeView(1));
    registry_->SetCurrentTool(Tool(0)); // again: activated once more, never deactivated
    registry_->SetCurrentTool(Tool(3));
    registry_->SetCurrentTool(nullptr);
    // On a change of tool the old one is deactivated before the new one is activated. Passing null
    // only deactivates.
    EXPECT_EQ(log_, (std::vector<std::string>{"activate 12544", "activate 12544", "deactivate 12544",
                                              "activate 4353", "deactivate 4353"}));
    EXPECT_EQ(registry_->GetCurrentTool(), nullptr);

    log_.clear();
    registry_->SetCurrentTool(Tool(1));
    registry_->ClearCurrentTool();
    registry_->ClearCurrentTool();
    // The second clear finds no current tool and adds no entry.
    EXPECT_EQ(log_, (std::vector<std::string>{"activate 12800", "deactivate 12800"}));
}

TEST_F(ToolRegistryTest, TheTargetViewReachesTheCurrentToolOnly)
{
    registry_->SetTargetView(FakeView(1)); // no tool current: nobody hears
    registry_->SetCurrentTool(Tool(0));
    registry_->SetTargetView(FakeView(2));
    EXPECT_EQ(Tool(0)->GetTargetView(), FakeView(2));
    registry_->OnViewDeactivated(FakeView(1)); // not the target view
    registry_->OnViewDeactivated(FakeView(2));
    registry_->DetachView(FakeView(1));
    EXPECT_EQ(registry_->GetTargetView(), FakeView(2));
    registry_->DetachView(FakeView(2));
    // The calls for view 1 left no entry, because by then view 2 was the target. Setting a view
    // while a tool is current arrives as SetView, not as another activation.
    EXPECT_EQ(log_, (std::vector<std::string>{"activate 12544", "view 12544", "view off 12544", "detach 12544"}));
    // A destroyed view is forgotten, so no tool is activated with it later.
    EXPECT_EQ(Tool(0)->GetTargetView(), nullptr);
    EXPECT_EQ(registry_->GetTargetView(), nullptr);
    registry_->SetCurrentTool(Tool(3));
    EXPECT_EQ(Tool(3)->GetTargetView(), nullptr);
}

TEST_F(ToolRegistryTest, TheRootToolKeepsNoColourAndFollowsItsView)
{
    EditingTool* tool = Tool(0);
    const uint8_t red[4] = {255, 0, 0, 0};
    EXPECT_EQ(tool->SetForegroundColor(red), 0);
    EXPECT_EQ(tool->SetBackgroundColor(red), 0);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(tool->GetForegroundColor(out), out);
    // The OR of the four bytes is zero only if each one is zero, so the 9s were overwritten and
    // the red set above was not kept.
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    tool->ApplyOptionsToSettings(0);
    EXPECT_EQ(tool->UpdateCursor(nullptr, 0), 0);
    // Root bodies of the view calls, without the recording subclass.
    tool->EditingTool::Activate(FakeView(3));
    EXPECT_EQ(tool->GetTargetView(), FakeView(3));
    tool->EditingTool::DetachView(FakeView(4)); // another view: kept
    EXPECT_EQ(tool->GetTargetView(), FakeView(3));
    // A null view simply clears the target.
    tool->EditingTool::SetView(nullptr);
    EXPECT_EQ(tool->GetTargetView(), nullptr);
}

} // namespace
