// What the tests of the side panel's pages share: the panel bar on a main
// window with the resource library, the image documents' test application,
// a stand-in xdg-open first on PATH that writes its arguments to a log, and
// clicks on list items.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "panel/FiveStateButton.h"
#include "panel/PanelListBox.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/Frame.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/win/Controls.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "services/DibResources.h"

namespace panel_page_test {

class PagesFrame : public CFrameWnd {
public:
    void PostNcDestroy() override {}
};

inline std::vector<std::string> LogLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class PanelPageTest : public imagedoc_test::ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        SetBitmapResourceInstance(library_);
        vl::platform::RegisterControlClasses();
        ResetPanelControls();
        const std::string bin = temp_.Path("bin");
        std::filesystem::create_directories(bin);
        log_ = temp_.Path("xdg-open.log");
        {
            std::ofstream script(bin + "/xdg-open");
            script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log_ << "'; done\n";
        }
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        path_.Set("PATH", (bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());
        frame_ = std::make_unique<PagesFrame>();
        ASSERT_TRUE(frame_->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 700)));
        app_->m_pMainWnd = frame_.get();
        panel_ = std::make_unique<CVellunaRemoteControl>();
        ASSERT_TRUE(panel_->Create(frame_.get(), kSidePanelTemplate, WS_VISIBLE | CBRS_ALIGN_RIGHT, kSidePanelId));
        ui_.PumpUntilIdle();
    }
    void TearDown() override
    {
        panel_.reset();
        if (app_ != nullptr)
            app_->m_pMainWnd = nullptr;
        if (frame_ != nullptr && frame_->m_hWnd != nullptr)
            frame_->DestroyWindow();
        frame_.reset();
        vl::platform::test::ResetWindowSystem();
        ResetPanelControls();
        SetBitmapResourceInstance(nullptr);
        ImageDocTest::TearDown();
    }

    // The page of a tab, chosen as a click on the tab chooses it.
    template <class Page>
    Page* OpenTab(int tabId)
    {
        panel_->SelectPage(tabId);
        ui_.PumpUntilIdle();
        return dynamic_cast<Page*>(panel_->PageOf(tabId));
    }
    // A press and release in the middle of an item of a list.
    void ClickItem(CRemoteControlListBox* list, int item)
    {
        const int height = list->ItemHeight();
        const int y = item * height + height / 2;
        ui_.MoveMouse(list->m_hWnd, 20, y);
        ui_.Click(list->m_hWnd, 20, y);
        ui_.PumpUntilIdle();
    }
    static std::vector<std::string> Items(CListBox* list)
    {
        std::vector<std::string> items;
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetText(i, text);
            items.push_back(text.c_str());
        }
        return items;
    }
    // Waits (at most five seconds) for the xdg-open log to hold a line.
    std::vector<std::string> WaitForLog()
    {
        for (int i = 0; i < 500 && LogLines(log_).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return LogLines(log_);
    }
    static RECT PlaceInParent(HWND window)
    {
        RECT rect{};
        ::GetWindowRect(window, &rect);
        POINT corner{rect.left, rect.top};
        ::ScreenToClient(::GetParent(window), &corner);
        return RECT{corner.x, corner.y, corner.x + rect.right - rect.left, corner.y + rect.bottom - rect.top};
    }
    static RECT PlaceInParent(CWnd* window) { return PlaceInParent(window->m_hWnd); }

    std::unique_ptr<PagesFrame> frame_;
    std::unique_ptr<CVellunaRemoteControl> panel_;
    vl::platform::test::UiDriver ui_;
    vl::test::ScopedEnv path_;
    std::string log_;
};

} // namespace panel_page_test
