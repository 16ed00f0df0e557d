// The main window with the side panel docked at its right, as the program
// makes them, for the tests of the panel's pages.
//
//   std::unique_ptr<MyFrame> frame_;
//   std::unique_ptr<CVellunaRemoteControl> panel_;
//   ASSERT_TRUE(vl::test::MakePanelWindows(frame_, panel_));   // SetUp
//   vl::test::DestroyPanelWindows(frame_, panel_);             // TearDown
#pragma once

#include <memory>

#include "panel/VellunaRemoteControl.h"
#include "platform/framework/Frame.h"

namespace vl::test {

// An 800 x 600 main window and the panel made from its template.
template <class Frame>
bool MakePanelWindows(std::unique_ptr<Frame>& frame, std::unique_ptr<CVellunaRemoteControl>& panel)
{
    frame = std::make_unique<Frame>();
    if (!frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600)))
        return false;
    panel = std::make_unique<CVellunaRemoteControl>();
    return panel->Create(frame.get(), kSidePanelTemplate, WS_VISIBLE | CBRS_ALIGN_RIGHT, kSidePanelId) != FALSE;
}

// The panel first, then the main window.
template <class Frame>
void DestroyPanelWindows(std::unique_ptr<Frame>& frame, std::unique_ptr<CVellunaRemoteControl>& panel)
{
    panel.reset();
    if (frame != nullptr && frame->m_hWnd != nullptr)
        frame->DestroyWindow();
    frame.reset();
}

} // namespace vl::test
