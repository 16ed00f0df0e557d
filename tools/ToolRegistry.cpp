/*
 * Holds the tools, the current one and the view they work on, and publishes the registry through
 * one file-level pointer. The free functions reach it through that pointer and do nothing, or
 * answer null, when it is not set. They change tools through SetCurrentTool and ClearCurrentTool,
 * so the old tool is deactivated before another takes over.
 */
#include "tools/ToolRegistry.h"

#include "tools/EditingTool.h"

namespace {

ToolRegistry* g_registry = nullptr;

} // namespace

ToolRegistry::ToolRegistry() { g_registry = this; }

ToolRegistry::~ToolRegistry()
{
    // Cleared before the deletions, so a lookup made from a tool's destructor cannot return a
    // deleted current tool.
    current_ = nullptr;
    while (!tools_.empty()) {
        EditingTool* tool = tools_.front();
        // Taken off the list before it is deleted, so the list never holds a dangling pointer.
        tools_.erase(tools_.begin());
        delete tool;
    }
    // A registry made later may have taken the pointer over; it must then stay.
    if (g_registry == this)
        g_registry = nullptr;
}

int ToolRegistry::PopulateToolRegistry() { return 1; }

void ToolRegistry::SetCurrentTool(EditingTool* tool)
{
    if (current_ != nullptr && current_ != tool)
        current_->Deactivate();
    current_ = tool;
    if (tool != nullptr)
        tool->Activate(targetView_);
}

void ToolRegistry::ClearCurrentTool()
{
    if (current_ != nullptr)
        current_->Deactivate();
    current_ = nullptr;
}

int ToolRegistry::AddTool(EditingTool* tool)
{
    tools_.push_back(tool);
    return 1;
}

EditingTool* ToolRegistry::FindTool(int32_t toolId)
{
    for (EditingTool* tool : tools_)
        if (tool->GetToolId() == toolId)
            return tool;
    return nullptr;
}

void ToolRegistry::SetTargetView(ImageViewCore* view)
{
    targetView_ = view;
    if (current_ != nullptr)
        current_->SetView(view);
}

void ToolRegistry::OnViewDeactivated(ImageViewCore* view)
{
    if (view == targetView_ && current_ != nullptr)
        current_->OnViewDeactivated(view);
}

void ToolRegistry::DetachView(ImageViewCore* view)
{
    if (view != targetView_)
        return;
    // The tool is told while the registry still knows the view.
    if (current_ != nullptr)
        current_->DetachView(view);
    targetView_ = nullptr;
}

ToolRegistry* GetToolRegistry() { return g_registry; }

EditingTool* GetCurrentEditingTool() { return g_registry != nullptr ? g_registry->GetCurrentTool() : nullptr; }

void ReleaseCurrentToolForEngineMode()
{
    if (g_registry != nullptr && g_registry->GetCurrentTool() != nullptr)
        g_registry->ClearCurrentTool();
}

void MakeRegisteredToolCurrent(int32_t toolId)
{
    if (g_registry == nullptr)
        return;
    EditingTool* tool = g_registry->FindTool(toolId);
    // Skipping the tool that is already current avoids activating it a second time.
    if (tool != nullptr && tool != g_registry->GetCurrentTool())
        g_registry->SetCurrentTool(tool);
}

EditingTool* MakeRegisteredToolCurrentOrRelease(int32_t toolId)
{
    EditingTool* tool = g_registry != nullptr ? g_registry->FindTool(toolId) : nullptr;
    if (tool == nullptr) {
        ReleaseCurrentToolForEngineMode();
        return nullptr;
    }
    MakeRegisteredToolCurrent(toolId);
    return tool;
}
