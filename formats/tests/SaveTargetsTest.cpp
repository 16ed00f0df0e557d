// The files around a save: the new contents are written under a temporary
// name in the target's folder and take the target's name only when whole
// (with its mode, through its link, keeping the user's extension case), a
// failed or killed save leaves the old file as it was and no stray file
// after the next start, a file in a folder that may not be written is
// written in place and put back on failure, an unwritable target or an
// over-long name is refused untouched, a DCS file of too few colours is
// refused before any file is made, and an EPS file with a preview carries
// the DOS EPS header that points at it.
#include "formats/save/SaveTargets.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/codec/FormatOptionBits.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Folders.h"
#include "platform/win/ReplacingFile.h"
#include "services/Status.h"

namespace {

using vl::test::CodecBytes;

// What the writers below saw while they ran.
struct TargetsWriterLog {
    std::vector<std::string> namesSeen; // the folder's files while the writer opened
    std::string folder;
};
TargetsWriterLog g_targetsLog;

const CodecCallbackSet* g_targetsRealBmp = nullptr;

int16_t TargetsNoteBackups(ImageCodecContext*)
{
    for (const auto& entry : std::filesystem::directory_iterator(g_targetsLog.folder))
        if (entry.is_regular_file())
            g_targetsLog.namesSeen.push_back(entry.path().filename().string());
    std::sort(g_targetsLog.namesSeen.begin(), g_targetsLog.namesSeen.end());
    return 0;
}

bool IsTemporaryName(const std::string& name) { return name.rfind(".vlsave-", 0) == 0 && name.size() == 16; }

int16_t TargetsOpenNoting(ImageCodecContext* c)
{
    TargetsNoteBackups(c);
    return g_targetsRealBmp->open(c);
}

// Writes the first band, then fails as a full disk would.
int16_t TargetsRowsFailing(ImageCodecContext* c)
{
    g_targetsRealBmp->rows(c);
    return kStatusWriteFailed;
}

int16_t TargetsWrite(ImageCodecContext* c, const std::string& text)
{
    return _lwrite(c->file, text.data(), static_cast<UINT>(text.size())) == text.size() ? 0 : kStatusWriteFailed;
}

int16_t TargetsFakePostScript(ImageCodecContext* c) { return TargetsWrite(c, "%!PS-Adobe-3.0 EPSF-3.0\nimage\n"); }
int16_t TargetsFakeTiff(ImageCodecContext* c) { return TargetsWrite(c, std::string("II*\0preview-bytes", 17)); }
int16_t TargetsRowsDone(ImageCodecContext*) { return kCodecRowsDone; }

// A DCS writer: the composite into the main file, a letter into each plate.
std::vector<uint32_t> g_targetsDcsPasses;
bool g_targetsDcsFails = false;

int16_t TargetsFakeDcs(ImageCodecContext* c)
{
    g_targetsDcsPasses.push_back(c->options);
    static constexpr char kLetters[] = "CMYK";
    for (int plate = 0; plate < 4; ++plate) {
        const HFILE file = GetSavePlateFile(plate);
        if (file == HFILE_ERROR || _lwrite(file, &kLetters[plate], 1) != 1)
            return kStatusWriteFailed;
    }
    if (g_targetsDcsFails)
        return kStatusWriteFailed;
    return TargetsWrite(c, "%!PS-Adobe-3.0 EPSF-3.0 DCS\n");
}

class SaveTargetsTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        g_targetsRealBmp = GetCodecWriter(kFileTypeBmp);
        ASSERT_NE(g_targetsRealBmp, nullptr);
        g_targetsLog = TargetsWriterLog{};
        g_targetsLog.folder = Folder();
        image_.reset(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 5, 3, vl::test::PatternBytes(45, 3)));
        ASSERT_NE(image_, nullptr);
    }
    void TearDown() override
    {
        InstallCodecFrame();
        image_.reset();
        CodecEngineTest::TearDown();
    }
    std::string Folder() const
    {
        const std::string any = Path("x");
        return any.substr(0, any.size() - 1);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The image as if read from `path`: titled, changed, with options.
    void TitleImage(const std::string& path)
    {
        std::snprintf(image_->path, sizeof image_->path, "%s", path.c_str());
        image_->fileType = kFileTypeTiff;
        image_->formatOptions = 0; // BMP options are transfer flags of the writer
        image_->changed = 1;
        image_->untitledNumber = 0;
    }

    vl::test::TestImage image_;
    CodecBytes old_ = CodecBytes{'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
};

// The new contents go to a temporary file beside the old one, which stays
// as it was until the new one is whole and takes its name, mode and group.
TEST_F(SaveTargetsTest, ReplacingAFileWritesTheNewOneBesideItAndKeepsItsMode)
{
    const std::string own = vl::test::WriteBytes(Path("own.bmp"), old_);
    ASSERT_EQ(::chmod(own.c_str(), 0604), 0);
    struct stat before {};
    ASSERT_EQ(::stat(own.c_str(), &before), 0);
    TitleImage(own);
    CodecCallbackSet noting = *g_targetsRealBmp;
    noting.open = TargetsOpenNoting;
    SetCodecWriter(kFileTypeBmp, &noting);

    EXPECT_EQ(SaveImageAs(image_.get(), kFileTypeBmp, own.c_str(), 5004), 1);
    ASSERT_EQ(g_targetsLog.namesSeen.size(), 2u);
    EXPECT_TRUE(IsTemporaryName(g_targetsLog.namesSeen[0])) << g_targetsLog.namesSeen[0];
    EXPECT_EQ(g_targetsLog.namesSeen[1], "own.bmp");
    EXPECT_EQ(Names(), (std::vector<std::string>{"own.bmp"}));
    struct stat after {};
    ASSERT_EQ(::stat(own.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file took the name
    int16_t status = 0;
    vl::test::TestImage back = vl::test::ReadImageFile(own, &status);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), vl::test::PlanePixels(image_->planes[0]));
    EXPECT_STREQ(image_->path, own.c_str());
    EXPECT_EQ(image_->fileType, kFileTypeBmp);
    EXPECT_EQ(image_->changed, 0);
    EXPECT_TRUE(vl::test::CodecReports().empty());

    // A new file is made as any file the program makes: after the umask.
    const mode_t mask = ::umask(027);
    EXPECT_EQ(SaveImageAs(image_.get(), kFileTypeBmp, Path("new.bmp").c_str(), 5005), 1);
    ::umask(mask);
    struct stat made {};
    ASSERT_EQ(::stat(Path("new.bmp").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0640u);
}

// A save polled after every band stops where the poll says so, as a cancel:
// nothing is reported and no file is left; without a poll it runs whole.
int g_targetsPolls = 0;
int TargetsCancelAtSecondBand() { return ++g_targetsPolls == 2 ? 1 : 0; }

TEST_F(SaveTargetsTest, ASavePolledAfterEachBandStopsWhenThePollSaysSo)
{
    const int width = 300, height = 800;
    vl::test::TestImage tall(
        vl::test::MakeImageWithPixels(24, kImageTypeRgb, width, height, vl::test::PatternBytes(width * height * 3, 7)));
    ASSERT_NE(tall, nullptr);
    tall->formatOptions = 0;
    g_targetsPolls = 0;
    SetCodecSaveBandPoll(TargetsCancelAtSecondBand);
    EXPECT_EQ(SaveImageAs(tall.get(), kFileTypeTiff, Path("stopped.tif").c_str(), 5005), 0);
    SetCodecSaveBandPoll(nullptr);
    EXPECT_EQ(g_targetsPolls, 2);
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(vl::test::CodecReports().empty());

    g_targetsPolls = 0;
    EXPECT_EQ(SaveImageAs(tall.get(), kFileTypeTiff, Path("whole.tif").c_str(), 5005), 1);
    EXPECT_EQ(g_targetsPolls, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"whole.tif"}));
}

TEST_F(SaveTargetsTest, AFailedWritePutsTheReplacedFileBackAndTheImageKeepsItsState)
{
    CodecCallbackSet failing = *g_targetsRealBmp;
    failing.open = TargetsOpenNoting;
    failing.rows = TargetsRowsFailing;
    SetCodecWriter(kFileTypeBmp, &failing);
    // The image's own file, and another existing file (confirmed in the
    // Save dialog): both come back byte for byte.
    for (const char* name : {"own.bmp", "other.bmp"}) {
        vl::test::CodecReports().clear();
        g_targetsLog.namesSeen.clear();
        const std::string own = Path("own.bmp");
        vl::test::WriteBytes(own, old_);
        const std::string target = vl::test::WriteBytes(Path(name), old_);
        TitleImage(own);
        image_->untitledNumber = 0;

        EXPECT_EQ(SaveImageAs(image_.get(), kFileTypeBmp, target.c_str(), 5005), 0) << name;
        EXPECT_EQ(std::count_if(g_targetsLog.namesSeen.begin(), g_targetsLog.namesSeen.end(), IsTemporaryName), 1)
            << name;
        EXPECT_EQ(vl::test::ReadBytes(target), old_) << name;
        EXPECT_STREQ(image_->path, own.c_str());
        EXPECT_EQ(image_->fileType, kFileTypeTiff);
        EXPECT_EQ(image_->formatOptions, 0);
        EXPECT_EQ(image_->changed, 1);
        EXPECT_EQ(vl::test::CodecReports(),
                  (std::vector<std::pair<int16_t, int16_t>>{{kStatusWriteFailed, 0}}));
        for (const std::string& left : Names())
            EXPECT_FALSE(IsTemporaryName(left)) << left;
    }
    // A new file that fails is not left behind.
    EXPECT_EQ(SaveImageAs(image_.get(), kFileTypeBmp, Path("new.bmp").c_str(), 5005), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("new.bmp")));
}

TEST_F(SaveTargetsTest, ATargetThatCannotBeWrittenIsRefusedAndLeftAlone)
{
    const std::string locked = vl::test::WriteBytes(Path("locked.bmp"), old_);
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    vl::test::HeldToFilePermissions held;
    if (!held.Active())
        GTEST_SKIP() << "file permissions cannot be held for this process";
    TitleImage(Path("own.bmp"));
    EXPECT_EQ(SaveImageAs(image_.get(), kFileTypeBmp, locked.c_str(), 5005), 0);
    EXPECT_EQ(vl::test::CodecReports(), (std::vector<std::pair<int16_t, int16_t>>{{kStatusCannotOpenTarget, 0}}));
    EXPECT_EQ(vl::test::ReadBytes(locked), old_);
    EXPECT_EQ(Names(), (std::vector<std::string>{"locked.bmp"}));
    EXPECT_STREQ(image_->path, Path("own.bmp").c_str());
    EXPECT_EQ(image_->changed, 1);
}

TEST_F(SaveTargetsTest, ADcsFileOfFewerThan24BitsIsRefusedBeforeAnyFileIsMade)
{
    vl::test::TestImage grey(vl::test::MakeImageWithPixels(8, kImageTypeGrey, 4, 2, vl::test::PatternBytes(8, 1)));
    ASSERT_NE(grey, nullptr);
    grey->changed = 1;
    EXPECT_EQ(SaveImageAs(grey.get(), kFileTypeDcs, Path("plates.tif").c_str(), 5005), 0);
    EXPECT_EQ(vl::test::CodecReports(), (std::vector<std::pair<int16_t, int16_t>>{{kStatusNotSupported, 0}}));
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(grey->changed, 1);
}

TEST_F(SaveTargetsTest, ADcsSaveMakesItsPlatesAndAFailureLeavesNoneOfThem)
{
    const CodecCallbackSet dcs{TargetsFakeDcs, nullptr, TargetsRowsDone, nullptr, nullptr};
    ASSERT_TRUE(SetCodecWriter(kFileTypeEps, &dcs));
    g_targetsDcsPasses.clear();
    g_targetsDcsFails = false;
    image_->formatOptions = static_cast<int32_t>(kDcsOptionSecondPass);
    ASSERT_EQ(SaveImageAs(image_.get(), kFileTypeDcs, Path("sep.tif").c_str(), 5005), 1);
    // The composite first with no options, then once more with the real ones.
    EXPECT_EQ(g_targetsDcsPasses, (std::vector<uint32_t>{0, kDcsOptionSecondPass}));
    // The plates' extensions take the case of the one they replace.
    EXPECT_EQ(Names(), (std::vector<std::string>{"sep.c", "sep.dcs", "sep.k", "sep.m", "sep.y"}));
    EXPECT_EQ(vl::test::ReadBytes(Path("sep.c")), (CodecBytes{'C', 'C'}));
    EXPECT_STREQ(image_->path, Path("sep.dcs").c_str());

    for (const std::string& name : Names())
        std::filesystem::remove(Path(name));
    g_targetsDcsFails = true;
    image_->formatOptions = 0;
    EXPECT_EQ(SaveImageAs(image_.get(), kFileTypeDcs, Path("sep.tif").c_str(), 5005), 0);
    EXPECT_TRUE(Names().empty());
}

TEST_F(SaveTargetsTest, AnEpsFileWithAPreviewStartsWithTheHeaderThatFindsIt)
{
    const CodecCallbackSet postScript{TargetsFakePostScript, nullptr, TargetsRowsDone, nullptr, nullptr};
    const CodecCallbackSet tiff{TargetsFakeTiff, nullptr, TargetsRowsDone, nullptr, nullptr};
    ASSERT_TRUE(SetCodecWriter(kFileTypeEps, &postScript));
    ASSERT_TRUE(SetCodecWriter(kFileTypeTiff, &tiff));
    image_->formatOptions = static_cast<int32_t>(kEpsOptionPreview);
    ASSERT_EQ(SaveImageAs(image_.get(), kFileTypeEps, Path("page.tif").c_str(), 5005), 1);
    EXPECT_STREQ(image_->path, Path("page.eps").c_str());
    EXPECT_EQ(Names(), (std::vector<std::string>{"page.eps"})); // the preview file is gone

    const CodecBytes file = vl::test::ReadBytes(Path("page.eps"));
    const std::string postScriptPart = "%!PS-Adobe-3.0 EPSF-3.0\nimage\n";
    const std::string preview("II*\0preview-bytes", 17);
    ASSERT_EQ(file.size(), kDosEpsHeaderSize + postScriptPart.size() + preview.size());
    EXPECT_EQ(vl::test::LeAt(file, 0, 4), 0xC6D3D0C5u);
    EXPECT_EQ(vl::test::LeAt(file, 4, 4), kDosEpsHeaderSize);
    EXPECT_EQ(vl::test::LeAt(file, 8, 4), postScriptPart.size());
    EXPECT_EQ(vl::test::LeAt(file, 12, 4), 0u);
    EXPECT_EQ(vl::test::LeAt(file, 16, 4), 0u);
    const uint32_t previewStart = vl::test::LeAt(file, 20, 4);
    EXPECT_EQ(previewStart, kDosEpsHeaderSize + postScriptPart.size());
    EXPECT_EQ(vl::test::LeAt(file, 24, 4), preview.size());
    EXPECT_EQ(vl::test::LeAt(file, 28, 2), 0xFFFFu);
    // The preview was written as TIFF with the image's own options put back after.
    EXPECT_EQ(image_->formatOptions, static_cast<int32_t>(kEpsOptionPreview));
    EXPECT_EQ(image_->fileType, kFileTypeEps);
    EXPECT_EQ(std::string(file.begin() + kDosEpsHeaderSize, file.begin() + previewStart), postScriptPart);
    EXPECT_EQ(std::string(file.begin() + previewStart, file.end()), preview);
}

// A target that is a symbolic link keeps the link: the file it names gets
// the new contents. The name keeps the case of its extension: saving
// "pic.EPS" or "pic.eps" as EPS writes that file, never a second one.
TEST_F(SaveTargetsTest, ALinkIsWrittenThroughAndTheExtensionKeepsItsCase)
{
    std::filesystem::create_directory(Path("real"));
    const std::string real = vl::test::WriteBytes(Path("real/picture.bmp"), old_);
    std::filesystem::create_symlink("real/picture.bmp", Path("link.bmp"));
    TitleImage(Path("link.bmp"));
    ASSERT_EQ(SaveImageAs(image_.get(), kFileTypeBmp, Path("link.bmp").c_str(), 5004), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.bmp")));
    EXPECT_NE(vl::test::ReadBytes(real), old_);
    EXPECT_EQ(vl::test::ReadBytes(real), vl::test::ReadBytes(Path("link.bmp")));
    EXPECT_STREQ(image_->path, Path("link.bmp").c_str());

    const CodecCallbackSet postScript{TargetsFakePostScript, nullptr, TargetsRowsDone, nullptr, nullptr};
    ASSERT_TRUE(SetCodecWriter(kFileTypeEps, &postScript));
    for (const char* name : {"pic.EPS", "pic.eps", "Pic.Eps"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove(Path("real/picture.bmp"));
        for (const std::string& left : Names())
            std::filesystem::remove(Path(left));
        image_->formatOptions = 0;
        ASSERT_EQ(SaveImageAs(image_.get(), kFileTypeEps, Path(name).c_str(), 5005), 1);
        EXPECT_EQ(Names(), std::vector<std::string>{name});
        EXPECT_STREQ(image_->path, Path(name).c_str());
    }
}

// A file that may be written in a folder that may not: the file is written
// in place, its old contents kept in the cache folder meanwhile; a failed
// write puts them back. No copy stays behind either way.
TEST_F(SaveTargetsTest, AFileInAFolderThatMayNotBeWrittenIsWrittenInPlace)
{
    std::filesystem::create_directory(Path("shelf"));
    const std::string target = vl::test::WriteBytes(Path("shelf/in-place.bmp"), old_);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(Path("shelf").c_str(), 0555), 0);
    const std::string copies = vl::platform::CacheFolder() + "saves/";
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failing" : "written");
        CodecCallbackSet writer = *g_targetsRealBmp;
        if (fails)
            writer.rows = TargetsRowsFailing;
        SetCodecWriter(kFileTypeBmp, &writer);
        vl::test::CodecReports().clear();
        TitleImage(target);
        int saved = -1;
        {
            vl::test::HeldToFilePermissions held;
            if (!held.Active()) {
                ::chmod(Path("shelf").c_str(), 0755);
                GTEST_SKIP() << "file permissions cannot be held for this process";
            }
            saved = SaveImageAs(image_.get(), kFileTypeBmp, target.c_str(), 5004);
        }
        if (fails) {
            EXPECT_EQ(saved, 0);
            EXPECT_EQ(vl::test::ReadBytes(target), old_);
            EXPECT_EQ(vl::test::CodecReports(), (std::vector<std::pair<int16_t, int16_t>>{{kStatusWriteFailed, 0}}));
        } else {
            EXPECT_EQ(saved, 1);
            int16_t status = 0;
            vl::test::TestImage back = vl::test::ReadImageFile(target, &status);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), vl::test::PlanePixels(image_->planes[0]));
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copies), std::filesystem::directory_iterator()),
                  0);
    }
    ::chmod(Path("shelf").c_str(), 0755);
}

// The preview of an EPS file is scratch that is joined into the file and
// dropped: where the target's folder has no room for it (a folder that may
// not be written, holding a file that may; a folder or a file that may not
// be written under the preview's name), the preview is made elsewhere and
// the file is written whole, leaving the folder as it was.
TEST_F(SaveTargetsTest, AnEpsPreviewNeedsNoRoomInTheTargetsFolder)
{
    const CodecCallbackSet postScript{TargetsFakePostScript, nullptr, TargetsRowsDone, nullptr, nullptr};
    const CodecCallbackSet tiff{TargetsFakeTiff, nullptr, TargetsRowsDone, nullptr, nullptr};
    const std::string postScriptPart = "%!PS-Adobe-3.0 EPSF-3.0\nimage\n";
    const std::string preview("II*\0preview-bytes", 17);
    struct Case {
        const char* name;
        bool lockedFolder; // the folder may not be written, its file may
        bool previewFolder; // a folder has the preview's name
        bool previewLocked; // a file that may not be written has the preview's name
    };
    const Case cases[] = {
        {"a folder that may not be written", true, false, false},
        {"a folder under the preview's name", false, true, false},
        {"a locked file under the preview's name", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shelf = Path(std::string("shelf-") + (c.lockedFolder ? "l" : c.previewFolder ? "f" : "p"));
        std::filesystem::create_directory(shelf);
        const std::string target = vl::test::WriteBytes(shelf + "/page.eps", old_);
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        if (c.previewFolder)
            std::filesystem::create_directory(shelf + "/page.pvw");
        if (c.previewLocked) {
            vl::test::WriteBytes(shelf + "/page.pvw", old_);
            ASSERT_EQ(::chmod((shelf + "/page.pvw").c_str(), 0444), 0);
        }
        if (c.lockedFolder) {
            ASSERT_EQ(::chmod(shelf.c_str(), 0555), 0);
        }
        std::vector<std::string> before;
        for (const auto& entry : std::filesystem::directory_iterator(shelf))
            before.push_back(entry.path().filename().string());
        std::sort(before.begin(), before.end());

        ASSERT_TRUE(SetCodecWriter(kFileTypeEps, &postScript));
        ASSERT_TRUE(SetCodecWriter(kFileTypeTiff, &tiff));
        vl::test::CodecReports().clear();
        TitleImage(target);
        image_->fileType = kFileTypeEps;
        image_->formatOptions = static_cast<int32_t>(kEpsOptionPreview);
        int saved = -1;
        {
            vl::test::HeldToFilePermissions held;
            if (!held.Active()) {
                ::chmod(shelf.c_str(), 0755);
                GTEST_SKIP() << "file permissions cannot be held for this process";
            }
            saved = SaveImageAs(image_.get(), kFileTypeEps, target.c_str(), 5004);
        }
        ::chmod(shelf.c_str(), 0755);
        InstallCodecFrame();
        EXPECT_EQ(saved, 1);
        EXPECT_TRUE(vl::test::CodecReports().empty());
        const CodecBytes file = vl::test::ReadBytes(target);
        ASSERT_EQ(file.size(), kDosEpsHeaderSize + postScriptPart.size() + preview.size());
        EXPECT_EQ(vl::test::LeAt(file, 0, 4), 0xC6D3D0C5u);
        EXPECT_EQ(vl::test::LeAt(file, 8, 4), postScriptPart.size());
        EXPECT_EQ(vl::test::LeAt(file, 20, 4), kDosEpsHeaderSize + postScriptPart.size());
        EXPECT_EQ(vl::test::LeAt(file, 24, 4), preview.size());
        EXPECT_EQ(std::string(file.end() - static_cast<long>(preview.size()), file.end()), preview);
        // Nothing was added to the folder, and what had the preview's name
        // is as it was.
        std::vector<std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(shelf))
            after.push_back(entry.path().filename().string());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
        if (c.previewFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(shelf + "/page.pvw"));
        }
        if (c.previewLocked) {
            EXPECT_EQ(vl::test::ReadBytes(shelf + "/page.pvw"), old_);
        }
    }
    // No scratch is left where the previews were made.
    const std::string cache = vl::platform::CacheFolder();
    if (std::filesystem::exists(cache)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cache))
            EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
}

// A name longer than a path may be is refused with its message, never cut
// to another name; nothing is written.
TEST_F(SaveTargetsTest, AnOverLongNameIsRefused)
{
    TitleImage(Path("own.bmp"));
    const std::string longName = Path(std::string(300, 'n') + ".bmp");
    EXPECT_EQ(SaveImageAs(image_.get(), kFileTypeBmp, longName.c_str(), 5005), 0);
    EXPECT_EQ(vl::test::CodecReports(), (std::vector<std::pair<int16_t, int16_t>>{{kStatusNameTooLong, 0}}));
    EXPECT_TRUE(Names().empty());
    EXPECT_STREQ(image_->path, Path("own.bmp").c_str());
    EXPECT_EQ(image_->changed, 1);
}

// A name the folder and the path can hold is written, however near it comes
// to the longest name a folder keeps: the temporary file of the save has a
// short name of its own.
TEST_F(SaveTargetsTest, ALongNameThatFitsIsWritten)
{
    vl::test::TempFolder shortFolder("t", "/tmp/");
    ASSERT_TRUE(shortFolder.Made());
    const size_t room = sizeof image_->path - 1 - shortFolder.Path("").size() - 4;
    ASSERT_GE(room, 240u) << "the temporary folder's path is too long for this test";
    for (size_t length : {240u, 250u}) {
        if (length > room || length + 4 > NAME_MAX)
            continue;
        SCOPED_TRACE(length);
        TitleImage(Path("own.bmp"));
        vl::test::CodecReports().clear();
        const std::string target = shortFolder.Path(std::string(length, 'n') + ".bmp");
        EXPECT_EQ(SaveImageAs(image_.get(), kFileTypeBmp, target.c_str(), 5005), 1);
        EXPECT_TRUE(vl::test::CodecReports().empty());
        EXPECT_STREQ(image_->path, target.c_str());
        int16_t status = 0;
        vl::test::TestImage back = vl::test::ReadImageFile(target, &status);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), vl::test::PlanePixels(image_->planes[0]));
    }
}

// A save killed at any point (SIGKILL: no clean-up runs) leaves the old
// bytes or the new bytes under the name, never a cut file; the next start
// (RecoverInterruptedSaves) leaves no stray file behind, and a file written
// in place gets its old bytes back.
void KillAt(vl::platform::SaveStep) { ::raise(SIGKILL); }
// The BMP writer's rows, ending the process once half the picture is written.
int16_t KillHalfway(ImageCodecContext* c)
{
    const int16_t status = g_targetsRealBmp->rows(c);
    if (c->bandStart + c->bandRows >= c->image.height / 2)
        ::raise(SIGKILL);
    return status;
}

TEST_F(SaveTargetsTest, ASaveKilledAtAnyPointLeavesTheOldOrTheNewFile)
{
    const int width = 1200;
    const int height = 900;
    vl::test::TestImage large(vl::test::MakeImageWithPixels(
        24, kImageTypeRgb, width, height, vl::test::PatternBytes(static_cast<size_t>(width) * height * 3, 11)));
    ASSERT_NE(large, nullptr);
    // The new bytes, as a save that runs to its end writes them.
    ASSERT_EQ(SaveImageAs(large.get(), kFileTypeBmp, Path("reference.bmp").c_str(), 5005), 1);
    const CodecBytes fresh = vl::test::ReadBytes(Path("reference.bmp"));
    std::filesystem::remove(Path("reference.bmp"));
    const CodecBytes old = vl::test::PatternBytes(fresh.size() / 2, 5);
    const std::string copies = vl::platform::CacheFolder() + "saves/";

    enum Point { AtStart, Halfway, Flushed, Renamed };
    for (const bool inPlace : {false, true}) {
        for (const Point point : {AtStart, Halfway, Flushed, Renamed}) {
            SCOPED_TRACE(std::string(inPlace ? "in place, " : "") + "point " + std::to_string(point));
            std::filesystem::create_directories(Path("pictures"));
            ::chmod(Path("pictures").c_str(), 0755);
            const std::string target = vl::test::WriteBytes(Path("pictures/photo.bmp"), old);
            if (inPlace) {
                ASSERT_EQ(::chmod(Path("pictures").c_str(), 0555), 0);
            }
            const pid_t child = ::fork();
            if (child == 0) {
                vl::test::HeldToFilePermissions held;
                if (inPlace && !held.Active())
                    ::_exit(3);
                CodecCallbackSet killing = *g_targetsRealBmp;
                killing.rows = KillHalfway;
                if (point == Halfway)
                    SetCodecWriter(kFileTypeBmp, &killing);
                else
                    vl::platform::SetSaveStepHook(KillAt);
                if (point == Flushed || point == Renamed) {
                    static Point wanted;
                    wanted = point;
                    vl::platform::SetSaveStepHook([](vl::platform::SaveStep step) {
                        if ((wanted == Flushed && step == vl::platform::SaveStep::Flushed) ||
                            (wanted == Renamed && step == vl::platform::SaveStep::Renamed))
                            ::raise(SIGKILL);
                    });
                }
                SaveImageAs(large.get(), kFileTypeBmp, target.c_str(), 5004);
                ::_exit(2); // not killed: the point was never reached
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
                ::chmod(Path("pictures").c_str(), 0755);
                GTEST_SKIP() << "file permissions cannot be held for this process";
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

            // Written in place, the file may be cut until the next start.
            const CodecBytes left = vl::test::ReadBytes(target);
            if (!inPlace) {
                EXPECT_TRUE(left == old || left == fresh) << left.size() << " bytes";
            }
            vl::platform::RecoverInterruptedSaves();
            const CodecBytes recovered = vl::test::ReadBytes(target);
            if (inPlace && point != Renamed) {
                EXPECT_TRUE(recovered == old);
            } else {
                EXPECT_TRUE(recovered == old || recovered == fresh);
            }
            if (!inPlace) {
                EXPECT_EQ(point == Renamed ? fresh : old, recovered);
            }
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(Path("pictures")))
                names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"photo.bmp"});
            EXPECT_EQ(
                std::distance(std::filesystem::directory_iterator(copies), std::filesystem::directory_iterator()), 0);
            ::chmod(Path("pictures").c_str(), 0755);
            std::filesystem::remove_all(Path("pictures"));
        }
    }
}

} // namespace
