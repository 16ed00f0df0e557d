// The image document's Edit menu: which command runs which engine code,
// when each is enabled or checked, which ones mark an embedded document
// changed, the pastes with the system clipboard and the blend controls,
// paste from a file through the open dialog, the polygon selection and the
// flattening of text objects.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "formats/FolderChooser.h"
#include "formats/ImageEntry.h"
#include "formats/codec/CodecFrame.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imagedoc/EngineClipboard.h"
#include "imagedoc/tests/DisplayToolRecorder.h"
#include "imagedoc/tests/EditToolRecorder.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/image/ImagePlanes.h"
#include "model/ImageModeConversion.h"
#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "operations/panels/FloatImageControlsDialog.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Clipboard.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Memory.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditingTool.h"
#include "tools/ProductToolRegistry.h"
#include "tools/ToolTypeOptions.h"

namespace imagedoc_test {
namespace {

// The image states of the enable table, one column each.
enum EditState {
    kEditNoSelection,
    kEditSelection,
    kEditWholeSelection,
    kEditSelectionMaskViewed, // a selection while only a separate plane is viewed
    kEditFloatingRgb,
    kEditFloatingIndexed,
    kEditTextSelected,
    kEditTextSelectedInEditBox,
    kEditTextObjects,
    kEditDibOffered,
    kEditEngineClipboard,
    kEditEngineClipboardAndSelection,
    kEditUndoable,
    kEditRedoable,
    kEditCropMode,
    kEditStateCount,
};

int g_editFloatDialogs = 0;
int16_t RecordEditFloatDialog(ImageWindowRecord*)
{
    ++g_editFloatDialogs;
    return 1;
}

class ImageEditCommandsTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        InstallCodecFrame();
        vl::platform::ResetClipboard();
        StartDialogHost(ClipboardMainWindowProc);
        vl::platform::SetMainWindow(dialogOwner_);
        foreign_ = vl::test::MakeOwnerWindow("Another program", 0, 0, 100, 100);
        g_editFloatDialogs = 0;
        SetFloatImageControlsDialogRunner(RecordEditFloatDialog);
        ResetEngineToolState();
        GetFloatImageControls() = FloatImageControls{};

        document_ = NewImageDocument(24, 3);
        ASSERT_NE(document_, nullptr);
        view_ = AttachView(document_);
        window_ = view_->core.GetImageWindow();
        window_->viewMask = 0x07;
        document_->RefreshImageWindow();
    }
    void TearDown() override
    {
        if (document_ != nullptr) {
            ResetState();
            Close(document_);
        }
        ReleaseEngineClipboard();
        vl::platform::ResetClipboard();
        SetFloatImageControlsDialogRunner(nullptr);
        ResetEngineToolState();
        SetFolderChooserHost({});
        vl::platform::SetMainWindow(nullptr);
        DestroyWindow(foreign_);
        StopDialogHost();
        EXPECT_TRUE(ui_.Failures().empty());
        ImageDocTest::TearDown();
    }

    ImageDescriptorRecord* Image() { return document_->GetImage(); }

    // An active selection of the rectangle in the base plane, its outline built.
    void Select(const ShortRect& rect)
    {
        ImageDescriptorRecord* image = Image();
        ASSERT_TRUE(AllocateSelectionOutline(image));
        image->outlineShown = 1;
        LockSelectionOutline(image).SetBuilt(1);
        UnlockSelectionOutline();
        image->planes[0].selection = rect;
    }

    // Another program offers a packed bitmap of 1 x 1 pixels.
    void OfferForeignDib()
    {
        vl::test::BmpFields f;
        f.width = 3;
        f.height = 2;
        f.bits = 8;
        f.palette = {{0, 0, 0}, {200, 100, 50}};
        f.rows = {1, 0, 1, 0, 1, 0};
        f.fileHeader = false;
        const vl::test::CodecBytes dib = vl::test::MakeBmp(f);
        ASSERT_TRUE(OpenClipboard(foreign_));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
        std::memcpy(GlobalLock(block), dib.data(), dib.size());
        GlobalUnlock(block);
        SetClipboardData(CF_DIB, block);
        CloseClipboard();
    }

    // The engine clipboard holds a grey image of 4 x 4 pixels.
    static void FillEngineClipboard()
    {
        ImageDescriptorRecord* held = MakeImage(8, 1, 4, 4, 33);
        TakeImageIntoEngineClipboard(held);
        FreeImageDescriptor(held);
    }

    void Enter(EditState state)
    {
        ResetState();
        ImageDescriptorRecord* image = Image();
        const ShortRect part(2, 2, 8, 6);
        switch (state) {
        case kEditNoSelection: break;
        case kEditSelection: Select(part); break;
        case kEditWholeSelection: Select(ShortRect(0, 0, image->width, image->height)); break;
        case kEditSelectionMaskViewed:
            Select(part);
            window_->viewMask = 0x10;
            break;
        case kEditFloatingRgb: image->currentPlane = 2; break;
        case kEditFloatingIndexed:
            image->currentPlane = 2;
            image->depth = 8;
            image->type = kImageTypeIndexed;
            break;
        case kEditTextSelected:
            tools_.log().textObjects = tools_.log().textSelected = true;
            break;
        case kEditTextSelectedInEditBox:
            tools_.log().textObjects = tools_.log().textSelected = true;
            display_.log().textEditOpen = 1;
            break;
        case kEditTextObjects: tools_.log().textObjects = true; break;
        case kEditDibOffered: OfferForeignDib(); break;
        case kEditEngineClipboard: FillEngineClipboard(); break;
        case kEditEngineClipboardAndSelection:
            FillEngineClipboard();
            Select(part);
            break;
        case kEditUndoable: ASSERT_EQ(SaveUndoWholeImage(image, 0, 135, 0), 0); break;
        case kEditRedoable: {
            ASSERT_EQ(SaveUndoWholeImage(image, 0, 135, 0), 0);
            ShortRect area;
            ASSERT_GE(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
            break;
        }
        case kEditCropMode: SetImageMouseMode(29); break;
        default: break;
        }
    }

    void ResetState()
    {
        ImageDescriptorRecord* image = Image();
        FreeSelectionOutline(image);
        image->outlineShown = 0;
        image->currentPlane = 1;
        image->depth = 24;
        image->type = kImageTypeRgb;
        image->planes[0].selection = ShortRect(0, 0, image->width, image->height);
        document_->DiscardImageVersions();
        window_->viewMask = 0x07;
        tools_.log() = EditToolLog{};
        display_.log().textEditOpen = 0;
        ReleaseEngineClipboard();
        vl::platform::ResetClipboard();
        ResetEngineToolState();
    }

    // The command's update: -1 when no update handler answers it.
    struct Update {
        int enabled = -1;
        int checked = -1;
    };
    Update Ask(UINT id)
    {
        RecordingCmdUI ui(id);
        Update update;
        if (document_->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) {
            update.enabled = ui.enabled;
            update.checked = ui.checked;
        }
        return update;
    }
    bool HasHandler(UINT id)
    {
        AFX_CMDHANDLERINFO info{};
        return document_->OnCmdMsg(id, CN_COMMAND, nullptr, &info) != FALSE;
    }
    void Run(UINT id) { EXPECT_TRUE(document_->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id; }
    std::vector<int16_t> EngineCodes() const
    {
        std::vector<int16_t> codes;
        for (const auto& [window, code] : Seen().commands)
            codes.push_back(code);
        return codes;
    }

    ScopedEditToolRecorder tools_;
    ScopedDisplayToolRecorder display_;
    vl::platform::test::UiDriver ui_;
    HWND foreign_ = nullptr;
    CVellunaMFCDoc* document_ = nullptr;
    TestImageView* view_ = nullptr;
    ImageWindowRecord* window_ = nullptr;
};

// One row per command: the states it is enabled in ("x"), in the order of
// EditState; the states it is checked in (null: no check mark); the engine
// code it hands the command executor; whether an embedded document is
// marked changed after it; and the call it makes of the tools (the
// dispatcher's codes among them).
struct EditCommandRow {
    std::vector<UINT> ids;
    const char* enabled; // null: no update handler, always enabled
    const char* checked;
    int16_t executed;
    bool notifies;
    const char* toolCall;
};
// The columns of the patterns, in EditState order: no selection, selection,
// whole selection, selection with a separate plane viewed, floating RGB,
// floating indexed, text object selected, the same in an edit box, text
// objects, CF_DIB offered, engine clipboard, engine clipboard and selection,
// undo possible, redo possible, crop mode.
const char kEditColumns[] = "...............";
const std::vector<EditCommandRow> kEditCommandRows = {
    {{57643}, "............x..", nullptr, 5040, true, nullptr},
    {{57644}, ".............x.", nullptr, 5041, true, nullptr},
    {{57635}, ".xx........x...", nullptr, 5042, true, nullptr},
    {{57634}, ".xx........x...", nullptr, 5043, false, nullptr},
    {{57637, 33387, 33388}, ".........xxx...", nullptr, 5044, false, nullptr},
    {{32906}, ".........x.x...", nullptr, 5059, false, nullptr},
    {{32907}, ".........x.x...", nullptr, 5052, false, nullptr},
    {{57632}, ".xx...x....x...", nullptr, 5045, true, nullptr},
    {{32786, 1112}, ".x.x.......x...", nullptr, 5051, true, nullptr},
    {{33208}, "xxxxxxxxxxxxxxx", "..............x", 0, true, nullptr},
    {{32787}, "....x..........", nullptr, 0, false, nullptr},
    {{32788, 1113}, "xx.xxxxxxxxxxxx", nullptr, 5056, false, nullptr},
    {{32789, 1115}, ".xxx.......x...", nullptr, 5057, false, nullptr},
    {{32790}, ".xxx.......x...", nullptr, 5072, false, nullptr},
    {{32791, 1117}, ".xxx.......x...", nullptr, 0, false, "dispatch 5077"},
    {{2115}, ".xx........x...", nullptr, 0, false, "dispatch 5164"},
    {{1127}, ".xx........x...", nullptr, 0, false, nullptr},
    {{32915}, ".xxx.......x...", nullptr, 5087, false, nullptr},
    {{32916}, ".xxx.......x...", nullptr, 5088, false, nullptr},
    {{32917}, ".xxx.......x...", nullptr, 5089, false, nullptr},
    {{32926}, "...............", nullptr, 5091, false, nullptr},
    {{32927}, "...............", nullptr, 5092, false, nullptr},
    {{32928}, "...............", nullptr, 5093, false, nullptr},
    {{32929}, "...............", nullptr, 5094, false, nullptr},
    {{32930}, "...............", nullptr, 5095, false, nullptr},
    {{32931}, "...............", nullptr, 5096, false, nullptr},
    {{32932, 32933}, nullptr, nullptr, 0, false, nullptr},
    {{32903}, nullptr, nullptr, 0, false, nullptr}, // runs the open dialog: its own test
    {{1144}, "......x........", nullptr, 0, false, "render-selected 1"},
    {{1143}, "......x.x......", nullptr, 0, false, nullptr}, // its calls: its own test
};

TEST_F(ImageEditCommandsTest, EveryEditCommandIsEnabledCheckedAndRunAsItsRowSays)
{
    static_assert(sizeof kEditColumns - 1 == kEditStateCount);
    for (const EditCommandRow& row : kEditCommandRows) {
        for (UINT id : row.ids) {
            SCOPED_TRACE(id);
            EXPECT_TRUE(HasHandler(id));
            for (int state = 0; state < kEditStateCount; ++state) {
                SCOPED_TRACE(state);
                Enter(static_cast<EditState>(state));
                const Update update = Ask(id);
                if (row.enabled == nullptr) {
                    EXPECT_EQ(update.enabled, -1) << "no update handler";
                    continue;
                }
                ASSERT_EQ(std::strlen(row.enabled), std::strlen(kEditColumns));
                EXPECT_EQ(update.enabled, row.enabled[state] == 'x' ? 1 : 0);
                if (row.checked != nullptr)
                    EXPECT_EQ(update.checked, row.checked[state] == 'x' ? 1 : 0);
                else
                    EXPECT_EQ(update.checked, -1);
            }
            if (id == 32903 || id == 1143)
                continue;

            // The body, in an embedded document without a selection.
            Enter(kEditNoSelection);
            Seen().commands.clear();
            g_editFloatDialogs = 0;
            document_->m_bEmbedded = TRUE;
            document_->SetModifiedFlag(FALSE);
            Run(id);
            document_->m_bEmbedded = FALSE;
            EXPECT_EQ(document_->CDocument::IsModified() != FALSE, row.notifies);
            EXPECT_EQ(EngineCodes(), row.executed != 0 ? std::vector<int16_t>{row.executed} : std::vector<int16_t>{});
            for (const auto& [window, code] : Seen().commands)
                EXPECT_EQ(window, window_);
            std::vector<std::string> expectedCalls;
            if (row.toolCall != nullptr)
                expectedCalls.push_back(row.toolCall);
            EXPECT_EQ(tools_.log().calls, expectedCalls);
            EXPECT_EQ(g_editFloatDialogs, id == 32787 ? 1 : 0);
        }
    }
}

// The selection stores are planes of their own: a picture made without
// them offers no store, one made with them offers all three.
TEST_F(ImageEditCommandsTest, TheSelectionStoresAreOfferedOnlyWhereThePictureHasTheirPlanes)
{
    const UINT stores[] = {32926, 32927, 32928, 32929, 32930, 32931};
    for (UINT id : stores)
        EXPECT_EQ(Ask(id).enabled, 0) << id;
    ImageDescriptorRecord* image = window_->image;
    ImagePlaneDescriptor& base = image->planes[0];
    const uint8_t colours = base.planeMask;
    FreeImagePixels(&base, 0, image->serial);
    base.planeMask = static_cast<uint8_t>(colours | 0x70);
    ASSERT_GT(CreatePlaneImage(&base), 0);
    for (UINT id : stores)
        EXPECT_EQ(Ask(id).enabled, 1) << id;
}

TEST_F(ImageEditCommandsTest, TheCropToolIsChosenAndAPendingFrameGoesWhenAnotherModeIsOn)
{
    Run(33208);
    EXPECT_EQ(GetEffectiveToolId(), 29);
    EXPECT_EQ(GetImageMouseMode(), 29);
    EXPECT_EQ(Ask(33208).checked, 1);
    EXPECT_TRUE(tools_.log().calls.empty());
    SetImageMouseMode(18);
    EXPECT_EQ(Ask(33208).checked, 0);
    EXPECT_EQ(tools_.log().calls, std::vector<std::string>{"cancel-crop"});
    EXPECT_EQ(tools_.log().windows, std::vector<ImageWindowRecord*>{window_});
}

// The view core gives the mouse to the current tool first, so the menu's
// tools take it from the panel's tool, or the panel's brush would paint the
// drag meant for the frame or the line: the crop and zoom tools make the
// registry's crop or zoom tool current (the panel's tools grid then shows
// its cell, not the brush); straightening by a line leaves none.
TEST_F(ImageEditCommandsTest, MenuToolsTakeTheMouseFromThePanelsTool)
{
    ProductToolRegistry registry;
    registry.PopulateToolRegistry();
    struct Case {
        const char* what;
        int32_t panelTool;
        std::function<void()> choose;
        int16_t engineTool, mode;
        int32_t current; // 0: no tool current
    } const cases[] = {
        {"crop tool, brush current", 0x1101, [this] { Run(33208); }, 29, 29, 0x3200},
        // The engine's dispatcher (recorded here) sets the straighten mode.
        {"straighten, brush current", 0x1101, [this] { Run(kCommandNoAction); }, 0, 0, 0},
        {"zoom tool, brush current", 0x1101, [this] { view_->core.SelectToolShortcut(18); }, 18, 18, 0x3100},
        {"zoom out tool, wand current", 8197, [this] { view_->core.SelectToolShortcut(27); }, 27, 27, 0x3100},
        {"zoom tool, zoom tool current", 0x3100, [this] { view_->core.SelectToolShortcut(18); }, 18, 18, 0x3100},
        {"crop tool, rectangle selection current", 8193, [this] { Run(33208); }, 29, 29, 0x3200},
        {"crop tool, crop tool current", 0x3200, [this] { Run(33208); }, 29, 29, 0x3200},
    };
    for (const Case& c : cases) {
        SetImageMouseMode(0);
        registry.SetCurrentTool(registry.FindTool(c.panelTool));
        ASSERT_NE(registry.GetCurrentTool(), nullptr) << c.what;
        c.choose();
        if (c.current == 0) {
            EXPECT_EQ(registry.GetCurrentTool(), nullptr) << c.what;
        } else {
            ASSERT_NE(registry.GetCurrentTool(), nullptr) << c.what;
            EXPECT_EQ(registry.GetCurrentTool()->GetToolId(), c.current) << c.what;
        }
        if (c.mode != 0) {
            EXPECT_EQ(GetImageMouseMode(), c.mode) << c.what;
            EXPECT_EQ(Ask(33208).checked, c.mode == 29 ? 1 : 0) << c.what;
        }
        if (c.engineTool != 0) {
            EXPECT_EQ(GetEffectiveToolId(), c.engineTool) << c.what;
        }
    }
    registry.ClearCurrentTool();
    SetImageMouseMode(0);
}

TEST_F(ImageEditCommandsTest, FreeResizeAndFreeRotateMakeTheirToolsCurrentFromTheMenu)
{
    // Without a registry the commands are off.
    EXPECT_EQ(Ask(kCommandFreeRotateTool).enabled, 0);
    ProductToolRegistry registry;
    registry.PopulateToolRegistry();
    EXPECT_EQ(Ask(kCommandFreeRotateTool).enabled, 1);
    EXPECT_EQ(Ask(kCommandFreeRotateTool).checked, 0);
    Run(kCommandFreeRotateTool);
    ASSERT_NE(registry.GetCurrentTool(), nullptr);
    EXPECT_EQ(registry.GetCurrentTool()->GetToolId(), 0x3202);
    EXPECT_EQ(GetEffectiveToolId(), 31);
    EXPECT_EQ(Ask(kCommandFreeRotateTool).checked, 1);
    Run(kCommandFreeResizeTool);
    EXPECT_EQ(registry.GetCurrentTool()->GetToolId(), 0x3201);
    EXPECT_EQ(GetEffectiveToolId(), 30);
    EXPECT_EQ(Ask(kCommandFreeRotateTool).checked, 0);
    EXPECT_EQ(Ask(kCommandFreeResizeTool).checked, 1);
    registry.ClearCurrentTool();
}

TEST_F(ImageEditCommandsTest, PasteStartsTheBlendControlsOverKeepingWhetherTheyActAndTheQuarterPastesSetOpacity)
{
    FillEngineClipboard();
    struct Case {
        UINT id;
        int32_t enabled;
        int16_t opacity;
    };
    for (const Case& c : {Case{57637, 0, 100}, Case{57637, 1, 100}, Case{33387, 0, 75}, Case{33388, 1, 25}}) {
        SCOPED_TRACE(c.id);
        FloatImageControls& controls = GetFloatImageControls();
        controls.opacity = 40;
        controls.blendMode = 2;
        controls.reserved = 7;
        for (int k = 0; k < 4; ++k)
            controls.firstRanges[k] = controls.secondRanges[k] = FloatImageRange{16, 32};
        controls.active = c.enabled;
        Seen().commands.clear();
        Run(c.id);
        EXPECT_EQ(EngineCodes(), std::vector<int16_t>{5044});
        EXPECT_EQ(controls.opacity, c.opacity);
        EXPECT_EQ(controls.blendMode, 0);
        EXPECT_EQ(controls.reserved, 0);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(controls.firstRanges[k].low, 0);
            EXPECT_EQ(controls.firstRanges[k].high, 255);
            EXPECT_EQ(controls.secondRanges[k].low, 0);
            EXPECT_EQ(controls.secondRanges[k].high, 255);
        }
        EXPECT_EQ(controls.active, c.enabled);
    }
}

// A paste at 75 or 25 percent journals its opacity after the paste, as the
// blend controls record, so that a replay shows and puts the layer down as
// it was shown; a plain paste journals no controls.
TEST_F(ImageEditCommandsTest, TheQuarterPastesJournalTheirOpacity)
{
    for (const auto& [id, opacity] : {std::pair<UINT, int>{33387, 75}, {33388, 25}, {57637, 0}}) {
        SCOPED_TRACE(id);
        FillEngineClipboard();
        ImageDescriptorRecord* image = Image();
        void* own = image->journal;
        auto* journal = new JournalOperationRecord;
        journal->AttachImage(image);
        // The paste itself is the engine's; the layer it leaves is there.
        image->currentPlane = 2;
        Run(id);
        image->currentPlane = 1;
        if (opacity == 0) {
            EXPECT_EQ(journal->GetCount(), 0);
        } else {
            ASSERT_EQ(journal->GetCount(), 1);
            const JournalItemInfo item = journal->GetItem(0);
            EXPECT_EQ(item.category, kJournalFloatImage);
            EXPECT_EQ(item.operation, kFloatControlsOperation);
            EXPECT_EQ(item.target, window_->viewMask);
            ASSERT_EQ(item.size, kFloatImageControlsBytes);
            uint8_t expected[kFloatImageControlsBytes];
            WriteFloatImageControls(GetFloatImageControls(), expected);
            EXPECT_EQ(std::vector<uint8_t>(item.payload, item.payload + item.size),
                      std::vector<uint8_t>(expected, expected + kFloatImageControlsBytes));
            EXPECT_EQ(item.payload[4], opacity);
        }
        image->journal = own;
        delete journal;
    }
}

TEST_F(ImageEditCommandsTest, AForeignDibReplacesTheEngineClipboardImageButTheProgramsOwnIsNotTakenAgain)
{
    FillEngineClipboard();
    // The program's own image on the system clipboard: Paste uses the engine
    // clipboard as it is.
    ASSERT_EQ(CopyImageToClipboard(Image()), 1);
    const int16_t own = GetEngineClipboard().plane.tmmImage;
    Run(57637);
    EXPECT_EQ(GetEngineClipboard().plane.tmmImage, own);
    EXPECT_EQ(GetEngineClipboard().plane.width, 4);

    // Another program's bitmap replaces an image the engine clipboard holds
    // before the paste.
    OfferForeignDib();
    FillEngineClipboard();
    ASSERT_EQ(GetEngineClipboard().plane.width, 4);
    Seen().commands.clear();
    Run(57637);
    ASSERT_TRUE(HasEngineClipboard());
    EXPECT_EQ(GetEngineClipboard().plane.width, 3);
    EXPECT_EQ(GetEngineClipboard().plane.height, 2);
    EXPECT_EQ(GetEngineClipboard().paletteSaved, 1);
    EXPECT_EQ(EngineCodes(), std::vector<int16_t>{5044});

    // Paste into the selection takes a CF_DIB only when the engine
    // clipboard is empty.
    FillEngineClipboard();
    Run(32906);
    EXPECT_EQ(GetEngineClipboard().plane.width, 4);
    ReleaseEngineClipboard();
    Run(32907);
    EXPECT_EQ(GetEngineClipboard().plane.width, 3);
}

TEST_F(ImageEditCommandsTest, CutAndCopyMakeAnImageContentTheApplicationsClipboardContent)
{
    Run(57634);
    ClipboardContent* first = app_->clipboardContent.get();
    ASSERT_NE(dynamic_cast<ImageClipboardContent*>(first), nullptr);
    Run(57635);
    EXPECT_NE(app_->clipboardContent.get(), first);
    EXPECT_NE(dynamic_cast<ImageClipboardContent*>(app_->clipboardContent.get()), nullptr);
}

TEST_F(ImageEditCommandsTest, FlattenDeletesTheSelectedObjectThenRendersAndDeletesThemAll)
{
    tools_.log().textObjects = tools_.log().textSelected = true;
    window_->viewMask = 0x87;
    Run(1143);
    EXPECT_EQ(tools_.log().calls,
              (std::vector<std::string>{"delete-selected 5057", "render-all 135 1", "delete-all"}));
    // Without a selected object nothing is deleted first.
    tools_.log().calls.clear();
    tools_.log().textSelected = false;
    Run(1143);
    EXPECT_EQ(tools_.log().calls, (std::vector<std::string>{"render-all 135 1", "delete-all"}));
    EXPECT_TRUE(Seen().commands.empty());
    // Objects that could not be rendered (refused, cancelled, no undo room)
    // stay objects rather than be lost.
    tools_.log().calls.clear();
    tools_.log().renderStatus = -12345;
    Run(1143);
    EXPECT_EQ(tools_.log().calls, (std::vector<std::string>{"render-all 135 1"}));
}

// The polygon selection: points outside the image or too many leave the
// selection as it was; a triangle selects its inside.
TEST_F(ImageEditCommandsTest, SelectPolygonRefusesPointsOutsideTheImageAndTooManyAndSelectsATriangle)
{
    ImageDescriptorRecord* image = Image(); // 16 x 12
    // The polygon tool draws hard edges.
    ToolTypeOptionRecord options;
    GetToolTypeOptions(&options, 3);
    options.words[FeatherWordOfToolType(3)] = 0;
    options.words[SmoothWordOfToolType(3)] = 0;
    SetToolTypeOptions(&options, 3);
    const auto mask = [image] {
        const ImagePlaneDescriptor& plane = image->planes[0];
        std::vector<uint8_t> bytes(static_cast<size_t>(plane.width) * plane.height);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        EXPECT_GE(TmmGetPlaneRect(bytes.data(), 0, 0, plane.height, plane.width), 0);
        return bytes;
    };
    const POINT triangle[] = {{2, 1}, {13, 1}, {7, 10}};
    ASSERT_EQ(document_->SelectPolygon(3, triangle), 1);
    EXPECT_TRUE(CanUndo(image));
    const std::vector<uint8_t> selection = mask();
    auto selected = [&](int x, int y) { return selection[static_cast<size_t>(y) * image->width + x] != 0; };
    EXPECT_TRUE(selected(7, 3));
    EXPECT_FALSE(selected(1, 9));
    EXPECT_FALSE(selected(14, 9));
    const ShortRect bounds = image->planes[0].selection;

    for (const POINT outside : {POINT{16, 3}, POINT{3, 12}, POINT{-1, 3}, POINT{3, -1}}) {
        const POINT polygon[] = {{0, 0}, outside, {5, 5}};
        EXPECT_EQ(document_->SelectPolygon(3, polygon), 0) << outside.x << "," << outside.y;
    }
    std::vector<POINT> many(8193, POINT{4, 4});
    EXPECT_EQ(document_->SelectPolygon(8193, many.data()), 0);
    EXPECT_EQ(mask(), selection);
    EXPECT_EQ(image->planes[0].selection.left, bounds.left);
    EXPECT_EQ(image->planes[0].selection.right, bounds.right);
    EXPECT_EQ(image->planes[0].selection.bottom, bounds.bottom);
    // The largest point inside is taken, and 8192 points are.
    many.resize(8192);
    many[0] = POINT{15, 11};
    EXPECT_EQ(document_->SelectPolygon(8192, many.data()), 1);
    ResetToolTypeOptions();
}

// Paste from a file, through the open dialog. Files open as 24-bit images;
// a file layer that keeps a picture's colour table is played by an entry
// that reduces what it read to indexed colours.
class PasteIndexingEntry : public ImageEntry {
public:
    explicit PasteIndexingEntry(const char* path) : ImageEntry(path) {}
    int16_t OpenIntoImage(ImageDescriptorRecord* image, const ShortRect* area, int resolutionKind,
                          const ImageSizeRequest* request) override
    {
        const int16_t status = ImageEntry::OpenIntoImage(image, area, resolutionKind, request);
        if (status < 0)
            return status;
        SetIndexedConversionOptions(256, 1);
        return ConvertImageMode(nullptr, image, kConvertToIndexed) < 0 ? -1 : status;
    }
};
MediaFile* MakePasteIndexingEntry(const char* path) { return new PasteIndexingEntry(path); }

class PasteFromFileTest : public ImageEditCommandsTest {
protected:
    void SetUp() override
    {
        ImageEditCommandsTest::SetUp();
        folder_ = temp_.Root();
        if (folder_.back() != '/')
            folder_ += '/';
        FolderChooserHost host;
        host.workingFolder = [] { return WorkingFolder().c_str(); };
        host.setWorkingFolder = [](const char* folder) { WorkingFolder() = folder; };
        WorkingFolder() = folder_;
        SetFolderChooserHost(host);
    }
    static std::string& WorkingFolder()
    {
        static std::string folder;
        return folder;
    }
    std::string WriteBmp(const std::string& name, bool truncated = false)
    {
        vl::test::BmpFields f;
        f.width = 5;
        f.height = 3;
        f.bits = 8;
        f.palette = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}};
        f.rows = vl::test::PatternBytes(5 * 3, 3);
        for (uint8_t& b : f.rows)
            b %= 3;
        vl::test::CodecBytes bytes = vl::test::MakeBmp(f);
        if (truncated)
            bytes.resize(bytes.size() - 12);
        return vl::test::WriteBytes(folder_ + name, bytes);
    }
    // Answers the open dialog with the file name, or with Cancel.
    void Choose(const std::string& name)
    {
        ui_.SetResponder([name](HWND dialog) {
            if (name.empty()) {
                SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
                return true;
            }
            SetDlgItemText(dialog, edt1, name.c_str());
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
            return true;
        });
    }

    std::string folder_;
};

TEST_F(PasteFromFileTest, CancelChangesNothingAndAFileGoesIntoTheEngineClipboardThenIsPasted)
{
    const int16_t records = CountImageDescriptors();
    FillEngineClipboard();
    const int16_t held = GetEngineClipboard().plane.tmmImage;
    Choose("");
    Run(32903);
    EXPECT_EQ(GetEngineClipboard().plane.tmmImage, held);
    EXPECT_TRUE(Seen().commands.empty());
    EXPECT_EQ(CountImageDescriptors(), records);

    // The file opens as a 24-bit image: the has-palette flag is cleared.
    WriteBmp("colours.bmp");
    Choose("colours.bmp");
    Run(32903);
    const EngineClipboardImage& clip = GetEngineClipboard();
    ASSERT_TRUE(HasEngineClipboard());
    EXPECT_NE(clip.plane.tmmImage, held);
    EXPECT_EQ(clip.plane.width, 5);
    EXPECT_EQ(clip.plane.height, 3);
    EXPECT_EQ(clip.plane.depth, 24);
    EXPECT_EQ(clip.paletteSaved, 0);
    EXPECT_EQ(EngineCodes(), std::vector<int16_t>{5044});
    EXPECT_EQ(CountImageDescriptors(), records);

    // An indexed image brings its colour table and sets the flag.
    FileFormatCalls calls = GetFileFormatCalls();
    calls.newImageEntry = MakePasteIndexingEntry;
    SetFileFormatCalls(&calls);
    Choose("colours.bmp");
    Seen().commands.clear();
    Run(32903);
    EXPECT_EQ(clip.plane.depth, 8);
    EXPECT_EQ(clip.paletteSaved, 1);
    const auto has = [&clip](uint8_t r, uint8_t g, uint8_t b) {
        for (const auto& entry : clip.palette.entries)
            if (entry[0] == r && entry[1] == g && entry[2] == b)
                return true;
        return false;
    };
    // The colour table the conversion made (the uniform palette: the web
    // colours and the ten greys they lack) came along.
    EXPECT_EQ(clip.palette.count, 226);
    EXPECT_TRUE(has(0, 255, 0));
    EXPECT_TRUE(has(204, 102, 51));
    EXPECT_EQ(EngineCodes(), std::vector<int16_t>{5044});
    EXPECT_EQ(CountImageDescriptors(), records);
}

TEST_F(PasteFromFileTest, AFileThatCannotBeReadPastesNothingAndLeavesNothingBehind)
{
    const int16_t records = CountImageDescriptors();
    WriteBmp("cut.bmp", true);
    // No kind of entry takes the file: the open dialog says so.
    app_->answers = {IDOK};
    Choose("cut.bmp");
    Run(32903);
    EXPECT_EQ(app_->boxes.size(), 1u);
    EXPECT_FALSE(HasEngineClipboard());
    EXPECT_TRUE(Seen().commands.empty());
    EXPECT_EQ(CountImageDescriptors(), records);
}

// The open dialog takes a sound as well, which holds no picture to paste:
// the user is told the file cannot be opened, and the picture is left as
// it was, unchanged and with nothing floating on it.
TEST_F(PasteFromFileTest, ASoundIsNoPictureToPasteAndSaysSo)
{
    vl::test::WriteBytes(folder_ + "hum.wav", vl::test::SilentWave(40));
    const std::string unknown = ResourceString(7031);
    ASSERT_FALSE(unknown.empty());
    const int16_t records = CountImageDescriptors();
    const std::vector<uint8_t> before = Pixels(Image()->planes[0], 0x07);
    Image()->changed = 0;
    document_->SetModifiedFlag(FALSE);

    app_->answers = {IDOK};
    Choose("hum.wav");
    Run(32903);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, unknown);
    EXPECT_EQ(app_->boxes[0].type & 0x0F, static_cast<UINT>(MB_OK));
    EXPECT_FALSE(HasEngineClipboard());
    EXPECT_TRUE(Seen().commands.empty());
    EXPECT_FALSE(HasFloatImage(Image()));
    EXPECT_EQ(Pixels(Image()->planes[0], 0x07), before);
    EXPECT_EQ(Image()->changed, 0);
    EXPECT_EQ(document_->CDocument::IsModified(), FALSE);
    EXPECT_EQ(CountImageDescriptors(), records);
}

} // namespace
} // namespace imagedoc_test
