// The files around a save: the file replaced is kept aside until the new
// one is complete and comes back when the writer fails (also when it is not
// the image's own file), an unwritable target is refused untouched, a DCS
// file of too few colours is refused before any file is made, and an EPS
// file with a preview carries the DOS EPS header that points at it.
#include "formats/save/SaveTargets.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/save/SaveOptionBits.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "platform/testsupport/FileAccess.h"
#include "services/Status.h"

namespace {

using vl::test::CodecBytes;

// What the writers below saw while they ran.
struct TargetsWriterLog {
    std::vector<std::string> backupsSeen;
    std::string folder;
};
TargetsWriterLog g_targetsLog;

const CodecCallbackSet* g_targetsRealBmp = nullptr;

int16_t TargetsNoteBackups(ImageCodecContext*)
{
    for (const auto& entry : std::filesystem::directory_iterator(g_targetsLog.folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("imgw", 0) == 0)
            g_targetsLog.backupsSeen.push_back(name);
    }
    return 0;
}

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

TEST_F(SaveTargetsTest, ReplacingAFileKeepsItAsideUntilTheNewOneIsComplete)
{
    // The own file, with imgw0000.tmp already taken by another file.
    const std::string own = vl::test::WriteBytes(Path("own.bmp"), old_);
    vl::test::WriteBytes(Path("imgw0000.tmp"), CodecBytes{'x'});
    TitleImage(own);
    CodecCallbackSet noting = *g_targetsRealBmp;
    noting.open = TargetsOpenNoting;
    SetCodecWriter(kFileTypeBmp, &noting);

    EXPECT_EQ(SaveImageAs(image_.get(), kFileTypeBmp, own.c_str(), 5004), 1);
    std::sort(g_targetsLog.backupsSeen.begin(), g_targetsLog.backupsSeen.end());
    EXPECT_EQ(g_targetsLog.backupsSeen, (std::vector<std::string>{"imgw0000.tmp", "imgw0001.tmp"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"imgw0000.tmp", "own.bmp"}));
    EXPECT_EQ(vl::test::ReadBytes(Path("imgw0000.tmp")), CodecBytes{'x'}); // never replaced
    int16_t status = 0;
    vl::test::TestImage back = vl::test::ReadImageFile(own, &status);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), vl::test::PlanePixels(image_->planes[0]));
    EXPECT_STREQ(image_->path, own.c_str());
    EXPECT_EQ(image_->fileType, kFileTypeBmp);
    EXPECT_EQ(image_->changed, 0);
    EXPECT_TRUE(vl::test::CodecReports().empty());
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
        g_targetsLog.backupsSeen.clear();
        const std::string own = Path("own.bmp");
        vl::test::WriteBytes(own, old_);
        const std::string target = vl::test::WriteBytes(Path(name), old_);
        TitleImage(own);
        image_->untitledNumber = 0;

        EXPECT_EQ(SaveImageAs(image_.get(), kFileTypeBmp, target.c_str(), 5005), 0) << name;
        EXPECT_EQ(g_targetsLog.backupsSeen, (std::vector<std::string>{"imgw0000.tmp"})) << name;
        EXPECT_EQ(vl::test::ReadBytes(target), old_) << name;
        EXPECT_STREQ(image_->path, own.c_str());
        EXPECT_EQ(image_->fileType, kFileTypeTiff);
        EXPECT_EQ(image_->formatOptions, 0);
        EXPECT_EQ(image_->changed, 1);
        EXPECT_EQ(vl::test::CodecReports(),
                  (std::vector<std::pair<int16_t, int16_t>>{{kStatusWriteFailed, 0}}));
        for (const std::string& left : Names())
            EXPECT_NE(left.rfind("imgw", 0), 0u) << left;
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
    EXPECT_EQ(Names(), (std::vector<std::string>{"sep.C", "sep.DCS", "sep.K", "sep.M", "sep.Y"}));
    EXPECT_EQ(vl::test::ReadBytes(Path("sep.C")), (CodecBytes{'C', 'C'}));
    EXPECT_STREQ(image_->path, Path("sep.DCS").c_str());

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
    EXPECT_STREQ(image_->path, Path("page.EPS").c_str());
    EXPECT_EQ(Names(), (std::vector<std::string>{"page.EPS"})); // the preview file is gone

    const CodecBytes file = vl::test::ReadBytes(Path("page.EPS"));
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

} // namespace
