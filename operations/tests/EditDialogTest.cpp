// The edit dialog on the program's own template 322 and resources: the
// effect table, the operation list (rows that fit, scrolling, hover label,
// frames), and whole edits run modally and answered turn by turn: apply,
// cancel, revert, OK with a chosen cell, refused operations, the extra
// buttons and the slow operations that wait for a sample square. The
// program's look-up-table and orientation operations stand under their
// command ids, so that pixels and undo versions are the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "formats/FolderChooser.h"
#include "model/CommandRegistry.h"
#include "model/FileFormatCalls.h"
#include "model/ImagingAppServices.h"
#include "model/JournalOperationRecord.h"
#include "model/UndoStore.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/AutoContrastOperation.h"
#include "operations/editdialog/BeforeAfterPanels.h"
#include "operations/editdialog/EditDialog.h"
#include "operations/editdialog/EffectPreviewPane.h"
#include "operations/editdialog/EffectTable.h"
#include "operations/editdialog/OperationListControl.h"
#include "operations/geometry/OrientationOperation.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/DialogItems.h"
#include "services/DialogRunner.h"
#include "services/DibResources.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

class EdTestApp : public CWinApp, public ImagingAppServices {
public:
    EdTestApp() : CWinApp("Velluna") {}
    CommandRegistry* GetCommandRegistry() override { return &registry; }
    int DoMessageBox(LPCSTR, UINT, UINT helpId) override
    {
        boxes.push_back(helpId);
        if (duringBox)
            duringBox();
        return answer;
    }
    CommandRegistry registry;
    std::vector<UINT> boxes; // the string ids of the boxes shown
    int answer = IDOK;
    std::function<void()> duringBox; // what happens while a box is up
};

struct EdFloatCall {
    int calls = 0;
    uint16_t code = 0;
    int16_t command = 0;
    ShortPoint point{};
    int16_t answer = 0;
};
EdFloatCall g_edFloat;

int16_t EdPlaceFloat(ImageDescriptorRecord* image, uint16_t code, int16_t command, ShortPoint point)
{
    ++g_edFloat.calls;
    g_edFloat.code = code;
    g_edFloat.command = command;
    g_edFloat.point = point;
    if (g_edFloat.answer == 0)
        image->currentPlane = 1;
    return g_edFloat.answer;
}

int g_edChooserRuns = 0;
std::string g_edWorking = "/work/folder/";
std::string g_edChooserFolder;
const char* EdWorkingFolder() { return g_edWorking.c_str(); }
void EdSetWorkingFolder(const char* folder) { g_edWorking = folder != nullptr ? folder : ""; }
MediaFile* EdCancelledChooser()
{
    ++g_edChooserRuns;
    g_edChooserFolder = g_edWorking;
    return nullptr;
}

class OwnerOfNothing : public OperationPanelOwner {
public:
    void OnImageChanged(int, int, int) override {}
};

std::function<void(WindowRef)> g_edListBind;
void EdListDialogInit()
{
    if (g_edListBind)
        g_edListBind(MakeDialogRef(GetCurrentDialogIndex()));
}

class EditDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 2048);
        ASSERT_TRUE(memory_->Started());
        ASSERT_TRUE(screen_.Open());
        host_ = std::make_unique<vl::test::ProgramDialogHost>(800, 600);
        ASSERT_NE(host_->Resources(), nullptr);
        SetBitmapResourceInstance(host_->Resources());
        SetProgressSuppressed(1);
        app_.registry.Add(&remap_, -1, 33351);
        for (int16_t code = 23; code <= 27; ++code) {
            orientations_.push_back(std::make_unique<OrientationOperation>(code));
            app_.registry.Add(orientations_.back().get(), code, -1);
        }
        SetEditDialogFloatPlacer(EdPlaceFloat);
        g_edFloat = EdFloatCall{};
        g_edChooserRuns = 0;
        EditDialogTexturePicture().clear();
        ui_.SetResponder([this](HWND dialog) {
            ++dialogsShown_;
            turns_.AnswerNext(dialog);
            return true;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(turns_.Empty()) << turns_.Left() << " turns were not taken";
        SetEditDialogFloatPlacer(nullptr);
        SetFileFormatCalls(nullptr);
        g_edListBind = nullptr;
        list_.reset();
        if (listRef_ != 0)
            CloseDialogRecord(listRef_);
        SetProgressSuppressed(0);
        EXPECT_TRUE(ui_.Failures().empty());
        app_.registry.FreeNodes();
        SetBitmapResourceInstance(nullptr);
        host_.reset();
        screen_.Close();
        for (ImageDescriptorRecord* image : images_) {
            image->journal = nullptr;
            FreeImage(image);
        }
        memory_.reset();
        ResetProgress();
    }

    // An RGB picture whose pixel (x, y) is (3x, 5y, x + y), at 72 pixels
    // per inch, wholly selected.
    ImageDescriptorRecord* Picture(int width = 200, int height = 160, int depth = 24)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, depth == 24 ? 3 : (depth == 8 ? 2 : 0), width, height, 0);
        images_.push_back(image);
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        image->xResolution = image->yResolution = 72;
        image->planes[0].xResolution = image->planes[0].yResolution = 72;
        image->widthTwips = width * 20;
        image->heightTwips = height * 20;
        image->currentPlane = 1;
        if (depth == 24) {
            std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint8_t* p = bytes.data() + (static_cast<size_t>(y) * width + x) * 3;
                    p[0] = static_cast<uint8_t>(x * 3);
                    p[1] = static_cast<uint8_t>(y * 5);
                    p[2] = static_cast<uint8_t>(x + y);
                }
            TmmSelectImage(image->planes[0].tmmImage);
            TmmPutPixelRect(bytes.data(), 0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width), 0x07);
        }
        return image;
    }
    static std::vector<uint8_t> Pixels(const ImagePlaneDescriptor& plane)
    {
        const int bytes = plane.depth >= 24 ? 3 : 1;
        std::vector<uint8_t> out(static_cast<size_t>(plane.width) * plane.height * bytes);
        TmmSelectImage(plane.tmmImage);
        TmmGetPixelRect(out.data(), 0, 0, plane.height, plane.width, bytes == 3 ? 0x07 : 0x01);
        return out;
    }
    // A 200 x 160 picture of the depth (24-bit colour or 8-bit grey).
    ImageDescriptorRecord* PictureOfDepth(int depth)
    {
        if (depth == 24)
            return Picture();
        ImageDescriptorRecord* image = MakeFilledImage(8, kImageTypeGrey, 200, 160, 90);
        images_.push_back(image);
        image->planes[0].selection = ShortRect(0, 0, 200, 160);
        image->planes[0].xResolution = image->planes[0].yResolution = 72;
        image->widthTwips = 4000;
        image->heightTwips = 3200;
        return image;
    }
    // An edit made before the dialog opens: a saved version, then a band of
    // new pixels. Answers the picture's pixels after it.
    static std::vector<uint8_t> EditBeforeTheDialog(ImageDescriptorRecord* image)
    {
        const bool colour = image->planes[0].depth >= 24;
        EXPECT_EQ(SaveUndoRegion(image, 5100, colour ? 135 : 129, 1), 0);
        std::vector<uint8_t> band(static_cast<size_t>(200) * 40 * (colour ? 3 : 1), 250);
        TmmSelectImage(image->planes[0].tmmImage);
        TmmPutPixelRect(band.data(), 60, 0, 40, 200, colour ? 0x07 : 0x01);
        return Pixels(image->planes[0]);
    }
    // One Undo takes the picture back to the pixels it had.
    static void ExpectUndoGivesBack(ImageDescriptorRecord* image, const std::vector<uint8_t>& pixels)
    {
        ASSERT_TRUE(CanUndo(image));
        ShortRect changed;
        ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
        EXPECT_EQ(Pixels(image->planes[0]), pixels);
    }
    static void Press(HWND dialog, int id)
    {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    // A real click on Cancel, as the mouse gives it: whether that one click
    // closed the dialog. When it did not, Cancel is pressed so the run ends.
    bool OneClickOnCancelCloses(HWND modal, EditDialog* dialog)
    {
        HWND cancel = GetDlgItem(modal, IDCANCEL);
        RECT r{};
        GetClientRect(cancel, &r);
        ui_.Click(cancel, r.right / 2, r.bottom / 2);
        ui_.PumpUntilIdle();
        const bool closed = GetDialogRecord(dialog->dialog) == nullptr;
        if (!closed)
            Press(modal, IDCANCEL);
        return closed;
    }
    static void Mouse(HWND dialog, UINT message, ShortPoint point)
    {
        SendMessage(dialog, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(point.x, point.y));
    }
    static ShortPoint Middle(const ShortRect& r)
    {
        return ShortPoint{static_cast<int16_t>((r.left + r.right) / 2), static_cast<int16_t>((r.top + r.bottom) / 2)};
    }
    static void Click(HWND dialog, ShortPoint point)
    {
        Mouse(dialog, WM_LBUTTONDOWN, point);
        Mouse(dialog, WM_LBUTTONUP, point);
    }
    static void DoubleClick(HWND dialog, ShortPoint point)
    {
        Click(dialog, point);
        Mouse(dialog, WM_LBUTTONDBLCLK, point);
        Mouse(dialog, WM_LBUTTONUP, point);
    }
    static std::string Text(HWND dialog, int id)
    {
        char text[128] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    static COLORREF Pixel(HWND window, int x, int y)
    {
        HDC dc = GetDC(window);
        const COLORREF pixel = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return pixel;
    }
    // The dialog 322 on its own, its list item moved to the rectangle, with
    // an operation list of the mode and no owner.
    OperationListControl* OpenList(int mode, int32_t effect, ShortRect listRect)
    {
        g_edListBind = [this, mode, effect, listRect](WindowRef ref) {
            HWND window = GetDialogRecord(ref)->window;
            MoveWindow(GetDlgItem(window, kEditListItem), listRect.left, listRect.top, listRect.right - listRect.left,
                       listRect.bottom - listRect.top, FALSE);
            list_ = std::make_unique<OperationListControl>(nullptr, ref, kEditListItem, kEditScrollItem,
                                                           kEditLabelItem, mode, effect);
        };
        listRef_ = OpenDialogRecord(0, kEditDialogTemplate, EdListDialogInit);
        HWND window = nullptr;
        CreateModelessDialog(listRef_, kEditDialogTemplate, &window, 1);
        listWindow_ = window;
        ui_.PumpUntilIdle();
        return list_.get();
    }
    // Dialog 322 on its own, modeless, its items bound by the caller.
    WindowRef OpenModeless(std::function<void(WindowRef, HWND)> bind)
    {
        g_edListBind = [bind](WindowRef ref) { bind(ref, GetDialogRecord(ref)->window); };
        listRef_ = OpenDialogRecord(0, kEditDialogTemplate, EdListDialogInit);
        HWND window = nullptr;
        CreateModelessDialog(listRef_, kEditDialogTemplate, &window, 1);
        listWindow_ = window;
        ui_.PumpUntilIdle();
        return listRef_;
    }
    // Runs the dialog with one turn.
    void Run(ImageDescriptorRecord* image, int mode, int commandId, std::function<void(HWND, EditDialog*)> turn)
    {
        turns_.Push([turn](HWND modal) { turn(modal, GetRunningEditDialog()); });
        status_ = RunOperationEditDialog(image, mode, commandId);
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    vl::test::EngineScreen screen_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    EdTestApp app_;
    RemapOperation remap_;
    std::vector<std::unique_ptr<OrientationOperation>> orientations_;
    vl::platform::test::UiDriver ui_;
    vl::test::DialogTurns turns_;
    int dialogsShown_ = 0;
    int16_t status_ = 0;
    std::vector<ImageDescriptorRecord*> images_;
    std::unique_ptr<OperationListControl> list_;
    WindowRef listRef_ = 0;
    HWND listWindow_ = nullptr;
};

// ---- The effect table ------------------------------------------------------------

TEST(EditDialogEffectTable, CommandAndEffectIdsConvertBothWays)
{
    struct Case {
        int32_t command;
        int32_t effect;
        bool known;
    } const commands[] = {
        {33226, 6, true}, {32818, 6, true}, {33199, 0, true}, {33354, 44, true}, {33353, 35, true},
        {33188, 0, false}, {0, 0, false}, {12345, 0, false}, {32835, 18, true}, {33179, 43, true},
    };
    for (const Case& c : commands) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(CommandIdToEffectId(c.command), c.effect);
        EXPECT_EQ(CommandHasEffect(c.command), c.known);
    }
    const std::array<std::pair<int32_t, int32_t>, 9> effects = {{
        {6, 32818}, {44, 33199}, {0, 33199}, {11, 33188}, {35, 33188}, {23, 0}, {45, 0}, {48, 0}, {-1, 0},
    }};
    for (const auto& [effect, command] : effects)
        EXPECT_EQ(EffectIdToCommandId(effect), command) << effect;
}

TEST(EditDialogEffectTable, TheModesListTheirRowsInOrder)
{
    EXPECT_EQ(OperationListRows(0).size(), 31u);
    EXPECT_EQ(OperationListRows(3), OperationListRows(0));
    EXPECT_EQ(OperationListRows(1), (std::vector<int32_t>{18, 12, 17, 19, 20, 21}));
    EXPECT_EQ(OperationListRows(7), OperationListRows(1));
    EXPECT_EQ(OperationListRows(2), (std::vector<int32_t>{7, 8, 9, 10, 11, 13, 14, 4, 24}));
    EXPECT_EQ(OperationListRows(4).size(), 14u);
    // Every listed effect is offered in that mode by the table.
    for (int mode = 0; mode <= 2; ++mode)
        for (int32_t effect : OperationListRows(mode))
            EXPECT_NE(FindEffectRow(effect)->modes & (1 << mode), 0) << mode << " " << effect;
}

TEST(EditDialogEffectTable, OperationsAllowedByImageKind)
{
    ImageDescriptorRecord rgb, grey, indexed, bilevel, cmyk;
    rgb.depth = 24, rgb.type = kImageTypeRgb;
    grey.depth = 8, grey.type = kImageTypeGrey;
    indexed.depth = 8, indexed.type = kImageTypeIndexed;
    bilevel.depth = 1, bilevel.type = kImageTypeBitmap;
    cmyk.depth = 32, cmyk.type = kImageTypeFourChannel;
    struct Case {
        const ImageDescriptorRecord* image;
        int32_t effect;
        bool allowed;
    } const cases[] = {
        {&rgb, 0, true},      {&grey, 0, true},     {&indexed, 0, false}, {&bilevel, 0, false},
        {&cmyk, 5, true},     {&indexed, 36, true}, {&bilevel, 36, false}, {&bilevel, 32, true},
        {&indexed, 32, true}, {nullptr, 32, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOperationAllowed(c.image, c.effect), c.allowed) << c.effect;
}

// ---- The operation list ------------------------------------------------------------

TEST_F(EditDialogTest, ATwoHundredPixelListHoldsFourRowsAndModeZeroScrollsTo27)
{
    OperationListControl* list = OpenList(0, 0, ShortRect(8, 8, 56, 208));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(OperationListControl::VisibleRows(), 4);
    EXPECT_EQ(list->entryCount, 31);
    EXPECT_EQ(*GetDialogItemMinimumField(listRef_, kEditScrollItem), 0);
    EXPECT_EQ(*GetDialogItemMaximumField(listRef_, kEditScrollItem), 27);
    auto* bar = reinterpret_cast<ScrollBarItem*>(FindDialogItem(listRef_, kEditScrollItem));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->pageStep, 3);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(listWindow_, kEditScrollItem)));
    // A row is 34 x 34, rows 43 apart, the first 4 below the top.
    const ShortRect row0 = list->RowRect(0), row1 = list->RowRect(1);
    EXPECT_EQ(row0.top, 12);
    EXPECT_EQ(row0.right - row0.left, 34);
    EXPECT_EQ(row1.top - row0.top, 43);
    // Scrolling moves the first visible row.
    int16_t position = 5;
    SetDialogItemValue(listRef_, kEditScrollItem, &position);
    list->OnScroll();
    EXPECT_EQ(list->topRow, 5);
    EXPECT_EQ(list->RowAt(Middle(list->RowRect(5))), 5);
    EXPECT_EQ(list->RowAt(Middle(list->RowRect(0))), -1);
}

TEST_F(EditDialogTest, ModeOneFitsAndItsScrollBarIsDisabled)
{
    OperationListControl* list = OpenList(1, 21, ShortRect(8, 8, 56, 400));
    ASSERT_NE(list, nullptr);
    EXPECT_GE(OperationListControl::VisibleRows(), 6);
    EXPECT_EQ(list->entryCount, 6);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(listWindow_, kEditScrollItem)));
    // The start effect's row is selected and, with all rows fitting, the
    // list starts at the top.
    EXPECT_EQ(list->selectedRow, 5);
    EXPECT_EQ(list->topRow, 0);
}

TEST_F(EditDialogTest, HoverNamesTheRowAndMovingOutRestoresTheLabel)
{
    OperationListControl* list = OpenList(1, 18, ShortRect(8, 8, 56, 400));
    ASSERT_NE(list, nullptr);
    const std::string moire = LoadResourceText(20051), flip = LoadResourceText(20052);
    ASSERT_FALSE(moire.empty());
    EXPECT_EQ(Text(listWindow_, kEditLabelItem), moire);
    list->OnMouseMove(Middle(list->RowRect(3)));
    EXPECT_EQ(Text(listWindow_, kEditLabelItem), flip);
    EXPECT_EQ(list->hoverRow, 3);
    EXPECT_EQ(list->hovering, 1);
    list->OnMouseMove(ShortPoint{300, 300});
    EXPECT_EQ(Text(listWindow_, kEditLabelItem), moire);
    EXPECT_EQ(list->hovering, 0);
    EXPECT_EQ(list->hoverRow, -1);
}

// ---- Opening ----------------------------------------------------------------------

TEST_F(EditDialogTest, AFloatingSelectionIsPlacedFirstAndAFailedPlacementOpensNothing)
{
    ImageDescriptorRecord* image = Picture();
    image->currentPlane = 2;
    image->planes[1].selection = ShortRect(12, 34, 50, 60);
    g_edFloat.answer = -5;
    EXPECT_EQ(RunOperationEditDialog(image, 0, 0), -5);
    EXPECT_EQ(g_edFloat.calls, 1);
    EXPECT_EQ(g_edFloat.code, 135);
    EXPECT_EQ(g_edFloat.command, 5060);
    EXPECT_EQ(g_edFloat.point.x, 12);
    EXPECT_EQ(g_edFloat.point.y, 34);
    EXPECT_EQ(dialogsShown_, 0);

    g_edFloat.answer = 0;
    std::string title;
    Run(image, 1, 0, [&](HWND modal, EditDialog* dialog) {
        char text[64] = "";
        GetWindowText(modal, text, sizeof text);
        title = text;
        ASSERT_NE(dialog, nullptr);
        // Command 0 starts on the mode's first row: moire cleanup.
        EXPECT_EQ(dialog->effectId, 18);
        Press(modal, IDCANCEL);
    });
    EXPECT_EQ(g_edFloat.calls, 2);
    EXPECT_EQ(dialogsShown_, 1);
    EXPECT_EQ(title, LoadResourceText(20066));
}

TEST_F(EditDialogTest, EffectZeroOnIndexedOrBilevelImagesIsRefusedAndThePanelStays)
{
    for (int depth : {8, 1}) {
        SCOPED_TRACE(depth);
        app_.boxes.clear();
        ImageDescriptorRecord* image = Picture(120, 100, depth);
        image->type = depth == 8 ? kImageTypeIndexed : kImageTypeBitmap;
        Run(image, 0, 33199, [&](HWND modal, EditDialog* dialog) {
            // Refused at opening: no panel at all.
            EXPECT_EQ(dialog->panel, nullptr);
            dialog->ShowOperationPanel(32, 1);
            ASSERT_NE(dialog->panel, nullptr);
            EXPECT_EQ(dialog->effectId, 32);
            dialog->ShowOperationPanel(0, 1);
            EXPECT_EQ(dialog->effectId, 32);
            EXPECT_EQ(dialog->panel->effectId, 32);
            // A press on a refused row keeps the shown row selected.
            auto* list = static_cast<OperationListEditDialog*>(dialog)->operationList;
            int16_t position = 18;
            SetDialogItemValue(dialog->dialog, kEditScrollItem, &position);
            list->OnScroll();
            list->selectedRow = 19; // effect 32's row, as a press on it leaves it
            list->OnListPress(Middle(list->RowRect(20)));
            EXPECT_EQ(list->selectedRow, 19);
            EXPECT_EQ(dialog->effectId, 32);
            Press(modal, IDCANCEL);
        });
        EXPECT_EQ(app_.boxes, (std::vector<UINT>{16020, 16020, 16020}));
    }
}

// An indexed picture refuses every operation of the turn-and-flip list:
// the dialog opens without a panel, and no step, extra or option button
// offers itself (the extra one would be a blank button).
TEST_F(EditDialogTest, WithoutAPanelNoStepExtraOrOptionButtonIsOffered)
{
    ImageDescriptorRecord* image = Picture(120, 100, 8);
    image->type = kImageTypeIndexed;
    Run(image, 1, 0, [&](HWND modal, EditDialog* dialog) {
        EXPECT_EQ(dialog->panel, nullptr);
        for (int id : {kEditIncreaseItem, kEditDecreaseItem, kEditExtraItem, kEditOptionItem}) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(modal, id)));
        }
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(modal, kEditExtraItem)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(modal, kEditOptionItem)));
        Press(modal, IDCANCEL);
    });
    EXPECT_EQ(app_.boxes, (std::vector<UINT>{16020}));
}

// ---- Applying, cancelling, reverting ------------------------------------------------

TEST_F(EditDialogTest, CancelAfterATurnRestoresSizePixelsTwipsAndJournal)
{
    ImageDescriptorRecord* image = Picture();
    JournalOperationRecord journal;
    journal.AttachImage(image);
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    const int16_t start = image->planes[0].tmmImage;
    const uint16_t entries = journal.GetCount();
    Run(image, 1, 32839, [&](HWND modal, EditDialog* dialog) {
        ASSERT_EQ(dialog->effectId, 21);
        ASSERT_NE(dialog->panel, nullptr);
        // Cell 0 turns by 90 degrees.
        DoubleClick(modal, Middle(dialog->panel->cellRects[0]));
        EXPECT_EQ(image->width, 160);
        EXPECT_EQ(image->height, 200);
        EXPECT_EQ(dialog->rotation, 90);
        EXPECT_GT(journal.GetCount(), entries);
        EXPECT_EQ(EditDialogSelectionPending(), 0);
        Press(modal, IDCANCEL);
    });
    EXPECT_EQ(image->width, 200);
    EXPECT_EQ(image->height, 160);
    EXPECT_EQ(image->widthTwips, 4000);
    EXPECT_EQ(image->heightTwips, 3200);
    EXPECT_EQ(image->planes[0].tmmImage, start);
    EXPECT_EQ(Pixels(image->planes[0]), original);
    EXPECT_EQ(journal.GetCount(), entries);
    EXPECT_FALSE(CanRedo(image));
    EXPECT_EQ(GetPinnedUndoImage(), 0);
    EXPECT_TRUE(app_.boxes.empty());
}

// The after pane's sample square follows the picture through a quarter
// turn: the centred square of the 200 x 160 picture stays centred on the
// turned 160 x 200 one, so the cells keep showing the same part.
TEST_F(EditDialogTest, TheSampleSquareTurnsWithThePicture)
{
    ImageDescriptorRecord* image = Picture();
    Run(image, 1, 32839, [&](HWND modal, EditDialog* dialog) {
        ASSERT_NE(dialog->panel, nullptr);
        ASSERT_NE(dialog->afterPane, nullptr);
        const ShortRect before = dialog->afterPane->SampleRect();
        ASSERT_EQ(before.left, 68);
        ASSERT_EQ(before.top, 48);
        DoubleClick(modal, Middle(dialog->panel->cellRects[0]));
        ASSERT_EQ(dialog->rotation, 90);
        // (l, t, r, b) turns clockwise into (H - b, l, H - t, r), H = 160.
        const ShortRect after = dialog->afterPane->SampleRect();
        EXPECT_EQ(after.left, 160 - 112);
        EXPECT_EQ(after.top, 68);
        EXPECT_EQ(after.right, 160 - 48);
        EXPECT_EQ(after.bottom, 132);
        Press(modal, IDCANCEL);
    });
}

// A landscape picture fills the after pane to its sides, its frame just
// outside them; turned upright it is narrower, and nothing of the old
// picture or its frame stays beside the new one.
TEST_F(EditDialogTest, AQuarterTurnLeavesNothingOfTheWiderPictureBesideTheAfterPane)
{
    ImageDescriptorRecord* image = Picture(200, 150);
    Run(image, 1, 32839, [&](HWND modal, EditDialog* dialog) {
        ASSERT_NE(dialog->panel, nullptr);
        ASSERT_NE(dialog->afterPane, nullptr);
        const ShortRect pane = dialog->afterPane->PaneRect();
        ASSERT_EQ(dialog->afterPane->ImageRect().left, pane.left);
        ASSERT_EQ(dialog->afterPane->ImageRect().right, pane.right);
        DoubleClick(modal, Middle(dialog->panel->cellRects[0]));
        ASSERT_EQ(dialog->rotation, 90);
        const ShortRect upright = dialog->afterPane->ImageRect();
        ASSERT_GT(upright.left, pane.left + 4);
        ASSERT_LT(upright.right, pane.right - 4);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        const int middle = (pane.top + pane.bottom) / 2;
        // The old picture's edge columns and its frame, left and right.
        for (int x : {pane.left - 2, pane.left - 1, pane.left + 0, pane.right - 1, pane.right + 0, pane.right + 1}) {
            SCOPED_TRACE(x);
            EXPECT_EQ(Pixel(modal, x, middle), face);
        }
        // The old frame's top and bottom rows beside the upright picture.
        for (int y : {pane.top - 2, pane.top - 1, pane.bottom + 0, pane.bottom + 1}) {
            SCOPED_TRACE(y);
            EXPECT_EQ(Pixel(modal, pane.left + 2, y), face);
            EXPECT_EQ(Pixel(modal, pane.right - 2, y), face);
        }
        Press(modal, IDCANCEL);
    });
}

// A picture one pixel high shows as one row of the pane, landscape, and as
// one column upright; the old frame and row go when it is turned.
TEST_F(EditDialogTest, AQuarterTurnOfAOnePixelHighPictureTakesItsOldFrameAway)
{
    ImageDescriptorRecord* image = Picture(300, 1);
    Run(image, 1, 32839, [&](HWND modal, EditDialog* dialog) {
        ASSERT_NE(dialog->panel, nullptr);
        const ShortRect wide = dialog->afterPane->ImageRect();
        ASSERT_EQ(wide.bottom - wide.top, 1);
        DoubleClick(modal, Middle(dialog->panel->cellRects[0]));
        ASSERT_EQ(image->width, 1);
        const ShortRect upright = dialog->afterPane->ImageRect();
        ASSERT_EQ(upright.right - upright.left, 1);
        ASSERT_GT(upright.bottom - upright.top, 1);
        const ShortRect pane = dialog->afterPane->PaneRect();
        // The old frame's rows and the old picture row, left of the new,
        // upright one.
        ASSERT_LT(pane.left + 10, upright.left - 2);
        for (int y = wide.top - 2; y <= wide.bottom + 1; ++y) {
            SCOPED_TRACE(y);
            EXPECT_EQ(Pixel(modal, pane.left + 10, y), GetSysColor(COLOR_BTNFACE));
        }
        Press(modal, IDCANCEL);
    });
}

TEST_F(EditDialogTest, OkWithAChosenCellAsksOnceAndKeepsOneUndoStep)
{
    ImageDescriptorRecord* image = Picture();
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    app_.answer = IDYES;
    Run(image, 0, 0, [&](HWND modal, EditDialog* dialog) {
        ASSERT_EQ(dialog->effectId, 0);
        ASSERT_NE(dialog->panel, nullptr);
        // Two applies first, then a chosen cell left for OK.
        dialog->panel->selectedCell = 1;
        Press(modal, kEditApplyItem);
        dialog->panel->selectedCell = 7;
        Press(modal, kEditApplyItem);
        Click(modal, Middle(dialog->panel->cellRects[0]));
        EXPECT_EQ(EditDialogSelectionPending(), 1);
        Press(modal, IDOK);
    });
    EXPECT_EQ(app_.boxes, (std::vector<UINT>{20114}));
    EXPECT_EQ(image->changed, 1);
    EXPECT_NE(Pixels(image->planes[0]), original);
    // One step back is the picture as it was, and there is none before it.
    ShortRect changed;
    ASSERT_TRUE(CanUndo(image));
    ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0]), original);
    EXPECT_FALSE(CanUndo(image));
    EXPECT_TRUE(CanRedo(image));
}

TEST_F(EditDialogTest, ADoubleClickAppliesOnceAndOkAsksNothing)
{
    ImageDescriptorRecord* image = Picture();
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    std::vector<uint8_t> applied;
    Run(image, 0, 33199, [&](HWND modal, EditDialog* dialog) {
        DoubleClick(modal, Middle(dialog->panel->cellRects[2]));
        applied = Pixels(image->planes[0]);
        EXPECT_NE(applied, original);
        Press(modal, IDOK);
    });
    EXPECT_TRUE(app_.boxes.empty());
    EXPECT_EQ(Pixels(image->planes[0]), applied);
    ShortRect changed;
    ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0]), original);
    EXPECT_FALSE(CanUndo(image));
}

// A quick click on a row: its press chooses the operation, the dialog
// repaints before the release is read, and the repaint throws the release
// away with the rest of the waiting input. The press's hold on the mouse
// goes with it, so that the next click, on Cancel, reaches Cancel.
TEST_F(EditDialogTest, AClickOnARowWhoseReleaseARepaintThrowsAwayLeavesCancelWorking)
{
    ImageDescriptorRecord* image = Picture();
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    bool closedByTheClick = false;
    Run(image, 0, 0, [&](HWND modal, EditDialog* dialog) {
        auto* listed = dynamic_cast<OperationListEditDialog*>(dialog);
        ASSERT_NE(listed, nullptr);
        const ShortPoint row = Middle(listed->operationList->RowRect(1));
        ui_.MouseDown(modal, row.x, row.y);
        ui_.PumpUntilIdle();
        ASSERT_EQ(dialog->effectId, 1);
        ui_.MouseUp(modal, row.x, row.y);
        dialog->Redraw();
        EXPECT_EQ(GetCapture(), nullptr);

        closedByTheClick = OneClickOnCancelCloses(modal, dialog);
    });
    EXPECT_TRUE(closedByTheClick);
    EXPECT_EQ(Pixels(image->planes[0]), original);
    EXPECT_EQ(image->changed, 0);
}

// A row whose operation the picture refuses: the message box is up while
// the button rises. The press is over when the box goes, and the next
// click, on Cancel, reaches Cancel.
TEST_F(EditDialogTest, AReleaseSeenWhileARefusalIsShownLeavesCancelWorking)
{
    ImageDescriptorRecord* image = Picture(200, 160, 8);
    ASSERT_EQ(image->type, kImageTypeIndexed);
    bool closedByTheClick = false;
    Run(image, 0, 33189, [&](HWND modal, EditDialog* dialog) {
        ASSERT_EQ(dialog->effectId, 36);
        auto* listed = dynamic_cast<OperationListEditDialog*>(dialog);
        ASSERT_NE(listed, nullptr);
        listed->operationList->topRow = 0;
        const ShortPoint row = Middle(listed->operationList->RowRect(0));
        ui_.MouseDown(modal, row.x, row.y);
        ui_.MouseUp(modal, row.x, row.y);
        app_.duringBox = [this] { ui_.PumpUntilIdle(); };
        ui_.PumpUntilIdle();
        app_.duringBox = nullptr;
        EXPECT_EQ(app_.boxes, (std::vector<UINT>{16020}));
        EXPECT_EQ(dialog->effectId, 36);
        EXPECT_EQ(GetCapture(), nullptr);

        closedByTheClick = OneClickOnCancelCloses(modal, dialog);
    });
    EXPECT_TRUE(closedByTheClick);
    EXPECT_EQ(image->changed, 0);
}

// A flat picture stays flat: every tile gets the cell's table once.
TEST_F(EditDialogTest, AnAppliedCellChangesEveryTileAlike)
{
    ImageDescriptorRecord* image = MakeFilledImage(24, 3, 200, 200, 110);
    images_.push_back(image);
    image->planes[0].selection = ShortRect(0, 0, 200, 200);
    image->xResolution = image->yResolution = 72;
    image->currentPlane = 1;
    app_.answer = IDYES;
    Run(image, 0, 0, [&](HWND modal, EditDialog* dialog) {
        Click(modal, Middle(dialog->panel->cellRects[5]));
        Press(modal, IDOK);
    });
    const std::vector<uint8_t> after = Pixels(image->planes[0]);
    ASSERT_FALSE(after.empty());
    EXPECT_NE(after[0], 110);
    size_t differing = 0;
    for (uint8_t v : after)
        differing += v != after[0];
    EXPECT_EQ(differing, 0u);
}

TEST_F(EditDialogTest, RevertThenOkLeavesTheStartingVersion)
{
    ImageDescriptorRecord* image = Picture();
    ASSERT_EQ(image->changed, 0);
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    const int16_t start = image->planes[0].tmmImage;
    Run(image, 0, 0, [&](HWND modal, EditDialog* dialog) {
        DoubleClick(modal, Middle(dialog->panel->cellRects[2]));
        EXPECT_EQ(image->changed, 1);
        EXPECT_NE(Pixels(image->planes[0]), original);
        Press(modal, kEditRevertItem);
        EXPECT_EQ(image->planes[0].tmmImage, start);
        EXPECT_EQ(Pixels(image->planes[0]), original);
        // While the dialog is open the edit is the start's newer version.
        EXPECT_GT(TmmGetClone(start), 0);
        Press(modal, IDOK);
    });
    // OK's pending question was answered No: nothing more applied.
    EXPECT_EQ(app_.boxes, (std::vector<UINT>{20114}));
    EXPECT_EQ(image->planes[0].tmmImage, start);
    EXPECT_EQ(Pixels(image->planes[0]), original);
    EXPECT_FALSE(CanUndo(image));
    EXPECT_FALSE(CanRedo(image));
    // Nothing is left to save.
    EXPECT_EQ(image->changed, 0);
}

TEST_F(EditDialogTest, OkWithoutAChangeKeepsTheOlderVersions)
{
    ImageDescriptorRecord* image = Picture();
    // An earlier edit: one version older than the start.
    ASSERT_EQ(SaveUndoRegion(image, 5100, 135, 1), 0);
    const int16_t start = image->planes[0].tmmImage;
    const int16_t older = TmmGetCloneSource(start);
    ASSERT_GT(older, 0);
    app_.answer = IDNO;
    Run(image, 0, 0, [&](HWND modal, EditDialog*) { Press(modal, IDOK); });
    // OK asked about the chosen (middle) cell; No applied nothing.
    EXPECT_EQ(app_.boxes, (std::vector<UINT>{20114}));
    EXPECT_EQ(image->planes[0].tmmImage, start);
    EXPECT_EQ(TmmGetCloneSource(start), older);
    EXPECT_TRUE(CanUndo(image));
    EXPECT_EQ(GetPinnedUndoImage(), 0);
}

// An edit made before the dialog opened stays one undo step back whichever
// way the dialog closes without a kept change: the tiled memory may purge
// every version it is allowed to, and Undo still brings the picture back as
// it was before that edit.
TEST_F(EditDialogTest, ClosingWithoutAKeptChangeLeavesTheEarlierUndoStepUnpurgeable)
{
    enum class Close { Cancel, ApplyThenCancel, OkWithoutChange, RevertThenOk };
    struct Case {
        Close close;
        int depth;
    };
    const Case cases[] = {{Close::Cancel, 24},          {Close::Cancel, 8},          {Close::ApplyThenCancel, 24},
                          {Close::ApplyThenCancel, 8},  {Close::OkWithoutChange, 24}, {Close::OkWithoutChange, 8},
                          {Close::RevertThenOk, 24},    {Close::RevertThenOk, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "close " << static_cast<int>(c.close) << ", depth " << c.depth);
        ImageDescriptorRecord* image = PictureOfDepth(c.depth);
        const std::vector<uint8_t> beforeEdit = Pixels(image->planes[0]);
        const std::vector<uint8_t> edited = EditBeforeTheDialog(image);
        image->changed = 1;
        ASSERT_NE(edited, beforeEdit);
        const int16_t start = image->planes[0].tmmImage;
        app_.answer = IDNO;
        Run(image, 0, 0, [&](HWND modal, EditDialog* dialog) {
            ASSERT_NE(dialog->panel, nullptr);
            switch (c.close) {
            case Close::Cancel: Press(modal, IDCANCEL); break;
            case Close::ApplyThenCancel:
                DoubleClick(modal, Middle(dialog->panel->cellRects[2]));
                EXPECT_NE(Pixels(image->planes[0]), edited);
                Press(modal, IDCANCEL);
                break;
            case Close::OkWithoutChange: Press(modal, IDOK); break;
            case Close::RevertThenOk:
                DoubleClick(modal, Middle(dialog->panel->cellRects[2]));
                Press(modal, kEditRevertItem);
                Press(modal, IDOK);
                break;
            }
        });
        EXPECT_EQ(image->planes[0].tmmImage, start);
        EXPECT_EQ(Pixels(image->planes[0]), edited);
        EXPECT_EQ(image->changed, 1);
        // Memory runs short: everything purgeable goes.
        while (PurgeOldestGroup() != 0) {
        }
        ASSERT_NO_FATAL_FAILURE(ExpectUndoGivesBack(image, beforeEdit));
        ShortRect changed;
        ASSERT_TRUE(CanRedo(image));
        ASSERT_EQ(SwitchUndoVersion(image, &changed, kRedoToNewer), 0);
        EXPECT_EQ(Pixels(image->planes[0]), edited);
    }
}

// While the dialog edits, the tiled memory may drop whatever it is allowed
// to; the step back from the picture as the dialog found it is not among
// that, so Cancel still leaves it to Undo.
TEST_F(EditDialogTest, AnApplyAndAShortageOfMemoryBeforeCancelKeepTheEarlierUndoStep)
{
    for (const int depth : {24, 8}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        ImageDescriptorRecord* image = PictureOfDepth(depth);
        const std::vector<uint8_t> beforeEdit = Pixels(image->planes[0]);
        const std::vector<uint8_t> edited = EditBeforeTheDialog(image);
        Run(image, 0, 0, [&](HWND modal, EditDialog* dialog) {
            ASSERT_NE(dialog->panel, nullptr);
            DoubleClick(modal, Middle(dialog->panel->cellRects[2]));
            DoubleClick(modal, Middle(dialog->panel->cellRects[6]));
            EXPECT_NE(Pixels(image->planes[0]), edited);
            while (PurgeOldestGroup() != 0) {
            }
            Press(modal, IDCANCEL);
        });
        EXPECT_EQ(Pixels(image->planes[0]), edited);
        ExpectUndoGivesBack(image, beforeEdit);
    }
}

// Cancel settles the versions before it deletes the edit; memory may run
// short in between (deleting and repainting take pages), and the step back
// from the start must not be up for purging then.
TEST_F(EditDialogTest, SettlingVersionsForCancelLeavesTheStepBeforeTheStartUnpurgeable)
{
    ImageDescriptorRecord* image = Picture();
    const std::vector<uint8_t> beforeEdit = Pixels(image->planes[0]);
    const std::vector<uint8_t> edited = EditBeforeTheDialog(image);
    Run(image, 0, 0, [&](HWND modal, EditDialog* dialog) {
        ASSERT_NE(dialog->panel, nullptr);
        DoubleClick(modal, Middle(dialog->panel->cellRects[2]));
        // What Cancel does first, then a shortage of memory.
        dialog->CommitImageVersions(true);
        while (PurgeOldestGroup() != 0) {
        }
        Press(modal, IDCANCEL);
    });
    EXPECT_EQ(Pixels(image->planes[0]), edited);
    ExpectUndoGivesBack(image, beforeEdit);
}

// Stands under the look-up-table command: while it applies it lets the
// dialog's queue through, as progress does, and a second OK and a paint
// arrive then.
class EdPumpingOperation : public ImageOperation {
public:
    void SetParameters(const void*) override {}
    int16_t RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor* destination,
                        const ShortRect* destRect) override
    {
        if (destImage == nullptr) {
            ++previews;
            return 0;
        }
        ++applies;
        if (applies == 1 && dialog != nullptr) {
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
            InvalidateRect(dialog, nullptr, TRUE);
            UpdateWindow(dialog);
            previewsDuringApply = previews;
        }
        const ShortRect r = destRect != nullptr ? *destRect : destination->selection;
        TmmSelectImage(destination->tmmImage);
        TmmFillPixelRectForDepth(0x404040u, r.top, r.left, static_cast<int16_t>(r.bottom - r.top),
                                 static_cast<int16_t>(r.right - r.left), 0x07);
        return 0;
    }
    HWND dialog = nullptr;
    int applies = 0;
    int previews = 0;
    int previewsDuringApply = -1;
};

TEST_F(EditDialogTest, PressesAndPaintsArrivingWhileACellIsAppliedAreDropped)
{
    EdPumpingOperation pumping;
    app_.registry.FreeNodes();
    app_.registry.Add(&pumping, -1, 33351);
    ImageDescriptorRecord* image = Picture();
    bool openAfterApply = false;
    int previewsBefore = 0;
    Run(image, 0, 0, [&](HWND modal, EditDialog* dialog) {
        pumping.dialog = modal;
        previewsBefore = pumping.previews;
        dialog->panel->selectedCell = 2;
        Press(modal, kEditApplyItem);
        openAfterApply = GetRunningEditDialog() == dialog && IsWindow(modal);
        Press(modal, IDCANCEL);
    });
    EXPECT_EQ(pumping.applies, 1);
    EXPECT_TRUE(openAfterApply);
    // No cell was rendered inside the apply.
    EXPECT_EQ(pumping.previewsDuringApply, previewsBefore);
    EXPECT_TRUE(app_.boxes.empty());
    app_.registry.FreeNodes();
}

// ---- The extra buttons and the slow operations ----------------------------------------

TEST_F(EditDialogTest, FromTheEmbossedTextureToContrastTheExtraButtonStaysAndTheOptionGoes)
{
    ImageDescriptorRecord* image = Picture();
    Run(image, 0, 33186, [&](HWND modal, EditDialog* dialog) {
        ASSERT_EQ(dialog->effectId, 33);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(modal, kEditExtraItem)));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(modal, kEditOptionItem)));
        EXPECT_EQ(Text(modal, kEditExtraItem), LoadResourceText(20097));
        EXPECT_EQ(GetDialogRecord(dialog->dialog)->helpContext, 33186);
        dialog->ShowOperationPanel(41, 1);
        // Help follows the operation shown.
        EXPECT_EQ(GetDialogRecord(dialog->dialog)->helpContext, 33200);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(modal, kEditExtraItem)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(modal, kEditExtraItem)));
        EXPECT_EQ(Text(modal, kEditExtraItem), LoadResourceText(20108));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(modal, kEditOptionItem)));
        dialog->ShowOperationPanel(5, 1);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(modal, kEditExtraItem)));
        Press(modal, IDCANCEL);
    });
}

TEST_F(EditDialogTest, ACancelledTextureChooserKeepsThePreviousOperation)
{
    FileFormatCalls calls;
    calls.chooseImageFile = EdCancelledChooser;
    SetFileFormatCalls(&calls);
    FolderChooserHost host;
    host.workingFolder = EdWorkingFolder;
    host.setWorkingFolder = EdSetWorkingFolder;
    SetFolderChooserHost(host);
    EditDialogTextureFolder() = "/textures/here/";
    ImageDescriptorRecord* image = Picture();
    Run(image, 0, 33203, [&](HWND modal, EditDialog* dialog) {
        ASSERT_EQ(dialog->effectId, 2);
        dialog->ShowOperationPanel(27, 1);
        EXPECT_EQ(g_edChooserRuns, 1);
        // The chooser started in the texture folder; the working folder is
        // given back afterwards.
        EXPECT_EQ(g_edChooserFolder, "/textures/here/");
        EXPECT_EQ(g_edWorking, "/work/folder/");
        EXPECT_EQ(dialog->effectId, 2);
        ASSERT_NE(dialog->panel, nullptr);
        EXPECT_EQ(dialog->panel->effectId, 2);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(modal, kEditExtraItem)));
        Press(modal, IDCANCEL);
    });
    SetFolderChooserHost(FolderChooserHost{});
    EditDialogTextureFolder().clear();
}

TEST_F(EditDialogTest, MoireCleanupWaitsForTheSampleSquareWithoutASelection)
{
    ImageDescriptorRecord* image = Picture();
    Run(image, 1, 32835, [&](HWND modal, EditDialog* dialog) {
        ASSERT_EQ(dialog->effectId, 18);
        EXPECT_EQ(dialog->cellsValid, 0);
        // A drag in the after pane places the square.
        const ShortRect picture = dialog->afterPane->ImageRect();
        const ShortPoint from{static_cast<int16_t>(picture.left + 5), static_cast<int16_t>(picture.top + 5)};
        const ShortPoint to{static_cast<int16_t>(picture.left + 60), static_cast<int16_t>(picture.top + 50)};
        Mouse(modal, WM_LBUTTONDOWN, from);
        Mouse(modal, WM_MOUSEMOVE, to);
        Mouse(modal, WM_LBUTTONUP, to);
        EXPECT_EQ(dialog->cellsValid, 1);
        Press(modal, IDCANCEL);
    });
    // With a selection smaller than the picture the sample is the selection.
    image->planes[0].selection = ShortRect(20, 30, 90, 100);
    Run(image, 1, 32835, [&](HWND modal, EditDialog* dialog) {
        EXPECT_EQ(dialog->cellsValid, 1);
        const ShortRect sample = dialog->afterPane->SampleRect();
        EXPECT_EQ(sample.left, 20);
        EXPECT_EQ(sample.bottom, 100);
        EXPECT_EQ(dialog->panel->sampleRect.top, 30);
        Press(modal, IDCANCEL);
    });
}

// The slow panels of the turn-and-flip list: Remove Moire, Straighten and
// Rotate by Degrees. Without a selection their panel area stays empty
// until the sample square is placed; then every cell shows the sample, the
// moire cells smoothed and the value choosers' cells as the picture is.
// With a 96-pixel selection the cells come at once and at 1:1, so they are
// the picture's own pixels (a fine checker the moire cells smooth flat).
// Applying a value chooser's cell leaves no step; a moire cell applied on
// OK is one undo step.
TEST_F(EditDialogTest, TheSlowPanelsShowTheirCellsOnceTheSampleIsPlaced)
{
    struct Case {
        int command, effect, cells;
        bool smooths;
    };
    const Case cases[] = {{32835, 18, 3, true}, {32865, 12, 6, false}, {32834, 17, 9, false}};
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The picture's pixel as the screen shows it.
    auto pictureAt = [](const std::vector<uint8_t>& pixels, int x, int y) {
        const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * 200 + x) * 3;
        return RGB(p[0], p[1], p[2]);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        ImageDescriptorRecord* image = Picture();
        // A checker of 100 and 102 under the selection to come.
        const ShortRect checker(20, 30, 116, 126);
        std::vector<uint8_t> fine(96 * 96 * 3);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x)
                for (int k = 0; k < 3; ++k)
                    fine[(static_cast<size_t>(y) * 96 + x) * 3 + k] =
                        static_cast<uint8_t>(100 + ((x + y) & 1) * 2 + k * 20);
        TmmSelectImage(image->planes[0].tmmImage);
        ASSERT_EQ(TmmPutPixelRect(fine.data(), checker.top, checker.left, 96, 96, 0x07), kTmmOk);
        const std::vector<uint8_t> original = Pixels(image->planes[0]);

        Run(image, 1, c.command, [&](HWND modal, EditDialog* dialog) {
            ASSERT_EQ(dialog->effectId, c.effect);
            ASSERT_NE(dialog->panel, nullptr);
            ASSERT_EQ(dialog->panel->cellCount, c.cells);
            // Nothing is drawn before the square is placed.
            for (int i = 0; i < c.cells; ++i) {
                const ShortPoint middle = Middle(dialog->panel->cellRects[i]);
                EXPECT_EQ(Pixel(modal, middle.x, middle.y), face) << i;
            }
            const ShortRect picture = dialog->afterPane->ImageRect();
            // A square beside the checker, in the picture's lower right.
            const ShortPoint from{static_cast<int16_t>(picture.right - 60), static_cast<int16_t>(picture.bottom - 50)};
            const ShortPoint to{static_cast<int16_t>(picture.right - 10), static_cast<int16_t>(picture.bottom - 10)};
            Mouse(modal, WM_LBUTTONDOWN, from);
            Mouse(modal, WM_MOUSEMOVE, to);
            Mouse(modal, WM_LBUTTONUP, to);
            ASSERT_EQ(dialog->cellsValid, 1);
            OperationPanel* panel = dialog->panel;
            const ShortRect sample = panel->sampleRect;
            const int tw = panel->workPlane.width, th = panel->workPlane.height;
            ASSERT_GT(tw, 0);
            ASSERT_GT(th, 0);
            // Every cell shows the sample: the gradient beside the
            // checker, where the picture is smooth.
            for (int i = 0; i < c.cells; ++i) {
                const ShortRect& cell = panel->cellRects[i];
                const int x0 = cell.left + (96 - tw) / 2, y0 = cell.top + (96 - th) / 2;
                for (const auto& [fx, fy] : {std::pair{0.1, 0.1}, {0.9, 0.9}, {0.5, 0.2}, {0.2, 0.8}}) {
                    const int dx = static_cast<int>(fx * tw), dy = static_cast<int>(fy * th);
                    const int px = sample.left + dx * (sample.right - sample.left) / tw;
                    const int py = sample.top + dy * (sample.bottom - sample.top) / th;
                    if (px >= checker.left - 4 && px < checker.right + 4 && py >= checker.top - 4 &&
                        py < checker.bottom + 4)
                        continue;
                    // Scaled, a cell's pixel is one of the picture's
                    // around the place it shows, give or take a step (not
                    // where a channel of the gradient wraps round).
                    auto wraps = [&](int x, int y) {
                        const COLORREF a = pictureAt(original, std::max(x - 3, 0), std::max(y - 3, 0));
                        const COLORREF b = pictureAt(original, std::min(x + 3, 199), std::min(y + 3, 159));
                        return GetRValue(b) < GetRValue(a) || GetGValue(b) < GetGValue(a) ||
                               GetBValue(b) < GetBValue(a);
                    };
                    if (wraps(px, py))
                        continue;
                    const COLORREF shown = Pixel(modal, x0 + dx, y0 + dy);
                    bool near = false;
                    for (int y = std::max(py - 2, 0); y <= std::min(py + 2, 159) && !near; ++y)
                        for (int x = std::max(px - 2, 0); x <= std::min(px + 2, 199) && !near; ++x) {
                            const COLORREF p = pictureAt(original, x, y);
                            near = std::abs(GetRValue(shown) - GetRValue(p)) <= 3 &&
                                   std::abs(GetGValue(shown) - GetGValue(p)) <= 5 &&
                                   std::abs(GetBValue(shown) - GetBValue(p)) <= 2;
                        }
                    EXPECT_TRUE(near) << "cell " << i << " at " << dx << "," << dy << " shows " << std::hex << shown
                                      << " for " << pictureAt(original, px, py);
                }
            }
            EXPECT_EQ(Pixels(image->planes[0]), original);
            Press(modal, IDCANCEL);
        });

        // With the checker selected the cells come at once, at 1:1.
        image->planes[0].selection = checker;
        Run(image, 1, c.command, [&](HWND modal, EditDialog* dialog) {
            ASSERT_EQ(dialog->cellsValid, 1);
            OperationPanel* panel = dialog->panel;
            ASSERT_EQ(panel->workPlane.width, 96);
            ASSERT_EQ(panel->workPlane.height, 96);
            for (int i = 0; i < c.cells; ++i) {
                const ShortRect& cell = panel->cellRects[i];
                for (const auto& [dx, dy] : {std::pair{10, 10}, {11, 10}, {47, 60}, {80, 33}, {85, 85}}) {
                    const COLORREF shown = Pixel(modal, cell.left + dx, cell.top + dy);
                    // Smoothed, the checker's 100 and 102 are 101.
                    const COLORREF expected =
                        c.smooths ? RGB(101, 121, 141) : pictureAt(original, checker.left + dx, checker.top + dy);
                    EXPECT_EQ(shown, expected) << "cell " << i << " at " << dx << "," << dy;
                }
            }
            EXPECT_EQ(Pixels(image->planes[0]), original);
            // The first cell applied.
            DoubleClick(modal, Middle(panel->cellRects[0]));
            Press(modal, IDOK);
        });
        if (!c.smooths) {
            // Nothing changed: no mark and no step.
            EXPECT_EQ(image->changed, 0);
            EXPECT_EQ(Pixels(image->planes[0]), original);
            EXPECT_FALSE(CanUndo(image));
        } else {
            EXPECT_EQ(image->changed, 1);
            const std::vector<uint8_t> smoothed = Pixels(image->planes[0]);
            EXPECT_EQ(pictureAt(smoothed, checker.left + 40, checker.top + 40), RGB(101, 121, 141));
            // Outside the selection nothing moved.
            EXPECT_EQ(pictureAt(smoothed, 150, 140), pictureAt(original, 150, 140));
            ExpectUndoGivesBack(image, original);
            EXPECT_FALSE(CanUndo(image));
        }
        image->planes[0].selection = ShortRect(0, 0, 200, 160);
    }
}

// On a grey picture the slow panels' cells show the grey sample too.
TEST_F(EditDialogTest, TheSlowPanelsShowTheCellsOfAGreyPicture)
{
    for (int command : {32835, 32865, 32834}) {
        SCOPED_TRACE(command);
        ImageDescriptorRecord* image = PictureOfDepth(8);
        image->planes[0].selection = ShortRect(10, 10, 110, 90);
        Run(image, 1, command, [&](HWND modal, EditDialog* dialog) {
            ASSERT_EQ(dialog->cellsValid, 1);
            OperationPanel* panel = dialog->panel;
            ASSERT_NE(panel, nullptr);
            for (int i = 0; i < panel->cellCount; ++i)
                EXPECT_EQ(Pixel(modal, Middle(panel->cellRects[i]).x, Middle(panel->cellRects[i]).y), RGB(90, 90, 90))
                    << i;
            Press(modal, IDCANCEL);
        });
    }
}

TEST_F(EditDialogTest, TheListShowsIconsInRaisedAndSunkenFrames)
{
    ImageDescriptorRecord* image = Picture();
    Run(image, 2, 33191, [&](HWND modal, EditDialog* dialog) {
        auto* list = static_cast<OperationListEditDialog*>(dialog)->operationList;
        ASSERT_EQ(list->selectedRow, 1);
        const ShortRect selected = list->RowRect(1), other = list->RowRect(0);
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
        EXPECT_EQ(Pixel(modal, selected.left, selected.top + 10), shadow);
        EXPECT_EQ(Pixel(modal, selected.right, selected.top + 10), light);
        EXPECT_EQ(Pixel(modal, other.left, other.top + 10), light);
        EXPECT_EQ(Pixel(modal, other.right, other.top + 10), shadow);
        // The icon's dark tile border sits 4 pixels into the icon.
        EXPECT_EQ(Pixel(modal, other.left + 1 + 4, other.top + 1 + 10), RGB(40, 40, 40));
        // The transparent grey shows the face colour.
        EXPECT_EQ(Pixel(modal, other.left + 2, other.top + 2), GetSysColor(COLOR_BTNFACE));
        Press(modal, IDCANCEL);
    });
}

// ---- The effect preview pane -----------------------------------------------------------

class EdPaneOwner : public PreviewPaneOwner {
public:
    void OnPreviewSampleChanged() override { ++changes; }
    int changes = 0;
};

TEST(EditDialogPaneSample, StartsCentredSquareOrFromTheSelection)
{
    struct Case {
        int width, height;
        ShortRect selection; // empty: the whole plane
        ShortRect sample;
    } const cases[] = {
        {640, 480, {}, {272, 192, 368, 288}},
        {60, 40, {}, {0, 0, 60, 40}},
        {640, 40, {}, {272, 0, 368, 40}},
        // A selection is made square from its top left (at an edge the other
        // side shrinks to match), then 96 at least, moved back inside.
        {640, 480, {100, 100, 300, 150}, {100, 100, 300, 300}},
        {640, 480, {100, 400, 300, 450}, {100, 384, 196, 480}},
        {640, 480, {600, 10, 630, 20}, {544, 10, 640, 106}},
    };
    for (const Case& c : cases) {
        ImagePlaneDescriptor plane;
        plane.width = static_cast<int16_t>(c.width);
        plane.height = static_cast<int16_t>(c.height);
        plane.selection = c.selection.right != 0 ? c.selection
                                                 : ShortRect(0, 0, plane.width, plane.height);
        const ShortRect r = EffectPreviewPane::InitialSample(plane);
        EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}),
                  (std::array<int, 4>{c.sample.left, c.sample.top, c.sample.right, c.sample.bottom}))
            << c.width << " x " << c.height;
    }
}

TEST_F(EditDialogTest, ThePictureFitsItsItemAndATwentyPixelDragAtOneToFourGives96)
{
    ImageDescriptorRecord* image = Picture(640, 480);
    EdPaneOwner owner;
    std::unique_ptr<EffectPreviewPane> whole, enlarged;
    OpenModeless([&](WindowRef ref, HWND window) {
        // A pane 160 pixels wide inside its one-pixel border shows 640 at 1:4.
        MoveWindow(GetDlgItem(window, kEditAfterPaneItem), 100, 10, 162, 200, FALSE);
        enlarged = std::make_unique<EffectPreviewPane>(&owner, ref, kEditBeforePaneItem, image->planes[0], true, false);
        whole = std::make_unique<EffectPreviewPane>(&owner, ref, kEditAfterPaneItem, image->planes[0], false, true);
    });
    ASSERT_NE(whole, nullptr);
    EXPECT_DOUBLE_EQ(whole->Scale(), 0.25);
    const ShortRect picture = whole->ImageRect();
    EXPECT_EQ(picture.right - picture.left, 160);
    EXPECT_EQ(picture.bottom - picture.top, 120);
    // The item now frames the picture.
    ShortRect item;
    GetDialogItemRect(listRef_, kEditAfterPaneItem, &item);
    EXPECT_EQ(item.bottom - item.top, 122);
    EXPECT_EQ(whole->SampleRect().left, 272);
    // A drag up and left from near the corner stops at the corner.
    const ShortPoint nearCorner{static_cast<int16_t>(picture.left + 6), static_cast<int16_t>(picture.top + 9)};
    whole->BeginDrag(nearCorner);
    EXPECT_EQ(whole->dragReach[0], 6);
    whole->Drag(ShortPoint{static_cast<int16_t>(picture.left - 30), static_cast<int16_t>(picture.top - 30)});
    whole->EndDrag(ShortPoint{});
    EXPECT_EQ(whole->SampleRect().left, 0);
    EXPECT_EQ(whole->SampleRect().top, 12);
    EXPECT_EQ(whole->SampleRect().right, 96);
    EXPECT_EQ(owner.changes, 1);
    // Twenty pixels at 1:4 are 80 image pixels: widened to 96.
    const ShortPoint from{static_cast<int16_t>(picture.left + 40), static_cast<int16_t>(picture.top + 40)};
    whole->BeginDrag(from);
    whole->Drag(ShortPoint{static_cast<int16_t>(from.x + 20), static_cast<int16_t>(from.y + 25)});
    whole->EndDrag(ShortPoint{});
    const ShortRect r = whole->SampleRect();
    EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}), (std::array<int, 4>{160, 160, 256, 256}));
    enlarged.reset();
    whole.reset();
}

// A 5:4 picture scaled by the width of a 4:3 item would be taller than the
// item; the whole-picture pane fits it by the height and its item shrinks
// around it instead of growing over its neighbours.
TEST_F(EditDialogTest, AFiveByFourPictureKeepsTheWholePictureItemInsideItsPlace)
{
    struct Case {
        int width, height;
        int drawnWidth, drawnHeight;
    } const cases[] = {
        {500, 400, 150, 120}, {400, 300, 160, 120}, {640, 480, 160, 120}, {300, 400, 90, 120}, {400, 400, 120, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        ImageDescriptorRecord* image = Picture(c.width, c.height);
        EdPaneOwner owner;
        std::unique_ptr<EffectPreviewPane> whole;
        OpenModeless([&](WindowRef ref, HWND window) {
            MoveWindow(GetDlgItem(window, kEditAfterPaneItem), 100, 10, 162, 122, FALSE);
            whole = std::make_unique<EffectPreviewPane>(&owner, ref, kEditAfterPaneItem, image->planes[0], false, true);
        });
        ASSERT_NE(whole, nullptr);
        const ShortRect picture = whole->ImageRect();
        EXPECT_EQ(picture.right - picture.left, c.drawnWidth);
        EXPECT_EQ(picture.bottom - picture.top, c.drawnHeight);
        ShortRect item;
        GetDialogItemRect(listRef_, kEditAfterPaneItem, &item);
        EXPECT_GE(item.left, 100);
        EXPECT_GE(item.top, 10);
        EXPECT_LE(item.right, 262);
        EXPECT_LE(item.bottom, 132);
        EXPECT_EQ(item.bottom - item.top, c.drawnHeight + 2);
        whole.reset();
        CloseDialogRecord(listRef_);
        listRef_ = 0;
    }
}

// In the running dialog neither pane draws a 5:4 picture over the panel
// grid below or the other pane beside it.
TEST_F(EditDialogTest, BothPanesKeepAFiveByFourPictureToThemselves)
{
    ImageDescriptorRecord* image = Picture(500, 400);
    Run(image, 1, 32839, [&](HWND modal, EditDialog* dialog) {
        ASSERT_NE(dialog->beforePane, nullptr);
        ASSERT_NE(dialog->afterPane, nullptr);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        for (PreviewPane* pane : {dialog->beforePane, dialog->afterPane}) {
            const ShortRect p = pane->PaneRect(), r = pane->ImageRect();
            EXPECT_GE(r.top, p.top);
            EXPECT_LE(r.bottom, p.bottom);
            EXPECT_GE(r.left, p.left);
            EXPECT_LE(r.right, p.right);
            // Below and above the frame the dialog's face shows.
            for (int y : {p.top - 3, p.bottom + 2, p.bottom + 6}) {
                SCOPED_TRACE(y);
                EXPECT_EQ(Pixel(modal, (p.left + p.right) / 2, y), face);
            }
        }
        Press(modal, IDCANCEL);
    });
}

// ---- The before-and-after panels ---------------------------------------------------------

// Records the values command 33340 runs with and the record handed to it.
class EdDeviceOperation : public ImageOperation {
public:
    void SetParameters(const void* block) override
    {
        if (block != nullptr)
            std::memcpy(&value, block, sizeof value);
    }
    int16_t RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor* destination,
                        const ShortRect* destRect) override
    {
        values.push_back(value);
        // Applied to the image, a correction saves its own undo version
        // first, as the device operation's steps do.
        if (destImage != nullptr && saveUndo && SaveUndoRegion(destImage, 5100, 0x87, 1) != 0)
            return -1;
        const ShortRect r = destRect != nullptr ? *destRect : destination->selection;
        TmmSelectImage(destination->tmmImage);
        // The cancelled one stops after half of its rows.
        const int rows = value == cancelledValue ? (r.bottom - r.top) / 2 : r.bottom - r.top;
        TmmFillPixelRectForDepth(0x202020u + value % 64, r.top, r.left, static_cast<int16_t>(rows),
                                 static_cast<int16_t>(r.right - r.left), 0x07);
        return value == cancelledValue ? kStatusAlreadyReported : 0;
    }
    uint16_t value = 0;
    std::vector<uint16_t> values;
    uint16_t recordFlags = 0;
    bool saveUndo = false;
    uint16_t cancelledValue = 0; // the correction whose run is cancelled part way
};
uint16_t g_edTicked = 0;
int EdTickedCorrections(DeviceCorrectionRecord* record)
{
    record->flags = g_edTicked;
    return g_edTicked != 0;
}
void EdHandRecord(ImageOperation* device, const DeviceCorrectionRecord* record)
{
    static_cast<EdDeviceOperation*>(device)->recordFlags = record->flags;
}

TEST(EditDialogDeviceCorrections, FlagsRunTheirValuesInOrder)
{
    struct Case {
        uint16_t flags;
        std::vector<uint16_t> values;
    } const cases[] = {
        {0x41, {33349, 33345}},
        {0x40, {33350}},
        {0xC1, {33349, 33346}},
        {0x1FC, {33341, 33342, 33344, 33343, 33350, 33346, 33347}},
        {0, {}},
    };
    for (const Case& c : cases) {
        uint16_t values[8];
        const int n = DeviceCorrectionValues(c.flags, values);
        EXPECT_EQ(std::vector<uint16_t>(values, values + n), c.values) << c.flags;
    }
    // Without a control panel nothing is chosen.
    DeviceCorrectionRecord record;
    record.flags = 0x41;
    EXPECT_EQ(GetDeviceCorrections(&record), 0);
}

TEST_F(EditDialogTest, TheDevicePanelRunsTheTickedCorrectionsAndShowsTheStartOtherwise)
{
    EdDeviceOperation device;
    app_.registry.Add(&device, kDeviceCorrectionCommand, -1);
    DeviceCorrectionCalls calls;
    calls.getDeviceCorrections = EdTickedCorrections;
    calls.setDeviceCorrectionRecord = EdHandRecord;
    SetDeviceCorrectionCalls(&calls);
    ImageDescriptorRecord* image = Picture(320, 240);
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    std::unique_ptr<DeviceCorrectionPanel> panel;
    OwnerOfNothing owner;
    const WindowRef ref = OpenModeless([&](WindowRef r, HWND) {
        BindUserItem(r, kEditPanelItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    panel = std::make_unique<DeviceCorrectionPanel>(&owner, ref, kEditPanelItem, image, ShortRect(0, 0, 320, 240));
    EXPECT_EQ(panel->cellCount, 2);
    EXPECT_EQ(panel->cellSize, kBeforeAfterCellSize);
    EXPECT_EQ(panel->cellRects[0].right - panel->cellRects[0].left, kBeforeAfterLayoutSize);

    // Nothing ticked: both cells show the start, applying changes nothing.
    g_edTicked = 0;
    ASSERT_EQ(panel->RenderCells(), 1);
    const ShortRect c0 = panel->cellRects[0], c1 = panel->cellRects[1];
    for (int dy : {20, 60, 100})
        EXPECT_EQ(Pixel(listWindow_, c0.left + 80, c0.top + dy), Pixel(listWindow_, c1.left + 80, c1.top + dy));
    panel->ApplySelected();
    EXPECT_TRUE(device.values.empty());
    EXPECT_EQ(Pixels(image->planes[0]), original);

    // 0x01 and 0x40: 33349, then 33345 (0x80 clear).
    g_edTicked = 0x41;
    ASSERT_EQ(panel->RenderCells(), 1);
    EXPECT_EQ(device.values, (std::vector<uint16_t>{33349, 33345}));
    EXPECT_EQ(device.recordFlags, 0x41);
    EXPECT_NE(Pixel(listWindow_, c0.left + 80, c0.top + 60), Pixel(listWindow_, c1.left + 80, c1.top + 60));
    device.values.clear();
    panel->ApplySelected();
    EXPECT_EQ(device.values, (std::vector<uint16_t>{33349, 33345}));
    EXPECT_NE(Pixels(image->planes[0]), original);
    // The work image stays the start's even after the change.
    const COLORREF before = Pixel(listWindow_, c0.left + 80, c0.top + 60);
    ASSERT_EQ(panel->RenderCells(), 1);
    EXPECT_EQ(Pixel(listWindow_, c0.left + 80, c0.top + 60), before);
    panel.reset();
    SetDeviceCorrectionCalls(nullptr);
}

// The ticked corrections are applied one after another; when one of them is
// cancelled part way, none of the later ones runs and the picture is as it
// was: not marked changed, with no undo or redo step of the apply.
TEST_F(EditDialogTest, ApplyingTheDevicePanelStopsAtACancelledCorrectionAndTakesAllBack)
{
    EdDeviceOperation device;
    device.saveUndo = true;
    device.cancelledValue = 33342;
    app_.registry.Add(&device, kDeviceCorrectionCommand, -1);
    DeviceCorrectionCalls calls;
    calls.getDeviceCorrections = EdTickedCorrections;
    calls.setDeviceCorrectionRecord = EdHandRecord;
    SetDeviceCorrectionCalls(&calls);
    ImageDescriptorRecord* image = Picture(320, 240);
    image->changed = 0;
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    const int16_t startVersion = image->planes[0].tmmImage;
    const bool couldUndo = CanUndo(image);
    OwnerOfNothing owner;
    const WindowRef ref = OpenModeless([&](WindowRef r, HWND) {
        BindUserItem(r, kEditPanelItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    auto panel =
        std::make_unique<DeviceCorrectionPanel>(&owner, ref, kEditPanelItem, image, ShortRect(0, 0, 320, 240));

    // 0x04, 0x08 and 0x10: 33341, 33342 (cancelled), then 33343 is not run.
    g_edTicked = 0x1C;
    panel->selectedCell = 1;
    panel->ApplySelected();
    EXPECT_EQ(device.values, (std::vector<uint16_t>{33341, 33342}));
    EXPECT_EQ(Pixels(image->planes[0]), original);
    EXPECT_EQ(image->changed, 0);
    EXPECT_EQ(image->planes[0].tmmImage, startVersion);
    EXPECT_EQ(CanUndo(image), couldUndo);
    EXPECT_FALSE(CanRedo(image));

    // Without a cancel all three are applied.
    device.cancelledValue = 0;
    device.values.clear();
    panel->selectedCell = 1;
    panel->ApplySelected();
    EXPECT_EQ(device.values, (std::vector<uint16_t>{33341, 33342, 33343}));
    EXPECT_NE(Pixels(image->planes[0]), original);
    EXPECT_EQ(image->changed, 1);
    EXPECT_TRUE(CanUndo(image));
    panel.reset();
    SetDeviceCorrectionCalls(nullptr);
}

TEST_F(EditDialogTest, TheAutoContrastPanelKeepsCellZeroAtTheStart)
{
    AutoContrastOperation contrast;
    app_.registry.Add(&contrast, -1, kAutoContrastCommand);
    // A dull picture: values 100 to 140, which the contrast stretches.
    ImageDescriptorRecord* image = Picture(200, 160);
    {
        std::vector<uint8_t> bytes = Pixels(image->planes[0]);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(100 + (i / 3 % 200) / 5);
        TmmSelectImage(image->planes[0].tmmImage);
        TmmPutPixelRect(bytes.data(), 0, 0, 160, 200, 0x07);
    }
    const std::vector<uint8_t> original = Pixels(image->planes[0]);
    OwnerOfNothing owner;
    const WindowRef ref = OpenModeless([&](WindowRef r, HWND) {
        BindUserItem(r, kEditPanelItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    auto panel = std::make_unique<AutoContrastPanel>(&owner, ref, kEditPanelItem, image, ShortRect(0, 0, 200, 160));
    EXPECT_EQ(panel->renderOnCopy, 0);
    ASSERT_EQ(panel->RenderCells(), 1);
    const ShortRect c0 = panel->cellRects[0], c1 = panel->cellRects[1];
    const int x = 10, y = 60; // inside the 160 x 128 thumbnails
    const COLORREF start0 = Pixel(listWindow_, c0.left + 4 + x, c0.top + 20 + y);
    EXPECT_EQ(Pixel(listWindow_, c1.left + 4 + x, c1.top + 20 + y), start0);
    panel->ApplySelected();
    EXPECT_NE(Pixels(image->planes[0]), original);
    ASSERT_EQ(panel->RenderCells(), 1);
    EXPECT_EQ(Pixel(listWindow_, c0.left + 4 + x, c0.top + 20 + y), start0);
    EXPECT_NE(Pixel(listWindow_, c1.left + 4 + x, c1.top + 20 + y), start0);
    panel.reset();
}

} // namespace
