// Where new document windows go: one cascade position that moves by a step
// for every new window and starts a new column when a window would run off
// the bottom of the main window, and a few more remembered rectangles, each
// tied to a window kind (1 and 17 the cascade, 7, 16 and 19). The services
// own the one positioner; their forwarders reach its remembered rectangles,
// and the image frames ask it for their first place (PlaceWindow).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

class CFrameWnd;

// Preset rectangles that replace the cascade while attached; entries are
// numbered from 1.
class WindowPresetList {
public:
    explicit WindowPresetList(std::vector<ShortRect> entries) : entries_(std::move(entries)) {}
    virtual ~WindowPresetList() = default;
    int16_t Count() const { return static_cast<int16_t>(entries_.size() > 32767 ? 32767 : entries_.size()); }
    ShortRect EntryAt(int16_t position) const { return entries_[static_cast<size_t>(position - 1)]; }

private:
    std::vector<ShortRect> entries_;
};

class WindowPositioner {
public:
    WindowPositioner();
    virtual ~WindowPositioner();
    WindowPositioner(const WindowPositioner&) = delete;
    WindowPositioner& operator=(const WindowPositioner&) = delete;

    virtual void ReleasePresetList();
    // Moves the kind's rectangle one step back.
    virtual void StepBack(int kind);
    virtual void GetPairedRectangles(ShortRect* kind16, ShortRect* paired) const;
    virtual void GetCascadeRectangle(ShortRect* out) const;
    virtual void GetKind7Rectangle(ShortRect* out) const;
    virtual void GetKind19Rectangle(ShortRect* out) const;
    virtual int32_t GetCascadeMode() const;
    // Gives the new frame `window` its place: `rect` comes in with the
    // window's size and goes out moved. The window steps on from the one
    // placed last while that one is still open, and takes its place when it
    // was closed; once no other image window is open the positioner starts
    // afresh at the top left. A new column starts at the bottom of the main
    // window's client area as it is at this placement.
    // The window is remembered (not owned) as the one placed last.
    virtual void PlaceWindow(RECT* rect, CFrameWnd* window);
    // The step inside the form above, for callers that have walked the open
    // image windows themselves: `otherWindowsOpen` says whether any other
    // than the new one is open (when none is, a positioner that has placed
    // windows since its last reset starts afresh)
    // and `lastPlacedOpen` whether the window placed last is among them (a
    // new window steps on from it only then). `mainClient` is the main
    // window's client rectangle as it is now.
    // This form leaves the window placed last as it is.
    virtual void PlaceWindow(RECT* rect, const RECT& mainClient, bool otherWindowsOpen, bool lastPlacedOpen);
    // Hands out the kind's rectangle and advances it; false (nothing
    // written) for kinds without a rectangle.
    virtual bool TakeKindRectangle(int kind, ShortRect* out);
    // The same, except that for kind 7 an attached preset list stays in force.
    virtual bool TakeKindRectangleWithPresets(int kind, ShortRect* out);
    virtual void GetSteps(int16_t* x, int16_t* y) const;
    virtual void SetPairedRectangles(const ShortRect& kind16, const ShortRect& paired);
    virtual void SetCascadeRectangle(const ShortRect& rect);
    virtual void SetKind7Rectangle(const ShortRect& rect);
    virtual void SetKind19Rectangle(const ShortRect& rect);
    virtual void SetCascadeMode(int32_t mode);
    virtual void SetSteps(int16_t x, int16_t y);
    // Takes ownership of the list (none allowed) and starts it at entry 1.
    virtual void AttachPresetList(WindowPresetList* list);
    // Moves a rectangle to the next cascade position.
    virtual void NextRectangle(ShortRect* rect);
    // Whether the window placed last is still open as the frame of a view
    // of an image document, `window` itself not counted. When no image
    // window other than `window` is open the positioner is reset. Only
    // frame pointers are compared: the window placed last may be gone.
    virtual int IsLastPlacedOpen(CFrameWnd* window);
    // Back to the top left: steps (20, 20), cascade position (0, 0), a
    // fresh column, the main client read again at the next placement.
    virtual void Reset();
    virtual int HasSidePanel() const;
    virtual void GetSidePanelRect(RECT* out) const;

    bool Started() const { return started_ != 0; }
    CFrameWnd* LastPlacedWindow() const { return lastPlaced_; }

private:
    ShortRect* RectangleOfKind(int kind);
    bool Take(int kind, ShortRect* out, bool keepPresets);

    int16_t stepX_ = 0;
    int16_t stepY_ = 0;
    int32_t cascadeMode_ = 0;
    ShortRect kind16Rect_;
    ShortRect pairedRect_;
    ShortRect cascadeRect_;
    ShortRect kind7Rect_;
    ShortRect kind19Rect_;
    int16_t presetCounter_ = 1;
    WindowPresetList* presetList_ = nullptr;
    int32_t started_ = 0;
    int32_t sidePanelApplied_ = 0;
    int32_t columnStart_ = 0;
    RECT mainClient_ {0, 0, 0, 0};
    CFrameWnd* lastPlaced_ = nullptr;
};
