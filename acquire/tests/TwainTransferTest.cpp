// Memory transfers into new images, one scripted source per kind of data:
// the image each gives (type, depth, resolution, palette, every pixel),
// blocks the image must refuse, the transfer buffer's size and the tiled
// memory's page limit around a transfer.
#include "TwainTestEnvironment.h"

#include "imaging/tmm/Tmm.h"

using namespace vl::test;
using namespace vl::platform::twain;

namespace {

using Bytes = std::vector<uint8_t>;

// Built from the iterator range, so zero bytes stay in the data; a string made from a plain
// literal would end at the first one.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Used where the blocks themselves are the point, such as rows sent twice or bytes that do not lie
// where bytesPerRow says.
ScriptedImage WithBlocks(const TW_IMAGEINFO& info, TW_UINT32 bytesPerRow, std::vector<ScriptedBlock> blocks)
{
    ScriptedImage image;
    image.info = info;
    image.bytesPerRow = bytesPerRow;
    image.blocks = std::move(blocks);
    return image;
}

// Entry i holds the index i and the colours i * 10, i * 10 + 1 and i * 10 + 2, so entry 1 is 10,
// 11, 12 and a swapped channel is visible. The values wrap from entry 26 on, where 260 becomes 4.
// The rows are sent one to a block.
ScriptedImage PaletteImage(TW_INT16 bits, TW_INT32 width, TW_INT32 length, TW_UINT32 bytesPerRow, const Bytes& rows,
                           TW_UINT16 paletteType, TW_UINT16 colours)
{
    ScriptedImage image = MakeScriptedImage(ScriptedInfo(TWPT_PALETTE, width, length, 1, bits), bytesPerRow, Str(rows), 1);
    image.hasPalette = true;
    image.palette.NumColors = colours;
    image.palette.PaletteType = paletteType;
    for (int i = 0; i < 256; ++i)
        image.palette.Colors[i] = TW_ELEMENT8{static_cast<TW_UINT8>(i), static_cast<TW_UINT8>(i * 10),
                                              static_cast<TW_UINT8>(i * 10 + 1), static_cast<TW_UINT8>(i * 10 + 2)};
    return image;
}

// A row is filled with its name and image, and the rest is assigned afterwards. When delivered is
// false the expected type, depth and pixels stay at their defaults and are not looked at.
struct TransferCase {
    const char* name;
    ScriptedImage image;
    TW_UINT16 flavor = TWPF_CHOCOLATE;
    bool delivered = true;
    int16_t type = 0;
    int16_t depth = 0;
    uint16_t resolution = 0;
    uint16_t paletteCount = 0;
    Bytes pixels = {};
};

// Called once for the scripted sources and again by the test for the expected results, so both
// calls must give the same rows. The name is also the source's name, and a lookup takes the first
// source it begins, so a new name must not begin that of an earlier row.
std::vector<TransferCase> Cases()
{
    std::vector<TransferCase> cases;
    {
        // The source's rows are 3 bytes without padding, shorter than the image's rows, which are
        // rounded up to 4. They are accepted because they still hold all three pixels.
        TransferCase c{"resolution 0 gives 64 dpi",
                       MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 3, 2, 1, 8, false, 0), 3, "abcdef", 1)};
        c.type = kImageTypeGrey;
        c.depth = 8;
        c.resolution = 64;
        c.pixels = {'a', 'b', 'c', 'd', 'e', 'f'};
        cases.push_back(c);
    }
    {
        // Pixels are unpacked with the high half of a byte first: 0x12 0x30 gives 1, 2, 3 and the
        // last half byte is padding. The image stores one index per byte, hence a depth of 8.
        TransferCase c{"16 colours of 4 bits",
                       PaletteImage(4, 3, 2, 2, {0x12, 0x30, 0xF0, 0xE0}, TWPA_RGB, 16)};
        c.type = kImageTypeIndexed;
        c.depth = 8;
        c.resolution = 100;
        c.paletteCount = 16;
        c.pixels = {1, 2, 3, 15, 0, 14};
        cases.push_back(c);
    }
    {
        // A CMY palette is not kept: each index is replaced by its colours and a fourth channel of
        // 0. Index 1 gives 10, 11, 12, 0 and index 0 gives 0, 1, 2, 0, and the palette count stays
        // 0.
        TransferCase c{"palette of CMY colours", PaletteImage(8, 2, 1, 2, {1, 0}, TWPA_CMY, 2)};
        c.type = kImageTypeFourChannel;
        c.depth = 32;
        c.resolution = 100;
        c.pixels = {10, 11, 12, 0, 0, 1, 2, 0};
        cases.push_back(c);
    }
    {
        // R plane, then G, then B; each plane's blocks start at row 0.
        const Bytes planes = {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24};
        TransferCase c{"planar RGB",
                       MakeScriptedImage(ScriptedInfo(TWPT_RGB, 2, 2, 3, 8, true), 2, Str(planes), 1)};
        c.type = kImageTypeRgb;
        c.depth = 24;
        c.resolution = 100;
        // The planes are interleaved: the first pixel takes the first byte of each plane, 1, 11
        // and 21.
        c.pixels = {1, 11, 21, 2, 12, 22, 3, 13, 23, 4, 14, 24};
        cases.push_back(c);
    }
    {
        // The second block repeats row 1 with other bytes: they are not taken.
        TransferCase c{"YOffset below the stored rows",
                       WithBlocks(ScriptedInfo(TWPT_GRAY, 2, 4, 1, 8), 2,
                                  {{0, 2, "abcd", TWRC_SUCCESS}, {1, 3, "XXefgh", TWRC_SUCCESS}})};
        c.type = kImageTypeGrey;
        c.depth = 8;
        c.resolution = 100;
        // The first block gives rows 0 and 1. The second starts at row 1, so its XX is skipped and
        // ef and gh become rows 2 and 3.
        c.pixels = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
        cases.push_back(c);
    }
    {
        // Rows said to be 4 x width bytes lie 3 x width apart.
        const std::string packed = "ABCDEFGHIJKL";
        TransferCase c{"RGB rows of 4 x width bytes",
                       WithBlocks(ScriptedInfo(TWPT_RGB, 2, 2, 3, 8), 8, {{0, 2, packed + "....", TWRC_SUCCESS}})};
        c.type = kImageTypeRgb;
        c.depth = 24;
        c.resolution = 100;
        // Row 1 begins at byte 6 with G, not at byte 8, and the four dots that pad the block to 2
        // x 8 bytes do not reach the image.
        c.pixels = Bytes(packed.begin(), packed.end());
        cases.push_back(c);
    }
    {
        TransferCase c{"vanilla bits: white stays white",
                       MakeScriptedImage(ScriptedInfo(TWPT_BW, 8, 2, 1, 1), 1, Str({0x00, 0xF0}), 1)};
        c.flavor = TWPF_VANILLA;
        c.type = kImageTypeBitmap;
        c.depth = 1;
        c.resolution = 100;
        // In vanilla data a 0 bit is white, so 0x00 gives eight times 255, and 0xF0 gives four
        // black pixels and then four white ones.
        c.pixels = {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255};
        cases.push_back(c);
    }
    {
        TransferCase c{"chocolate bits: 1 is white",
                       MakeScriptedImage(ScriptedInfo(TWPT_BW, 8, 1, 1, 1), 4, Str({0x0F, 0, 0, 0}), 1)};
        c.type = kImageTypeBitmap;
        c.depth = 1;
        c.resolution = 100;
        // 0x0F is four 0 bits and four 1 bits. The other three bytes of the row are padding.
        c.pixels = {0, 0, 0, 0, 255, 255, 255, 255};
        cases.push_back(c);
    }
    {
        // The image's rows are 4 bytes; a block of 2-byte rows would be read
        // past its end.
        TransferCase c{"rows narrower than the image's",
                       MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 4, 2, 1, 8), 2, "abcd", 2)};
        c.delivered = false;
        cases.push_back(c);
    }
    {
        // 12292 is 12289 rounded up to a multiple of 4, so the row itself is well formed and the
        // width alone is the reason to refuse.
        TransferCase c{"a side above the engine's limit",
                       MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 12289, 1, 1, 8), 12292, std::string(12292, 'x'), 1)};
        c.delivered = false;
        cases.push_back(c);
    }
    {
        // Samples of 16 bits in this machine's byte order keep their high
        // byte: 0x6261 gives 'b'.
        TransferCase c{"16-bit grey samples",
                       MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 2, 1, 1, 16), 4, "abcd", 1)};
        c.type = kImageTypeGrey;
        c.depth = 8;
        c.resolution = 100;
        c.pixels = {'b', 'd'};
        cases.push_back(c);
    }
    {
        TransferCase c{"16-bit RGB samples",
                       MakeScriptedImage(ScriptedInfo(TWPT_RGB, 2, 2, 3, 16), 12, "aAbBcCdDeEfFgGhHiIjJkKlL", 1)};
        c.type = kImageTypeRgb;
        c.depth = 24;
        c.resolution = 100;
        // Within each pair the second byte is the high one, so the capitals remain. A row is 2
        // pixels x 3 samples x 2 bytes = 12.
        c.pixels = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};
        cases.push_back(c);
    }
    {
        // 16-bit rows narrower than two bytes a sample.
        TransferCase c{"16-bit samples in rows too short for them",
                       MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 2, 2, 1, 16), 2, "abcd", 1)};
        // Two samples need 4 bytes and the row has 2. That would be enough for the 8-bit result,
        // so the check has to use the size of the source's samples.
        c.delivered = false;
        cases.push_back(c);
    }
    {
        TransferCase c{"16-bit planar samples",
                       MakeScriptedImage(ScriptedInfo(TWPT_RGB, 1, 1, 3, 16, true), 2, "aabbcc", 1)};
        // Refused although the 2-byte rows hold their one sample: 16-bit samples are taken when
        // interleaved, as above, but not in planes.
        c.delivered = false;
        cases.push_back(c);
    }
    {
        ScriptedImage failing = MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 2, 2, 1, 8), 2, "abcd", 1);
        // The first row has already arrived when the second block fails, and the half-filled image
        // must not be delivered.
        failing.blocks[1].result = TWRC_FAILURE;
        TransferCase c{"a block the source fails", failing};
        c.delivered = false;
        cases.push_back(c);
    }
    return cases;
}

std::vector<ScriptedSourcePlan> CasePlans()
{
    std::vector<ScriptedSourcePlan> plans;
    int n = 0;
    for (const TransferCase& c : Cases()) {
        // A second image after each: an abort drops it too.
        ScriptedImage after = MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 1, 1, 1, 8), 4, "zzzz", 1);
        // The counter gives each source a path of its own.
        ScriptedSourcePlan plan = PlanOf(c.name, ("script:" + std::to_string(n++)).c_str(), {c.image, after});
        plan.caps[ICAP_PIXELFLAVOR] = CapabilityValue::One(TWTY_UINT16, c.flavor);
        plans.push_back(plan);
    }
    return plans;
}

class TwainTransferTest : public TwainTest {
protected:
    TwainTransferTest() : TwainTest(CasePlans()) {}
};

// All the sources share one session, so each row also shows that the one before left nothing
// behind. A refused image still starts with 1, because the data is examined in Pump; it then has
// to be cancelled together with the image queued after it.
TEST_F(TwainTransferTest, EachKindOfDataBecomesItsImage)
{
    SetOptions(0, 0, 0);
    for (const TransferCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        services.images.clear();
        // The count runs on over all the rows, so the difference is what belongs to this one.
        const int cancelsBefore = scripted.cancels;
        ASSERT_EQ(RunTwainAcquire(0, c.name), 1);
        Pump();
        EXPECT_EQ(IsTwainManagerOpen(), 0);
        EXPECT_TRUE(TwainReports().empty()); // memory transfers show nothing
        if (!c.delivered) {
            EXPECT_TRUE(services.images.empty());
            EXPECT_GT(scripted.cancels, cancelsBefore); // the pending image is dropped
            continue;
        }
        ASSERT_EQ(services.images.size(), 2u);
        const DeliveredImage& d = services.images[0];
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.depth, c.depth);
        EXPECT_EQ(d.width, c.image.info.ImageWidth);
        EXPECT_EQ(d.height, c.image.info.ImageLength);
        EXPECT_EQ(d.xResolution, c.resolution);
        EXPECT_EQ(d.yResolution, c.resolution);
        EXPECT_EQ(d.changed, 1);
        EXPECT_EQ(d.paletteCount, c.paletteCount);
        if (c.paletteCount != 0) {
            // Six bytes are the first two entries, enough to show both the channel order and the
            // step from one entry to the next.
            EXPECT_EQ((Bytes(d.palette.begin(), d.palette.begin() + 6)), (Bytes{0, 1, 2, 10, 11, 12}));
        }
        EXPECT_EQ(d.pixels, c.pixels);
        EXPECT_EQ(services.images[1].pixels, Bytes{'z'});
    }
}

// Rows are rounded up to 4 bytes: 5 pixels of 24 bits are 15 bytes and become 16. The buffer then
// takes as many whole rows as fit in 65536 bytes, so rows of 100 give 655 * 100 = 65500. A
// preference of 0 means no wish.
TEST(TwainTransferBuffer, WholeRowsIn64KbOrThePreferredSize)
{
    struct Case {
        int bits;
        int32_t width;
        uint32_t preferred;
        uint32_t rowBytes;
        uint32_t buffer;
    } cases[] = {
        {24, 20000, 65536, 60000, 60000}, // one row
        {32, 16385, 0, 65540, 0},         // no whole row: refused
        {8, 100, 0, 100, 65500},
        {1, 9, 0, 4, 65536},
        {24, 5, 40, 16, 32},  // the source's smaller wish, in whole rows
        {24, 5, 10, 16, 16},  // but never less than a row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " x " + std::to_string(c.width));
        EXPECT_EQ(TwainRowBytes(c.bits, c.width), c.rowBytes);
        EXPECT_EQ(TwainTransferBufferSize(c.rowBytes, c.preferred), c.buffer);
    }
}

// The wait loop callback captures nothing, so it leaves its results in this static list for the
// test to read.
std::vector<int>& WaitLoopLog()
{
    static std::vector<int> log;
    return log;
}

class TwainMemoryLimitTest : public TwainTest {
protected:
    static std::vector<ScriptedSourcePlan> Plans()
    {
        // 2000 x 10 RGB rows: 6000 bytes a row, ten rows a buffer.
        std::string rows(6000 * 10, '\x40');
        // The 60000 bytes come as two blocks of five rows, so a single read leaves the image half
        // done.
        ScriptedImage wide = MakeScriptedImage(ScriptedInfo(TWPT_RGB, 2000, 10, 3, 8), 6000, rows, 5);
        return {PlanOf("Wide", "script:0", {wide})};
    }
    TwainMemoryLimitTest() : TwainTest(Plans()) {}
};

TEST_F(TwainMemoryLimitTest, TheResidentPageLimitIsLoweredForTheBufferAndRestored)
{
    SetOptions(0, 0, 0);
    const uint16_t before = TmmGetStatusBlock()->residentPageLimit;
    // Leaves room for the limit to drop by two and stay above zero.
    ASSERT_GT(before, 4);
    static uint16_t s_before;
    // Assigned apart from the declaration, because a static's initialiser runs once and a repeated
    // test would keep the old value.
    s_before = before;
    WaitLoopLog().clear();
    TwainTransferCallbacks callbacks;
    // Takes over the transfer and runs it step by step: begin, one block, finish, free, end. Each
    // step logs a number, and the order of the calls is the order of the expected list.
    callbacks.waitLoop = [] {
        WaitLoopLog().push_back(BeginTwainMemoryTransfer());
        // 60000 bytes of buffer are two pages.
        WaitLoopLog().push_back(TmmGetStatusBlock()->residentPageLimit == s_before - 2 ? 1 : 0);
        WaitLoopLog().push_back(TwainMemoryLimitLowered() ? 1 : 0);
        TwainTransferProgress progress;
        GetTwainTransferProgress(&progress);
        WaitLoopLog().push_back(progress.width);
        WaitLoopLog().push_back(ReadTwainMemoryBlock());
        GetTwainTransferProgress(&progress);
        WaitLoopLog().push_back(progress.rows);
        // Called after one of the two blocks, so the limit has to be restored for an unfinished
        // image too.
        FinishTwainMemoryTransfer();
        WaitLoopLog().push_back(TwainTransferEnded());
        WaitLoopLog().push_back(TmmGetStatusBlock()->residentPageLimit == s_before ? 1 : 0);
        FreeTwainImage();
        return static_cast<int>(EndTwainTransfer());
    };
    ASSERT_EQ(AcquireByMemoryTransfer("Wide"), 1);
    // Installed before Pump, where the transfer runs and calls the wait loop; TearDown takes the
    // callbacks out again.
    SetTwainTransferCallbacks(&callbacks);
    Pump();
    // In order: begin answered 0, the limit is two lower, the lowered flag is set, the width is
    // 2000, the read answered 0, five rows are in, the transfer has ended, and the limit is back.
    EXPECT_EQ(WaitLoopLog(), (std::vector<int>{0, 1, 1, 2000, 0, 5, 1, 1}));
    EXPECT_EQ(TmmGetStatusBlock()->residentPageLimit, before);
    EXPECT_EQ(IsTwainManagerOpen(), 0);
}

} // namespace
