// The floating colour palette: its redraw after the active image window
// changes (from a full-colour window to a 256-colour indexed one and back,
// every cell and the swatch drawn again), and one step of the mouse over
// its grid (the kit finds the cell's item, the palette its cell and the
// cursor). Target for both: under 16 ms, one frame.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ColorPaletteBench
#include <benchmark/benchmark.h>

#include <list>
#include <memory>

#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "model/ColorPaletteSync.h"
#include "prefs/PreferencesBlock.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/ColorPaletteWindow.h"
#include "tools/ToolWindows.h"

namespace {

// The program's resources, the screen and a shown palette, made once.
struct PaletteWorld {
    PaletteWorld()
    {
        InitImageRegistry();
        screen.Open();
        host = std::make_unique<vl::test::ProgramDialogHost>(800, 600);
        CreateColorPaletteWindow(0);
        GetPreferences()->windowSwitches |= 1u << 3;
        ShowColorPalette();
        window = GetColorPaletteWindow();
        rgb.depth = 24;
        rgb.type = kImageTypeRgb;
        indexed.depth = 8;
        indexed.type = kImageTypeIndexed;
        indexed.palette.count = 256;
        for (int i = 0; i < 256; ++i) {
            indexed.palette.entries[i][0] = static_cast<uint8_t>(i);
            indexed.palette.entries[i][1] = static_cast<uint8_t>(255 - i);
            indexed.palette.entries[i][2] = static_cast<uint8_t>(i * 7);
        }
        rgbWindow.image = &rgb;
        rgbWindow.viewMask = 0x87;
        indexedWindow.image = &indexed;
        indexedWindow.viewMask = 0x81;
    }
    vl::test::EngineScreen screen;
    std::unique_ptr<vl::test::ProgramDialogHost> host;
    HWND window = nullptr;
    ImageDescriptorRecord rgb, indexed;
    ImageWindowRecord rgbWindow, indexedWindow;
};

PaletteWorld& World()
{
    static PaletteWorld* world = new PaletteWorld();
    return *world;
}

void BM_PaletteRedrawAfterImageSwitch(benchmark::State& state)
{
    PaletteWorld& world = World();
    if (world.window == nullptr) {
        state.SkipWithError("no palette (VL_BIN_DIR must name the folder of KESTROVA.DLL)");
        return;
    }
    bool toIndexed = true;
    for (auto _ : state) {
        SyncColorPalettesWithImage(toIndexed ? &world.indexedWindow : &world.rgbWindow);
        toIndexed = !toIndexed;
    }
}
BENCHMARK(BM_PaletteRedrawAfterImageSwitch)->Unit(benchmark::kMillisecond);

void BM_PaletteGridHoverStep(benchmark::State& state)
{
    PaletteWorld& world = World();
    if (world.window == nullptr) {
        state.SkipWithError("no palette (VL_BIN_DIR must name the folder of KESTROVA.DLL)");
        return;
    }
    const ShortRect grid = GetColorPaletteGridRect();
    const int cell = GetColorPaletteCellSize();
    int step = 0;
    for (auto _ : state) {
        const int x = grid.left + (step % 32) * cell + cell / 2;
        const int y = grid.top + ((step / 32) % 8) * cell + cell / 2;
        SendMessage(world.window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        ++step;
    }
}
BENCHMARK(BM_PaletteGridHoverStep)->Unit(benchmark::kMicrosecond);

} // namespace
