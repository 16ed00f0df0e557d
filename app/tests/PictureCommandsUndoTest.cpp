// The picture commands of the image window's menus, run in the program as a
// user runs them (its dialogs answered with OK, or Cancel), on a small RGB,
// grey and CMYK picture, with and without a selection. A command that
// changes pixels marks the picture (the "*" of its title) and is one undo
// step: Undo gives the pixels back byte for byte and takes the mark away,
// Redo gives the same pixels again. A command that changes no pixel, and a
// dialog's Cancel, leave the picture unmarked and add no step.
#include "app/ProductApp.h"
#include "app/tests/ProgramFolderApp.h"

#include "app/EngineStart.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/ImageViewCore.h"
#include "imagedoc/OvImageMFCView.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/DocumentTemplates.h"
#include "model/UndoStore.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/FrameworkCommandIds.h"
#include "platform/framework/View.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/MainWindow.h"
#include "platform/win/TestDriver.h"
#include "resources/CommandIds.h"
#include "services/EngineServices.h"
#include "tools/SelectionOutlineDisplay.h"
#include "tools/SelectionToolObjects.h"
#include "tools/ToolRegistry.h"

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::platform::test::UiDriver;

using UndoSweepApp = vl::test::ProgramFolderApp;

// A picture as far as a command can change it: size, depth, type and the
// colour channels of its base plane.
struct PictureState {
    int width = 0, height = 0, depth = 0, type = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const PictureState&) const = default;
};

PictureState StateOf(ImageDescriptorRecord* image)
{
    PictureState s;
    const ImagePlaneDescriptor& plane = image->planes[0];
    s.width = plane.width;
    s.height = plane.height;
    s.depth = plane.depth;
    s.type = image->type;
    const int columns = plane.depth == 1 ? plane.rowBytes : plane.width;
    const uint8_t channels = plane.depth == 24 ? 0x07 : (plane.depth == 32 ? 0x0F : 0x01);
    s.bytes.assign(static_cast<size_t>(columns) * plane.height * std::popcount(static_cast<unsigned>(channels)), 0);
    EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
    EXPECT_EQ(TmmGetPixelRect(s.bytes.data(), 0, 0, plane.height, columns, channels), kTmmOk);
    return s;
}

int ViewCount(CDocument* document)
{
    int count = 0;
    for (POSITION pos = document->GetFirstViewPosition(); pos != nullptr; document->GetNextView(pos))
        ++count;
    return count;
}

// How the user answers a command's windows.
enum class Answer {
    None,       // the command shows nothing (a box it shows gets OK)
    Ok,         // its dialog gets OK, a question after it Yes
};

struct PictureCommand {
    const char* name;
    UINT id;
    Answer answer;
};

// Every command of the Image and Edit menus that can change pixels and is
// one step. Those that want a file, a tool or a colour chosen first, the
// registered operations (Levels, the device corrections) and Fix All (one
// step a fix) are tested beside their own code.
const PictureCommand kPictureCommands[] = {
    {"RGB colour", kCommandModeRgb, Answer::None},
    {"RGB five bits", kCommandModeRgbLevels, Answer::None},
    {"indexed own palette", kCommandModeIndexedImagePalette, Answer::None},
    {"indexed web palette", kCommandModeIndexedWebPalette, Answer::None},
    {"indexed options", kCommandModeIndexedDialog, Answer::Ok},
    {"greyscale", kCommandModeGrey, Answer::None},
    {"grey levels", kCommandModeGreyLevels, Answer::None},
    {"black and white", kCommandModeBilevel, Answer::None},
    {"CMYK", kCommandModeCmyk, Answer::None},
    {"black and white by threshold", kCommandBilevelThreshold, Answer::None},
    {"black and white by pattern", kCommandBilevelPattern, Answer::None},
    {"black and white by diffusion", kCommandBilevelDiffusion, Answer::None},
    {"half turn", kCommandTurnHalf, Answer::None},
    {"quarter turn left", kCommandTurnLeft, Answer::None},
    {"quarter turn right", kCommandTurnRight, Answer::None},
    {"rotate by angle", kCommandRotateByAngle, Answer::Ok},
    {"mirror left to right", kCommandLayerA, Answer::None},
    {"mirror top to bottom", kCommandLayerB, Answer::None},
    {"image size", kCommandImageSize, Answer::Ok},
    {"canvas size", kCommandCanvasSize, Answer::Ok},
    {"resolution", kCommandResolution, Answer::Ok},
    {"trim", kCommandAutoTrim, Answer::None},
    {"straighten", kCommandAutoStraighten, Answer::None},
    {"soften", kCommandAutoSoften, Answer::None},
    {"automatic levels", kCommandAutoLevels, Answer::None},
    {"automatic colour", kCommandAutoColor, Answer::None},
    {"sharpen", kCommandAutoSharpen, Answer::None},
    {"remove moire", kCommandRemoveMoire, Answer::None},
    {"edit", kCommandEditDialog0, Answer::Ok},
    {"edit turn and flip", kCommandEditDialog1, Answer::Ok},
    {"edit special effects", kCommandEditDialog2, Answer::Ok},
    {"replace colour", kCommandColorReplace, Answer::None},
    {"hue and tint", kCommandPaletteHue, Answer::Ok},
    {"colour field", kCommandPaletteField, Answer::Ok},
    {"edit palette", kCommandPaletteEditor, Answer::Ok},
    {"cut", ID_EDIT_CUT, Answer::None},
    {"clear", ID_EDIT_CLEAR, Answer::None},
    {"crop", kCommandEditCrop, Answer::None},
    {"feather", kCommandEditFeather, Answer::Ok},
    {"render all text", kCommandFlattenTextObjects, Answer::None},
};

class PictureCommandsUndo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(vl::test::BinFolder().empty());
        vl::test::UsePrivateRuntimeFolder(home_.Folder(), runtimeEnv_);
        picture_ = home_.Folder() + "colours.bmp";
        if (!vl::test::WriteSweepPicture(picture_))
            GTEST_SKIP() << "ImageMagick's convert is missing (scripts/deps.sh installs it)";
    }
    void TearDown() override
    {
        SetEngineStarted(0);
        SetResourceInstance(nullptr);
        SetEngineOwnerWindow(nullptr);
        InitEngineServices(nullptr, "", "");
    }

    void Command(UINT id) { SendMessage(vl::platform::GetMainWindow(), WM_COMMAND, id, 0); }

    vl::test::SettingsHome home_;
    UiDriver ui_;
    std::string picture_;
    vl::test::ScopedEnv runtimeEnv_;
};

TEST_F(PictureCommandsUndo, EveryChangeIsMarkedAndOneUndoStepAndNoChangeOrCancelLeavesNothing)
{
    UndoSweepApp app(vl::test::BinFolder());
    const char* argv[] = {"velluna"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    vl::test::PumpAsTheProgramLoop(app, ui_);
    int changes = 0;
    for (const UINT kind : {kCommandModeRgb, kCommandModeGrey, kCommandModeCmyk}) {
        for (const bool selection : {false, true}) {
            for (const PictureCommand& c : kPictureCommands) {
                for (const bool cancel : {false, true}) {
                    if (cancel && c.answer == Answer::None)
                        continue;
                    // Feather is there only for a selection.
                    if (c.id == kCommandEditFeather && !selection)
                        continue;
                    SCOPED_TRACE(std::string(kind == kCommandModeRgb ? "RGB" : kind == kCommandModeGrey ? "grey" : "CMYK") +
                                 (selection ? ", selected, " : ", whole, ") + c.name + (cancel ? ", Cancel" : ""));
                    auto* doc = DynamicDowncast<OvImageMFCDoc>(app.OpenDocumentFile(picture_.c_str()));
                    ASSERT_NE(doc, nullptr);
                    vl::test::PumpAsTheProgramLoop(app, ui_);
                    ImageDescriptorRecord* image = doc->GetImage();
                    ASSERT_NE(image, nullptr);
                    POSITION views = doc->GetFirstViewPosition();
                    CView* view = doc->GetNextView(views);
                    ASSERT_NE(view, nullptr);
                    if (kind != kCommandModeRgb) {
                        // The picture as it would open in that mode.
                        Command(kind);
                        vl::test::PumpAsTheProgramLoop(app, ui_);
                        DiscardOlderVersions(&image->planes[0]);
                        image->changed = 0;
                        vl::test::PumpAsTheProgramLoop(app, ui_);
                    }
                    if (selection) {
                        ToolRegistry* tools = GetToolRegistry();
                        ASSERT_NE(tools, nullptr);
                        tools->SetCurrentTool(tools->FindTool(kRectangleSelectionTool));
                        ui_.Drag(view->m_hWnd, POINT{5, 4}, POINT{25, 20});
                        vl::test::PumpAsTheProgramLoop(app, ui_);
                        tools->ClearCurrentTool();
                        // The outline the ants' first tick builds (Crop waits
                        // for it).
                        ASSERT_EQ(BuildSelectionOutline(image), 1);
                    }
                    const PictureState start = StateOf(image);
                    const bool startCanUndo = CanUndo(image);
                    const std::string startTitle = doc->GetTitle().str();
                    ASSERT_EQ(startTitle.find('*'), std::string::npos);

                    int modals = 0;
                    ui_.SetResponder([&](HWND modal) {
                        if (++modals > 4) {
                            ADD_FAILURE() << "a window keeps coming back";
                            return false;
                        }
                        // A dialog gets OK or Cancel; a box after it (the
                        // edit dialog's question whether to apply the chosen
                        // cell, a fix's report) gets Yes or OK.
                        HWND button = ui_.FindByText(cancel ? "Cancel" : "OK", modal);
                        if (button == nullptr)
                            button = ui_.FindByText("&Yes", modal);
                        if (button == nullptr)
                            button = ui_.FindByText("OK", modal);
                        if (button == nullptr)
                            return false;
                        ui_.Click(button, 5, 5);
                        return true;
                    });
                    Command(c.id);
                    vl::test::PumpAsTheProgramLoop(app, ui_);
                    ui_.SetResponder(nullptr);
                    // (Some commands run without their dialog on some
                    // pictures: indexed colour on a grey one, for one.)
                    const bool cancelled = cancel && modals > 0;
                    const PictureState after = StateOf(image);
                    if (c.id == kCommandEditCrop && selection) {
                        EXPECT_LT(after.width, start.width) << "Crop did not crop to the selection";
                    }
                    if (cancelled || after == start) {
                        EXPECT_TRUE(after == start) << "Cancel changed the picture";
                        EXPECT_EQ(image->changed, 0);
                        EXPECT_EQ(doc->GetTitle().str(), startTitle);
                        EXPECT_EQ(CanUndo(image), startCanUndo) << "a step that gives back nothing";
                    } else {
                        ++changes;
                        EXPECT_NE(image->changed, 0);
                        EXPECT_EQ(doc->GetTitle().str().find('*'), startTitle.find(' ')) << doc->GetTitle().str();
                        Command(ID_EDIT_UNDO);
                        vl::test::PumpAsTheProgramLoop(app, ui_);
                        EXPECT_TRUE(StateOf(image) == start) << "Undo";
                        EXPECT_EQ(image->changed, 0);
                        EXPECT_EQ(doc->GetTitle().str(), startTitle);
                        Command(ID_EDIT_REDO);
                        vl::test::PumpAsTheProgramLoop(app, ui_);
                        EXPECT_TRUE(StateOf(image) == after) << "Redo";
                        EXPECT_NE(image->changed, 0);
                    }
                    image->changed = 0;
                    doc->OnCloseDocument();
                    vl::test::PumpAsTheProgramLoop(app, ui_);
                }
            }
        }
    }
    // Most of them changed the picture.
    EXPECT_GT(changes, 100);
    EXPECT_TRUE(ui_.Failures().empty());
    app.ExitInstance();
}

// A picture in two windows: a command in the second attaches the document
// to that window; when the second window closes, its view core and image
// window record go with it, and the document attaches to the window left,
// so the next update of the menus (Levels asks whether it can run on the
// attached window) and the next command never reach the freed ones.
TEST_F(PictureCommandsUndo, ClosingTheWindowTheCommandsWentThroughAttachesTheOneLeft)
{
    UndoSweepApp app(vl::test::BinFolder());
    const char* argv[] = {"velluna"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    auto* doc = DynamicDowncast<OvImageMFCDoc>(app.OpenDocumentFile(picture_.c_str()));
    ASSERT_NE(doc, nullptr);
    vl::test::PumpAsTheProgramLoop(app, ui_);
    Command(ID_WINDOW_NEW);
    vl::test::PumpAsTheProgramLoop(app, ui_);
    ASSERT_EQ(ViewCount(doc), 2);
    Command(kCommandTurnHalf);
    vl::test::PumpAsTheProgramLoop(app, ui_);
    ImageViewCore* attached = doc->GetViewCore();
    ASSERT_NE(attached, nullptr);
    CView* closing = nullptr;
    CView* staying = nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    while (pos != nullptr) {
        CView* view = doc->GetNextView(pos);
        (dynamic_cast<ImageViewCoreHost*>(view)->GetViewCore() == attached ? closing : staying) = view;
    }
    ASSERT_NE(closing, nullptr);
    ASSERT_NE(staying, nullptr);
    ImageViewCore* left = dynamic_cast<ImageViewCoreHost*>(staying)->GetViewCore();
    closing->GetParentFrame()->DestroyWindow();
    vl::test::PumpAsTheProgramLoop(app, ui_);
    ASSERT_EQ(ViewCount(doc), 1);
    EXPECT_EQ(doc->GetViewCore(), left);
    EXPECT_EQ(doc->GetCurrentImageWindow(), left->GetImageWindow());
    // Levels can run on the window left.
    struct Enabled : CCmdUI {
        void Enable(BOOL on) override { enabled = on; }
        BOOL enabled = -1;
    } levels;
    levels.m_nID = kCommandLevels;
    EXPECT_TRUE(doc->OnCmdMsg(kCommandLevels, CN_UPDATE_COMMAND_UI, &levels, nullptr));
    EXPECT_EQ(levels.enabled, TRUE);
    // Undo goes through it.
    const PictureState turned = StateOf(doc->GetImage());
    Command(ID_EDIT_UNDO);
    vl::test::PumpAsTheProgramLoop(app, ui_);
    EXPECT_FALSE(StateOf(doc->GetImage()) == turned);
    doc->GetImage()->changed = 0;
    EXPECT_TRUE(ui_.Failures().empty());
    app.ExitInstance();
}

} // namespace
