// The operation panel base, the variation sheet with the print look's nine
// variations, the orientation panels and the quick-fix panels, on a real
// dialog with a test command registry. Recording operations stand under the
// command ids where the test wants to see blocks and flags; the real
// orientation, look-up-table and sharpen operations where pixels matter.
// Printing goes to recording print calls that read the printed sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/CommandRegistry.h"
#include "model/ImagingAppServices.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/PrintingCalls.h"
#include "model/ToneCurveTable.h"
#include "model/UndoStore.h"
#include "operations/ImageOperation.h"
#include "operations/RegisteredOperations.h"
#include "operations/adjustments/ColorFillOperation.h"
#include "operations/filters/AreaFilterOperation.h"
#include "operations/filters/CellFilters.h"
#include "operations/filters/EmbossCommand.h"
#include "operations/filters/EmbossKernel.h"
#include "operations/filters/SobelFilter.h"
#include "operations/filters/SharpenSoftenFilter.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/journal/JournalReplay.h"
#include "operations/geometry/OrientationOperation.h"
#include "operations/panels/EffectPanels.h"
#include "operations/panels/PreviewCellImage.h"
#include "operations/panels/PreviewPane.h"
#include "operations/tests/RecordingPanelOperation.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Clock.h"
#include "platform/win/Folders.h"
#include "platform/win/Memory.h"
#include "platform/win/Presenter.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/GdiDc.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DialogRunner.h"
#include "services/DibResources.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

// Checks the operation panels end to end by rendering their cells, applying one and reading the
// result back from tiled memory, the dialog's pixels, the undo chain or the journal. The fixture
// starts the tiled memory, dialog kit and screen; a test then makes an image, registers the
// operations it needs and opens a panel, which opens the dialog on first use. Panels find
// operations by command id in the application's registry, which holds plain pointers, so an
// operation local to a test has to be taken out before that test ends. Two globals, the dialog
// binder and the print record, carry state into callbacks that take no context.
constexpr int16_t kVpTemplate = 4902;
constexpr int16_t kVpGridItem = 16717;
constexpr int16_t kVpAfterPane = 16732;

// The application object through which the panels reach the command registry. The registry is a
// public member, so tests add operations to it directly. The fixture holds the application as a
// member, so each test starts with an empty registry.
class VpTestApp : public CWinApp, public ImagingAppServices {
public:
    VpTestApp() : CWinApp("Velluna") {}
    CommandRegistry* GetCommandRegistry() override { return &registry; }
    CommandRegistry registry;
};

// Turns a rectangle into an array, so that one EXPECT_EQ compares the four sides together and
// prints them when they differ.
std::array<int, 4> VpR(const ShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The work to do when the dialog is set up. It has to be a global because OpenDialogRecord is
// given a plain function, which can't carry captures. Dialog() sets it before it opens the record
// and TearDown clears it.
std::function<void(WindowRef)> g_vpBind;
// Turns the index of the dialog being set up into a reference and hands it to g_vpBind. With no
// binder set it does nothing.
void VpDialogInit()
{
    if (g_vpBind)
        g_vpBind(MakeDialogRef(GetCurrentDialogIndex()));
}

// Tells a hook each change, as the edit dialog does: it keeps the mirror
// state and renders the panel again.
class VpOwner : public OperationPanelOwner {
public:
    // Mirrors are folded in with exclusive or, so a second mirror in the same direction cancels
    // the first: 0 ^ 1 is 1, and 1 ^ 1 is 0 again. The angle is replaced rather than added up. The
    // state is updated before the callback runs, so a callback may read the new values.
    void OnImageChanged(int h, int v, int angle) override
    {
        ++changes;
        mirroredH ^= h;
        mirroredV ^= v;
        lastAngle = angle;
        if (onChange)
            onChange(h, v, angle);
    }
    int changes = 0;
    int mirroredH = 0;
    int mirroredV = 0;
    // No change has been heard yet while this is -1; 0 is left free as an angle that can be
    // reported.
    int lastAngle = -1;
    std::function<void(int, int, int)> onChange;
};

// A bare panel: its cells paint 20 x (cell + 1) through the registered
// object of command 1000.
class VpPanel : public OperationPanel {
public:
    // The count and the ring flag have to be set before LayoutCells runs, because the cell
    // rectangles and the selected cell follow from them. The base constructor is not told either
    // value, which is why the layout is done again here.
    VpPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
            const ShortRect& sample, int cells, int ring)
        : OperationPanel(owner, dialog, item, image, sample)
    {
        cellCount = static_cast<int16_t>(cells);
        ringLayout = ring;
        LayoutCells();
    }
    // Passes the cell number as a two-byte block, the size that VpCellPainter::SetParameters
    // copies out; a block of another width would be read wrongly there. The block lives on this
    // stack frame, which is enough because the painter keeps a copy.
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override
    {
        const int16_t block = static_cast<int16_t>(index);
        return RunCommandVariation(destination, destRect, source, sourceRect, 1000, &block);
    }
};

// Paints 20 x (cell + 1) into the destination, the cell read from the block.
class VpCellPainter : public ImageOperation {
public:
    // Copies exactly two bytes, so the caller's block must hold at least an int16_t. The value
    // stays in place until the next call and is what RunOnPlanes paints by.
    void SetParameters(const void* block) override { std::memcpy(&cell, block, sizeof cell); }
    // Ignores the source and fills the destination with one flat colour, so a test can tell from a
    // single pixel which cell ran. Without a rectangle it fills the plane's selection.
    int16_t RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor* destination,
                        const ShortRect* destRect) override
    {
        const ShortRect r = destRect != nullptr ? *destRect : destination->selection;
        TmmSelectImage(destination->tmmImage);
        // The multiplication by 0x010101 repeats the grey in three bytes: cell 2 gives 60, or
        // 0x3C, and so 0x3C3C3C. Cell numbers up to 11 keep the level within a byte (20 x 12 =
        // 240). The fill takes top and left first, then height and width.
        TmmFillPixelRectForDepth(static_cast<uint32_t>(20 * (cell + 1)) * 0x010101u, r.top, r.left,
                                 static_cast<int16_t>(r.bottom - r.top), static_cast<int16_t>(r.right - r.left),
                                 destination->depth == 24 ? 0x07 : 0x01);
        ++runs;
        return 0;
    }
    int16_t cell = 0;
    // Counts runs over the painter's whole life, across panels. A test that wants the number for
    // one rendering sets it to 0 first or expects the sum.
    int runs = 0;
};

// What the recording print calls saw.
struct VpPrinted {
    int prepared = 0;
    int printed = 0;
    int ended = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // the printed image's base plane, 3 bytes a pixel
    // What VpPrepare returns to the code that prints. 1 lets the job go on; a test sets 0 to play
    // a user who cancels, and then no image may be printed.
    int answer = 1;
};
// Global because the print calls are plain function pointers with no context argument. SetUp
// replaces it with a fresh record, so counts do not run over from one test to the next.
VpPrinted g_vpPrinted;

int VpPrepare(PrintRequest*, int, const void*, ImageDescriptorRecord*, int)
{
    ++g_vpPrinted.prepared;
    return g_vpPrinted.answer;
}
// Copies the pixels out during the call, because a panel's sheet is freed by the time
// PrintVariations returns and could not be read afterwards. It reads three bytes a pixel with
// layout 0x07, so it serves RGB sheets.
int16_t VpPrintImage(ImageDescriptorRecord* image, int)
{
    ++g_vpPrinted.printed;
    g_vpPrinted.width = image->width;
    g_vpPrinted.height = image->height;
    const ImagePlaneDescriptor& plane = image->planes[0];
    g_vpPrinted.pixels.assign(static_cast<size_t>(plane.width) * plane.height * 3, 0);
    TmmSelectImage(plane.tmmImage);
    TmmGetPixelRect(g_vpPrinted.pixels.data(), 0, 0, plane.height, plane.width, 0x07);
    return 1;
}
void VpEndJob(int) { ++g_vpPrinted.ended; }

class VpPaneOwner : public PreviewPaneOwner {
public:
    void OnPreviewSampleChanged() override { ++changes; }
    int changes = 0;
};

// Holds what a panel needs around it. The registry in app_ has plain pointers to painter_, ops_
// and orientations_, and panels point to owner_ and to the images, so TearDown takes things down
// from the user to the used. A test owns its own operations and journals and must detach them
// itself.
class VariationPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine memory comes first because images live in it, and its spill files go into the
        // test's own folder. The budget is kept small enough that the 8000 x 6000 picture of a
        // later test, 144,000,000 bytes, has to spill.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 1024);
        ASSERT_TRUE(memory_->Started());
        templates_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_effect_templates.so").c_str());
        ASSERT_NE(templates_, nullptr);
        // The dialog kit must know the template library before Dialog() opens kVpTemplate from it.
        // TearDown takes the library back out of the kit before it is unloaded.
        InitDialogKit(templates_, "Velluna");
        // The drop-shadow strips come from the program's resource library.
        program_ = vl::test::LoadProgramResources();
        ASSERT_NE(program_, nullptr);
        SetBitmapResourceInstance(program_);
        ASSERT_TRUE(screen_.Open());
        screen_.OpenOwner("Main", 20, 20, 800, 600);
        SetProgressSuppressed(1);
        // Objects are registered under up to two ids, with -1 where one is not used. The painter
        // goes in as command 1000, the id that VpPanel::RunVariation asks for.
        app_.registry.Add(&painter_, 1000, -1);
        g_vpPrinted = VpPrinted{};
        PrintingCalls calls;
        calls.preparePrintLayout = VpPrepare;
        calls.printImage = VpPrintImage;
        calls.endPrintJob = VpEndJob;
        SetPrintingCalls(&calls);
    }
    // The order matters. Panels and panes go while their dialog and images still exist, the
    // registry is emptied while the operations are alive, the libraries are unloaded after the kit
    // and the bitmap code have let go of them, and the tiled memory goes after the images stored
    // in it.
    void TearDown() override
    {
        panel_.reset();
        pane_.reset();
        FreePreviewCellImage();
        SetPrintingCalls(nullptr);
        g_vpBind = nullptr;
        app_.registry.FreeNodes();
        if (ref_ != 0)
            CloseDialogRecord(ref_);
        SetProgressSuppressed(0);
        EXPECT_TRUE(ui_.Failures().empty());
        screen_.Close();
        vl::platform::test::ResetWindowSystem();
        InitDialogKit(nullptr, "");
        SetBitmapResourceInstance(nullptr);
        FreeLibrary(templates_);
        if (program_ != nullptr)
            FreeLibrary(program_);
        for (ImageDescriptorRecord* image : images_) {
            // A journal is a local variable of the test body. When an ASSERT leaves a test early,
            // its own detaching line is skipped and the image still points to a journal that is
            // gone, so the pointer is cleared before the image is freed.
            image->journal = nullptr;
            FreeImage(image);
        }
        memory_.reset();
        ResetProgress();
    }
    // Puts a recording operation under a command id and returns it. The map owns the object and
    // the registry has a plain pointer, so use an id once in a test: a second call would destroy
    // the first object while the registry still points to it. By default the operation records its
    // runs and paints nothing.
    RecordingPanelOperation* Register(int32_t id, size_t bytes, int paint = -1)
    {
        auto op = std::make_unique<RecordingPanelOperation>(bytes, paint);
        RecordingPanelOperation* raw = op.get();
        app_.registry.Add(raw, id, -1);
        ops_[id] = std::move(op);
        return raw;
    }
    // Registers the orientation operations for codes 23 to 27 under their own codes as command
    // ids. Without this call the turn and mirror panels find no object and change nothing, which
    // one test relies on. The objects are held by pointer, so their addresses stay fixed while the
    // vector grows.
    void RegisterOrientations()
    {
        for (int16_t code = 23; code <= 27; ++code) {
            orientations_.push_back(std::make_unique<OrientationOperation>(code));
            app_.registry.Add(orientations_.back().get(), code, -1);
        }
    }
    // Makes a flat picture that the fixture frees in TearDown, so a test must not free it.
    ImageDescriptorRecord* Image(int depth, int width, int height, uint8_t value)
    {
        ImageDescriptorRecord* image =
            MakeFilledImage(depth, depth == 24 ? 3 : (depth == 32 ? 4 : 1), width, height, value);
        images_.push_back(image);
        // Selects the whole picture, because applying a panel works on the selection. Tests that
        // expect each pixel to change depend on this, and tests of a partial selection overwrite
        // it.
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        return image;
    }
    // An RGB picture whose pixel (x, y) is (x, y, x + y) in bytes.
    ImageDescriptorRecord* Gradient(int width, int height)
    {
        ImageDescriptorRecord* image = Image(24, width, height, 0);
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The first byte is 3x, the second 5y and the third x + y, cut to eight bits.
                // Pixel (100, 60) gives 300, 300 and 160, stored as 44, 44 and 160. Since the
                // bytes depend on x and y separately, a swapped or mirrored axis shows up in the
                // comparison.
                uint8_t* p = bytes.data() + (static_cast<size_t>(y) * width + x) * 3;
                p[0] = static_cast<uint8_t>(x * 3);
                p[1] = static_cast<uint8_t>(y * 5);
                p[2] = static_cast<uint8_t>(x + y);
            }
        TmmSelectImage(image->planes[0].tmmImage);
        TmmPutPixelRect(bytes.data(), 0, 0, height, width, 0x07);
        return image;
    }
    // A gradient with a bright square and fine noise, so that every filter
    // has edges and texture to work on: 200 x 160.
    ImageDescriptorRecord* TexturedPicture()
    {
        // Starts from the gradient and writes it back changed. The size of 200 x 160 is repeated
        // as plain numbers in the code below and in the test that resets the selection, so change
        // them together.
        ImageDescriptorRecord* image = Gradient(200, 160);
        std::vector<uint8_t> bytes = Pixels(image->planes[0]);
        uint32_t seed = 1;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // A linear congruential generator with a fixed start, so the noise is the same in each
            // run and failures repeat. The unsigned arithmetic wraps by definition.
            seed = seed * 1103515245u + 12345u;
            // Halving leaves 0 to 127 and the noise adds 0 to 7, so the texture stays at or below
            // 134 and the square of 240 stands out with hard edges.
            bytes[i] = static_cast<uint8_t>(bytes[i] / 2 + ((seed >> 16) & 7));
        }
        // The square covers x 80 to 129 and y 60 to 99. It lies inside the sample (60, 40, 150,
        // 120) that the apply tests use, so the rendered cells contain its edges as well.
        for (int y = 60; y < 100; ++y)
            for (int x = 80; x < 130; ++x)
                for (int c = 0; c < 3; ++c)
                    bytes[(static_cast<size_t>(y) * 200 + x) * 3 + c] = 240;
        TmmSelectImage(image->planes[0].tmmImage);
        TmmPutPixelRect(bytes.data(), 0, 0, 160, 200, 0x07);
        return image;
    }
    // Opens the dialog on the first call and returns the same reference later. The binder is set
    // before the record is opened, so it is ready when VpDialogInit runs, and the messages are
    // pumped until idle so that the window's first painting is over before a panel draws its
    // cells. A test that opens no panel has no dialog to close.
    WindowRef Dialog()
    {
        if (ref_ == 0) {
            g_vpBind = [](WindowRef ref) {
                BindUserItem(ref, kVpGridItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            };
            ref_ = OpenDialogRecord(0, kVpTemplate, VpDialogInit);
            HWND window = nullptr;
            CreateModelessDialog(ref_, kVpTemplate, &window, 1);
            dialog_ = window;
            ui_.PumpUntilIdle();
        }
        return ref_;
    }
    // Replaces the current panel through the program's own factory. The previous panel is
    // destroyed, so pointers from earlier Open or OpenBare calls are dead afterwards. The default
    // sample is a 64 x 64 square.
    OperationPanel* Open(int effectId, ImageDescriptorRecord* image, ShortRect sample = ShortRect(10, 10, 74, 74))
    {
        panel_.reset(CreateEffectPanel(effectId, &owner_, Dialog(), kVpGridItem, image, sample));
        return panel_.get();
    }
    // Like Open, but with the bare test panel, so that layout and rendering can be checked with
    // any number of cells and without a real effect. It also destroys the panel opened before.
    VpPanel* OpenBare(ImageDescriptorRecord* image, int cells, int ring, ShortRect sample = ShortRect(10, 10, 74, 74))
    {
        auto* panel = new VpPanel(&owner_, Dialog(), kVpGridItem, image, sample, cells, ring);
        panel_.reset(panel);
        return panel;
    }
    // Reads a whole plane as tightly packed rows. It knows two cases, three bytes a pixel for
    // 24-bit planes and one channel for 8-bit ones; the CMYK check reads its plane itself.
    static std::vector<uint8_t> Pixels(const ImagePlaneDescriptor& plane)
    {
        const int bytes = plane.depth / 8;
        std::vector<uint8_t> out(static_cast<size_t>(plane.width) * plane.height * bytes);
        TmmSelectImage(plane.tmmImage);
        TmmGetPixelRect(out.data(), 0, 0, plane.height, plane.width, bytes == 3 ? 0x07 : 0x01);
        return out;
    }
    // Reads one rectangle of an RGB plane as packed rows. The tiled memory takes top and left
    // first and then height and width, the other way round from the order in ShortRect.
    static std::vector<uint8_t> Area(const ImagePlaneDescriptor& plane, const ShortRect& r)
    {
        std::vector<uint8_t> out(static_cast<size_t>(r.right - r.left) * (r.bottom - r.top) * 3);
        TmmSelectImage(plane.tmmImage);
        TmmGetPixelRect(out.data(), r.top, r.left, r.bottom - r.top, r.right - r.left, 0x07);
        return out;
    }
    // Reads a pixel in the dialog's client coordinates, the same ones a panel's cellRects use. The
    // dialog must be open, so call it after a panel has been opened.
    COLORREF ScreenPixel(int x, int y)
    {
        HDC dc = GetDC(dialog_);
        const COLORREF pixel = GetPixel(dc, x, y);
        ReleaseDC(dialog_, dc);
        return pixel;
    }

    // Declared first, so it is destroyed last: the engine memory keeps its spill files in this
    // folder.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    VpTestApp app_;
    VpCellPainter painter_;
    std::map<int32_t, std::unique_ptr<RecordingPanelOperation>> ops_;
    std::vector<std::unique_ptr<OrientationOperation>> orientations_;
    std::vector<ImageDescriptorRecord*> images_;
    vl::platform::test::UiDriver ui_;
    HMODULE templates_ = nullptr;
    HMODULE program_ = nullptr;
    vl::test::EngineScreen screen_;
    HWND dialog_ = nullptr;
    // Zero while no dialog is open. Dialog() tests it to open the dialog once, and TearDown tests
    // it to know whether there is one to close.
    WindowRef ref_ = 0;
    VpOwner owner_;
    std::unique_ptr<OperationPanel> panel_;
    std::unique_ptr<PreviewPane> pane_;
};

// ---- The base: layout, hits, work image, rendering, applying ----------------------------

TEST_F(VariationPanelTest, CellsAreLaidOutForOneSixAndTheRingWithTheirSelectedCells)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    VpPanel* one = OpenBare(image, 1, 0);
    const ShortRect item = one->itemRect;
    EXPECT_EQ(one->selectedCell, 0);
    // One centred cell: equal gaps on both sides in each direction.
    const ShortRect c = one->cellRects[0];
    // A cell is 96 pixels square, so the left gap is half of what the item's width leaves beside
    // 96. The division is whole, and an odd pixel falls to the right.
    EXPECT_EQ(c.left - item.left, (item.right - item.left - 96) / 2);
    EXPECT_EQ(c.top - item.top, (item.bottom - item.top - 96) / 2);

    VpPanel* six = OpenBare(image, 6, 0);
    // The cell selected at first is the count divided by two in whole numbers: 1 gives 0, 6 gives
    // 3, the first cell of the second row, and 8 gives 4, the cell to the right of the ring's
    // empty centre.
    EXPECT_EQ(six->selectedCell, 3);
    EXPECT_EQ(six->cellRects[0].top, six->cellRects[2].top);
    EXPECT_EQ(six->cellRects[3].top, six->cellRects[5].top);
    EXPECT_GT(six->cellRects[3].top, six->cellRects[0].top);
    EXPECT_EQ(six->cellRects[3].left, six->cellRects[0].left);

    VpPanel* ring = OpenBare(image, 8, 1);
    EXPECT_EQ(ring->selectedCell, 4);
    EXPECT_EQ(ring->cellRects[0].top, ring->cellRects[2].top);
    EXPECT_EQ(ring->cellRects[3].top, ring->cellRects[4].top);
    EXPECT_EQ(ring->cellRects[5].top, ring->cellRects[7].top);
    // The centre stays empty: the middle row's cells sit under the first and
    // the last column.
    EXPECT_EQ(ring->cellRects[3].left, ring->cellRects[0].left);
    EXPECT_EQ(ring->cellRects[4].left, ring->cellRects[2].left);
    // Builds the middle of the ring's hole from the column of cell 1 and the row of cell 3, 48
    // pixels in from each. No cell lies there, so the click is answered with 0 and the selection
    // stays at 4.
    const ShortPoint centre(static_cast<int16_t>(ring->cellRects[1].left + 48),
                            static_cast<int16_t>(ring->cellRects[3].top + 48));
    EXPECT_EQ(ring->SelectCellAt(centre), 0);
    EXPECT_EQ(ring->selectedCell, 4);
}

TEST_F(VariationPanelTest, PointsBetweenCellsOutsideOrOnTheSelectedCellSelectNothing)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    VpPanel* panel = OpenBare(image, 9, 0);
    const ShortRect a = panel->cellRects[0], b = panel->cellRects[1], sel = panel->cellRects[4];
    struct Case {
        int16_t x, y;
        int answer;
        int selected;
    } const cases[] = {
        {static_cast<int16_t>(a.right), static_cast<int16_t>(a.top + 5), 0, 4},       // right edge is outside
        {static_cast<int16_t>((a.right + b.left) / 2), static_cast<int16_t>(a.top + 5), 0, 4}, // the gap
        {static_cast<int16_t>(sel.left + 3), static_cast<int16_t>(sel.top + 3), 0, 4}, // the selected cell
        {-5, -5, 0, 4},                                                                // outside the panel
        {static_cast<int16_t>(a.right - 1), static_cast<int16_t>(a.bottom - 1), 1, 0}, // last pixel of cell 0
    };
    // The cases run on one panel and share its selection, so their order counts. The first four
    // must leave cell 4 selected; the last one moves the selection to cell 0 and therefore stands
    // at the end. Cells are open at the right and bottom: a.right is outside, a.right - 1 inside.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(panel->SelectCellAt(ShortPoint(c.x, c.y)), c.answer);
        EXPECT_EQ(panel->selectedCell, c.selected);
    }
}

TEST_F(VariationPanelTest, TheWorkImageKeepsTheSampleShapeWithTheLongerSideAtTheCellSize)
{
    ImageDescriptorRecord* image = Image(24, 400, 100, 90);
    struct Case {
        ShortRect sample;
        // The longer side becomes 96 and the other is scaled and cut: 30 x 96 / 300 is 9.6 and
        // gives 9. A 300 x 1 sample would come out at 0 and is held at 1, since an image needs at
        // least one row. 40 x 80 gives 48 x 96.
        int width, height;
    } const cases[] = {{ShortRect(0, 0, 300, 30), 96, 9},
                       {ShortRect(10, 50, 310, 51), 96, 1},
                       {ShortRect(0, 0, 40, 80), 48, 96}};
    for (const Case& c : cases) {
        VpPanel* panel = OpenBare(image, 9, 0, c.sample);
        ImagePlaneDescriptor plane;
        ASSERT_EQ(panel->CreateWorkImage(&plane), 1);
        EXPECT_EQ(plane.width, c.width);
        EXPECT_EQ(plane.height, c.height);
        // 135 is 0x87, the three colour channels in the low bits plus the mask in the top bit. The
        // grey case further down gives 129, or 0x81, for one channel with its mask.
        EXPECT_EQ(plane.planeMask, 135);
        EXPECT_EQ(VpR(plane.selection), VpR(ShortRect(0, 0, static_cast<int16_t>(c.width), static_cast<int16_t>(c.height))));
        // The caller owns the image that CreateWorkImage makes, so it is deleted here. The work
        // image that RenderCells makes stays with the panel as workPlane.
        TmmDeleteImage(plane.tmmImage);
    }
    // A grey image works on one channel with its mask throughout.
    ImageDescriptorRecord* grey = Image(8, 200, 100, 77);
    VpPanel* panel = OpenBare(grey, 9, 0, ShortRect(0, 0, 192, 96));
    ASSERT_EQ(panel->RenderCells(), 1);
    EXPECT_EQ(panel->workPlane.planeMask, 129);
    EXPECT_EQ(panel->workPlane.width, 96);
    EXPECT_EQ(panel->workPlane.height, 48);
    EXPECT_EQ(Pixels(panel->workPlane), std::vector<uint8_t>(96 * 48, 77));
    // Cell 2 painted 60 and is drawn in grey.
    const ShortRect cell = panel->cellRects[2];
    EXPECT_EQ(ScreenPixel(cell.left + 48, cell.top + 48), RGB(60, 60, 60));
    const std::vector<uint8_t> before = Pixels(grey->planes[0]);
    panel->ApplySelected();
    // Cell 4 is selected after opening, and it paints 20 x 5 = 100. The selection is the whole
    // picture, so every pixel of it changes.
    EXPECT_EQ(Pixels(grey->planes[0]), std::vector<uint8_t>(200 * 100, 100));
    ShortRect changed;
    ASSERT_EQ(SwitchUndoVersion(grey, &changed, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(grey->planes[0]), before);
}

TEST_F(VariationPanelTest, ADoubleClickAppliesReselectsTheMiddleAndRendersFromTheChangedImage)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    VpPanel* panel = OpenBare(image, 9, 0);
    int renders = 0;
    // Stands in for the edit dialog, which renders the panel again when it hears of a change.
    // Without it the thumbnail would still show the picture from before the double click.
    owner_.onChange = [&](int, int, int) {
        ++renders;
        panel->RenderCells();
    };
    ASSERT_EQ(panel->RenderCells(), 1);
    const ShortRect first = panel->cellRects[0];
    // A double click on cell 0 applies it (paints 20) and renders again.
    panel->ActivateCellAt(ShortPoint(static_cast<int16_t>(first.left + 10), static_cast<int16_t>(first.top + 10)));
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(panel->selectedCell, 4);
    EXPECT_EQ(image->changed, 1);
    EXPECT_EQ(Pixels(image->planes[0]), std::vector<uint8_t>(120 * 100 * 3, 20));
    // The thumbnail was made again from the changed image.
    EXPECT_EQ(Pixels(panel->workPlane), std::vector<uint8_t>(96 * 96 * 3, 20));
    // A double click on the selected (middle) cell still applies.
    const ShortRect middle = panel->cellRects[4];
    // A double click on the selected cell applies it, although SelectCellAt answers 0 for the same
    // point. Cell 4 paints 100 over the 20 from before.
    panel->ActivateCellAt(ShortPoint(static_cast<int16_t>(middle.left + 1), static_cast<int16_t>(middle.top + 1)));
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(Pixels(image->planes[0]), std::vector<uint8_t>(120 * 100 * 3, 100));
    // A double click between cells does nothing.
    panel->ActivateCellAt(ShortPoint(static_cast<int16_t>(first.right + 1), static_cast<int16_t>(first.top + 1)));
    EXPECT_EQ(renders, 2);
    // Two versions to go back through.
    ShortRect changed;
    // Each double click left one version, so the picture goes from 100 back to 20 and then to the
    // original 90.
    EXPECT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0]), std::vector<uint8_t>(120 * 100 * 3, 20));
    EXPECT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0]), std::vector<uint8_t>(120 * 100 * 3, 90));
}

TEST_F(VariationPanelTest, RenderingOnCopiesLeavesTheImageAndThroughTheImageKeepsTheVersionChain)
{
    ImageDescriptorRecord* image = Gradient(120, 100);
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    VpPanel* copies = OpenBare(image, 9, 0);
    ASSERT_EQ(copies->RenderCells(), 1);
    EXPECT_EQ(Pixels(image->planes[0]), original);
    EXPECT_FALSE(CanUndo(image));
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(copies->cellRendered[i]) << i;
    // Cell 7 shows its paint (160).
    EXPECT_EQ(ScreenPixel(copies->cellRects[7].left + 48, copies->cellRects[7].top + 48), RGB(160, 160, 160));

    // The user's own change first, then rendering through the image.
    ASSERT_EQ(SaveUndoRegion(image, 5100, 135, 1), 0);
    TmmSelectImage(image->planes[0].tmmImage);
    TmmFillPixelRectForDepth(0x050505u, 0, 0, 10, 10, 0x07);
    const std::vector<uint8_t> edited = Pixels(image->planes[0]);
    VpPanel* through = OpenBare(image, 9, 0);
    // With renderOnCopy off, a cell runs on the picture itself and its change is taken back before
    // the next one. The panel starts with copies on, as the first half of the test shows.
    through->renderOnCopy = 0;
    ASSERT_EQ(through->RenderCells(), 1);
    // The painter's count includes both panels, nine cells on copies and nine through the picture.
    EXPECT_EQ(painter_.runs, 18);
    EXPECT_EQ(Pixels(image->planes[0]), edited);
    ShortRect changed;
    // -1 means there is nothing newer to go to. Had rendering merely undone its changes, its last
    // version would still be here as a redo step. One step back then reaches the original, so
    // rendering left no older version either.
    EXPECT_EQ(SwitchUndoVersion(image, &changed, kRedoToNewer), -1);
    ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0]), original);
    EXPECT_FALSE(CanUndo(image));
}

TEST_F(VariationPanelTest, CellFramesCarryTheDropShadowStrips)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    VpPanel* panel = OpenBare(image, 9, 0, ShortRect(0, 0, 96, 48)); // a 96 x 48 thumbnail
    ASSERT_EQ(panel->RenderCells(), 1);
    const ShortRect cell = panel->cellRects[0];
    // The 96 x 48 thumbnail is centred in its 96 x 96 cell, which leaves (96 - 48) / 2 = 24 empty
    // rows above it.
    const int x = cell.left, y = cell.top + 24; // the picture's top-left
    // The outline one pixel outside the picture.
    EXPECT_EQ(ScreenPixel(x - 1, y + 5), RGB(68, 68, 68));
    // The picture's last column is x + 95, so the outline stands at x + 96 and the shadow begins
    // at x + 97. Below, the outline is at y + 48 and the shadow begins at y + 49.
    EXPECT_EQ(ScreenPixel(x + 95 + 1, y + 5), RGB(68, 68, 68));
    EXPECT_EQ(ScreenPixel(x + 5, y + 48), RGB(68, 68, 68));
    // Under the bottom line and beside the right one: the strips, darkest
    // next to the outline.
    EXPECT_EQ(ScreenPixel(x + 40, y + 49), RGB(96, 96, 96));
    EXPECT_EQ(ScreenPixel(x + 40, y + 52), RGB(176, 176, 176));
    EXPECT_EQ(ScreenPixel(x + 97, y + 20), RGB(96, 96, 96));
    EXPECT_EQ(ScreenPixel(x + 99, y + 20), RGB(152, 152, 152));
}

TEST_F(VariationPanelTest, TheJournalHearsOrientationCodesButNoCommandIds)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    JournalOperationRecord journal;
    journal.AttachImage(image);
    VpPanel* panel = OpenBare(image, 9, 0);
    const uint8_t background[4] = {1, 2, 3, 0};
    // Ids such as 33351 and 32813 name commands and are not written by this method, with or
    // without a background. Code 25 lies in the 23 to 27 range of the orientation operations and
    // becomes an item.
    EXPECT_EQ(panel->JournalVariation(33351, background), 0);
    EXPECT_EQ(panel->JournalVariation(32813, nullptr), 0);
    EXPECT_EQ(journal.GetCount(), 0);
    panel->JournalVariation(25, background);
    ASSERT_EQ(journal.GetCount(), 1);
    EXPECT_EQ(journal.GetItem(0).category, 10);
    EXPECT_EQ(journal.GetItem(0).operation, 3);
    EXPECT_EQ(journal.GetItem(0).target, 135);
    // The journal is destroyed at the end of this test, before TearDown frees the image, so the
    // image must stop pointing to it.
    image->journal = nullptr;
}

// ---- The variation sheet --------------------------------------------------------------------

TEST_F(VariationPanelTest, TheSheetMovesCellsByTwoAndKeepsABorder)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    const ShortRect cells[3] = {ShortRect(0, 0, 96, 60), ShortRect(120, 0, 216, 60), ShortRect(240, 0, 336, 60)};
    ASSERT_EQ(CreatePreviewCellImage(image, 3, cells), 0);
    const PreviewCellImage* sheet = GetPreviewCellImage();
    ASSERT_NE(sheet, nullptr);
    // The cells reach to 336 and 60, and a border of two pixels on each side makes 340 x 64. The
    // cells move by the same two pixels, so 0, 120 and 240 become 2, 122 and 242.
    EXPECT_EQ(sheet->image.width, 340);
    EXPECT_EQ(sheet->image.height, 64);
    EXPECT_EQ(sheet->image.planes[0].width, 340);
    EXPECT_EQ(VpR(sheet->image.planes[0].selection), VpR(ShortRect(0, 0, 340, 64)));
    EXPECT_EQ(sheet->image.currentPlane, 1);
    const int lefts[3] = {2, 122, 242};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sheet->cells[i].left, lefts[i]);
        EXPECT_EQ(sheet->cells[i].top, 2);
        EXPECT_EQ(sheet->cells[i].right - sheet->cells[i].left, 96);
    }
    // Whole pixels in and out; one channel alone; two of three move nothing.
    std::vector<uint8_t> cell(96 * 60 * 3);
    for (size_t i = 0; i < cell.size(); ++i)
        cell[i] = static_cast<uint8_t>(i * 13);
    // Layout 15 moves whole pixels, which for this RGB picture are three bytes each. The last
    // argument is the cell number, and the buffer must have room for that cell's full size.
    EXPECT_GE(StoreCellPixels(cell.data(), 15, 1), 0);
    std::vector<uint8_t> back(cell.size());
    EXPECT_GE(LoadCellPixels(back.data(), 15, 1), 0);
    EXPECT_EQ(back, cell);
    std::vector<uint8_t> green(96 * 60, 7);
    // A layout that names one channel moves one byte a pixel and leaves the other channels of the
    // cell alone. The loop below checks that the second byte became 7 and that the first and third
    // kept their values.
    EXPECT_GE(StoreCellPixels(green.data(), 0x02, 1), 0);
    std::vector<uint8_t> pair(96 * 60 * 3, 1);
    // Two of the three channels are refused with -1 in both directions. The refused load must not
    // write to the buffer, which is why it is still full of ones afterwards.
    EXPECT_EQ(StoreCellPixels(pair.data(), 0x03, 1), -1);
    EXPECT_EQ(LoadCellPixels(pair.data(), 0x03, 1), -1);
    EXPECT_EQ(pair, std::vector<uint8_t>(96 * 60 * 3, 1));
    EXPECT_GE(LoadCellPixels(back.data(), 15, 1), 0);
    for (size_t p = 0; p < 96 * 60; ++p) {
        ASSERT_EQ(back[p * 3], cell[p * 3]) << p;
        ASSERT_EQ(back[p * 3 + 1], 7) << p;
        ASSERT_EQ(back[p * 3 + 2], cell[p * 3 + 2]) << p;
    }
    // The border stays white; the pair of cells is handed over.
    const std::vector<uint8_t> all = Pixels(sheet->image.planes[0]);
    // Pixel (121, 1) lies one column left of cell 1 and one row above it, since that cell starts
    // at (122, 2).
    EXPECT_EQ(all[(1 * 340 + 121) * 3], 255);
    struct Seen {
        ShortRect a, b;
        int cells = 0;
    } seen;
    EXPECT_EQ(ForCellPair(&seen, 0, 5, 2,
                          [](void* data, const ShortRect& a, int cellA, int32_t value, const ShortRect& b, int cellB,
                             const ImagePlaneDescriptor* plane) -> int16_t {
                              auto* s = static_cast<Seen*>(data);
                              s->a = a;
                              s->b = b;
                              // Packs the arguments into one number: cells 0 and 2 with the value
                              // 5 give 0 x 100 + 2 x 10 + 5 = 25. The callback's own result, 7
                              // when the plane is the sheet, comes back from ForCellPair.
                              s->cells = cellA * 100 + cellB * 10 + value;
                              return plane->width == 340 ? 7 : 0;
                          }),
              7);
    EXPECT_EQ(seen.cells, 25);
    EXPECT_EQ(VpR(seen.b), VpR(ShortRect(242, 2, 338, 62)));
    // The sheet holds cells 0 to 2, so cell 3 is refused before the callback is used; passing no
    // callback here proves that.
    EXPECT_EQ(ForCellPair(&seen, 0, 5, 3, nullptr), -1);
    // The cell scaled into a preview block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 48 * 30 * 4);
    ASSERT_EQ(ReadCellPreview(block, 1, ShortRect(0, 0, 48, 30)), 0);
    GlobalFree(block);
}

// Between and around the cells the sheet is blank paper whatever the
// picture's kind: white RGB and grey, and no ink at all in CMYK (full ink
// would print a black frame and black lines between the cells).
TEST_F(VariationPanelTest, TheSheetsBorderIsBlankPaperForEveryKindOfPicture)
{
    struct Case {
        int depth;
        uint8_t channels;
        uint8_t blank;
    };
    for (const Case c : {Case{24, 0x07, 255}, Case{8, 0x01, 255}, Case{32, 0x0F, 0}}) {
        ImageDescriptorRecord* image = Image(c.depth, 120, 100, 90);
        // On the sheet the cells cover x 2 to 41 and 52 to 91, so the point at x = 46 checked
        // below lies in the gap between them.
        const ShortRect cells[2] = {ShortRect(0, 0, 40, 30), ShortRect(50, 0, 90, 30)};
        ASSERT_EQ(CreatePreviewCellImage(image, 2, cells), 0) << c.depth;
        const ImagePlaneDescriptor& plane = GetPreviewCellImage()->image.planes[0];
        const int bytes = c.depth / 8;
        std::vector<uint8_t> all(static_cast<size_t>(plane.width) * plane.height * bytes);
        TmmSelectImage(plane.tmmImage);
        ASSERT_GE(TmmGetPixelRect(all.data(), 0, 0, plane.height, plane.width, c.channels), 0);
        // The frame's corner, the gap between the two cells, the bottom edge.
        for (const auto [x, y] : {std::pair{0, 0}, std::pair{46, 10}, std::pair{60, plane.height - 1}})
            for (int k = 0; k < bytes; ++k)
                EXPECT_EQ(all[(static_cast<size_t>(y) * plane.width + x) * bytes + k], c.blank)
                    << "depth " << c.depth << " at " << x << "," << y << " byte " << k;
        FreePreviewCellImage();
    }
}

TEST_F(VariationPanelTest, ASecondSheetFreesTheFirst)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    const ShortRect big[1] = {ShortRect(0, 0, 300, 200)};
    ASSERT_EQ(CreatePreviewCellImage(image, 1, big), 0);
    const int16_t first = GetPreviewCellImage()->image.planes[0].tmmImage;
    ASSERT_NE(TmmGetImageRecord(first), nullptr);
    const ShortRect small[2] = {ShortRect(0, 0, 10, 10), ShortRect(12, 0, 22, 10)};
    ASSERT_EQ(CreatePreviewCellImage(image, 2, small), 0);
    const int16_t second = GetPreviewCellImage()->image.planes[0].tmmImage;
    // The tiled memory may give the new sheet the number of the old one, in which case the number
    // alone can't tell that the first was freed. With a different number, the old record has to be
    // gone.
    EXPECT_TRUE(second == first || TmmGetImageRecord(first) == nullptr);
    EXPECT_EQ(GetPreviewCellImage()->cellCount, 2);
    FreePreviewCellImage();
    EXPECT_EQ(GetPreviewCellImage(), nullptr);
    FreePreviewCellImage(); // nothing left: nothing happens
    ReleasePreviewCellImage();
}

TEST_F(VariationPanelTest, PrintVariationsSharpenByColumnAndToneByRow)
{
    ImageDescriptorRecord* image = Gradient(160, 120);
    SharpenSoftenFilter sharpen;
    // The sheet builder finds the sharpen filter through the registry. The next test leaves it
    // out, and then the three columns of a row are not sharpened.
    app_.registry.Add(&sharpen, -1, 33226);
    ImageWindowRecord window;
    window.image = image;
    const ShortRect area(30, 20, 130, 100); // 100 x 80
    ASSERT_EQ(BuildVariationPreviewCells(&window, area), 0);
    const PreviewCellImage* sheet = GetPreviewCellImage();
    ASSERT_NE(sheet, nullptr);
    // Cells of 100 x 80 stand two pixels apart, so the lefts are 4, 106 and 208. The last cell
    // ends at 308, and two more pixels make 310. In height, 168 + 80 + 2 makes 250.
    EXPECT_EQ(sheet->image.width, 310);
    EXPECT_EQ(sheet->image.height, 250);
    const int tops[3] = {4, 86, 168}, lefts[3] = {4, 106, 208};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(sheet->cells[i].top, tops[i / 3]) << i;
        EXPECT_EQ(sheet->cells[i].left, lefts[i % 3]) << i;
    }
    const std::vector<uint8_t> source = Area(image->planes[0], area);
    std::vector<uint8_t> cell(source.size());
    // Bottom left: the area itself.
    ASSERT_GE(LoadCellPixels(cell.data(), 15, 6), 0);
    EXPECT_EQ(cell, source);
    // Top left: only the level-3 tone curve.
    std::vector<uint8_t> toned = source;
    // The curve is kept in a table that ApplyToneCurveTable uses without being handed it, so
    // build, apply and free belong together in this order.
    ASSERT_EQ(BuildToneCurveTable(3, 8, 0, 0), 0);
    ApplyToneCurveTable(toned.data(), static_cast<uint32_t>(toned.size()));
    FreeToneCurveTable();
    // Guards the comparison that follows: if the curve changed nothing, an untoned cell would pass
    // as a toned one.
    ASSERT_NE(toned, source);
    ASSERT_GE(LoadCellPixels(cell.data(), 15, 0), 0);
    EXPECT_EQ(cell, toned);
    // Bottom right: sharpened at 100 without tone; inside its one-pixel
    // edge as the filter sharpens the area on its own.
    ImageDescriptorRecord* alone = Image(24, 100, 80, 0);
    TmmSelectImage(alone->planes[0].tmmImage);
    TmmPutPixelRect(source.data(), 0, 0, 80, 100, 0x07);
    SharpenSoftenFilter reference;
    const SharpenSoftenBlock block{3, 0, 100, 2};
    reference.SetParameters(&block);
    // The reference runs on loose planes rather than as a user's command, so saving an undo
    // version, showing progress and refreshing a window are switched off.
    reference.flags = static_cast<uint16_t>(reference.flags & ~(kOperationSaveUndo | kOperationShowProgress |
                                                                  kOperationRefreshWhenDone));
    const ShortRect whole(0, 0, 100, 80);
    ImagePlaneDescriptor unsharpened = alone->planes[0];
    // The filter reads neighbouring pixels, so it needs a source that does not change while the
    // destination is written. The clone keeps the unsharpened pixels and is deleted after the run.
    unsharpened.tmmImage = TmmCloneImage(alone->planes[0].tmmImage);
    ASSERT_GT(unsharpened.tmmImage, 0);
    ASSERT_EQ(reference.RunOnPlanes(&unsharpened, &whole, &alone->planes[0], &whole), 0);
    TmmDeleteImage(unsharpened.tmmImage);
    const std::vector<uint8_t> expected = Pixels(alone->planes[0]);
    ASSERT_NE(expected, source);
    ASSERT_GE(LoadCellPixels(cell.data(), 15, 8), 0);
    for (int y = 1; y < 79; ++y)
        for (int x = 1; x < 99; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t at = (static_cast<size_t>(y) * 100 + x) * 3 + c;
                ASSERT_EQ(cell[at], expected[at]) << x << "," << y;
            }
    // The dialog reads a cell at its own size as it is.
    HGLOBAL preview = GlobalAlloc(GMEM_MOVEABLE, 100 * 80 * 4);
    ASSERT_EQ(ReadVariationCell(preview, ShortRect(0, 0, 100, 80), 6), 0);
    const auto* read = static_cast<const uint8_t*>(GlobalLock(preview));
    EXPECT_EQ(std::vector<uint8_t>(read, read + source.size()), source);
    GlobalUnlock(preview);
    GlobalFree(preview);
    // The sheet prints as one picture with the print look's own levels off.
    GetOutputSettings()->printSharpenLevel = 2;
    GetOutputSettings()->printToneLevel = 3;
    EXPECT_EQ(PrintVariationSheet(), 0);
    EXPECT_EQ(GetOutputSettings()->printSharpenLevel, 0);
    EXPECT_EQ(GetOutputSettings()->printToneLevel, 0);
    EXPECT_EQ(g_vpPrinted.printed, 1);
    EXPECT_EQ(g_vpPrinted.ended, 1);
    EXPECT_EQ(g_vpPrinted.width, 310);
    EXPECT_EQ(g_vpPrinted.height, 250);
    g_vpPrinted.answer = 0; // the user cancels the print dialog
    // With the prepare call answering 0, the sheet is not printed, the result is -1 and the print
    // count stays at 1 from the run before.
    EXPECT_EQ(PrintVariationSheet(), -1);
    EXPECT_EQ(g_vpPrinted.printed, 1);
    FreePreviewCellImage();
    // The sharpen filter is a local of this test and is gone before TearDown runs, so the registry
    // has to drop its pointer here. Emptying it a second time in TearDown does no harm.
    app_.registry.FreeNodes();
}

TEST_F(VariationPanelTest, TheToneCurveCoversWholeCellsBeyondSixtyFourKilobytes)
{
    // 200 x 120 RGB cells hold 72000 bytes each.
    ImageDescriptorRecord* image = Gradient(220, 130);
    ImageWindowRecord window;
    window.image = image;
    const ShortRect area(10, 5, 210, 125);
    ASSERT_EQ(BuildVariationPreviewCells(&window, area), 0); // no sharpen filter: columns stay
    const std::vector<uint8_t> source = Area(image->planes[0], area);
    // The middle row uses level 1, where the top row uses level 3. Cell 5 is row 1, column 2,
    // which would be sharpened too if the filter were registered.
    ASSERT_EQ(BuildToneCurveTable(1, 8, 0, 0), 0);
    std::vector<uint8_t> toned = source;
    ApplyToneCurveTable(toned.data(), static_cast<uint32_t>(toned.size()));
    FreeToneCurveTable();
    std::vector<uint8_t> cell(source.size());
    ASSERT_GE(LoadCellPixels(cell.data(), 15, 5), 0); // middle row, right column
    EXPECT_EQ(cell, toned);
    // The last pixels too.
    EXPECT_NE(cell[cell.size() - 2], source[source.size() - 2]);
}

TEST_F(VariationPanelTest, AnIndexedPictureKeepsItsEntriesInTheToneRows)
{
    // Entry numbers, not levels: through the tone curve they would name
    // other colours of the palette (bands of black and red on screen).
    ImageDescriptorRecord* image = Image(8, 60, 40, 0);
    // The type alone marks the bytes as palette entries. The pixels are stored like those of a
    // grey picture, so the builder has to go by the type to leave them as they are.
    image->type = kImageTypeIndexed;
    std::vector<uint8_t> entries(60 * 40);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = static_cast<uint8_t>(i * 7);
    TmmSelectImage(image->planes[0].tmmImage);
    TmmPutPixelRect(entries.data(), 0, 0, 40, 60, 0x01);
    ImageWindowRecord window;
    window.image = image;
    const ShortRect area(5, 5, 45, 35);
    ASSERT_EQ(BuildVariationPreviewCells(&window, area), 0);
    std::vector<uint8_t> source(40 * 30);
    TmmSelectImage(image->planes[0].tmmImage);
    TmmGetPixelRect(source.data(), area.top, area.left, 30, 40, 0x01);
    std::vector<uint8_t> cell(source.size());
    for (int i : {0, 3, 6}) { // the left column of each row
        ASSERT_GE(LoadCellPixels(cell.data(), 15, i), 0);
        EXPECT_EQ(cell, source) << "cell " << i;
    }
    FreePreviewCellImage();
}

TEST_F(VariationPanelTest, APanelPrintsItsCellsAsOneSheetAndFreesIt)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    VpPanel* panel = OpenBare(image, 3, 0, ShortRect(0, 0, 96, 60));
    panel->PrintVariations(image);
    // The panel made the sheet for this one print and frees it itself. The checks that follow
    // therefore use the pixels that VpPrintImage copied.
    EXPECT_EQ(GetPreviewCellImage(), nullptr);
    ASSERT_EQ(g_vpPrinted.printed, 1);
    // Three 96 x 60 cells a panel's cell pitch apart.
    const int pitch = panel->cellRects[1].left - panel->cellRects[0].left;
    // Two pitches reach the last cell's left side, its own 96 pixels follow, and the border adds 2
    // + 2. Taking the pitch from cellRects keeps the test independent of the gap between cells.
    EXPECT_EQ(g_vpPrinted.width, 2 * pitch + 96 + 4);
    EXPECT_EQ(g_vpPrinted.height, 64);
    for (int i = 0; i < 3; ++i) {
        // Samples row 30 at 40 pixels into cell i, where the 2 is the sheet's left border. The
        // panel's painter gives 20, 40 and 60 there.
        const size_t at = (static_cast<size_t>(30) * g_vpPrinted.width + 2 + i * pitch + 40) * 3;
        EXPECT_EQ(g_vpPrinted.pixels[at], 20 * (i + 1)) << i;
    }
    EXPECT_EQ(g_vpPrinted.pixels[0], 255);
    // The image itself is untouched.
    EXPECT_EQ(Pixels(image->planes[0]), std::vector<uint8_t>(120 * 100 * 3, 90));
    EXPECT_FALSE(CanUndo(image));
}

// ---- The orientation set -------------------------------------------------------------------

TEST_F(VariationPanelTest, EachEffectGetsItsPanelCellsAndMode)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    struct Case {
        int effect, cells;
        bool onCopy;
    } const cases[] = {{2, 1, true},   {3, 1, true},   {4, 9, true},   {7, 1, true},   {8, 9, false},
                       {9, 9, false},  {10, 9, false}, {11, 9, false}, {12, 6, false}, {13, 9, false},
                       {14, 1, false}, {17, 9, false}, {18, 3, false}, {19, 1, false}, {20, 1, false},
                       {21, 3, false}, {42, 9, false}, {43, 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        OperationPanel* panel = Open(c.effect, image);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->effectId, c.effect);
        EXPECT_EQ(panel->cellCount, c.cells);
        // Effects 2, 3, 4 and 7 render on copies, while the others listed run on the picture and
        // take the change back. The starting cell follows the count: 9 gives 4, 6 gives 3, 3 gives
        // 1 and 1 gives 0.
        EXPECT_EQ(panel->renderOnCopy != 0, c.onCopy);
        EXPECT_EQ(panel->selectedCell, c.cells / 2);
    }
    EXPECT_NE(dynamic_cast<RotatePanel*>(Open(21, image)), nullptr);
    EXPECT_NE(dynamic_cast<FlipVerticalPanel*>(Open(20, image)), nullptr);
    EXPECT_NE(dynamic_cast<CellShufflePanel*>(Open(43, image)), nullptr);
}

TEST_F(VariationPanelTest, TurningByNinetyGivesTheTurnedSizeSelectionAndPixels)
{
    RegisterOrientations();
    ImageDescriptorRecord* image = Image(24, 640, 480, 200);
    // The two resolutions differ on purpose. After the turn the new width is measured at 96 and
    // the new height at 72, giving 480 x 1440 / 96 = 7200 and 640 x 1440 / 72 = 12800 twips.
    image->xResolution = 96;
    image->yResolution = 72;
    // One red pixel at (10, 20).
    const uint8_t red[3] = {255, 0, 0};
    TmmSelectImage(image->planes[0].tmmImage);
    // The arguments are top 20 and left 10, so this is the pixel at x = 10, y = 20.
    TmmPutPixelRect(red, 20, 10, 1, 1, 0x07);
    image->planes[0].selection = ShortRect(100, 50, 300, 150);
    JournalOperationRecord journal;
    journal.AttachImage(image);
    // The after pane follows the turn through the owner.
    VpPaneOwner paneOwner;
    Dialog();
    pane_ = std::make_unique<PreviewPane>(&paneOwner, ref_, kVpAfterPane, image->planes[0], true);
    pane_->SetSampleRect(ShortRect(0, 0, 64, 64));
    // Read back from the pane instead of reusing the rectangle passed in, because the expected
    // turned sample has to start from what the pane really holds.
    const ShortRect paneSample = pane_->SampleRect();
    owner_.onChange = [&](int h, int v, int angle) { pane_->ApplyOrientation(h != 0, v != 0, angle); };

    auto* panel = static_cast<RotatePanel*>(Open(21, image, ShortRect(0, 0, 64, 64)));
    EXPECT_EQ(panel->values[0], 90);
    EXPECT_EQ(panel->values[2], 270);
    ASSERT_EQ(panel->RenderCells(), 1);
    EXPECT_EQ(image->width, 640); // rendering took its turns back
    EXPECT_TRUE(panel->cellRendered[0]);
    const ShortRect first = panel->cellRects[0];
    // Activating a cell applies it and tells the owner, which passes the angle on to the pane.
    // ApplySelected alone, used for the half turn below, does not tell the owner.
    panel->ActivateCellAt(ShortPoint(static_cast<int16_t>(first.left + 5), static_cast<int16_t>(first.top + 5)));
    EXPECT_EQ(image->width, 480);
    EXPECT_EQ(image->height, 640);
    EXPECT_EQ(image->planes[0].width, 480);
    EXPECT_EQ(image->planes[0].height, 640);
    EXPECT_EQ(image->widthTwips, 480 * 1440 / 96);
    EXPECT_EQ(image->planes[0].heightTwips, 640 * 1440 / 72);
    // (l, t, r, b) turns clockwise into (H - b, l, H - t, r).
    EXPECT_EQ(VpR(image->planes[0].selection), VpR(ShortRect(480 - 150, 100, 480 - 50, 300)));
    EXPECT_EQ(image->changed, 1);
    EXPECT_EQ(owner_.lastAngle, 90);
    ShortRect turnedSample;
    // RectForOrientation wants the plane as it was before the turn. The picture has already been
    // turned, so a copy of its plane gets the old width and height back.
    ImagePlaneDescriptor oldPlane = image->planes[0];
    oldPlane.width = 640;
    oldPlane.height = 480;
    RectForOrientation(&turnedSample, paneSample, oldPlane, kOrientTurnClockwise);
    EXPECT_EQ(VpR(pane_->SampleRect()), VpR(turnedSample));
    // The red pixel (10, 20) is now at (480 - 1 - 20, 10).
    uint8_t pixel[3] = {};
    TmmSelectImage(image->planes[0].tmmImage);
    TmmGetPixelRect(pixel, 10, 459, 1, 1, 0x07);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    // One item, although three cells were rendered before: rendering is not journaled, applying
    // is.
    ASSERT_EQ(journal.GetCount(), 1);
    EXPECT_EQ(journal.GetItem(0).category, 10);
    EXPECT_EQ(journal.GetItem(0).operation, 3);
    // Undo brings back the old size.
    ShortRect changed;
    // The sizes are part of what a version restores. The half turn that follows depends on this,
    // since it starts again from 640 x 480 with the red pixel at (10, 20) and expects it at (629,
    // 459).
    ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(image->planes[0].width, 640);
    EXPECT_EQ(image->planes[0].height, 480);

    // The half turn keeps the size.
    panel->selectedCell = 1;
    panel->ApplySelected();
    EXPECT_EQ(image->planes[0].width, 640);
    TmmSelectImage(image->planes[0].tmmImage);
    TmmGetPixelRect(pixel, 480 - 1 - 20, 640 - 1 - 10, 1, 1, 0x07);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    image->journal = nullptr;
}

TEST_F(VariationPanelTest, TurnsAndMirrorsWithoutTheirObjectsChangeNothing)
{
    ImageDescriptorRecord* image = Gradient(64, 48);
    const std::vector<uint8_t> before = Pixels(image->planes[0]);
    // The orientation operations are deliberately not registered here. The picture is 64 x 48, so
    // a quarter turn that changed the sizes without moving pixels would show in the widths.
    for (int effect : {21, 19, 20}) {
        SCOPED_TRACE(effect);
        OperationPanel* panel = Open(effect, image, ShortRect(0, 0, 48, 48));
        panel->selectedCell = 0;
        panel->ApplySelected();
        EXPECT_EQ(image->width, 64);
        EXPECT_EQ(image->planes[0].width, 64);
        EXPECT_EQ(Pixels(image->planes[0]), before);
        EXPECT_FALSE(CanUndo(image));
        EXPECT_EQ(image->changed, 0);
    }
}

TEST_F(VariationPanelTest, MirroringTwiceLeavesTheMirrorStateAndPixelsAsTheyWere)
{
    RegisterOrientations();
    ImageDescriptorRecord* image = Gradient(64, 48);
    image->planes[0].selection = ShortRect(4, 6, 20, 30);
    const std::vector<uint8_t> before = Pixels(image->planes[0]);
    OperationPanel* panel = Open(19, image, ShortRect(0, 0, 48, 48));
    ASSERT_EQ(panel->RenderCells(), 1);
    const ShortRect cell = panel->cellRects[0];
    const ShortPoint inside(static_cast<int16_t>(cell.left + 3), static_cast<int16_t>(cell.top + 3));
    panel->ActivateCellAt(inside);
    EXPECT_EQ(owner_.mirroredH, 1);
    // A horizontal mirror swaps and reflects left and right: 4 and 20 become 64 - 20 = 44 and 64 -
    // 4 = 60, while top and bottom stay.
    EXPECT_EQ(VpR(image->planes[0].selection), VpR(ShortRect(64 - 20, 6, 64 - 4, 30)));
    const std::vector<uint8_t> once = Pixels(image->planes[0]);
    EXPECT_EQ(once[0], before[63 * 3]); // (0, 0) took (63, 0)
    panel->ActivateCellAt(inside);
    EXPECT_EQ(owner_.mirroredH, 0);
    EXPECT_EQ(Pixels(image->planes[0]), before);
    EXPECT_EQ(VpR(image->planes[0].selection), VpR(ShortRect(4, 6, 20, 30)));

    OperationPanel* vertical = Open(20, image, ShortRect(0, 0, 48, 48));
    vertical->ApplySelected();
    // Needed because ApplySelected does not report to the owner by itself. The horizontal state is
    // checked too, as it must stay at the 0 that the two mirrors left.
    vertical->NotifyOwner();
    EXPECT_EQ(owner_.mirroredV, 1);
    EXPECT_EQ(owner_.mirroredH, 0);
    EXPECT_EQ(Pixels(image->planes[0])[0], before[(47 * 64) * 3]);
}

TEST_F(VariationPanelTest, MoireCleanupSmoothsThroughTheImageAndJournalsTheSample)
{
    // A fine two-level pattern that the cleanup flattens.
    ImageDescriptorRecord* image = Image(24, 80, 60, 0);
    std::vector<uint8_t> bytes(80 * 60 * 3);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[(static_cast<size_t>(y) * 80 + x) * 3 + c] = static_cast<uint8_t>(((x + y) & 1) ? 120 : 124);
    TmmSelectImage(image->planes[0].tmmImage);
    TmmPutPixelRect(bytes.data(), 0, 0, 60, 80, 0x07);
    JournalOperationRecord journal;
    journal.AttachImage(image);
    auto* panel = static_cast<MoireCleanupPanel*>(Open(18, image, ShortRect(0, 0, 40, 30)));
    EXPECT_EQ(panel->values[0], 3);
    EXPECT_EQ(panel->values[2], 9);
    ASSERT_EQ(panel->RenderCells(), 1);
    // Rendering ran through the picture and took its changes back, so the pixels are the same and
    // nothing was journaled. The same cleanup through ApplySelected then changes pixels and adds
    // one item.
    EXPECT_EQ(Pixels(image->planes[0]), bytes);
    EXPECT_EQ(journal.GetCount(), 0);
    panel->ApplySelected();
    EXPECT_NE(Pixels(image->planes[0]), bytes);
    EXPECT_EQ(image->changed, 1);
    ASSERT_EQ(journal.GetCount(), 1);
    EXPECT_EQ(journal.GetItem(0).payload[0], 5);
    image->journal = nullptr;
}

// Applying smooths the whole selection, which here is neither the sample nor
// the whole picture: the journal item replayed on the picture as it was
// gives the live result byte for byte.
TEST_F(VariationPanelTest, MoireCleanupJournalReplaysTheSmoothedSelection)
{
    // Installs the handlers that let ReplayJournalItem carry out operation items.
    InstallOperationJournalReplays();
    std::vector<uint8_t> bytes(80 * 60 * 3);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[(static_cast<size_t>(y) * 80 + x) * 3 + c] = static_cast<uint8_t>(((x + y) & 1) ? 120 : 124);
    const ShortRect selection(10, 5, 70, 50); // whole journal units on both sides
    ImageDescriptorRecord* live = Image(24, 80, 60, 0);
    ImageDescriptorRecord* replayed = Image(24, 80, 60, 0);
    for (ImageDescriptorRecord* image : {live, replayed}) {
        TmmSelectImage(image->planes[0].tmmImage);
        TmmPutPixelRect(bytes.data(), 0, 0, 60, 80, 0x07);
        image->planes[0].selection = selection;
    }
    JournalOperationRecord journal;
    journal.AttachImage(live);
    auto* panel = static_cast<MoireCleanupPanel*>(Open(18, live, ShortRect(0, 0, 40, 30)));
    panel->ApplySelected();
    const std::vector<uint8_t> result = Pixels(live->planes[0]);
    ASSERT_NE(result, bytes);
    // Pixels outside the selection keep their values.
    EXPECT_EQ(result[0], bytes[0]);
    EXPECT_EQ(result[(59 * 80 + 79) * 3], bytes[(59 * 80 + 79) * 3]);
    ASSERT_EQ(journal.GetCount(), 1);
    const JournalItemInfo item = journal.GetItem(0);
    // The item has only a pointer and a size, with the bytes held by the journal, so the payload
    // is copied before the live picture is detached.
    const std::vector<uint8_t> payload(item.payload, item.payload + item.size);
    live->journal = nullptr;

    JournalOperationRecord replayJournal;
    replayJournal.AttachImage(replayed);
    // The second journal is attached but not recording, so that the replay does not write the
    // operation down again.
    replayJournal.StopRecording();
    ASSERT_EQ(ReplayJournalItem(replayed, item.target, item.category, item.operation, item.size, payload.data()), 0);
    EXPECT_EQ(Pixels(replayed->planes[0]), result);
    replayed->journal = nullptr;
}

// Escape stops the redraw of the slow panels (effects 12, 17 and 18) after
// the cell in hand; other panels draw every cell.
TEST_F(VariationPanelTest, EscapeStopsASlowPanelBetweenCells)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    VpPanel* panel = OpenBare(image, 9, 0);
    // One bare panel plays both parts with just the effect number changed, so a different result
    // can come from nothing but that number.
    for (int effect : {5, 17}) {
        SCOPED_TRACE(effect);
        panel->effectId = effect;
        painter_.runs = 0;
        vl::platform::UseManualClock(100000);
        // The clock stands still and the progress display counts as ended, so the first look for
        // Escape happens without waiting for time to pass.
        UpdateProgress(kProgressEnd, 0);
        // The key goes where the keyboard is.
        if (HWND focus = GetFocus())
            PostMessage(focus, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
        // The slow panel draws one cell, sees the key and answers 0. Effect 5 ignores the key,
        // draws its nine cells and answers 1.
        EXPECT_EQ(panel->RenderCells(), effect == 17 ? 0 : 1);
        EXPECT_EQ(painter_.runs, effect == 17 ? 1 : 9);
        vl::platform::UseRealClock();
        MSG msg;
        // Empties the message queue between the rounds. Effect 5 does not stop for its Escape, and
        // a key left waiting would be mixed with the one sent for effect 17.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

TEST_F(VariationPanelTest, TheValueChooserStepsBetweenFiveAndTen)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    auto* panel = static_cast<Command32834Panel*>(Open(17, image));
    // Steps of 5 run from 180 to 140 and steps of 10 from 200 to 120. Both have 160 at index 4, so
    // changing the step leaves the middle cell's value alone.
    const int16_t five[9] = {180, 175, 170, 165, 160, 155, 150, 145, 140};
    const int16_t ten[9] = {200, 190, 180, 170, 160, 150, 140, 130, 120};
    EXPECT_TRUE(panel->CanIncrease());
    EXPECT_FALSE(panel->CanDecrease());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(panel->values[i], five[i]) << i;
    panel->Increase();
    EXPECT_FALSE(panel->CanIncrease());
    EXPECT_TRUE(panel->CanDecrease());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(panel->values[i], ten[i]) << i;
    panel->Decrease();
    EXPECT_EQ(panel->values[0], 180);
    auto* pairs = static_cast<Command32865Panel*>(Open(12, image));
    // This panel has a fixed set of value pairs, so it can be stepped neither way.
    EXPECT_FALSE(pairs->CanIncrease());
    EXPECT_FALSE(pairs->CanDecrease());
    EXPECT_EQ(pairs->values[5][0], 1);
    EXPECT_EQ(pairs->values[5][1], 3);
}

TEST_F(VariationPanelTest, PanelsWithoutAnOperationLeaveNoVersionAndNoChangedMark)
{
    ImageDescriptorRecord* image = Gradient(120, 100);
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    // A change of the user's own stays undoable.
    ASSERT_EQ(SaveUndoRegion(image, 5100, 135, 1), 0);
    TmmSelectImage(image->planes[0].tmmImage);
    TmmFillPixelRectForDepth(0x090909u, 0, 0, 5, 5, 0x07);
    const std::vector<uint8_t> edited = Pixels(image->planes[0]);
    // No operation is registered for these effects in this test. Their cells still count as
    // rendered, because showing the sample as it is is the expected result.
    for (int effect : {10, 12, 14, 17}) {
        SCOPED_TRACE(effect);
        OperationPanel* panel = Open(effect, image);
        ASSERT_EQ(panel->RenderCells(), 1);
        // Their cells show the sample unchanged.
        for (int i = 0; i < panel->cellCount; ++i)
            EXPECT_TRUE(panel->cellRendered[i]) << i;
        EXPECT_EQ(Pixels(image->planes[0]), edited);
        panel->ApplySelected();
        EXPECT_EQ(image->changed, 0);
        EXPECT_EQ(Pixels(image->planes[0]), edited);
    }
    ShortRect changed;
    // A single step back must reach the original. If one of the four panels had saved a version
    // while rendering or applying, this step would land on the edited pixels instead.
    ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0]), original);
    EXPECT_FALSE(CanUndo(image));
}

// Pencil Sketch and Outline have no operation: on a picture larger than the
// tiled memory's budget every cell shows the sample square of the picture
// as it is (at 1:1, since the sample is one cell wide), not an empty cell
// and not the whole picture; the picture keeps its pixels and gets no undo
// step.
TEST_F(VariationPanelTest, CellsWithoutAnOperationShowTheSampleOfALargePicture)
{
    // The picture would take 144,000,000 bytes at once, so it is written in bands of 40 rows,
    // 960,000 bytes each. 6000 is a multiple of 40, so the last band is complete.
    constexpr int W = 8000, H = 6000, band = 40;
    ImageDescriptorRecord* image = Image(24, W, H, 0);
    // The first two bytes repeat every 256 pixels, so the third adds the coarse position. The
    // sample's corner (5000, 3000) gives 5000 mod 256 = 136, 9000 mod 256 = 40 and 8000 >> 5 =
    // 250.
    auto pixel = [](int x, int y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y * 3);
        p[2] = static_cast<uint8_t>((x + y) >> 5);
    };
    std::vector<uint8_t> rows(static_cast<size_t>(W) * band * 3);
    for (int top = 0; top < H; top += band) {
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < W; ++x)
                pixel(x, top + y, rows.data() + (static_cast<size_t>(y) * W + x) * 3);
        ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        ASSERT_EQ(TmmPutPixelRect(rows.data(), top, 0, band, W, 0x07), kTmmOk);
    }
    // The picture does not fit the budget: pages went to the spill file.
    int spilled = 0;
    for (uint16_t used : TmmGetStatusBlock()->spillSlotsUsed)
        spilled += used;
    // Makes sure the test really covers a picture that does not fit; with a larger budget the rest
    // would pass without trying the spill file.
    ASSERT_GT(spilled, 0);

    const ShortRect sample(5000, 3000, 5096, 3096);
    for (int effect : {10, 14}) {
        SCOPED_TRACE(effect);
        OperationPanel* panel = Open(effect, image, sample);
        panel->effectId = effect;
        ASSERT_EQ(panel->RenderCells(), 1);
        EXPECT_EQ(panel->workPlane.width, 96);
        EXPECT_EQ(panel->workPlane.height, 96);
        for (int i = 0; i < panel->cellCount; ++i) {
            ASSERT_TRUE(panel->cellRendered[i]) << i;
            const ShortRect& cell = panel->cellRects[i];
            for (const auto& [dx, dy] : {std::pair{0, 0}, {95, 95}, {48, 17}, {3, 90}, {77, 50}}) {
                uint8_t p[3];
                pixel(sample.left + dx, sample.top + dy, p);
                // The 96 x 96 sample fills the cell at 1:1, so an offset in the cell is the same
                // offset in the sample. The points include two opposite corners, which a shifted
                // or scaled drawing would miss.
                EXPECT_EQ(ScreenPixel(cell.left + dx, cell.top + dy), RGB(p[0], p[1], p[2]))
                    << "cell " << i << " at " << dx << "," << dy;
            }
        }
        EXPECT_FALSE(CanUndo(image));
        EXPECT_EQ(image->changed, 0);
    }
    uint8_t corner[3], expected[3];
    ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    ASSERT_EQ(TmmGetPixelRect(corner, 3000, 5000, 1, 1, 0x07), kTmmOk);
    pixel(5000, 3000, expected);
    EXPECT_EQ(std::vector<uint8_t>(corner, corner + 3), std::vector<uint8_t>(expected, expected + 3));
}

// ---- Quick fixes -------------------------------------------------------------------------------

TEST_F(VariationPanelTest, TheLookupTablesOfTheQuickFixes)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    // The one table of a panel's cell block.
    auto table = [](OperationPanel* panel, int cell) {
        // Takes the parameter block a cell would send to its operation and reads it as a look-up
        // table. The panel must be a quick-fix panel whose block has exactly this size, because
        // the cast is not checked at run time.
        uint8_t bytes[kQuickFixBlockBytes];
        const size_t size = static_cast<QuickFixPanel*>(panel)->CellBlock(cell, true, bytes);
        LookupTableBlock block;
        EXPECT_EQ(size, sizeof block);
        std::memcpy(&block, bytes, sizeof block);
        EXPECT_EQ(block.kind, 1);
        return std::vector<uint8_t>(block.tables[0], block.tables[0] + 256);
    };
    OperationPanel* posterize = Open(4, image);
    const std::vector<uint8_t> two = table(posterize, 8);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(two[v], v < 128 ? 0 : 255) << v;
    // Sixteen levels are 255 / 15 = 17 apart and change every 16 inputs: 15 still gives 0, 16
    // gives 17, 239 gives 14 x 17 = 238 and 240 gives 255.
    const std::vector<uint8_t> sixteen = table(posterize, 0);
    EXPECT_EQ(sixteen[15], 0);
    EXPECT_EQ(sixteen[16], 17);
    EXPECT_EQ(sixteen[239], 238);
    EXPECT_EQ(sixteen[240], 255);
    // With three levels the steps fall at 85 and 170, and the middle output is 127.5 rounded up to
    // 128. Input 255 has to stay in the top level rather than begin a fourth.
    const std::vector<uint8_t> three = table(posterize, 7);
    EXPECT_EQ(three[84], 0);
    EXPECT_EQ(three[85], 128);
    EXPECT_EQ(three[169], 128);
    EXPECT_EQ(three[170], 255);
    EXPECT_EQ(three[255], 255);
    // The table rises by two a step and falls again: 64 gives 128, 128 reaches the top at 255, and
    // 255 is back at 0. The sorted check covers entries 0 to 128, the rising half with its peak.
    const std::vector<uint8_t> tent = table(Open(3, image), 0);
    EXPECT_EQ(tent[0], 0);
    EXPECT_EQ(tent[64], 128);
    EXPECT_EQ(tent[128], 255);
    EXPECT_EQ(tent[255], 0);
    EXPECT_TRUE(std::is_sorted(tent.begin(), tent.begin() + 129));
    const std::vector<uint8_t> negative = table(Open(2, image), 0);
    EXPECT_EQ(negative[0], 255);
    EXPECT_EQ(negative[200], 55);
}

TEST_F(VariationPanelTest, PosterizeCellEightThresholdsTheImageAtOneHundredTwentyEight)
{
    RemapOperation remap;
    app_.registry.Add(&remap, -1, 33351);
    ImageDescriptorRecord* image = Gradient(120, 100);
    const std::vector<uint8_t> before = Pixels(image->planes[0]);
    OperationPanel* panel = Open(4, image, ShortRect(0, 0, 96, 80));
    ASSERT_EQ(panel->RenderCells(), 1);
    EXPECT_EQ(Pixels(image->planes[0]), before);
    panel->selectedCell = 8;
    panel->ApplySelected();
    const std::vector<uint8_t> after = Pixels(image->planes[0]);
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], before[i] < 128 ? 0 : 255) << i;
    EXPECT_EQ(image->changed, 1);
    // The negative of the negative is the image.
    OperationPanel* invert = Open(2, image);
    // Applied twice, 255 - (255 - v) gives v again for each byte, so the thresholded picture must
    // come back unchanged.
    invert->ApplySelected();
    invert->ApplySelected();
    EXPECT_EQ(Pixels(image->planes[0]), after);
    // Takes the local remap operation out of the registry before it goes out of scope.
    app_.registry.FreeNodes();
}

TEST_F(VariationPanelTest, QuickFixBlocksReachTheirOperations)
{
    ImageDescriptorRecord* image = Image(24, 256, 300, 90); // smaller side 256
    // The numbers are the command id and the size of the parameter block to keep. The short ones
    // hold one int16_t, which the amount helper below reads back.
    Register(33204, 2);
    Register(33198, 2);
    Register(33179, 2);
    Register(33188, 2);
    Register(33196, sizeof(EdgeValuesBlock));
    Register(33191, sizeof(EmbossParameters));
    // Brown tone paints: applying it changes the picture.
    Register(33224, 0, 7);
    Open(9, image)->RenderCells();
    auto amount = [](const RecordedPanelRun& run) {
        int16_t v;
        std::memcpy(&v, run.block.data(), sizeof v);
        return v;
    };
    ASSERT_EQ(ops_[33204]->runs.size(), 9u);
    EXPECT_EQ(amount(ops_[33204]->runs[0]), 1);
    EXPECT_EQ(amount(ops_[33204]->runs[8]), 13);
    Open(43, image)->RenderCells();
    // Adding half the divisor rounds to the nearest whole number: 64 x 128 x 75 is 614400, plus
    // 51200 makes 665600, and divided by 102400 that gives 6.
    EXPECT_EQ(amount(ops_[33179]->runs[8]), (64 * 128 * 75 + 51200) / 102400);
    Open(13, image)->RenderCells();
    ASSERT_EQ(ops_[33196]->runs.size(), 9u);
    EdgeValuesBlock edges;
    std::memcpy(&edges, ops_[33196]->runs[6].block.data(), sizeof edges);
    EXPECT_EQ(edges.first, 8);
    EXPECT_EQ(edges.second, 1);
    EXPECT_EQ(edges.value, 7);
    EXPECT_EQ(edges.last, 1);
    Open(8, image)->RenderCells();
    ASSERT_EQ(ops_[33191]->runs.size(), 9u);
    EmbossParameters expected;
    SetupEmbossKernel(&expected, 3, 100, 50, -135);
    EXPECT_EQ(std::memcmp(ops_[33191]->runs[1].block.data(), &expected, sizeof expected), 0);
    // Brown tone runs with no block; applying marks the image and keeps the
    // applied flags.
    OperationPanel* brown = Open(7, image);
    // This panel was applied without being rendered, so the one recorded run is the real one. It
    // goes to the picture itself and keeps the save-undo flag.
    brown->ApplySelected();
    ASSERT_EQ(ops_[33224]->runs.size(), 1u);
    EXPECT_TRUE(ops_[33224]->runs[0].block.empty());
    EXPECT_EQ(ops_[33224]->runs[0].image, image);
    EXPECT_NE(ops_[33224]->runs[0].flags & kOperationSaveUndo, 0);
    EXPECT_EQ(image->changed, 1);
}

// Every variation of every new panel with the program's own operations
// (VL_PANEL_SCREENSHOT names PNG files for a look at the rendered panels)
// behind it: each renders into its cell, and applying it changes the
// picture under undo (one step back brings the picture back), and marks
// the image changed. The first cells of the cell filters and the zigzag have an
// amount of 1 on a picture this small, which their operations refuse: those
// apply nothing.
TEST_F(VariationPanelTest, EveryVariationRendersAndAppliesUndoably)
{
    RegisterOrientations();
    RemapOperation remap;
    BrownToneOperation brown;
    EmbossCommand emboss;
    MosaicFilter mosaic;
    ZigzagFilter zigzag;
    SobelEdgesFilter edges;
    CellRotateFilter cellRotate;
    CellShuffleFilter cellShuffle;
    app_.registry.Add(&remap, -1, 33351);
    app_.registry.Add(&brown, -1, 33224);
    app_.registry.Add(&emboss, 32811, 33191);
    app_.registry.Add(&mosaic, -1, 33204);
    app_.registry.Add(&zigzag, 32814, 33188);
    app_.registry.Add(&edges, -1, 33196);
    app_.registry.Add(&cellRotate, 33061, 33198);
    app_.registry.Add(&cellShuffle, -1, 33179);
    ImageDescriptorRecord* image = TexturedPicture();
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    for (int effect : {2, 3, 4, 7, 8, 9, 11, 13, 18, 19, 20, 21, 42, 43}) {
        OperationPanel* panel = Open(effect, image, ShortRect(60, 40, 150, 120));
        ASSERT_NE(panel, nullptr) << effect;
        ASSERT_EQ(panel->RenderCells(), 1) << effect;
        // Most of these panels render through the picture, so after nine cells it must again be
        // byte for byte what it was, or the apply checks below would start from a wrong picture.
        EXPECT_EQ(Pixels(image->planes[0]), original) << effect;
        if (const char* path = std::getenv("VL_PANEL_SCREENSHOT"))
            vl::platform::SaveScreenPng((std::string(path) + "-" + std::to_string(effect) + ".png").c_str());
        for (int i = 0; i < panel->cellCount; ++i) {
            SCOPED_TRACE(testing::Message() << "effect " << effect << " cell " << i);
            EXPECT_TRUE(panel->cellRendered[i]);
            // Cleared before each apply, since the mark from the cell before would otherwise hide
            // one that was not set.
            image->changed = 0;
            panel->selectedCell = static_cast<int16_t>(i);
            panel->ApplySelected();
            if (i == 0 && (effect == 9 || effect == 11 || effect == 42 || effect == 43)) {
                // Their operations refuse an amount of 1: nothing is
                // applied, marked or left to undo.
                EXPECT_EQ(Pixels(image->planes[0]), original);
                EXPECT_EQ(image->changed, 0);
                EXPECT_FALSE(CanUndo(image));
                continue;
            }
            EXPECT_EQ(image->changed, 1);
            EXPECT_NE(Pixels(image->planes[0]), original);
            ShortRect changed;
            ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
            // After a turn this shows that undo brought back the size as well, before the pixels
            // are compared.
            EXPECT_EQ(image->planes[0].width, 200);
            EXPECT_EQ(Pixels(image->planes[0]), original);
            // An operation that saves its own version as well leaves an
            // unchanged one behind it (the edit dialog commits them as one
            // step); going back through it changes nothing.
            while (CanUndo(image))
                ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
            EXPECT_EQ(Pixels(image->planes[0]), original);
            // The turns and mirrors moved the selection with the picture.
            image->planes[0].selection = ShortRect(0, 0, 200, 160);
        }
    }
    // The filters above are locals, so the registry must let go of them before the test returns.
    app_.registry.FreeNodes();
}

// A cell whose operation refuses the picture (the brown tone on a grey
// one) changes no pixel: applying it, as OK does with the middle cell,
// leaves the picture unmarked, with no undo step that gives back nothing
// and no journal item of a tone that was never put on.
TEST_F(VariationPanelTest, ACellWhoseOperationRefusesThePictureAppliesNothing)
{
    BrownToneOperation brown;
    app_.registry.Add(&brown, -1, 33224);
    ImageDescriptorRecord* grey = Image(8, 120, 100, 77);
    JournalOperationRecord journal;
    journal.AttachImage(grey);
    const std::vector<uint8_t> before = Pixels(grey->planes[0]);
    OperationPanel* panel = Open(7, grey, ShortRect(0, 0, 120, 100));
    ASSERT_NE(panel, nullptr);
    grey->changed = 0;
    panel->selectedCell = static_cast<int16_t>(panel->cellCount / 2);
    panel->ApplySelected();
    EXPECT_EQ(Pixels(grey->planes[0]), before);
    EXPECT_EQ(grey->changed, 0);
    EXPECT_FALSE(CanUndo(grey));
    // Redo is checked as well, because a version saved for the refused run and then undone would
    // still be there as a newer one.
    EXPECT_FALSE(CanRedo(grey));
    EXPECT_EQ(journal.GetCount(), 0);
    grey->journal = nullptr;
    app_.registry.FreeNodes();
}

// The panels of the other effects with the program's operations behind
// them: every cell renders, applying marks the image and one step back
// brings the picture back. A panel's neutral cells (no brightness change,
// the plain copy of the blur choice) may leave the picture as it is: those
// apply nothing, so the picture is not marked and has no step to undo; the
// others change it.
TEST_F(VariationPanelTest, TheOtherEffectPanelsRenderAndApplyEveryVariation)
{
    RemapOperation remap;
    SharpenSoftenFilter sharpen;
    BlurFilter blur;
    MotionBlurFilter motion;
    SquishDistortion squish;
    StretchDistortion stretch;
    ModeFilter mode;
    app_.registry.Add(&remap, -1, 33351);
    app_.registry.Add(&sharpen, -1, 33226);
    app_.registry.Add(&blur, 32817, 33178);
    app_.registry.Add(&motion, -1, 33195);
    app_.registry.Add(&squish, 33052, 33187);
    app_.registry.Add(&stretch, 33055, 33193);
    app_.registry.Add(&mode, 33053, 33189);
    ImageDescriptorRecord* image = TexturedPicture();
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    for (int effect : {0, 1, 5, 6, 24, 25, 26, 31, 34, 36, 38, 40, 41, 44}) {
        OperationPanel* panel = Open(effect, image, ShortRect(60, 40, 150, 120));
        ASSERT_NE(panel, nullptr) << effect;
        ASSERT_EQ(panel->RenderCells(), 1) << effect;
        EXPECT_EQ(Pixels(image->planes[0]), original) << effect;
        int unchanged = 0;
        for (int i = 0; i < panel->cellCount; ++i) {
            SCOPED_TRACE(testing::Message() << "effect " << effect << " cell " << i);
            EXPECT_TRUE(panel->cellRendered[i]);
            image->changed = 0;
            panel->selectedCell = static_cast<int16_t>(i);
            panel->ApplySelected();
            // Whether a cell is neutral is decided from the pixels, not from a list. An unchanged
            // picture must then be unmarked and have no version in either direction, and the
            // number of such cells is limited below.
            if (Pixels(image->planes[0]) == original) {
                ++unchanged;
                EXPECT_EQ(image->changed, 0);
                EXPECT_FALSE(CanUndo(image));
                EXPECT_FALSE(CanRedo(image));
                continue;
            }
            EXPECT_EQ(image->changed, 1);
            ShortRect changed;
            ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
            EXPECT_EQ(Pixels(image->planes[0]), original);
            while (CanUndo(image))
                ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
        }
        // The brightness and contrast panels' middle rows hold no change at
        // their first level.
        EXPECT_LE(unchanged, effect == 41 || effect == 44 ? 3 : 1) << effect;
    }
    app_.registry.FreeNodes();
}

} // namespace
