// Why a file is refused, from its first bytes: formats the program does not
// read (named), variants of the formats it reads that its readers refuse
// (named), pictures too large and damaged files; and the one message a
// refused file gets, with files ImageMagick writes.
#include "formats/RefusedFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "formats/MediaEntryFactory.h"
#include "model/MediaFile.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/TempFolder.h"
#include "services/EngineServices.h"

namespace {

using vl::test::Bytes;

void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A BMP header: file header and a 40-byte information header.
Bytes Bmp(int32_t width, int32_t height, int bits, uint32_t compression, size_t pixelBytes)
{
    Bytes b(54 + pixelBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bits));
    Put32(b, 30, compression);
    return b;
}

Bytes Tiff(int width, int height, int compression, int bits = 8, int rowsPerStrip = -1)
{
    vl::test::TinyTiff t = vl::test::PlainTiff(width, height, 1, bits, 1, Bytes(static_cast<size_t>(width) * 4, 0));
    t.compression = compression;
    Bytes file = vl::test::WriteTinyTiff(t);
    if (rowsPerStrip >= 0) {
        // The rows-per-strip entry (tag 278) of the first directory.
        const uint32_t ifd = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
        const uint16_t count = static_cast<uint16_t>(file[ifd] | (file[ifd + 1] << 8));
        for (uint16_t i = 0; i < count; ++i) {
            const size_t at = ifd + 2 + i * 12u;
            if ((file[at] | (file[at + 1] << 8)) == 278) {
                Put16(file, at + 2, 4);
                Put32(file, at + 8, static_cast<uint32_t>(rowsPerStrip));
            }
        }
    }
    return file;
}

// An uncompressed TIFF of 8 x 4 pixels with the samples, bits and
// photometric interpretation given.
Bytes TiffOfSamples(int samples, int bits, int photometric)
{
    const size_t rowBytes = (static_cast<size_t>(samples) * bits * 8 + 7) / 8;
    return vl::test::WriteTinyTiff(vl::test::PlainTiff(8, 4, samples, bits, photometric, Bytes(rowBytes * 4, 0)));
}

// The bytes of a literal, zero bytes inside it included.
template <size_t N> Bytes Text(const char (&text)[N]) { return Bytes(text, text + N - 1); }

FileRefusal Explain(const Bytes& file)
{
    return ExplainRefusal(file.size(), [&](uint64_t offset, uint8_t* out, size_t n) -> size_t {
        if (offset >= file.size())
            return 0;
        const size_t take = std::min<size_t>(n, file.size() - offset);
        std::memcpy(out, file.data() + offset, take);
        return take;
    });
}

TEST(RefusedFile, EachRefusalIsExplainedByItsBytes)
{
    Bytes jpegArithmetic = {0xFF, 0xD8, 0xFF, 0xC9, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00};
    Bytes jpegHuge = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0xFF, 0x00, 0x40, 0x00, 0x01, 0x01, 0x11, 0x00};
    Bytes jpegProgressive = {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03,
                             0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    Bytes jpegCmyk = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x14, 0x08, 0x00, 0x10, 0x00, 0x10, 0x04, 0x01, 0x11,
                      0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0x04, 0x11, 0x00};
    Bytes jpegTwoComponents = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0E, 0x08, 0x00, 0x10,
                               0x00, 0x10, 0x02, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00};
    // A BMP of the 12-byte core header, 4 x 2 at 24 bits.
    Bytes bmpCore(26 + 24, 0);
    bmpCore[0] = 'B';
    bmpCore[1] = 'M';
    Put32(bmpCore, 2, static_cast<uint32_t>(bmpCore.size()));
    Put32(bmpCore, 10, 26);
    Put32(bmpCore, 14, 12);
    Put16(bmpCore, 18, 4);
    Put16(bmpCore, 20, 2);
    Put16(bmpCore, 22, 1);
    Put16(bmpCore, 24, 24);
    // A Photoshop document of the mode: version 1, channels, 16 x 16, 8 bits.
    const auto psd = [](uint8_t channels, uint8_t mode) {
        Bytes b = Text("8BPS");
        b.resize(26 + 16, 0);
        b[5] = 1;
        b[13] = channels;
        b[17] = 16;
        b[21] = 16;
        b[23] = 8;
        b[25] = mode;
        return b;
    };
    Bytes psb = Text("8BPS");
    psb.resize(26, 0);
    psb[5] = 2;
    // The start of one of the program's own journal files: its header
    // length (1783), then the tag.
    Bytes journal = {0xF7, 0x06};
    const Bytes tag = Text("$Journal:Tessavinmorrow:Ornello\0");
    journal.insert(journal.end(), tag.begin(), tag.end());
    journal.resize(700, 0);
    Bytes gifHuge = Text("GIF89a");
    gifHuge.resize(13, 0);
    Put16(gifHuge, 6, 20000);
    Put16(gifHuge, 8, 10);
    struct Case {
        const char* name;
        Bytes file;
        RefusalKind kind;
        const char* said; // a part of the name, or null
        uint32_t width, height;
    };
    const Case cases[] = {
        {"png", Text("\x89PNG\r\n\x1a\n...."), RefusalKind::NotAFormatWeRead, "PNG", 0, 0},
        {"webp", Text("RIFF\x10\0\0\0WEBPVP8 "), RefusalKind::NotAFormatWeRead, "WebP", 0, 0},
        {"heif", Text("\0\0\0\x18" "ftypheic\0\0\0\0"), RefusalKind::NotAFormatWeRead, "HEIF", 0, 0},
        {"pdf", Text("%PDF-1.4\n"), RefusalKind::NotAFormatWeRead, "PDF", 0, 0},
        {"plain text", Text("just some words"), RefusalKind::NotAFormatWeRead, nullptr, 0, 0},
        {"bmp cut short", Bmp(100, 100, 24, 0, 10), RefusalKind::Damaged, nullptr, 0, 0},
        {"bmp header cut", Text("BM\x10\0\0\0"), RefusalKind::Damaged, nullptr, 0, 0},
        {"bmp too large", Bmp(100000, -100000, 24, 0, 0), RefusalKind::TooLarge, nullptr, 100000, 100000},
        {"bmp rle8", Bmp(16, 16, 8, 1, 64), RefusalKind::Variant, "RLE8", 0, 0},
        {"bmp with png", Bmp(16, 16, 0, 5, 64), RefusalKind::Variant, "PNG picture", 0, 0},
        {"bmp 32 bits", Bmp(16, 16, 32, 0, 16 * 16 * 4), RefusalKind::Variant, "32 bits per pixel", 0, 0},
        {"bmp 16 bits", Bmp(16, 16, 16, 0, 16 * 16 * 2), RefusalKind::Variant, "16 bits per pixel", 0, 0},
        {"tiff zip", Tiff(8, 4, 8), RefusalKind::Variant, "ZIP (Deflate)", 0, 0},
        {"tiff group 4", Tiff(8, 4, 4, 1), RefusalKind::Variant, "Group 4", 0, 0},
        {"tiff 16 bits", Tiff(8, 4, 1, 16), RefusalKind::Variant, "16 bits per sample", 0, 0},
        {"tiff grey with alpha", TiffOfSamples(2, 8, 1), RefusalKind::Variant, "TIFF files with 2 channels", 0, 0},
        {"tiff palette with alpha", TiffOfSamples(2, 8, 3), RefusalKind::Variant, "TIFF files with 2 channels", 0,
         0},
        {"tiff three bilevel channels", TiffOfSamples(3, 1, 2), RefusalKind::Variant, "3 channels of 1 bit", 0, 0},
        // Layouts the reader takes are not named as variants.
        {"tiff rgb", TiffOfSamples(3, 8, 2), RefusalKind::Damaged, nullptr, 0, 0},
        {"tiff rgb with alpha", TiffOfSamples(4, 8, 2), RefusalKind::Damaged, nullptr, 0, 0},
        {"tiff wide lzw strips", Tiff(3000, 100, 5, 8, 100), RefusalKind::Variant, "LZW strips", 0, 0},
        {"tiff too large", Tiff(20000, 4, 1), RefusalKind::TooLarge, nullptr, 20000, 4},
        {"bigtiff", Text("II+\0\x08\0\0\0"), RefusalKind::Variant, "BigTIFF", 0, 0},
        {"tiff directory past the end", Text("II*\0\xff\xff\0\0"), RefusalKind::Damaged, nullptr, 0, 0},
        {"jpeg arithmetic", jpegArithmetic, RefusalKind::Variant, "arithmetic", 0, 0},
        {"jpeg too large", jpegHuge, RefusalKind::TooLarge, nullptr, 16384, 65280},
        {"jpeg progressive", jpegProgressive, RefusalKind::Variant, "progressive JPEG", 0, 0},
        {"jpeg cmyk", jpegCmyk, RefusalKind::Variant, "CMYK JPEG", 0, 0},
        {"jpeg two components", jpegTwoComponents, RefusalKind::Variant, "2 colour components", 0, 0},
        {"bmp core header", bmpCore, RefusalKind::Variant, "OS/2", 0, 0},
        {"psd cmyk", psd(4, 4), RefusalKind::Variant, "CMYK", 0, 0},
        {"psd lab", psd(3, 9), RefusalKind::Variant, "Lab", 0, 0},
        {"psd rgb cut short", psd(3, 3), RefusalKind::Damaged, nullptr, 0, 0},
        {"psb", psb, RefusalKind::Variant, "PSB", 0, 0},
        {"gif too large", gifHuge, RefusalKind::TooLarge, nullptr, 20000, 10},
        {"journal cut short", journal, RefusalKind::Damaged, nullptr, 0, 0},
        {"empty", Bytes{}, RefusalKind::Damaged, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileRefusal why = Explain(c.file);
        EXPECT_EQ(static_cast<int>(why.kind), static_cast<int>(c.kind));
        if (c.said != nullptr) {
            EXPECT_NE(why.name.find(c.said), std::string::npos) << why.name;
        }
        if (c.kind == RefusalKind::TooLarge) {
            EXPECT_EQ(why.width, c.width);
            EXPECT_EQ(why.height, c.height);
        }
    }
}

// A pipe or a device is no picture; it is named as such without being read
// (a pipe nothing writes into would keep the look inside waiting).
TEST(RefusedFile, PipesAndDevicesAreNotLookedInto)
{
    vl::test::TempFolder temp("vl-refused-");
    ASSERT_TRUE(temp.Made());
    const std::string pipe = temp.Path("pipe.bmp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Held open here, so that a look inside could not wait for a writer.
    const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string device = temp.Path("zero.tif");
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    for (const std::string& path : {pipe, device}) {
        const FileRefusal why = ExplainRefusedFile(path.c_str());
        EXPECT_EQ(why.kind, RefusalKind::NotAFormatWeRead) << path;
        EXPECT_EQ(why.name, "") << path;
    }
    ::close(writer);
}

// Files ImageMagick writes that no entry is made for get one message each,
// naming the file and saying why.
TEST(RefusedFile, FilesOfAPeerToolGetTheirReasonInOneMessage)
{
    HMODULE resources = vl::test::LoadProgramResources();
    ASSERT_NE(resources, nullptr);
    InitEngineServices(resources, "Velluna", "");
    vl::test::TempFolder temp("vl-refused-");
    ASSERT_TRUE(temp.Made());
    struct Case {
        const char* name;
        const char* convert; // ImageMagick's arguments before the file name
        const char* expected;
    };
    const Case cases[] = {
        {"orange.png", "-size 32x32 xc:orange", "orange.png is a PNG picture, a format Velluna does not read."},
        {"zip.tif", "-size 32x32 xc:blue -compress zip",
         "zip.tif cannot be opened: Velluna does not read TIFF files with ZIP (Deflate) compression."},
        {"rle.bmp", "-size 32x32 xc:red -type palette -compress rle BMP3:",
         "rle.bmp cannot be opened: Velluna does not read BMP files with 8-bit run-length compression (RLE8)."},
        {"progressive.jpg", "-size 32x32 gradient:red-blue -interlace JPEG",
         "progressive.jpg cannot be opened: Velluna does not read progressive JPEG files."},
        {"cmyk.jpg", "-size 32x32 gradient:red-blue -colorspace cmyk",
         "cmyk.jpg cannot be opened: Velluna does not read CMYK JPEG files."},
        {"alpha.bmp", "-size 32x32 gradient:red-blue -alpha set -define bmp3:alpha=true BMP3:",
         "alpha.bmp cannot be opened: Velluna does not read BMP files with 32 bits per pixel."},
        {"alpha4.bmp", "-size 32x32 gradient:red-blue -alpha set -define bmp:format=bmp4 BMP4:",
         "alpha4.bmp cannot be opened: Velluna does not read BMP files with colour bit fields."},
        {"os2.bmp", "-size 32x32 gradient:red-blue BMP2:",
         "os2.bmp cannot be opened: Velluna does not read BMP files of the OS/2 kind (12-byte header)."},
        {"greyalpha.tif", "-size 32x32 gradient:white-black -colorspace Gray -alpha set -depth 8",
         "greyalpha.tif cannot be opened: Velluna does not read TIFF files with 2 channels."},
        {"cmyk.psd", "-size 32x32 gradient:red-blue -colorspace cmyk -depth 8",
         "cmyk.psd cannot be opened: Velluna does not read Photoshop documents in CMYK colour."},
    };
    bool converted = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp.Path(c.name);
        std::string args = c.convert;
        // A format prefix goes on the file name itself.
        std::string prefix;
        if (const size_t colon = args.rfind(' '); colon != std::string::npos && args.back() == ':') {
            prefix = args.substr(colon + 1);
            args.erase(colon);
        }
        if (!vl::test::RunCommand("convert " + args + " '" + prefix + path + "' 2>/dev/null"))
            continue;
        converted = true;
        MediaFile* entry = CreateMediaEntryForPath(path.c_str());
        EXPECT_EQ(entry, nullptr) << "the file was taken after all";
        delete entry;
        EXPECT_EQ(RefusedFileMessage(path.c_str()), c.expected);
    }
    InitEngineServices(nullptr, "Velluna", "");
    FreeLibrary(resources);
    if (!converted)
        GTEST_SKIP() << "ImageMagick's convert is missing";
}

} // namespace
