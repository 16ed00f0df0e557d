// The program's tool registry: the list of tool objects with the current
// tool and its target view. One registry exists at a time; the application
// makes it at start-up and deletes it, with every tool it holds, at
// shut-down. The image view core asks it for the current tool on every
// mouse and timer event and tells it when a view is activated, deactivated
// or destroyed; the control panel chooses the current tool.
#pragma once

#include <cstdint>
#include <vector>

class EditingTool;
class ImageViewCore;

class ToolRegistry {
public:
    // The new registry becomes the program's registry.
    ToolRegistry();
    // Deletes the tools, first to last, without deactivating the current one.
    virtual ~ToolRegistry();
    ToolRegistry(const ToolRegistry&) = delete;
    ToolRegistry& operator=(const ToolRegistry&) = delete;

    // Makes and adds the program's tools; answers 1. The product's registry
    // fills it; this one adds none.
    virtual int PopulateToolRegistry();
    // The tool becomes current: a different current tool is deactivated
    // first, then the new one (when not null) is activated with the target
    // view. The current tool made current again is only activated again.
    virtual void SetCurrentTool(EditingTool* tool);
    // Deactivates the current tool; none is current afterwards.
    virtual void ClearCurrentTool();

    // Appends a tool the registry then owns; answers 1.
    int AddTool(EditingTool* tool);
    // The first tool with that id, or null.
    EditingTool* FindTool(int32_t toolId);
    EditingTool* GetCurrentTool() const { return current_; }
    ImageViewCore* GetTargetView() const { return targetView_; }
    const std::vector<EditingTool*>& Tools() const { return tools_; }

    // The view the tools work on; handed to the current tool.
    void SetTargetView(ImageViewCore* view);
    // The target view was deactivated: the current tool hears of it.
    void OnViewDeactivated(ImageViewCore* view);
    // The target view goes away: the current tool hears of it and the
    // registry forgets the view, so no tool is later activated with a view
    // that no longer exists. Other views change nothing.
    void DetachView(ImageViewCore* view);

private:
    ImageViewCore* targetView_ = nullptr;
    EditingTool* current_ = nullptr;
    std::vector<EditingTool*> tools_;
};

// The program's registry, or null when none exists.
ToolRegistry* GetToolRegistry();
// The registry's current tool; null without a registry or a current tool.
EditingTool* GetCurrentEditingTool();
// For the menu commands that give the image window's mouse to an engine
// tool or image mouse mode (straightening by a line; the crop and zoom
// tools when no such tool is registered): the view core hands its mouse
// to the current tool before anything else, so the current tool (a panel
// brush, say) is deactivated and none stays current; otherwise it would
// paint the drag meant for the crop frame or the line.
void ReleaseCurrentToolForEngineMode();
// For the commands that give the image window's mouse to an engine tool
// of their own accord (Paste hands it to the rectangle selection, so that
// the pasted piece can be dragged into place; the menu's Crop Tool to the
// crop frame, its Zoom Tool and Zoom Out Tool to the zoom tool): the
// registered tool of that id becomes current too, since the current tool
// (a panel brush, say) would otherwise take the drag and paint it. The
// panel's tool grid follows the registry's current tool.
void MakeRegisteredToolCurrent(int32_t toolId);
// The menu's Crop Tool, Zoom Tool and Zoom Out Tool: the registered tool of
// that id becomes current and is answered; without one registered, no tool
// stays current (ReleaseCurrentToolForEngineMode) and null is answered.
EditingTool* MakeRegisteredToolCurrentOrRelease(int32_t toolId);
