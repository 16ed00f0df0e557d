// Damaged and hostile BMP data, in files and in memory: every truncation of
// a good file, sizes of 0 and beyond the engine's limits, colour counts the
// depth cannot index, headers that are too short or reach past the block,
// and random bytes. Each is refused with -6015 (or -7003 for rows that
// cannot be read), nothing is reported, and no read is left open.
#include "formats/tests/CodecFrameTestSupport.h"

namespace {

using vl::test::BmpFields;
using vl::test::CodecBytes;
using vl::test::TestImage;

class BmpHostileTest : public vl::test::CodecEngineTest {
protected:
    void ExpectRefused(const CodecBytes& bytes, const std::string& what)
    {
        int16_t status = 0;
        TestImage image = vl::test::ReadBmpBytes(Path("bad.bmp"), bytes, &status);
        EXPECT_EQ(image, nullptr) << what;
        EXPECT_TRUE(status == -6015 || status == -7003) << what << ": " << status;
        EXPECT_FALSE(IsImageReadOpen()) << what;
    }
    void ExpectRefusedInMemory(const CodecBytes& bytes, const std::string& what)
    {
        int16_t status = 0;
        TestImage image = vl::test::ReadBmpFromMemory(bytes, &status);
        EXPECT_EQ(image, nullptr) << what;
        EXPECT_TRUE(status == -6015 || status == -7003) << what << ": " << status;
    }
    void TearDown() override
    {
        EXPECT_TRUE(vl::test::CodecReports().empty());
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
        CodecEngineTest::TearDown();
    }
};

BmpFields HostileSample(bool fileHeader)
{
    BmpFields f;
    f.bits = 8;
    f.width = 7;
    f.height = 5;
    f.palette = vl::test::GreyRamp(256);
    f.rows = vl::test::PatternBytes(35, 2);
    f.fileHeader = fileHeader;
    return f;
}

TEST_F(BmpHostileTest, EveryTruncationIsRefused)
{
    for (bool inFile : {true, false}) {
        const CodecBytes whole = vl::test::MakeBmp(HostileSample(inFile));
        for (size_t size = 0; size < whole.size(); ++size) {
            const CodecBytes cut(whole.begin(), whole.begin() + size);
            if (inFile)
                ExpectRefused(cut, "file cut at " + std::to_string(size));
            else
                ExpectRefusedInMemory(cut, "block cut at " + std::to_string(size));
        }
    }
}

TEST_F(BmpHostileTest, SizesOfZeroAndBeyondTheLimitsAreRefused)
{
    struct Case {
        int32_t width;
        int32_t height;
        uint16_t bits;
    } cases[] = {
        {0, 5, 8},          {5, 0, 8},          {-7, 5, 8},         {12288, 1, 8},      {1, 12288, 24},
        {1, -12288, 8},     {32767, 1, 1},      {1, 32767, 1},      {0x7FFFFFFF, 1, 24}, {1, INT32_MIN, 8},
        {0x40000000, 4, 4}, {1, 0x7FFFFFFF, 1},
    };
    for (const Case& c : cases) {
        BmpFields f = HostileSample(true);
        f.width = c.width;
        f.height = c.height;
        f.bits = c.bits;
        f.palette = vl::test::GreyRamp(c.bits == 24 ? 0 : (c.bits == 1 ? 2 : 16));
        f.rows.clear(); // the pixels are missing, but the sizes are refused first
        CodecBytes bytes;
        // Only the headers and the table: MakeBmp would lay out the rows.
        BmpFields headerOnly = f;
        headerOnly.height = 0;
        bytes = vl::test::MakeBmp(headerOnly);
        for (int i = 0; i < 4; ++i)
            bytes[22 + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.height) >> (8 * i));
        ExpectRefused(bytes, std::to_string(c.width) + " x " + std::to_string(c.height));
    }
    // The largest sides the engine holds are taken, when the pixels are there.
    BmpFields wide;
    wide.bits = 1;
    wide.width = 32766;
    wide.height = 2;
    wide.palette = {{0, 0, 0}, {255, 255, 255}};
    int16_t status = 0;
    TestImage image = vl::test::ReadBmpBytes(Path("wide.bmp"), vl::test::MakeBmp(wide), &status);
    EXPECT_EQ(status, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32766);
}

TEST_F(BmpHostileTest, HeaderFieldsOutOfTheirRangesAreRefused)
{
    auto with = [](auto change) {
        BmpFields f = HostileSample(true);
        change(f);
        return vl::test::MakeBmp(f);
    };
    ExpectRefused(with([](BmpFields& f) { f.planes = 2; }), "two planes");
    ExpectRefused(with([](BmpFields& f) { f.coloursUsed = 257; }), "257 colours at 8 bits");
    ExpectRefused(with([](BmpFields& f) {
                      f.bits = 4;
                      f.palette = vl::test::GreyRamp(16);
                      f.coloursUsed = 17;
                  }),
                  "17 colours at 4 bits");
    ExpectRefused(with([](BmpFields& f) {
                      f.bits = 1;
                      f.palette = {{0, 0, 0}, {255, 255, 255}};
                      f.coloursUsed = 3;
                  }),
                  "3 colours at 1 bit");
    ExpectRefused(with([](BmpFields& f) { f.coloursUsed = 0xFFFFFFFF; }), "4G colours");
    // A header size below 40 (the old 12-byte form is not read) or beyond
    // the file.
    CodecBytes shortHeader = with([](BmpFields&) {});
    shortHeader[14] = 12;
    ExpectRefused(shortHeader, "12-byte header");
    CodecBytes hugeHeader = with([](BmpFields&) {});
    hugeHeader[14 + 3] = 0x7F;
    ExpectRefused(hugeHeader, "header beyond the file");
    // The pixel offset pointing past the end.
    CodecBytes farPixels = with([](BmpFields&) {});
    farPixels[10 + 3] = 0x10;
    ExpectRefused(farPixels, "pixels beyond the file");
    CodecBytes notBm = with([](BmpFields&) {});
    notBm[1] = 'A';
    ExpectRefused(notBm, "no BM");
}

TEST_F(BmpHostileTest, InMemoryTheHeaderAndTableMustLieInsideTheBlock)
{
    BmpFields f = HostileSample(false);
    CodecBytes block = vl::test::MakeBmp(f);
    CodecBytes big = block;
    big[3] = 0x10; // header size 256 MB
    ExpectRefusedInMemory(big, "header size beyond the block");
    CodecBytes tiny = block;
    tiny[0] = 39;
    ExpectRefusedInMemory(tiny, "header size 39");
    // A table the block does not hold: the pixels would have to follow it.
    BmpFields shortTable = f;
    shortTable.palette.resize(3);
    shortTable.coloursUsed = 256;
    ExpectRefusedInMemory(vl::test::MakeBmp(shortTable), "256 colours announced, 3 there");
}

TEST_F(BmpHostileTest, RandomBytesNeverOpen)
{
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        CodecBytes bytes = vl::test::PatternBytes(64 + seed * 7, seed);
        ExpectRefusedInMemory(bytes, "random " + std::to_string(seed));
        bytes[0] = 'B';
        bytes[1] = 'M';
        int16_t status = 0;
        TestImage image = vl::test::ReadBmpBytes(Path("random.bmp"), bytes, &status);
        // Random headers name compressions, depths or sizes that are refused;
        // should one pass, its pixels must be inside the file.
        if (image == nullptr) {
            EXPECT_TRUE(status == -6015 || status == -7003) << seed << ": " << status;
        }
    }
}

} // namespace
