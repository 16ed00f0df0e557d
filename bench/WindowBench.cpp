// Window system speed: messages through the queue, and repainting the whole
// 1024 x 768 screen (desktop, frames, backgrounds and client painting).
#include "platform/win/Display.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

namespace {

// Counts WM_USER and passes everything else to DefWindowProc, so a benchmark message costs little
// beyond its delivery.
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Volatile keeps the store from being optimised away, so each counted message does a small
    // piece of real work.
    static volatile int seen = 0;
    if (msg == WM_USER) {
        seen = seen + 1;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// BeginPaint and EndPaint must bracket the drawing, because they validate the update region;
// otherwise WM_PAINT would keep coming back.
LRESULT PaintingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT band = ps.rcPaint;
        // Only the upper half of the update rectangle is filled: one from 0 to 700 gets its band
        // from 0 to 350, and the class background shows below.
        band.bottom = band.top + (band.bottom - band.top) / 2;
        // A system colour passed as a brush is its index plus one, so that index 0 is not taken
        // for a null brush.
        FillRect(dc, &band, reinterpret_cast<HBRUSH>(uintptr_t{COLOR_HIGHLIGHT + 1}));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterBenchClasses()
{
    // The benchmarks share one process and each calls this, so the classes are registered on the
    // first call only.
    static bool done = false;
    if (done)
        return;
    done = true;
    WNDCLASS wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "BenchCounting";
    RegisterClass(&wc);
    wc.lpfnWndProc = PaintingProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
    wc.lpszClassName = "BenchPainting";
    RegisterClass(&wc);
}

void BM_PostAndDispatch(benchmark::State& state)
{
    RegisterBenchClasses();
    HWND w = CreateWindowEx(0, "BenchCounting", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const int batch = 1000;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            PostMessage(w, WM_USER, static_cast<WPARAM>(i), 0);
        MSG msg;
        // The null window takes messages for any window of this thread, and the loop ends once the
        // queue is empty, so no batch runs into the next.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // One item is one message: 50 iterations count as 50,000.
    state.SetItemsProcessed(state.iterations() * batch);
    DestroyWindow(w);
}
BENCHMARK(BM_PostAndDispatch);

// SendMessage calls the window procedure directly on the same thread, so this leaves out the queue
// that BM_PostAndDispatch includes.
void BM_SendMessage(benchmark::State& state)
{
    RegisterBenchClasses();
    HWND w = CreateWindowEx(0, "BenchCounting", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessage(w, WM_USER, 1, 2));
    state.SetItemsProcessed(state.iterations());
    DestroyWindow(w);
}
BENCHMARK(BM_SendMessage);

void BM_FullScreenRecomposite(benchmark::State& state)
{
    RegisterBenchClasses();
    vl::platform::ResizeScreen(1024, 768, 32);
    // A maximised main window with a client area split into panes, and two
    // floating tool windows over it.
    HWND main = CreateWindowEx(0, "BenchPainting", "Main", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                               800, 600, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(main, SW_MAXIMIZE);
    // The panes start at x = 10, 260, 510 and 760, so the last ends at 1000, inside the 1024-pixel
    // screen.
    for (int i = 0; i < 4; ++i)
        CreateWindowEx(WS_EX_CLIENTEDGE, "BenchPainting", "", WS_CHILD | WS_VISIBLE, 10 + i * 250, 10, 240, 700, main,
                       nullptr, nullptr, nullptr);
    CreateWindowEx(WS_EX_TOOLWINDOW, "BenchPainting", "Tools", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 700,
                   100, 200, 300, main, nullptr, nullptr, nullptr);
    CreateWindowEx(WS_EX_TOOLWINDOW, "BenchPainting", "Colours", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100,
                   400, 300, 200, main, nullptr, nullptr, nullptr);
    // The first paint happens before timing starts.
    vl::platform::PaintAllWindows();
    for (auto _ : state) {
        // A null window invalidates every window, so each pass repaints the whole screen.
        InvalidateRect(nullptr, nullptr, TRUE);
        vl::platform::PaintAllWindows();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 1024 * 768 * 4);
    // Destroying the main window also destroys its child panes and the two tool windows it owns.
    DestroyWindow(main);
}
BENCHMARK(BM_FullScreenRecomposite)->Unit(benchmark::kMillisecond);

} // namespace
