// The JPEG destinations and the marker writer on their own: the file sink's
// buffering, the memory sink's overflow flag, a failing disk, and the
// marker writer fed a stream of another writer (cjpeg's) as the library's
// bytes arrive, in pieces of every size.
#include "formats/tests/JpegTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using vl::test::CodecBytes;

class JpegSinkTest : public vl::test::CodecEngineTest {};

int64_t JpegSinkFileSize(HFILE file)
{
    const int64_t here = SeekFile64(file, 0, FILE_CURRENT);
    const int64_t size = SeekFile64(file, 0, FILE_END);
    SeekFile64(file, here, FILE_BEGIN);
    return size;
}

TEST_F(JpegSinkTest, FileSinkBuffersThenSendsWholeBuffersStraightOut)
{
    const HFILE file = _lcreat(Path("sink.bin").c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    JpegFileSink sink(file);
    sink.Start();
    const CodecBytes bytes = vl::test::PatternBytes(3 * 4096, 3);
    ASSERT_TRUE(sink.Write(bytes.data(), 100));
    EXPECT_EQ(sink.Held(), 100u);
    EXPECT_EQ(JpegSinkFileSize(file), 0);
    EXPECT_EQ(sink.Tell(), 100u);
    // 4096 more do not fit: the 100 go out, then the 4096 straight after.
    ASSERT_TRUE(sink.Write(bytes.data() + 100, 4096));
    EXPECT_EQ(sink.Held(), 0u);
    EXPECT_EQ(JpegSinkFileSize(file), 4196);
    // Less than a buffer after a flush is held again.
    ASSERT_TRUE(sink.Write(bytes.data() + 4196, 4000));
    ASSERT_TRUE(sink.Write(bytes.data() + 8196, 200));
    EXPECT_EQ(sink.Held(), 200u);
    EXPECT_EQ(sink.Tell(), 8396u);
    ASSERT_TRUE(sink.Flush());
    sink.End();
    _lclose(file);
    const CodecBytes written = vl::test::ReadBytes(Path("sink.bin"));
    EXPECT_TRUE(written == CodecBytes(bytes.begin(), bytes.begin() + 8396));
}

TEST_F(JpegSinkTest, MemorySinkDropsWhatDoesNotFitAndStaysOverflowed)
{
    uint8_t block[10] = {};
    JpegMemorySink sink(block, 8);
    sink.Start();
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_TRUE(sink.Write(bytes, 5));
    EXPECT_TRUE(sink.Write(bytes, 4)); // one byte short
    EXPECT_TRUE(sink.Overflowed());
    EXPECT_EQ(sink.Used(), 5u);
    EXPECT_TRUE(sink.Write(bytes, 1)); // would fit, but the stream is broken already
    EXPECT_EQ(sink.Used(), 5u);
    EXPECT_EQ(block[5], 0);
    sink.Start();
    EXPECT_FALSE(sink.Overflowed());
    EXPECT_EQ(sink.Tell(), 0u);
}

TEST_F(JpegSinkTest, AFullDiskFailsTheSaveWithMinus224)
{
    const HFILE file = _lopen("/dev/full", OF_WRITE);
    if (file == HFILE_ERROR)
        GTEST_SKIP() << "no /dev/full";
    const CodecBytes pixels = vl::test::JpegSourcePixels(300, 200, 3, 4);
    vl::test::TestImage image(vl::test::MakeImageWithPixels(24, 3, 300, 200, pixels));
    image->fileType = kFileTypeJpeg;
    image->formatOptions = 75 << 16;
    image->codecHandle = file;
    EXPECT_EQ(SaveImageByType(image.get(), nullptr, kSaveImageAsIs), kJpegStatusWriteFailed);
    EXPECT_STREQ(JpegLastError(), "Error during write");
    _lclose(file);
}

// What the marker writer makes of another writer's stream fed in pieces of
// `piece` bytes (as the library's destination buffer fills).
CodecBytes RewriteJpeg(const CodecBytes& stream, bool tiff, size_t piece, JpegStreamPositions* positions)
{
    CodecBytes out(stream.size() + 4096);
    JpegMemorySink sink(out.data(), static_cast<uint32_t>(out.size()));
    JfifMarkerWriter writer(sink, tiff, 300, 200);
    writer.Begin();
    for (size_t at = 0; at < stream.size(); at += piece)
        EXPECT_TRUE(writer.Feed(stream.data() + at, std::min(piece, stream.size() - at))) << writer.Error();
    EXPECT_TRUE(writer.Finish()) << writer.Error();
    *positions = writer.Positions();
    out.resize(sink.Used());
    return out;
}

TEST_F(JpegSinkTest, MarkerWriterKeepsTheScanWhateverPiecesTheBytesComeIn)
{
    if (!vl::test::HaveJpegTools())
        GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    const CodecBytes pixels = vl::test::JpegSourcePixels(90, 70, 3, 8);
    const std::string source = vl::test::WritePnm(Path("m.ppm"), 90, 70, 3, pixels);
    ASSERT_TRUE(vl::test::RunCommand("cjpeg -baseline -quality 60 " + vl::test::Quote(source) + " > " +
                                     vl::test::Quote(Path("m.jpg"))));
    const CodecBytes theirs = vl::test::ReadBytes(Path("m.jpg"));
    const CodecBytes scan = vl::test::JpegScanData(theirs);
    ASSERT_FALSE(scan.empty());
    for (bool tiff : {false, true}) {
        for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, theirs.size()}) {
            JpegStreamPositions p;
            const CodecBytes ours = RewriteJpeg(theirs, tiff, piece, &p);
            EXPECT_TRUE(vl::test::JpegScanData(ours) == scan) << tiff << " " << piece;
            EXPECT_EQ(p.scanLength, scan.size());
            EXPECT_EQ(p.interchangeStart + p.interchangeLength, ours.size());
            // Our APP0 replaces theirs: dots per inch and our densities.
            const auto segments = vl::test::JpegSegments(ours);
            ASSERT_GT(segments.size(), 2u);
            EXPECT_EQ(ours[segments[1].at + 11], 1);
            EXPECT_EQ(ours[segments[1].at + 13], 300 & 0xFF);
            EXPECT_EQ(ours[segments[1].at + 15], 200);
            // djpeg reads what we rewrote to the same pixels.
            vl::test::WriteBytes(Path("r.jpg"), ours);
            EXPECT_TRUE(vl::test::DjpegDecode(Path("r.jpg")).rgb == vl::test::DjpegDecode(Path("m.jpg")).rgb);
        }
    }
}

TEST_F(JpegSinkTest, MarkerWriterRefusesStreamsItCannotLayOut)
{
    struct Case {
        const char* what;
        CodecBytes stream;
    } cases[] = {
        {"no SOI", {0x00, 0xD8, 0xFF, 0xD9}},
        {"progressive frame", {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x0B, 8, 0, 1, 0, 1, 1, 1, 0x11, 0}},
        {"16-bit table", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x10}},
        {"segment length below 2", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}},
        {"header without end", CodecBytes(JfifMarkerWriter::kMaxHeaderBytes + 8, 0xFF)},
    };
    for (const Case& k : cases) {
        CodecBytes out(1024 * 16);
        JpegMemorySink sink(out.data(), static_cast<uint32_t>(out.size()));
        JfifMarkerWriter writer(sink, false, 72, 72);
        writer.Begin();
        CodecBytes stream = k.stream;
        if (std::string(k.what) == "header without end") {
            stream[1] = 0xD8;
            for (size_t i = 2; i + 4 <= stream.size(); i += 4) {
                stream[i] = 0xFF;
                stream[i + 1] = 0xFE; // comments of 2 bytes, never an SOS
                stream[i + 2] = 0;
                stream[i + 3] = 2;
            }
        }
        const bool fed = writer.Feed(stream.data(), stream.size());
        EXPECT_FALSE(fed && writer.Finish()) << k.what;
        EXPECT_NE(writer.Error(), nullptr) << k.what;
    }
}

} // namespace
