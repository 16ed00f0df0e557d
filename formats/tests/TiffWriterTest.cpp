// The TIFF writer through the codec frame: every depth with every lossless
// compression read back by our reader and by libtiff and Pillow, the
// directory values other readers rely on, the extra pages, and saves that
// fail part-way.
#include "formats/tests/TiffTestSupport.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/codec/JpegCodec.h"
#include "formats/codec/TiffReader.h"
#include "formats/codec/TiffWriter.h"
#include "imaging/image/ImageRegistry.h"
#include "formats/save/SaveTargets.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "platform/testsupport/FileAccess.h"

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

constexpr uint32_t kTiffWriteLzwPlain = kTiffOptionLzw | kTiffOptionLzwPlain;
constexpr uint32_t kTiffWriteLzwPredictor = kTiffOptionLzw | kTiffOptionLzwPredictor;

// Pillow's bytes of a file, as stored ("raw") or converted to a mode.
constexpr const char* kTiffWriterDumpScript = R"(
import sys
from PIL import Image
path, mode, out = sys.argv[1], sys.argv[2], sys.argv[3]
im = Image.open(path)
data = im.tobytes() if mode == 'raw' else im.convert(mode).tobytes()
open(out, 'wb').write(data)
)";

struct TiffWriterDepth {
    const char* name;
    int depth;
    int type;
};
constexpr TiffWriterDepth kTiffWriterDepths[] = {
    {"bilevel", 1, kImageTypeBitmap}, {"4-bit", 8, 8},
    {"grey", 8, kImageTypeGrey},      {"indexed", 8, kImageTypeIndexed},
    {"rgb", 24, kImageTypeRgb},       {"cmyk", 32, kImageTypeFourChannel},
};

class TiffWriterTest : public vl::test::CodecEngineTest {
protected:
    // An image of the depth whose pixels the depth can hold; indexed images get a palette that tells the
    // three components apart.
    TestImage MakeImage(const TiffWriterDepth& d, int width, int height, CodecBytes* pixels)
    {
        *pixels = vl::test::PatternBytes(static_cast<size_t>(width) * height * vl::test::BytesOfDepth(d.depth), 17);
        // Sixteen-level grey is kept as 8-bit levels of multiples of 17.
        for (uint8_t& p : *pixels) {
            if (d.depth == 1)
                p = p & 1 ? 255 : 0;
            else if (d.type == 8)
                p = static_cast<uint8_t>(p / 16 * 17);
        }
        TestImage image(vl::test::MakeImageWithPixels(d.depth, d.type, width, height, *pixels, 150));
        if (d.type == kImageTypeIndexed) {
            image->palette.count = 256;
            for (int i = 0; i < 256; ++i) {
                image->palette.entries[i][0] = static_cast<uint8_t>(i);
                image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
                image->palette.entries[i][2] = static_cast<uint8_t>(i * 7);
            }
        }
        return image;
    }
    CodecBytes Save(ImageDescriptorRecord* image, const std::string& name, uint32_t options, int16_t* status)
    {
        return vl::test::SaveImageFile(image, Path(name), options, status, kFileTypeTiff);
    }
    // The directory's entry for the tag in the file at `name`.
    bool Entry(const std::string& name, uint32_t kind, uint16_t tag, TiffEntry* entry, int16_t key = 0)
    {
        const HFILE file = _lopen(Path(name).c_str(), OF_READ);
        if (file == HFILE_ERROR)
            return false;
        const bool found = FindTiffTagInDirectory(file, kind, tag, entry, key) == 1;
        _lclose(file);
        return found;
    }
    uint32_t Value(const std::string& name, uint32_t kind, uint16_t tag, int16_t key = 0)
    {
        TiffEntry entry;
        return Entry(name, kind, tag, &entry, key) ? entry.Value() : 0xFFFFFFFFu;
    }
    // Saves over a file holding "old" with the file size limited to `limit`
    // bytes: the save fails with a write failure, shown once, and the old
    // file stays.
    void ExpectLimitedSaveKeepsTheOldFile(ImageDescriptorRecord* image, const std::string& target, uint32_t limit,
                                          uint32_t options)
    {
        SCOPED_TRACE(limit);
        const CodecBytes old{'o', 'l', 'd'};
        vl::test::WriteBytes(target, old);
        vl::test::CodecReports().clear();
        int saved = 0;
        {
            vl::test::FileSizeLimit limited(limit);
            ASSERT_TRUE(limited.Active());
            image->formatOptions = static_cast<int32_t>(options);
            saved = SaveImageAs(image, kFileTypeTiff, target.c_str(), 5005);
        }
        EXPECT_EQ(saved, 0);
        ASSERT_FALSE(vl::test::CodecReports().empty());
        EXPECT_EQ(vl::test::CodecReports().front().first, kStatusWriteFailed);
        EXPECT_EQ(vl::test::ReadBytes(target), old);
    }
};

// What Pillow stores for our pixels: bilevel packed a bit a pixel, 1 for
// white; everything else as it is.
CodecBytes TiffWriterPillowExpectation(const TiffWriterDepth& d, const CodecBytes& pixels, int width, int height)
{
    if (d.depth == 1) {
        const int rowBytes = (width + 7) / 8;
        CodecBytes packed(static_cast<size_t>(rowBytes) * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[static_cast<size_t>(y) * width + x])
                    packed[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        return packed;
    }
    return pixels;
}

TEST_F(TiffWriterTest, EveryDepthAndLosslessCompressionReadsBackHereAndInLibtiffAndPillow)
{
    const bool peers = vl::test::HaveTiffcp() && vl::test::HavePillow();
    struct Compression {
        const char* name;
        uint32_t options;
        uint32_t code;
    } compressions[] = {
        {"none", 0, 1},
        {"lzw", kTiffWriteLzwPlain, 5},
        {"lzw+predictor", kTiffWriteLzwPredictor, 5},
        {"packbits", kTiffOptionPackBits, 32773},
        {"ccitt", kTiffOptionCcittHuffman, 2},
    };
    // Tall enough for several strips at 8 bits and more; rows that end
    // inside a byte, as fax readers count their pixels.
    const int width = 61, height = 700;
    for (const TiffWriterDepth& d : kTiffWriterDepths) {
        for (const Compression& k : compressions) {
            if (k.code == 2 && d.depth != 1)
                continue;
            SCOPED_TRACE(std::string(d.name) + " " + k.name);
            // Samples of fewer than 8 bits are never differenced.
            const bool packedPredictor = k.options == kTiffWriteLzwPredictor && (d.depth == 1 || d.type == 8);
            CodecBytes pixels;
            TestImage image = MakeImage(d, width, height, &pixels);
            int16_t status = 0;
            Save(image.get(), "out.tif", k.options, &status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(Value("out.tif", kTiffKindMain, kTiffTagCompression), k.code);

            TestImage back = vl::test::ReadImageFile(Path("out.tif"), &status, kFileTypeTiff);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(back->depth, d.depth);
            EXPECT_EQ(back->type, d.type);
            EXPECT_EQ(back->xResolution, 150);
            EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), pixels);
            EXPECT_EQ(static_cast<uint32_t>(back->formatOptions) & (kTiffOptionLzw | kTiffOptionLzwPredictor |
                                                                   kTiffOptionLzwPlain | kTiffOptionPackBits |
                                                                   kTiffOptionCcittHuffman),
                      packedPredictor ? kTiffWriteLzwPlain : k.options);
            if (d.type == kImageTypeIndexed) {
                EXPECT_EQ(std::memcmp(back->palette.entries, image->palette.entries, 768), 0);
            }

            if (!peers)
                continue;
            std::string info;
            EXPECT_TRUE(RunCommand("tiffinfo -D " + Quote(Path("out.tif")) + " 2>&1", &info)) << info;
            EXPECT_EQ(info.find("Error"), std::string::npos) << info;
            ASSERT_TRUE(vl::test::RunPillow(kTiffWriterDumpScript, {Path("out.tif"), "raw", Path("pillow.raw")}));
            EXPECT_EQ(vl::test::ReadBytes(Path("pillow.raw")),
                      TiffWriterPillowExpectation(d, pixels, width, height));
            if (d.depth == 32)
                continue; // tiff2rgba's CMYK conversion is its own
            // tiff2rgba decodes through libtiff's RGBA interface: every
            // pixel as the colour it stands for.
            ASSERT_TRUE(RunCommand("tiff2rgba -c none " + Quote(Path("out.tif")) + " " + Quote(Path("rgba.tif"))));
            ASSERT_TRUE(vl::test::RunPillow(kTiffWriterDumpScript, {Path("rgba.tif"), "RGB", Path("rgba.raw")}));
            CodecBytes colours;
            for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
                if (d.depth == 24) {
                    colours.insert(colours.end(), pixels.begin() + 3 * i, pixels.begin() + 3 * i + 3);
                } else if (d.type == kImageTypeIndexed) {
                    const uint8_t* entry = image->palette.entries[pixels[i]];
                    colours.insert(colours.end(), entry, entry + 3);
                } else {
                    colours.insert(colours.end(), {pixels[i], pixels[i], pixels[i]});
                }
            }
            EXPECT_EQ(vl::test::ReadBytes(Path("rgba.raw")), colours);
        }
    }
}

} // namespace

namespace {

// Puts the application name the Software tag is made from, and back.
class TiffWriterApplicationName {
public:
    explicit TiffWriterApplicationName(const char* name)
        : name_(GetApplicationName()), folder_(GetProgramFolder())
    {
        InitEngineServices(GetEngineResourceInstance(), name, folder_.c_str());
    }
    ~TiffWriterApplicationName() { InitEngineServices(GetEngineResourceInstance(), name_.c_str(), folder_.c_str()); }

private:
    std::string name_;
    std::string folder_;
};

TEST_F(TiffWriterTest, DirectoriesHoldTheValuesOtherReadersRelyOn)
{
    const TiffWriterDepth rgb{"rgb", 24, kImageTypeRgb};
    const TiffWriterDepth bilevel{"bilevel", 1, kImageTypeBitmap};
    const TiffWriterDepth grey16{"4-bit", 8, 8};
    const TiffWriterDepth indexed{"indexed", 8, kImageTypeIndexed};
    CodecBytes pixels;
    int16_t status = 0;

    // Strips of at most 32 KB: 32768 / row bytes rows.
    TestImage wide = MakeImage(rgb, 1000, 30, &pixels);
    Save(wide.get(), "wide.tif", 0, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Value("wide.tif", kTiffKindMain, kTiffTagRowsPerStrip), 10u);
    TiffEntry offsets;
    ASSERT_TRUE(Entry("wide.tif", kTiffKindMain, kTiffTagStripOffsets, &offsets));
    EXPECT_EQ(offsets.count, 3u);
    TestImage fax = MakeImage(bilevel, 1728, 200, &pixels);
    Save(fax.get(), "fax.tif", kTiffOptionCcittHuffman, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Value("fax.tif", kTiffKindMain, kTiffTagRowsPerStrip), 151u);

    // Sixteen grey levels: 4 bits a sample, rows of (width + 1) / 2 bytes,
    // one strip whose entries hold offset and byte count inline.
    TestImage narrow = MakeImage(grey16, 5, 4, &pixels);
    Save(narrow.get(), "narrow.tif", 0, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Value("narrow.tif", kTiffKindMain, kTiffTagBitsPerSample), 4u);
    TiffEntry strip, counts;
    ASSERT_TRUE(Entry("narrow.tif", kTiffKindMain, kTiffTagStripOffsets, &strip));
    ASSERT_TRUE(Entry("narrow.tif", kTiffKindMain, kTiffTagStripByteCounts, &counts));
    EXPECT_EQ(strip.count, 1u);
    EXPECT_EQ(counts.count, 1u);
    EXPECT_EQ(counts.Value(), 12u);
    const CodecBytes narrowFile = vl::test::ReadBytes(Path("narrow.tif"));
    ASSERT_LE(strip.Value() + 12u, narrowFile.size());
    EXPECT_EQ(narrowFile[strip.Value()], static_cast<uint8_t>((pixels[0] & 0xF0) | (pixels[1] >> 4)));
    EXPECT_EQ(narrowFile[strip.Value() + 2], static_cast<uint8_t>(pixels[4] & 0xF0));

    // A palette: Photometric 3 and 768 SHORTs, each component x 257.
    TestImage palette = MakeImage(indexed, 9, 9, &pixels);
    palette->palette.entries[0][0] = 201;
    Save(palette.get(), "palette.tif", 0, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Value("palette.tif", kTiffKindMain, kTiffTagPhotometric), 3u);
    TiffEntry map;
    ASSERT_TRUE(Entry("palette.tif", kTiffKindMain, kTiffTagColorMap, &map));
    EXPECT_EQ(map.count, 768u);
    const CodecBytes paletteFile = vl::test::ReadBytes(Path("palette.tif"));
    EXPECT_EQ(vl::test::LeAt(paletteFile, map.Value(), 2), 201u * 257u);
    EXPECT_EQ(vl::test::LeAt(paletteFile, map.Value() + 2 * 256 + 2, 2), 254u * 257u); // green of entry 1

    // Software: the name and zero bytes up to an even count, at least one.
    for (const auto& [name, bytes] : {std::pair<const char*, uint32_t>{"Abcdefgh", 10}, {"Abcdefg", 8}}) {
        TiffWriterApplicationName named(name);
        Save(palette.get(), "named.tif", 0, &status);
        ASSERT_EQ(status, 0);
        TiffEntry software;
        ASSERT_TRUE(Entry("named.tif", kTiffKindMain, kTiffTagSoftware, &software));
        EXPECT_EQ(software.count, bytes) << name;
    }

    // libtiff reads the same values.
    if (!vl::test::HaveTiffcp())
        return;
    std::string dump;
    ASSERT_TRUE(RunCommand("tiffdump " + Quote(Path("narrow.tif")), &dump));
    EXPECT_NE(dump.find("BitsPerSample (258) SHORT (3) 1<4>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("StripOffsets (273) LONG (4) 1<" + std::to_string(strip.Value()) + ">"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("StripByteCounts (279) LONG (4) 1<12>"), std::string::npos) << dump;
    ASSERT_TRUE(RunCommand("tiffdump " + Quote(Path("wide.tif")), &dump));
    EXPECT_NE(dump.find("RowsPerStrip (278) LONG (4) 1<10>"), std::string::npos) << dump;
}

TEST_F(TiffWriterTest, ThumbnailChannelPlanesPreviewAndClearedLowBits)
{
    const TiffWriterDepth rgb{"rgb", 24, kImageTypeRgb};
    CodecBytes pixels;
    int16_t status = 0;

    // A thumbnail fitting 96 x 96 and the red, green and blue channels as
    // same-size pages of one 8-bit sample.
    TestImage image = MakeImage(rgb, 800, 600, &pixels);
    ImageCodecContext opened;
    opened.image.Assign(image->planes[0]);
    opened.options = 0x1;
    ASSERT_EQ(TiffWriterOpen(&opened), 0);
    ASSERT_EQ(opened.pageCount, 4) << "no mask page without a selection outline";
    EXPECT_EQ(opened.pageLayouts[1], 16);
    EXPECT_EQ(opened.pageLayouts[2], 32);
    EXPECT_EQ(opened.pageLayouts[3], 64);
    Save(image.get(), "pages.tif", kTiffOptionThumbnail | 0x1 | kTiffWriteLzwPredictor, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Value("pages.tif", kTiffKindReduced, kTiffTagImageWidth), 96u);
    EXPECT_EQ(Value("pages.tif", kTiffKindReduced, kTiffTagImageLength), 72u);
    EXPECT_EQ(Value("pages.tif", kTiffKindReduced, kTiffTagNewSubfileType), 1u);
    EXPECT_EQ(Value("pages.tif", kTiffKindReduced, kTiffTagSamplesPerPixel), 3u);
    const HFILE file = _lopen(Path("pages.tif").c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    for (int16_t key = 1; key <= 3; ++key) {
        EXPECT_EQ(Value("pages.tif", kTiffKindPlane, kTiffTagPageNumber, key), static_cast<uint32_t>(key));
        EXPECT_EQ(Value("pages.tif", kTiffKindPlane, kTiffTagSamplesPerPixel, key), 1u);
        EXPECT_EQ(Value("pages.tif", kTiffKindPlane, kTiffTagImageWidth, key), 800u);
        CodecBytes rows(800 * 10);
        EXPECT_EQ(ReadTiffStripRows(file, kTiffKindPlane, 0, 20, 10, rows.data(), static_cast<uint32_t>(rows.size()),
                                    key),
                  10)
            << key;
        // Each channel page holds its colour channel.
        int wrong = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            wrong += rows[i] != pixels[(20 * 800 + i) * 3 + static_cast<size_t>(key - 1)];
        EXPECT_EQ(wrong, 0) << key;
        // The strip reader keeps to one subfile of a file until closed.
        CloseTiffReader(file);
    }
    // No selection, no mask plane.
    TiffEntry none;
    EXPECT_FALSE(Entry("pages.tif", kTiffKindPlane, kTiffTagImageWidth, &none, 4));
    _lclose(file);
    if (vl::test::HaveTiffcp()) {
        std::string info;
        EXPECT_TRUE(RunCommand("tiffinfo -D " + Quote(Path("pages.tif")) + " 2>&1", &info)) << info;
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    }
    // Read back whole, channel pages and all.
    TestImage back = vl::test::ReadImageFile(Path("pages.tif"), &status, kFileTypeTiff);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), pixels);
    // The thumbnail comes back as the options bit that asks for it.
    EXPECT_TRUE(static_cast<uint32_t>(back->formatOptions) & kTiffOptionThumbnail);

    // A single-channel image takes its side block along in tag 333: its
    // length, then its bytes; a grey image has none.
    const TiffWriterDepth single{"single", 8, kImageTypeSingle};
    for (const bool carries : {true, false}) {
        TestImage one = MakeImage(carries ? single : TiffWriterDepth{"grey", 8, kImageTypeGrey}, 20, 10, &pixels);
        ASSERT_TRUE(StoreImageSideBlock(one.get(), reinterpret_cast<const uint8_t*>("side!"), 5));
        Save(one.get(), "side.tif", 0, &status);
        ASSERT_EQ(status, 0);
        const HFILE sideFile = _lopen(Path("side.tif").c_str(), OF_READ);
        ASSERT_NE(sideFile, HFILE_ERROR);
        uint8_t tag[8] = {};
        const int32_t got = FindTiffTagValue(sideFile, kTiffKindMain, kTiffTagSideBlock, tag, 8, 0);
        _lclose(sideFile);
        if (carries) {
            ASSERT_EQ(got, 7);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(tag), 7), std::string("\x05\x00side!", 7));
        } else {
            EXPECT_LE(got, 0);
        }
    }

    // The preview bit writes the image at 72 dots per inch.
    TestImage fine = MakeImage(rgb, 300, 150, &pixels); // 150 dpi
    Save(fine.get(), "preview.tif", 0x80000000u, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Value("preview.tif", kTiffKindMain, kTiffTagImageWidth), 144u);
    EXPECT_EQ(Value("preview.tif", kTiffKindMain, kTiffTagImageLength), 72u);
    TestImage preview = vl::test::ReadImageFile(Path("preview.tif"), &status, kFileTypeTiff);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(preview->xResolution, 72);

    // Bit 30 clears the two low bits of every stored byte.
    TestImage plain = MakeImage(rgb, 40, 30, &pixels);
    Save(plain.get(), "cleared.tif", 0x40000000u | kTiffOptionPackBits, &status);
    ASSERT_EQ(status, 0);
    TestImage cleared = vl::test::ReadImageFile(Path("cleared.tif"), &status, kFileTypeTiff);
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(static_cast<uint32_t>(cleared->formatOptions) & kTiffOptionThumbnail);
    for (uint8_t& p : pixels)
        p &= 0xFC;
    EXPECT_EQ(vl::test::PlanePixels(cleared->planes[0]), pixels);
}

} // namespace

namespace {


TEST_F(TiffWriterTest, AFailedWriteAnywhereFailsTheSaveAndKeepsTheOldFile)
{
    const TiffWriterDepth rgb{"rgb", 24, kImageTypeRgb};
    CodecBytes pixels;
    TestImage image = MakeImage(rgb, 200, 300, &pixels); // 180000 bytes in 6 strips
    int16_t status = 0;
    Save(image.get(), "whole.tif", 0, &status);
    ASSERT_EQ(status, 0);
    const size_t whole = vl::test::ReadBytes(Path("whole.tif")).size();
    TiffEntry strips;
    ASSERT_TRUE(Entry("whole.tif", kTiffKindMain, kTiffTagStripOffsets, &strips));
    ASSERT_EQ(strips.count, 6u);

    const std::filesystem::path folder = std::filesystem::path(Path("saves"));
    std::filesystem::create_directory(folder);
    const std::string target = (folder / "picture.tif").string();
    // Limits inside the first directory, inside the strips, and just where
    // the strip tables go: all pixels written, the tables not.
    for (const uint32_t limit : {40u, 100000u, strips.Value(), strips.Value() + 10u}) {
        ExpectLimitedSaveKeepsTheOldFile(image.get(), target, limit, 0);
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u);
    }
    EXPECT_GT(whole, strips.Value());
}

int g_tiffWriterPolls = 0;
int TiffWriterCancelAtSecondBand() { return ++g_tiffWriterPolls == 2 ? 1 : 0; }

// Strips coded on worker threads give the file the saving thread alone
// gives; a write that fails while workers code later strips fails the save
// as before, and a cancel leaves no file.
TEST_F(TiffWriterTest, LzwStripsCodedOnWorkersMakeTheSameFile)
{
    struct ResetWorkers {
        ~ResetWorkers() { SetTiffLzwWorkers(-1); }
    } reset;
    // Wide rows (one row a strip), narrow ones (many rows a strip), odd
    // widths and a last strip that is short.
    const struct {
        int width;
        int height;
    } sizes[] = {{6001, 23}, {61, 700}, {1000, 333}};
    for (const TiffWriterDepth& d : kTiffWriterDepths) {
        for (const auto& size : sizes) {
            for (const uint32_t options : {kTiffWriteLzwPlain, kTiffWriteLzwPredictor}) {
                SCOPED_TRACE(std::string(d.name) + " " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + (options == kTiffWriteLzwPlain ? " plain" : " predictor"));
                CodecBytes pixels;
                TestImage image = MakeImage(d, size.width, size.height, &pixels);
                int16_t status = 0;
                SetTiffLzwWorkers(0);
                const CodecBytes alone = Save(image.get(), "alone.tif", options, &status);
                ASSERT_EQ(status, 0);
                for (const int workers : {1, 4}) {
                    SetTiffLzwWorkers(workers);
                    EXPECT_EQ(Save(image.get(), "pooled.tif", options, &status), alone) << workers << " workers";
                    EXPECT_EQ(status, 0);
                }
            }
        }
    }

    SetTiffLzwWorkers(4);
    const TiffWriterDepth rgb{"rgb", 24, kImageTypeRgb};
    CodecBytes pixels;
    TestImage image = MakeImage(rgb, 3000, 200, &pixels);
    int16_t status = 0;
    const size_t whole = Save(image.get(), "pooled-whole.tif", kTiffWriteLzwPlain, &status).size();
    ASSERT_EQ(status, 0);
    ASSERT_GT(whole, 20000u);
    // In the first strips, and half-way, while later strips are coded.
    for (const uint32_t limit : {2000u, static_cast<uint32_t>(whole / 2)})
        ExpectLimitedSaveKeepsTheOldFile(image.get(), Path("pooled-limited.tif"), limit, kTiffWriteLzwPlain);

    // Cancelled after its second band (of four) with strips still being
    // coded: no file and nothing reported.
    g_tiffWriterPolls = 0;
    vl::test::CodecReports().clear();
    SetCodecSaveBandPoll(TiffWriterCancelAtSecondBand);
    image->formatOptions = static_cast<int32_t>(kTiffWriteLzwPlain);
    EXPECT_EQ(SaveImageAs(image.get(), kFileTypeTiff, Path("cancelled.tif").c_str(), 5005), 0);
    SetCodecSaveBandPoll(nullptr);
    EXPECT_EQ(g_tiffWriterPolls, 2);
    EXPECT_FALSE(std::filesystem::exists(Path("cancelled.tif")));
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

} // namespace

namespace {

int TiffWriterLargestDifference(const CodecBytes& a, const CodecBytes& b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    return largest;
}

TEST_F(TiffWriterTest, JpegPagesCarryTheirTablesAndReadBack)
{
    const TiffWriterDepth rgb{"rgb", 24, kImageTypeRgb};
    CodecBytes pixels;
    TestImage image = MakeImage(rgb, 100, 100, &pixels);
    // Smooth pixels, so the loss of JPEG stays small.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            for (int k = 0; k < 3; ++k)
                pixels[(static_cast<size_t>(y) * 100 + x) * 3 + k] = static_cast<uint8_t>((x + y) / 2 + k * 40);
    vl::test::PutPlanePixels(image->planes[0], pixels);
    int16_t status = 0;
    const CodecBytes file = Save(image.get(), "jpeg.tif", kTiffOptionJpeg | JpegQualityBits(95), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Value("jpeg.tif", kTiffKindMain, kTiffTagCompression), 6u);
    EXPECT_EQ(Value("jpeg.tif", kTiffKindMain, kTiffTagPhotometric), 6u);
    EXPECT_EQ(Value("jpeg.tif", kTiffKindMain, 322), 112u);
    EXPECT_EQ(Value("jpeg.tif", kTiffKindMain, 323), 112u);
    // Three positions per table tag, each at a segment's length field.
    const struct {
        uint16_t tag;
        uint8_t marker;
    } tables[] = {{kTiffTagJpegQTables, 0xDB}, {kTiffTagJpegDcTables, 0xC4}, {kTiffTagJpegAcTables, 0xC4}};
    for (const auto& t : tables) {
        TiffEntry entry;
        ASSERT_TRUE(Entry("jpeg.tif", kTiffKindMain, t.tag, &entry)) << t.tag;
        ASSERT_EQ(entry.count, 3u) << t.tag;
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t at = vl::test::LeAt(file, entry.Value() + 4 * i, 4);
            ASSERT_GE(at, 2u);
            ASSERT_LT(at, file.size());
            EXPECT_EQ(file[at - 2], 0xFF) << t.tag << " " << i;
            EXPECT_EQ(file[at - 1], t.marker) << t.tag << " " << i;
        }
    }

    TestImage back = vl::test::ReadImageFile(Path("jpeg.tif"), &status, kFileTypeTiff);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(back->depth, 24);
    EXPECT_EQ(static_cast<uint32_t>(back->formatOptions) & kTiffOptionJpeg, kTiffOptionJpeg);
    const CodecBytes ours = vl::test::PlanePixels(back->planes[0]);
    EXPECT_LE(TiffWriterLargestDifference(ours, pixels), 12);

    // Pages after the first are LZW without the predictor.
    Save(image.get(), "jpeg2.tif", kTiffOptionJpeg | kTiffOptionThumbnail | JpegQualityBits(95), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Value("jpeg2.tif", kTiffKindMain, kTiffTagCompression), 6u);
    EXPECT_EQ(Value("jpeg2.tif", kTiffKindReduced, kTiffTagCompression), 5u);
    EXPECT_EQ(Value("jpeg2.tif", kTiffKindReduced, kTiffTagPredictor), 1u);

    if (!vl::test::HaveTiffcp() || !vl::test::HavePillow())
        return;
    std::string info;
    for (const char* name : {"jpeg.tif", "jpeg2.tif"})
        EXPECT_TRUE(RunCommand("tiffinfo -D " + Quote(Path(name)) + " 2>&1", &info)) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
}


// libtiff decodes a JPEG page's tile at the tile's size: its stream must
// declare the whole tile, whatever the page's size, or the page cannot be
// read. Its pixels are then ours, but for libtiff's own colour conversion
// and its chroma taken without smoothing.
TEST_F(TiffWriterTest, JpegPagesDecodeInLibtiffAsInOurReader)
{
    if (!vl::test::HaveTiffcp() || !vl::test::HavePillow())
        GTEST_SKIP() << "libtiff tools or Pillow missing";
    const struct {
        TiffWriterDepth depth;
        int width;
        int height;
    } cases[] = {
        {{"rgb", 24, kImageTypeRgb}, 100, 100},
        {{"rgb", 24, kImageTypeRgb}, 61, 37},
        {{"grey", 8, kImageTypeGrey}, 100, 100},
        {{"grey", 8, kImageTypeGrey}, 61, 37},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.depth.name) + " " + std::to_string(k.width) + "x" + std::to_string(k.height));
        const int channels = k.depth.depth / 8;
        CodecBytes pixels;
        TestImage image = MakeImage(k.depth, k.width, k.height, &pixels);
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x)
                for (int c = 0; c < channels; ++c)
                    pixels[(static_cast<size_t>(y) * k.width + x) * channels + c] =
                        static_cast<uint8_t>((x + y) / 2 + c * 40);
        vl::test::PutPlanePixels(image->planes[0], pixels);
        int16_t status = 0;
        Save(image.get(), "page.tif", kTiffOptionJpeg | JpegQualityBits(95), &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(Value("page.tif", kTiffKindMain, 322), static_cast<uint32_t>((k.width + 15) / 16 * 16));

        TestImage back = vl::test::ReadImageFile(Path("page.tif"), &status, kFileTypeTiff);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(back->planes[0].width, k.width);
        ASSERT_EQ(back->planes[0].height, k.height);
        const CodecBytes ours = vl::test::PlanePixels(back->planes[0]);
        EXPECT_LE(TiffWriterLargestDifference(ours, pixels), 12);

        std::string info;
        EXPECT_TRUE(RunCommand("tiffinfo -D " + Quote(Path("page.tif")) + " 2>&1", &info)) << info;
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
        ASSERT_TRUE(RunCommand("tiff2rgba -c none " + Quote(Path("page.tif")) + " " + Quote(Path("rgba.tif")) +
                                   " 2>&1",
                               &info))
            << info;
        ASSERT_TRUE(vl::test::RunPillow(kTiffWriterDumpScript, {Path("rgba.tif"), "RGB", Path("rgba.raw")}));
        CodecBytes expected;
        for (size_t i = 0; i < static_cast<size_t>(k.width) * k.height; ++i) {
            if (channels == 3)
                expected.insert(expected.end(), ours.begin() + 3 * i, ours.begin() + 3 * i + 3);
            else
                expected.insert(expected.end(), {ours[i], ours[i], ours[i]});
        }
        EXPECT_LE(TiffWriterLargestDifference(vl::test::ReadBytes(Path("rgba.raw")), expected), channels == 3 ? 6 : 0);
    }
}

} // namespace
