// The main window's tests run with the product's application object as the
// program makes it (resource library, engine layer, settings under a private
// home), whose services record what the frames ask of them.
#pragma once

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/EngineStart.h"
#include "app/MainFrame.h"
#include "app/ProductApp.h"
#include "app/tests/ProgramFolderApp.h"
#include "model/DragRecord.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/Module.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/MainWindow.h"
#include "platform/win/TestDriver.h"
#include "services/EngineServices.h"

namespace vl::test {

class FrameTestApp : public CProductApp {
public:
    BOOL OnIdle(LONG) override
    {
        ++idles;
        return FALSE;
    }
    void RemoveSplash(int force) override { splashRemovals.push_back(force); }
    void ShowStatusMessage(UINT stringId) override
    {
        messages.push_back(stringId);
        CProductApp::ShowStatusMessage(stringId);
    }
    void RestoreStatusText() override
    {
        ++restores;
        CProductApp::RestoreStatusText();
    }
    // Answers from the queue, then 0.
    int DropOnPageOrSheet(POINT screenPoint, DragRecord* drag) override
    {
        dropAsks.push_back(screenPoint);
        askedImageFlag = drag->imageFlag;
        if (dropAnswers.empty())
            return 0;
        const int answer = dropAnswers.front();
        dropAnswers.pop_front();
        return answer;
    }
    int PerformDrop(DragRecord* drag) override
    {
        drops.push_back(*drag);
        return 1;
    }

    int idles = 0;
    int restores = 0;
    std::vector<int> splashRemovals;
    std::vector<UINT> messages;
    std::vector<POINT> dropAsks;
    int16_t askedImageFlag = -1;
    std::deque<int> dropAnswers;
    std::vector<DragRecord> drops;
};

// What an update handler made of a command: checked and enabled.
class RecordedCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        enabled = on != FALSE;
        CCmdUI::Enable(on);
    }
    void SetCheck(int check) override { checked = check; }
    bool enabled = true;
    int checked = -1;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(BinFolder().empty());
        app_ = std::make_unique<FrameTestApp>();
        app_->Profile().SetRegistryKey("Lumivane");
        app_->Profile().SetApplicationName("Velluna");
        ASSERT_TRUE(app_->LoadResourceLibrary(BinFolder()));
        AfxSetResourceHandle(app_->ResourceLibrary());
        app_->InitEngineLayerAndLocale();
        SetStatusBarMode(1);
    }
    void TearDown() override
    {
        HWND main = vl::platform::GetMainWindow();
        if (main != nullptr && IsWindow(main))
            DestroyWindow(main);
        ui_.PumpUntilIdle();
        vl::platform::SetMainWindow(nullptr);
        app_.reset();
        AfxSetResourceHandle(nullptr);
        SetResourceInstance(nullptr);
        SetEngineOwnerWindow(nullptr);
        InitEngineServices(nullptr, "", "");
        SetStatusBarMode(1);
        EXPECT_TRUE(ui_.Failures().empty());
    }

    // Loads the frame as the program's main window, shows it and lets it
    // paint.
    template <class Frame>
    Frame* Open(Frame* frame, int show = SW_SHOW)
    {
        EXPECT_NE(LoadMainFrame(frame), nullptr);
        app_->m_pMainWnd = frame;
        frame->ShowWindow(show);
        frame->UpdateWindow();
        ui_.PumpUntilIdle();
        return frame;
    }

    // Runs the frame's update handler of a command.
    static RecordedCmdUI Update(CCmdTarget* target, UINT id)
    {
        RecordedCmdUI state;
        state.m_nID = id;
        state.DoUpdate(target, TRUE);
        return state;
    }

    vl::test::SettingsHome home_;
    vl::platform::test::UiDriver ui_;
    std::unique_ptr<FrameTestApp> app_;
};

} // namespace vl::test
