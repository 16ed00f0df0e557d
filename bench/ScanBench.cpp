// A letter page in colour at 300 dpi from SANE's test device, read through
// the source manager's entry in 64 KB memory blocks as a host reads it
// (manager and source opened, enabled, every block, closed again), beside
// scanimage with the same settings writing its picture nowhere, in the same
// run (target: within 1.1 times scanimage's time).
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/SaneTestConfig.h"
#include "platform/win/TwainSourceManager.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using vl::test::SaneTestConfig;

// Letter is 215.9 x 279.4 mm; the test device's bed is widened for it.
std::unique_ptr<SaneTestConfig> LetterConfig()
{
    // At 300 dots an inch, 215.9 x 279.4 mm (8.5 x 11 inches) comes to 2550 x 3300 pixels, about
    // 25.2 MB at three bytes a pixel.
    return std::make_unique<SaneTestConfig>(std::initializer_list<std::pair<std::string, std::string>>{
        {"mode", "Color"},
        {"resolution", "300.0"},
        {"test-picture", "\"Color pattern\""},
        {"br_x", "215.9"},
        {"br_y", "279.4"}});
}

// One acquisition; answers the bytes received (0 on any failure).
size_t ScanOnce(HWND window, std::vector<char>& buffer)
{
    TW_IDENTITY app{};
    std::strcpy(app.ProductName, "ScanBench");
    TW_IDENTITY source{};
    size_t bytes = 0;
    // Passes on the application's identity with each call; a null `dest` addresses the manager
    // itself, `&source` the source opened through it.
    auto entry = [&](TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return DSM_Entry(&app, dest, dg, dat, msg, data);
    };
    // Each level that opens is closed again on the way out, innermost first, so a failure further
    // in still leaves the manager closed for the next iteration.
    if (entry(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window) != TWRC_SUCCESS)
        return 0;
    if (entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source) == TWRC_SUCCESS) {
        // The first zero asks for no source dialog, so the scan starts without a user.
        TW_USERINTERFACE ui{0, 0, window};
        if (entry(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_SUCCESS) {
            MSG msg{};
            UINT id = vl::platform::twain::TwainEventMessage();
            TW_EVENT event{&msg, MSG_NULL};
            // PeekMessage does not wait: the loop ends at the ready event or as soon as no message
            // with this id is queued.
            while (PeekMessage(&msg, window, id, id, PM_REMOVE)) {
                if (entry(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT &&
                    event.TWMessage == MSG_XFERREADY)
                    break;
            }
            TW_IMAGEINFO info{};
            // Only the return code is used: it decides whether the transfer loop is entered at
            // all.
            TW_UINT16 rc = entry(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
            while (rc == TWRC_SUCCESS) {
                TW_IMAGEMEMXFER x{};
                // The caller's buffer is lent for every block, so each block overwrites the one
                // before and only the byte counts are kept.
                x.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
                rc = entry(&source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
                // The last block arrives with TWRC_XFERDONE and carries data too, so it is counted
                // before the loop ends. A 25.2 MB page needs at least 386 blocks of 65536 bytes.
                if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE)
                    bytes += x.BytesWritten;
            }
            // A transfer that broke off part way reports 0, not its partial count, so the caller
            // sees it as failed.
            if (rc != TWRC_XFERDONE)
                bytes = 0;
            // The protocol steps back in order: the transfer is ended before the source is
            // disabled, and the source is disabled before it is closed.
            TW_PENDINGXFERS pending{};
            entry(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
            entry(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        }
        entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
    }
    entry(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window);
    return bytes;
}

void BM_LetterColourThroughTheSourceManager(benchmark::State& state)
{
    auto config = LetterConfig();
    // Tested before the window is made, so this return has nothing to destroy.
    if (!SaneTestConfig::LibraryPresent()) {
        state.SkipWithError("libsane is not installed");
        return;
    }
    HWND window = vl::test::MakeOwnerWindow("ScanBench", 0, 0, 200, 100);
    std::vector<char> buffer(65536);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = ScanOnce(window, buffer);
        if (bytes == 0) {
            state.SkipWithError("the scan failed");
            break;
        }
    }
    // The last scan's byte count stands for every iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    DestroyWindow(window);
}
BENCHMARK(BM_LetterColourThroughTheSourceManager)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LetterColourWithScanimage(benchmark::State& state)
{
    // The command line below names only the device, so the page settings have to come from this
    // configuration, held until the function returns.
    auto config = LetterConfig();
    if (std::system("command -v scanimage >/dev/null 2>&1") != 0) {
        state.SkipWithError("scanimage is not installed");
        return;
    }
    for (auto _ : state) {
        // The time includes starting the shell and the scanimage process.
        if (std::system("scanimage -d test --format=pnm > /dev/null 2>&1") != 0) {
            state.SkipWithError("scanimage failed");
            break;
        }
    }
}
// The work runs in a child process, whose processor time is not this one's, so wall-clock time is
// what compares.
BENCHMARK(BM_LetterColourWithScanimage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
