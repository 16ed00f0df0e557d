// The paper texture read from 8-bit bitmaps: strength, inversion and
// transposition, refused and damaged files leaving a flat grain, padded and
// top-down rows, and files Pillow writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/testsupport/CodecTestSupport.h"
#include "operations/filters/PaperTexture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds small Windows bitmaps in memory, writes them to a folder of their own and checks what the
// paper texture loader makes of them. MakeBmp turns a BmpLayout into file bytes, Write stores
// them, LoadPaperTexture reads them by path, and Rows or ExpectFlat looks at the grain through its
// descriptor. The grain is state shared by the whole process, so the fixture sets it up before
// each test and frees it afterwards. Loads within a test replace one another, which lets a test
// check that nothing is left over from the load before.
void Put32(Bytes* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes* b, uint16_t v)
{
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}

// The fields go into the file as they are, without being checked against each other, so a test can
// describe a bitmap the loader must refuse. The defaults are an uncompressed 8-bit file with a
// full grey table.
struct BmpLayout {
    int32_t width = 4;
    int32_t height = 2;   // negative: top-down
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t colours = 0; // 0: the full table of the depth
    std::vector<Bytes> rows; // top row first, `width` index bytes each
    bool greyTable = true;   // entry i = (i, i, i); else entry i has red = 255 - i, others 0
};

// A Windows bitmap laid out as described, rows stored bottom-up or top-down
// as its height says, each padded to four bytes.
Bytes MakeBmp(const BmpLayout& s)
{
    // An explicit count wins over the depth, so 257 colours really writes 257 entries. With a
    // count of 0, 8 bits gives 256 entries, 4 bits gives 16 and 24 bits gives none.
    const uint32_t entries = s.colours != 0 ? s.colours : (s.bits <= 8 ? 1u << s.bits : 0);
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 8 bits are 40 bits, (40 + 31) /
    // 32 = 2 words, so 8 bytes. The sum is signed, so a width of -4 gives -1 / 32 = 0 and the file
    // gets no pixel bytes.
    const uint32_t rowBytes = ((s.width * s.bits + 31) / 32) * 4;
    const uint32_t rows = static_cast<uint32_t>(s.height < 0 ? -s.height : s.height);
    // The pixels follow the 14-byte file header, the 40-byte info header and the table, so a full
    // 8-bit table puts them at 54 + 1024 = 1078.
    const uint32_t offset = 54 + 4 * entries;
    Bytes b = {'B', 'M'};
    Put32(&b, offset + rowBytes * rows);
    Put32(&b, 0);
    Put32(&b, offset);
    Put32(&b, 40);
    Put32(&b, static_cast<uint32_t>(s.width));
    // A negative height goes out as its two's complement bits, which is how the format marks a
    // top-down file.
    Put32(&b, static_cast<uint32_t>(s.height));
    Put16(&b, 1);
    Put16(&b, s.bits);
    Put32(&b, s.compression);
    Put32(&b, rowBytes * rows);
    Put32(&b, 2835);
    Put32(&b, 2835);
    Put32(&b, s.colours);
    Put32(&b, 0);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        // blue, green, red, reserved
        if (s.greyTable) {
            b.insert(b.end(), {v, v, v, 0});
        } else {
            b.insert(b.end(), {0, 0, static_cast<uint8_t>(255 - v), 0});
        }
    }
    for (uint32_t r = 0; r < rows; ++r) {
        // Bottom-up files store the bottom row first.
        const uint32_t top = s.height > 0 ? rows - 1 - r : r;
        Bytes row = top < s.rows.size() ? s.rows[top] : Bytes();
        // Pads with zeros, but also cuts: the 4-bit case supplies 16 bytes for a row that takes
        // only 8. A row missing from the layout becomes all zeros.
        row.resize(rowBytes, 0);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

class PaperTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        folder_ = fs::temp_directory_path() /
                  ("vl-paper-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        ASSERT_EQ(InitPaperTexture(), 1);
    }
    void TearDown() override
    {
        FreePaperTexture();
        // With an error code, remove_all reports a failed clean-up here instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = folder_ / name;
        // The stream is a temporary, so the file is closed before the path is returned and a
        // loader sees all of it. Writing to a name again replaces the earlier content.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // The texture as rows of bytes, first row first.
    static std::vector<Bytes> Rows()
    {
        // The rows are copied out of the descriptor's memory, so they stay comparable after
        // another load. They lie d.width bytes apart, with no padding between them.
        PaperTextureDescriptor d;
        GetPaperTexture(&d);
        std::vector<Bytes> rows;
        for (int y = 0; y < d.height; ++y)
            rows.emplace_back(d.pixels + y * d.width, d.pixels + (y + 1) * d.width);
        return rows;
    }
    static void ExpectFlat()
    {
        PaperTextureDescriptor d;
        GetPaperTexture(&d);
        // A failed ASSERT leaves only this helper, not the calling test, but it does stop the
        // comparison below from reading through a null pointer.
        ASSERT_NE(d.pixels, nullptr);
        EXPECT_EQ(d.width, 128);
        EXPECT_EQ(d.height, 128);
        EXPECT_EQ(Bytes(d.pixels, d.pixels + kPaperTextureBytes), Bytes(kPaperTextureBytes, 0));
    }
    // A grain with distinct bytes in the given shape, 0 .. 255 spread.
    static std::vector<Bytes> Pattern(int width, int height)
    {
        std::vector<Bytes> rows(height, Bytes(width));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rows[y][x] = static_cast<uint8_t>((y * 37 + x * 11 + 3) & 0xFF);
        return rows;
    }
    fs::path folder_;
};

TEST_F(PaperTextureTest, StrengthAndInversionScaleTheGrey)
{
    BmpLayout s;
    s.width = 4;
    s.height = 1;
    s.rows = {{0, 255, 100, 4}};
    const std::string path = Write("grey.bmp", MakeBmp(s));
    // Strength is a percentage and fractions are dropped: 255 at 25 is 63.75, kept as 63. Inverted
    // rows match 255 minus the grey, scaled: 100 becomes 155, and 25 percent of that is 38.75,
    // kept as 38.
    const struct { int strength; bool invert; Bytes row; } cases[] = {
        {25, false, {0, 63, 25, 1}},
        {100, false, {0, 255, 100, 4}},
        {0, false, {0, 0, 0, 0}},
        {25, true, {63, 0, 38, 62}},
        {50, true, {127, 0, 77, 125}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(LoadPaperTexture(path.c_str(), c.strength, c.invert, false), 1);
        EXPECT_EQ(Rows(), std::vector<Bytes>{c.row}) << c.strength << " " << c.invert;
    }
}

TEST_F(PaperTextureTest, PixelsTakeTheRedByteOfTheirColourEntry)
{
    BmpLayout s;
    s.width = 3;
    s.height = 1;
    // A grey table could not tell which channel is read. Here blue and green are 0, so index 200
    // gives 55 only through red.
    s.greyTable = false; // red = 255 - index
    s.rows = {{0, 1, 200}};
    ASSERT_EQ(LoadPaperTexture(Write("red.bmp", MakeBmp(s)).c_str(), 100, false, false), 1);
    EXPECT_EQ(Rows(), std::vector<Bytes>{(Bytes{255, 254, 55})});
}

// Rows are kept bottom row first, whichever order the file stores them
// in; the transposed grain has the first of those rows as its last column.
TEST_F(PaperTextureTest, RowOrderPaddingAndTransposition)
{
    BmpLayout s;
    s.width = 5; // padded to 8 bytes a row
    s.height = 3;
    s.rows = Pattern(5, 3);
    const std::vector<Bytes> bottomFirst = {s.rows[2], s.rows[1], s.rows[0]};
    const std::string bottomUp = Write("up.bmp", MakeBmp(s));
    // Only the sign changes. The layout's rows stay top first, because MakeBmp chooses the stored
    // order from the height.
    s.height = -3;
    const std::string topDown = Write("down.bmp", MakeBmp(s));
    for (const std::string& path : {bottomUp, topDown}) {
        ASSERT_EQ(LoadPaperTexture(path.c_str(), 100, false, false), 1) << path;
        EXPECT_EQ(Rows(), bottomFirst) << path;
        ASSERT_EQ(LoadPaperTexture(path.c_str(), 100, false, true), 1) << path;
        // The 5 x 3 grain becomes 5 rows of 3. Its first row is 3, 40, 77, the left column of the
        // picture read from the top down.
        const std::vector<Bytes> turned = Rows();
        ASSERT_EQ(turned.size(), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(turned[i], (Bytes{bottomFirst[2][i], bottomFirst[1][i], bottomFirst[0][i]})) << i;
    }
}

TEST_F(PaperTextureTest, RefusedFilesLeaveAFlatGrain)
{
    auto layout = [](int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t colours) {
        BmpLayout s;
        s.width = w;
        s.height = h;
        s.bits = bits;
        s.compression = compression;
        s.colours = colours;
        // Filled with 200, so pixels from a file that was wrongly accepted would not pass for a
        // flat grain. A negative width gives empty rows, since it cannot be a vector size.
        s.rows = std::vector<Bytes>(static_cast<size_t>(h < 0 ? -h : h), Bytes(static_cast<size_t>(w < 0 ? 0 : w), 200));
        return s;
    };
    const struct { const char* what; BmpLayout layout; } cases[] = {
        {"128 x 129", layout(128, 129, 8, 0, 0)},
        {"4 bits", layout(16, 16, 4, 0, 0)},
        {"24 bits", layout(4, 4, 24, 0, 0)},
        {"run-length", layout(4, 4, 8, 1, 0)},
        {"width 0", layout(0, 4, 8, 0, 0)},
        {"height 0", layout(4, 0, 8, 0, 0)},
        {"negative width", layout(-4, 4, 8, 0, 0)},
        {"257 colours", layout(4, 4, 8, 0, 257)},
        {"too tall top-down", layout(128, -129, 8, 0, 0)},
    };
    // Each refusal follows a good load, so a left-over grain would show.
    BmpLayout good = layout(2, 2, 8, 0, 0);
    const std::string goodPath = Write("good.bmp", MakeBmp(good));
    for (const auto& c : cases) {
        ASSERT_EQ(LoadPaperTexture(goodPath.c_str(), 100, false, false), 1);
        const std::string path = Write(std::string(c.what) + ".bmp", MakeBmp(c.layout));
        EXPECT_EQ(LoadPaperTexture(path.c_str(), 100, false, false), 0) << c.what;
        ExpectFlat();
    }
    EXPECT_EQ(LoadPaperTexture((folder_ / "missing.bmp").c_str(), 25, false, false), 0);
    ExpectFlat();
    // A null path is a request for no texture, not a failure: it returns 1 and leaves the grain
    // flat, while the missing file above returns 0.
    EXPECT_EQ(LoadPaperTexture(nullptr, 25, false, false), 1);
    ExpectFlat();
}

TEST_F(PaperTextureTest, EveryTruncationFailsAndLeavesAFlatGrain)
{
    BmpLayout s;
    s.width = 6;
    s.height = 4;
    s.rows = Pattern(6, 4);
    const Bytes whole = MakeBmp(s);
    // Cutting the last row's padding still leaves every pixel.
    for (size_t cut = 0; cut < whole.size() - 2; cut += (cut < 60 ? 1 : 7)) {
        const std::string path = Write("cut.bmp", Bytes(whole.begin(), whole.begin() + cut));
        EXPECT_EQ(LoadPaperTexture(path.c_str(), 100, false, false), 0) << cut;
        ExpectFlat();
    }
    EXPECT_EQ(LoadPaperTexture(Write("whole.bmp", Bytes(whole.begin(), whole.end() - 2)).c_str(), 100, false, false),
              1);
}

TEST_F(PaperTextureTest, WithoutATextureNothingLoads)
{
    // Undoes the fixture's set-up. Without a grain even the null path fails, unlike after
    // InitPaperTexture.
    FreePaperTexture();
    PaperTextureDescriptor d;
    GetPaperTexture(&d);
    EXPECT_EQ(d.pixels, nullptr);
    EXPECT_EQ(LoadPaperTexture(nullptr, 25, false, false), 0);
    const uint32_t before = PaperTextureChangeCount();
    ASSERT_EQ(InitPaperTexture(), 1);
    // A second set-up while the grain exists also reports success.
    EXPECT_EQ(InitPaperTexture(), 1);
    EXPECT_NE(PaperTextureChangeCount(), before);
}

// Grey 8-bit files from Pillow, at widths that need padding, bottom-up as
// it writes them and turned top-down (height negated, rows reversed).
TEST_F(PaperTextureTest, PillowWrittenGreyBitmapsLoadWithTheirPixels)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    // The script reads the pixel offset at byte 10 and negates the height at byte 22, then
    // reverses whole padded rows. Each size therefore yields two files holding the same picture.
    const std::string script = R"(
import struct, sys
from PIL import Image
folder = sys.argv[1]
for w, h in ((5, 3), (13, 7), (128, 128), (30, 17)):
    im = Image.new('L', (w, h))
    im.putdata([(y * 37 + x * 11 + 3) & 255 for y in range(h) for x in range(w)])
    name = '%s/pil%dx%d.bmp' % (folder, w, h)
    im.save(name)
    data = bytearray(open(name, 'rb').read())
    offset = struct.unpack_from('<I', data, 10)[0]
    stride = (w + 3) & ~3
    rows = [data[offset + r * stride: offset + (r + 1) * stride] for r in range(h)]
    struct.pack_into('<i', data, 22, -h)
    data[offset:] = b''.join(reversed(rows))
    open('%s/pil%dx%d-down.bmp' % (folder, w, h), 'wb').write(data)
)";
    ASSERT_TRUE(vl::test::RunPillow(script, {folder_.string()}));
    // The sizes must match the script's list, as the file names are built from them. 128 x 128
    // needs no padding and is the tallest that loads here, one row short of the refused 129.
    for (const auto& [w, h] : {std::pair{5, 3}, {13, 7}, {128, 128}, {30, 17}}) {
        const std::vector<Bytes> top = Pattern(w, h);
        const std::vector<Bytes> bottomFirst(top.rbegin(), top.rend());
        for (const char* suffix : {"", "-down"}) {
            const std::string path =
                (folder_ / ("pil" + std::to_string(w) + "x" + std::to_string(h) + suffix + ".bmp")).string();
            ASSERT_EQ(LoadPaperTexture(path.c_str(), 100, false, false), 1) << path;
            EXPECT_EQ(Rows(), bottomFirst) << path;
        }
    }
}

} // namespace
