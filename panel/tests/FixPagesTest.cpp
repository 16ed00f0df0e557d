// The fix-by-example page and the device correction page, run modally on
// the program's own templates and art over a stand-in main window: the two
// faces and their lists, the page buttons' states, grid clicks that change
// the picture's pixels, Reset, Cancel and OK, refused effects, the texture
// entries, and the device page's options as the correction panel reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/CommandRegistry.h"
#include "model/ImagingAppServices.h"
#include "model/JournalOperationRecord.h"
#include "model/UndoStore.h"
#include "operations/ImageOperation.h"
#include "operations/editdialog/BeforeAfterPanels.h"
#include "operations/editdialog/DeviceCorrections.h"
#include "operations/editdialog/EffectPreviewPane.h"
#include "operations/filters/SobelFilter.h"
#include "operations/panels/EffectPanels.h"
#include "panel/DeviceCorrectionOptions.h"
#include "panel/DeviceCorrectionPage.h"
#include "panel/FiveStateButton.h"
#include "panel/FixByExampleListBox.h"
#include "panel/FixByExamplePage.h"
#include "panel/PanelDropDown.h"
#include "panel/RemoteControlText.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Clock.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DibResources.h"
#include "services/ProgressWindow.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

namespace fs = std::filesystem;

class FxApp : public CWinApp, public ImagingAppServices {
public:
    FxApp() : CWinApp("Velluna") {}
    CommandRegistry* GetCommandRegistry() override { return &registry; }
    int DoMessageBox(LPCSTR, UINT, UINT helpId) override
    {
        boxes.push_back(helpId);
        return IDOK;
    }
    std::string GetTexturesFolder() override { return textures; }
    CommandRegistry registry;
    std::vector<UINT> boxes;
    std::string textures;
};

// Records the values command 33340 runs with, and runs nothing else.
class FxDeviceOperation : public ImageOperation {
public:
    void SetParameters(const void* block) override
    {
        uint16_t value = 0;
        if (block != nullptr)
            std::memcpy(&value, block, sizeof value);
        values.push_back(value);
    }
    int16_t RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor*,
                        const ShortRect*) override
    {
        ++runs;
        return 0;
    }
    std::vector<uint16_t> values;
    int runs = 0;
};

class FxOwner : public OperationPanelOwner {
public:
    void OnImageChanged(int, int, int) override {}
};

std::vector<std::string> g_fxDeviceNames;
std::vector<std::string> g_fxStoredNames;
void FxListNames(std::vector<std::string>* names) { *names = g_fxDeviceNames; }
std::string g_fxCurrentName;
std::string FxCurrentName() { return g_fxCurrentName; }
std::vector<int> FxCorners(const ShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }
void FxStoreName(const std::string& name) { g_fxStoredNames.push_back(name); }

class FixPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 4096);
        ASSERT_TRUE(memory_->Started());
        ASSERT_TRUE(screen_.Open());
        host_ = std::make_unique<vl::test::ProgramDialogHost>(1000, 700);
        ASSERT_NE(host_->Resources(), nullptr);
        SetBitmapResourceInstance(host_->Resources());
        AfxSetResourceHandle(host_->Resources());
        vl::platform::RegisterControlClasses();
        vl::platform::SetMainWindow(host_->Owner());
        ResetPanelControls();
        SetProgressSuppressed(1);
        app_.registry.Add(&edges_, -1, 33196);
        app_.textures = folder_.Path("textures/");
        fs::create_directories(app_.textures);
        EditDialogTextureFolder().clear();
        // The correction panel asks the page for its options, as the
        // program installs it at start.
        DeviceCorrectionCalls corrections;
        corrections.getDeviceCorrections = FillDeviceCorrectionOptions;
        SetDeviceCorrectionCalls(&corrections);
        ui_.SetResponder([this](HWND dialog) {
            turns_.AnswerNext(dialog);
            return true;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(turns_.Empty()) << turns_.Left() << " turns were not taken";
        EXPECT_TRUE(ui_.Failures().empty());
        SetDeviceCorrectionNameCalls({});
        SetDeviceCorrectionCalls(nullptr);
        SetProgressSuppressed(0);
        app_.registry.FreeNodes();
        vl::platform::SetMainWindow(nullptr);
        SetBitmapResourceInstance(nullptr);
        host_.reset();
        screen_.Close();
        for (ImageDescriptorRecord* image : images_) {
            delete static_cast<JournalOperationRecord*>(image->journal);
            image->journal = nullptr;
            FreeImage(image);
        }
        memory_.reset();
        ResetProgress();
    }

    // An RGB picture with a diagonal pattern and some edges, wholly selected,
    // with a journal.
    ImageDescriptorRecord* Picture(int width = 240, int height = 200, int depth = 24)
    {
        ImageDescriptorRecord* image =
            MakeFilledImage(depth, depth == 24 ? 3 : (depth == 8 ? 2 : 0), width, height, 0);
        images_.push_back(image);
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        image->xResolution = image->yResolution = 72;
        image->currentPlane = 1;
        image->journal = new JournalOperationRecord();
        if (depth == 24) {
            std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
            for (size_t i = 0; i < rgb.size(); ++i) {
                const size_t pixel = i / 3;
                const size_t x = pixel % width, y = pixel / width;
                rgb[i] = static_cast<uint8_t>(((x / 16 + y / 16) % 2 != 0 ? 200 : 40) + (i % 3) * 10);
            }
            TmmSelectImage(image->planes[0].tmmImage);
            TmmPutPixelRect(rgb.data(), 0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width), 0x07);
        }
        return image;
    }
    static std::vector<uint8_t> Pixels(const ImagePlaneDescriptor& plane)
    {
        std::vector<uint8_t> out(static_cast<size_t>(plane.width) * plane.height * 3);
        TmmSelectImage(plane.tmmImage);
        TmmGetPixelRect(out.data(), 0, 0, plane.height, plane.width, 0x07);
        return out;
    }
    static void Mouse(HWND window, UINT message, int x, int y)
    {
        SendMessage(window, message, message == WM_LBUTTONUP || message == WM_MOUSEMOVE ? 0 : MK_LBUTTON,
                    MAKELPARAM(x, y));
    }
    static POINT ItemMiddle(WindowRef ref, int16_t item)
    {
        ShortRect r;
        GetDialogItemRect(ref, item, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static void ClickItem(HWND window, WindowRef ref, int16_t item)
    {
        const POINT p = ItemMiddle(ref, item);
        Mouse(window, WM_LBUTTONDOWN, p.x, p.y);
        Mouse(window, WM_LBUTTONUP, p.x, p.y);
    }
    static void ClickCell(HWND window, const OperationPanel* panel, int cell)
    {
        const ShortRect& c = panel->cellRects[cell];
        Mouse(window, WM_LBUTTONDOWN, (c.left + c.right) / 2, (c.top + c.bottom) / 2);
        Mouse(window, WM_LBUTTONUP, (c.left + c.right) / 2, (c.top + c.bottom) / 2);
    }
    // Opens the page for the command with one turn.
    void RunPage(ImageDescriptorRecord* image, int command, std::function<void(HWND, FixByExamplePage*)> turn)
    {
        turns_.Push([turn](HWND modal) { turn(modal, GetOpenFixByExamplePage()); });
        OpenFixByExamplePage(image, command);
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    vl::test::EngineScreen screen_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    FxApp app_;
    SobelEdgesFilter edges_;
    vl::platform::test::UiDriver ui_;
    vl::test::DialogTurns turns_;
    std::vector<ImageDescriptorRecord*> images_;
};

// ---- Layout facts ---------------------------------------------------------------------------

TEST(FixPageLayout, ContentOffsetFollowsTheMainWindowsClientWidth)
{
    struct Case {
        int client, breadth, screen, offset;
    } const cases[] = {
        {1000, 638, 1024, 362}, {639, 638, 1024, 1}, {638, 638, 1024, 0},
        {500, 638, 1024, 0},    {500, 638, 600, -38}, {900, 639, 1024, 261},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputePageContentOffset(c.client, c.breadth, c.screen), c.offset) << c.client << " " << c.screen;
}

TEST(FixPageList, EntriesTieLabelsToEffects)
{
    int count = 0;
    const FixByExampleEntry* adjust = FixByExampleEntries(true, &count);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(adjust[0].iconName, "bright");
    EXPECT_EQ(adjust[0].effectId, 44);
    const FixByExampleEntry* effects = FixByExampleEntries(false, &count);
    ASSERT_EQ(count, 16);
    EXPECT_STREQ(effects[15].iconName, "nattex");
    // The two texture entries share the texturize effect, each with its picture.
    EXPECT_EQ(FindFixByExampleEntry(658)->effectId, 27);
    EXPECT_EQ(FindFixByExampleEntry(659)->effectId, 27);
    EXPECT_EQ(FindFixByExampleEntry(658)->textureString, 838);
    EXPECT_EQ(FindFixByExampleEntry(659)->textureString, 839);
    EXPECT_EQ(FindFixByExampleEntry(649), nullptr);
    EXPECT_EQ(FindFixByExampleEntry(670), nullptr);
    for (int32_t effect : {15, 16, 22, 23, 24, 48, -1})
        EXPECT_FALSE(FixByExampleHasPanel(effect)) << effect;
    for (int32_t effect : {0, 27, 44, 45, 47})
        EXPECT_TRUE(FixByExampleHasPanel(effect)) << effect;
}

// ---- The fix-by-example page ------------------------------------------------------------------

TEST_F(FixPagesTest, TheCommandChoosesTheFaceAndTheFirstEntryIsChosen)
{
    struct Case {
        int command;
        int16_t face;
        int entries;
        int32_t effect;
        UINT art, deepArt;
    } const cases[] = {
        {33354, 0, 4, 44, 656, 583},
        {33187, 1, 16, 34, 665, 586},
        // A command without an effect opens effect 0.
        {12345, 1, 16, 0, 665, 586},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ImageDescriptorRecord* image = Picture();
        RunPage(image, c.command, [&](HWND window, FixByExamplePage* page) {
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->face, c.face);
            EXPECT_EQ(page->effectId, c.effect);
            ASSERT_NE(page->panel, nullptr);
            EXPECT_EQ(page->panel->effectId, c.effect);
            ASSERT_NE(page->listBox, nullptr);
            EXPECT_EQ(page->listBox->GetCount(), c.entries);
            EXPECT_EQ(page->listBox->PressedItem(), 0);
            EXPECT_EQ(page->PageArt(), c.art);
            EXPECT_EQ(page->DeepPageArt(), c.deepArt);
            // A 32-bit screen without an engine palette takes the deep art.
            EXPECT_EQ(page->ChosenArt(), c.deepArt);
            // OK and Reset wait for the first click; Cancel is usable.
            EXPECT_EQ(page->ButtonState(kPageOkIndex), PageButtonState::Disabled);
            EXPECT_EQ(page->ButtonState(kPageResetIndex), PageButtonState::Disabled);
            EXPECT_EQ(page->ButtonState(kPageCancelIndex), PageButtonState::Up);
            // The page covers the main window's client area; the content
            // stands 638 pixels from its right edge.
            RECT client{}, own{};
            GetClientRect(host_->Owner(), &client);
            GetClientRect(window, &own);
            EXPECT_EQ(own.right - own.left, client.right - client.left);
            EXPECT_EQ(page->ContentOffset(), client.right - client.left - kFixPageBreadth);
            ShortRect grid;
            GetDialogItemRect(page->dialog, kEditPanelItem, &grid);
            EXPECT_EQ(grid.left, page->ContentOffset());
            // A press on the disabled OK does nothing.
            ClickItem(window, page->dialog, IDOK);
            EXPECT_NE(GetOpenFixByExamplePage(), nullptr);
            EXPECT_EQ(page->ButtonState(kPageOkIndex), PageButtonState::Disabled);
            ClickItem(window, page->dialog, IDCANCEL);
        });
    }
}

// The corner pixels of a page item's picture.
std::vector<COLORREF> FxCorner(HWND window, WindowRef ref, int16_t item)
{
    ShortRect r;
    GetDialogItemRect(ref, item, &r);
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(window);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            pixels.push_back(GetPixel(dc, r.left + x, r.top + y));
    ReleaseDC(window, dc);
    return pixels;
}

TEST_F(FixPagesTest, PaletteScreensTakeThePaletteArtAndShowADisabledButtonUp)
{
    ImageDescriptorRecord* image = Picture();
    // On a deep screen the disabled OK has its own picture.
    RunPage(image, kFixAdjustmentsCommandId, [&](HWND window, FixByExamplePage* page) {
        EXPECT_EQ(page->ChosenArt(), kAdjustmentFaceDeepArt);
        EXPECT_NE(FxCorner(window, page->dialog, IDOK), FxCorner(window, page->dialog, IDCANCEL));
        ClickItem(window, page->dialog, IDCANCEL);
    });
    ASSERT_TRUE(screen_.Open(8));
    SelectScreenPaletteForImage(nullptr);
    ASSERT_NE(GetEnginePalette(), nullptr);
    RunPage(image, kFixAdjustmentsCommandId, [&](HWND window, FixByExamplePage* page) {
        EXPECT_EQ(page->ChosenArt(), kAdjustmentFaceArt);
        // Disabled and up show the same "rmbuttu" picture there.
        EXPECT_EQ(page->ButtonState(kPageOkIndex), PageButtonState::Disabled);
        EXPECT_EQ(FxCorner(window, page->dialog, IDOK), FxCorner(window, page->dialog, IDCANCEL));
        ClickItem(window, page->dialog, IDCANCEL);
    });
}

TEST_F(FixPagesTest, AGridClickAppliesTheCellsVariationAndOkKeepsItAsOneStep)
{
    ImageDescriptorRecord* image = Picture();
    ImageDescriptorRecord* twin = Picture();
    const std::vector<uint8_t> start = Pixels(image->planes[0]);
    const int16_t startVersion = image->planes[0].tmmImage;
    auto* journal = static_cast<JournalOperationRecord*>(image->journal);
    const uint16_t entriesBefore = journal->GetCount();
    std::vector<uint8_t> clicked;
    RunPage(image, 33196, [&](HWND window, FixByExamplePage* page) {
        ASSERT_NE(page->panel, nullptr);
        ClickCell(window, page->panel, 0);
        EXPECT_EQ(page->ButtonState(kPageOkIndex), PageButtonState::Up);
        EXPECT_EQ(page->ButtonState(kPageResetIndex), PageButtonState::Up);
        clicked = Pixels(image->planes[0]);
        EXPECT_NE(clicked, start);
        // The same cell of the same panel, applied on its own to the twin.
        FxOwner owner;
        std::unique_ptr<OperationPanel> alone(
            CreateEffectPanel(13, &owner, page->dialog, kEditPanelItem, twin, page->panel->sampleRect));
        ASSERT_NE(alone, nullptr);
        alone->selectedCell = 0;
        alone->ApplySelected();
        EXPECT_EQ(Pixels(twin->planes[0]), clicked);
        ClickItem(window, page->dialog, IDOK);
    });
    EXPECT_EQ(GetOpenFixByExamplePage(), nullptr);
    EXPECT_EQ(Pixels(image->planes[0]), clicked);
    EXPECT_NE(image->changed, 0);
    // One version back to the start.
    EXPECT_EQ(TmmGetCloneSource(image->planes[0].tmmImage) & ~7, startVersion & ~7);
    EXPECT_LE(journal->GetCount() - entriesBefore, 1);
    EXPECT_EQ(GetPinnedUndoImage(), 0);
}

TEST_F(FixPagesTest, ResetRestoresAndKeepsThePageCancelRestoresAndCloses)
{
    ImageDescriptorRecord* image = Picture();
    const std::vector<uint8_t> start = Pixels(image->planes[0]);
    RunPage(image, 33196, [&](HWND window, FixByExamplePage* page) {
        ClickCell(window, page->panel, 4);
        ASSERT_NE(Pixels(image->planes[0]), start);
        ClickItem(window, page->dialog, kEditRevertItem);
        EXPECT_EQ(Pixels(image->planes[0]), start);
        EXPECT_EQ(GetOpenFixByExamplePage(), page);
        ClickCell(window, page->panel, 2);
        ASSERT_NE(Pixels(image->planes[0]), start);
        ClickItem(window, page->dialog, IDCANCEL);
    });
    EXPECT_EQ(GetOpenFixByExamplePage(), nullptr);
    EXPECT_EQ(Pixels(image->planes[0]), start);
    EXPECT_EQ(image->changed, 0);
}

TEST_F(FixPagesTest, AnIndexedPictureTakesOnlyEffects32And36AndAnEmptyGridIgnoresClicks)
{
    ImageDescriptorRecord* indexed = Picture(120, 100, 8);
    indexed->type = kImageTypeIndexed;
    indexed->planes[0].type = kImageTypeIndexed;
    // Opened on a refused effect: the message, no panel, and a click in the
    // empty grid does nothing.
    RunPage(indexed, 33196, [&](HWND window, FixByExamplePage* page) {
        EXPECT_EQ(app_.boxes, std::vector<UINT>{kEditNotAllowedString});
        EXPECT_EQ(page->panel, nullptr);
        const POINT p = ItemMiddle(page->dialog, kEditPanelItem);
        Mouse(window, WM_LBUTTONDOWN, p.x, p.y);
        Mouse(window, WM_LBUTTONUP, p.x, p.y);
        EXPECT_EQ(page->ButtonState(kPageOkIndex), PageButtonState::Disabled);
        // 36 is taken; the others keep the panel shown.
        page->ShowFixByExamplePanel(36, 1);
        ASSERT_NE(page->panel, nullptr);
        OperationPanel* shown = page->panel;
        for (int32_t refused : {13, 0, 44, 5}) {
            page->ShowFixByExamplePanel(refused, 1);
            EXPECT_EQ(page->panel, shown) << refused;
        }
        EXPECT_EQ(app_.boxes.size(), 5u);
        page->ShowFixByExamplePanel(32, 1);
        EXPECT_NE(page->panel, nullptr);
        EXPECT_EQ(page->panel->effectId, 32);
        ClickItem(window, page->dialog, IDCANCEL);
    });
}

TEST_F(FixPagesTest, AReorientationCarriesTheAfterSampleAndAChangeInPlaceTakesTheBeforeSample)
{
    ImageDescriptorRecord* image = Picture(240, 200);
    // The picture as the turn leaves it: 200 wide, 240 high.
    ImageDescriptorRecord* turned = Picture(200, 240);
    RunPage(image, 33196, [&](HWND window, FixByExamplePage* page) {
        ASSERT_NE(page->afterPane, nullptr);
        ASSERT_NE(page->thirdPane, nullptr);
        ASSERT_NE(page->panel, nullptr);
        const ShortRect before = page->beforePane->SampleRect();
        // A panel sample apart from the before pane's, to see it kept.
        page->panel->SetSampleRect(ShortRect(0, 0, 32, 32));
        const ShortRect panelSample = page->panel->sampleRect;
        ImagePlaneDescriptor* own = page->basePlane;

        // A clockwise turn: the sample follows onto the turned picture, the
        // panel and the before pane keep theirs.
        page->afterPane->SetSampleRect(ShortRect(10, 20, 50, 40));
        page->basePlane = &turned->planes[0];
        EXPECT_EQ(page->Reorient(0, 0, 90), 0);
        EXPECT_EQ(page->afterPane->Plane().width, 200);
        EXPECT_EQ(page->thirdPane->Plane().height, 240);
        EXPECT_EQ(FxCorners(page->afterPane->SampleRect()), FxCorners(ShortRect(160, 10, 180, 50)));
        EXPECT_EQ(FxCorners(page->panel->sampleRect), FxCorners(panelSample));
        EXPECT_EQ(FxCorners(page->beforePane->SampleRect()), FxCorners(before));
        EXPECT_EQ(page->rotation, 90);
        page->basePlane = own;

        // Mirrors and turns add up: flags by exclusive-or, the turn modulo
        // 360, whole turns answered.
        struct Case {
            int h, v, degrees, answer, mirroredH, mirroredV, rotation;
        } const cases[] = {
            {1, 0, 0, 0, 1, 0, 90},     {1, 1, 0, 0, 0, 1, 90},   {0, 0, 270, 1, 0, 1, 0},
            {0, 1, 180, 0, 0, 0, 180}, {0, 0, 180, 1, 0, 0, 0},
        };
        for (const Case& c : cases) {
            page->afterPane->SetSampleRect(ShortRect(10, 20, 50, 40));
            EXPECT_EQ(page->Reorient(c.h, c.v, c.degrees), c.answer) << c.h << c.v << " " << c.degrees;
            EXPECT_EQ(page->mirroredH, c.mirroredH);
            EXPECT_EQ(page->mirroredV, c.mirroredV);
            EXPECT_EQ(page->rotation, c.rotation);
        }
        // A left-right mirror alone on the 240-wide picture.
        page->afterPane->SetSampleRect(ShortRect(10, 20, 50, 40));
        page->Reorient(1, 0, 0);
        EXPECT_EQ(FxCorners(page->afterPane->SampleRect()), FxCorners(ShortRect(190, 20, 230, 40)));

        // A change in place: the panel takes the before pane's sample.
        page->panel->SetSampleRect(ShortRect(0, 0, 32, 32));
        EXPECT_EQ(page->Reorient(0, 0, 0), 0);
        EXPECT_EQ(FxCorners(page->panel->sampleRect), FxCorners(page->beforePane->SampleRect()));
        EXPECT_EQ(page->rotation, 0);
        EXPECT_EQ(page->mirroredH, 1);
        ClickItem(window, page->dialog, IDCANCEL);
    });
}

TEST_F(FixPagesTest, TheOverStateEndsWhenThePointerLeavesTheButton)
{
    ImageDescriptorRecord* image = Picture();
    RunPage(image, 33196, [&](HWND window, FixByExamplePage* page) {
        const POINT cancel = ItemMiddle(page->dialog, IDCANCEL);
        Mouse(window, WM_MOUSEMOVE, cancel.x, cancel.y);
        EXPECT_EQ(page->ButtonState(kPageCancelIndex), PageButtonState::Over);
        // Disabled buttons never show the over state.
        const POINT ok = ItemMiddle(page->dialog, IDOK);
        Mouse(window, WM_MOUSEMOVE, ok.x, ok.y);
        EXPECT_EQ(page->ButtonState(kPageOkIndex), PageButtonState::Disabled);
        EXPECT_EQ(page->ButtonState(kPageCancelIndex), PageButtonState::Up);
        Mouse(window, WM_MOUSEMOVE, cancel.x, cancel.y);
        EXPECT_EQ(page->ButtonState(kPageCancelIndex), PageButtonState::Over);
        // Anywhere else in the page, even over the grid.
        const POINT grid = ItemMiddle(page->dialog, kEditPanelItem);
        Mouse(window, WM_MOUSEMOVE, grid.x, grid.y);
        EXPECT_EQ(page->ButtonState(kPageCancelIndex), PageButtonState::Up);
        ClickItem(window, page->dialog, IDCANCEL);
    });
}

TEST_F(FixPagesTest, AReleaseOverAnotherEntryDoesNothing)
{
    ImageDescriptorRecord* image = Picture();
    RunPage(image, 33187, [&](HWND, FixByExamplePage* page) {
        CFixByExampleListBox* list = page->listBox;
        ASSERT_NE(list, nullptr);
        const int height = list->ItemHeight();
        const int32_t before = page->effectId;
        // Pressed on "stretch", released on "zigzag": nothing.
        Mouse(list->m_hWnd, WM_LBUTTONDOWN, 20, height + height / 2);
        Mouse(list->m_hWnd, WM_MOUSEMOVE, 20, 2 * height + height / 2);
        Mouse(list->m_hWnd, WM_LBUTTONUP, 20, 2 * height + height / 2);
        EXPECT_EQ(page->effectId, before);
        // Pressed and released on "oilpnt": its panel.
        Mouse(list->m_hWnd, WM_LBUTTONDOWN, 20, 3 * height + height / 2);
        Mouse(list->m_hWnd, WM_LBUTTONUP, 20, 3 * height + height / 2);
        EXPECT_EQ(page->effectId, 36);
        ASSERT_NE(page->panel, nullptr);
        EXPECT_EQ(page->panel->effectId, 36);
        SendMessage(GetDialogWindow(page->dialog), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(GetOpenFixByExamplePage(), nullptr);
}

TEST_F(FixPagesTest, TextureEntriesTakeTheirPictureAndAMissingOneChangesNothing)
{
    ImageDescriptorRecord* image = Picture();
    // Only the watercolour picture is there.
    const char* sources = std::getenv("VL_SOURCE_DIR");
    ASSERT_NE(sources, nullptr);
    const fs::path source = fs::path(sources) / "resources" / "textures" / "WATERCLR.BMP";
    fs::copy_file(source, fs::path(app_.textures) / "WATERCLR.BMP");
    RunPage(image, 33187, [&](HWND window, FixByExamplePage* page) {
        CFixByExampleListBox* list = page->listBox;
        OperationPanel* shown = page->panel;
        list->ChooseEntry(5); // "puzzle": no file
        EXPECT_EQ(page->panel, shown);
        EXPECT_EQ(page->TexturePicture(), "");
        list->ChooseEntry(4); // "waterclr"
        ASSERT_NE(page->panel, nullptr);
        EXPECT_EQ(page->panel->effectId, 27);
        EXPECT_EQ(fs::path(page->TexturePicture()).filename(), "WATERCLR.BMP");
        auto* texturize = dynamic_cast<TexturizePanel*>(page->panel);
        ASSERT_NE(texturize, nullptr);
        EXPECT_EQ(fs::path(texturize->texturePath).filename(), "WATERCLR.BMP");
        shown = page->panel;
        list->ChooseEntry(5);
        EXPECT_EQ(page->panel, shown);
        EXPECT_EQ(fs::path(page->TexturePicture()).filename(), "WATERCLR.BMP");
        ClickItem(window, page->dialog, IDCANCEL);
    });
}

// ---- The device correction options ----------------------------------------------------------------

TEST(DeviceCorrectionOptions, EachModeCountsOnlyItsOwnBoxes)
{
    struct Case {
        bool modeB;
        std::vector<int> checked;
        std::vector<uint16_t> runs;
    } const cases[] = {
        {false, {}, {33345}},
        {false, {1811}, {33346}},
        {false, {1812, 1813}, {33343, 33345, 33347}},
        {false, {1810}, {33349, 33345}},
        // Boxes of mode B do not count in mode A.
        {false, {1806, 1807, 1809, 1814}, {33345}},
        {true, {}, {}},
        {true, {1807, 1806, 1808, 1809, 1814}, {33341, 33342, 33344, 33343, 33350}},
        // Boxes of mode A keep their state but do not count in mode B.
        {true, {1811, 1812, 1813, 1810}, {}},
    };
    for (const Case& c : cases) {
        DeviceCorrectionChoices choices;
        choices.modeA = !c.modeB;
        choices.modeB = c.modeB;
        for (int id : c.checked)
            choices.boxes[id - kFirstCorrectionBox] = true;
        const uint16_t flags = DeviceCorrectionFlags(choices);
        uint16_t values[8];
        const int n = DeviceCorrectionFlagsRunSomething(flags) != 0 ? DeviceCorrectionValues(flags, values) : 0;
        EXPECT_EQ(std::vector<uint16_t>(values, values + n), c.runs) << c.modeB << " " << c.checked.size();
    }
}

TEST(DeviceCorrectionOptions, ALongDeviceNameIsCutTo31Characters)
{
    DeviceCorrectionRecord record;
    std::memset(record.data, 'x', sizeof record.data);
    const std::string name(64, 'N');
    SetDeviceCorrectionName(&record, name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data)), std::string(31, 'N'));
    SetDeviceCorrectionName(&record, "Cam");
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data), "Cam");
    EXPECT_EQ(record.data[31], 0);
    // Without an open page nothing is chosen.
    record.flags = 0x41;
    EXPECT_EQ(FillDeviceCorrectionOptions(&record), 0);
    EXPECT_EQ(record.flags, 0);
}

// ---- The device correction page ------------------------------------------------------------------

TEST_F(FixPagesTest, TheDevicePageRunsModeAAtOnceAndStoresTheChosenListEntry)
{
    FxDeviceOperation device;
    app_.registry.Add(&device, kDeviceCorrectionCommand, -1);
    const std::string any = PanelString(kAnyDeviceString).c_str();
    const std::string fallback = PanelString(kDefaultDeviceString).c_str();
    g_fxDeviceNames = {"Camera A", any};
    g_fxStoredNames.clear();
    DeviceCorrectionNameCalls calls;
    calls.listDeviceDescriptionNames = FxListNames;
    calls.getDeviceName = FxCurrentName;
    calls.setDeviceName = FxStoreName;
    SetDeviceCorrectionNameCalls(calls);
    ImageDescriptorRecord* image = Picture();
    const std::vector<uint8_t> start = Pixels(image->planes[0]);
    turns_.Push([&](HWND window) {
        DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->hasDeviceList);
        EXPECT_EQ(page->ButtonState(kPageOkIndex), PageButtonState::Up);
        ASSERT_NE(page->panel, nullptr);
        EXPECT_EQ(page->panel->cellCount, 2);
        EXPECT_EQ(page->ChosenArt(), kDeviceCorrectionDeepArt);
        // Mode A with nothing checked runs 33345 for the preview.
        DeviceCorrectionRecord record;
        EXPECT_EQ(FillDeviceCorrectionOptions(&record), 1);
        EXPECT_EQ(record.flags, 0x01);
        // No current device: nothing chosen (an empty line, no prompt) and
        // the fallback device.
        EXPECT_EQ(page->deviceList->SelectedItem(), -1);
        CString shown;
        EXPECT_EQ(page->deviceList->GetSelectedText(shown), 0);
        EXPECT_EQ(page->GetSelectedCorrectionDevice(), fallback);
        // Two text plates: 1800 on its item, the second without a window.
        ASSERT_NE(page->caption, nullptr);
        EXPECT_NE(page->caption->m_hWnd, nullptr);
        EXPECT_STREQ(page->caption->Text().c_str(), "Corrections for");
        ASSERT_NE(page->secondText, nullptr);
        EXPECT_EQ(page->secondText->m_hWnd, nullptr);
        page->deviceList->SelectItem(1);
        EXPECT_EQ(page->GetSelectedCorrectionDevice(), fallback);
        ClickItem(window, page->dialog, IDCANCEL);
    });
    RunDeviceCorrectionPage(image);
    EXPECT_EQ(Pixels(image->planes[0]), start);
    EXPECT_TRUE(g_fxStoredNames.empty());

    device.values.clear();
    turns_.Push([&](HWND window) {
        DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage();
        ASSERT_NE(page, nullptr);
        page->deviceList->SelectItem(1);
        const POINT ok = ItemMiddle(page->dialog, IDOK);
        Mouse(window, WM_LBUTTONDOWN, ok.x, ok.y);
        // The press applies the chosen corrections.
        EXPECT_NE(std::find(device.values.begin(), device.values.end(), 33345), device.values.end());
        Mouse(window, WM_LBUTTONUP, ok.x, ok.y);
    });
    RunDeviceCorrectionPage(image);
    EXPECT_EQ(GetOpenDeviceCorrectionPage(), nullptr);
    EXPECT_GT(device.runs, 0);
    // The list entry itself is stored, so that it is chosen again next time.
    EXPECT_EQ(g_fxStoredNames, std::vector<std::string>{any});

    // A current device is chosen when the page opens.
    g_fxCurrentName = "Camera A";
    turns_.Push([&](HWND window) {
        DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->deviceList->SelectedItem(), 0);
        EXPECT_EQ(page->GetSelectedCorrectionDevice(), "Camera A");
        ClickItem(window, page->dialog, IDCANCEL);
    });
    RunDeviceCorrectionPage(image);
    g_fxCurrentName.clear();
}

TEST_F(FixPagesTest, TheDevicePagesModeBWithNothingCheckedRunsNone)
{
    FxDeviceOperation device;
    app_.registry.Add(&device, kDeviceCorrectionCommand, -1);
    ImageDescriptorRecord* image = Picture();
    const std::vector<uint8_t> start = Pixels(image->planes[0]);
    turns_.Push([&](HWND window) {
        DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage();
        ASSERT_NE(page, nullptr);
        // A box of mode A, then mode B.
        SendMessage(window, WM_COMMAND, MAKEWPARAM(1811, BN_CLICKED), 0);
        page->boxes[1811 - kFirstCorrectionBox].SetState(ButtonState::Selected);
        page->modeB.SetState(ButtonState::Selected);
        SendMessage(window, WM_COMMAND, MAKEWPARAM(kCorrectionModeB, BN_CLICKED), 0);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, 1811)));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, 1807)));
        DeviceCorrectionRecord record;
        EXPECT_EQ(FillDeviceCorrectionOptions(&record), 0);
        EXPECT_EQ(record.flags, 0x02);
        // The mode A box kept its state.
        EXPECT_TRUE(page->Choices().Box(1811));
        device.values.clear();
        const POINT ok = ItemMiddle(page->dialog, IDOK);
        Mouse(window, WM_LBUTTONDOWN, ok.x, ok.y);
        Mouse(window, WM_LBUTTONUP, ok.x, ok.y);
    });
    RunDeviceCorrectionPage(image);
    EXPECT_TRUE(device.values.empty());
    EXPECT_EQ(Pixels(image->planes[0]), start);
}

// A device correction that takes a while on a large picture: applied to
// the image it saves its version, then corrects row after row, each row
// taking `rowMs` of the clock and reporting its progress as every
// operation does. The first time its progress window is up it notes it
// and, when asked, presses its Cancel as the user would. Previews only
// darken the cell.
class FxSlowDeviceOperation : public ImageOperation {
public:
    explicit FxSlowDeviceOperation(vl::platform::test::UiDriver* ui) : ui_(ui) { executeMode = 4; }
    void SetParameters(const void*) override { flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow); }
    int16_t Prepare() override { return PrepareBinding(); }
    int16_t ExecuteMode4() override
    {
        TmmSelectImage(destPlane->tmmImage);
        if (destImage == nullptr) {
            TmmFillPixelRectForDepth(0x101010u, 0, 0, destPlane->height, destPlane->width, 0x07);
            return 0;
        }
        ++applies;
        UpdateProgress(kProgressBegin, 0);
        for (int16_t row = 0; row < destPlane->height; ++row) {
            TmmFillPixelRectForDepth(0x3060C0u, row, 0, 1, destPlane->width, 0x07);
            ++rowsDone;
            vl::platform::AdvanceClock(rowMs);
            ++progressDone;
            StepProgress();
            HWND window = GetProgressWindow();
            if (window != nullptr && shownAtRow < 0) {
                shownAtRow = row;
                shownVisible = IsWindowVisible(window) != FALSE;
                cancelShown = IsWindowVisible(GetDlgItem(window, IDCANCEL)) != FALSE;
                if (cancel)
                    ui_->Click(GetDlgItem(window, IDCANCEL), 5, 5);
            }
            if (IsCancelled()) {
                lastStatus = kStatusAlreadyReported;
                return kStatusAlreadyReported;
            }
        }
        return 0;
    }
    vl::platform::test::UiDriver* ui_;
    uint64_t rowMs = 0;
    bool cancel = false;
    int applies = 0;
    int rowsDone = 0;
    int shownAtRow = -1;
    bool shownVisible = false;
    bool cancelShown = false;
};

// OK applies the corrections as a job that shows its progress: a long one
// brings the progress window up, with its Cancel, once it has run three
// seconds; a Cancel pressed in it leaves the picture as it was (pixels,
// changed mark, undo and redo) with no message, and the window goes with
// the job. A long job run to its end and a short one (no window) apply
// the same pixels.
TEST_F(FixPagesTest, TheDevicePagesOkShowsItsProgressAndACancelTakesTheApplyBack)
{
    FxSlowDeviceOperation device(&ui_);
    app_.registry.Add(&device, kDeviceCorrectionCommand, -1);
    const bool manual = vl::platform::IsManualClock();
    vl::platform::UseManualClock(100000);
    SetProgressSuppressed(0);
    struct Case {
        const char* name;
        uint64_t rowMs;
        bool cancel;
    };
    std::vector<uint8_t> applied;
    for (const Case& c : {Case{"long, cancelled", 100, true}, Case{"long", 100, false}, Case{"short", 0, false}}) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* image = Picture(200, 120);
        image->changed = 0;
        const std::vector<uint8_t> start = Pixels(image->planes[0]);
        const int16_t startVersion = image->planes[0].tmmImage;
        const bool couldUndo = CanUndo(image);
        device.rowMs = c.rowMs;
        device.cancel = c.cancel;
        device.applies = 0;
        device.shownAtRow = -1;
        app_.boxes.clear();
        turns_.Push([&](HWND window) {
            DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage();
            ASSERT_NE(page, nullptr);
            const POINT ok = ItemMiddle(page->dialog, IDOK);
            Mouse(window, WM_LBUTTONDOWN, ok.x, ok.y);
            EXPECT_EQ(GetProgressWindow(), nullptr) << "the job's window outlived it";
            Mouse(window, WM_LBUTTONUP, ok.x, ok.y);
        });
        RunDeviceCorrectionPage(image);
        EXPECT_EQ(GetOpenDeviceCorrectionPage(), nullptr);
        EXPECT_EQ(device.applies, 1);
        EXPECT_TRUE(app_.boxes.empty());
        EXPECT_EQ(GetProgressWindow(), nullptr);
        EXPECT_EQ(IsProgressCancelled(), 0);
        if (c.rowMs != 0) {
            // Three seconds of 100 ms rows.
            EXPECT_EQ(device.shownAtRow, 30) << "no progress window came up";
            EXPECT_TRUE(device.shownVisible);
            EXPECT_TRUE(device.cancelShown);
        } else {
            EXPECT_EQ(device.shownAtRow, -1);
        }
        if (c.cancel) {
            EXPECT_EQ(Pixels(image->planes[0]), start);
            EXPECT_EQ(image->changed, 0);
            EXPECT_EQ(image->planes[0].tmmImage, startVersion);
            EXPECT_EQ(CanUndo(image), couldUndo);
            EXPECT_FALSE(CanRedo(image));
            continue;
        }
        EXPECT_NE(Pixels(image->planes[0]), start);
        EXPECT_EQ(image->changed, 1);
        EXPECT_TRUE(CanUndo(image));
        if (applied.empty())
            applied = Pixels(image->planes[0]);
        else
            EXPECT_EQ(Pixels(image->planes[0]), applied);
    }
    SetProgressSuppressed(1);
    if (!manual)
        vl::platform::UseRealClock();
}

// OK clicked with the mouse as the user clicks it: the press starts the
// apply and the release waits behind it. A long apply brings its progress
// window up and the user clicks its Cancel: the apply stops at once and is
// taken back, and the waiting release of OK still reaches the page, which
// closes after that one click.
TEST_F(FixPagesTest, TheDevicePagesOkClickedWhileItsApplyIsCancelledClosesThePageAtOnce)
{
    FxSlowDeviceOperation device(&ui_);
    app_.registry.Add(&device, kDeviceCorrectionCommand, -1);
    const bool manual = vl::platform::IsManualClock();
    vl::platform::UseManualClock(100000);
    SetProgressSuppressed(0);
    ImageDescriptorRecord* image = Picture(200, 120);
    image->changed = 0;
    const std::vector<uint8_t> start = Pixels(image->planes[0]);
    device.rowMs = 100;
    device.cancel = true;
    turns_.Push([&](HWND window) {
        DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage();
        ASSERT_NE(page, nullptr);
        const POINT ok = ItemMiddle(page->dialog, IDOK);
        ui_.Click(window, ok.x, ok.y);
    });
    // Taken only when the page is still open after the click.
    bool askedAgain = false;
    turns_.Push([&](HWND window) {
        askedAgain = true;
        if (DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage())
            ClickItem(window, page->dialog, IDCANCEL);
    });
    RunDeviceCorrectionPage(image);
    EXPECT_FALSE(askedAgain) << "the page needed a second click";
    turns_.Clear();
    EXPECT_EQ(GetOpenDeviceCorrectionPage(), nullptr);
    EXPECT_EQ(device.applies, 1);
    EXPECT_EQ(device.shownAtRow, 30);
    // The click is taken at the update of the row after the one that
    // brought the window up, and that row is the last.
    EXPECT_EQ(device.rowsDone, device.shownAtRow + 2) << "the apply went on after Cancel was clicked";
    EXPECT_EQ(Pixels(image->planes[0]), start);
    EXPECT_EQ(image->changed, 0);
    EXPECT_FALSE(CanRedo(image));
    EXPECT_TRUE(app_.boxes.empty());
    EXPECT_EQ(GetProgressWindow(), nullptr);
    SetProgressSuppressed(1);
    if (!manual)
        vl::platform::UseRealClock();
}

TEST_F(FixPagesTest, SwitchingTheDeviceModeKeepsTheButtonsPaintedAndTheBoxesClean)
{
    ImageDescriptorRecord* image = Picture();
    auto item = [](WindowRef ref, int16_t id) {
        ShortRect r;
        GetDialogItemRect(ref, id, &r);
        return RECT{r.left, r.top, r.right, r.bottom};
    };
    // From the mode switch down to the last box of either mode.
    auto boxes = [](HWND window) {
        RECT top{}, bottom{};
        GetWindowRect(GetDlgItem(window, kCorrectionModeA), &top);
        GetWindowRect(GetDlgItem(window, 1814), &bottom);
        RECT r{top.left, top.top, bottom.right, bottom.bottom};
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    turns_.Push([&](HWND window) {
        DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage();
        ASSERT_NE(page, nullptr);
        UpdateWindow(window);
        const std::vector<COLORREF> cancel = vl::test::WindowPixels(window, item(page->dialog, IDCANCEL));
        const std::vector<COLORREF> ok = vl::test::WindowPixels(window, item(page->dialog, IDOK));
        const std::vector<COLORREF> modeA = vl::test::WindowPixels(window, boxes(window));
        ASSERT_FALSE(cancel.empty());
        ASSERT_FALSE(modeA.empty());
        // Switching the mode hides one set of boxes and shows the other;
        // the paint of what they uncover leaves the buttons drawn, and the
        // boxes shown do not keep the labels of those hidden.
        for (ButtonState modeB : {ButtonState::Selected, ButtonState::Up}) {
            page->modeB.SetState(modeB);
            page->modeA.SetState(modeB == ButtonState::Selected ? ButtonState::Up : ButtonState::Selected);
            SendMessage(window, WM_COMMAND, MAKEWPARAM(kCorrectionModeB, BN_CLICKED), 0);
            EXPECT_EQ(IsWindowVisible(GetDlgItem(window, 1807)) != 0, modeB == ButtonState::Selected);
            UpdateWindow(window);
            EXPECT_EQ(vl::test::WindowPixels(window, item(page->dialog, IDCANCEL)), cancel);
            EXPECT_EQ(vl::test::WindowPixels(window, item(page->dialog, IDOK)), ok);
        }
        EXPECT_EQ(vl::test::WindowPixels(window, boxes(window)), modeA);
        ClickItem(window, page->dialog, IDCANCEL);
    });
    RunDeviceCorrectionPage(image);
}

TEST_F(FixPagesTest, TheDeviceListAndTheTextPlateKeepTheirGroundThroughModeSwitches)
{
    FxDeviceOperation device;
    app_.registry.Add(&device, kDeviceCorrectionCommand, -1);
    ImageDescriptorRecord* image = Picture();
    // What a control shows, read through its own window (the page clips
    // its children out of its own drawing).
    auto shown = [](HWND window, int16_t id) {
        HWND control = GetDlgItem(window, id);
        RECT client{};
        GetClientRect(control, &client);
        return vl::test::WindowPixels(control, client);
    };
    turns_.Push([&](HWND window) {
        DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->hasDeviceList);
        UpdateWindow(window);
        const std::vector<COLORREF> list = shown(window, kCorrectionDeviceList);
        const std::vector<COLORREF> plate = shown(window, kCorrectionTextItem);
        ASSERT_FALSE(list.empty());
        ASSERT_FALSE(plate.empty());
        // Both paint the panel's dark colour around what they show: the
        // list's top left corner and the plate's bottom right one.
        EXPECT_EQ(list.front(), RGB(35, 43, 59));
        EXPECT_EQ(plate.back(), RGB(35, 43, 59));
        // A mode switch repaints the page around them: they keep that
        // ground, there and back.
        for (ButtonState modeB : {ButtonState::Selected, ButtonState::Up}) {
            page->modeB.SetState(modeB);
            page->modeA.SetState(modeB == ButtonState::Selected ? ButtonState::Up : ButtonState::Selected);
            SendMessage(window, WM_COMMAND, MAKEWPARAM(kCorrectionModeB, BN_CLICKED), 0);
            UpdateWindow(window);
            EXPECT_EQ(shown(window, kCorrectionDeviceList), list);
            EXPECT_EQ(shown(window, kCorrectionTextItem), plate);
        }
        ClickItem(window, page->dialog, IDCANCEL);
    });
    RunDeviceCorrectionPage(image);
}

} // namespace

namespace {

// The grid's own labels on the device page lie inside the grid: the
// before and after cells are named below them, on every redraw.
TEST_F(FixPagesTest, TheDevicePagesCellLabelsStayOnScreenThroughRedraws)
{
    ImageDescriptorRecord* image = Picture();
    auto dark = [](HWND window, WindowRef ref, int16_t id) {
        ShortRect r;
        if (GetDialogItemRect(ref, id, &r) == 0)
            return 0;
        int count = 0;
        for (COLORREF c : vl::test::WindowPixels(window, RECT{r.left, r.top, r.right, r.bottom}))
            count += c == RGB(0, 0, 0) ? 1 : 0;
        return count;
    };
    turns_.Push([&](HWND window) {
        DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage();
        ASSERT_NE(page, nullptr);
        UpdateWindow(window);
        // "Before" under the first cell, "After" under the second.
        const int before = dark(window, page->dialog, kPageCorrectionLabelItem);
        const int after = dark(window, page->dialog, kPageDetailLabelItem);
        EXPECT_GT(before, 10);
        EXPECT_GT(after, 10);
        // A mode switch puts the picture back and redraws the cells.
        page->modeB.SetState(ButtonState::Selected);
        page->modeA.SetState(ButtonState::Up);
        SendMessage(window, WM_COMMAND, MAKEWPARAM(kCorrectionModeB, BN_CLICKED), 0);
        UpdateWindow(window);
        EXPECT_EQ(dark(window, page->dialog, kPageCorrectionLabelItem), before);
        EXPECT_EQ(dark(window, page->dialog, kPageDetailLabelItem), after);
        ClickItem(window, page->dialog, IDCANCEL);
    });
    RunDeviceCorrectionPage(image);
}

} // namespace
