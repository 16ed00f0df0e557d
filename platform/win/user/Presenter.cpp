// The current presenter and the headless presenter.
#include "platform/win/Presenter.h"

#include "platform/win/Clock.h"
#include "platform/win/Display.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/SurfacePng.h"
#include "platform/win/User.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vl::platform {
namespace {

class HeadlessPresenter final : public Presenter {
public:
    void WaitEvents(int timeoutMs) override
    {
        // Nothing can arrive from outside but a wake from another thread;
        // sleep until the next timer or that wake. A wait without a limit
        // still wakes now and then so that a loop can look at its own state.
        if (IsManualClock())
            return;
        int ms = timeoutMs < 0 ? 50 : timeoutMs;
        std::unique_lock<std::mutex> lock(mutex_);
        woken_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return wake_; });
        wake_ = false;
    }
    void Wake() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            wake_ = true;
        }
        woken_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_ = false;
};

// The presenter is swapped on the main thread only; a wake from another
// thread holds this while it reaches the presenter.
std::mutex& SlotMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

std::atomic<bool> g_wakePending{false};
std::atomic<void (*)()> g_wakeHandler{nullptr};

// Never destroyed: a quit signal may come while the process ends, after
// main returned, and its thread then still wakes the presenter.
std::unique_ptr<Presenter>& Slot()
{
    static auto* p = new std::unique_ptr<Presenter>(std::make_unique<HeadlessPresenter>());
    return *p;
}

} // namespace

Presenter& CurrentPresenter() { return *Slot(); }

void SetPresenter(std::unique_ptr<Presenter> presenter)
{
    std::unique_ptr<Presenter> old;
    {
        std::lock_guard<std::mutex> lock(SlotMutex());
        old = std::move(Slot());
        Slot() = presenter != nullptr ? std::move(presenter) : std::make_unique<HeadlessPresenter>();
    }
}

void WakeMessageLoop()
{
    g_wakePending.store(true);
    std::lock_guard<std::mutex> lock(SlotMutex());
    Slot()->Wake();
}

void SetWakeHandler(void (*handler)()) { g_wakeHandler.store(handler); }

void RunPendingWake()
{
    if (!g_wakePending.load(std::memory_order_relaxed) || !g_wakePending.exchange(false))
        return;
    if (void (*handler)() = g_wakeHandler.load())
        handler();
}

std::unique_ptr<Presenter> CreateHeadlessPresenter() { return std::make_unique<HeadlessPresenter>(); }

namespace {
DisplayLostHandler g_displayLostHandler = nullptr;
} // namespace

void SetDisplayLostHandler(DisplayLostHandler handler) { g_displayLostHandler = handler; }

DisplayLostHandler GetDisplayLostHandler() { return g_displayLostHandler; }

bool PresentDuringWork(uint32_t intervalMs)
{
    // Nobody looks at a headless screen; its windows paint when the queue
    // asks them to, as they always do.
    Presenter& presenter = CurrentPresenter();
    if (!presenter.IsInteractive())
        return false;
    static uint32_t last = 0;
    static bool any = false;
    const uint32_t now = GetTickCount();
    if (any && now - last < intervalMs)
        return false;
    any = true;
    last = now;
    presenter.PumpEvents();
    PaintOutsideDocuments();
    presenter.Present();
    return true;
}

bool SaveScreenPng(const char* path)
{
    if (path == nullptr)
        return false;
    // What is owed to the screen is painted first.
    PaintAllWindows();
    return WriteSurfacePng(ScreenSurface(), path);
}

} // namespace vl::platform
