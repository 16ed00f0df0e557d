// Save As driven through the test driver: the Save dialog's type rows and
// colour modes, the name that follows the chosen type, the BMP it writes
// (read back by Pillow), the document taking the file over, a conversion
// for the chosen mode undone when the write fails, and the batch save of
// several entries into a folder the dialog can make.
#include "formats/save/SaveAsDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/FolderChooser.h"
#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "formats/save/NewFolderDialog.h"
#include "formats/save/SaveColorModes.h"
#include "formats/save/SaveTargets.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/image/ImageWindows.h"
#include "imagedoc/ImageDocumentCalls.h"
#include "imagedoc/ImageDocumentData.h"
#include "model/FileFormatCalls.h"
#include "model/ColorPaletteSync.h"
#include "model/ImageCommands.h"
#include "model/ImageModeConversion.h"
#include "model/SelectionMaskCommands.h"
#include "model/TemplateSave.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/CommonControls.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/ColorPaletteWindow.h"
#include "tools/CurrentColors.h"
#include "tools/FillTools.h"

namespace {

using vl::test::CodecBytes;

std::string g_saveAsWorkingFolder;
std::vector<int16_t> g_saveAsProgress;
const CodecCallbackSet* g_saveAsRealBmp = nullptr;

void SaveAsNoteProgress(int16_t value)
{
    if (value != 0)
        g_saveAsProgress.push_back(value);
}

int16_t SaveAsRowsFailing(ImageCodecContext*) { return kStatusWriteFailed; }

// The page a photo-page save writes, and where.
struct SaveAsPageWrite {
    void* content = nullptr;
    std::string path;
    int flag = -1;
};
SaveAsPageWrite g_saveAsPage;

int16_t SaveAsWritePage(void* content, const char* path, int templateFlag)
{
    g_saveAsPage = {content, path, templateFlag};
    return 0;
}

int16_t SaveAsConversionCancelled(ImageWindowRecord*, ImageDescriptorRecord*, int16_t)
{
    return kStatusAlreadyReported;
}

// The document data of an image, as far as a save needs it.
class SaveAsDocument : public ImageDocumentData {
public:
    explicit SaveAsDocument(ImageDescriptorRecord* image)
    {
        image_ = image;
        image->documentData = this;
    }
    ~SaveAsDocument() override { image_ = nullptr; }
    void RefreshViewCores() override {}
    ImageWindowRecord* GetImageWindow() override { return nullptr; }
    void UpdateAllViews(LPARAM) override {}
    int ReservedE() override { return 0; }
};

class SaveAsDialogTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        InstallImageDocumentCalls();
        host_ = std::make_unique<vl::test::ProgramDialogHost>();
        ASSERT_NE(host_->Resources(), nullptr);
        g_saveAsWorkingFolder = Folder();
        g_saveAsProgress.clear();
        g_saveAsRealBmp = GetCodecWriter(kFileTypeBmp);
        FolderChooserHost host;
        host.workingFolder = [] { return g_saveAsWorkingFolder.c_str(); };
        host.setWorkingFolder = [](const char* folder) { g_saveAsWorkingFolder = folder; };
        SetFolderChooserHost(host);
        ui_.SetResponder([this](HWND modal) {
            if (GetDlgItem(modal, kMessageBoxTextId) != nullptr && GetDlgItem(modal, cmb1) == nullptr &&
                GetDlgItem(modal, kNewFolderNameField) == nullptr) {
                boxes_.push_back(Text(modal, kMessageBoxTextId));
                int answer = IDOK;
                if (!boxAnswers_.empty()) {
                    answer = boxAnswers_.front();
                    boxAnswers_.erase(boxAnswers_.begin());
                }
                // A box that has no such button would wait for ever: it
                // was not the box expected, and the test says so.
                if (GetDlgItem(modal, answer) == nullptr) {
                    ADD_FAILURE() << "no button " << answer << " in the box: " << boxes_.back();
                    answer = GetDlgItem(modal, IDNO) != nullptr ? IDNO : IDOK;
                }
                SendMessage(modal, WM_COMMAND, answer, 0);
                return true;
            }
            if (!turns_.AnswerNext(modal))
                ADD_FAILURE() << "a dialog nobody expected";
            return true;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(turns_.Empty());
        SetProgressCallback(nullptr);
        SetImageModeConverter(nullptr);
        InstallCodecFrame();
        ReleasePendingDocumentState();
        SetFolderChooserHost({});
        EXPECT_TRUE(ui_.Failures().empty());
        host_.reset();
        CodecEngineTest::TearDown();
    }
    std::string Folder() const
    {
        const std::string any = Path("x");
        return any.substr(0, any.size() - 2);
    }
    static std::string Text(HWND window, int id)
    {
        char text[512] = "";
        GetDlgItemText(window, id, text, sizeof text);
        return text;
    }
    // The texts of the colour-mode box and the selected one.
    std::vector<std::string> Modes(HWND dialog, std::string* selected) const
    {
        HWND box = ui_.FindById(dialog, kSaveColorModeBox);
        std::vector<std::string> texts;
        if (box == nullptr)
            return texts;
        const auto count = static_cast<int>(SendMessage(box, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[128] = "";
            SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        const auto at = static_cast<int>(SendMessage(box, CB_GETCURSEL, 0, 0));
        if (selected != nullptr && at >= 0 && at < count)
            *selected = texts[static_cast<size_t>(at)];
        return texts;
    }
    void SelectMode(HWND dialog, const char* text) const
    {
        HWND box = ui_.FindById(dialog, kSaveColorModeBox);
        ASSERT_NE(box, nullptr);
        const LRESULT at = SendMessage(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        ASSERT_GE(at, 0) << text;
        SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    // Chooses the type row (1-based) as the user would.
    static void SelectType(HWND dialog, int row)
    {
        HWND types = GetDlgItem(dialog, cmb1);
        SendMessage(types, CB_SETCURSEL, static_cast<WPARAM>(row - 1), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
    }
    static int ShownRow(HWND dialog)
    {
        return static_cast<int>(SendMessage(GetDlgItem(dialog, cmb1), CB_GETCURSEL, 0, 0)) + 1;
    }
    vl::test::TestImage Picture(int width = 7, int height = 5)
    {
        vl::test::TestImage image(vl::test::MakeImageWithPixels(
            24, kImageTypeRgb, width, height, vl::test::PatternBytes(static_cast<size_t>(width) * height * 3, 9)));
        EXPECT_NE(image, nullptr);
        return image;
    }

    vl::platform::test::UiDriver ui_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::test::DialogTurns turns_;
    std::vector<std::string> boxes_;
    // How the next message boxes are answered (OK when none is left).
    std::vector<int> boxAnswers_;
};

// Rows of the Save dialog: BMP, EPS, GIF, JPEG, PICT, PCX, PSD, FlashPix, TIFF.
constexpr int kSaveAsBmpRow = 1;
constexpr int kSaveAsGifRow = 3;
constexpr int kSaveAsJpegRow = 4;
constexpr int kSaveAsTiffRow = 9;

TEST_F(SaveAsDialogTest, TypeRowsAndTheirNames)
{
    std::vector<int16_t> types;
    std::vector<std::string> patterns;
    for (const SaveTypeRow& row : BuildSaveTypeList(kSaveModeImage)) {
        types.push_back(row.type);
        patterns.push_back(row.pattern);
    }
    EXPECT_EQ(types, (std::vector<int16_t>{7, 3, 6, 11, 4, 2, 24, 28, 0}));
    EXPECT_EQ(patterns, (std::vector<std::string>{"*.bmp", "*.eps", "*.gif", "*.jpg", "*.pct", "*.pcx", "*.psd",
                                                  "*.fpx", "*.tif"}));
    EXPECT_EQ(BuildSaveTypeList(kSaveModePhotoPage).front().type, 23);
}

TEST_F(SaveAsDialogTest, SaveAsWritesTheChosenTypeAndTheDocumentTakesTheFileOver)
{
    vl::test::TestImage image = Picture();
    const std::string original = Path("photo.tif");
    std::snprintf(image->path, sizeof image->path, "%s", original.c_str());
    image->fileType = kFileTypeTiff;
    image->changed = 1;
    SaveAsDocument document(image.get());
    const CodecBytes expected = vl::test::ImageAsRgb(*image);

    std::string title, nameShown, nameAfterType, modeFirst, modeAfterGif;
    std::vector<std::string> modesFirst, modesGif;
    int rowShown = 0;
    bool extraHidden = false;
    turns_.Push([&](HWND dialog) {
        char caption[128] = "";
        GetWindowText(dialog, caption, sizeof caption);
        title = caption;
        rowShown = ShownRow(dialog);
        nameShown = Text(dialog, edt1);
        modesFirst = Modes(dialog, &modeFirst);
        extraHidden = !IsWindowVisible(ui_.FindById(dialog, kSaveExtraItem));
        SelectType(dialog, kSaveAsGifRow);
        modesGif = Modes(dialog, &modeAfterGif);
        SelectType(dialog, kSaveAsBmpRow);
        nameAfterType = Text(dialog, edt1);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 1);
    EXPECT_EQ(title, "Save As");
    EXPECT_EQ(rowShown, kSaveAsTiffRow);
    EXPECT_EQ(nameShown, "photo.tif"); // the working folder's files show by name
    EXPECT_TRUE(extraHidden);
    EXPECT_EQ(modesFirst, (std::vector<std::string>{"RGB colour", "256 colours", "256 greys", "Black and white"}));
    EXPECT_EQ(modeFirst, "RGB colour");
    EXPECT_EQ(modesGif, (std::vector<std::string>{"256 colours", "256 greys", "Black and white"}));
    EXPECT_EQ(modeAfterGif, "256 colours");
    EXPECT_EQ(nameAfterType, "photo.bmp");

    const std::string written = Path("photo.bmp");
    ASSERT_TRUE(std::filesystem::exists(written));
    if (vl::test::HavePillow()) {
        const std::string raw = written + ".rgb";
        ASSERT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                        "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\n",
                                        {written, raw}));
        EXPECT_TRUE(vl::test::ReadBytes(raw) == expected) << "Pillow reads other pixels";
    }
    EXPECT_EQ(image->changed, 0);
    EXPECT_EQ(image->fileType, kFileTypeBmp);
    EXPECT_STREQ(image->path, written.c_str());
    auto* entry = dynamic_cast<ImageEntry*>(document.GetMediaEntry());
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->GetPathText(), written.c_str());
    EXPECT_EQ(entry->GetFileType(), kFileTypeBmp);
    EXPECT_EQ(std::string(GetSaveFolder()), Folder() + "/");
    EXPECT_TRUE(std::filesystem::exists(original) == false); // nothing else was made
    EXPECT_TRUE(boxes_.empty());
}

// The save writes the name with its type's extension: the question before
// replacing a file is asked about that file, and only about it.
TEST_F(SaveAsDialogTest, TheReplaceQuestionNamesTheFileTheSaveWrites)
{
    vl::test::TestImage image = Picture();
    std::snprintf(image->path, sizeof image->path, "%s", Path("photo.tif").c_str());
    image->fileType = kFileTypeTiff;
    image->changed = 1;
    SaveAsDocument document(image.get());
    const CodecBytes old{'o', 'l', 'd'};
    const std::string kept = vl::test::WriteBytes(Path("kept.bmp"), old);
    const std::string notes = vl::test::WriteBytes(Path("notes.old"), old);
    const auto question = [](const std::string& path) { return path + " already exists.\nDo you want to replace it?"; };

    // "kept" becomes kept.bmp, which is there: No keeps it and the dialog
    // open; "notes.old" becomes notes.old.bmp, which is new: no question,
    // and notes.old is left alone.
    boxAnswers_ = {IDNO};
    bool stayedOpen = false;
    turns_.Push([&](HWND dialog) {
        SelectType(dialog, kSaveAsBmpRow);
        SetDlgItemText(dialog, edt1, "kept");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        stayedOpen = IsWindowVisible(dialog) != FALSE;
        SetDlgItemText(dialog, edt1, "notes.old");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes_, std::vector<std::string>{question(kept)});
    EXPECT_TRUE(vl::test::ReadBytes(kept) == old);
    EXPECT_TRUE(vl::test::ReadBytes(notes) == old);
    EXPECT_GT(vl::test::ReadBytes(Path("notes.old.bmp")).size(), 54u);

    // Yes replaces it.
    boxes_.clear();
    boxAnswers_ = {IDYES};
    turns_.Push([&](HWND dialog) {
        SelectType(dialog, kSaveAsBmpRow);
        SetDlgItemText(dialog, edt1, "kept");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 1);
    EXPECT_EQ(boxes_, std::vector<std::string>{question(kept)});
    const CodecBytes written = vl::test::ReadBytes(kept);
    ASSERT_GT(written.size(), 54u);
    EXPECT_EQ(written[0], 'B');
    EXPECT_EQ(written[1], 'M');
}

// A name typed with a folder in front is taken from the folder the dialog
// shows: a folder that is not there is said so and the dialog stays for
// another name; one that is there receives the file.
TEST_F(SaveAsDialogTest, ATypedFolderMustExistAndReceivesTheFile)
{
    vl::test::TestImage image = Picture();
    std::snprintf(image->path, sizeof image->path, "%s", Path("photo.tif").c_str());
    image->fileType = kFileTypeTiff;
    image->changed = 1;
    SaveAsDocument document(image.get());
    ASSERT_TRUE(std::filesystem::create_directory(Path("out")));

    bool stayedOpen = false;
    turns_.Push([&](HWND dialog) {
        SelectType(dialog, kSaveAsBmpRow);
        SetDlgItemText(dialog, edt1, "missing/bw75.bmp");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        stayedOpen = IsWindowVisible(dialog) != FALSE;
        SetDlgItemText(dialog, edt1, "out/bw75.bmp");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes_, std::vector<std::string>{Path("missing/bw75.bmp") +
                                               "\nThe folder does not exist.\nCheck the path and try again."});
    EXPECT_FALSE(std::filesystem::exists(Path("missing")));
    const std::string written = Path("out/bw75.bmp");
    EXPECT_GT(vl::test::ReadBytes(written).size(), 54u);
    EXPECT_STREQ(image->path, written.c_str());
    std::string working = g_saveAsWorkingFolder;
    if (working.size() > 1 && working.back() == '/')
        working.pop_back();
    EXPECT_EQ(working, Path("out")); // the next Save As starts there
}

// Another window's picture is never written over by a Save As: two
// documents on one file would each take it for their own, and the one saved
// last would silently replace what the other wrote. The picture's own file
// stays its to replace.
class SaveAsShownDoc : public CDocument {
public:
    void Serialize(CArchive&) override {}
};

TEST_F(SaveAsDialogTest, AFileAnotherWindowShowsIsRefusedAndKept)
{
    vl::test::TestImage image = Picture();
    const CodecBytes old{'o', 'l', 'd'};
    const std::string own = vl::test::WriteBytes(Path("photo.bmp"), old);
    const std::string shown = vl::test::WriteBytes(Path("shown.bmp"), old);
    std::snprintf(image->path, sizeof image->path, "%s", own.c_str());
    image->fileType = kFileTypeBmp;
    image->changed = 1;
    SaveAsDocument document(image.get());

    // The program's documents: this picture's and another window's.
    CWinApp app("Velluna");
    auto* pictures = new CMultiDocTemplate(0, nullptr, nullptr, nullptr);
    app.AddDocTemplate(pictures);
    SaveAsShownDoc ownWindow;
    SaveAsShownDoc otherWindow;
    pictures->AddDocument(&ownWindow);
    pictures->AddDocument(&otherWindow);
    ownWindow.SetPathName(own.c_str(), FALSE);
    otherWindow.SetPathName(shown.c_str(), FALSE);

    // "shown" is refused with a message and the dialog stays for another
    // name; "photo" (the picture's own file) is only asked about.
    boxAnswers_ = {IDOK, IDYES};
    bool stayedOpen = false;
    turns_.Push([&](HWND dialog) {
        SelectType(dialog, kSaveAsBmpRow);
        SetDlgItemText(dialog, edt1, "shown");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        stayedOpen = IsWindowVisible(dialog) != FALSE;
        SetDlgItemText(dialog, edt1, "photo");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes_, (std::vector<std::string>{
                          shown + " is open in another window.\nClose that window first, or save under another name.",
                          own + " already exists.\nDo you want to replace it?"}));
    EXPECT_TRUE(vl::test::ReadBytes(shown) == old);
    EXPECT_GT(vl::test::ReadBytes(own).size(), old.size());
    EXPECT_STREQ(image->path, own.c_str());

    // Once that window has closed, the file may be replaced.
    pictures->RemoveDocument(&otherWindow);
    boxes_.clear();
    boxAnswers_ = {IDYES};
    turns_.Push([&](HWND dialog) {
        SelectType(dialog, kSaveAsBmpRow);
        SetDlgItemText(dialog, edt1, "shown");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 1);
    EXPECT_EQ(boxes_, std::vector<std::string>{shown + " already exists.\nDo you want to replace it?"});
    EXPECT_GT(vl::test::ReadBytes(shown).size(), old.size());
    EXPECT_STREQ(image->path, shown.c_str());
    pictures->RemoveDocument(&ownWindow);
}

TEST_F(SaveAsDialogTest, AnUntitledImageIsNamedFromItsNumberAndCancelWritesNothing)
{
    vl::test::TestImage image = Picture();
    image->untitledNumber = 3;
    image->changed = 1;
    std::string nameShown;
    int rowShown = 0;
    turns_.Push([&](HWND dialog) {
        nameShown = Text(dialog, edt1);
        rowShown = ShownRow(dialog);
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    // Save of an untitled image asks for a name as Save As does.
    EXPECT_EQ(ShowSaveImageAs(image.get(), kSaveUnderCurrentName, kSaveModeImage, nullptr), 0);
    EXPECT_EQ(nameShown, "Image 3.tif");
    EXPECT_EQ(rowShown, kSaveAsTiffRow);
    EXPECT_EQ(image->changed, 1);
    EXPECT_EQ(image->untitledNumber, 3);
    EXPECT_FALSE(std::filesystem::exists(Path("Image 3.tif")));
}

TEST_F(SaveAsDialogTest, SaveWritesUnderTheNameWithoutAnyDialogAndKeepsTheOptions)
{
    vl::test::TestImage image = Picture();
    const std::string own = vl::test::WriteBytes(Path("own.bmp"), CodecBytes{'o', 'l', 'd'});
    std::snprintf(image->path, sizeof image->path, "%s", own.c_str());
    image->fileType = kFileTypeBmp;
    image->formatOptions = 0;
    image->changed = 1;
    SaveAsDocument document(image.get());
    ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveUnderCurrentName, kSaveModeImage, nullptr), 1);
    int16_t status = 0;
    vl::test::TestImage back = vl::test::ReadImageFile(own, &status);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(vl::test::ImageAsRgb(*back), vl::test::ImageAsRgb(*image));
    EXPECT_EQ(image->changed, 0);
    EXPECT_EQ(image->formatOptions, 0);
    EXPECT_FALSE(std::filesystem::exists(Path("imgw0000.tmp")));
}

TEST_F(SaveAsDialogTest, APlugInFormatIsSavedAsTiffInTheImagesOwnColourMode)
{
    vl::test::TestImage image(
        vl::test::MakeImageWithPixels(8, kImageTypeGrey, 4, 4, vl::test::PatternBytes(16, 5)));
    ASSERT_NE(image, nullptr);
    std::snprintf(image->path, sizeof image->path, "%s", Path("scan.xyz").c_str());
    image->fileType = kFileTypePlugin;
    std::string nameShown, modeShown;
    int rowShown = 0;
    turns_.Push([&](HWND dialog) {
        nameShown = Text(dialog, edt1);
        rowShown = ShownRow(dialog);
        Modes(dialog, &modeShown);
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 0);
    EXPECT_EQ(nameShown, "scan.xyz.tif");
    EXPECT_EQ(rowShown, kSaveAsTiffRow);
    EXPECT_EQ(modeShown, "256 greys"); // not black and white
    EXPECT_EQ(image->type, kImageTypeGrey);
    EXPECT_EQ(image->fileType, kFileTypeTiff);
}

TEST_F(SaveAsDialogTest, APhotoPageWritesItselfThroughItsContent)
{
    vl::test::TestImage image = Picture();
    image->untitledNumber = 4;
    int pageContent = 0;
    image->documentData = &pageContent;
    SetTemplateFileWriter(SaveAsWritePage);
    g_saveAsPage = SaveAsPageWrite{};
    std::string nameShown;
    int rowShown = 0;
    turns_.Push([&](HWND dialog) {
        nameShown = Text(dialog, edt1);
        rowShown = ShownRow(dialog);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    // The picture's own save answers 0 whatever happened.
    EXPECT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModePhotoPage, nullptr), 0);
    SetTemplateFileWriter(nullptr);
    image->documentData = nullptr;
    EXPECT_EQ(nameShown, "photo4.alb");
    EXPECT_EQ(rowShown, 1);
    EXPECT_EQ(g_saveAsPage.content, &pageContent);
    EXPECT_EQ(g_saveAsPage.path, Path("photo4.alb"));
    EXPECT_EQ(g_saveAsPage.flag, 0);
}

TEST_F(SaveAsDialogTest, TheChosenModeIsWrittenAndAFailedWriteUndoesTheConversion)
{
    vl::test::TestImage image = Picture();
    std::snprintf(image->path, sizeof image->path, "%s", Path("photo.bmp").c_str());
    image->fileType = kFileTypeBmp;
    image->changed = 1;
    SaveAsDocument document(image.get());
    const CodecBytes pixels = vl::test::PlanePixels(image->planes[0]);

    // A writer that fails: the image comes back as RGB with its pixels.
    CodecCallbackSet failing = *g_saveAsRealBmp;
    failing.rows = SaveAsRowsFailing;
    SetCodecWriter(kFileTypeBmp, &failing);
    turns_.Push([&](HWND dialog) {
        SelectMode(dialog, "256 greys");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 0);
    EXPECT_EQ(image->depth, 24);
    EXPECT_EQ(image->planes[0].depth, 24);
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), pixels);
    EXPECT_EQ(image->changed, 1);
    EXPECT_FALSE(std::filesystem::exists(Path("photo.bmp")));

    // A conversion that fails (or is cancelled) writes nothing.
    SetCodecWriter(kFileTypeBmp, g_saveAsRealBmp);
    SetImageModeConverter(SaveAsConversionCancelled);
    turns_.Push([&](HWND dialog) {
        SelectMode(dialog, "256 greys");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("photo.bmp")));
    SetImageModeConverter(nullptr);

    // With the working writer the file holds greys and the image is RGB again.
    turns_.Push([&](HWND dialog) {
        SelectMode(dialog, "256 greys");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 1);
    const CodecBytes file = vl::test::ReadBytes(Path("photo.bmp"));
    ASSERT_GT(file.size(), 30u);
    EXPECT_EQ(vl::test::LeAt(file, 28, 2), 8u);
    EXPECT_EQ(image->depth, 24);
    EXPECT_EQ(image->changed, 0);
}

// A picture read from a file of fewer colours (in memory it is RGB) is
// saved in its file's mode while its pixels still fit it: the Save As box
// starts there and Save writes it so. The window keeps the picture as it
// was, whatever the file received.
TEST_F(SaveAsDialogTest, APictureKeepsItsFilesModeAndTheWindowKeepsThePicture)
{
    struct Case {
        const char* name;
        int fileDepth, fileType;
        bool painted; // a colour was painted in after reading
        const char* mode;
        int16_t writtenDepth;
    };
    const Case cases[] = {
        {"grey", 8, kImageTypeGrey, false, "256 greys", 8},
        {"black and white", 1, kImageTypeBitmap, false, "Black and white", 1},
        {"grey painted with colour", 8, kImageTypeGrey, true, "RGB colour", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file as it was read: a TIFF of the file's mode.
        CodecBytes values = vl::test::PatternBytes(6 * 4, 3);
        if (c.fileDepth == 1)
            for (uint8_t& v : values)
                v = v < 128 ? 0 : 255;
        const std::string source = Path(std::string(c.name) + ".tif");
        {
            vl::test::TestImage file(vl::test::MakeImageWithPixels(c.fileDepth, c.fileType, 6, 4, values));
            ASSERT_EQ(SaveImageAs(file.get(), kFileTypeTiff, source.c_str(), kSaveUnderCurrentName), 1);
        }
        std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(source.c_str(), false));
        ASSERT_NE(entry, nullptr);
        CodecBytes rgb;
        for (uint8_t v : values)
            rgb.insert(rgb.end(), 3, v);
        if (c.painted)
            rgb[4] = 200;
        vl::test::TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 6, 4, rgb));
        std::snprintf(image->path, sizeof image->path, "%s", source.c_str());
        image->fileType = kFileTypeTiff;
        image->changed = 1;
        SaveAsDocument document(image.get());

        // Save As starts on the file's mode.
        std::string shown;
        turns_.Push([&](HWND dialog) {
            Modes(dialog, &shown);
            SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, entry.get()), 0);
        EXPECT_EQ(shown, c.mode);

        // Save writes it in that mode, and the window keeps its pixels.
        ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveUnderCurrentName, kSaveModeImage, entry.get()), 1);
        int16_t status = 0;
        vl::test::TestImage back = vl::test::ReadImageFile(source, &status, kFileTypeTiff);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->planes[0].depth, c.writtenDepth);
        EXPECT_EQ(vl::test::ImageAsRgb(*back), rgb);
        EXPECT_EQ(image->depth, 24);
        EXPECT_EQ(image->type, kImageTypeRgb);
        EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), rgb);
        EXPECT_EQ(image->changed, 0);
        EXPECT_STREQ(image->path, source.c_str());
    }
}

// Save As in a mode of fewer colours hands the document an entry for the
// file written; Save then writes that mode again, not RGB.
TEST_F(SaveAsDialogTest, SaveAfterSaveAsWritesTheModeChosenThere)
{
    const CodecBytes values = vl::test::PatternBytes(6 * 4, 3);
    CodecBytes rgb;
    for (uint8_t v : values)
        rgb.insert(rgb.end(), 3, v);
    vl::test::TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 6, 4, rgb));
    const std::string path = Path("greys.bmp");
    std::snprintf(image->path, sizeof image->path, "%s", path.c_str());
    image->fileType = kFileTypeBmp;
    image->changed = 1;
    SaveAsDocument document(image.get());
    turns_.Push([&](HWND dialog) {
        SelectMode(dialog, "256 greys");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 1);
    ASSERT_NE(document.GetMediaEntry(), nullptr);
    EXPECT_EQ(vl::test::LeAt(vl::test::ReadBytes(path), 28, 2), 8u);

    image->changed = 1;
    ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveUnderCurrentName, kSaveModeImage, document.GetMediaEntry()), 1);
    EXPECT_EQ(vl::test::LeAt(vl::test::ReadBytes(path), 28, 2), 8u);
    int16_t status = 0;
    vl::test::TestImage back = vl::test::ReadImageFile(path, &status, kFileTypeBmp);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(vl::test::ImageAsRgb(*back), rgb);
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), rgb);
}

// Saves the picture of `side` x `side` pixels under the current name as a
// GIF twice, reading the file back each time: the file and the picture keep
// every colour.
void SaveAsGifKeepsColours(const CodecBytes& rgb, int side, const std::string& path)
{
    vl::test::TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, side, side, rgb));
    std::snprintf(image->path, sizeof image->path, "%s", path.c_str());
    image->fileType = kFileTypeGif;
    image->changed = 1;
    SaveAsDocument document(image.get());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveUnderCurrentName, kSaveModeImage, nullptr), 1);
        int16_t status = 0;
        vl::test::TestImage back = vl::test::ReadImageFile(path, &status, kFileTypeGif);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(vl::test::ImageAsRgb(*back), rgb);
        EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), rgb);
        image->changed = 1;
    }
}

// A picture of fewer than 256 colours, each in a 5-5-5 cell of its own,
// goes to a GIF with one palette entry per colour. Saved again unchanged it
// keeps every colour (Pillow reads the same pixels).
TEST_F(SaveAsDialogTest, AGifOfFewColoursKeepsEveryColour)
{
    CodecBytes rgb;
    const auto grid = [](int cell) { return static_cast<uint8_t>((cell << 3) | (cell >> 2)); };
    for (int i = 0; i < 15 * 15; ++i) {
        rgb.push_back(grid(i % 32));
        rgb.push_back(grid(31 - i / 32));
        rgb.push_back(grid((i * 37) % 32));
    }
    const std::string path = Path("colours.gif");
    SaveAsGifKeepsColours(rgb, 15, path);
    ASSERT_TRUE(vl::test::HavePillow()) << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    const std::string raw = path + ".rgb";
    ASSERT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                    "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\n",
                                    {path, raw}));
    EXPECT_TRUE(vl::test::ReadBytes(raw) == rgb) << "Pillow reads other pixels";
}

// The same for colours away from the points a 5-5-5 cube keeps: the web
// palette's steps of 51 and colours of no pattern, each alone in its cell.
TEST_F(SaveAsDialogTest, AGifOfFewColoursKeepsColoursOffTheCubesPoints)
{
    static constexpr uint8_t kSteps[] = {0, 51, 102, 153, 204, 255, 19, 77, 130, 181, 229, 40};
    CodecBytes rgb;
    for (int i = 0; i < 12 * 12; ++i) {
        rgb.push_back(kSteps[i % 12]);
        rgb.push_back(kSteps[(i / 12) % 12]);
        rgb.push_back(kSteps[(i * 5) % 12]);
    }
    SaveAsGifKeepsColours(rgb, 12, Path("steps.gif"));
}

// An RGB picture of three colours shown in the active window, saved as a
// GIF: the file gets a palette of just those colours, but the window and the
// colour palette go on showing the RGB picture, so the current colours stay
// as they were. A red foreground (as far from blue as from lime and white)
// must not become blue: the next bucket fill paints red.
TEST_F(SaveAsDialogTest, SavingAsAnIndexedFileLeavesTheCurrentColours)
{
    CreateColorPaletteWindow(0);
    ASSERT_TRUE(ColorPaletteExists());
    static constexpr uint8_t kColours[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 255, 255}};
    CodecBytes rgb;
    for (int i = 0; i < 6 * 6; ++i)
        rgb.insert(rgb.end(), kColours[(i % 6) / 2], kColours[(i % 6) / 2] + 3);
    vl::test::TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 6, 6, rgb));
    ASSERT_NE(image, nullptr);
    const std::string path = Path("three.gif");
    std::snprintf(image->path, sizeof image->path, "%s", path.c_str());
    image->fileType = kFileTypeGif;
    image->changed = 1;
    SaveAsDocument document(image.get());
    ImageWindowRecord window;
    window.image = image.get();
    window.viewMask = 0x87;
    SetCommandWindow(&window);
    SetActiveImageWindow(&window);
    SyncColorPalettesWithImage(&window);
    ASSERT_EQ(GetColorPaletteMode(), kColorPaletteRgb);
    const uint8_t red[4] = {255, 0, 0, 0}, grey[4] = {128, 128, 128, 0};
    SetForegroundColor(red);
    SetBackgroundColor(grey);

    const bool saved = ShowSaveImageAs(image.get(), kSaveUnderCurrentName, kSaveModeImage, nullptr) == 1;
    int16_t status = 0;
    vl::test::TestImage back = vl::test::ReadImageFile(path, &status, kFileTypeGif);
    const std::vector<uint8_t> foreground(GetForegroundColor(), GetForegroundColor() + 3);
    const std::vector<uint8_t> background(GetBackgroundColor(), GetBackgroundColor() + 3);
    const int16_t paletteMode = GetColorPaletteMode();

    // The bucket on the RGB picture, wholly selected, at a blue pixel.
    ResetFillToolMouse();
    SetFillToolWord(0);
    std::vector<uint8_t> filled;
    if (ApplySelectionMaskCommand(image.get(), 0, kSelectAllCommand) == 0) {
        image->planes[0].selection = ShortRect(0, 0, 6, 6);
        FillToolMouse(&window, WM_LBUTTONDOWN, 0, 0, 0, 0, kToolKindBucket);
        filled = vl::test::PlanePixels(image->planes[0]);
    }
    SetActiveImageWindow(nullptr);
    SetCommandWindow(nullptr);
    DestroyColorPaletteForTests();
    ResetCurrentColorStateForTests();

    ASSERT_TRUE(saved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, kImageTypeIndexed);
    EXPECT_EQ(vl::test::ImageAsRgb(*back), rgb);
    EXPECT_EQ(image->type, kImageTypeRgb);
    EXPECT_EQ(paletteMode, kColorPaletteRgb);
    EXPECT_EQ(foreground, (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(background, (std::vector<uint8_t>{128, 128, 128}));
    ASSERT_EQ(filled.size(), rgb.size());
    EXPECT_EQ(std::vector<uint8_t>(filled.begin(), filled.begin() + 3), (std::vector<uint8_t>{255, 0, 0}));
}

TEST_F(SaveAsDialogTest, ABatchWritesOneFileAnEntryWithProgress)
{
    std::filesystem::create_directories(Path("in"));
    std::vector<std::unique_ptr<MediaFile>> owned;
    std::vector<MediaFile*> entries;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        vl::test::BmpFields f;
        f.width = 4;
        f.height = 3;
        f.rows = vl::test::PatternBytes(36, static_cast<uint32_t>(name[0]));
        const std::string path = vl::test::WriteBytes(Path(std::string("in/") + name), vl::test::MakeBmp(f));
        owned.emplace_back(CreateMediaEntryForPath(path.c_str(), false));
        ASSERT_NE(owned.back(), nullptr);
        entries.push_back(owned.back().get());
    }
    std::filesystem::create_directories(Path("out"));
    SetProgressCallback(SaveAsNoteProgress);
    std::string title, nameShown;
    bool hasNewFolder = false;
    turns_.Push([&](HWND dialog) {
        char caption[128] = "";
        GetWindowText(dialog, caption, sizeof caption);
        title = caption;
        nameShown = Text(dialog, edt1);
        hasNewFolder = ui_.FindById(dialog, kSaveNewFolderButton) != nullptr;
        SelectType(dialog, kSaveAsBmpRow);
        SetDlgItemText(dialog, edt1, (Path("out") + "/IMAGES.bmp").c_str());
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(SaveEntriesAs(entries.data(), 3), 0);
    EXPECT_EQ(title, "Save the pictures as");
    EXPECT_EQ(nameShown, "IMAGES.TIF");
    EXPECT_TRUE(hasNewFolder);
    EXPECT_EQ(g_saveAsProgress, (std::vector<int16_t>{33, 66, 100}));
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        int16_t status = 0;
        vl::test::TestImage back = vl::test::ReadImageFile(Path(std::string("out/") + name), &status);
        ASSERT_NE(back, nullptr) << name;
        vl::test::TestImage source = vl::test::ReadImageFile(Path(std::string("in/") + name), &status);
        ASSERT_NE(source, nullptr) << name;
        EXPECT_EQ(vl::test::ImageAsRgb(*back), vl::test::ImageAsRgb(*source)) << name;
        // Each picture is loaded for 768 pixels on its longer side at 128
        // dots per inch: the pixels stay and the resolution prints them
        // that large (4 pixels at 72 dots per inch fall to the least, 1).
        EXPECT_EQ(back->xResolution, 1) << name;
    }
    EXPECT_TRUE(boxes_.empty());
}

// Entries saved as JPEG files without an options dialog are written at the
// quality a JPEG save starts with, never at the lowest the library knows.
TEST_F(SaveAsDialogTest, EntriesSavedAsJpegKeepAUsefulQuality)
{
    std::filesystem::create_directories(Path("in"));
    std::vector<std::unique_ptr<MediaFile>> owned;
    std::vector<MediaFile*> entries;
    for (const char* name : {"a.bmp", "b.bmp"}) {
        vl::test::BmpFields f;
        f.width = 16;
        f.height = 16;
        f.rows.resize(16 * 16 * 3);
        for (size_t i = 0; i < f.rows.size(); ++i)
            f.rows[i] = static_cast<uint8_t>((i / 3 % 16) * 12 + (i / 48) * 3 + name[0] - 'a');
        const std::string path = vl::test::WriteBytes(Path(std::string("in/") + name), vl::test::MakeBmp(f));
        owned.emplace_back(CreateMediaEntryForPath(path.c_str(), false));
        ASSERT_NE(owned.back(), nullptr);
        entries.push_back(owned.back().get());
    }
    std::filesystem::create_directories(Path("out"));
    turns_.Push([&](HWND dialog) {
        SelectType(dialog, kSaveAsJpegRow);
        SetDlgItemText(dialog, edt1, (Path("out") + "/IMAGES.jpg").c_str());
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(SaveEntriesAs(entries.data(), 2), 0);
    for (const char* name : {"a.jpg", "b.jpg"}) {
        SCOPED_TRACE(name);
        const vl::test::CodecBytes bytes = vl::test::ReadBytes(Path(std::string("out/") + name));
        // The first quantisation table: its largest step (255 at the
        // lowest quality, a few at the usual ones).
        int largest = -1;
        for (size_t i = 0; i + 4 + 64 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDB) {
                largest = *std::max_element(bytes.begin() + static_cast<long>(i) + 5, bytes.begin() + static_cast<long>(i) + 69);
                break;
            }
        ASSERT_GE(largest, 0) << "no quantisation table";
        EXPECT_LT(largest, 40);
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(SaveAsDialogTest, NewFolderMakesTheFolderAndShowsIt)
{
    vl::test::BmpFields f;
    f.width = 2;
    f.height = 2;
    f.rows = vl::test::PatternBytes(12, 1);
    std::vector<std::unique_ptr<MediaFile>> owned;
    std::vector<MediaFile*> entries;
    for (const char* name : {"a.bmp", "b.bmp"}) {
        owned.emplace_back(CreateMediaEntryForPath(vl::test::WriteBytes(Path(name), vl::test::MakeBmp(f)).c_str(), false));
        entries.push_back(owned.back().get());
    }
    std::filesystem::create_directories(Path("taken"));
    std::string folderShown, nameAfter;
    turns_.Push([&](HWND dialog) {
        // A name that exists: the box says so and the dialog stays.
        SendMessage(GetParent(ui_.FindById(dialog, kSaveNewFolderButton)), WM_COMMAND, kSaveNewFolderButton, 0);
        char path[1024] = "";
        SendMessage(dialog, CDM_GETFOLDERPATH, sizeof path, reinterpret_cast<LPARAM>(path));
        folderShown = path;
        nameAfter = Text(dialog, edt1);
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    turns_.Push([&](HWND folderDialog) {
        SetDlgItemText(folderDialog, kNewFolderNameField, "taken");
        SendMessage(folderDialog, WM_COMMAND, IDOK, 0);
    });
    turns_.Push([&](HWND folderDialog) {
        SetDlgItemText(folderDialog, kNewFolderNameField, "made");
        SendMessage(folderDialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(SaveEntriesAs(entries.data(), 2), 0);
    EXPECT_TRUE(std::filesystem::is_directory(Path("made")));
    EXPECT_EQ(folderShown, Path("made"));
    EXPECT_EQ(nameAfter, "IMAGES.TIF");
    EXPECT_EQ(boxes_, (std::vector<std::string>{"The folder could not be made."}));
}

TEST_F(SaveAsDialogTest, NewFolderInAFolderWithoutAccessSaysAccessWasDenied)
{
    std::filesystem::create_directories(Path("shut"));
    ASSERT_EQ(::chmod(Path("shut").c_str(), 0555), 0);
    vl::test::HeldToFilePermissions held;
    if (!held.Active())
        GTEST_SKIP() << "file permissions cannot be held for this process";
    std::vector<std::unique_ptr<MediaFile>> owned;
    std::vector<MediaFile*> entries;
    vl::test::BmpFields f;
    f.rows = vl::test::PatternBytes(3, 1);
    for (const char* name : {"a.bmp", "b.bmp"}) {
        owned.emplace_back(CreateMediaEntryForPath(vl::test::WriteBytes(Path(name), vl::test::MakeBmp(f)).c_str(), false));
        entries.push_back(owned.back().get());
    }
    turns_.Push([&](HWND dialog) {
        SetDlgItemText(dialog, edt1, (Path("shut") + "/IMAGES.TIF").c_str());
        SendMessage(GetParent(ui_.FindById(dialog, kSaveNewFolderButton)), WM_COMMAND, kSaveNewFolderButton, 0);
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    turns_.Push([&](HWND folderDialog) {
        SetDlgItemText(folderDialog, kNewFolderNameField, "inside");
        SendMessage(folderDialog, WM_COMMAND, IDOK, 0);
    });
    turns_.Push([&](HWND folderDialog) { SendMessage(folderDialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(SaveEntriesAs(entries.data(), 2), 0);
    EXPECT_EQ(boxes_, (std::vector<std::string>{"The folder could not be made: access was denied."}));
    EXPECT_FALSE(std::filesystem::exists(Path("shut/inside")));
}

} // namespace

namespace {

vl::test::CodecBytes g_pageEntryPixels;
std::vector<std::string> g_pagesRendered;

ImageDescriptorRecord* SaveAsTestPageRenderer(MediaFile* entry, const ImageSizeRequest* request)
{
    g_pagesRendered.push_back(std::string(entry->GetPathText()) + " " + std::to_string(request->width));
    return vl::test::MakeImageWithPixels(24, kImageTypeRgb, 6, 4, g_pageEntryPixels);
}

} // namespace

TEST_F(SaveAsDialogTest, ABatchWritesPhotoPageEntriesAsTheirRenderedPages)
{
    std::filesystem::create_directories(Path("out"));
    const std::string page = vl::test::WriteBytes(Path("card.sst"), vl::test::CodecBytes(400, 0));
    ImageFileEntry entry(page.c_str());
    MediaFile* entries[] = {&entry};
    g_pageEntryPixels = vl::test::PatternBytes(6 * 4 * 3, 9);
    g_pagesRendered.clear();

    // Without a renderer a photo page is passed over.
    for (const bool withRenderer : {false, true}) {
        SetPhotoPageEntryRenderer(withRenderer ? SaveAsTestPageRenderer : nullptr);
        turns_.Push([&](HWND dialog) {
            SelectType(dialog, kSaveAsBmpRow);
            SetDlgItemText(dialog, edt1, (Path("out") + "/card.bmp").c_str());
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(SaveEntriesAs(entries, 1), 0);
        EXPECT_EQ(std::filesystem::exists(Path("out/card.bmp")), withRenderer);
    }
    SetPhotoPageEntryRenderer(nullptr);
    EXPECT_EQ(g_pagesRendered, (std::vector<std::string>{page + " 768"}));
    int16_t status = 0;
    vl::test::TestImage back = vl::test::ReadImageFile(Path("out/card.bmp"), &status);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(vl::test::ImageAsRgb(*back), g_pageEntryPixels);
    EXPECT_TRUE(boxes_.empty());
}

// A four-ink picture is offered and written as RGB colour in every type
// (a JPEG of greys or a TIFF of inks under a box that said "Black and
// white" before); the window keeps the inks and the file holds their RGB.
TEST_F(SaveAsDialogTest, AFourInkPictureIsSavedAsTheRgbColourTheBoxShows)
{
    ASSERT_TRUE(vl::test::HavePillow()) << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    const CodecBytes inks = vl::test::PatternBytes(7 * 5 * 4, 9);
    CodecBytes rgb;
    for (size_t i = 0; i < inks.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            rgb.push_back(static_cast<uint8_t>(255 - std::min(255, inks[i + c] + inks[i + 3])));
    struct Case {
        int row;
        const char* name;
        bool exact;
    };
    for (const Case& c : {Case{kSaveAsBmpRow, "inks.bmp", true}, Case{kSaveAsTiffRow, "inks.tif", true},
                          Case{kSaveAsJpegRow, "inks.jpg", false}}) {
        vl::test::TestImage image(vl::test::MakeImageWithPixels(32, kImageTypeFourChannel, 7, 5, inks));
        ASSERT_NE(image, nullptr);
        std::snprintf(image->path, sizeof image->path, "%s", Path("start.tif").c_str());
        image->fileType = kFileTypeTiff;
        image->changed = 1;
        SaveAsDocument document(image.get());
        std::string selected;
        const std::string path = Path(c.name);
        turns_.Push([&](HWND dialog) {
            SelectType(dialog, c.row);
            Modes(dialog, &selected);
            SetDlgItemText(dialog, edt1, path.c_str());
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
        });
        if (c.row != kSaveAsBmpRow) // the type's options
            turns_.Push([](HWND dialog) { SendMessage(dialog, WM_COMMAND, IDOK, 0); });
        ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveWithNewName, kSaveModeImage, nullptr), 1) << c.name;
        EXPECT_EQ(selected, "RGB colour") << c.name;
        EXPECT_EQ(image->depth, 32) << c.name;
        EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), inks) << c.name;
        EXPECT_EQ(image->changed, 0) << c.name;

        const std::string raw = path + ".rgb";
        ASSERT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                        "assert im.mode in ('RGB', 'P'), im.mode\n"
                                        "open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes())\n",
                                        {path, raw}))
            << c.name;
        const CodecBytes read = vl::test::ReadBytes(raw);
        ASSERT_EQ(read.size(), rgb.size()) << c.name;
        if (c.exact) {
            EXPECT_TRUE(read == rgb) << c.name << ": other pixels";
        } else {
            // A colour JPEG: each channel's mean stays near the RGB's (a
            // file of greys has one mean for all three).
            for (int ch = 0; ch < 3; ++ch) {
                double want = 0, got = 0;
                for (size_t i = static_cast<size_t>(ch); i < rgb.size(); i += 3) {
                    want += rgb[i];
                    got += read[i];
                }
                EXPECT_NEAR(got / 35, want / 35, 10) << c.name << " channel " << ch;
            }
        }
    }
}

// An indexed BMP opened (an RGB picture in memory) and saved again unchanged
// under its name: the file keeps its depth and ImageMagick reads every
// pixel as it read the original, also when several of its colours lie
// close together and when a 4-bit file uses fewer than 16 colours.
TEST_F(SaveAsDialogTest, AnIndexedBmpSavedAgainKeepsEveryColourAndItsDepth)
{
    if (!vl::test::RunCommand("command -v convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    using Colour = std::array<uint8_t, 3>;
    auto spread = [](int i) { return Colour{uint8_t(i), uint8_t(i * 37), uint8_t(255 - i)}; };
    auto close40 = [](int i) { return Colour{uint8_t(100 + i), 50, uint8_t(60 + i / 2)}; };
    auto close16 = [](int i) { return Colour{uint8_t(i), uint8_t(i), uint8_t(200 - i)}; };
    struct Case {
        const char* name;
        uint16_t bits;
        int entries; // in the file's colour table
        int used;    // pixel indexes run through 0 to used - 1
        Colour (*colour)(int);
    };
    const Case cases[] = {
        {"256 colours", 8, 256, 256, spread},
        {"40 close colours", 8, 40, 40, close40},
        {"16 close colours", 4, 16, 16, close16},
        {"5 of 16 entries in 4 bits", 4, 16, 5, spread},
        {"5 entries in 4 bits", 4, 5, 5, spread},
        {"5 entries in 8 bits", 8, 5, 5, spread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 32, height = 16;
        vl::test::BmpFields f;
        f.width = width;
        f.height = height;
        f.bits = c.bits;
        for (int i = 0; i < c.entries; ++i)
            f.palette.push_back(c.colour(i));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; x += 8 / c.bits) {
                const int index = (x + y * width) % c.used;
                f.rows.push_back(c.bits == 8 ? uint8_t(index) : uint8_t(index << 4 | (index + 1) % c.used));
            }
        const std::string path = vl::test::WriteBytes(Path("indexed.bmp"), vl::test::MakeBmp(f));
        auto magickPixels = [&path] {
            EXPECT_TRUE(vl::test::RunCommand("convert " + vl::test::Quote(path) + " -depth 8 rgb:" +
                                             vl::test::Quote(path + ".rgb")));
            return vl::test::ReadBytes(path + ".rgb");
        };
        const CodecBytes original = magickPixels();
        ASSERT_EQ(original.size(), size_t{width} * height * 3);

        std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str(), false));
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->IdentifyFile(), 1);
        vl::test::TestImage image(AllocateImageDescriptor());
        ASSERT_EQ(entry->AsImageEntry()->OpenIntoImage(image.get(), nullptr, 0, nullptr), 0);
        ASSERT_EQ(vl::test::PlanePixels(image->planes[0]), original);
        image->changed = 1;
        SaveAsDocument document(image.get());
        ASSERT_EQ(ShowSaveImageAs(image.get(), kSaveUnderCurrentName, kSaveModeImage, entry.get()), 1);

        EXPECT_EQ(vl::test::LeAt(vl::test::ReadBytes(path), 28, 2), c.bits);
        EXPECT_EQ(magickPixels(), original);
        EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), original);
    }
}
