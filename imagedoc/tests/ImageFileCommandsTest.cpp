// The image document's file, print, mail and palette commands: which file
// name Save asks for, what a print job prints and when it is abandoned,
// when mail sends, that Save Selection As leaves the document's image and
// file alone, and the palette file dialogs.
#include "imagedoc/ImageFileCommands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "formats/ImageEntry.h"
#include "imagedoc/ImageDocumentCalls.h"
#include "imagedoc/ImageDocumentCommands.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/FileTypeCodes.h"
#include "model/ApplicationFolderSettings.h"
#include "model/ColorPaletteEntries.h"
#include "model/ImageDocumentCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/PrintingCalls.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "model/testsupport/SelectionTestSupport.h"
#include "platform/framework/FileDialog.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/TestDriver.h"

namespace imagedoc_test {
namespace {

// A log and a script in one for the fakes below: the vectors keep what each call was handed, the
// answer fields steer what the fakes give back. Tests start over by assigning a fresh value, which
// also puts the steering back to its defaults, so a value still needed, such as requestDpi, has to
// be set again.
struct FileCmdFileCommandsSeen {
    std::vector<int16_t> saveCodes;
    std::vector<std::pair<int16_t, int16_t>> savedSizes; // width, height of what Save As got
    // Whether what Save As got belongs to a document: the dialog makes that
    // document's own file the one it wrote (and the document unchanged).
    std::vector<bool> savedOwned;
    // False makes the fake save answer as a cancelled dialog does; true makes it clear the image's
    // changed mark and untitled number and answer 0. It is not looked at while handOverPath is
    // set, because that branch returns first.
    bool saveWrites = false;
    const char* adoptPath = nullptr; // Save As gives the document this file
    // Save As writes this picture file and, as a real save does, hands it
    // to the document of the image it saved, if that image has one.
    std::string handOverPath;
    // Set by Open. Without it adoptPath has no effect, and a reset of the whole struct clears it
    // again.
    OvImageMFCDoc* document = nullptr;
    // 1 lets the print job go on; 0 is a cancel, after which neither a print nor an end of job is
    // expected.
    int prepareAnswer = 1;
    // Copied into both resolutions of the print request, and the value the replay is then expected
    // to be asked for.
    int16_t requestDpi = 0;
    std::vector<std::pair<int, int>> prepares; // kind, destination
    std::vector<ImageDescriptorRecord*> printed;
    // The abort argument of each end of job: 0 after a print, 1 when the job was given up.
    std::vector<int> ends;
    std::vector<std::vector<MediaFile*>> mailed;
    int16_t replayAnswer = 0;
    int replays = 0;
    // A value other than 0 is returned for the crop without running it; 0 lets the real crop run.
    int16_t cropAnswer = 0;
    std::vector<int16_t> commands;
};
FileCmdFileCommandsSeen g_fileCmdSeen;

// Takes the place of the Save As dialog. The call is logged before an outcome is chosen, so a
// cancelled save shows up in saveCodes as well. The outcomes are tried in order: write the file
// and answer 1, report a cancel, or clear the image's marks and answer 0.
int16_t FileCmdSaveAs(ImageDescriptorRecord* image, int16_t code, int, MediaFile*)
{
    g_fileCmdSeen.saveCodes.push_back(code);
    g_fileCmdSeen.savedSizes.push_back({image->width, image->height});
    g_fileCmdSeen.savedOwned.push_back(ImageHasDocument(image) != 0);
    // The path goes to the open document whichever image was saved. In the Save Selection As test
    // this overwrites mine.tif while the command runs, so the command has to put the path back.
    if (g_fileCmdSeen.adoptPath != nullptr && g_fileCmdSeen.document != nullptr)
        g_fileCmdSeen.document->SetFilePath(FilePath(g_fileCmdSeen.adoptPath));
    if (!g_fileCmdSeen.handOverPath.empty()) {
        // A 1 x 1 24-bit BMP.
        const unsigned char bmp[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                       0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x13, 0x0B,
                                       0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 0};
        std::FILE* file = std::fopen(g_fileCmdSeen.handOverPath.c_str(), "wb");
        // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a
        // function that has to return one.
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            // 58 bytes in all: 54 of headers, then one row of 3 colour bytes padded to 4, since
            // BMP rows end on a multiple of four.
            std::fwrite(bmp, 1, sizeof bmp, file);
            std::fclose(file);
        }
        // A cropped copy without a document stops here with its file written; an image that still
        // belonged to a document would make that document take over the new file.
        if (ImageHasDocument(image)) {
            ImageEntry written(g_fileCmdSeen.handOverPath.c_str());
            written.SetKind(kEntryKindImage);
            GetImageDocumentCalls().adoptSavedFile(image, &written, kFileTypeBmp, 0);
        }
        return 1;
    }
    if (!g_fileCmdSeen.saveWrites)
        return kStatusAlreadyReported;
    // With the changed mark gone, a later mail command finds nothing to save and asks no question.
    image->changed = 0;
    image->untitledNumber = 0;
    return 0;
}

// Answers the layout step of a print. The resolution written into the request is what can lead to
// a replay, so a test picks the path through the command by setting requestDpi beforehand.
int FileCmdFilePrepare(PrintRequest* request, int kind, const void*, ImageDescriptorRecord*, int destination)
{
    g_fileCmdSeen.prepares.push_back({kind, destination});
    request->sendDpiX = request->sendDpiY = g_fileCmdSeen.requestDpi;
    return g_fileCmdSeen.prepareAnswer;
}
int16_t FileCmdFilePrint(ImageDescriptorRecord* image, int)
{
    g_fileCmdSeen.printed.push_back(image);
    return 0;
}
void FileCmdFileEnd(int abort) { g_fileCmdSeen.ends.push_back(abort); }
// Copies the array of pointers, so the log does not lean on the caller's array after the call. The
// entries themselves are only pointed to.
int FileCmdFileMail(MediaFile* const* entries, int count)
{
    g_fileCmdSeen.mailed.emplace_back(entries, entries + count);
    return 0;
}
int16_t FileCmdFileReplay(JournalDocument* copy, const ImageSizeRequest* request)
{
    ++g_fileCmdSeen.replays;
    // Shows that the resolution settled while preparing the print reaches the replay unchanged.
    EXPECT_EQ(request->resolution, g_fileCmdSeen.requestDpi);
    // The copy holds the image's pixels already; a replay would read its
    // source file again at the resolution asked for.
    EXPECT_NE(copy->GetImage(), nullptr);
    return g_fileCmdSeen.replayAnswer;
}

// Logs the code and passes it to the real runner, so that the image commands take effect. A forced
// crop answer is the one exception, and it is logged too.
int16_t FileCmdFileCommandRunner(ImageWindowRecord* window, int16_t code)
{
    g_fileCmdSeen.commands.push_back(code);
    if (code == kCommandCrop && g_fileCmdSeen.cropAnswer != 0)
        return g_fileCmdSeen.cropAnswer;
    return RunImageCommand(window, code);
}

// A document whose media entry the test sets.
class FileCmdEntryDocument : public CVellunaMFCDoc {
public:
    // Opens SetMediaEntry to the tests, which pass entries made with new and do not delete them.
    void SetEntry(MediaFile* entry) { SetMediaEntry(entry); }
};

class ImageFileCommandsTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        // The log is a global that outlives a test, so it is emptied before the fakes can write to
        // it.
        g_fileCmdSeen = FileCmdFileCommandsSeen{};
        // Starts from the table in force, so that only the dialog is replaced and the other format
        // calls stay as they were.
        FileFormatCalls calls = GetFileFormatCalls();
        calls.saveImageAsDialog = FileCmdSaveAs;
        SetFileFormatCalls(&calls);
        PrintingCalls printing;
        printing.preparePrintLayout = FileCmdFilePrepare;
        printing.printImage = FileCmdFilePrint;
        printing.endPrintJob = FileCmdFileEnd;
        printing.sendDocumentsByMail = FileCmdFileMail;
        SetPrintingCalls(&printing);
        SetPrintReplayRunnerForTests(FileCmdFileReplay);
        SetImageCommandRunner(FileCmdFileCommandRunner);
    }
    void TearDown() override
    {
        SetPrintReplayRunnerForTests(nullptr);
        SetPrintingCalls(nullptr);
        ImageDocTest::TearDown();
    }
    // An opened 16 x 12 RGB document with a view; its journal records when
    // asked.
    FileCmdEntryDocument* Open(bool recording = false)
    {
        // Has to come before the open it applies to; EndDeferredLoad below is its other half and
        // runs under the same condition.
        if (recording)
            DeferNextImageLoad();
        ImageDescriptorRecord* image = MakeImage(24, 3, 16, 12, 60);
        image->planes[0].selection = ShortRect(0, 0, 16, 12);
        // The made image reaches the document through the pending journal document, so this has to
        // precede OnOpenDocument.
        SetPendingJournalDocument(JournalDocument::ConstructFromImage(image, false));
        auto* document = new FileCmdEntryDocument;
        // The qualified name calls the ImageDocumentData version directly, without virtual
        // dispatch. A refused open frees the document here and gives null, which the tests check
        // before they go on.
        if (!document->ImageDocumentData::OnOpenDocument(FilePath(""))) {
            delete document;
            return nullptr;
        }
        if (recording)
            document->EndDeferredLoad();
        view_ = AttachView(document);
        ImageWindowRecord* window = view_->core.GetImageWindow();
        // At 1:1 the zoomed size is the image's own 16 x 12. The view mask 0x87 is the three
        // colour channels, 0x07, together with the mask channel, 0x80.
        window->zoomNumerator = window->zoomDenominator = 1;
        window->zoomedWidth = 16;
        window->zoomedHeight = 12;
        window->viewMask = 0x87;
        document->RefreshImageWindow();
        g_fileCmdSeen.document = document;
        return document;
    }
    // Sends the id the way a menu does. TRUE means that the document handled the command, not that
    // it succeeded: cancelled saves and abandoned prints give TRUE as well.
    static BOOL Command(OvImageMFCDoc* document, UINT id)
    {
        return document->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    }
    // Asks for the command's menu state. An id that nobody handles fails the expectation, so it
    // cannot pass for a disabled one.
    static BOOL Enabled(OvImageMFCDoc* document, UINT id)
    {
        RecordingCmdUI ui(id);
        EXPECT_TRUE(document->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui.enabled;
    }

    // The view of the document opened last; each Open replaces it.
    TestImageView* view_ = nullptr;
};

TEST_F(ImageFileCommandsTest, SaveAsksForANewNameForPhotoCdPicturesAndConvertedImages)
{
    struct Case {
        const char* name;
        int16_t entryType; // 0: no entry
        int16_t imageType;
        int16_t code;
    };
    const Case cases[] = {
        {"a file of its own", 0, 2, kSaveUnderCurrentName},
        {"a TIFF entry", 2, 2, kSaveUnderCurrentName},
        {"a Photo CD entry", 20, 2, kSaveWithNewName},
        {"a converted image", 0, 203, kSaveWithNewName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fileCmdSeen.saveCodes.clear();
        FileCmdEntryDocument* document = Open();
        ASSERT_NE(document, nullptr);
        // Entry type and image type are varied apart: the third case asks for a new name through
        // entry type 20 while the image keeps type 2, the fourth through image type 203 with no
        // entry set.
        if (c.entryType != 0) {
            auto* entry = new ImageEntry(temp_.Path("picture.pcd").c_str());
            entry->SetFileType(c.entryType);
            document->SetEntry(entry);
        }
        document->GetImage()->fileType = c.imageType;
        EXPECT_TRUE(Command(document, ID_FILE_SAVE));
        EXPECT_EQ(g_fileCmdSeen.saveCodes, std::vector<int16_t>{c.code});
        Close(document);
    }
}

// One page of a file of several would replace the whole file: Save asks
// for a name as Save As does; a file of one page is written over.
TEST_F(ImageFileCommandsTest, SaveAsksForANewNameForAPageOfAFileOfSeveral)
{
    // Four bytes, lowest first: 200 becomes C8 00 00 00. The shift binds tighter than the &, so
    // each byte is cut out after shifting.
    const auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                           static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 24)};
    };
    const std::string dcxMagic = le32(0x3ADE68B1);
    struct Case {
        const char* name;
        int16_t fileType;
        std::string bytes;
        int16_t code;
    };
    // After the magic number a DCX file lists its page offsets and closes the list with 0. Two
    // offsets make a header of 4 x 4 = 16 bytes, so the first page would start at 16; with one
    // offset it is 3 x 4 = 12. The plain PCX case is a bare header of 4 + 124 = 128 bytes.
    const Case cases[] = {
        {"pages.dcx", kFileTypePcx, dcxMagic + le32(16) + le32(200) + le32(0), kSaveWithNewName},
        {"single.dcx", kFileTypePcx, dcxMagic + le32(12) + le32(0), kSaveUnderCurrentName},
        {"plain.pcx", kFileTypePcx, std::string("\x0A\x05\x01\x08", 4) + std::string(124, '\0'),
         kSaveUnderCurrentName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fileCmdSeen.saveCodes.clear();
        FileCmdEntryDocument* document = Open();
        ASSERT_NE(document, nullptr);
        // The file is really written, because all three cases share one file type and the two DCX
        // files differ in nothing but their content.
        auto* entry = new ImageEntry(temp_.Write(c.name, c.bytes).c_str());
        entry->SetFileType(c.fileType);
        document->SetEntry(entry);
        document->GetImage()->fileType = c.fileType;
        EXPECT_TRUE(Command(document, ID_FILE_SAVE));
        EXPECT_EQ(g_fileCmdSeen.saveCodes, std::vector<int16_t>{c.code});
        Close(document);
    }
}

TEST_F(ImageFileCommandsTest, PrintingAboveTheImagesResolutionPrintsAReplayedCopy)
{
    // Recording is what allows a replay; the next test asks for the same resolution without it and
    // gets none.
    FileCmdEntryDocument* document = Open(true);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->GetJournalDocument()->GetOperationList()->IsRecording());
    ImageDescriptorRecord* image = document->GetImage();
    const std::vector<uint8_t> before = Pixels(image->planes[0], 0x07);

    g_fileCmdSeen.requestDpi = 300;
    EXPECT_TRUE(Command(document, 57607));
    EXPECT_EQ(g_fileCmdSeen.prepares, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(g_fileCmdSeen.replays, 1);
    EXPECT_EQ(g_fileCmdSeen.printed.size(), 1u);
    // The logged pointer is compared and not followed, so it does not matter whether the copy
    // still exists after the command.
    EXPECT_EQ(std::count(g_fileCmdSeen.printed.begin(), g_fileCmdSeen.printed.end(), image), 0); // the copy
    EXPECT_EQ(g_fileCmdSeen.ends, std::vector<int>{0});
    EXPECT_EQ(document->GetImage(), image);
    EXPECT_EQ(Pixels(image->planes[0], 0x07), before);

    // A replay the user already heard about ends the job quietly.
    g_fileCmdSeen = FileCmdFileCommandsSeen{};
    // The reset put the resolution back to 0, which would not ask for a replay, so it is set
    // again.
    g_fileCmdSeen.requestDpi = 300;
    g_fileCmdSeen.replayAnswer = kStatusAlreadyReported;
    EXPECT_TRUE(Command(document, 57608));
    EXPECT_EQ(g_fileCmdSeen.prepares, (std::vector<std::pair<int, int>>{{1, 4}}));
    EXPECT_TRUE(g_fileCmdSeen.printed.empty());
    // The job had been prepared by the time the replay failed, so it still has to be ended, with
    // the abort flag set.
    EXPECT_EQ(g_fileCmdSeen.ends, std::vector<int>{1});
    EXPECT_TRUE(app_->boxes.empty());

    // Any other failure asks: Cancel abandons the job, OK prints the image.
    g_fileCmdSeen.replayAnswer = -1;
    g_fileCmdSeen.ends.clear();
    // Taken in order, one per message box: the first print is cancelled and the second goes on,
    // which gives the ends 1 and then 0.
    app_->answers = {IDCANCEL, IDOK};
    EXPECT_TRUE(Command(document, 57608));
    EXPECT_TRUE(g_fileCmdSeen.printed.empty());
    EXPECT_TRUE(Command(document, 57608));
    // After OK the job prints the document's own image, since there is no replayed copy to print.
    EXPECT_EQ(g_fileCmdSeen.printed, std::vector<ImageDescriptorRecord*>{image});
    EXPECT_EQ(g_fileCmdSeen.ends, (std::vector<int>{1, 0}));
    ASSERT_EQ(app_->boxes.size(), 2u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(kStringPrintReplayFailed));
    EXPECT_EQ(app_->boxes[0].type, static_cast<UINT>(MB_OKCANCEL));
    Close(document);
}

TEST_F(ImageFileCommandsTest, PrintingWithoutAReplayPrintsTheWindowsImageAndACancelPrintsNothing)
{
    FileCmdEntryDocument* document = Open(false);
    ASSERT_NE(document, nullptr);
    g_fileCmdSeen.requestDpi = 300; // more than the image has, but nothing records
    EXPECT_TRUE(Command(document, 57608));
    EXPECT_EQ(g_fileCmdSeen.replays, 0);
    EXPECT_EQ(g_fileCmdSeen.printed, std::vector<ImageDescriptorRecord*>{document->GetImage()});
    EXPECT_EQ(g_fileCmdSeen.ends, std::vector<int>{0});
    g_fileCmdSeen = FileCmdFileCommandsSeen{};
    // A cancel while preparing leaves no job to end, unlike a failed replay, which comes after
    // preparing and is ended with 1.
    g_fileCmdSeen.prepareAnswer = 0;
    EXPECT_TRUE(Command(document, 57607));
    EXPECT_TRUE(g_fileCmdSeen.printed.empty());
    EXPECT_TRUE(g_fileCmdSeen.ends.empty());
    // Print is enabled by the default printer; Print Look always runs.
    EXPECT_EQ(Enabled(document, 57607), FALSE);
    app_->defaultPrinter = 1;
    EXPECT_EQ(Enabled(document, 57607), TRUE);
    Close(document);
}

TEST_F(ImageFileCommandsTest, MailSendsTheDocumentsFileOnlyOnceItIsSaved)
{
    FileCmdEntryDocument* document = Open();
    ASSERT_NE(document, nullptr);
    auto* entry = new ImageEntry(temp_.Path("sent.jpg").c_str());
    document->SetEntry(entry);
    ImageDescriptorRecord* image = document->GetImage();

    image->changed = 1;
    // Cancel in the question stops the command before the save dialog, so no save code is logged.
    app_->answers = {IDCANCEL};
    EXPECT_TRUE(Command(document, 32992));
    EXPECT_TRUE(g_fileCmdSeen.saveCodes.empty());
    // OK leads to the save dialog, where the fake still answers as cancelled; the image stays
    // unsaved and nothing is mailed.
    app_->answers = {IDOK};
    EXPECT_TRUE(Command(document, 32992)); // Save As cancelled
    EXPECT_EQ(g_fileCmdSeen.saveCodes.size(), 1u);
    EXPECT_TRUE(g_fileCmdSeen.mailed.empty());
    ASSERT_EQ(app_->boxes.size(), 2u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(kStringSaveBeforeMail));

    g_fileCmdSeen.saveWrites = true;
    app_->answers = {IDOK};
    EXPECT_TRUE(Command(document, 32992));
    ASSERT_EQ(g_fileCmdSeen.mailed.size(), 1u);
    EXPECT_EQ(g_fileCmdSeen.mailed[0], std::vector<MediaFile*>{entry});
    // An unchanged image goes at once.
    EXPECT_TRUE(Command(document, 32992));
    EXPECT_EQ(g_fileCmdSeen.mailed.size(), 2u);
    // Two boxes from the unsaved tries and one from the save that worked; the last mail added
    // none, because that save had cleared the changed mark.
    EXPECT_EQ(app_->boxes.size(), 3u);
    Close(document);
}

TEST_F(ImageFileCommandsTest, SaveSelectionAsSavesACroppedCopyAndLeavesTheDocumentAlone)
{
    FileCmdEntryDocument* document = Open();
    ASSERT_NE(document, nullptr);
    ImageDescriptorRecord* image = document->GetImage();
    document->SetFilePath(FilePath(temp_.Path("mine.tif").c_str()));
    // Left 2, top 3, right 10, bottom 9 with the far edges left out: 10 - 2 = 8 wide and 9 - 3 = 6
    // high, the size expected of the saved copy.
    SelectBaseRect(image, ShortRect(2, 3, 10, 9));
    EXPECT_EQ(Enabled(document, 33121), TRUE);
    const std::vector<uint8_t> before = Pixels(image->planes[0], 0x07);

    g_fileCmdSeen.adoptPath = "/elsewhere/copy.tif";
    EXPECT_TRUE(Command(document, 33121));
    EXPECT_EQ(g_fileCmdSeen.saveCodes, std::vector<int16_t>{kSaveWithNewName});
    EXPECT_EQ(g_fileCmdSeen.savedSizes, (std::vector<std::pair<int16_t, int16_t>>{{8, 6}}));
    // The copy is nobody's: written, it must not become the document's file,
    // which would mark the document saved and drop its undo steps.
    EXPECT_EQ(g_fileCmdSeen.savedOwned, std::vector<bool>{false});
    EXPECT_EQ(std::string(document->GetFilePath().GetPath()), temp_.Path("mine.tif"));
    EXPECT_EQ(document->GetPathName().str(), temp_.Path("mine.tif"));
    EXPECT_EQ(document->GetImage()->planes[0].width, 16);
    EXPECT_EQ(document->GetImage()->planes[0].height, 12);
    EXPECT_EQ(Pixels(document->GetImage()->planes[0], 0x07), before);

    // A crop that fails saves nothing and undoes nothing: the last edit stays.
    ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
    ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    // Paints all 12 rows of 16 pixels in grey 200 (0xC8), in the image selected just above. The
    // undo region was saved first, so this counts as an edit that a stray undo would take away.
    ASSERT_EQ(TmmFillPixelRectForDepth(0x00C8C8C8, 0, 0, 12, 16, 0x07), kTmmOk);
    const std::vector<uint8_t> edited = Pixels(image->planes[0], 0x07);
    g_fileCmdSeen.saveCodes.clear();
    g_fileCmdSeen.commands.clear();
    g_fileCmdSeen.cropAnswer = -1;
    EXPECT_TRUE(Command(document, 33121));
    EXPECT_EQ(g_fileCmdSeen.commands, std::vector<int16_t>{kCommandCrop});
    EXPECT_TRUE(g_fileCmdSeen.saveCodes.empty());
    EXPECT_EQ(Pixels(image->planes[0], 0x07), edited);

    // The copy written is not the document's picture: the document keeps
    // its file, its unsaved changes and its undo steps.
    g_fileCmdSeen.cropAnswer = 0;
    MediaFile* const entry = document->GetMediaEntry();
    image->changed = 1;
    ASSERT_TRUE(CanUndo(image));
    g_fileCmdSeen.handOverPath = temp_.Path("part.bmp");
    // The real document calls are put in for this one command, so that a handover of the written
    // file would truly change the document. The earlier table goes back right after it.
    const ImageDocumentCalls installed = GetImageDocumentCalls();
    InstallImageDocumentCalls();
    EXPECT_TRUE(Command(document, 33121));
    SetImageDocumentCalls(&installed);
    // Shows that the fake got as far as writing, so the unchanged document below is not owed to a
    // save that did not happen.
    EXPECT_TRUE(std::filesystem::exists(g_fileCmdSeen.handOverPath));
    EXPECT_EQ(document->ImageDocumentData::IsModified(), 1);
    EXPECT_TRUE(CanUndo(image));
    EXPECT_EQ(document->GetMediaEntry(), entry);
    EXPECT_EQ(std::string(document->GetFilePath().GetPath()), temp_.Path("mine.tif"));
    EXPECT_EQ(Pixels(image->planes[0], 0x07), edited);
    g_fileCmdSeen.handOverPath.clear();

    // Not while the window shows only the mask, nor without a selection.
    view_->core.GetImageWindow()->viewMask = 0x80;
    EXPECT_EQ(Enabled(document, 33121), FALSE);
    // Put back first, so that the second refusal can come from the missing selection alone.
    view_->core.GetImageWindow()->viewMask = 0x87;
    FreeSelectionOutline(image);
    EXPECT_EQ(Enabled(document, 33121), FALSE);
    Close(document);
}

TEST_F(ImageFileCommandsTest, PaletteCommandsRunTheirDialogsOnThePaletteFolder)
{
    const std::string folder = temp_.Path("palettes/");
    std::filesystem::create_directories(folder);
    ApplicationFolderSettings& settings = GetApplicationFolderSettings();
    // The settings are shared by the whole program; this copy is put back at the end of the test.
    const ApplicationFolderSettings saved = settings;
    std::snprintf(settings.paletteFolder, sizeof settings.paletteFolder, "%s", folder.c_str());
    EXPECT_EQ(PaletteDialogInitialName(folder.c_str()), "*.pal");
    // A folder without its closing separator is taken as a name prefix.
    EXPECT_EQ(PaletteDialogInitialName("/data/pal"), "/data/pal*.pal");
    EXPECT_EQ(PaletteDialogInitialName("/DATA/Pal/"), "*.pal");

    FileCmdEntryDocument* document = Open();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Enabled(document, 33115), TRUE);
    EXPECT_EQ(Enabled(document, 33116), TRUE);

    // Save: the dialog starts with the name, the palette goes to the file.
    std::vector<uint8_t> entries(1024, 33);
    // 256 entries of 4 bytes fill the 1024 bytes, each of them 33, a value that is looked for
    // again after loading.
    SetColorPaletteEntries(entries.data(), 256);
    vl::platform::test::UiDriver ui;
    std::string shownName;
    const std::string chosen = folder + "mine.pal";
    // Answers the file dialog. Returning false for a window without the name field leaves that
    // window alone; true says that the dialog was dealt with. The lambda refers to local
    // variables, so they have to outlive the command.
    ui.SetResponder([&](HWND modal) {
        HWND name = GetDlgItem(modal, edt1);
        if (name == nullptr)
            return false;
        char text[260] = {};
        GetWindowText(name, text, sizeof text);
        shownName = text;
        SetWindowText(name, chosen.c_str());
        ui.Press(VK_RETURN);
        return true;
    });
    EXPECT_TRUE(Command(document, 33116));
    EXPECT_EQ(shownName, "*.pal");
    // 1024 bytes of entries and 12 more around them.
    EXPECT_EQ(std::filesystem::file_size(chosen), 1036u);

    // Load: a file that is no palette says so.
    std::FILE* bad = std::fopen((folder + "bad.pal").c_str(), "wb");
    ASSERT_NE(bad, nullptr);
    std::fputs("not a palette", bad);
    std::fclose(bad);
    ui.SetResponder([&](HWND modal) {
        HWND name = GetDlgItem(modal, edt1);
        if (name == nullptr)
            return false;
        SetWindowText(name, (folder + "bad.pal").c_str());
        ui.Press(VK_RETURN);
        return true;
    });
    app_->answers = {IDOK};
    EXPECT_TRUE(Command(document, 33115));
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(kStringPaletteNotLoaded));

    // Load into an indexed picture: its colours change as one undoable
    // change, the document is marked changed and its views redrawn.
    ImageDescriptorRecord* image = document->GetImage();
    SetIndexedConversionOptions(256, 1);
    ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToIndexed), 0);
    ImageWindowRecord* window = view_->core.GetImageWindow();
    SetActiveImageWindow(window);
    // Cleared after the conversion, so that a mark found later comes from loading the palette.
    image->changed = 0;
    const int updates = view_->updates;
    ui.SetResponder([&](HWND modal) {
        HWND name = GetDlgItem(modal, edt1);
        if (name == nullptr)
            return false;
        SetWindowText(name, chosen.c_str());
        ui.Press(VK_RETURN);
        return true;
    });
    EXPECT_TRUE(Command(document, 33115));
    EXPECT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(image->palette.entries[0][0], 33);
    EXPECT_EQ(document->ImageDocumentData::IsModified(), 1);
    EXPECT_TRUE(CanUndo(image));
    EXPECT_GT(view_->updates, updates);
    // Let go before Close, so that the active window does not refer to a view of a closed
    // document.
    SetActiveImageWindow(nullptr);
    EXPECT_TRUE(ui.Failures().empty());
    Close(document);
    settings = saved;
}

} // namespace
} // namespace imagedoc_test
