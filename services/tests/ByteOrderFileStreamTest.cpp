/*
 * Exercises ByteOrderFileStream on real files in a temporary folder, comparing raw bytes on disk
 * with the numbers read back. The usual path is Open, then BeginWriting or BeginReading to write
 * or detect the byte-order mark, then the data calls and Close. GetError speaks for the latest
 * operation, so it is checked right after the call in question. The cases cover both byte orders,
 * absent and damaged marks, files cut short, and open modes with seeking.
 */
#include "services/ByteOrderFileStream.h"

#include "platform/testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>

namespace {

// Takes ints because values such as 0xCD would be a narrowing error in a braced list of signed
// char. Appending one by one also keeps zero bytes, which a C string would end at.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

} // namespace

TEST(ByteOrderFileStream, SwappersReverseOrLeaveNumbers)
{
    ByteSwapper identity;
    ReversingByteSwapper reversing;
    EXPECT_EQ(identity.Swap16(0x1234), 0x1234);
    EXPECT_EQ(identity.Swap32(0x12345678u), 0x12345678u);
    EXPECT_EQ(reversing.Swap16(0x1234), 0x3412);
    EXPECT_EQ(reversing.Swap32(0x12345678u), 0x78563412u);
    // Ties the two mark constants together: reading a mark of the other order must yield exactly
    // the reversed constant.
    EXPECT_EQ(reversing.Swap32(ByteOrderFileStream::kByteOrderMark), ByteOrderFileStream::kReversedByteOrderMark);
}

TEST(ByteOrderFileStream, WrittenFileStartsWithTheMarkAndReadsBack)
{
    vl::test::TempFolder folder{"vlservices."};
    ASSERT_TRUE(folder.Made());
    std::string path = folder.Path("device.dvk");
    {
        ByteOrderFileStream out;
        ASSERT_EQ(out.Open(path.c_str(), 2), 0);
        EXPECT_EQ(out.BeginWriting(), 0);
        // Every byte of the numbers differs, so a swapped or misplaced byte shows in the file
        // comparison below.
        out.WriteLong(0x01020304u);
        out.WriteShort(0xA0B0);
        EXPECT_EQ(out.WriteBytes("xyz", 3), 3u);
        EXPECT_EQ(out.GetError(), 0);
        EXPECT_EQ(out.Close(), 0);
        // Handle 0 stands for "no file open" after a close.
        EXPECT_EQ(out.GetFileHandle(), 0);
    }
    // This machine is little-endian: the mark reads CD AB 34 12.
    EXPECT_EQ(vl::test::ReadAll(path),
              Bytes({0xCD, 0xAB, 0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0xB0, 0xA0, 'x', 'y', 'z'}));

    ByteOrderFileStream in;
    ASSERT_EQ(in.Open(path.c_str(), 0), 0);
    EXPECT_EQ(in.BeginReading(), 0);
    EXPECT_FALSE(in.SwapsBytes());
    // Starts at -1 so that a call that failed to store the position would be noticed.
    LONG position = -1;
    // The position is 4 because BeginReading has consumed the mark, leaving the stream at the
    // first data byte.
    EXPECT_EQ(in.GetPosition(&position), 4);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(in.ReadLong(), 0x01020304u);
    EXPECT_EQ(in.ReadShort(), 0xA0B0);
    char text[3];
    EXPECT_EQ(in.ReadBytes(text, 3), 3u);
    EXPECT_EQ(std::string(text, 3), "xyz");
    EXPECT_EQ(in.GetError(), 0);
}

// Each case must give the expected numbers whatever order the file was written in. Without a valid
// mark the four bytes tested are data, so reading restarts at offset 0: 'A' 'B' 'C' 'D' comes back
// as 0x44434241.
TEST(ByteOrderFileStream, ReadsFilesOfEitherOrderAndWithoutMark)
{
    vl::test::TempFolder folder{"vlservices."};
    ASSERT_TRUE(folder.Made());
    struct Case {
        const char* what;
        std::string bytes;
        bool swaps;
        LONG dataStart;
        DWORD first;
        WORD second;
    } cases[] = {
        {"native", Bytes({0xCD, 0xAB, 0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0xB0, 0xA0}), false, 4, 0x01020304u, 0xA0B0},
        {"reversed", Bytes({0x12, 0x34, 0xAB, 0xCD, 0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0}), true, 4, 0x01020304u, 0xA0B0},
        {"no mark", Bytes({'A', 'B', 'C', 'D', 'E', 'F'}), false, 0, 0x44434241u, 0x4645},
        {"mark with one byte wrong", Bytes({0xCD, 0xAB, 0x34, 0x13, 0x01, 0x00}), false, 0, 0x1334ABCDu, 0x0001},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, as all four share the same checks.
        SCOPED_TRACE(c.what);
        std::string path = folder.Write("case.bin", c.bytes);
        ByteOrderFileStream in;
        ASSERT_EQ(in.Open(path.c_str(), 0), 0);
        EXPECT_EQ(in.BeginReading(), 0);
        EXPECT_EQ(in.SwapsBytes(), c.swaps);
        LONG position = -1;
        in.GetPosition(&position);
        EXPECT_EQ(position, c.dataStart);
        EXPECT_EQ(in.ReadLong(), c.first);
        EXPECT_EQ(in.ReadShort(), c.second);
        EXPECT_EQ(in.GetError(), 0);
    }
}

TEST(ByteOrderFileStream, TruncatedFilesReportShortReads)
{
    vl::test::TempFolder folder{"vlservices."};
    ASSERT_TRUE(folder.Made());
    // Shorter than the mark: no mark, back to offset 0, and the answer is
    // that of the seek.
    for (const std::string& bytes : {std::string(), Bytes({0xCD}), Bytes({0xCD, 0xAB, 0x34})}) {
        std::string path = folder.Write("short.bin", bytes);
        ByteOrderFileStream in;
        ASSERT_EQ(in.Open(path.c_str(), 0), 0);
        EXPECT_EQ(in.BeginReading(), 0) << bytes.size();
        EXPECT_FALSE(in.SwapsBytes());
        LONG position = -1;
        in.GetPosition(&position);
        EXPECT_EQ(position, 0);
    }

    // A record cut short: each read past the end sets the error word 1.
    std::string path = folder.Write("cut.bin", Bytes({0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01, 0x02}));
    ByteOrderFileStream in;
    ASSERT_EQ(in.Open(path.c_str(), 0), 0);
    EXPECT_EQ(in.BeginReading(), 0);
    // The reversed mark turns swapping on, so the bytes 00 01 read as 0x0001, and just the byte 02
    // remains.
    EXPECT_EQ(in.ReadShort(), 0x0001);
    EXPECT_EQ(in.GetError(), 0);
    in.ReadLong(); // one byte left
    EXPECT_EQ(in.GetError(), 1);
    in.ReadShort();
    EXPECT_EQ(in.GetError(), 1);
    char buffer[4];
    EXPECT_EQ(in.ReadBytes(buffer, 4), 0u);
    EXPECT_EQ(in.GetError(), 1);
    // Asking for zero bytes succeeds even at the end of the file and clears the error word, which
    // shows that errors do not stick.
    EXPECT_EQ(in.ReadBytes(buffer, 0), 0u);
    EXPECT_EQ(in.GetError(), 0);
}

TEST(ByteOrderFileStream, OpenModesSeeksAndPositions)
{
    vl::test::TempFolder folder{"vlservices."};
    ASSERT_TRUE(folder.Made());
    ByteOrderFileStream stream;
    // Modes 0 and 1 both need an existing file and answer 2, file not found; neither creates it.
    EXPECT_EQ(stream.Open(folder.Path("absent.bin").c_str(), 0), 2);
    EXPECT_EQ(stream.GetError(), 2);
    EXPECT_EQ(stream.Open(folder.Path("absent.bin").c_str(), 1), 2);
    // Closing with no file open fails, and leaves standard input alone.
    EXPECT_EQ(stream.Close(), -1);
    EXPECT_EQ(stream.GetError(), -1);
    // Descriptor 0 is standard input, the same value as the handle of a closed stream, so this
    // checks that Close did not pass it on.
    EXPECT_NE(::fcntl(0, F_GETFD), -1);

    // Mode 2 writes; a position beyond 65535 answers its low 16 bits.
    std::string path = folder.Path("big.bin");
    ASSERT_EQ(stream.Open(path.c_str(), 2), 0);
    std::string block(70000, 'z');
    // BeginWriting is not called, so no mark is written and the position equals the 70000 bytes of
    // the block.
    EXPECT_EQ(stream.WriteBytes(block.data(), static_cast<UINT>(block.size())), 70000u);
    LONG position = 0;
    // 70000 - 65536 = 4464 is what the return value can hold; the full position comes through the
    // pointer.
    EXPECT_EQ(stream.GetPosition(&position), 70000 & 0xFFFF);
    EXPECT_EQ(position, 70000);
    EXPECT_EQ(stream.SeekTo(10), 10);
    EXPECT_EQ(stream.GetError(), 0);
    // A seek before the start of the file is refused, with -1 as the answer and 1 in the error
    // word.
    EXPECT_EQ(stream.SeekTo(-5), -1);
    EXPECT_EQ(stream.GetError(), 1);
    EXPECT_EQ(stream.Close(), 0);

    // Mode 1 reads and writes an existing file; mode 0 cannot write.
    ASSERT_EQ(stream.Open(path.c_str(), 1), 0);
    // Overwrites the first four 'z' bytes in place; mode 1 keeps the existing content.
    stream.WriteLong(0xDEADBEEFu);
    stream.SeekTo(0);
    EXPECT_EQ(stream.ReadLong(), 0xDEADBEEFu);
    ASSERT_EQ(stream.Open(path.c_str(), 0), 0); // the open file is closed first
    stream.WriteShort(1);
    EXPECT_EQ(stream.GetError(), 1);
    // Reading the same value at the start shows that the refused write neither changed the file
    // nor moved the position.
    EXPECT_EQ(stream.ReadLong(), 0xDEADBEEFu);
}
