// The image document's data: adopting new, prepared and opened images, the
// image-window limit, titles, deferred loading, the picture edit handed
// back, the pending slots and the journal save.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "formats/ImageEntry.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/PictureFrameBase.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/JournalOperationRecord.h"
#include "prefs/PreferencesBlock.h"

namespace imagedoc_test {
namespace {

// A picture frame that notes what it is given back.
class RecordingFrame : public PictureFrameBase {
public:
    void EndPictureEdit(JournalDocument* journal) override
    {
        ++ends;
        handedBack = journal;
        PictureFrameBase::EndPictureEdit(journal);
    }
    int ends = 0;
    JournalDocument* handedBack = nullptr;
};

class ImageDocumentDataTest : public ImageDocTest {};

TEST_F(ImageDocumentDataTest, NewEightBitImageIsConvertedAdoptedChangedAndTitled)
{
    CVellunaMFCDoc* document = NewImageDocument(8, 1);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Seen().conversions, std::vector<int16_t>{kConvertToRgb});

    ImageDescriptorRecord* image = document->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 24);
    EXPECT_EQ(image->type, kImageTypeRgb);
    EXPECT_EQ(Pixels(image->planes[0], 0x07), std::vector<uint8_t>(16 * 12 * 3, 90));
    EXPECT_EQ(image->documentData, static_cast<ImageDocumentData*>(document));
    EXPECT_EQ(image->pictureEdit, nullptr);
    EXPECT_EQ(GetPendingNewImage(), nullptr);
    // The journal never records for an adopted image.
    ASSERT_NE(document->GetJournalDocument(), nullptr);
    EXPECT_FALSE(document->GetJournalDocument()->GetOperationList()->IsRecording());
    EXPECT_EQ(image->journal, document->GetJournalDocument()->GetOperationList());

    EXPECT_EQ(image->changed, 1);
    EXPECT_EQ(document->ImageDocumentData::IsModified(), 1);
    EXPECT_EQ(document->UntitledFlag, 1);
    EXPECT_EQ(document->ContentReady, 1);
    EXPECT_EQ(document->HasImage(), 1);
    const std::string name = UntitledName(image->untitledNumber);
    EXPECT_GT(image->untitledNumber, 0);
    EXPECT_STREQ(document->GetName().Text(), name.c_str());
    EXPECT_EQ(document->GetTitle().str(), name);
    // The path name is the untitled name, and no recent file is added.
    const std::string path = document->GetPathName().str();
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    EXPECT_TRUE(app_->recentFiles.empty());
    Close(document);
}

TEST_F(ImageDocumentDataTest, TitleNumbersRunOnAcrossNewImagesAndPictureEdits)
{
    CVellunaMFCDoc* first = NewImageDocument();
    ASSERT_NE(first, nullptr);
    RecordingFrame frame;
    CVellunaMFCDoc* edit = OpenPreparedDocument(MakeImage(24, 3, 8, 8, 1), &frame);
    ASSERT_NE(edit, nullptr);
    CVellunaMFCDoc* second = NewImageDocument();
    ASSERT_NE(second, nullptr);

    const int n = first->GetImage()->untitledNumber;
    EXPECT_EQ(edit->GetImage()->untitledNumber, n + 1);
    EXPECT_EQ(second->GetImage()->untitledNumber, n + 2);

    // The picture edit is named from its own string and stays untitled;
    // given a path by the framework it becomes "JOURNL<n>", unlisted.
    EXPECT_STREQ(edit->GetName().Text(), PictureEditName(n + 1).c_str());
    EXPECT_EQ(edit->UntitledFlag, 1);
    EXPECT_EQ(edit->GetImage()->pictureEdit, &frame);
    edit->SetPathName(temp_.Path("picture.tif").c_str(), TRUE);
    EXPECT_EQ(edit->GetTitle().str(), "JOURNL" + std::to_string(n + 1));
    const std::string path = edit->GetPathName().str();
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "JOURNL" + std::to_string(n + 1));
    EXPECT_TRUE(app_->recentFiles.empty());

    Close(first);
    Close(second);
    Close(edit);
    // Closing the picture edit handed the image back to its frame, no
    // longer owned by a document.
    EXPECT_EQ(frame.ends, 1);
    ASSERT_NE(frame.GetEditedPicture(), nullptr);
    EXPECT_EQ(frame.GetEditedPicture()->GetImage()->documentData, nullptr);
    EXPECT_EQ(GetImageDocumentCount(), 0);
}

TEST_F(ImageDocumentDataTest, ImageWindowLimitRefusesNewImagesFirst)
{
    struct LimitCase {
        int windows;
        bool newAccepted;
        bool openAccepted;
    };
    for (const LimitCase& c : {LimitCase{99, true, true}, LimitCase{100, false, true}, LimitCase{101, false, false}}) {
        SCOPED_TRACE(c.windows);
        std::vector<ImageWindowRecord*> windows;
        for (int i = 0; i < c.windows; ++i)
            windows.push_back(AllocateImageWindowRecord());
        ASSERT_EQ(CountImageWindows(), c.windows);
        app_->boxes.clear();
        app_->answers = {IDOK, IDOK};

        CVellunaMFCDoc* made = NewImageDocument();
        EXPECT_EQ(made != nullptr, c.newAccepted);
        CVellunaMFCDoc* opened = OpenPreparedDocument(MakeImage(24, 3, 4, 4, 0));
        EXPECT_EQ(opened != nullptr, c.openAccepted);

        const size_t refusals = (c.newAccepted ? 0 : 1) + (c.openAccepted ? 0 : 1);
        ASSERT_EQ(app_->boxes.size(), refusals);
        for (const ShownBox& box : app_->boxes) {
            EXPECT_EQ(box.text, ResourceString(10004));
            EXPECT_EQ(box.type & 0x0F, static_cast<UINT>(MB_OK));
            EXPECT_EQ(box.helpId, 0u);
        }
        if (made != nullptr)
            Close(made);
        if (opened != nullptr)
            Close(opened);
        ReleasePendingDocumentState();
        for (ImageWindowRecord* window : windows)
            FreeImageWindowRecord(window);
    }
}

TEST_F(ImageDocumentDataTest, FailedConversionMakesNoDocument)
{
    Seen().conversionAnswer = kStatusAlreadyReported;
    EXPECT_EQ(NewImageDocument(8, 1), nullptr);
    // The image stays with whoever handed it over.
    EXPECT_NE(GetPendingNewImage(), nullptr);
    // A 24-bit image needs no conversion.
    Seen() = Calls{};
    ReleasePendingDocumentState();
    CVellunaMFCDoc* document = NewImageDocument(24, 3);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(Seen().conversions.empty());
    Close(document);
    // Nothing pending, nothing made.
    auto* empty = new CVellunaMFCDoc;
    EXPECT_FALSE(empty->OnNewDocument());
    delete empty;
}

TEST_F(ImageDocumentDataTest, PreparedImageOpensUnchangedAndAGifSetsTheBackgroundFromItsTransparentIndex)
{
    const BYTE grey[4] = {200, 200, 200, 0};
    struct GifCase {
        int16_t fileType;
        int32_t options;
        bool setsBackground;
    };
    for (const GifCase& c : {GifCase{6, 0x105, true}, GifCase{6, 0x005, false}, GifCase{7, 0x105, false}}) {
        SCOPED_TRACE(c.options);
        SetBackgroundColor(grey);
        ImageDescriptorRecord* image = MakeImage(8, 2, 4, 4, 5);
        image->fileType = c.fileType;
        image->formatOptions = c.options;
        image->changed = 1;
        image->palette.count = 256;
        image->palette.entries[5][0] = 10;
        image->palette.entries[5][1] = 20;
        image->palette.entries[5][2] = 30;
        CVellunaMFCDoc* document = OpenPreparedDocument(image);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetImage(), image);
        EXPECT_EQ(image->changed, 0);
        EXPECT_EQ(document->UntitledFlag, 0);
        EXPECT_EQ(document->HasImage(), 1);
        const BYTE* background = GetBackgroundColor();
        if (c.setsBackground) {
            EXPECT_EQ(background[0], 10);
            EXPECT_EQ(background[1], 20);
            EXPECT_EQ(background[2], 30);
            EXPECT_EQ(background[3], 0);
        } else {
            EXPECT_EQ(background[0], 200);
        }
        Close(document);
    }
}

TEST_F(ImageDocumentDataTest, DeferredDocumentReadsNoPixelsAndListsNoFileUntilLoaded)
{
    const std::string file = temp_.Write("photo.jpg", "not read");
    DeferNextImageLoad();
    auto* document = new CVellunaMFCDoc;
    EXPECT_EQ(document->IsDeferredLoad(), 1);
    JournalDocument* journal = JournalDocument::ConstructFromImage(MakeImage(24, 3, 4, 4, 9), false);
    SetPendingJournalDocument(journal);

    // The framework's open of a named file: the file is taken through an
    // image entry, the plug-in match is asked for it, and the prepared
    // image is adopted without its pixels being read.
    ASSERT_TRUE(document->OnOpenDocument(file.c_str()));
    document->SetPathName(file.c_str(), TRUE);
    EXPECT_EQ(document->HasImage(), 0);
    EXPECT_EQ(document->GetJournalDocument(), journal);
    EXPECT_TRUE(journal->GetOperationList()->IsRecording());
    EXPECT_TRUE(app_->recentFiles.empty());
    ASSERT_EQ(app_->matched.size(), 2u);
    EXPECT_EQ(app_->matched[0], std::make_pair(file, 0));
    EXPECT_EQ(app_->matched[1], std::make_pair(file, 1));
    // The entry went unused and was not left in the slot.
    EXPECT_EQ(GetPendingOpenEntry(), nullptr);
    EXPECT_EQ(document->GetMediaEntry(), nullptr);

    document->EndDeferredLoad();
    ASSERT_EQ(document->LoadImage(), 1);
    EXPECT_EQ(document->HasImage(), 1);
    EXPECT_FALSE(journal->GetOperationList()->IsRecording());
    // The next document is not deferred any more.
    auto* next = new CVellunaMFCDoc;
    EXPECT_EQ(next->IsDeferredLoad(), 0);
    delete next;
    Close(document);
    EXPECT_EQ(GetImageDocumentCount(), 0);
}

TEST_F(ImageDocumentDataTest, AnEntryIsOwnedByOneDocumentAndForgottenWhenReleased)
{
    const std::string file = temp_.Write("photo.tif", "bytes no reader takes");
    auto* entry = new ImageEntry(file.c_str());
    SetPendingOpenEntry(entry);
    auto* first = new CVellunaMFCDoc;
    // The entry opens, but no reader is there to read the image.
    EXPECT_EQ(first->ImageDocumentData::OnOpenDocument(FilePath(file.c_str())), 0);
    EXPECT_EQ(first->GetMediaEntry(), entry);
    EXPECT_EQ(first->HasImage(), 0);
    EXPECT_EQ(GetPendingOpenEntry(), entry);

    // A second open with nothing new pending does not take the same entry.
    auto* second = new CVellunaMFCDoc;
    EXPECT_EQ(second->ImageDocumentData::OnOpenDocument(FilePath(file.c_str())), 0);
    EXPECT_EQ(second->GetMediaEntry(), nullptr);
    delete second;

    // Releasing the entry clears the slot that still names it.
    delete first;
    EXPECT_EQ(GetPendingOpenEntry(), nullptr);

    // An entry nobody took goes when another is set.
    SetPendingOpenEntry(new ImageEntry(file.c_str()));
    SetPendingOpenEntry(new ImageEntry(file.c_str()));
    SetPendingOpenEntry(nullptr);
}

TEST_F(ImageDocumentDataTest, PreparingAnOpenNeedsAReadableFile)
{
    auto* document = new CVellunaMFCDoc;
    EXPECT_EQ(document->PrepareOpenFromPath(temp_.Path("missing.bmp").c_str()), 0);
    EXPECT_EQ(GetPendingOpenEntry(), nullptr);
    const std::string file = temp_.Write("there.bmp", "BM");
    EXPECT_EQ(document->PrepareOpenFromPath(file.c_str()), 1);
    ASSERT_NE(GetPendingOpenEntry(), nullptr);
    EXPECT_STREQ(GetPendingOpenEntry()->GetPathText(), file.c_str());
    EXPECT_EQ(GetPendingOpenEntry()->GetKind(), kEntryKindImage);
    delete document;
}

// Files a journal save left under a temporary name in the folder.
int ImageDocDataTemporaryFiles(const std::string& folder)
{
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().extension() == ".tmp" || item.path().filename().string().rfind(".vlsave-", 0) == 0)
            ++files;
    return files;
}

TEST_F(ImageDocumentDataTest, JournalSaveThatCannotCreateItsFileKeepsTheImageChanged)
{
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    vl::test::TempFolder locked("locked.", temp_.Folder());
    ASSERT_TRUE(locked.Made());
    ASSERT_EQ(::chmod(locked.Root().c_str(), 0555), 0);
    std::string target = locked.Path("edits.jnl");
    // A user who may write anywhere (the superuser) is given a folder that
    // does not exist instead.
    if (::access(locked.Root().c_str(), W_OK) == 0)
        target = locked.Path("missing/edits.jnl");

    ImageEntry entry(target.c_str());
    app_->answers = {IDOK};
    EXPECT_EQ(document->SaveAsJournal(&entry), -1);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(10007));
    EXPECT_EQ(document->GetImage()->changed, 1);
    ::chmod(locked.Root().c_str(), 0755);

    // A file that opens but is not written gives the other message, and the
    // image stays changed too. The journal here cannot be written because
    // its source path does not fit the file's path field; an older journal
    // of the target's name stays as it was and no temporary file is left.
    std::string deep = temp_.Folder();
    while (deep.size() < 300) {
        deep += "/" + std::string(60, 'f');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    const std::string source = deep + "/s.bmp";
    {
        std::ofstream out(source);
        out << "any";
    }
    ImageEntry longSource(source.c_str());
    ASSERT_EQ(document->GetJournalDocument()->ReadEntryInfo(&longSource), 1);
    const std::string older = temp_.Write("edits.jnl", "an older journal");
    ImageEntry writable(older.c_str());
    app_->answers = {IDOK};
    EXPECT_EQ(document->SaveAsJournal(&writable), -1);
    ASSERT_EQ(app_->boxes.size(), 2u);
    EXPECT_EQ(app_->boxes[1].text, ResourceString(10006));
    EXPECT_EQ(document->GetImage()->changed, 1);
    std::ifstream in(older);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "an older journal");
    EXPECT_EQ(ImageDocDataTemporaryFiles(temp_.Folder()), 0);
    Close(document);
}

TEST_F(ImageDocumentDataTest, AJournalSavedOverAnOlderOneReplacesItWhole)
{
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    const std::string older = temp_.Write("kept.jnl", "an older journal");
    ImageEntry target(older.c_str());
    EXPECT_EQ(document->SaveAsJournal(&target), 1);
    EXPECT_TRUE(app_->boxes.empty());
    std::ifstream in(older, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 1783u);
    EXPECT_EQ(bytes.substr(2, 31), "$Journal:Tessavinmorrow:Ornello");
    EXPECT_EQ(ImageDocDataTemporaryFiles(temp_.Folder()), 0);

    // A new journal is made as the pictures are: after the umask, not
    // private to the user.
    const mode_t mask = ::umask(022);
    ImageEntry fresh(temp_.Path("fresh.jnl").c_str());
    EXPECT_EQ(document->SaveAsJournal(&fresh), 1);
    ::umask(mask);
    struct stat made {};
    ASSERT_EQ(::stat(temp_.Path("fresh.jnl").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0644u);
    Close(document);
}

TEST_F(ImageDocumentDataTest, AdoptingASavedFileGivesTheDocumentItsFileAndRevertNeedsAReadableOne)
{
    CVellunaMFCDoc* document = OpenPreparedDocument(MakeImage(24, 3, 6, 6, 1));
    ASSERT_NE(document, nullptr);
    TestImageView* view = AttachView(document);
    document->SetModified(1);
    const std::string file = temp_.Write("saved.tif", "written by the save");
    ImageEntry written(file.c_str());
    // Save As converted the image: the converted one comes as a pending
    // journal document and replaces the document's.
    ImageDescriptorRecord* converted = MakeImage(24, 3, 6, 6, 2);
    SetPendingJournalDocument(JournalDocument::ConstructFromImage(converted, false));

    document->AdoptSavedFile(&written, 0, 0x1234);
    auto* entry = dynamic_cast<ImageEntry*>(document->GetMediaEntry());
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry, &written);
    EXPECT_STREQ(entry->GetPathText(), file.c_str());
    EXPECT_EQ(entry->GetKind(), kEntryKindImage);
    EXPECT_EQ(entry->GetFileType(), 0);
    EXPECT_EQ(entry->GetFileOptions(), 0x1234);
    EXPECT_EQ(GetPendingOpenEntry(), entry);
    EXPECT_EQ(GetPendingJournalDocument(), nullptr);
    EXPECT_EQ(document->GetImage(), converted);
    EXPECT_EQ(converted->documentData, static_cast<ImageDocumentData*>(document));
    EXPECT_EQ(view->core.GetImageWindow()->image, converted);
    EXPECT_EQ(converted->changed, 0);
    EXPECT_STREQ(document->GetFilePath().GetPath(), file.c_str());
    EXPECT_STREQ(document->GetJournalDocument()->GetSourceInfo().path, file.c_str());
    EXPECT_EQ(app_->recentFiles, std::vector<std::string>{file});
    EXPECT_EQ(document->GetTitle().str(), "saved.tif");

    // No reader takes the file back yet: a revert says so once and leaves
    // the image alone.
    converted->changed = 1;
    app_->boxes.clear();
    app_->answers = {IDOK};
    document->RevertToFile();
    EXPECT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(document->GetImage(), converted);
    EXPECT_EQ(converted->changed, 1);
    EXPECT_EQ(document->ReloadFromFile(), nullptr);
    EXPECT_EQ(document->LoadStoredCopy(), nullptr);

    // Closing forgets the entry the slot still names.
    Close(document);
    EXPECT_EQ(GetPendingOpenEntry(), nullptr);
}

TEST_F(ImageDocumentDataTest, ASavedPictureEditKeepsItsPlaceInTheTitleNumbers)
{
    PictureFrameBase frame;
    CVellunaMFCDoc* edit = OpenPreparedDocument(MakeImage(24, 3, 4, 4, 0), &frame);
    ASSERT_NE(edit, nullptr);
    const int16_t number = edit->GetImage()->untitledNumber;
    const std::string file = temp_.Write("elsewhere.tif", "x");
    ImageEntry written(file.c_str());
    edit->AdoptSavedFile(&written, 0, 0);
    // The title number becomes the counter's value, which is not advanced:
    // the next new image takes the same number.
    EXPECT_EQ(edit->GetImage()->untitledNumber, number + 1);
    EXPECT_EQ(edit->GetMediaEntry(), nullptr);
    CVellunaMFCDoc* next = NewImageDocument();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetImage()->untitledNumber, number + 1);
    Close(next);
    Close(edit);
}

TEST_F(ImageDocumentDataTest, ClosingTheLastImageWindowTellsTheApplicationNoImageViewIsActive)
{
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    AttachView(document);
    ImageWindowRecord* other = AllocateImageWindowRecord();
    CVellunaMFCDoc* second = NewImageDocument();
    ASSERT_NE(second, nullptr);
    Close(document);
    EXPECT_TRUE(app_->activeViewKinds.empty()); // another window is left
    FreeImageWindowRecord(other);
    Close(second);
    EXPECT_EQ(app_->activeViewKinds, std::vector<int>{0});
}

} // namespace
} // namespace imagedoc_test
