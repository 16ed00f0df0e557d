// The side panel's share and acquire pages: the first paint of each page
// (a new panel bar, its tab chosen, the page's item shown and everything
// drawn; target under 16 ms each), and a template group of 40 photo pages
// listed with their thumbnails drawn (the group's folder read, every file
// checked, the list filled and painted).
//
//   VL_BIN_DIR=build/bin build/bench/bench_ShareAcquirePagesBench
//
// Measured on the shared 8-core development machine (release, other builds
// running): first paint of the disk items 0.62 ms, a device form 0.88 ms
// (SANE's test device), the links 0.78 ms, the print form 0.83 ms, the
// photo pages 1.6 ms; the 40 templates listed and drawn 1.0 ms. With the
// machine's own SANE backends the first device form waited 7 s for the
// source manager's list (network backends probing), the page itself
// taking under a millisecond of that.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "panel/AcquirePage.h"
#include "panel/SharePage.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/SaneTestConfig.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Controls.h"
#include "platform/win/TestDriver.h"
#include "services/DibResources.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateLibrary.h"

namespace {

class PagesBenchFrame : public CFrameWnd {
public:
    void PostNcDestroy() override {}
};

// The resource library, the engine's memory, a main window and a template
// folder with one group of 40 photo pages.
struct PagesSetup {
    vl::test::SettingsHome home;
    vl::test::TempFolder folder{"vl-share-bench-"};
    std::unique_ptr<TmmFolderSpillFiles> files;
    HMODULE library = vl::test::LoadProgramResources();
    std::unique_ptr<CWinApp> app;
    PagesBenchFrame frame;
    vl::platform::test::UiDriver ui;
    std::string group;
    bool ready = false;

    PagesSetup()
    {
        if (library == nullptr || !folder.Made())
            return;
        const std::string root = folder.Root();
        const uint32_t reserve = 0;
        files = std::make_unique<TmmFolderSpillFiles>(&root, &reserve, 1, "velluna.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = 2000 * kTmmPageKB;
        settings.spillFileKB[0] = 1000 * kTmmPageKB;
        settings.spillFiles = files.get();
        if (StartTiledMemory(settings) != 0 || PrepareRegionWorkArea() != 0)
            return;
        InitImageRegistry();
        AfxSetResourceHandle(library);
        SetBitmapResourceInstance(library);
        app = std::make_unique<CWinApp>("ShareAcquirePagesBench");
        vl::platform::RegisterControlClasses();
        if (!frame.Create(nullptr, "Pages", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 700)))
            return;
        app->m_pMainWnd = &frame;
        const std::string templates = root + "/templates/";
        group = templates + "cards/";
        ::mkdir(templates.c_str(), 0755);
        ::mkdir(group.c_str(), 0755);
        for (int i = 0; i < 40; ++i) {
            TemplateContent content;
            if (content.NewPage() != 1 ||
                content.WriteTemplateFile((group + "card" + std::to_string(i) + ".SST").c_str(), 1) != 0)
                return;
        }
        SetTemplateFolder(templates);
        ready = true;
    }
};

PagesSetup& Setup()
{
    static PagesSetup setup;
    return setup;
}

// A new panel bar, its tab chosen and the page's mode shown, all drawn.
void FirstPaint(benchmark::State& state, int tab, int32_t mode)
{
    PagesSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR) or the templates were not written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto bar = std::make_unique<CVellunaRemoteControl>();
        if (!bar->Create(&s.frame, kSidePanelTemplate, WS_VISIBLE | CBRS_ALIGN_RIGHT, kSidePanelId)) {
            state.SkipWithError("no panel bar");
            return;
        }
        state.ResumeTiming();
        bar->SelectPage(tab);
        if (RemotePanelPage* page = bar->PageOf(tab))
            page->Show(mode);
        RedrawWindow(bar->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        state.PauseTiming();
        bar.reset();
        s.ui.PumpUntilIdle();
        state.ResumeTiming();
    }
}

void AcquireDiskFirstPaint(benchmark::State& state) { FirstPaint(state, kAcquireTab, kAcquireDiskMode); }
// SANE's test device only: the machine's own backends may probe the
// network for seconds, which is the source manager's time, not the page's.
void AcquireDeviceFirstPaint(benchmark::State& state)
{
    vl::test::SaneTestConfig sane;
    FirstPaint(state, kAcquireTab, kAcquireFirstDeviceMode);
}
void AcquireLinksFirstPaint(benchmark::State& state) { FirstPaint(state, kAcquireTab, kAcquireLinksMode); }
void SharePrintFirstPaint(benchmark::State& state) { FirstPaint(state, kShareTab, kSharePrintMode); }
void SharePhotoPagesFirstPaint(benchmark::State& state) { FirstPaint(state, kShareTab, kSharePhotoPageMode); }

// The 40 templates of a group read, checked, listed and painted.
void TemplateGroupOf40(benchmark::State& state)
{
    PagesSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR) or the templates were not written");
        return;
    }
    CVellunaRemoteControl bar;
    if (!bar.Create(&s.frame, kSidePanelTemplate, WS_VISIBLE | CBRS_ALIGN_RIGHT, kSidePanelId)) {
        state.SkipWithError("no panel bar");
        return;
    }
    bar.SelectPage(kShareTab);
    auto* page = dynamic_cast<SharePage*>(bar.PageOf(kShareTab));
    if (page == nullptr) {
        state.SkipWithError("no share page");
        return;
    }
    page->Show(kSharePhotoPageMode);
    SharePhotoPageSubPage* form = page->PhotoPageSubPage();
    if (form == nullptr) {
        state.SkipWithError("no photo-page form");
        return;
    }
    size_t listed = 0;
    for (auto _ : state) {
        form->FillPhotoPageTemplates(s.group);
        RedrawWindow(form->Templates().m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        listed = form->Templates().Entries().size();
    }
    state.counters["templates"] = static_cast<double>(listed);
}

BENCHMARK(AcquireDiskFirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(AcquireDeviceFirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(AcquireLinksFirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(SharePrintFirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(SharePhotoPagesFirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(TemplateGroupOf40)->Unit(benchmark::kMicrosecond);

} // namespace
