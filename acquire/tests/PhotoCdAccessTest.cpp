// Photo CD discs over a mount table of the test's own: the disc chooser's
// boxes and its choice among several discs, a wanted disc found on another
// drive (and a journal of a picture on it replayed), the contact sheet's
// disc calls with overview thumbnails, and the two picture-source dialogs.
#include <sys/stat.h>

#include <cstring>

#include "acquire/PhotoCdAccess.h"
#include "catalog/ContactSheetCalls.h"
#include "formats/codec/CodecFrame.h"
#include "formats/codec/PhotoCdCodec.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "formats/tests/PhotoCdTestSupport.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/JournalFileHeader.h"
#include "imagedoc/JournalSourceBlock.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/JournalOperationRecord.h"
#include "model/PhotoCdReader.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Drives.h"
#include "platform/win/Modal.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"

namespace {

using imagedoc_test::ImageDocTest;

// Fixture that replaces the machine's mount table with a file of its own. Drives are folders under
// the test's temporary folder, and a disc is a set of files put into such a folder, so no real
// drive takes part.
class PhotoCdAccessTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        InstallCodecFrame();
        InstallPhotoCdAccess();
        StartDialogHost();
        // Written before a test adds a drive, so the search starts from a table with one ext4
        // entry and no CD drive.
        WriteMounts();
    }
    void TearDown() override
    {
        // The responder, the mount table, the contact sheet's calls and the resolution are
        // settings of the process, not of this object, so they are put back for the tests that
        // follow.
        vl::platform::SetModalResponder(nullptr);
        vl::platform::SetMountTableFile("");
        SetContactSheetPhotoCdCalls(nullptr);
        SetPhotoCdResolution(kPhotoCdBase);
        StopDialogHost();
        ImageDocTest::TearDown();
    }

    // A drive of the file system (iso9660 and udf are CD drives).
    std::string AddDrive(const std::string& name, const std::string& fileSystem)
    {
        // The folder becomes the drive's mount point. The result ends in a slash, so callers
        // append names such as "PHOTO_CD" directly.
        const std::string root = temp_.Path(name);
        mkdir(root.c_str(), 0755);
        // One line in the form of /proc/mounts: device, mount point, file system, options and two
        // numbers. For "sr0" and "iso9660" it begins "/dev/sr0", and the third field decides
        // whether the drive counts as a CD.
        mounts_ += "/dev/" + name + " " + root + " " + fileSystem + " ro 0 0\n";
        WriteMounts();
        return root + "/";
    }
    void WriteMounts()
    {
        vl::test::WritePcdFile(temp_.Path("mounts"), std::vector<uint8_t>(mounts_.begin(), mounts_.end()));
        vl::platform::SetMountTableFile(temp_.Path("mounts"));
    }
    // Puts a Photo CD with the identity on the drive: its information, an
    // overview of `images` pictures and image 1's pack.
    static void InsertDisc(const std::string& root, const std::string& identity, int images = 2, uint32_t seed = 1)
    {
        // The outer folder has to exist before IMAGES can be made in it, and both before the files
        // are written.
        mkdir((root + "PHOTO_CD").c_str(), 0755);
        mkdir((root + "PHOTO_CD/IMAGES").c_str(), 0755);
        vl::test::WritePcdFile(root + "PHOTO_CD/INFO.PCD", vl::test::MakePcdInfo(identity));
        std::vector<vl::test::PcdPicture> pictures;
        for (int i = 0; i < images; ++i)
            pictures.push_back(vl::test::MakePcdPicture(192, 128, seed * 100 + static_cast<uint32_t>(i)));
        vl::test::WritePcdFile(root + "PHOTO_CD/OVERVIEW.PCD", vl::test::MakePcdOverview(pictures));
        vl::test::WritePcdFile(root + "PHOTO_CD/IMAGES/IMG0001.PCD", vl::test::MakePcdPack(seed).bytes);
    }

    std::string mounts_ = "/dev/sda1 / ext4 rw 0 0\n";
};

TEST_F(PhotoCdAccessTest, TheChooserTellsOfMissingDrivesAndDiscsAndRetriesOnRequest)
{
    std::string path = "unchanged";
    // No CD drive at all: box 16001 and nothing chosen.
    app_->answers = {IDOK};
    EXPECT_EQ(PhotoCdDiscChooser(&path, nullptr), 0);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].helpId, kStringNoCdDrive);
    EXPECT_NE(app_->boxes[0].text.find("CD-ROM"), std::string::npos);
    EXPECT_EQ(path, "unchanged");

    // CD drives without discs: 16002 with Retry and Cancel; Retry looks
    // again and finds the disc put in meanwhile.
    const std::string first = AddDrive("sr0", "iso9660");
    const std::string second = AddDrive("sr1", "udf");
    // A mounted ext4 folder is not a CD drive, so it must not be searched for a disc.
    AddDrive("data", "ext4");
    app_->boxes.clear();
    // The answers are used up one per box: Retry leads to a second search and a second box, and
    // Cancel ends the call with 0.
    app_->answers = {IDRETRY, IDCANCEL};
    EXPECT_EQ(PhotoCdDiscChooser(&path, nullptr), 0);
    ASSERT_EQ(app_->boxes.size(), 2u);
    EXPECT_EQ(app_->boxes[0].helpId, kStringNoPhotoCdFound);
    // The low four bits of a message box's type hold its set of buttons; the mask removes the icon
    // and other flags before the comparison.
    EXPECT_EQ(app_->boxes[0].type & 0x0F, static_cast<UINT>(MB_RETRYCANCEL));

    app_->boxes.clear();
    int retries = 0;
    app_->answers = {IDRETRY};
    // The disc goes into the second drive while the box is up.
    InsertDisc(second, "DISC00000002");
    // The disc is complete but hidden under another name, so the first search fails. The box's
    // callback renames it back, and the search after Retry finds it, all within one call of the
    // chooser.
    std::rename((second + "PHOTO_CD").c_str(), (second + "HIDDEN").c_str());
    app_->onMessageBox = [&] {
        ++retries;
        std::rename((second + "HIDDEN").c_str(), (second + "PHOTO_CD").c_str());
    };
    EXPECT_EQ(PhotoCdDiscChooser(&path, nullptr), 1);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(path, second + "*.PCD");
    // The callback refers to this test's local counter and must not outlive it; the next part also
    // expects no box.
    app_->onMessageBox = nullptr;

    // One disc: no box, no dialog.
    app_->boxes.clear();
    path.clear();
    EXPECT_EQ(PhotoCdDiscChooser(&path, nullptr), 1);
    EXPECT_EQ(path, second + "*.PCD");
    EXPECT_TRUE(app_->boxes.empty());
    (void)first;
}

TEST_F(PhotoCdAccessTest, SeveralDiscsAreOfferedInDialog370AndAWantedDiscIsFoundOnAnyDrive)
{
    const std::string a = AddDrive("sr0", "iso9660");
    const std::string b = AddDrive("sr1", "iso9660");
    InsertDisc(a, "DISC0000000A");
    InsertDisc(b, "DISC0000000B");

    vl::platform::test::UiDriver ui;
    std::vector<std::string> listed;
    int selected = -1;
    auto answer = [&](bool doubleClickSecond) {
        // The flag is captured by copy because the responder runs after this lambda has returned,
        // when its parameter no longer exists. The other captures refer to locals of the test,
        // which are still alive then.
        ui.SetResponder([&, doubleClickSecond](HWND modal) {
            HWND list = GetDlgItem(modal, kPhotoCdDiscList);
            // A dialog without the disc list is not the one awaited; answering false leaves it
            // unhandled.
            if (list == nullptr)
                return false;
            listed.clear();
            const int count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                char text[32] = {};
                SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                listed.push_back(text);
            }
            selected = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
            if (doubleClickSecond) {
                const int itemHeight = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
                // One and a half item heights down is the middle of the second row, so with rows
                // of 16 the click lands at 24.
                ui.DoubleClick(list, 10, itemHeight + itemHeight / 2);
            } else {
                SendMessage(modal, WM_COMMAND, IDCANCEL, 0);
            }
            return true;
        });
    };
    std::string path;
    answer(true);
    ASSERT_EQ(PhotoCdDiscChooser(&path, nullptr), 1);
    // The discs are listed in the order of the mount table with the first one selected, so the
    // path of drive b can only come from the double click.
    EXPECT_EQ(listed, (std::vector<std::string>{"DISC0000000A", "DISC0000000B"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(path, b + "*.PCD");
    answer(false);
    path = "kept";
    EXPECT_EQ(PhotoCdDiscChooser(&path, nullptr), 0);
    // Cancelling must leave the caller's path as it was, not empty it.
    EXPECT_EQ(path, "kept");
    ui.SetResponder(nullptr);

    // A wanted identity takes its drive without asking: the picture's place
    // moves onto that drive.
    path = "/gone/cdrom/PHOTO_CD/IMAGES/IMG0001.PCD";
    ASSERT_EQ(ChoosePhotoCdDisc("DISC0000000B", &path), 1);
    // The part from PHOTO_CD on is kept and only the drive in front of it changes. An identity
    // that is on no drive gives 0, with the path unchanged and no box.
    EXPECT_EQ(path, b + "PHOTO_CD/IMAGES/IMG0001.PCD");
    path = "/gone/IMG0001.PCD";
    EXPECT_EQ(ChoosePhotoCdDisc("DISC0000000X", &path), 0);
    EXPECT_EQ(path, "/gone/IMG0001.PCD");
    EXPECT_TRUE(app_->boxes.empty());
}

TEST_F(PhotoCdAccessTest, AJournalOfAPictureOnAnotherDriveFindsItsDiscAndReplays)
{
    const std::string a = AddDrive("sr0", "iso9660");
    InsertDisc(a, "DISC00000077", 2, 5);
    // The smallest journal that can be replayed: a header with its tag, full scale and a source
    // block, and no operations. The stored path leads to a folder that does not exist, so only the
    // disc's identity can lead to the picture.
    JournalFileHeader header;
    std::memcpy(header.tag, kJournalTag, sizeof kJournalTag);
    JournalSourceInfo info;
    std::strncpy(info.path, "/media/old-cdrom/PHOTO_CD/IMAGES/IMG0001.PCD", sizeof info.path - 1);
    info.fileType = kFileTypePhotoCd;
    // The identity is copied as exactly 12 characters, without a terminator.
    std::memcpy(info.discIdentity, "DISC00000077", 12);
    StoreJournalSourceBlock(info, header.source);
    header.widthUnits = header.heightUnits = kJournalFullScale;
    std::vector<uint8_t> bytes(kJournalHeaderBytes);
    StoreJournalFileHeader(header, bytes.data());
    const std::string journalPath = vl::test::WriteBytes(temp_.Path("pcd.jnl"), bytes);

    const HFILE file = _lopen(journalPath.c_str(), OF_READ);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromFileHandle(file));
    // The handle is closed before the replay, so loading the picture has to go through the path
    // and identity kept in the journal.
    _lclose(file);
    ASSERT_EQ(journal->GetStatus(), 0);
    EXPECT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    ASSERT_TRUE(journal->ArePixelsLoaded());
    // Read from the disc on its new drive, at the size a plain open takes.
    EXPECT_EQ(journal->GetImage()->planes[0].width, 384);
    EXPECT_EQ(journal->GetImage()->planes[0].height, 256);
    EXPECT_TRUE(app_->boxes.empty());
}

TEST_F(PhotoCdAccessTest, TheContactSheetCallsOpenADiscAndItsEntriesTakeOverviewThumbnails)
{
    const std::string a = AddDrive("sr0", "iso9660");
    InsertDisc(a, "DISC00000123", 3, 9);
    const ContactSheetPhotoCdCalls& calls = GetContactSheetPhotoCdCalls();
    ASSERT_NE(calls.openDisc, nullptr);
    int32_t handle = 0;
    int16_t count = 0;
    char id[13] = {};
    // A path on the right drive but outside PHOTO_CD is refused. The identity buffer needs 13
    // bytes, 12 characters and the terminator.
    EXPECT_EQ(calls.openDisc((a + "OTHER/*.PCD").c_str(), &handle, &count, id), 0);
    ASSERT_EQ(calls.openDisc((a + "PHOTO_CD/IMAGES/*.PCD").c_str(), &handle, &count, id), 1);
    EXPECT_NE(handle, 0);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(id, "DISC00000123");
    char inDrive[13] = {};
    // InsertDisc writes a picture file for image 1 only, so IMG0003.PCD does not exist. The
    // identity is still found, because it comes from the disc and not from the named picture.
    EXPECT_EQ(calls.readDiscId((a + "PHOTO_CD/IMAGES/IMG0003.PCD").c_str(), inDrive), 1);
    EXPECT_STREQ(inDrive, "DISC00000123");

    std::unique_ptr<MediaFile> entry(calls.makeImageEntry((a + "PHOTO_CD/IMAGES/IMG0003.PCD").c_str(), handle, 3));
    ASSERT_NE(entry, nullptr);
    auto* photoCd = dynamic_cast<PhotoCdImageEntry*>(entry.get());
    ASSERT_NE(photoCd, nullptr);
    EXPECT_EQ(photoCd->GetFileType(), kFileTypePhotoCd);
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    // The caller owns the returned block and frees it below, as it does the one made directly for
    // comparison.
    HGLOBAL block = entry->GetThumbnailBits(&width, &rowBytes, &height, &depth);
    ASSERT_NE(block, nullptr);
    // The overview pictures are 192 x 128, and taking every second pixel gives 96 x 64. A row is
    // 96 x 3 = 288 bytes without padding.
    EXPECT_EQ(width, 96);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(rowBytes, 96 * 3);
    // The overview's third picture, every second pixel.
    HGLOBAL direct = nullptr;
    ImagePlaneDescriptor plane;
    ASSERT_EQ(MakeOverviewThumbnail(&plane, &direct, handle, 3), 1);
    EXPECT_EQ(std::memcmp(GlobalLock(block), GlobalLock(direct), 96 * 3 * 64), 0);
    GlobalUnlock(block);
    GlobalUnlock(direct);
    GlobalFree(block);
    GlobalFree(direct);

    calls.setOpenImage((a + "PHOTO_CD/IMAGES/IMG0001.PCD").c_str(), kPhotoCdFullResolution);
    // Asking the contact sheet's call for kPhotoCdFullResolution leaves kPhotoCdBaseOver4 as the
    // current resolution, not the constant passed in.
    EXPECT_EQ(GetPhotoCdResolution(), kPhotoCdBaseOver4);
    calls.closeDisc(handle);
    // A closed handle is no error; it simply counts no images any more.
    EXPECT_EQ(PhotoCdOverviewImageCount(handle), 0);
}

TEST_F(PhotoCdAccessTest, ThePictureSourceDialogsStoreTheirChoices)
{
    vl::platform::test::UiDriver ui;
    const struct {
        int16_t button;
        int id; // IDOK or IDCANCEL
        int result;
        int kind;
    } kinds[] = {{kPhotoCdKindSecondButton, IDOK, 1, 5},
                 {kPhotoCdKindThirdButton, IDOK, 1, 1},
                 {kPhotoCdKindFirstButton, IDCANCEL, 0, 1},
                 {kPhotoCdKindFirstButton, IDOK, 1, 7}};
    EXPECT_EQ(GetPhotoCdKind(), 7);
    int preset = 0;
    for (const auto& k : kinds) {
        ui.SetResponder([&](HWND modal) {
            for (int16_t id : {kPhotoCdKindFirstButton, kPhotoCdKindSecondButton, kPhotoCdKindThirdButton})
                if (IsDlgButtonChecked(modal, id) == BST_CHECKED)
                    preset = id;
            HWND button = GetDlgItem(modal, k.button);
            if (button == nullptr)
                return false;
            ui.Click(button, 3, 3);
            ui.Click(GetDlgItem(modal, k.id), 5, 5);
            return true;
        });
        EXPECT_EQ(RunPhotoCdKindDialog(), k.result);
        EXPECT_EQ(GetPhotoCdKind(), k.kind);
    }
    EXPECT_EQ(preset, kPhotoCdKindThirdButton); // the kind stored before the last run

    // The source dialog's Photo CD choice runs the chooser: one disc.
    const std::string a = AddDrive("sr0", "iso9660");
    InsertDisc(a, "DISC00000001");
    ui.SetResponder([&](HWND modal) {
        HWND ok = GetDlgItem(modal, IDOK);
        if (ok == nullptr || GetDlgItem(modal, kSourcePhotoCdButton) == nullptr)
            return false;
        // The Photo CD button is already chosen when the dialog opens, so OK alone is enough. With
        // one disc in the only drive the chooser then answers without a dialog of its own.
        EXPECT_EQ(IsDlgButtonChecked(modal, kSourcePhotoCdButton), static_cast<UINT>(BST_CHECKED));
        ui.Click(ok, 5, 5);
        return true;
    });
    std::string path;
    EXPECT_EQ(RunPictureSourceDialog(&path), 1);
    EXPECT_EQ(path, a + "*.PCD");
    EXPECT_EQ(GetPictureSourceChoice(), kSourcePhotoCdButton);
    ui.SetResponder(nullptr);
}

} // namespace
