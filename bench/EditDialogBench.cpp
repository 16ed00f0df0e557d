// The edit dialog on a 25-megapixel RGB picture (5000 x 5000) with the
// program's own dialog 322, strings and operations:
//
// - a hover step over the operation list (the label names another row),
//   which is to stay under a frame (16 ms);
// - a redraw of the after pane (its preview buffer drawn), under a frame;
// - a look-up-table cell of the brightness panel applied to the whole
//   picture under undo and the nine cells rendered again, recorded (the
//   version is taken back after each run).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_EditDialogBench
#include <benchmark/benchmark.h>

#include "bench/BenchCommandObjects.h"
#include "bench/OperationBenchEngine.h"
#include "bench/ProgramDialogBench.h"

#include <memory>
#include <random>
#include <vector>

#include "app/ProductCommandObjects.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/UndoStore.h"
#include "operations/editdialog/EditDialog.h"
#include "operations/editdialog/OperationListControl.h"
#include "operations/panels/EffectPanels.h"
#include "operations/panels/PreviewPane.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

constexpr int kEditPictureSide = 5000;

vl::bench::OperationBenchEngine& EditEngine()
{
    static vl::bench::OperationBenchEngine engine(800, 1600);
    return engine;
}

ImageDescriptorRecord* EditPicture()
{
    static ImageDescriptorRecord* image = nullptr;
    EditEngine();
    if (image == nullptr)
        image = vl::bench::NoisyRgbBenchPicture(kEditPictureSide, 42);
    return image;
}

class EditBenchOwner : public OperationPanelOwner, public PreviewPaneOwner {
public:
    void OnImageChanged(int, int, int) override {}
    void OnPreviewSampleChanged() override {}
};

struct EditBenchDialog;
EditBenchDialog* g_editBench = nullptr;

// Dialog 322 of the program's resource library, modeless, with its list,
// its after pane and the brightness panel.
struct EditBenchDialog {
    EditBenchDialog()
    {
        if (program.resources == nullptr)
            return;
        g_editBench = this;
        ref = OpenDialogRecord(0, kEditDialogTemplate, Bind);
        HWND window = nullptr;
        CreateModelessDialog(ref, kEditDialogTemplate, &window, 1);
        ui.PumpUntilIdle();
    }
    ~EditBenchDialog()
    {
        panel.reset();
        pane.reset();
        list.reset();
        if (ref != 0)
            CloseDialogRecord(ref);
        g_editBench = nullptr;
    }
    static void Bind()
    {
        const WindowRef r = MakeDialogRef(GetCurrentDialogIndex());
        EditBenchDialog& d = *g_editBench;
        BindUserItem(r, kEditPanelItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        d.list = std::make_unique<OperationListControl>(nullptr, r, kEditListItem, kEditScrollItem, kEditLabelItem,
                                                        0, 0);
        d.pane = std::make_unique<PreviewPane>(&d.paneOwner, r, kEditAfterPaneItem, d.image->planes[0], true);
        d.pane->RebuildPreviewBuffer();
        d.panel.reset(CreateEffectPanel(0, &d.paneOwner, r, kEditPanelItem, d.image, d.pane->SampleRect()));
    }
    bool Ready() const { return ref != 0 && list != nullptr && pane != nullptr && panel != nullptr; }

    // The picture and the driver first, as the program's setup expects.
    ImageDescriptorRecord* image = EditPicture();
    vl::platform::test::UiDriver ui;
    vl::bench::ProgramDialogBench program{20, 20, 900, 700};
    WindowRef ref = 0;
    EditBenchOwner paneOwner;
    std::unique_ptr<OperationListControl> list;
    std::unique_ptr<PreviewPane> pane;
    std::unique_ptr<OperationPanel> panel;
};

void BM_ListHoverStep(benchmark::State& state)
{
    EditBenchDialog dialog;
    if (!dialog.Ready()) {
        state.SkipWithError("no dialog (KESTROVA.DLL beside the program?)");
        return;
    }
    const ShortRect a = dialog.list->RowRect(1), b = dialog.list->RowRect(2);
    const ShortPoint pa{static_cast<int16_t>(a.left + 10), static_cast<int16_t>(a.top + 10)};
    const ShortPoint pb{static_cast<int16_t>(b.left + 10), static_cast<int16_t>(b.top + 10)};
    bool flip = false;
    for (auto _ : state) {
        dialog.list->OnMouseMove(flip ? pa : pb);
        flip = !flip;
    }
}
BENCHMARK(BM_ListHoverStep)->Unit(benchmark::kMillisecond);

void BM_AfterPaneRedraw(benchmark::State& state)
{
    EditBenchDialog dialog;
    if (!dialog.Ready() || !dialog.pane->HasBuffer()) {
        state.SkipWithError("no dialog");
        return;
    }
    for (auto _ : state)
        dialog.pane->Draw();
}
BENCHMARK(BM_AfterPaneRedraw)->Unit(benchmark::kMillisecond);

void BM_ApplyLookupCellAndRenderNine(benchmark::State& state)
{
    EditBenchDialog dialog;
    if (!dialog.Ready() || dialog.panel->RenderCells() != 1) {
        state.SkipWithError("no panel");
        return;
    }
    for (auto _ : state) {
        dialog.panel->selectedCell = 5;
        dialog.panel->ApplySelected();
        benchmark::DoNotOptimize(dialog.panel->RenderCells());
        state.PauseTiming();
        ShortRect changed;
        while (CanUndo(dialog.image))
            SwitchUndoVersion(dialog.image, &changed, kUndoToOlder);
        DiscardNewerVersions(&dialog.image->planes[0]);
        dialog.panel->SetSampleRect(dialog.panel->sampleRect);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyLookupCellAndRenderNine)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
