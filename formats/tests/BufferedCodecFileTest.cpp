/*
 * Checks the buffered byte stream that codecs read and write through, whose state lives in the
 * global g_codecFile. Writing tests run a lambda inside WriteThroughCodecFile, which returns the
 * bytes that reached the file, or inside WriteToFullDevice to see failures. Reading tests keep a
 * CodecReadFile or a memory source alive while they read. Because the state is shared, the buffer
 * must be begun before use and ended afterwards, and flags such as translate must be put back.
 */
#include "formats/streams/BufferedCodecFile.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"

#include <gtest/gtest.h>

namespace {

using vl::test::Bytes;

// A file of the given bytes opened for reading through the codec buffer.
class CodecReadFile {
public:
    // Opens the file, begins the buffer and then attaches the file to it. The folder is made first
    // because the file lives in it.
    explicit CodecReadFile(const Bytes& bytes) : temp_("vlcodecread.")
    {
        const std::string path = temp_.Write("in.bin", vl::test::ToString(bytes));
        file_ = _lopen(path.c_str(), OF_READ);
        BeginCodecBuffer();
        StartCodecRead(file_);
    }
    ~CodecReadFile()
    {
        EndCodecBuffer();
        // The flag is global and would otherwise reverse the bits in the next test's reads.
        g_codecFile.translate = 0;
        // Runs before temp_ is destroyed, so the file is closed by the time its folder goes.
        _lclose(file_);
    }

private:
    vl::test::TempFolder temp_;
    HFILE file_ = HFILE_ERROR;
};

TEST(BufferedCodecFileTest, FlushOfAnEmptyBufferWritesNothingAndAnswersOne)
{
    int16_t result = 0;
    const Bytes written = vl::test::WriteThroughCodecFile([&] {
        result = FlushCodecBuffer();
        // An empty write buffer has its count at the full size, not at zero.
        EXPECT_EQ(g_codecFile.count, kCodecBufferBytes);
        EXPECT_EQ(g_codecFile.byteCounter, 0u);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(written.empty());
}

TEST(BufferedCodecFileTest, PutsCrossTheBufferAndCountEveryByteWritten)
{
    const Bytes data = vl::test::RandomBytes(3 * kCodecBufferBytes + 123, 7);
    bool failed = true;
    const Bytes written = vl::test::WriteThroughCodecFile(
        [&] {
            // Counting starts from zero here so that the total can be compared with the data's
            // size after the last flush.
            g_codecFile.byteCounter = 0;
            for (size_t i = 0; i < 5000; ++i)
                PutCodecByte(data[i]);
            // The rest goes out as one block behind the single puts, so both ways of writing must
            // keep one common order.
            EXPECT_EQ(WriteCodecBytes(data.data() + 5000, static_cast<uint32_t>(data.size() - 5000)), 0);
            EXPECT_EQ(FlushCodecBuffer(), 1);
            EXPECT_EQ(g_codecFile.byteCounter, data.size());
        },
        &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(written, data);
}

TEST(BufferedCodecFileTest, TranslationReversesTheBitsOfEveryByteRefilled)
{
    Bytes data = {0x01, 0x0F, 0x80, 0x3C};
    const Bytes tail = vl::test::RandomBytes(2 * kCodecBufferBytes, 3);
    // Two more buffers of data make the block read cross refills, where the reversal must go on.
    data.insert(data.end(), tail.begin(), tail.end());
    CodecReadFile file(data);
    g_codecFile.translate = 1;
    EXPECT_EQ(GetCodecByte(), 0x80);
    EXPECT_EQ(GetCodecByte(), 0xF0);
    EXPECT_EQ(GetCodecByte(), 0x01);
    // 0x3C is 00111100 and reads the same in both directions.
    EXPECT_EQ(GetCodecByte(), 0x3C);
    Bytes rest(tail.size());
    ASSERT_EQ(ReadCodecBytes(rest.data(), static_cast<uint32_t>(rest.size())), 0);
    for (size_t i = 0; i < tail.size(); ++i)
        ASSERT_EQ(rest[i], kReverseBitsTable[tail[i]]) << "byte " << i;
}

TEST(BufferedCodecFileTest, ReadingAtTheEndAnswersMinusOneAndSetsTheErrorFlag)
{
    const Bytes data = vl::test::RandomBytes(kCodecBufferBytes + 10, 5);
    CodecReadFile file(data);
    Bytes got(data.size());
    ASSERT_EQ(ReadCodecBytes(got.data(), static_cast<uint32_t>(got.size())), 0);
    EXPECT_EQ(got, data);
    EXPECT_EQ(g_codecFile.byteCounter, data.size());
    // Taking exactly the last byte is no error; the flag is set by the next request.
    EXPECT_EQ(g_codecFile.error, 0);
    EXPECT_EQ(GetCodecByte(), -1);
    EXPECT_EQ(g_codecFile.error, -1);
    EXPECT_EQ(FillCodecBuffer(), -1);
    BYTE one = 0x55;
    EXPECT_EQ(ReadCodecBytes(&one, 1), -1);
}

TEST(BufferedCodecFileTest, ReadCodecBytesFailsWhenTheFileEndsInsideTheRequest)
{
    const Bytes data = vl::test::RandomBytes(6000, 9);
    CodecReadFile file(data);
    Bytes got(8000, 0);
    // 2000 bytes are missing. The 6000 that exist are still delivered, so the destination is
    // changed although the call fails.
    EXPECT_EQ(ReadCodecBytes(got.data(), 8000), -1);
    EXPECT_EQ(g_codecFile.error, -1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
}

TEST(BufferedCodecFileTest, TheMemorySourceIsReadInsteadOfTheFileAndEndsAtItsSize)
{
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    vl::test::CodecSource source(data);
    EXPECT_EQ(GetCodecByte(), 1);
    Bytes got(10, 0);
    EXPECT_EQ(ReadCodecBytes(got.data(), 10), 0);
    EXPECT_EQ(got[9], 11);
    EXPECT_EQ(g_codecFile.memoryCount, 11u);
    BYTE two[2] = {0xEE, 0xEE};
    // One byte is left, and a request for two fails as a whole: nothing is copied or consumed, and
    // the next single read still gets 12.
    EXPECT_EQ(ReadCodecBytes(two, 2), -1);
    EXPECT_EQ(two[0], 0xEE);
    EXPECT_EQ(GetCodecByte(), 12);
    EXPECT_EQ(GetCodecByte(), -1);
    EXPECT_EQ(g_codecFile.error, -1);
}

TEST(BufferedCodecFileTest, AFailedWriteSetsTheErrorFlagUntilTheNextGoodPut)
{
    bool ran = vl::test::WriteToFullDevice([] {
        // Fills the buffer exactly. No write is due until the next put needs room, which is where
        // the full device shows.
        for (int i = 0; i < kCodecBufferBytes; ++i)
            PutCodecByte(static_cast<BYTE>(i));
        EXPECT_EQ(g_codecFile.error, 0) << "the buffer was not full yet";
        PutCodecByte(1);
        EXPECT_EQ(g_codecFile.error, -1);
        EXPECT_EQ(PutCodecByteSlow(2), -1);
        // A failed flush answers 0 where a good one answers 1, unlike the other calls here, whose
        // failure is -1.
        EXPECT_EQ(FlushCodecBuffer(), 0);
        const BYTE bytes[3] = {1, 2, 3};
        EXPECT_EQ(WriteCodecBytes(bytes, 3), -1);
        EXPECT_EQ(g_codecFile.byteCounter, 0u);
    });
    if (!ran)
        GTEST_SKIP() << "no /dev/full here";
}

TEST(BufferedCodecFileTest, BeginFailsWhenMemoryFailsAndEndMayRunTwice)
{
    vl::platform::FailAllocationsAfter(0);
    EXPECT_EQ(BeginCodecBuffer(), -1);
    // Allocation must work again before the next begin.
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(g_codecFile.buffer, nullptr);
    EXPECT_EQ(BeginCodecBuffer(), 0);
    EXPECT_EQ(BeginCodecBuffer(), 0) << "a second begin keeps the buffer";
    EndCodecBuffer();
    // The first end leaves a null handle, and a second end must accept that.
    EndCodecBuffer();
    EXPECT_EQ(g_codecFile.bufferHandle, nullptr);
}

} // namespace
