// The engine's screen in a test that shows windows: an emulated screen of a
// size and depth with the engine's screen palettes and display blit made
// for it, and an owner window made the engine's owner window. Close (or the
// destructor) undoes it in the reverse order and puts the default screen
// (1024 x 768, 32 bits) back, the engine's record of it included.
#pragma once

#include <gtest/gtest.h>

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/User.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/EngineServices.h"

namespace vl::test {

class EngineScreen {
public:
    EngineScreen() = default;
    ~EngineScreen() { Close(); }
    EngineScreen(const EngineScreen&) = delete;
    EngineScreen& operator=(const EngineScreen&) = delete;

    // The screen and the engine's palettes and blit for it; false when the
    // screen cannot have that format.
    bool Open(int depth = 32, int width = 1024, int height = 768)
    {
        Close();
        if (!vl::platform::SetScreenFormat(width, height, depth))
            return false;
        InitScreenPalettes();
        InitDisplayBlit();
        open_ = true;
        return true;
    }
    // An owner window at the place, made the engine's owner window.
    HWND OpenOwner(const char* title, int x, int y, int width, int height)
    {
        owner_ = MakeOwnerWindow(title, x, y, width, height);
        SetEngineOwnerWindow(owner_);
        return owner_;
    }
    HWND Owner() const { return owner_; }

    void Close()
    {
        if (owner_ != nullptr) {
            SetEngineOwnerWindow(nullptr);
            if (IsWindow(owner_))
                DestroyWindow(owner_);
            owner_ = nullptr;
        }
        if (!open_)
            return;
        open_ = false;
        EndDisplayBlit();
        FreeScreenPalettes();
        vl::platform::SetScreenFormat(1024, 768, 32);
        // The engine's record of the screen follows it back, so that later
        // tests in the same process draw for the default screen.
        ReadDisplayCapabilities(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

private:
    bool open_ = false;
    HWND owner_ = nullptr;
};

} // namespace vl::test
