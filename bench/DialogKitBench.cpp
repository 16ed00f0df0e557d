// A kit dialog of forty bound items from the call that runs it to the first
// moment its loop is idle (made, bound, centred, shown and painted), then
// closed (target: under 16 ms, one frame).
#include "platform/win/Dialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/Units.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int16_t kFortyItems = 400;
WindowRef g_ref = 0;

void Close() { CloseDialogRecord(g_ref); }

HWND MakeMainWindow()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "DialogKitBenchMain";
    RegisterClass(&wc);
    return CreateWindowEx(0, wc.lpszClassName, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                          nullptr, nullptr, nullptr);
}

void BindFortyItems()
{
    for (int16_t i = 0; i < 10; ++i) {
        BindEditInteger(g_ref, static_cast<int16_t>(1000 + i), 1, 30000, 144 * (i + 1), 100, 0, kUnitPixels,
                        kUnitInches, nullptr, 0);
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

void BM_FortyItemDialogToFirstIdle(benchmark::State& state)
{
    vl::platform::test::UiDriver ui;
    HMODULE library = LoadLibrary((vl::platform::ProgramFolder() + "../bin/KESTROVA.DLL").c_str());
    HMODULE templates = LoadLibrary((vl::platform::ProgramFolder() + "vl_dialog_kit_bench.so").c_str());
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
        g_ref = OpenDialogRecord(0, kFortyItems, BindFortyItems);
        benchmark::DoNotOptimize(RunModalDialog(g_ref, kFortyItems));
    }
    state.SetItemsProcessed(state.iterations());

    SetEngineOwnerWindow(nullptr);
    DestroyWindow(main);
    InitDialogKit(nullptr, "");
    InitEngineServices(nullptr, "", "");
    FreeLibrary(templates);
    if (library != nullptr)
        FreeLibrary(library);
}
BENCHMARK(BM_FortyItemDialogToFirstIdle)->Unit(benchmark::kMillisecond);

} // namespace
