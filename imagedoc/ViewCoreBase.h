// The root of every view core. A view window of the program is thin: it
// embeds a core and forwards its window messages, commands and command
// updates to it. The image views' cores derive from this root, and so do
// the cores of the contact-sheet, slide-show and photo-page views; the
// order of the operations below is the order every derived core keeps.
#pragma once

#include <cstdint>

#include "services/Geometry.h"
#include "platform/win/WinTypes.h"

// A mouse message as a view hands it to its core: the point (client
// coordinates), the message word and a flags word.
struct ViewMouseMessage {
    ShortPoint point;
    uint16_t message = 0;
    uint16_t flags = 0;
};

class ViewCoreBase {
public:
    ViewCoreBase() = default;
    virtual ~ViewCoreBase() = default;
    ViewCoreBase(const ViewCoreBase&) = delete;
    ViewCoreBase& operator=(const ViewCoreBase&) = delete;

    // Mouse notifications of the cores that follow the mouse this way (the
    // image core has its own mouse operations instead).
    virtual void NotifyLeftDoubleClick(const ViewMouseMessage*) {}
    virtual void NotifyLeftButtonDown(const ViewMouseMessage*) {}
    virtual void NotifyMouseMove(const ViewMouseMessage*) {}
    virtual void NotifyLeftButtonUp(const ViewMouseMessage*) {}
    // Every idle pass of the frame.
    virtual void OnIdle(LONG) {}
    // Repaints a rectangle of the view (client coordinates); null: all.
    virtual void Invalidate(const ShortRect*) {}
    // Works out the placement of what the view shows again (the
    // contact-sheet cores: the grid's columns and rows).
    virtual void RecalculateLayout() {}
    virtual void OnSize(int, int) {}
    // Brings the view up to date with its document's content.
    virtual void UpdateView() {}
    // The view became active (enabled 1) or inactive (enabled 0).
    virtual void Activate() { enabled_ = 1; }
    virtual void Deactivate() { enabled_ = 0; }
    virtual void* SpareMember() { return nullptr; }
    virtual void Reset() { enabled_ = 0; }

    // 1 while the view is active.
    int32_t IsEnabled() const { return enabled_; }

protected:
    int32_t enabled_ = 0;
};
