// Sound annotations: recorded through the sound calls into the sound area
// with their length written at once, refused above 256 KB with a message,
// played back as exactly the stored bytes, and nothing of it without a
// sound output or a sound area.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/tests/CatalogTestSupport.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"

namespace {

using vl::test::CodecBytes;
using vl::test::ReadBytes;
using vl::test::WalkCatalog;
using vl::test::WriteBytes;

// What the recorder answers and the file it leaves; what was played.
int g_recorderAnswer = IDOK;
int g_recorderRuns = 0;
std::string g_recording;
std::vector<CodecBytes> g_played;

int Record(std::string* path)
{
    ++g_recorderRuns;
    *path = g_recording;
    return g_recorderAnswer;
}

void Play(const uint8_t* bytes, size_t size) { g_played.emplace_back(bytes, bytes + size); }

class CatalogSoundTest : public vl::test::CatalogTest {
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        g_recorderAnswer = IDOK;
        g_recorderRuns = 0;
        g_played.clear();
        static const CatalogSoundCalls calls{Play, Record};
        SetCatalogSoundCalls(&calls);
    }
    // A recording of `bytes` bytes, each its index.
    void Recorded(size_t bytes)
    {
        CodecBytes wave(bytes);
        for (size_t i = 0; i < bytes; ++i)
            wave[i] = static_cast<uint8_t>(i * 13);
        g_recording = WriteBytes(Path("recorded.wav"), wave);
    }
};

TEST_F(CatalogSoundTest, RecordingsUpTo256KBAreStoredAtOnceAndLongerOnesRefused)
{
    const std::string path = Path("voice.col");
    CatalogFile catalog;
    ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
    vl::platform::test::UiDriver ui;
    const vl::test::ScopedSoundOutput output;
    std::vector<std::string> messages;
    ui.SetResponder([&](HWND modal) {
        char text[256] = {};
        GetDlgItemText(modal, kMessageBoxTextId, text, sizeof text);
        messages.push_back(text);
        ui.Press(VK_RETURN);
        return true;
    });

    Recorded(262144);
    ASSERT_EQ(catalog.LoadSoundAnnotation(), 1);
    EXPECT_EQ(catalog.GetSoundLength(), 262144);
    EXPECT_FALSE(std::filesystem::exists(g_recording));
    // The length went into the header with the bytes; a fresh reader sees both.
    EXPECT_EQ(WalkCatalog(path).Field("sound_length"), 262144);
    const CodecBytes stored = ReadBytes(path);
    const CodecBytes wave(stored.begin() + kCatalogSoundAreaOffset, stored.begin() + kCatalogSoundAreaOffset + 262144);
    EXPECT_EQ(wave[1000], static_cast<uint8_t>(1000 * 13));
    EXPECT_EQ(stored[kCatalogEndMarkOffset], kCatalogEndMark);
    EXPECT_TRUE(messages.empty());

    Recorded(262145);
    ASSERT_EQ(catalog.LoadSoundAnnotation(), 1);
    EXPECT_EQ(messages, std::vector<std::string>{"Sound annotations must be less than 256K."});
    EXPECT_EQ(catalog.GetSoundLength(), 262144);
    EXPECT_EQ(ReadBytes(path), stored);
    EXPECT_FALSE(std::filesystem::exists(g_recording));

    // Cancelled: nothing changes.
    Recorded(10);
    g_recorderAnswer = IDCANCEL;
    EXPECT_EQ(catalog.LoadSoundAnnotation(), 1);
    EXPECT_EQ(ReadBytes(path), stored);
    EXPECT_EQ(g_recorderRuns, 3);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(CatalogSoundTest, PlayingHandsOverExactlyTheStoredBytes)
{
    const std::string path = Fixture("sample", "sample.col");
    const CodecBytes file = ReadBytes(path);
    const int64_t length = WalkCatalog(path).Field("sound_length");
    const CodecBytes expected(file.begin() + kCatalogSoundAreaOffset,
                              file.begin() + kCatalogSoundAreaOffset + length);

    CatalogFile catalog;
    ASSERT_TRUE(LoadAt(catalog, path, 1));
    // Without a sound output there is nothing to play.
    EXPECT_EQ(catalog.HasSoundAnnotation(), 0);
    EXPECT_EQ(catalog.PlaySoundAnnotation(), 0);
    EXPECT_EQ(catalog.LoadSoundAnnotation(), 0);
    EXPECT_EQ(g_recorderRuns, 0);

    const vl::test::ScopedSoundOutput output;
    EXPECT_EQ(catalog.HasSoundAnnotation(), 1);
    EXPECT_EQ(catalog.PlaySoundAnnotation(), 1);
    ASSERT_EQ(g_played.size(), 1u);
    EXPECT_EQ(g_played[0], expected);
    EXPECT_EQ(g_played[0].size(), 3044u);

    // Without calls installed nothing plays, and recording cancels.
    SetCatalogSoundCalls(nullptr);
    EXPECT_EQ(catalog.PlaySoundAnnotation(), 1);
    EXPECT_EQ(catalog.LoadSoundAnnotation(), 1);
    EXPECT_EQ(g_played.size(), 1u);
    EXPECT_EQ(ReadBytes(path), file);

    // A file without a sound area takes no annotation.
    const std::string old = Fixture("old-layout", "old.cat");
    const CodecBytes oldBytes = ReadBytes(old);
    CatalogFile before;
    ASSERT_TRUE(LoadAt(before, old));
    static const CatalogSoundCalls calls{Play, Record};
    SetCatalogSoundCalls(&calls);
    Recorded(100);
    EXPECT_EQ(before.HasSoundAnnotation(), 0);
    EXPECT_EQ(before.LoadSoundAnnotation(), 0);
    EXPECT_EQ(g_recorderRuns, 0);
    // Its other changes keep its layout.
    before.SetDescription(DynString("Still old"));
    std::unique_ptr<MediaFile> entry = Entry("/old/new.bmp");
    ASSERT_EQ(before.AddFile(entry.get(), nullptr, 0), 1);
    EXPECT_EQ(std::filesystem::file_size(old), oldBytes.size() + kCatalogSlotBytes);
    const vl::test::WalkedCatalog walked = WalkCatalog(old);
    EXPECT_TRUE(walked.problems.empty());
    EXPECT_EQ(walked.Field("sound_offset"), 0);
    EXPECT_EQ(walked.description, "Still old");
    EXPECT_EQ(walked.chain.size(), 2u);
}

} // namespace
