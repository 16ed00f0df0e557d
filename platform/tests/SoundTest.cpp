// PlaySound over the silent device: WAV files made by sox play with their
// own rate, channels and length; a synchronous sound holds the caller for
// its length on the layer clock; damaged files are refused.
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Clock.h"
#include "platform/win/Presenter.h"
#include "platform/win/Sound.h"
#include "platform/win/WaveFile.h"

#include <cstdlib>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The shell's exit status is the answer, and its output is thrown away so a missing sox leaves no
// noise in the test log.
bool SoundHaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// A WAV file of our own, chunk by chunk, for the damaged cases.
std::string SoundLe32(uint32_t v)
{
    // Low byte first whatever the host's byte order: 8000 is 0x1F40 and becomes 40 1F 00 00.
    return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                       static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
}
std::string SoundLe16(uint16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

// Builds a format chunk with a 16-byte body. The block size and byte rate are derived from the
// arguments: two channels of 16 bits at 8000 give 4 bytes a frame and 32000 bytes a second. The
// arguments are not checked, so the refusal cases can pass zero channels or twelve bits and still
// get a chunk of the right size.
std::string SoundFormatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    const uint16_t align = static_cast<uint16_t>(channels * (bits / 8));
    return "fmt " + SoundLe32(16) + SoundLe16(tag) + SoundLe16(channels) + SoundLe32(rate) + SoundLe32(rate * align) +
           SoundLe16(align) + SoundLe16(bits);
}

// The extensible form: the format word moves into a sub-format identifier.
std::string SoundExtensibleChunk(uint16_t kind)
{
    // Drops the 8 bytes of chunk name and length, leaving the 16-byte body to be extended.
    const std::string base = SoundFormatChunk(0xFFFE, 1, 8000, 16).substr(8);
    // The length is given because the text begins with zero bytes; without it the string would end
    // up empty.
    const std::string tail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // The 22 counts the bytes that follow it: 2 + 4 + 2 + 14. With the 16-byte base and the 2-byte
    // count itself the body comes to 40 bytes.
    const std::string body = base + SoundLe16(22) + SoundLe16(16) + SoundLe32(4) + SoundLe16(kind) + tail;
    return "fmt " + SoundLe32(static_cast<uint32_t>(body.size())) + body;
}

// The RIFF length leaves out its own 8-byte header but counts the four letters of WAVE, hence the
// + 4. A 24-byte format chunk and a 408-byte data chunk give 436 in a file of 444 bytes.
std::string SoundRiff(const std::string& chunks) { return "RIFF" + SoundLe32(static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks; }

// Adds no pad byte, so samples of an odd length would need one from the caller.
std::string SoundDataChunk(const std::string& samples)
{
    return "data" + SoundLe32(static_cast<uint32_t>(samples.size())) + samples;
}

// Runs each test on a manual clock with an empty list of sound requests. The clock and the list
// belong to the whole process, so both are set up before a test and tidied after it.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.Made());
        vl::platform::ClearSilentSoundRequests();
        // Has to be read before the next line changes the clock; TearDown goes back to the real
        // clock only if that was the one in use.
        wasManual_ = vl::platform::IsManualClock();
        vl::platform::UseManualClock(1000);
    }
    void TearDown() override
    {
        vl::platform::ClearSilentSoundRequests();
        if (!wasManual_)
            vl::platform::UseRealClock();
    }

    vl::test::TempFolder temp_;
    bool wasManual_ = false;
};

TEST_F(SoundTest, SoxFilesPlayWithTheirRateChannelsAndLength)
{
    if (!SoundHaveSox())
        GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* name;
        uint32_t rate;
        uint16_t channels;
        uint16_t bits;
        // The same length twice, as text for sox and as the number expected back, so the two must
        // be changed together.
        const char* seconds;
        uint32_t lengthMs;
    };
    // The stereo row is not a whole number of frames: 22050 * 250 / 1000 is 5512.5, and the
    // integer division below expects 5512. Those frames last slightly under 250 ms, yet 250 is
    // expected, so a length cut down to whole milliseconds would fail here.
    const Case cases[] = {
        {"mono8.wav", 8000, 1, 8, "0.125", 125},
        {"stereo16.wav", 22050, 2, 16, "0.25", 250},
        {"mono24.wav", 44100, 1, 24, "0.5", 500},
        {"quad32.wav", 48000, 4, 32, "0.1", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp_.Path(c.name);
        const std::string command = "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                                    " -b " + std::to_string(c.bits) + " -e signed-integer '" + path + "' synth " +
                                    c.seconds + " sine 440 2>/dev/null";
        // This command repeats the rate, channels and length of the mono8 row as literals, so a
        // change to that row must be made here too.
        if (c.bits == 8) // eight-bit WAV samples are unsigned
            ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -b 8 -e unsigned-integer '" + path + "' synth 0.125 sine 440 2>/dev/null").c_str()), 0);
        else
            ASSERT_EQ(std::system(command.c_str()), 0);

        const DWORD before = GetTickCount();
        EXPECT_TRUE(PlaySound(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NOWAIT));
        // An asynchronous sound does not hold the caller.
        EXPECT_EQ(GetTickCount(), before);
        // Without SND_ASYNC the call moves the manual clock on by the sound's length. That clock
        // does not run by itself, so the difference can be compared exactly, and it also shows
        // that the asynchronous call added nothing.
        EXPECT_TRUE(PlaySound(path.c_str(), nullptr, SND_FILENAME | SND_NOWAIT));
        EXPECT_EQ(GetTickCount() - before, c.lengthMs);

        const auto& requests = vl::platform::SilentSoundRequests();
        // Two calls, two requests, in call order: the asynchronous one first.
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& request : requests) {
            EXPECT_EQ(request.path, path);
            EXPECT_EQ(request.sampleRate, c.rate);
            EXPECT_EQ(request.channels, c.channels);
            EXPECT_EQ(request.bitsPerSample, c.bits);
            EXPECT_EQ(request.lengthMs, c.lengthMs);
        }
        EXPECT_TRUE(requests[0].asynchronous);
        EXPECT_FALSE(requests[1].asynchronous);

        // sox's own count of samples agrees with ours.
        vl::platform::WaveSound wave;
        ASSERT_TRUE(vl::platform::ReadWaveFile(path, &wave));
        EXPECT_EQ(wave.FrameCount(), static_cast<uint64_t>(c.rate) * c.lengthMs / 1000);
        // The next row expects to find only its own two requests.
        vl::platform::ClearSilentSoundRequests();
    }
}

TEST_F(SoundTest, MissingTruncatedAndHostileFilesAreRefused)
{
    const std::string samples(400, '\x10');
    const std::string good = SoundRiff(SoundFormatChunk(1, 1, 8000, 16) + SoundDataChunk(samples));
    vl::platform::WaveSound wave;
    ASSERT_TRUE(vl::platform::ParseWave(reinterpret_cast<const BYTE*>(good.data()), good.size(), &wave));
    // 400 bytes of 16-bit mono are 200 frames, which at 8000 a second last 25 ms.
    EXPECT_EQ(wave.FrameCount(), 200u);
    EXPECT_EQ(wave.LengthMs(), 25u);

    // Every shorter prefix is a truncated file.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(vl::platform::ParseWave(reinterpret_cast<const BYTE*>(good.data()), n, &wave)) << n;
        // The good parse above left samples in wave, so the first round also proves that a refused
        // parse empties its result.
        EXPECT_TRUE(wave.samples.empty());
    }

    struct Case {
        const char* what;
        std::string bytes;
    };
    // Only the data length is false here: the RIFF length is computed from the real bytes. A
    // reader that added a header size to 0xFFFFFFFF in 32 bits would wrap round to a small number
    // and miss it.
    std::string hugeData = SoundRiff(SoundFormatChunk(1, 1, 8000, 16) + "data" + SoundLe32(0xFFFFFFFFu) + samples);
    std::string riffPastEnd = good;
    // Offset 4 is the RIFF length, so the chunks inside stay valid and the outer length alone must
    // cause the refusal.
    riffPastEnd.replace(4, 4, SoundLe32(0xFFFFFFF0u));
    // Several rows sit beside an accepted form. 32-bit integer samples play in the sox test, so
    // the floating point row must fail on its format word, and the extensible row with kind 3
    // differs only in that word from the one accepted at the end.
    const Case cases[] = {
        {"not RIFF", "RIFX" + good.substr(4)},
        {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
        {"floating point", SoundRiff(SoundFormatChunk(3, 1, 8000, 32) + SoundDataChunk(samples))},
        {"extensible floating point", SoundRiff(SoundExtensibleChunk(3) + SoundDataChunk(samples))},
        {"extensible without its identifier", SoundRiff(SoundFormatChunk(0xFFFE, 1, 8000, 16) + SoundDataChunk(samples))},
        {"no channels", SoundRiff(SoundFormatChunk(1, 0, 8000, 16) + SoundDataChunk(samples))},
        {"too many channels", SoundRiff(SoundFormatChunk(1, 9, 8000, 16) + SoundDataChunk(samples))},
        {"rate zero", SoundRiff(SoundFormatChunk(1, 1, 0, 16) + SoundDataChunk(samples))},
        {"rate of one", SoundRiff(SoundFormatChunk(1, 1, 1, 16) + SoundDataChunk(samples))},
        {"rate just below a thousand", SoundRiff(SoundFormatChunk(1, 1, 999, 16) + SoundDataChunk(samples))},
        {"rate absurd", SoundRiff(SoundFormatChunk(1, 1, 0xFFFFFFFFu, 16) + SoundDataChunk(samples))},
        {"twelve bits", SoundRiff(SoundFormatChunk(1, 1, 8000, 12) + SoundDataChunk(samples))},
        {"data before format", SoundRiff(SoundDataChunk(samples) + SoundFormatChunk(1, 1, 8000, 16))},
        {"no data", SoundRiff(SoundFormatChunk(1, 1, 8000, 16))},
        {"short format chunk", SoundRiff("fmt " + SoundLe32(4) + SoundLe16(1) + SoundLe16(1) + SoundDataChunk(samples))},
        {"data length past the end", hugeData},
        {"RIFF length past the end", riffPastEnd},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(vl::platform::ParseWave(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size(), &wave))
            << c.what;
        // The same bytes go through PlaySound as a file, so the parser's refusal must also reach
        // the caller's return value.
        const std::string path = temp_.Write("bad.wav", c.bytes);
        EXPECT_FALSE(PlaySound(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NOWAIT)) << c.what;
    }
    EXPECT_FALSE(PlaySound(temp_.Path("none.wav").c_str(), nullptr, SND_FILENAME | SND_NOWAIT));
    // A refused sound must leave no request behind, not even one that fails later.
    EXPECT_TRUE(vl::platform::SilentSoundRequests().empty());

    // An odd chunk before the samples is skipped with its pad byte; a
    // partial frame at the end is dropped.
    const std::string padded = SoundRiff(SoundFormatChunk(1, 2, 8000, 16) + "LIST" + SoundLe32(3) + "abc" + '\0' +
                                         SoundDataChunk(samples + "xy"));
    // The LIST body of 3 bytes takes a pad byte, so the data chunk starts at an even offset. A
    // stereo 16-bit frame is 4 bytes: 402 bytes make 100 frames, and the 2 left over are not kept
    // in samples either.
    ASSERT_TRUE(vl::platform::ParseWave(reinterpret_cast<const BYTE*>(padded.data()), padded.size(), &wave));
    EXPECT_EQ(wave.FrameCount(), 100u);
    EXPECT_EQ(wave.samples.size(), 400u);

    const std::string extensible = SoundRiff(SoundExtensibleChunk(1) + SoundDataChunk(samples));
    ASSERT_TRUE(vl::platform::ParseWave(reinterpret_cast<const BYTE*>(extensible.data()), extensible.size(), &wave));
    EXPECT_EQ(wave.FrameCount(), 200u);
}

} // namespace

namespace {

// Claims to have started any sound without playing it; the device count needs only that a device
// exists.
class SoundTestDevice : public vl::platform::SoundDevice {
public:
    bool Start(const vl::platform::WaveSound&) override { return true; }
};

class SoundTestPresenter : public vl::platform::Presenter {
public:
    void WaitEvents(int) override {}
    // The device is a member, so the pointer is good only while this presenter lives.
    vl::platform::SoundDevice* Sound() override { return &device_; }

private:
    SoundTestDevice device_;
};

TEST(WaveOutput, OnlyADisplayWithSoundCountsAsAWaveDevice)
{
    EXPECT_EQ(waveOutGetNumDevs(), 0u); // the headless presenter: the silent device only
    // Ownership passes to the platform layer, and the count must follow the new presenter at once.
    vl::platform::SetPresenter(std::make_unique<SoundTestPresenter>());
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    // Puts the headless state back for later tests in the process. The checks above are EXPECT,
    // not ASSERT, so a failure still reaches this line.
    vl::platform::SetPresenter(nullptr);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
}

} // namespace
