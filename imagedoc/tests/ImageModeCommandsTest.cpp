// The image document's mode, turn and adjustment commands: which command
// is enabled and checked for which image, what each runs with which
// constants, when the views are redrawn and when the container is told.
#include "imagedoc/ImageModeCommands.h"

#include <cstring>
#include <string>

#include "imagedoc/ImageDocumentCommands.h"
#include "imagedoc/SelectionCommands.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/tmm/Tmm.h"
#include "model/UndoStore.h"
#include "imaging/image/ImagePlanes.h"
#include "model/ColorPaletteEntries.h"
#include "model/JournalOperationRecord.h"
#include "model/SelectionOutline.h"
#include "operations/EditDialogCalls.h"
#include "operations/adjustments/ColorReplaceOperation.h"
#include "operations/adjustments/LevelsOperation.h"
#include "operations/filters/MoireRemoval.h"
#include "operations/panels/EffectPanelBlocks.h"
#include "platform/win/Clock.h"
#include "services/CursorShape.h"
#include "services/ProgressWindow.h"
#include "services/tests/ProgramDialogHost.h"
#include "platform/testsupport/OwnerWindow.h"
#include "prefs/PreferencesBlock.h"
#include "tools/ImageCommandDispatch.h"
#include "tools/PaletteEditorCalls.h"

namespace imagedoc_test {
namespace {

// What the fakes below were called with, and a few fields that steer them: editWidth and
// editHeight for the edit dialog, editorApplies for the palette editors. SetUp replaces the whole
// value, so nothing carries over between tests.
struct ModeCmdModeCommandsSeen {
    std::vector<std::pair<UINT, ImageDescriptorRecord*>> fixes;
    std::vector<int> turnAngles;
    std::vector<int16_t> sizeCodes;
    std::vector<std::pair<int, HWND>> editDialogs; // mode, engine owner window while it ran
    int16_t editWidth = 0, editHeight = 0;         // the size the edit dialog leaves, 0: unchanged
    std::vector<ImageDescriptorRecord*> fullScreens;
    // The palette editors' answer: 0 is a cancel, 1 applies the change. The fake alters the
    // entries it was given either way.
    int editorApplies = 0;
    // The entries as they came in, copied before the fake changes them.
    std::vector<uint8_t> editorSaw;
    std::vector<int16_t> replaceTolerances;
    std::vector<ImageDescriptorRecord*> replaceTargets;
};
ModeCmdModeCommandsSeen g_modeCmdSeen;

// The shared log of the automatic fixes. Each function below adds the id of the command it is
// meant to serve, so a call wired to the wrong slot of the table shows up as a wrong id.
int16_t ModeCmdModeFix(UINT id, ImageDescriptorRecord* image)
{
    g_modeCmdSeen.fixes.push_back({id, image});
    return 0;
}
int16_t ModeCmdModeTrim(ImageWindowRecord*, ImageDescriptorRecord* image) { return ModeCmdModeFix(33066, image); }
int16_t ModeCmdModeStraighten(ImageWindowRecord*, ImageDescriptorRecord* image) { return ModeCmdModeFix(33070, image); }
int16_t ModeCmdModeSoften(ImageWindowRecord*, ImageDescriptorRecord* image) { return ModeCmdModeFix(33067, image); }
int16_t ModeCmdModeLevels(ImageWindowRecord*, ImageDescriptorRecord* image) { return ModeCmdModeFix(33065, image); }
int16_t ModeCmdModeColor(ImageWindowRecord*, ImageDescriptorRecord* image) { return ModeCmdModeFix(33068, image); }
int16_t ModeCmdModeSharpen(ImageWindowRecord*, ImageDescriptorRecord* image) { return ModeCmdModeFix(33069, image); }
int16_t ModeCmdModeFixAll(ImageWindowRecord*, ImageDescriptorRecord* image) { return ModeCmdModeFix(33037, image); }
void ModeCmdModeFullScreen(ImageDescriptorRecord* image) { g_modeCmdSeen.fullScreens.push_back(image); }

// Replaces the general transform. It logs the angle and refuses, so a turn that took this way
// would leave an entry in turnAngles and the picture as it was.
int16_t ModeCmdModeTransformEngine(int16_t, uint8_t, int16_t, uint8_t, int, const ShortRect*, const ShortRect*,
                            const ShortRect*, EighthsPoint, int, int, int angle, int)
{
    g_modeCmdSeen.turnAngles.push_back(angle);
    return -1; // refused: nothing is turned
}

int16_t ModeCmdModeSizeRunner(ImageWindowRecord*, int16_t code)
{
    g_modeCmdSeen.sizeCodes.push_back(code);
    return 0;
}

// Logs the mode and the engine's owner window as it is during the call, since the command puts the
// owner back afterwards. A new size changes the two image fields alone and not the planes, so a
// test that uses it has to restore them before closing.
int16_t ModeCmdModeEditDialog(ImageDescriptorRecord* image, int mode, int)
{
    g_modeCmdSeen.editDialogs.push_back({mode, GetEngineOwnerWindow()});
    if (g_modeCmdSeen.editWidth != 0) {
        image->width = g_modeCmdSeen.editWidth;
        image->height = g_modeCmdSeen.editHeight;
    }
    return 0;
}

int ModeCmdModeEditor(uint8_t* entries, int count)
{
    // Entries are four bytes each, so 256 of them make 1024 bytes to copy.
    g_modeCmdSeen.editorSaw.assign(entries, entries + 4 * count);
    // Sets the first byte of every entry to 200 and leaves the other three, so a test can tell an
    // edited palette from a replaced one.
    for (int i = 0; i < count; ++i)
        entries[4 * i] = 200;
    return g_modeCmdSeen.editorApplies;
}
int ModeCmdModeSwatchEditor(uint8_t* entries, int count, int selected)
{
    // The command is expected to open the swatch editor with no swatch selected, given as -1.
    EXPECT_EQ(selected, -1);
    return ModeCmdModeEditor(entries, count);
}

// A colour replace that does no work: it logs the tolerance and the image it was aimed at, then
// answers 1, which the command has to take as nothing done.
class ModeCmdModeRecordingReplace : public TiledOperation {
public:
    void SetParameters(const void* block) override
    {
        // The tolerance is read as the first 16-bit value of the parameter block.
        g_modeCmdSeen.replaceTolerances.push_back(*static_cast<const int16_t*>(block));
    }
    int16_t RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor*,
                        const ShortRect*) override
    {
        g_modeCmdSeen.replaceTargets.push_back(destImage);
        return 1; // nothing replaced
    }
};
ImageOperation* ModeCmdModeMakeReplace() { return new ModeCmdModeRecordingReplace; }

class ImageModeCommandsTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        g_modeCmdSeen = ModeCmdModeCommandsSeen{};
        ImageModeCommandCalls calls;
        calls.autoTrimImage = ModeCmdModeTrim;
        calls.autoStraightenImage = ModeCmdModeStraighten;
        calls.autoSoftenImage = ModeCmdModeSoften;
        calls.autoLevelsImage = ModeCmdModeLevels;
        calls.autoColorImage = ModeCmdModeColor;
        calls.autoSharpenImage = ModeCmdModeSharpen;
        calls.runAutoFixAll = ModeCmdModeFixAll;
        calls.showFullScreen = ModeCmdModeFullScreen;
        SetImageModeCommandCalls(&calls);
        // Starts from the default services and changes the transform alone, so the other image
        // operations run for real.
        services_ = DefaultImageOperationServices();
        services_.transformTmmRegion = ModeCmdModeTransformEngine;
        SetImageOperationServices(&services_);
        SetImageSizeCommandRunner(ModeCmdModeSizeRunner);
        EditDialogCalls dialogs;
        dialogs.runEditDialog = ModeCmdModeEditDialog;
        dialogs.adjustPaletteColors = ModeCmdModeEditor;
        dialogs.runColorFieldPaletteEditor = ModeCmdModeEditor;
        SetEditDialogCalls(&dialogs);
        PaletteEditorCalls editors;
        editors.editPaletteDialog = ModeCmdModeEditor;
        editors.runSwatchPaletteEditor = ModeCmdModeSwatchEditor;
        SetPaletteEditorCalls(&editors);
        SetColorReplaceMaker(ModeCmdModeMakeReplace);
    }
    void TearDown() override
    {
        // The replacements come out in the reverse order of SetUp, ahead of the base fixture's own
        // clean-up. A null maker brings the real colour replace back.
        SetColorReplaceMaker(nullptr);
        SetPaletteEditorCalls(nullptr);
        SetEditDialogCalls(nullptr);
        SetImageSizeCommandRunner(nullptr);
        SetImageOperationServices(nullptr);
        SetImageModeCommandCalls(nullptr);
        ImageDocTest::TearDown();
    }
    // A document with a view showing an image of the depth and type.
    CVellunaMFCDoc* Open(int depth, int type, int16_t paletteMethod = 0)
    {
        // Every picture starts as 16 x 12 pixels filled with 1, a background that marks of 200 or
        // 255 stand out from.
        ImageDescriptorRecord* image = MakeImage(depth, type, 16, 12, 1);
        image->paletteMethod = paletteMethod;
        image->planes[0].selection = ShortRect(0, 0, 16, 12);
        // An indexed picture gets a full palette of 256 entries.
        if (type == kImageTypeIndexed)
            image->palette.count = 256;
        CVellunaMFCDoc* document = OpenPreparedDocument(image);
        EXPECT_NE(document, nullptr);
        view_ = AttachView(document);
        ImageWindowRecord* window = view_->core.GetImageWindow();
        // At 1:2 the 16 x 12 picture shows as 8 x 6; the edit dialog test works out its expected
        // sizes from this ratio.
        window->zoomNumerator = 1;
        window->zoomDenominator = 2;
        // 0x80 is the mask channel. With it go three colour channels, 0x07, at a depth of 24, and
        // the first channel alone, 0x01, at the other depths.
        window->viewMask = depth == 24 ? 0x87 : 0x81;
        document->RefreshImageWindow();
        return document;
    }
    struct UiAnswer {
        BOOL enabled;
        int checked;
    };
    // Collects the enabled and checked state that the document gives for the id. An id it does not
    // handle is a failure and not a disabled command.
    static UiAnswer Update(OvImageMFCDoc* document, UINT id)
    {
        RecordingCmdUI ui(id);
        EXPECT_TRUE(document->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return {ui.enabled, ui.checked};
    }
    // TRUE says that the command was handled and not how it ended. Tests that need the status call
    // RunImageDocumentCommand instead.
    static BOOL Command(OvImageMFCDoc* document, UINT id)
    {
        return document->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    }

    // A member and not a local of SetUp, so that the table lives as long as it is installed.
    ImageOperationServices services_{};
    TestImageView* view_ = nullptr;
};

TEST_F(ImageModeCommandsTest, ModeCommandsEnableAndCheckByImageTypeAndPaletteMethod)
{
    // The order is shared with the expected strings. Their pieces, of 4, 2, 1, 2 and 3 characters,
    // join into one string of 12, so the character at i belongs to ids[i]. In the row for an
    // indexed picture with its own palette, the third character, x, is therefore for 32893.
    const UINT ids[] = {32891, 32892, 32893, 32894, 32895, 32896, 32897, 32910, 32912, 33127, 33128, 33151};
    struct Case {
        const char* name;
        int depth, type;
        int16_t method;
        // Per id above: 'c' enabled and checked, 'e' enabled, '-' disabled,
        // 'x' disabled and checked.
        const char* expected;
    };
    const Case cases[] = {
        {"bilevel", 1, 0, 0, "ee-e" "ee" "c" "ee" "---"},
        {"grey", 8, 1, 0, "ee-e" "ce" "e" "ee" "eee"},
        {"indexed, fixed palette", 8, 2, 1, "ee-c" "ee" "e" "ce" "eee"},
        {"indexed, own palette", 8, 2, 2, "eexe" "ee" "e" "ce" "eee"},
        {"indexed, later method", 8, 2, 3, "eexe" "ee" "e" "ce" "eee"},
        {"RGB", 24, 3, 0, "ceee" "ee" "e" "ee" "eee"},
        {"RGB in five bits", 24, 9, 0, "ecee" "ee" "e" "ee" "eee"},
        {"grey levels", 8, 8, 0, "ee-e" "ec" "e" "ee" "eee"},
        {"CMYK", 32, 4, 0, "ee-e" "ee" "e" "ec" "eee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVellunaMFCDoc* document = Open(c.depth, c.type, c.method);
        ASSERT_NE(document, nullptr);
        for (size_t i = 0; i < std::size(ids); ++i) {
            const UiAnswer answer = Update(document, ids[i]);
            EXPECT_EQ(answer.enabled, c.expected[i] == 'c' || c.expected[i] == 'e') << ids[i];
            // The comparisons are joined before the ?: applies, so both c and x expect a check
            // mark of 1.
            EXPECT_EQ(answer.checked, c.expected[i] == 'c' || c.expected[i] == 'x' ? 1 : 0) << ids[i];
        }
        Close(document);
    }
}

TEST_F(ImageModeCommandsTest, IndexedWithTheImagesOwnPaletteThenDisablesItselfWithACheck)
{
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    document->SetModifiedFlag(FALSE);
    // The container is told only about an embedded document. The flag goes back to FALSE before
    // closing.
    document->m_bEmbedded = TRUE;
    const int updates = view_->updates;
    EXPECT_TRUE(Command(document, 32893));
    // The command converts once and leaves its choice in the conversion options: 256 colours with
    // method 2, which the image then carries as its palette method.
    EXPECT_EQ(Seen().conversions, std::vector<int16_t>{5260});
    EXPECT_EQ(GetIndexedConversionOptions().paletteSize, 256);
    EXPECT_EQ(GetIndexedConversionOptions().method, 2);
    ImageDescriptorRecord* image = document->GetImage();
    EXPECT_EQ(image->type, kImageTypeIndexed);
    EXPECT_EQ(image->paletteMethod, 2);
    EXPECT_GT(view_->updates, updates);
    EXPECT_TRUE(document->CDocument::IsModified()); // the container is told
    // The same states as in the table for an indexed picture with its own palette: 32893 is
    // checked but cannot be run again, while 32894 stays open as another choice.
    const UiAnswer own = Update(document, 32893), fixed = Update(document, 32894);
    EXPECT_EQ(own.enabled, FALSE);
    EXPECT_EQ(own.checked, 1);
    EXPECT_EQ(fixed.enabled, TRUE);
    EXPECT_EQ(fixed.checked, 0);
    document->m_bEmbedded = FALSE;
    Close(document);
}

TEST_F(ImageModeCommandsTest, AFailedConversionIsReturnedWithoutARedrawAndBilevelOnlyCommandsSkipBilevelImages)
{
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    // An unusual value, so that getting it back shows that the command returns the conversion's
    // own answer and not an error of its own.
    Seen().conversionAnswer = -12345;
    const int updates = view_->updates;
    EXPECT_EQ(document->RunImageDocumentCommand(32895), -12345);
    EXPECT_EQ(Seen().conversions, std::vector<int16_t>{5251});
    // A failed conversion changed nothing, so the count of view updates stays where it was.
    EXPECT_EQ(view_->updates, updates);
    Seen().conversionAnswer = 0;
    Close(document);

    Seen().conversions.clear();
    document = Open(1, 0);
    ASSERT_NE(document, nullptr);
    // The table shows these three disabled for bilevel pictures. Run directly all the same, they
    // answer 0 and start no conversion.
    for (UINT id : {33127u, 33128u, 33151u})
        EXPECT_EQ(document->RunImageDocumentCommand(id), 0);
    EXPECT_TRUE(Seen().conversions.empty());
    EXPECT_EQ(document->GetImage()->type, kImageTypeBitmap);
    Close(document);
}

TEST_F(ImageModeCommandsTest, TurnsGoTheirWayAndSizeCommandsToTheDispatcher)
{
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    // One marked pixel at the top-left corner of the 16 x 12 image; where it
    // lands after each turn (positive turns are clockwise).
    ImagePlaneDescriptor& plane = document->GetImage()->planes[0];
    // The fill works on whichever image is selected in Tmm, so the plane's image is selected
    // first.
    ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
    ASSERT_EQ(TmmFillPixelRectForDepth(0x00FFFFFF, 0, 0, 1, 1, 0x07), kTmmOk);
    // Checks the size, then looks for the white pixel. Byte i belongs to pixel i / 3, whose
    // remainder by the width is x and whose quotient is y: byte 573 is pixel 191, so x = 191 % 16
    // = 15 and y = 191 / 16 = 11. The plane is fetched anew each time, because a quarter turn
    // swaps its sides. Without a mark the answer is (-1, -1), which matches no expected place.
    auto markAt = [&](int width, int height) {
        const ImagePlaneDescriptor& now = document->GetImage()->planes[0];
        EXPECT_EQ(now.width, width);
        EXPECT_EQ(now.height, height);
        const std::vector<uint8_t> pixels = Pixels(now, 0x07);
        for (size_t i = 0; i < pixels.size(); i += 3)
            if (pixels[i] == 0xFF)
                return std::make_pair(static_cast<int>(i / 3) % now.width, static_cast<int>(i / 3) / now.width);
        return std::make_pair(-1, -1);
    };
    const int updates = view_->updates;
    EXPECT_EQ(document->RunImageDocumentCommand(32888), 0); // half a turn
    // Half a turn takes the top-left corner (0, 0) to the opposite one, (16 - 1, 12 - 1).
    EXPECT_EQ(markAt(16, 12), std::make_pair(15, 11));
    EXPECT_EQ(document->RunImageDocumentCommand(32890), 0); // a quarter clockwise
    // A clockwise quarter of a picture 12 high takes (x, y) to (12 - 1 - y, x), so (15, 11) lands
    // on (0, 15) in a picture 12 wide and 16 high.
    EXPECT_EQ(markAt(12, 16), std::make_pair(0, 15));
    EXPECT_EQ(document->RunImageDocumentCommand(32889), 0); // and back
    EXPECT_EQ(markAt(16, 12), std::make_pair(15, 11));
    EXPECT_GT(view_->updates, updates);
    EXPECT_TRUE(g_modeCmdSeen.turnAngles.empty()); // quarter turns are copies, not general transforms

    for (UINT id : {32887u, 32958u, 32959u, 32960u, 32839u})
        EXPECT_TRUE(Command(document, id));
    // 32887 and 32958 lead to the same size command, 5164; the other three each have a code of
    // their own.
    EXPECT_EQ(g_modeCmdSeen.sizeCodes, (std::vector<int16_t>{5164, 5164, 5165, 5166, 5191}));
    // These two go through the general command runner, whose log the base fixture keeps, and not
    // through the size runner.
    Seen().commands.clear();
    EXPECT_TRUE(Command(document, 32837));
    EXPECT_TRUE(Command(document, 32838));
    ASSERT_EQ(Seen().commands.size(), 2u);
    EXPECT_EQ(Seen().commands[0].second, 5162);
    EXPECT_EQ(Seen().commands[1].second, 5163);
    Close(document);
}

TEST_F(ImageModeCommandsTest, TheCommandWithoutAnActionStillTellsTheContainer)
{
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    const std::vector<uint8_t> before = Pixels(document->GetImage()->planes[0], 0x07);
    // Two marks are watched here: the picture's own changed field, which has to stay 0, and the
    // framework's modified flag, which stands for telling the container.
    document->GetImage()->changed = 0;
    document->SetModifiedFlag(FALSE);
    EXPECT_TRUE(Command(document, 32840));
    EXPECT_FALSE(document->CDocument::IsModified()); // not embedded: nobody to tell
    document->m_bEmbedded = TRUE;
    EXPECT_TRUE(Command(document, 32840));
    EXPECT_TRUE(document->CDocument::IsModified());
    EXPECT_EQ(Pixels(document->GetImage()->planes[0], 0x07), before);
    EXPECT_EQ(document->GetImage()->changed, 0);
    EXPECT_TRUE(g_modeCmdSeen.sizeCodes.empty());
    document->m_bEmbedded = FALSE;
    Close(document);
}

TEST_F(ImageModeCommandsTest, TheEditDialogCarriesTheZoomOverToANewSizeButThePlainOneDoesNot)
{
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    ImageWindowRecord* window = view_->core.GetImageWindow();
    // 16 x 12 at 1:2, the shown size before the dialog runs.
    window->zoomedWidth = 8;
    window->zoomedHeight = 6;
    // The window with the focus is expected to own the dialog while it runs, and the earlier owner
    // to be back afterwards; both are checked below.
    HWND focus = vl::test::MakeOwnerWindow("Focus", 0, 0, 50, 50);
    SetFocus(focus);
    const HWND owner = GetEngineOwnerWindow();

    g_modeCmdSeen.editWidth = 40;
    g_modeCmdSeen.editHeight = 30;
    EXPECT_TRUE(Command(document, 32877));
    ASSERT_EQ(g_modeCmdSeen.editDialogs.size(), 1u);
    EXPECT_EQ(g_modeCmdSeen.editDialogs[0].first, 0);
    EXPECT_EQ(g_modeCmdSeen.editDialogs[0].second, focus);
    EXPECT_EQ(GetEngineOwnerWindow(), owner);
    EXPECT_EQ(window->zoomedWidth, 20); // 40 x 1 / 2
    // 30 x 1 / 2, rounded nowhere.
    EXPECT_EQ(window->zoomedHeight, 15);

    // At 1:2 this size would show as 32 x 24, so the 20 x 15 expected after 32905 proves that this
    // command leaves the zoomed size alone.
    g_modeCmdSeen.editWidth = 64;
    g_modeCmdSeen.editHeight = 48;
    EXPECT_TRUE(Command(document, 32905));
    EXPECT_EQ(window->zoomedWidth, 20);
    EXPECT_EQ(window->zoomedHeight, 15);
    EXPECT_TRUE(Command(document, 32878));
    EXPECT_TRUE(Command(document, 32879));
    // 32877 and 32905 both open the dialog in mode 0 and differ in what happens to the zoom; 32878
    // and 32879 use modes 1 and 2.
    ASSERT_EQ(g_modeCmdSeen.editDialogs.size(), 4u);
    EXPECT_EQ(g_modeCmdSeen.editDialogs[1].first, 0);
    EXPECT_EQ(g_modeCmdSeen.editDialogs[2].first, 1);
    EXPECT_EQ(g_modeCmdSeen.editDialogs[3].first, 2);
    // Sizes restored so that the image frees what it has.
    document->GetImage()->width = 16;
    document->GetImage()->height = 12;
    DestroyWindow(focus);
    Close(document);
}

TEST_F(ImageModeCommandsTest, AutomaticFixesWaitForTheSelectionAndOnlyTrimTakesIndexedAndBilevelImages)
{
    // In the order of the expected strings. The fifth id, 33068, is the colour fix, so a grey
    // picture's eeee-ee refuses that one alone, and e------ leaves just the trim, 33066.
    const UINT ids[] = {33066, 33070, 33067, 33065, 33068, 33069, 33037};
    struct Case {
        const char* name;
        int depth, type;
        bool selection;
        const char* expected; // per id: 'e' enabled, '-' disabled
    };
    const Case cases[] = {
        {"RGB", 24, 3, false, "eeeeeee"},        {"RGB with a selection", 24, 3, true, "-------"},
        {"grey", 8, 1, false, "eeee-ee"},        {"indexed", 8, 2, false, "e------"},
        {"bilevel", 1, 0, false, "e------"},     {"CMYK", 32, 4, false, "eeeeeee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVellunaMFCDoc* document = Open(c.depth, c.type);
        ASSERT_NE(document, nullptr);
        if (c.selection) {
            ASSERT_TRUE(AllocateSelectionOutline(document->GetImage()));
            // The outline is allocated and also marked as shown, which together count as a
            // selection for these commands.
            document->GetImage()->outlineShown = 1;
        }
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(Update(document, ids[i]).enabled, c.expected[i] == 'e') << ids[i];
        // Called in every case, including those in which no outline was allocated.
        FreeSelectionOutline(document->GetImage());
        Close(document);
    }
}

TEST_F(ImageModeCommandsTest, FixAllIsTheDocumentsOwnWhileTheContrastObjectStaysRegistered)
{
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    // An object registered under the very id of the fix-all command. The command and its menu
    // state have to come from the document and not from this object.
    auto* contrast = new TiledOperation;
    app_->registered.push_back({contrast, 33037, -1});
    document->m_bEmbedded = TRUE;
    document->SetModifiedFlag(FALSE);
    EXPECT_TRUE(Command(document, 33037));
    EXPECT_TRUE(Command(document, 33066));
    ASSERT_EQ(g_modeCmdSeen.fixes.size(), 2u);
    // The fake fix-all was reached with the document's picture, so the registered object did not
    // take the command.
    EXPECT_EQ(g_modeCmdSeen.fixes[0], std::make_pair(33037u, document->GetImage()));
    EXPECT_EQ(g_modeCmdSeen.fixes[1].first, 33066u);
    EXPECT_TRUE(document->CDocument::IsModified()); // fix-all tells the container
    document->SetModifiedFlag(FALSE);
    EXPECT_TRUE(Command(document, 33066));
    EXPECT_FALSE(document->CDocument::IsModified()); // trim does not
    // Its update is the fix-all rule, not the object's.
    ASSERT_TRUE(AllocateSelectionOutline(document->GetImage()));
    // A selection disables fix-all by the rule for automatic fixes.
    document->GetImage()->outlineShown = 1;
    EXPECT_EQ(Update(document, 33037).enabled, FALSE);
    FreeSelectionOutline(document->GetImage());
    // Those that fetch the object by its id still find it.
    int second = 1;
    // The second value was set to 1 beforehand, so the 0 expected next has to be written by the
    // lookup.
    EXPECT_EQ(app_->FindCommandObject(33037, &second), contrast);
    EXPECT_EQ(second, 0);
    document->m_bEmbedded = FALSE;
    Close(document);
    // The test made the object and frees it itself, after the document has closed.
    delete contrast;
}

// A registered operation cancelled part way: it saved its undo version and
// wrote some tiles. The command takes them back, so the picture is as it
// was, not marked changed, with no redo step.
class ModeCmdCancelledRun : public TiledOperation {
public:
    // Takes the place of the whole run on a view, so neither a dialog nor the tile loop is
    // involved.
    int16_t RunOnView(ImageViewCore*, const ShortRect*) override
    {
        // The undo version is saved before the first pixel is written, as the command needs it to
        // take the tiles back.
        EXPECT_EQ(SaveUndoRegion(destImage, 5100, 0x87, 1), 0);
        const ImagePlaneDescriptor& plane = destImage->planes[0];
        TmmSelectImage(plane.tmmImage);
        // Grey over the first 4 of the 12 rows at full width, a picture caught half done.
        TmmFillPixelRectForDepth(0x808080, 0, 0, 4, plane.width, 0x07);
        return kStatusAlreadyReported;
    }
};

TEST_F(ImageModeCommandsTest, ACancelledRegisteredOperationLeavesThePictureAsItWas)
{
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    auto* levels = new ModeCmdCancelledRun;
    app_->registered.push_back({levels, 33376, -1});
    document->SetModifiedFlag(FALSE);
    const std::vector<uint8_t> before = Pixels(document->GetImage()->planes[0], 0x07);
    EXPECT_TRUE(Command(document, 33376));
    EXPECT_EQ(Pixels(document->GetImage()->planes[0], 0x07), before);
    EXPECT_FALSE(document->CDocument::IsModified());
    // Going back through the undo store would normally leave the cancelled state as a redo step;
    // that step has to be gone as well.
    EXPECT_FALSE(CanRedo(document->GetImage()));
    Close(document);
    delete levels;
}

// Levels' OK with nothing moved runs its identity tables: the picture comes
// back as it was, so it is not marked changed and Undo has no step for it.
// A real change is marked and undone as ever.
TEST_F(ImageModeCommandsTest, ARegisteredOperationThatChangesNoPixelLeavesNoMarkAndNoUndoStep)
{
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    auto* levels = new LevelsOperation;
    app_->registered.push_back({levels, 33376, -1});
    ImageDescriptorRecord* image = document->GetImage();
    const std::vector<uint8_t> before = Pixels(image->planes[0], 0x07);
    // The identity runs first on the same document. It has to leave no undo step, so the step
    // found after the inversion is the inversion's own.
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "inverted" : "identity");
        // Table 0 maps k to itself, or to 255 - k: the picture's value 1 stays 1 or becomes 254.
        LookupTableBlock block;
        for (int k = 0; k < 256; ++k)
            block.tables[0][k] = static_cast<uint8_t>(invert ? 255 - k : k);
        levels->SetParameters(&block);
        image->changed = 0;
        EXPECT_TRUE(Command(document, 33376));
        const std::vector<uint8_t> after = Pixels(image->planes[0], 0x07);
        EXPECT_EQ(after != before, invert);
        EXPECT_EQ(image->changed, invert ? 1 : 0);
        EXPECT_EQ(CanUndo(image), invert);
        EXPECT_FALSE(CanRedo(image));
    }
    ShortRect area;
    // A single step back reaches the picture as first opened, so the identity run put nothing in
    // between.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0], 0x07), before);
    Close(document);
    delete levels;
}

TEST_F(ImageModeCommandsTest, PaletteEditorsWorkOnACopyOfTheColourPaletteAndFullScreenOnDeepImages)
{
    // 256 entries of 4 bytes, all 7, which the fake editor's 200 is told apart from.
    std::vector<uint8_t> palette(1024, 7);
    SetColorPaletteEntries(palette.data(), 256);
    CVellunaMFCDoc* document = Open(8, 2, 2);
    ASSERT_NE(document, nullptr);
    for (UINT id : {33111u, 33112u, 33113u, 33114u})
        EXPECT_EQ(Update(document, id).enabled, TRUE);
    // The fake has overwritten its entries by the time it answers 0. The palette stays at 7 only
    // because the editor was given a copy.
    g_modeCmdSeen.editorApplies = 0;
    EXPECT_TRUE(Command(document, 33111));
    EXPECT_EQ(g_modeCmdSeen.editorSaw, palette);
    std::vector<uint8_t> now(1024);
    GetColorPaletteEntries(now.data(), 256);
    EXPECT_EQ(now, palette); // not applied: unchanged
    g_modeCmdSeen.editorApplies = 1;
    for (UINT id : {33112u, 33113u, 33114u}) {
        // Filled again for each editor; otherwise the 200 left by the one before would pass for
        // this one's change.
        SetColorPaletteEntries(palette.data(), 256);
        EXPECT_TRUE(Command(document, id));
        GetColorPaletteEntries(now.data(), 256);
        // The first byte was edited and the second was not, so the edited entries were stored in
        // their own order.
        EXPECT_EQ(now[0], 200) << id;
        EXPECT_EQ(now[1], 7) << id;
    }
    EXPECT_EQ(Update(document, 33103).enabled, FALSE); // indexed: no full screen
    Close(document);

    // Grey and bilevel pictures have no palette to edit, and of the two just the grey one, type 1,
    // can go full screen.
    for (const auto& [depth, type] : {std::pair{8, 1}, std::pair{1, 0}}) {
        document = Open(depth, type);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(Update(document, 33111).enabled, FALSE);
        EXPECT_EQ(Update(document, 33114).enabled, FALSE);
        EXPECT_EQ(Update(document, 33103).enabled, type == 1);
        Close(document);
    }
    document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Update(document, 33103).enabled, TRUE);
    EXPECT_TRUE(Command(document, 33103));
    EXPECT_EQ(g_modeCmdSeen.fullScreens, std::vector<ImageDescriptorRecord*>{document->GetImage()});
    Close(document);
}

TEST_F(ImageModeCommandsTest, ColourReplaceStoresItsToleranceAndAnOperationThatDidNotRunLeavesNoMark)
{
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    PreferencesBlock* preferences = GetPreferences();
    ASSERT_NE(preferences, nullptr);
    const uint32_t saved = preferences->paintEngineOptions;
    // All bits set, so the command has to clear the old tolerance as well as store the new one.
    preferences->paintEngineOptions = 0xFFFFFFFFu;
    document->GetImage()->changed = 0;
    document->m_bEmbedded = TRUE;
    document->SetModifiedFlag(FALSE);
    EXPECT_TRUE(Command(document, 1750));
    // The tolerance takes the eight bits from 21 up, 0x1FE00000. Those are cleared and 32 is put
    // there, 0x04000000, which gives 0xE41FFFFF; the bits around the field stay set.
    EXPECT_EQ(preferences->paintEngineOptions, (0xFFFFFFFFu & ~(0xFFu << 21)) | (32u << 21));
    EXPECT_EQ(g_modeCmdSeen.replaceTolerances, std::vector<int16_t>{32});
    EXPECT_EQ(g_modeCmdSeen.replaceTargets, std::vector<ImageDescriptorRecord*>{document->GetImage()});
    // The stand-in answers that it did not run: the picture is as it was.
    EXPECT_EQ(document->GetImage()->changed, 0);
    // The container is told after the command all the same.
    EXPECT_TRUE(document->CDocument::IsModified());
    // The preferences are shared, so the saved value goes back.
    preferences->paintEngineOptions = saved;
    document->m_bEmbedded = FALSE;
    Close(document);
}

// The real replacement: the foreground colour becomes the background colour
// over the selection, which marks the picture and is undone. A foreground
// colour the picture does not hold replaces nothing: no mark, no step.
TEST_F(ImageModeCommandsTest, ColourReplaceSwapsTheForegroundColourForTheBackground)
{
    // Puts the real replacement back in place of the recording one that SetUp installed.
    SetColorReplaceMaker(nullptr);
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "black present" : "no such colour");
        CVellunaMFCDoc* document = Open(24, 3);
        ASSERT_NE(document, nullptr);
        ImageDescriptorRecord* image = document->GetImage();
        const ImagePlaneDescriptor& plane = image->planes[0];
        std::vector<uint8_t> pixels(16 * 12 * 3, 0);
        // The left half stays black and the right half becomes (200, 0, 0), so one replacement can
        // be checked for what it changes and for what it spares.
        for (int x = 8; x < 16; ++x)
            for (int y = 0; y < 12; ++y)
                pixels[(y * 16 + x) * 3] = 200;
        ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
        ASSERT_GE(TmmPutPixelRect(pixels.data(), 0, 0, 12, 16, 0x07), 0);
        // A mask of 255 throughout selects the whole picture, so the colour alone decides which
        // pixels are replaced.
        std::vector<uint8_t> mask(16 * 12, 255);
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, 12, 16), 0);
        const BYTE black[4] = {0, 0, 0, 0}, blue[4] = {40, 90, 250, 0}, white[4] = {255, 255, 255, 0};
        // The blue, (40, 90, 250), appears nowhere in the picture and is the case in which nothing
        // is found.
        SetForegroundColor(present ? black : blue);
        SetBackgroundColor(white);
        image->changed = 0;
        EXPECT_TRUE(Command(document, 1750));
        std::vector<uint8_t> after(pixels.size());
        ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
        ASSERT_GE(TmmGetPixelRect(after.data(), 0, 0, 12, 16, 0x07), 0);
        // The first pixel lies in the black half: white when black was the foreground, still 0
        // when the foreground was the blue.
        EXPECT_EQ((std::vector<uint8_t>(after.begin(), after.begin() + 3)),
                  (std::vector<uint8_t>(3, present ? 255 : 0)));
        // Bytes 24 to 26 are pixel 8 of the first row, 8 x 3 = 24, where the red half begins. It
        // keeps its colour in both cases.
        EXPECT_EQ((std::vector<uint8_t>(after.begin() + 24, after.begin() + 27)), (std::vector<uint8_t>{200, 0, 0}));
        EXPECT_EQ(image->changed, present ? 1 : 0);
        EXPECT_EQ(CanUndo(image), present);
        Close(document);
    }
}

// A colour replace run for real (undo saved, tiles written) that the user
// cancels after its first tile: the tile it reaches is made grey.
class ModeCmdCancelledReplace : public TiledOperation {
public:
    // Tiles of 4 split the 16 x 12 picture into several, so a cancel after the first leaves work
    // undone. All channels come at once, which gives the tile three bytes per pixel, and the
    // dialog flag is cleared so that the run starts without asking.
    ModeCmdCancelledReplace()
    {
        tileSize = 4;
        flags = static_cast<uint16_t>((flags | kOperationAllChannelsAtOnce) & ~kOperationHasDialog);
    }
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t*) override
    {
        // Width times height times three bytes; a tile of 4 x 4 would be 48.
        std::memset(destination, 0x80, static_cast<size_t>(tile.right - tile.left) * (tile.bottom - tile.top) * 3);
        flags |= kOperationCancelled; // Cancel pressed in the progress window
        ++g_modeCmdCancelledTiles;
        // The tile itself succeeds; the cancel is told by the flag alone.
        return 0;
    }
    // Static, because the command gets its object from the maker and the test holds no pointer to
    // it. It has to be set to 0 before a run.
    static inline int g_modeCmdCancelledTiles = 0;
};
ImageOperation* ModeCmdMakeCancelledReplace() { return new ModeCmdCancelledReplace; }

TEST_F(ImageModeCommandsTest, ColourReplaceCancelledPartWayLeavesThePictureAsItWas)
{
    SetColorReplaceMaker(ModeCmdMakeCancelledReplace);
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    ImageDescriptorRecord* image = document->GetImage();
    std::vector<uint8_t> pixels(16 * 12 * 3);
    // Wraps around at 256, so byte 24 is 264 - 256 = 8. With values that vary like this, tiles put
    // back wrongly or not at all would show.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 11);
    ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    ASSERT_GE(TmmPutPixelRect(pixels.data(), 0, 0, 12, 16, 0x07), 0);
    image->changed = 0;
    document->SetModifiedFlag(FALSE);
    ModeCmdCancelledReplace::g_modeCmdCancelledTiles = 0;
    EXPECT_TRUE(Command(document, 1750));
    // One tile was written and then the run stopped, so there was something to take back.
    EXPECT_EQ(ModeCmdCancelledReplace::g_modeCmdCancelledTiles, 1);
    EXPECT_EQ(Pixels(document->GetImage()->planes[0], 0x07), pixels);
    EXPECT_EQ(document->GetImage()->changed, 0);
    EXPECT_FALSE(document->CDocument::IsModified());
    // Neither direction may keep a step: an Undo would change nothing, and a Redo would bring the
    // half-done tile back.
    EXPECT_FALSE(CanUndo(document->GetImage()));
    EXPECT_FALSE(CanRedo(document->GetImage()));
    Close(document);
}

} // namespace
} // namespace imagedoc_test

namespace imagedoc_test {
namespace {

TEST_F(ImageModeCommandsTest, CleanupCommandsNeedDepthAndRedrawAfterRunning)
{
    struct Case {
        int depth, type;
        const char* expected; // 32835, 32834, 32865: 'e' enabled, '-' disabled
    };
    // CMYK and grey pictures refuse the middle command, 32834; indexed and bilevel pictures refuse
    // all three.
    for (const Case& c : {Case{24, 3, "eee"}, Case{8, 1, "e-e"}, Case{8, 2, "---"}, Case{1, 0, "---"},
                          Case{32, 4, "e-e"}}) {
        // Names the case by a number: depth 24 with type 3 traces as 243, depth 8 with type 1 as
        // 81.
        SCOPED_TRACE(c.depth * 10 + c.type);
        CVellunaMFCDoc* document = Open(c.depth, c.type);
        ASSERT_NE(document, nullptr);
        const UINT ids[] = {32835, 32834, 32865};
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(Update(document, ids[i]).enabled, c.expected[i] == 'e') << ids[i];
        Close(document);
    }
    CVellunaMFCDoc* document = Open(24, 3);
    ASSERT_NE(document, nullptr);
    const std::vector<uint8_t> before = Pixels(document->GetImage()->planes[0], 0x07);
    const int updates = view_->updates;
    // The region operations have nothing to work with here.
    EXPECT_EQ(document->RunImageDocumentCommand(32834), -1);
    EXPECT_EQ(document->RunImageDocumentCommand(32865), -1);
    // One redraw for each command although both answered -1, unlike a failed mode conversion,
    // which redraws nothing.
    EXPECT_EQ(view_->updates, updates + 2);
    EXPECT_EQ(Pixels(document->GetImage()->planes[0], 0x07), before);
    Close(document);
}

// Remove Moire on a picture with nothing to smooth (one flat grey) gives
// every pixel back as it was: no mark, no undo step that gives back nothing,
// and no journal item that a later Undo would take for the command before.
// Where it smooths, the picture is marked, one Undo brings it back and the
// journal holds the removal.
TEST_F(ImageModeCommandsTest, ARemoveMoireThatSmoothsNothingLeavesNoMarkNoUndoStepAndNoJournalItem)
{
    for (const bool rough : {false, true}) {
        SCOPED_TRACE(rough ? "rough" : "flat");
        CVellunaMFCDoc* document = Open(8, 1);
        ASSERT_NE(document, nullptr);
        ImageDescriptorRecord* image = document->GetImage();
        if (rough) {
            // Values from 120 to 124 that differ between neighbours: the first three pixels are
            // 120, 122 and 124, and the second row starts at 120 again. This gives the removal a
            // small roughness to smooth.
            std::vector<uint8_t> bytes(16 * 12);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>(120 + (i * 7 + i / 16 * 3) % 5);
            WritePlanePixels(image->planes[0], bytes);
        }
        // A journal that records, as a new picture's does.
        void* const own = image->journal;
        JournalOperationRecord recording;
        // Attaching makes this record the picture's journal, which is why the journal it had
        // before was kept in own.
        recording.AttachImage(image);
        JournalOperationRecord* journal = &recording;
        // The count is compared with this start value, so items that attaching may have added do
        // not matter.
        const uint16_t items = journal->GetCount();
        image->changed = 0;
        const std::vector<uint8_t> before = Pixels(image->planes[0], 0x01);
        EXPECT_TRUE(Command(document, kCommandRemoveMoire));
        EXPECT_EQ(Pixels(image->planes[0], 0x01) != before, rough);
        EXPECT_EQ(image->changed, rough ? 1 : 0);
        EXPECT_EQ(CanUndo(image), rough);
        EXPECT_EQ(journal->GetCount(), items + (rough ? 1 : 0));
        if (rough) {
            ShortRect area;
            ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
            EXPECT_EQ(Pixels(image->planes[0], 0x01), before);
            // Undo takes the changed mark back along with the pixels.
            EXPECT_EQ(image->changed, 0);
        }
        // The journal is let go before the picture it was attached to.
        recording.AttachImage(nullptr);
        // The picture has its own journal again before it closes; the local record is about to go
        // out of scope.
        image->journal = own;
        Close(document);
    }
}

// Every tile of a long moire removal takes four seconds of the hand-driven
// clock, so its progress window comes up; while it runs the status line has
// a text; when the command is over, run to the end or cancelled, neither the
// window, its text nor its cancel is left behind for the next operation.
bool g_modeCmdMoireWindowSeen = false;
bool g_modeCmdMoireCancel = false;
std::string g_modeCmdMoireStatus;
// Called for each tile of the removal while it runs. It moves the clock on, notes the status text
// and, when asked to, cancels through the progress window as a user would.
void ModeCmdMoireSlowTile(const ShortRect&)
{
    vl::platform::AdvanceClock(4000);
    g_modeCmdMoireStatus = GetProgressStatusText();
    // There is no window until the operation has taken long enough, so early tiles may find none.
    if (HWND window = GetProgressWindow()) {
        g_modeCmdMoireWindowSeen = true;
        // SendMessage returns after the window has handled it, so the cancel is in place before
        // the removal goes on.
        if (g_modeCmdMoireCancel)
            SendMessage(window, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST_F(ImageModeCommandsTest, ALongMoireRemovalTakesItsProgressWindowAwayAndCancelsOnlyItself)
{
    // Gives the progress window the program's dialog resources, without which it could not be
    // built.
    vl::test::ProgramDialogHost host;
    ASSERT_NE(host.Resources(), nullptr);
    vl::platform::UseManualClock(1000);
    // Progress state is global, so this starts from a clean one, timed by the manual clock.
    ResetProgress();
    SetMoireTileObserver(ModeCmdMoireSlowTile);
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "run to the end");
        g_modeCmdMoireWindowSeen = false;
        g_modeCmdMoireCancel = cancel;
        // Built here and not through Open, which makes pictures of 16 x 12 alone; this one is 300
        // x 200.
        ImageDescriptorRecord* image = MakeImage(24, 3, 300, 200, 0);
        image->planes[0].selection = ShortRect(0, 0, 300, 200);
        CVellunaMFCDoc* document = OpenPreparedDocument(image);
        ASSERT_NE(document, nullptr);
        view_ = AttachView(document);
        const std::vector<uint8_t> before = Pixels(document->GetImage()->planes[0], 0x07);
        // The status tells the two runs apart: -1 after a cancel, 0 after running to the end.
        EXPECT_EQ(document->RunImageDocumentCommand(32835), cancel ? -1 : 0);
        EXPECT_TRUE(g_modeCmdMoireWindowSeen);
        // A status bar, when shown, has a text to put its bar beside.
        EXPECT_FALSE(g_modeCmdMoireStatus.empty());
        EXPECT_STREQ(GetProgressStatusText(), "");
        EXPECT_EQ(GetProgressWindow(), nullptr);
        // A cancel left standing would stop whichever operation came next.
        EXPECT_EQ(IsProgressCancelled(), 0);
        EXPECT_EQ(GetCursorShape(), kCursorArrow);
        if (cancel) {
            EXPECT_EQ(Pixels(document->GetImage()->planes[0], 0x07), before);
        }
        Close(document);
    }
    // The observer, the progress state and the clock are all global, so each is put back for the
    // tests that follow.
    SetMoireTileObserver(nullptr);
    ResetProgress();
    vl::platform::UseRealClock();
}


// A mode change puts a floating selection down first, as a step of its own:
// Undo goes back to the picture before the change, and once more to the
// selection floating where it was over the picture as it was, whose
// pixels under it were never written.
TEST_F(ImageModeCommandsTest, UndoOfAModeChangeGivesAFloatingSelectionBackOverTheUntouchedPicture)
{
    struct Case {
        const char* name;
        int depth, type;
        UINT command;
    };
    for (const Case& c : {Case{"grey to RGB", 8, 1, kCommandModeRgb}, Case{"RGB to grey", 24, 3, kCommandModeGrey}}) {
        SCOPED_TRACE(c.name);
        CVellunaMFCDoc* document = Open(c.depth, c.type);
        ASSERT_NE(document, nullptr);
        ImageWindowRecord* window = view_->core.GetImageWindow();
        ImageDescriptorRecord* image = document->GetImage();
        ASSERT_TRUE(AllocateSelectionOutline(image));
        // A block of 200 at (3, 4)-(9, 7) on a picture of 1, selected,
        // copied into a floating selection and moved by (6, 4).
        ImagePlaneDescriptor& base = image->planes[0];
        // Each colour channel is painted by itself; a grey picture has the first one alone, so the
        // loop ends there.
        for (uint8_t bit : {0x01, 0x02, 0x04}) {
            if (c.depth == 8 && bit != 0x01)
                break;
            ASSERT_GE(TmmSelectImage(PlaneHandleFromMask(&base, bit)), 0);
            // The value, then top 4, left 3, height 3 and width 6: the block covers x from 3 to 8
            // and y from 4 to 6.
            ASSERT_GE(TmmFillPlaneRectForDepth(200, 4, 3, 3, 6), 0);
        }
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&base)), 0);
        // The mask is emptied first and then filled over the same block, and the selection
        // rectangle is set to match it.
        ASSERT_GE(TmmFillPlaneRectForDepth(0, 0, 0, base.height, base.width), 0);
        ASSERT_GE(TmmFillPlaneRectForDepth(255, 4, 3, 3, 6), 0);
        base.selection = ShortRect(3, 4, 9, 7);
        ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCopy, ShortPoint(3, 4)), 0);
        // currentPlane counts from 1, so 2 means planes[1], the floating selection; after it is
        // put down the value is 1 again, the base.
        ASSERT_EQ(image->currentPlane, 2);
        image->planes[1].origin.x = static_cast<int16_t>(image->planes[1].origin.x + 6);
        image->planes[1].origin.y = static_cast<int16_t>(image->planes[1].origin.y + 4);
        const ShortPoint moved = image->planes[1].origin;
        // The first channel of the base plane at (x, y).
        auto at = [image](int x, int y) {
            // The plane is fetched on each call, because a mode change alters its depth and with
            // it the step from pixel to pixel. At depth 24, (10, 9) is pixel 9 x 16 + 10 = 154 and
            // so starts at byte 462.
            const ImagePlaneDescriptor& plane = image->planes[0];
            const size_t step = plane.depth == 24 ? 3 : 1;
            return Pixels(plane, 0)[(static_cast<size_t>(y) * plane.width + x) * step];
        };

        EXPECT_TRUE(Command(document, c.command));
        ASSERT_NE(image->depth, c.depth);
        EXPECT_EQ(image->currentPlane, 1);

        // Back through the change: the picture with the selection put down.
        ShortRect area;
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        ASSERT_EQ(image->depth, c.depth);
        // (4, 5) of the block moved by (6, 4) lands on (10, 9), so the 200 there shows the
        // selection put down.
        EXPECT_EQ(at(10, 9), 200);
        // And through the putting down: floating again where it was moved,
        // over the picture as it was.
        ASSERT_TRUE(CanUndo(image));
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        EXPECT_EQ(image->depth, c.depth);
        ASSERT_EQ(image->currentPlane, 2);
        EXPECT_EQ(image->planes[1].origin.x, moved.x);
        EXPECT_EQ(image->planes[1].origin.y, moved.y);
        // While the selection floats again, the base has its old value 1 at the place the
        // selection covers.
        EXPECT_EQ(at(10, 9), 1);
        // The block was floated as a copy, so its source pixels stay in the base.
        EXPECT_EQ(at(3, 4), 200);
        // Forward again to the changed picture.
        ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
        // Two steps forward match the two steps back: the putting down, then the mode change.
        ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
        EXPECT_NE(image->depth, c.depth);
        EXPECT_EQ(image->currentPlane, 1);
        Close(document);
    }
}

TEST_F(ImageModeCommandsTest, AModeChangeKeepsASelectionPutDownFromAFloatingOneSelected)
{
    struct Case {
        const char* name;
        int depth, type;
        UINT command;
    };
    for (const Case& c : {Case{"grey to RGB", 8, 1, kCommandModeRgb}, Case{"RGB to grey", 24, 3, kCommandModeGrey},
                          Case{"RGB to black and white", 24, 3, kCommandModeBilevel}}) {
        SCOPED_TRACE(c.name);
        CVellunaMFCDoc* document = Open(c.depth, c.type);
        ASSERT_NE(document, nullptr);
        ImageWindowRecord* window = view_->core.GetImageWindow();
        ImageDescriptorRecord* image = document->GetImage();
        ASSERT_TRUE(AllocateSelectionOutline(image));
        // (3, 4)-(9, 7) selected, copied into a floating selection and
        // moved by (6, 4) to (9, 8)-(15, 11).
        ImagePlaneDescriptor& base = image->planes[0];
        // The mask is what matters in this test, so the picture itself keeps its single value.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&base)), 0);
        ASSERT_GE(TmmFillPlaneRectForDepth(0, 0, 0, base.height, base.width), 0);
        ASSERT_GE(TmmFillPlaneRectForDepth(255, 4, 3, 3, 6), 0);
        base.selection = ShortRect(3, 4, 9, 7);
        ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCopy, ShortPoint(3, 4)), 0);
        ASSERT_EQ(image->currentPlane, 2);
        // The sum is an int, so it is cast back to the 16 bits of the origin.
        image->planes[1].origin.x = static_cast<int16_t>(image->planes[1].origin.x + 6);
        image->planes[1].origin.y = static_cast<int16_t>(image->planes[1].origin.y + 4);

        EXPECT_TRUE(Command(document, c.command));
        ASSERT_NE(image->depth, c.depth);
        ASSERT_EQ(image->currentPlane, 1);
        // What was floating is what is selected, not the whole picture.
        const ShortRect& selected = image->planes[0].selection;
        // Each edge moved by (6, 4): 3 + 6 = 9, 4 + 4 = 8, 9 + 6 = 15 and 7 + 4 = 11.
        EXPECT_EQ(std::vector<int>({selected.left, selected.top, selected.right, selected.bottom}),
                  std::vector<int>({9, 8, 15, 11}));
        std::vector<uint8_t> mask(16 * 12);
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        ASSERT_EQ(TmmGetPlaneRect(mask.data(), 0, 0, 12, 16), kTmmOk);
        // The mask has to agree with the rectangle pixel by pixel: 255 for x from 9 to 14 and y
        // from 8 to 10, and 0 elsewhere. The rectangle alone could be right over a mask that
        // selects everything.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(mask[static_cast<size_t>(y) * 16 + x], x >= 9 && x < 15 && y >= 8 && y < 11 ? 255 : 0)
                    << x << ", " << y;
        EXPECT_EQ(document->IsWholeImageSelected(), 0);
        Close(document);
    }
}

} // namespace
} // namespace imagedoc_test
