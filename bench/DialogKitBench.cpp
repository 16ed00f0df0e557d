// A kit dialog of forty bound items from the call that runs it to the first
// moment its loop is idle (made, bound, centred, shown and painted), then
// closed (target: under 16 ms, one frame). A kit dialog that draws ten user
// items, five pictures and a bitmap button, painted whole again (target:
// under 16 ms).
#include "platform/win/Dialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DialogKitTable.h"
#include "services/DialogProcedure.h"
#include "services/DibResources.h"
#include "services/DrawingWrappers.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/Units.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int16_t kFortyItems = 400;
// Shared by both benchmarks, because the binders, Close and PaintSwatch take no record argument
// and read it here. It is assigned only when OpenDialogRecord returns, so code running inside that
// call would still see the previous record.
WindowRef g_ref = 0;

void Close() { CloseDialogRecord(g_ref); }

// Both benchmarks call this. From the second call on, the class name is already registered, so
// RegisterClass fails, its result is ignored, and CreateWindowEx uses the existing class.
HWND MakeMainWindow()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "DialogKitBenchMain";
    RegisterClass(&wc);
    return CreateWindowEx(0, wc.lpszClassName, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                          nullptr, nullptr, nullptr);
}

// Thirty items come from the first loop, five from the second, then three combo boxes and two
// buttons, which makes forty.
void BindFortyItems()
{
    for (int16_t i = 0; i < 10; ++i) {
        // The values run from 144 to 1440, inside the 1 to 30000 passed before them.
        BindEditInteger(g_ref, static_cast<int16_t>(1000 + i), 1, 30000, 144 * (i + 1), 100, 0, kUnitPixels,
                        kUnitInches, nullptr, 0);
        // Even items pass 0 and odd ones 1, so both states are drawn five times.
        BindCheckBox(g_ref, static_cast<int16_t>(1100 + i), i & 1, nullptr);
        BindStaticInteger(g_ref, static_cast<int16_t>(1200 + i), 300000 + i, 1000, 0, kUnitPixelsPerInch,
                          kUnitPixelsPerCentimetre, nullptr);
    }
    for (int16_t i = 0; i < 5; ++i)
        BindEditText(g_ref, static_cast<int16_t>(1300 + i), "Untitled", nullptr);
    BindLengthUnitComboBox(g_ref, 1400, kUnitInches, nullptr);
    BindLengthUnitComboBox(g_ref, 1401, kUnitCentimetres, nullptr);
    BindResolutionUnitComboBox(g_ref, 1402, kUnitPixelsPerInch, nullptr);
    BindPushButton(g_ref, IDOK, Close);
    BindPushButton(g_ref, IDCANCEL, Close);
}

// The library may call this function several times while it looks for an iteration count, so what
// is set up before the loop is undone after it.
void BM_FortyItemDialogToFirstIdle(benchmark::State& state)
{
    vl::platform::test::UiDriver ui;
    HMODULE library = LoadLibrary((vl::platform::ProgramFolder() + "../bin/KESTROVA.DLL").c_str());
    HMODULE templates = LoadLibrary((vl::platform::ProgramFolder() + "vl_dialog_kit_bench.so").c_str());
    // Only the templates are required here. A null library does not skip the run, hence the test
    // before its FreeLibrary at the end.
    if (templates == nullptr) {
        state.SkipWithError("vl_dialog_kit_bench.so is missing");
        return;
    }
    InitEngineServices(library, "Velluna", "/opt/velluna/");
    InitDialogKit(templates, "Velluna");
    HWND main = MakeMainWindow();
    SetEngineOwnerWindow(main);
    // The first idle moment of the dialog's loop ends it.
    ui.SetResponder([](HWND) {
        Close();
        return true;
    });

    for (auto _ : state) {
        // Close ends the record in each pass, so a new one is opened inside the timed loop. g_ref
        // must be set before the dialog runs, since the responder closes through it.
        g_ref = OpenDialogRecord(0, kFortyItems, BindFortyItems);
        benchmark::DoNotOptimize(RunModalDialog(g_ref, kFortyItems));
    }
    // One item is a whole dialog, so the rate counts dialogs and not their forty controls.
    state.SetItemsProcessed(state.iterations());

    // The owner is cleared before its window is destroyed, and the kit and services get null
    // handles before the libraries are unloaded.
    SetEngineOwnerWindow(nullptr);
    DestroyWindow(main);
    InitDialogKit(nullptr, "");
    InitEngineServices(nullptr, "", "");
    FreeLibrary(templates);
    if (library != nullptr)
        FreeLibrary(library);
}
BENCHMARK(BM_FortyItemDialogToFirstIdle)->Unit(benchmark::kMillisecond);

constexpr int16_t kDrawnItems = 401;

// Each user item draws a filled swatch with a frame and a line through the
// wrappers, as the owners of preview and swatch items do.
int64_t g_swatches = 0;
void PaintSwatch(ShortRect rect)
{
    ++g_swatches;
    BeginDialogDrawing(g_ref);
    // The fill comes first, or it would cover the frame and the line. Red is the low byte of the
    // left edge: 300 gives 44.
    FillColorRect(g_ref, rect, RgbColor{static_cast<uint8_t>(rect.left & 0xFF), 120, 200});
    FrameColorRect(g_ref, rect, RgbColor{0, 0, 0}, 1);
    MovePenTo(g_ref, rect.left, rect.top);
    DrawColorLineTo(g_ref, rect.right, rect.bottom, RgbColor{255, 255, 255});
    EndDialogDrawing(g_ref);
}

void BindDrawnItems()
{
    for (int16_t i = 0; i < 10; ++i)
        BindUserItem(g_ref, static_cast<int16_t>(2000 + i), nullptr, PaintSwatch, nullptr, nullptr, nullptr, nullptr);
    // Items 0, 2 and 4 get the grey box, 1 and 3 the background bitmap.
    for (int16_t i = 0; i < 5; ++i)
        BindPictureItem(g_ref, static_cast<int16_t>(2100 + i), i % 2 == 0 ? kPictureGreyBox : kWindowBackgroundBitmap,
                        0, nullptr);
    BindPushButton(g_ref, 2200, nullptr);
    AttachButtonBitmap(0, 2200, 1411);
    BindPushButton(g_ref, IDOK, Close);
}

void BM_KitDrawnDialogRepaint(benchmark::State& state)
{
    vl::platform::test::UiDriver ui;
    HMODULE library = LoadLibrary((vl::platform::ProgramFolder() + "../bin/KESTROVA.DLL").c_str());
    HMODULE templates = LoadLibrary((vl::platform::ProgramFolder() + "vl_dialog_kit_bench.so").c_str());
    // Unlike the forty-item run, this one also needs the library, which is handed over below as
    // the source of bitmaps.
    if (templates == nullptr || library == nullptr) {
        state.SkipWithError("vl_dialog_kit_bench.so or KESTROVA.DLL is missing");
        return;
    }
    InitEngineServices(library, "Velluna", "/opt/velluna/");
    InitDialogKit(templates, "Velluna");
    SetBitmapResourceInstance(library);
    HWND main = MakeMainWindow();
    SetEngineOwnerWindow(main);
    g_ref = OpenDialogRecord(0, kDrawnItems, BindDrawnItems);
    HWND dialog = nullptr;
    CreateModelessDialog(g_ref, kDrawnItems, &dialog, 1);
    // Creation and the first paint finish here, outside the timed loop.
    ui.PumpUntilIdle();

    // Swatches from the first paint are dropped, so 500 iterations should count 5000 and report 10
    // per paint.
    g_swatches = 0;
    for (auto _ : state) {
        // This only marks the client area, background included. UpdateWindow then sends the paint
        // message directly instead of leaving it to the message queue, so the drawing falls inside
        // the timed pass.
        InvalidateRect(dialog, nullptr, TRUE);
        UpdateWindow(dialog);
    }
    state.SetItemsProcessed(state.iterations());
    // Every repaint drew all ten user items.
    state.counters["items_per_paint"] = static_cast<double>(g_swatches) / static_cast<double>(state.iterations());

    // No responder closes this dialog, so its record is closed here, while the owner window still
    // exists.
    CloseDialogRecord(g_ref);
    SetEngineOwnerWindow(nullptr);
    DestroyWindow(main);
    SetBitmapResourceInstance(nullptr);
    InitDialogKit(nullptr, "");
    InitEngineServices(nullptr, "", "");
    FreeLibrary(templates);
    FreeLibrary(library);
}
BENCHMARK(BM_KitDrawnDialogRepaint)->Unit(benchmark::kMillisecond);

} // namespace
