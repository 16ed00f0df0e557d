// The effect panels on a real dialog with a test command registry: recording
// operations stand under the command ids the panels run, so the tests see
// every block a panel hands over, the flags it runs with and the image it
// names. Cell values and controls per effect, the cell layouts, blocks to
// the byte, empty cells for commands without objects and for unreadable
// texture pictures, rendering through the image without a trace, and
// applying under undo.
#include "operations/panels/EffectPanels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/CommandRegistry.h"
#include "model/ImagingAppServices.h"
#include "operations/filters/PaperTexture.h"
#include "platform/testsupport/TempFolder.h"
#include "model/UndoStore.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "operations/filters/AreaFilterOperation.h"
#include "operations/filters/BlurFilter.h"
#include "operations/filters/EmbossCommand.h"
#include "operations/filters/RadialDistortion.h"
#include "operations/filters/SharpenSoftenFilter.h"
#include "operations/filters/WindowFilterOperation.h"
#include "operations/tests/RecordingPanelOperation.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Folders.h"
#include "platform/win/Presenter.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// The dialog template is loaded from the library vl_effect_templates.so, which SetUp hands to the
// dialog kit. Item 16717 is the grid item that Open binds and gives to CreateEffectPanel.
constexpr int16_t kPanelTemplate = 4901;
constexpr int16_t kPanelGridItem = 16717;

// The panels find their operations through the registry this application object serves. The
// registry is filled with raw pointers: the operations belong to the fixture's ops_ map or to
// locals of a test, so its nodes are freed before those objects go.
class PanelTestApp : public CWinApp, public ImagingAppServices {
public:
    PanelTestApp() : CWinApp("Velluna") {}
    CommandRegistry* GetCommandRegistry() override { return &registry; }
    CommandRegistry registry;
};

// PanelDialogInit is handed over as a plain function and can carry no state, so the binding work
// reaches it through this global. Open fills it just before creating the dialog and TearDown
// empties it.
std::function<void(WindowRef)> g_panelBind;
void PanelDialogInit()
{
    // The reference is built from the dialog currently being initialised, so the binding happens
    // during creation, before Open makes a panel on the item.
    if (g_panelBind)
        g_panelBind(MakeDialogRef(GetCurrentDialogIndex()));
}

// Zero is the "go on" answer of the codec frame's cancel question. Together with the empty
// progress function it lets texture files be read with no progress window.
int PanelNeverCancels() { return 0; }
void PanelIgnoresProgress(int) {}

// Counts the notifications a panel sends its owner. The test of the double click compares the
// count before and after, so notifications from earlier steps do not matter.
class PanelRecordingOwner : public OperationPanelOwner {
public:
    void OnImageChanged(int, int, int) override { ++changes; }
    int changes = 0;
};

// A small 24-bit BMP of one colour (rows bottom up, blue first).
void WritePanelBmp(const std::string& path, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    // BMP rows are padded to a multiple of four bytes: 16 pixels give 48 and stay 48, while 5
    // pixels would give 15 and become 16.
    const int rowBytes = (w * 3 + 3) & ~3;
    // 54 is the 14-byte file header plus the 40-byte info header; there is no palette at 24 bits.
    // A 16 x 12 picture takes 54 + 48 * 12 = 630 bytes.
    const uint32_t size = 54 + static_cast<uint32_t>(rowBytes * h);
    std::vector<uint8_t> f(size, 0);
    // BMP numbers are little-endian, so the low byte goes first whatever the byte order of the
    // machine.
    auto put16 = [&](size_t at, uint32_t v) {
        f[at] = static_cast<uint8_t>(v);
        f[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    // The buffer starts as zeros, so the fields not written here, such as compression at offset 30
    // (0 is uncompressed) and the palette counts, are already right. The positive height at offset
    // 22 means rows run bottom up.
    f[0] = 'B';
    f[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, static_cast<uint32_t>(rowBytes * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f.data() + 54 + y * rowBytes + x * 3;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), size);
}

// Stands for a filter the user cancels part way through applying: it saves
// its own undo version as the real operations do, writes the top rows of its
// rectangle and answers as a cancelled filter does, either leaving the rows
// (the row and window filters) or having switched back itself (the
// distortions).
class CancelledPanelOperation : public ImageOperation {
public:
    explicit CancelledPanelOperation(bool switchesBack) : switchesBack_(switchesBack) {}
    int16_t RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor* destination,
                        const ShortRect* destRect) override
    {
        // The undo version is saved before the first pixel is written, since it must hold the
        // picture as it was. If saving fails the operation answers that it did not run, and the
        // picture has not been touched.
        if ((flags & kOperationSaveUndo) != 0 && destImage != nullptr &&
            SaveUndoRegion(destImage, 0, 135, 1) != 0)
            return kOperationNotRun;
        // Without a rectangle of its own the run covers the destination plane's selection.
        const ShortRect r = destRect != nullptr ? *destRect : destination->selection;
        TmmSelectImage(destination->tmmImage);
        // Half the height is filled with white: of 100 rows, 50 are overwritten and 50 keep the
        // old picture. That leaves a visibly half-done state on the grey 60 picture the test uses.
        TmmFillPixelRectForDepth(0xFFFFFF, r.top, r.left, static_cast<int16_t>((r.bottom - r.top) / 2),
                                 static_cast<int16_t>(r.right - r.left), 0x07);
        // Here the half-written rows and the saved version are both left behind, so putting the
        // picture back falls to the panel.
        if (!switchesBack_)
            return kStatusAlreadyReported;
        // The other kind of cancel goes back to the older version itself, which turns the
        // half-done picture into a version that could be redone. The panel then has to get rid of
        // that one.
        ShortRect changed;
        SwitchUndoVersion(destImage, &changed, kUndoToOlder);
        return kOperationUndone;
    }

private:
    bool switchesBack_;
};

// Sets up engine memory, a screen, the dialog templates and recording operations for each test. A
// test makes a picture with Image, gets a panel with Open, drives it, and then reads the recorded
// runs through Op, the plane through Pixels or the dialog's pixels from the screen. The dialog is
// shared by the panels of one test; the panel is replaced at every Open.
class EffectPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Engine memory comes first because images and panels are made on top of it, and its spill
        // files lie in the test's own temporary folder.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 1024);
        ASSERT_TRUE(memory_->Started());
        // The library has to be loaded before InitDialogKit, which is given its handle to find
        // dialog templates in. TearDown detaches the kit before freeing it.
        templates_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_effect_templates.so").c_str());
        ASSERT_NE(templates_, nullptr);
        InitDialogKit(templates_, "Velluna");
        ASSERT_TRUE(screen_.Open());
        owner_ = screen_.OpenOwner("Main", 20, 20, 800, 600);
        // Applying a cell runs with the show-progress flag; suppression keeps a progress window
        // from coming up over the dialog whose pixels are read. TearDown lifts it again.
        SetProgressSuppressed(1);
        // Texture pictures are read through the codec frame.
        InstallCodecFrame();
        // The codec frame is given a pointer, so the record is static and outlives SetUp. TearDown
        // sets the pointer back to null.
        static const CodecFrameProgress quiet{PanelNeverCancels, PanelIgnoresProgress};
        SetCodecFrameProgress(&quiet);
        // Lookup tables (kind and three tables), the sharpen block (with its
        // padding), texturize, the choice, a variant pair, amount with plane,
        // motion blur.
        Register(33351, sizeof(LookupTableBlock));
        Register(33226, sizeof(SharpenSoftenBlock));
        Register(33197, sizeof(TexturizeBlock));
        // The choice of the blur panel is a bare 16-bit number, so its block is two bytes and has
        // no struct.
        Register(33178, 2);
        Register(33189, sizeof(VariantPairBlock));
        Register(33187, sizeof(AmountWithPlaneBlock));
        Register(33193, sizeof(AmountWithPlaneBlock));
        Register(33195, sizeof(MotionBlurBlock));
    }
    void TearDown() override
    {
        // The panel goes first, while the dialog and the image it was made on still exist.
        panel_.reset();
        // A test may have named one of its own images as the emboss texture. The setting is
        // cleared before the loop below frees that image.
        SetEmbossTextureImage(nullptr);
        AbandonOpenedImage();
        SetCodecFrameProgress(nullptr);
        g_panelBind = nullptr;
        // A test that opened no panel has no dialog record to close.
        if (ref_ != 0)
            CloseDialogRecord(ref_);
        SetProgressSuppressed(0);
        // Failures the UI driver gathered while pumping messages fail the test here, even if its
        // own checks passed.
        EXPECT_TRUE(ui_.Failures().empty());
        screen_.Close();
        vl::platform::test::ResetWindowSystem();
        InitDialogKit(nullptr, "");
        FreeLibrary(templates_);
        // Images are freed while the engine memory still stands; resetting memory_ first would
        // pull it from under them.
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        memory_.reset();
        ResetProgress();
    }
    // Puts a recording operation under a command id. The byte count is the size of the block the
    // panel is expected to hand over, and paint is the value the operation writes into its
    // destination; with the default of -1 the picture comes through unchanged.
    RecordingPanelOperation* Register(int32_t id, size_t bytes, int paint = -1)
    {
        auto op = std::make_unique<RecordingPanelOperation>(bytes, paint);
        RecordingPanelOperation* raw = op.get();
        // The registry takes two ids per operation, with -1 in the place not used. The recorders
        // stand under the first id, while the real filters further down carry the panel's command
        // id as the second.
        app_.registry.Add(raw, id, -1);
        // The map owns the operation and the registry holds the raw pointer. Tests that register
        // an id anew therefore call FreeNodes and clear the map first, so no node points to a
        // destroyed object.
        ops_[id] = std::move(op);
        return raw;
    }
    // Throws std::out_of_range for an id that was not registered or was cleared away, which fails
    // the test instead of adding an empty entry.
    RecordingPanelOperation* Op(int32_t id) { return ops_.at(id).get(); }
    // Makes a filled picture with 3 channels at 24 bits, 4 at 32 and 1 otherwise. It is kept in
    // images_ and freed in TearDown, so tests must not free it themselves.
    ImageDescriptorRecord* Image(int depth, int width, int height, uint8_t value)
    {
        ImageDescriptorRecord* image =
            MakeFilledImage(depth, depth == 24 ? 3 : (depth == 32 ? 4 : 1), width, height, value);
        images_.push_back(image);
        // Applying works on the plane's selection, so it is set to the whole picture. A run on a
        // 120 x 100 picture then reports 120 and 100 as its right and bottom edges.
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        return image;
    }
    // Opens the dialog and makes the effect's panel on its grid item.
    OperationPanel* Open(int effectId, ImageDescriptorRecord* image, ShortRect sample = ShortRect(10, 10, 74, 74))
    {
        // The dialog is created once per test and kept for later calls; ref_ stays 0 until then.
        if (ref_ == 0) {
            // The host binds the grid as a user-drawn item.
            g_panelBind = [](WindowRef ref) {
                BindUserItem(ref, kPanelGridItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            };
            ref_ = OpenDialogRecord(0, kPanelTemplate, PanelDialogInit);
            HWND window = nullptr;
            CreateModelessDialog(ref_, kPanelTemplate, &window, 1);
            dialog_ = window;
            // The messages of the new window are worked off before a panel draws on it, so a late
            // background paint cannot cover the cells.
            ui_.PumpUntilIdle();
        }
        // The new panel is made before reset deletes the old one, so for a moment both exist. A
        // pointer from an earlier Open is dead once this line is done, which is why the tests
        // fetch a fresh one for each effect.
        panel_.reset(CreateEffectPanel(effectId, &owner, ref_, kPanelGridItem, image, sample));
        return panel_.get();
    }
    // Reads a recorded block back as the struct the operation would see. T has to be trivially
    // copyable, as the bytes are copied straight into it.
    template <typename T>
    static T BlockAs(const RecordedPanelRun& run)
    {
        T value;
        EXPECT_EQ(run.block.size(), sizeof(T));
        // A block shorter than T is not read past its end; the size check above has already
        // recorded the failure, and the rest of the value is then without meaning.
        std::memcpy(&value, run.block.data(), std::min(sizeof(T), run.block.size()));
        return value;
    }
    // Returns the plane's pixels tightly packed, row by row from the top, so two pictures can be
    // compared with a single ==. It serves 24-bit and 8-bit planes.
    static std::vector<uint8_t> Pixels(const ImagePlaneDescriptor& plane)
    {
        const int bytes = plane.depth / 8;
        std::vector<uint8_t> out(static_cast<size_t>(plane.width) * plane.height * bytes);
        TmmSelectImage(plane.tmmImage);
        // The last argument has one bit per channel: 0x07 reads three interleaved channels, 0x01 a
        // single one. The pixel calls work on the image selected just before.
        TmmGetPixelRect(out.data(), 0, 0, plane.height, plane.width, bytes == 3 ? 0x07 : 0x01);
        return out;
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the engine
    // memory that spills into it.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    PanelTestApp app_;
    // Owns the recording operations; the registry in app_ refers to them by raw pointer.
    std::map<int32_t, std::unique_ptr<RecordingPanelOperation>> ops_;
    std::vector<ImageDescriptorRecord*> images_;
    vl::platform::test::UiDriver ui_;
    HMODULE templates_ = nullptr;
    vl::test::EngineScreen screen_;
    HWND owner_ = nullptr;
    HWND dialog_ = nullptr;
    WindowRef ref_ = 0;
    PanelRecordingOwner owner;
    std::unique_ptr<OperationPanel> panel_;
};

// Checks the state a panel has before anything is pressed. Apart from effect 5, which starts on
// cell 0, the selected cell is half the cell count: 9 gives 4, 7 gives 3, 6 gives 3, 3 gives 1,
// and 8 gives 4.
TEST_F(EffectPanelTest, EachEffectGetsItsClassCellsModeAndFirstValues)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 128);
    // The columns follow the fields: effect, cell count, whether cells render on a copy, ring
    // layout, first selected cell, then whether More and Less are open. Effects 5, 6 and 26 render
    // through the image itself, and 33 and 40 use the ring.
    struct Case {
        int effect;
        int cells;
        bool onCopy;
        bool ring;
        int selected;
        bool more, less;
    } const cases[] = {
        {0, 9, true, false, 4, true, false},   {1, 7, true, false, 3, true, true},
        {5, 9, false, false, 0, false, false}, {6, 9, false, false, 4, false, false},
        {24, 7, true, false, 3, false, false}, {25, 9, true, false, 4, true, true},
        {26, 9, false, false, 4, false, false}, {27, 9, true, false, 4, false, true},
        {28, 9, true, false, 4, false, false}, {29, 6, true, false, 3, true, true},
        {30, 6, true, false, 3, true, true},   {31, 9, true, false, 4, true, true},
        {32, 3, true, false, 1, false, false}, {33, 8, true, true, 4, true, true},
        {34, 9, true, false, 4, true, true},   {35, 9, true, false, 4, false, true},
        {36, 6, true, false, 3, true, true},   {37, 6, true, false, 3, true, true},
        {38, 9, true, false, 4, true, true},   {39, 3, true, false, 1, false, false},
        {40, 8, true, true, 4, false, true},   {41, 9, true, false, 4, true, false},
        {44, 9, true, false, 4, true, false},  {45, 9, true, false, 4, false, false},
        {46, 9, true, false, 4, false, false}, {47, 9, true, false, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        OperationPanel* panel = Open(c.effect, image);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->effectId, c.effect);
        EXPECT_EQ(panel->cellCount, c.cells);
        EXPECT_EQ(panel->renderOnCopy != 0, c.onCopy);
        EXPECT_EQ(panel->ringLayout != 0, c.ring);
        EXPECT_EQ(panel->selectedCell, c.selected);
        EXPECT_EQ(panel->CanIncrease(), c.more);
        EXPECT_EQ(panel->CanDecrease(), c.less);
    }
    // Ids without a panel give null, which also empties panel_, so nothing may be used from the
    // last panel of the loop above.
    for (int other : {15, 16, 22, 23, 48})
        EXPECT_EQ(Open(other, image), nullptr) << other;
}

TEST_F(EffectPanelTest, BrightnessAndContrastCellsFollowTheLevelAndItsControls)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 128);
    auto* panel = static_cast<BrightnessContrastPanel*>(Open(0, image));
    EXPECT_EQ(panel->level, 15);
    // The step of 4 is the level scaled down: 15 * 32 / 100 is 4.8, cut to 4. Brightness changes
    // along the columns and contrast down the rows, so cell 4 is the unchanged picture.
    const int16_t b15[9] = {-4, 0, 4, -4, 0, 4, -4, 0, 4};
    const int16_t c15[9] = {-4, -4, -4, 0, 0, 0, 4, 4, 4};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(panel->brightness[i], b15[i]) << i;
        EXPECT_EQ(panel->contrast[i], c15[i]) << i;
    }
    panel->Increase();
    EXPECT_EQ(panel->level, 30);
    EXPECT_EQ(panel->brightness[2], 9); // 30 x 32 / 100
    // Steps count from level 45 in units of 15: step 2 gives 75, the upper end, and 75 * 32 / 100
    // is 24 for the last cell. Step -3 would reach 0 and stops at 15, the lower end.
    panel->SetStep(2);
    EXPECT_EQ(panel->level, 75);
    EXPECT_FALSE(panel->CanIncrease());
    EXPECT_EQ(panel->contrast[8], 24);
    panel->SetStep(-3);
    EXPECT_EQ(panel->level, 15);
    panel->SetStep(0);
    EXPECT_EQ(panel->level, 45);
    panel->Decrease();
    EXPECT_EQ(panel->level, 30);

    auto* brightness = static_cast<BrightnessContrastPanel*>(Open(44, image));
    // One quantity is spread over nine cells here. At the first level the values equal half the
    // distance from the centre cell, cut toward zero: cell 1 is -3 / 2 = -1 and cell 3 is -1 / 2 =
    // 0, so the three middle cells look alike.
    const int16_t expected[9] = {-2, -1, -1, 0, 0, 0, 1, 1, 2};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(brightness->brightness[i], expected[i]) << i;
        EXPECT_EQ(brightness->contrast[i], 0) << i;
    }
    auto* contrast = static_cast<BrightnessContrastPanel*>(Open(41, image));
    // Effect 41 keeps the contrast rows of the combined panel with brightness held at 0, so the
    // three cells of a row are equal.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(contrast->brightness[i], 0);
        EXPECT_EQ(contrast->contrast[i], c15[i]);
    }
}

// For each kind of panel the test checks how More and Less move the level, where they stop and
// what the cells hold afterwards. A panel may also move its centre to the selected cell before
// stepping.
TEST_F(EffectPanelTest, MoreAndLessStepTheLevelsOfEachPanel)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 128);
    auto* balance = static_cast<ColorBalancePanel*>(Open(1, image));
    std::vector<int> levels;
    // More adds 10 at a press. The loop ends because CanIncrease turns false at 53, so a panel
    // that did not stop there would hang or fail the comparison.
    while (balance->CanIncrease()) {
        balance->Increase();
        levels.push_back(balance->level);
    }
    EXPECT_EQ(levels, (std::vector<int>{23, 33, 43, 53}));
    balance->SetStep(-1);
    EXPECT_EQ(balance->level, 20);
    int shifts[3];
    balance->CellShifts(2, shifts); // red down, blue up
    EXPECT_EQ(shifts[0], -20);
    EXPECT_EQ(shifts[1], 0);
    EXPECT_EQ(shifts[2], 20);

    auto* texturize = static_cast<TexturizePanel*>(Open(27, image));
    // A centre of 95 cannot hold nine cells ten apart. RecomputeCells puts it back to 40, and the
    // cells then run from 0 to 80.
    texturize->centre = 95;
    texturize->RecomputeCells();
    EXPECT_EQ(texturize->centre, 40);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(texturize->amounts[i], 10 * i) << i;
    // Cell 6 shows 60, and pressing Less takes the selected cell's value as the new centre, halves
    // the level and selects the middle again. The level goes 10, 5, 2, 1 by integer division and
    // stops at 1.
    texturize->selectedCell = 6;
    texturize->Decrease(); // centre 60, level 5
    EXPECT_EQ(texturize->level, 5);
    EXPECT_EQ(texturize->centre, 60);
    EXPECT_EQ(texturize->selectedCell, 4);
    texturize->Decrease();
    EXPECT_EQ(texturize->level, 2);
    texturize->Decrease();
    EXPECT_EQ(texturize->level, 1);
    EXPECT_FALSE(texturize->CanDecrease());

    auto* distortion = static_cast<DistortionPanel*>(Open(34, image));
    EXPECT_EQ(distortion->level, 3);
    EXPECT_EQ(distortion->centre, 30);
    // Cell 6 is two steps of 3 above the centre of 30, hence 36. With the new step of 10 the first
    // cell would be 36 - 40 = -4, so the centre is moved up to 40 and the cells run from 0 to 80.
    distortion->selectedCell = 6;
    distortion->Increase(); // centre 36, level 10, corrected to 40
    EXPECT_EQ(distortion->level, 10);
    EXPECT_EQ(distortion->centre, 40);
    EXPECT_EQ(distortion->selectedCell, 4);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(distortion->Amount(i), 10 * i) << i;
    EXPECT_FALSE(distortion->CanIncrease());

    // The option counts against the buttons here: Less raises it from 1 to 2, and the first cell's
    // value follows. SetStep names the option directly.
    auto* values = static_cast<Command33353Panel*>(Open(35, image));
    EXPECT_EQ(values->Value(0), 1);
    values->Decrease();
    EXPECT_EQ(values->option, 2);
    EXPECT_EQ(values->Value(0), 2);
    EXPECT_TRUE(values->CanIncrease());
    values->SetStep(1);
    EXPECT_EQ(values->option, 1);

    // The level also runs against the buttons: two presses of Less take it from 1 to 3 and More
    // brings it back to 2. SetStep(40) is held at 10, and there it is Less that is closed.
    auto* motion = static_cast<MotionBlurPanel*>(Open(40, image));
    motion->Decrease();
    motion->Decrease();
    EXPECT_EQ(motion->level, 3);
    motion->Increase();
    EXPECT_EQ(motion->level, 2);
    motion->SetStep(40);
    EXPECT_EQ(motion->level, 10);
    EXPECT_FALSE(motion->CanDecrease());

    auto* variants = static_cast<SixVariantPanel*>(Open(36, image));
    // Starting at option 3, three presses reach 6. The loop offers five and asks CanIncrease
    // before each, so it also proves that the panel stops at 6.
    for (int i = 0; i < 5; ++i)
        if (variants->CanIncrease())
            variants->Increase();
    EXPECT_EQ(variants->option, 6);
}

// The layout is read back from the rectangles: the row sizes are counted from the cells in index
// order, and each cell must be 96 pixels square.
TEST_F(EffectPanelTest, CellsAreLaidOutByCountOrAsARing)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 128);
    struct Case {
        int effect;
        std::vector<int> rowSizes;
    } const cases[] = {{0, {3, 3, 3}}, {1, {2, 3, 2}}, {36, {3, 3}}, {39, {3}}, {40, {3, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        OperationPanel* panel = Open(c.effect, image);
        std::vector<int> rows;
        int lastTop = -1;
        for (int i = 0; i < panel->cellCount; ++i) {
            const ShortRect& r = panel->cellRects[i];
            EXPECT_EQ(r.right - r.left, 96);
            EXPECT_EQ(r.bottom - r.top, 96);
            // A change of the top edge starts a new row, which works because cells are numbered
            // row by row. For the ring this gives 3, 2 and 3.
            if (r.top != lastTop) {
                rows.push_back(0);
                lastTop = r.top;
            }
            ++rows.back();
        }
        EXPECT_EQ(rows, c.rowSizes);
    }
    // The ring leaves the centre free: cell 4 sits where a third column would.
    OperationPanel* ring = Open(40, image);
    EXPECT_EQ(ring->cellRects[3].left, ring->cellRects[0].left);
    EXPECT_EQ(ring->cellRects[4].left, ring->cellRects[2].left);
    EXPECT_EQ(ring->cellRects[5].left, ring->cellRects[0].left);
}

// Renders one panel after another and compares what the recorders got with blocks worked out here.
// Panels that share a command id share a recorder too, so its runs are cleared between them.
TEST_F(EffectPanelTest, BlocksReachTheRegisteredOperationsByteForByte)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 128);
    // Brightness and contrast: kind 1 and the table of each cell.
    Open(0, image)->RenderCells();
    ASSERT_EQ(Op(33351)->runs.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const RecordedPanelRun& run = Op(33351)->runs[i];
        const LookupTableBlock block = BlockAs<LookupTableBlock>(run);
        EXPECT_EQ(block.kind, 1);
        uint8_t table[256];
        // The expected table is built with the engine's own function, starting from the identity
        // ramp. Cell 5 has column 2 and row 1, so it gets brightness 4 and contrast 0; cell 7 gets
        // 0 and 4.
        FillIdentityRamp(table, 0, 255);
        BuildBrightnessContrastTable(table, (i % 3 - 1) * 4, (i / 3 - 1) * 4);
        EXPECT_EQ(std::memcmp(block.tables[0], table, 256), 0) << i;
        // Rendering a cell must not save undo, show progress or refresh, and it names no image: it
        // works on the cell's own copy. Applying does the opposite on all these points.
        EXPECT_EQ(run.flags & (kOperationSaveUndo | kOperationShowProgress | kOperationRefreshWhenDone), 0);
        EXPECT_EQ(run.image, nullptr);
        EXPECT_EQ(run.destRect.right, 96); // the cell image: the 64 x 64 sample scaled to 96
    }
    // Brightness 4 and contrast 0 add 16; contrast 4 steepens by 3/2.
    const LookupTableBlock brighter = BlockAs<LookupTableBlock>(Op(33351)->runs[5]);
    // 100 + 16 is 116, and 250 + 16 is 266, which is held at 255.
    EXPECT_EQ(brighter.tables[0][100], 116);
    EXPECT_EQ(brighter.tables[0][250], 255);
    const LookupTableBlock steeper = BlockAs<LookupTableBlock>(Op(33351)->runs[7]);
    // Contrast turns about 127, which stays put. 147 is 20 above it and becomes 127 + 30 = 157,
    // while 0 would come to 127 - 190 and is held at 0.
    EXPECT_EQ(steeper.tables[0][127], 127);
    EXPECT_EQ(steeper.tables[0][147], 157);
    EXPECT_EQ(steeper.tables[0][0], 0);

    // Sharpen: kind 3 on RGB, 1 on four channels; amounts; mode 0.
    Open(6, image)->RenderCells();
    ASSERT_EQ(Op(33226)->runs.size(), 9u);
    const int16_t sharpenAmounts[9] = {10, 20, 30, 40, 50, 60, 70, 85, 100};
    for (int i = 0; i < 9; ++i) {
        const SharpenSoftenBlock block = BlockAs<SharpenSoftenBlock>(Op(33226)->runs[i]);
        EXPECT_EQ(block.kind, 3);
        EXPECT_EQ(block.zero, 0);
        EXPECT_EQ(block.amount, sharpenAmounts[i]);
        EXPECT_EQ(block.mode, 0);
    }
    auto* sharpen = static_cast<SharpenPanel*>(panel_.get());
    // A copy of the plane descriptor with another depth is enough, since CellBlock chooses the
    // kind from the depth and no pixels are read.
    ImagePlaneDescriptor fourChannels = image->planes[0];
    fourChannels.depth = 32;
    EXPECT_EQ(sharpen->CellBlock(0, fourChannels).kind, 1);
    // Soften: kind 3 always, amounts -10 .. -90, mode 2; commit with mode 3.
    Op(33226)->runs.clear();
    Open(26, image)->RenderCells();
    ASSERT_EQ(Op(33226)->runs.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const SharpenSoftenBlock block = BlockAs<SharpenSoftenBlock>(Op(33226)->runs[i]);
        EXPECT_EQ(block.kind, 3);
        EXPECT_EQ(block.amount, -10 * (i + 1));
        EXPECT_EQ(block.mode, 2);
    }
    EXPECT_EQ(static_cast<SharpenPanel*>(panel_.get())->commitMode, 3);
    // Effect 31 goes to the same operation as the two panels before it, so the old runs are
    // removed to make index 0 its first cell again.
    Op(33226)->runs.clear();
    Open(31, image)->RenderCells();
    ASSERT_EQ(Op(33226)->runs.size(), 9u);
    EXPECT_EQ(BlockAs<SharpenSoftenBlock>(Op(33226)->runs[7]).amount, -32);
    EXPECT_EQ(BlockAs<SharpenSoftenBlock>(Op(33226)->runs[8]).amount, -100);
    EXPECT_EQ(BlockAs<SharpenSoftenBlock>(Op(33226)->runs[8]).mode, 1);

    // Variant pairs: cell + 1 and the option.
    Open(36, image)->RenderCells();
    ASSERT_EQ(Op(33189)->runs.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const VariantPairBlock block = BlockAs<VariantPairBlock>(Op(33189)->runs[i]);
        EXPECT_EQ(block.cell, i + 1);
        EXPECT_EQ(block.option, 3);
    }
    // Distortion: the destination plane and the amount.
    Open(38, image)->RenderCells();
    ASSERT_EQ(Op(33193)->runs.size(), 9u);
    // The centre is 30 and the step 3, so the outer cells are 30 - 4 * 3 = 18 and 30 + 4 * 3 = 42.
    EXPECT_EQ(BlockAs<AmountWithPlaneBlock>(Op(33193)->runs[0]).amount, 18);
    EXPECT_EQ(BlockAs<AmountWithPlaneBlock>(Op(33193)->runs[8]).amount, 42);
    EXPECT_NE(BlockAs<AmountWithPlaneBlock>(Op(33193)->runs[8]).plane, nullptr);
    // Motion blur: level, then the cell as 32 bits.
    Open(40, image)->RenderCells();
    ASSERT_EQ(Op(33195)->runs.size(), 8u);
    // The cell number counts from 0 here, unlike the variant pairs, where it counts from 1.
    EXPECT_EQ(BlockAs<MotionBlurBlock>(Op(33195)->runs[5]).level, 1);
    EXPECT_EQ(BlockAs<MotionBlurBlock>(Op(33195)->runs[5]).cell, 5);
    // Blur through the image: the choice is the cell number.
    Open(5, image)->RenderCells();
    ASSERT_EQ(Op(33178)->runs.size(), 9u);
    EXPECT_EQ(BlockAs<int16_t>(Op(33178)->runs[7]), 7);
}

TEST_F(EffectPanelTest, ColourBalanceTintAndToneCurveTables)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 128);
    auto* balance = static_cast<ColorBalancePanel*>(Open(1, image));
    // Cell 3 is the middle of the seven and shifts nothing, so its three tables map every value to
    // itself.
    const LookupTableBlock none = balance->CellBlock(3);
    EXPECT_EQ(none.kind, 3);
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(none.tables[c][v], v);
    // A raised channel is checked in the middle of the range, where it must grow, and at 255,
    // which must stay the end. The green table stays the identity, as this cell moves red alone.
    const LookupTableBlock redUp = balance->CellBlock(4);
    EXPECT_GT(redUp.tables[0][128], 128);
    EXPECT_EQ(redUp.tables[0][255], 255);
    EXPECT_EQ(redUp.tables[1][128], 128);
    const LookupTableBlock greenDown = balance->CellBlock(6);
    EXPECT_LT(greenDown.tables[1][128], 128);

    auto* tint = static_cast<TintPanel*>(Open(24, image));
    const LookupTableBlock green = tint->CellBlock(0);
    EXPECT_EQ(green.kind, 64);
    // The entries probed in the first two tables come from the tint and not from the index: 120 *
    // 251 / 359 is 83 and 33 * 255 / 100 is 84. The third table passes its index through, so 77
    // stays 77.
    EXPECT_EQ(green.tables[0][17], 120 * 251 / 359);
    EXPECT_EQ(green.tables[1][200], 33 * 255 / 100);
    EXPECT_EQ(green.tables[2][77], 77);
    // The middle cell has 0 in the second table, which is the untinted one of the panel.
    EXPECT_EQ(tint->CellBlock(3).tables[1][0], 0);

    auto* curve = static_cast<ToneCurvePanel*>(Open(25, image));
    const LookupTableBlock centre = curve->CellBlock(4);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(centre.tables[0][v], v);
    EXPECT_GT(curve->CellBlock(5).tables[0][64], 64); // shadows lifted
    EXPECT_LT(curve->CellBlock(1).tables[0][192], 192); // highlights lowered
}

// The registry has nothing under the command ids of these effects. RenderCells still succeeds with
// 1, the cells are marked as not rendered, and applying leaves the picture alone.
TEST_F(EffectPanelTest, CommandsWithoutObjectsLeaveTheirCellsEmptyAndApplyNothing)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 90);
    for (int effect : {28, 29, 30, 32, 35, 37, 33}) {
        SCOPED_TRACE(effect);
        OperationPanel* panel = Open(effect, image);
        EXPECT_EQ(panel->RenderCells(), 1);
        for (int i = 0; i < panel->cellCount; ++i)
            EXPECT_FALSE(panel->cellRendered[i]) << i;
        const std::vector<uint8_t> before = Pixels(image->planes[0]);
        panel->ApplySelected();
        EXPECT_EQ(Pixels(image->planes[0]), before);
    }
    // An empty cell shows the face colour; a rendered one the picture.
    OperationPanel* empty = Open(28, image);
    empty->RenderCells();
    const ShortRect c = empty->cellRects[0];
    HDC dc = GetDC(dialog_);
    EXPECT_EQ(GetPixel(dc, (c.left + c.right) / 2, (c.top + c.bottom) / 2), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(dialog_, dc);
    // The recorder for effect 36 does not paint, so the middle of its cell shows the picture's own
    // grey of 90.
    OperationPanel* full = Open(36, image);
    full->RenderCells();
    EXPECT_TRUE(full->cellRendered[0]);
    dc = GetDC(dialog_);
    const ShortRect d = full->cellRects[0];
    EXPECT_EQ(GetPixel(dc, (d.left + d.right) / 2, (d.top + d.bottom) / 2), RGB(90, 90, 90));
    ReleaseDC(dialog_, dc);
}

// Effects 5, 6 and 26 run their operation on the image itself and take it back after each cell.
// The test demands the same bytes afterwards and no leftover version in the undo store.
TEST_F(EffectPanelTest, PanelsRenderedThroughTheImageLeaveItBitIdentical)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 0);
    std::vector<uint8_t> bytes(120 * 100 * 3);
    // Neighbouring bytes differ by 7, wrapping at 256, so a shifted row or a wrong byte shows up,
    // which a picture of one colour could hide.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    TmmSelectImage(image->planes[0].tmmImage);
    TmmPutPixelRect(bytes.data(), 0, 0, 100, 120, 0x07);
    // The operations paint what they are given, so a trace would show.
    app_.registry.FreeNodes(); // the operations are the test's own
    ops_.clear();
    // With paint 250 the operation really writes into the sample rectangle. A recorder that did
    // not paint would pass even if the panel restored nothing.
    Register(33226, sizeof(SharpenSoftenBlock), 250);
    Register(33178, 2, 250);
    for (int effect : {5, 6, 26}) {
        SCOPED_TRACE(effect);
        OperationPanel* panel = Open(effect, image, ShortRect(20, 10, 84, 74));
        ASSERT_EQ(panel->RenderCells(), 1);
        EXPECT_EQ(Pixels(image->planes[0]), bytes);
        // No version is left to redo into.
        ShortRect changed;
        // -1 is the answer when there is no newer version to switch to. A version left over from
        // rendering would let the user redo into a cell's preview.
        EXPECT_EQ(SwitchUndoVersion(image, &changed, kRedoToNewer), -1);
        for (int i = 0; i < panel->cellCount; ++i)
            EXPECT_TRUE(panel->cellRendered[i]) << i;
    }
    // Each cell ran on the sample rectangle of the image itself.
    for (const RecordedPanelRun& run : Op(33226)->runs) {
        EXPECT_EQ(run.destRect.left, 20);
        EXPECT_EQ(run.destRect.bottom, 74);
    }
}

// The blur and sharpen panels with the real filters: on a step from 60 to
// 200 the copy cell keeps (nearly) two greys, the 5 x 5 box cell shows many
// between them, and the strongest sharpen cell greys beyond them; the picture stays
// as it was.
TEST_F(EffectPanelTest, BlurAndSharpenPanelsRenderTheRealFiltersIntoTheirCells)
{
    // The step lies at column 60, inside the sample from 30 to 94, so it falls near the middle of
    // each cell.
    ImageDescriptorRecord* image = Image(24, 120, 100, 60);
    std::vector<uint8_t> bytes(120 * 100 * 3, 60);
    for (int y = 0; y < 100; ++y)
        for (int x = 60; x < 120; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[(static_cast<size_t>(y) * 120 + x) * 3 + c] = 200;
    TmmSelectImage(image->planes[0].tmmImage);
    TmmPutPixelRect(bytes.data(), 0, 0, 100, 120, 0x07);
    // The nodes go before the operations they point to; then the real filters take over the same
    // command ids.
    app_.registry.FreeNodes();
    ops_.clear();
    BlurFilter blur;
    SharpenSoftenFilter sharpen;
    app_.registry.Add(&blur, 32817, 33178);
    app_.registry.Add(&sharpen, -1, 33226);
    // The greys along the middle row of a cell as drawn.
    auto greys = [this](const ShortRect& cell) {
        std::vector<int> seen;
        HDC dc = GetDC(dialog_);
        const int y = (cell.top + cell.bottom) / 2;
        for (int x = cell.left + 2; x < cell.right - 2; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y);
            EXPECT_EQ(GetRValue(pixel), GetBValue(pixel)) << x;
            seen.push_back(GetRValue(pixel));
        }
        ReleaseDC(dialog_, dc);
        // Sorted and without repeats, the list gives the number of greys by its size, the darkest
        // by front and the brightest by back.
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        return seen;
    };
    OperationPanel* blurPanel = Open(5, image, ShortRect(30, 10, 94, 74));
    ASSERT_EQ(blurPanel->RenderCells(), 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(blurPanel->cellRendered[i]) << i;
    EXPECT_EQ(Pixels(image->planes[0]), bytes);
    // The thumbnail's scaling blends the samples at the step itself.
    const std::vector<int> copied = greys(blurPanel->cellRects[0]);
    EXPECT_LE(copied.size(), 4u);
    const std::vector<int> boxed = greys(blurPanel->cellRects[8]);
    EXPECT_GT(boxed.size(), copied.size() + 2);
    // An average of values from 60 to 200 cannot leave that range, so the blur must keep both ends
    // and add greys between them.
    EXPECT_EQ(boxed.front(), 60);
    EXPECT_EQ(boxed.back(), 200);

    OperationPanel* sharpenPanel = Open(6, image, ShortRect(30, 10, 94, 74));
    ASSERT_EQ(sharpenPanel->RenderCells(), 1);
    EXPECT_EQ(Pixels(image->planes[0]), bytes);
    const std::vector<int> pushed = greys(sharpenPanel->cellRects[8]);
    // Sharpening overshoots on both sides of an edge, so the dark side falls below 60 and the
    // bright side rises above 200.
    EXPECT_LT(pushed.front(), 60);
    EXPECT_GT(pushed.back(), 200);
    // The two filters are locals of this test, so the registry lets go of them before they are
    // destroyed.
    app_.registry.FreeNodes();
}

// A CMYK picture's cells show the picture in its colours. The thumbnail
// was made with one channel's layout, which the transform refuses on a
// four-channel plane: every cell then put up "could not be transformed"
// and stayed white.
std::vector<std::pair<int16_t, int16_t>> g_panelReports;
// The report hook is a plain function, so the codes are gathered in a global list that the test
// empties before it starts.
void RecordPanelReport(int16_t code, int16_t detail) { g_panelReports.emplace_back(code, detail); }

TEST_F(EffectPanelTest, CellsOfACmykPictureShowItsColoursWithoutAReport)
{
    const int w = 120, h = 100;
    ImageDescriptorRecord* image = Image(32, w, h, 0);
    // The depth of 32 gives the picture four channels; the type is what says they are to be read
    // as inks.
    image->type = kImageTypeFourChannel;
    // Magenta and yellow ink in full, no cyan or black: red.
    std::vector<uint8_t> inks(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < inks.size(); i += 4) {
        inks[i] = 0;
        inks[i + 1] = 255;
        inks[i + 2] = 255;
        inks[i + 3] = 0;
    }
    TmmSelectImage(image->planes[0].tmmImage);
    // 0x0F selects four channels, so the buffer holds the inks pixel by pixel in the order cyan,
    // magenta, yellow, black.
    TmmPutPixelRect(inks.data(), 0, 0, h, w, 0x0F);
    g_panelReports.clear();
    SetReportErrorCodeHandler(RecordPanelReport);
    OperationPanel* panel = Open(0, image);
    ASSERT_EQ(panel->RenderCells(), 1);
    SetReportErrorCodeHandler(nullptr);
    // The text after the check is evaluated just when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(g_panelReports.empty()) << g_panelReports.front().first << " " << g_panelReports.front().second;
    EXPECT_EQ(panel->workPlane.depth, 32);
    HDC dc = GetDC(dialog_);
    for (int i = 0; i < panel->cellCount; ++i) {
        const ShortRect& cell = panel->cellRects[i];
        ASSERT_TRUE(panel->cellRendered[i]) << i;
        // The recorder leaves the pixels alone, so whatever colour appears comes from the
        // conversion to the screen: full magenta and yellow give pure red.
        EXPECT_EQ(GetPixel(dc, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2), RGB(255, 0, 0)) << i;
    }
    ReleaseDC(dialog_, dc);
}

// The motion blur, oil paint, squish and stretch panels with the real
// filters behind them, on a picture of black and white squares: every cell
// shows the filter's work (greys between the squares for the blur, the
// squares moved for the distortions) while the picture stays as it was, and
// applying a cell changes the picture under undo. VL_PANEL_SCREENSHOT names
// a PNG file for a look at the rendered panels.
TEST_F(EffectPanelTest, MotionBlurOilPaintAndDistortionPanelsRenderTheRealFilters)
{
    const int w = 120, h = 100;
    ImageDescriptorRecord* image = Image(24, w, h, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[(static_cast<size_t>(y) * w + x) * 3 + c] = ((x / 8 + y / 8) % 2 != 0) ? 250 : 10;
    TmmSelectImage(image->planes[0].tmmImage);
    TmmPutPixelRect(bytes.data(), 0, 0, h, w, 0x07);
    app_.registry.FreeNodes();
    ops_.clear();
    MotionBlurFilter blur;
    ModeFilter oilPaint;
    SquishDistortion squish;
    StretchDistortion stretch;
    app_.registry.Add(&blur, -1, 33195);
    app_.registry.Add(&oilPaint, 33053, 33189);
    app_.registry.Add(&squish, 33052, 33187);
    app_.registry.Add(&stretch, 33055, 33193);
    // The cell as drawn, one sample per pixel (red).
    auto cellReds = [this](const ShortRect& cell) {
        std::vector<int> reds;
        HDC dc = GetDC(dialog_);
        for (int y = cell.top + 3; y < cell.bottom - 3; ++y)
            for (int x = cell.left + 3; x < cell.right - 3; ++x)
                reds.push_back(GetRValue(GetPixel(dc, x, y)));
        ReleaseDC(dialog_, dc);
        return reds;
    };
    // The source holds 10 and 250, so a value between 40 and 220 can come only from mixing the
    // two.
    auto middling = [](const std::vector<int>& reds) {
        return std::count_if(reds.begin(), reds.end(), [](int r) { return r > 40 && r < 220; });
    };
    const ShortRect sample(20, 10, 84, 74);
    for (int effect : {40, 36, 34, 38}) {
        SCOPED_TRACE(effect);
        OperationPanel* panel = Open(effect, image, sample);
        ASSERT_EQ(panel->RenderCells(), 1);
        EXPECT_EQ(Pixels(image->planes[0]), bytes);
        std::vector<std::vector<int>> cells;
        for (int i = 0; i < panel->cellCount; ++i) {
            ASSERT_TRUE(panel->cellRendered[i]) << i;
            cells.push_back(cellReds(panel->cellRects[i]));
        }
        if (effect == 40) {
            // Smears in eight directions: greys between the squares, and
            // no two directions alike.
            for (int i = 0; i < panel->cellCount; ++i)
                EXPECT_GT(middling(cells[i]), 200) << i;
            EXPECT_NE(cells[0], cells[1]);
            EXPECT_NE(cells[1], cells[2]);
        } else {
            // Distinct cells: the amounts (or windows) differ.
            EXPECT_NE(cells.front(), cells.back());
        }
        if (const char* path = std::getenv("VL_PANEL_SCREENSHOT")) {
            // Pending paint messages are handled first, so the saved picture shows the finished
            // panel. The effect number is added to the name, giving for example "name-40.png".
            ui_.PumpUntilIdle();
            vl::platform::SaveScreenPng((std::string(path) + "-" + std::to_string(effect) + ".png").c_str());
        }
    }
    // Applying the stretch's centre cell: a new version read from the old.
    OperationPanel* panel = Open(38, image, sample);
    ASSERT_EQ(panel->RenderCells(), 1);
    panel->ApplySelected();
    // Rendering left the picture alone, so the changed mark must come from ApplySelected. One
    // switch back has to bring the original pixels, which shows that a single version was added.
    EXPECT_EQ(image->changed, 1);
    EXPECT_NE(Pixels(image->planes[0]), bytes);
    ShortRect changed;
    ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0]), bytes);
    app_.registry.FreeNodes();
}

// Follows one apply from the click to the undo: the selected cell's block must reach the operation
// together with the image, its selection and the undo, progress and refresh flags.
TEST_F(EffectPanelTest, ApplyingSavesUndoRunsOnTheSelectionAndReselectsTheCentre)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 60);
    app_.registry.FreeNodes(); // the operations are the test's own
    ops_.clear();
    Register(33351, sizeof(LookupTableBlock), 200);
    OperationPanel* panel = Open(0, image);
    const std::vector<uint8_t> before = Pixels(image->planes[0]);
    const ShortRect first = panel->cellRects[0];
    // SelectCellAt answers 1 when the selection moves and 0 when it does not, as at the second
    // click in the same cell.
    EXPECT_EQ(panel->SelectCellAt(ShortPoint(static_cast<int16_t>(first.left + 5), static_cast<int16_t>(first.top + 5))),
              1);
    EXPECT_EQ(panel->selectedCell, 0);
    EXPECT_EQ(panel->SelectCellAt(ShortPoint(static_cast<int16_t>(first.left + 6), first.top)), 0);
    panel->ApplySelected();
    ASSERT_EQ(Op(33351)->runs.size(), 1u);
    const RecordedPanelRun& run = Op(33351)->runs[0];
    EXPECT_EQ(run.image, image);
    EXPECT_EQ(run.flags & (kOperationSaveUndo | kOperationShowProgress | kOperationRefreshWhenDone),
              kOperationSaveUndo | kOperationShowProgress | kOperationRefreshWhenDone);
    EXPECT_EQ(run.destRect.right, 120); // the image's selection, not the sample
    EXPECT_EQ(run.destRect.bottom, 100);
    // Brightness -4, contrast -4: slope 112 >> 2 = 28; (-27 x 28) >> 5 = -24; -24 - 16 + 127.
    EXPECT_EQ(BlockAs<LookupTableBlock>(run).tables[0][100], 87);
    // After applying, the picture has become what the centre cell stands for, so the selection
    // goes back there.
    EXPECT_EQ(panel->selectedCell, 4);
    EXPECT_EQ(image->changed, 1);
    EXPECT_NE(Pixels(image->planes[0]), before);
    ShortRect changed;
    ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0]), before);
    // A double click applies and tells the owner.
    const int notified = owner.changes;
    panel->ActivateCellAt(ShortPoint(static_cast<int16_t>(first.left + 5), static_cast<int16_t>(first.top + 5)));
    EXPECT_EQ(owner.changes, notified + 1);
    EXPECT_EQ(Op(33351)->runs.size(), 2u);
}

// A run cancelled part way (or failing) applies nothing: the picture is as
// it was, not marked changed, and neither Undo nor Redo leads to a
// half-done version.
TEST_F(EffectPanelTest, ACancelledApplyLeavesThePictureUnchangedAndNothingToRedo)
{
    // Both ways of cancelling must end in the same state. A new picture each time keeps the undo
    // history of the first round out of the second.
    for (bool switchesBack : {false, true}) {
        SCOPED_TRACE(switchesBack ? "the operation switched back" : "the rows stayed written");
        ImageDescriptorRecord* image = Image(24, 120, 100, 60);
        app_.registry.FreeNodes();
        ops_.clear();
        CancelledPanelOperation cancelled(switchesBack);
        app_.registry.Add(&cancelled, -1, 33351);
        OperationPanel* panel = Open(0, image);
        const std::vector<uint8_t> before = Pixels(image->planes[0]);
        panel->selectedCell = 0;
        panel->ApplySelected();
        EXPECT_EQ(Pixels(image->planes[0]), before);
        EXPECT_EQ(image->changed, 0);
        EXPECT_FALSE(CanRedo(image));
        EXPECT_FALSE(CanUndo(image));
        // The panel and the registry's node go before the operation does, as it lives only for
        // this round of the loop.
        panel_.reset();
        app_.registry.FreeNodes();
    }
}

TEST_F(EffectPanelTest, AnUnreadableTexturePictureLeavesItsCellEmptyWhileTheOthersRender)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 128);
    auto* panel = static_cast<TexturePicturePanel*>(Open(39, image));
    ASSERT_EQ(panel->cellCount, 3);
    // The file list is replaced before rendering, so the test depends on its own pictures and not
    // on shipped ones. The different widths, 16 and 8, tell later which file a run received.
    panel->files[0] = folder_.Path("one.bmp");
    panel->files[1] = folder_.Path("missing.bmp");
    panel->files[2] = folder_.Path("three.bmp");
    WritePanelBmp(panel->files[0], 16, 12, 200, 100, 50);
    WritePanelBmp(panel->files[2], 8, 8, 10, 20, 30);
    ASSERT_EQ(panel->RenderCells(), 1);
    EXPECT_TRUE(panel->cellRendered[0]);
    EXPECT_FALSE(panel->cellRendered[1]);
    EXPECT_TRUE(panel->cellRendered[2]);
    // The middle cell hands over no block, so the second run recorded is that of the third cell.
    ASSERT_EQ(Op(33197)->runs.size(), 2u);
    const TexturizeBlock block = BlockAs<TexturizeBlock>(Op(33197)->runs[0]);
    ASSERT_NE(block.texture, nullptr);
    EXPECT_EQ(block.texture->width, 16);
    EXPECT_EQ(block.progressText, 5330);
    EXPECT_EQ(block.relief[0], -57);
    EXPECT_EQ(block.relief[255], 57);
    EXPECT_EQ(BlockAs<TexturizeBlock>(Op(33197)->runs[1]).texture->width, 8);

    // The texturize panel: relief by the cell's amount, inverted on request;
    // a texture that fails to load keeps the previous one.
    auto* texturize = static_cast<TexturizePanel*>(Open(27, image));
    ASSERT_TRUE(texturize->LoadTexture(folder_.Path("one.bmp")));
    // The pointer itself is compared below: a failed load must neither free the present texture
    // nor put null in its place.
    ImageDescriptorRecord* loaded = texturize->texture;
    EXPECT_FALSE(texturize->LoadTexture(folder_.Path("missing.bmp")));
    EXPECT_EQ(texturize->texture, loaded);
    texturize->centre = 95;
    texturize->RecomputeCells();
    // The centre of 95 was corrected to 40, so cell 8 has 40 + 4 * 10 = 80.
    TexturizeBlock relief = texturize->CellBlock(8); // amount 80
    EXPECT_EQ(relief.texture, loaded);
    EXPECT_EQ(relief.progressText, 5315);
    // The relief is measured from 127: 255 lies 128 above and gives 102, and 0 lies 127 below and
    // gives -101, both cut toward zero.
    EXPECT_EQ(relief.relief[255], 128 * 80 / 100);
    EXPECT_EQ(relief.relief[0], -127 * 80 / 100);
    texturize->ToggleOption();
    relief = texturize->CellBlock(8);
    // The option mirrors the table and does not merely change its sign: entry 0 becomes 102, where
    // a negated -101 would give 101.
    EXPECT_EQ(relief.relief[0], 128 * 80 / 100);
}

TEST_F(EffectPanelTest, TheEmbossedTextureCellsCarryTheAngles)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 128);
    auto* panel = static_cast<EmbossedTexturePanel*>(Open(33, image));
    // The angles follow the places in the ring: 135 at the top left, 90 above, 0 at the right and
    // -90 below the free centre.
    const int angles[8] = {135, 90, 45, 180, 0, -135, -90, -45};
    for (int i = 0; i < 8; ++i) {
        EmbossParameters expected;
        SetupEmbossKernel(&expected, 3, 100, 50, angles[i]);
        const EmbossParameters record = panel->CellEmboss(i);
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0) << i;
    }
    EXPECT_EQ(panel->amount, 50);
    // A step names the amount directly and is held at 100, where More closes.
    panel->SetStep(150);
    EXPECT_EQ(panel->amount, 100);
    EXPECT_FALSE(panel->CanIncrease());
}

} // namespace

namespace {

// Every texture name the panels ask for is a picture shipped beside the
// program that the texture loader reads.
TEST_F(EffectPanelTest, EveryNamedTexturePictureIsShippedAndReadable)
{
    HMODULE resources = vl::test::LoadProgramResources();
    ASSERT_NE(resources, nullptr);
    InitEngineServices(resources, "Velluna", "");
    // The texture folder is looked up beside the built program, so the test needs this variable
    // set and fails without it.
    const char* bin = std::getenv("VL_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    std::vector<unsigned> ids = {838, 839, 20104, 20105, 20106};
    // The range includes both ends and adds 24 ids to the five above, which makes 29 pictures.
    for (unsigned id = 20115; id <= 20138; ++id)
        ids.push_back(id);
    for (unsigned id : ids) {
        char name[64] = "";
        // A length of 0 means the string is missing; the loop stops there, before a path is built
        // from an empty name.
        ASSERT_GT(LoadResourceString(id, name, sizeof name), 0) << id;
        const std::string path = std::string(bin) + "/TEXTURES/" + name;
        ImageDescriptorRecord* picture = LoadTexturePicture(path);
        ASSERT_NE(picture, nullptr) << path;
        EXPECT_EQ(picture->width, 64) << path;
        EXPECT_EQ(picture->height, 64) << path;
        // The loader hands the picture over to its caller, so it is freed here and not through
        // images_.
        FreeImage(picture);
    }
    // The services let go of the resource library before it is unloaded.
    InitEngineServices(nullptr, "Velluna", "");
    FreeLibrary(resources);
}

} // namespace

namespace {

// The embossed-texture cells: the texture wraps under the window, is
// embossed at the cell's angle and goes to 33186 with its relief.
TEST_F(EffectPanelTest, EmbossedTextureCellsEmbossTheWrappedTextureAtTheirAngles)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 128);
    // Without a paper picture beside the tests the paper grain is flat, and
    // the cells emboss that.
    RecordingPanelOperation* relief = Register(33186, sizeof(TexturizeBlock));
    auto emboss = std::make_unique<EmbossCommand>();
    app_.registry.Add(emboss.get(), 32811, 33191);
    OperationPanel* flat = Open(33, image);
    EXPECT_EQ(flat->RenderCells(), 1);
    EXPECT_EQ(relief->runs.size(), 8u);

    const int w = 30, h = 20;
    ImageDescriptorRecord* texture = Image(8, w, h, 0);
    std::vector<uint8_t> t(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t[y * w + x] = static_cast<uint8_t>((x * 37 + y * y * 11) & 0xFF);
    // The sides of 30 and 20 are smaller than a cell and unequal, so wrapping is put to work and
    // swapped sides would be noticed.
    TmmSelectImage(texture->planes[0].tmmImage);
    TmmPutPixelRect(t.data(), 0, 0, h, w, 0x01);
    // The texture still belongs to images_. TearDown clears this setting before it frees the
    // image.
    SetEmbossTextureImage(texture);

    std::vector<std::vector<uint8_t>> textures;
    // The pixels are copied out while the operation runs, as the block carries just a pointer to
    // the texture. A failing ASSERT leaves this function alone, so the count of textures is
    // checked again outside.
    relief->onRun = [&](const std::vector<uint8_t>& block) {
        TexturizeBlock b;
        std::memcpy(&b, block.data(), sizeof b);
        ASSERT_NE(b.texture, nullptr);
        textures.push_back(Pixels(b.texture->planes[0]));
        EXPECT_EQ(b.texture->width, w);
        EXPECT_EQ(b.texture->height, h);
        EXPECT_EQ(b.progressText, 5328);
        EXPECT_EQ(b.relief[255], 128 * 50 / 100);
    };
    auto* panel = static_cast<EmbossedTexturePanel*>(Open(33, image));
    EXPECT_EQ(panel->RenderCells(), 1);
    ASSERT_EQ(textures.size(), 8u);
    const int angles[8] = {135, 90, 45, 180, 0, -135, -90, -45};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(angles[i]);
        EmbossParameters p;
        SetupEmbossKernel(&p, 3, 100, 50, angles[i]);
        // Coordinates outside the texture wrap to the other side: column -1 is column 29 and row
        // 20 is row 0.
        auto at = [&](int x, int y) { return static_cast<int>(t[((y + h) % h) * w + (x + w) % w]); };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The kernel names two places in a 3 x 3 window by column and row from 0 to 2.
                // Taking 1 off centres the window on the pixel.
                const int d = at(x - 1 + p.column1, y - 1 + p.row1) - at(x - 1 + p.column2, y - 1 + p.row2);
                // Equal neighbours give the middle grey 127. A difference of -200 is held at 0 and
                // one of 130, making 257, at 255.
                ASSERT_EQ(textures[i][y * w + x], std::clamp(d + 127, 0, 255)) << x << "," << y;
            }
    }
    // The nodes go first, since they point to the emboss command of this test and to the recorders
    // the next line destroys.
    app_.registry.FreeNodes();
    ops_.clear();
}

// The cells follow the paper grain: a paper loaded afterwards (as the paper
// texture dialog's OK does) is what the panel shown next embosses.
TEST_F(EffectPanelTest, EmbossedTextureCellsFollowThePaperGrain)
{
    ImageDescriptorRecord* image = Image(24, 120, 100, 128);
    RecordingPanelOperation* relief = Register(33186, sizeof(TexturizeBlock));
    auto emboss = std::make_unique<EmbossCommand>();
    app_.registry.Add(emboss.get(), 32811, 33191);
    // With no texture set, the cells fall back on the paper grain, which is what this test changes
    // between two panels.
    SetEmbossTextureImage(nullptr);
    ASSERT_EQ(InitPaperTexture(), 1);
    LoadPaperTexture(nullptr, 25, false, false);

    // A 32 x 16 grain of vertical stripes, 8-bit grey.
    vl::test::TempFolder temp("vlpaper.");
    ASSERT_TRUE(temp.Made());
    std::string bmp = "BM";
    auto put = [&bmp](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp.push_back(static_cast<char>(v >> (8 * i)));
    };
    // Writes the file size, a reserved field, the offset of the pixels and the info header. 1078
    // is 14 + 40 + 256 * 4, the two headers and the palette. A row of 32 bytes needs no padding.
    put(1078 + 32 * 16, 4), put(0, 4), put(1078, 4), put(40, 4), put(32, 4), put(16, 4), put(1, 2), put(8, 2);
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    for (int i = 0; i < 256; ++i)
        put(static_cast<uint32_t>(i) * 0x010101u, 4);
    for (int i = 0; i < 32 * 16; ++i)
        bmp.push_back(static_cast<char>((i % 16) < 8 ? 200 : 40));
    const std::string path = temp.Write("stripes.bmp", bmp);

    std::vector<std::vector<uint8_t>> textures;
    std::vector<int> widths;
    relief->onRun = [&](const std::vector<uint8_t>& block) {
        TexturizeBlock b;
        std::memcpy(&b, block.data(), sizeof b);
        ASSERT_NE(b.texture, nullptr);
        widths.push_back(b.texture->width);
        textures.push_back(Pixels(b.texture->planes[0]));
    };
    OperationPanel* panel = Open(33, image);
    EXPECT_EQ(panel->RenderCells(), 1);
    ASSERT_EQ(widths.size(), 8u);
    EXPECT_EQ(widths[0], kPaperTextureSide);
    const std::vector<uint8_t> flat = textures[0];
    // The count of pixels equal to the first one is the whole size, so the embossed grain is a
    // single grey: a flat paper has no differences to emboss.
    EXPECT_EQ(std::count(flat.begin(), flat.end(), flat[0]), static_cast<long>(flat.size()));

    ASSERT_EQ(LoadPaperTexture(path.c_str(), 100, false, false), 1);
    // A new panel of the same effect must pick up the new paper. The lists keep growing, so index
    // 8 is the first cell of this second panel.
    OperationPanel* again = Open(33, image);
    EXPECT_EQ(again->RenderCells(), 1);
    ASSERT_EQ(widths.size(), 16u);
    EXPECT_EQ(widths[8], 32);
    EXPECT_NE(std::count(textures[8].begin(), textures[8].end(), textures[8][0]),
              static_cast<long>(textures[8].size()));
    // The paper is shared by the whole program, so it is released here and does not reach the
    // tests that follow.
    FreePaperTexture();
    app_.registry.FreeNodes();
    ops_.clear();
}

} // namespace
