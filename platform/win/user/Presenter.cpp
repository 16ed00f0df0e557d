// The current presenter and the headless presenter.
#include "platform/win/Presenter.h"

#include "platform/win/Clock.h"
#include "platform/win/Display.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/SurfacePng.h"
#include "platform/win/User.h"

#include <chrono>
#include <thread>

namespace vl::platform {
namespace {

class HeadlessPresenter final : public Presenter {
public:
    void WaitEvents(int timeoutMs) override
    {
        // Nothing can arrive from outside; sleep until the next timer. A wait
        // without a limit still wakes now and then so that a loop can look
        // at its own state.
        if (IsManualClock())
            return;
        int ms = timeoutMs < 0 ? 50 : timeoutMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

std::unique_ptr<Presenter>& Slot()
{
    static std::unique_ptr<Presenter> p = std::make_unique<HeadlessPresenter>();
    return p;
}

} // namespace

Presenter& CurrentPresenter() { return *Slot(); }

void SetPresenter(std::unique_ptr<Presenter> presenter)
{
    Slot() = presenter != nullptr ? std::move(presenter) : std::make_unique<HeadlessPresenter>();
}

std::unique_ptr<Presenter> CreateHeadlessPresenter() { return std::make_unique<HeadlessPresenter>(); }

namespace {
DisplayLostHandler g_displayLostHandler = nullptr;
} // namespace

void SetDisplayLostHandler(DisplayLostHandler handler) { g_displayLostHandler = handler; }

DisplayLostHandler GetDisplayLostHandler() { return g_displayLostHandler; }

bool SaveScreenPng(const char* path)
{
    if (path == nullptr)
        return false;
    // What is owed to the screen is painted first.
    PaintAllWindows();
    return WriteSurfacePng(ScreenSurface(), path);
}

} // namespace vl::platform
