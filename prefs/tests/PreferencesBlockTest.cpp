/*
 * Tests for the preferences block in its two forms: the global struct in memory and the packed
 * little-endian bytes stored in files. The expected bytes come from a hand-written table of
 * offsets, widths and values, and the global struct is packed before it is compared with them. The
 * plain tests cover defaults, the pack and unpack round trip and the accessors; the fixture tests
 * save, load and merge through real file handles. All of them share the one global block, so tests
 * that use it put it into a known state first, and what one leaves behind can reach the next.
 */
#include "prefs/PreferencesBlock.h"

#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds a word from bit numbers, so {0, 7, 14} gives 1 + 128 + 16384 = 16513. The shift is done
// on an unsigned 1 because the table also uses bit 31. Naming a bit twice changes nothing.
uint32_t Bits(std::initializer_list<int> bits)
{
    uint32_t word = 0;
    for (int bit : bits)
        word |= 1u << bit;
    return word;
}

// One entry of the expected layout. The offset counts from the start of the packed block, magic
// included, and only the low width bytes of the value are stored.
struct Field {
    size_t offset;
    int width; // bytes: 1, 2 or 4
    uint32_t value;
};

// Every listed field of the block with its default, written out from the
// field list rather than from the code under test.
std::vector<Field> DefaultFields()
{
    // Offsets are packed, so many fields are unaligned. Runs without an entry, such as 77, 143 to
    // 398 and 1487 to 1536, are bytes for which this table states no default.
    std::vector<Field> f = {
        {4, 2, 272},    {6, 4, 8},      {10, 4, 566},   {14, 4, 32},    {18, 4, Bits({0, 1, 3, 4, 5})},
        {22, 4, 8},     {26, 4, 266},   {30, 4, 440},   {34, 4, 375},   {38, 4, 200},
        {42, 4, 400},   {46, 4, 272},   {50, 4, 274},   {54, 4, 504},   {58, 4, 375},
        {62, 4, 376},   {66, 4, 375},   {70, 4, 0},     {74, 1, 128},   {75, 1, 0},
        {76, 1, 0},     {78, 4, 1024},  {82, 4, 1024},  {86, 4, 4096},  {90, 4, 4096},
        {94, 4, 1024},  {98, 4, 4096},
        {102, 1, 0},    {103, 1, 0},    {104, 1, 0},    {105, 1, 0},
        {106, 1, 255},  {107, 1, 255},  {108, 1, 255},  {109, 1, 0},
        {110, 1, 0},    {111, 1, 0},    {112, 1, 0},    {113, 1, 255},
        {114, 4, 0},    {118, 1, 0},    {119, 1, 255},  {120, 4, Bits({0, 7})}, {124, 1, 50},
        {125, 4, 0},    {129, 2, 0},    {131, 4, 0},    {135, 4, 0},    {139, 4, 0},
        {399, 4, Bits({0, 7, 14})},
        {403, 4, Bits({0, 1, 2, 10, 13, 14})},
        {407, 4, Bits({0, 2, 3})},
        {411, 2, 10},
        {413, 4, Bits({3, 4, 5, 12, 15, 16, 21, 22, 23})},
        {417, 4, Bits({1, 4, 5, 10, 11, 13, 20, 23, 24})},
        {421, 4, Bits({0, 1, 3, 10, 13, 14})},
        {425, 4, Bits({10, 11, 12, 19, 22, 23})},
        {429, 4, Bits({0, 1, 3, 8})},
        {437, 4, Bits({3, 4, 6})},
        {445, 4, Bits({7, 13, 14, 15})},
        {449, 1, 0},
        {450, 4, Bits({0, 5, 8, 11, 16, 20, 24, 31})},
        {454, 4, Bits({6, 7, 8, 9, 10, 11})},
        {1093, 2, 0},   {1095, 4, Bits({2, 3})}, {1226, 4, 0}, {1357, 4, 0}, {1361, 2, 5300},
        {1407, 4, 0},   {1411, 2, 0},
        {1413, 2, 1843}, {1415, 2, 7157}, {1417, 2, 0}, {1419, 2, 4500},
        {1421, 2, 13387}, {1423, 2, 13387}, {1425, 2, 12700}, {1427, 2, 11974},
        {1429, 2, 2},   {1431, 2, 100}, {1433, 2, 300}, {1435, 2, 2}, {1437, 2, 0},
        {1439, 2, 10},  {1441, 2, 0},   {1443, 2, 33},  {1445, 2, 5}, {1447, 2, 45}, {1449, 2, 10},
        {1451, 4, 1},   {1455, 4, 1},   {1459, 4, 1},   {1463, 4, 1}, {1467, 4, 0}, {1471, 4, 0},
        {1475, 2, 2540}, {1477, 2, 2540}, {1479, 2, 140}, {1481, 2, 0}, {1483, 2, 1}, {1485, 2, 0},
    };
    // Four curves of eleven one-byte points, each curve rising from 0 to 100 in steps of 10. Curve
    // 1, point 2 lands at 1363 + 13 = 1376 with the value 20; the last point is at 1406, right
    // before the entry at 1407.
    for (int curve = 0; curve < 4; ++curve)
        for (int point = 0; point < 11; ++point)
            f.push_back({1363 + static_cast<size_t>(curve * 11 + point), 1, static_cast<uint32_t>(point * 10)});
    return f;
}

std::vector<uint8_t> ExpectedDefaultBytes()
{
    // Bytes that no entry covers stay zero here, so a comparison with the global block holds only
    // if those bytes are zero there too.
    std::vector<uint8_t> bytes(kPreferencesBlockSize, 0);
    std::memcpy(bytes.data(), "PCFG", 4);
    // Writes each value low byte first: 272 is 0x0110, so offset 4 gets 0x10 and offset 5 gets
    // 0x01.
    for (const Field& field : DefaultFields())
        for (int i = 0; i < field.width; ++i)
            bytes[field.offset + i] = static_cast<uint8_t>(field.value >> (8 * i));
    return bytes;
}

std::vector<uint8_t> PackGlobal()
{
    std::vector<uint8_t> bytes(kPreferencesBlockSize);
    PackPreferences(*GetPreferences(), bytes.data());
    return bytes;
}

void ExpectSameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
{
    // Stops the helper before the loop could index past the shorter vector. A fatal assertion in a
    // helper returns only from the helper; the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], actual[i]) << "byte at offset " << i;
}

// Stores the low byte first whatever the host's byte order. There is no bounds check, so offset +
// 1 must lie inside the vector.
void Put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    // The cast drops the upper half, which goes two bytes further on: 0x00011170 is stored as
    // 0x1170, then 0x0001.
    Put16(bytes, offset, static_cast<uint16_t>(value));
    Put16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t offset)
{
    // The bytes are promoted to int before shifting. The top one is made unsigned first, since a
    // value of 128 or more shifted by 24 does not fit in a signed int.
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Every file test starts from the layout defaults and restores them at the end, because load and
// merge write to the global block.
class PreferencesFileTest : public ::testing::Test {
protected:
    void SetUp() override { ApplyLayoutDefaults(); }
    void TearDown() override
    {
        // Lifts any allocation failure a test has switched on, before the defaults are applied and
        // before later tests run.
        vl::platform::FailAllocationsAfter(-1);
        ApplyLayoutDefaults();
    }

    // Adds no separator, so the folder string must end with one for the file to land inside the
    // folder.
    std::string PathOf(const char* name) const { return home_.Folder() + name; }

    void WriteBytes(const char* name, const std::vector<uint8_t>& bytes) const
    {
        // The string is built from a range, not from a C string, so the many zero bytes of a block
        // do not cut it short.
        vl::test::SettingsHome::WriteFile(PathOf(name), std::string(bytes.begin(), bytes.end()));
    }
    std::vector<uint8_t> ReadBytes(const char* name) const
    {
        std::string text = vl::test::SettingsHome::ReadFile(PathOf(name));
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    // A file block: the defaults with a version and a changed tool box x.
    static std::vector<uint8_t> FileBlock(uint16_t version, int32_t toolBoxX = 700)
    {
        // Offset 10 is toolBoxX. Its default is 566, so finding 700 there afterwards shows that
        // the file's block has reached the global one.
        std::vector<uint8_t> bytes = ExpectedDefaultBytes();
        Put16(bytes, 4, version);
        Put32(bytes, 10, static_cast<uint32_t>(toolBoxX));
        return bytes;
    }

    vl::test::SettingsHome home_;
};

} // namespace

TEST(PreferencesBlockTest, DefaultsMatchTheLayoutByteForByte)
{
    // The defaults do not write every byte, so leftovers in the others would break the comparison
    // with the zero-filled expectation. Clearing first also shows that the listed values are
    // really written.
    std::memset(GetPreferences(), 0, sizeof(PreferencesBlock));
    EXPECT_EQ(0, ApplyLayoutDefaults());
    ExpectSameBytes(ExpectedDefaultBytes(), PackGlobal());
}

TEST(PreferencesBlockTest, EveryByteBelongsToAField)
{
    std::vector<uint8_t> random(kPreferencesBlockSize);
    // The fixed seed gives the same bytes on every run, so a failing offset can be reproduced.
    std::mt19937 generator(1537);
    for (uint8_t& b : random)
        b = static_cast<uint8_t>(generator());
    PreferencesBlock block {};
    // Unpacking and packing must give back the input. A byte that no field carries would be lost
    // and show up at its offset. The four magic bytes are random as well, so neither direction may
    // check or replace them.
    UnpackPreferences(random.data(), block);
    std::vector<uint8_t> again(kPreferencesBlockSize);
    PackPreferences(block, again.data());
    ExpectSameBytes(random, again);

    // The print part alone sits at 1363..1478 of the whole form.
    uint8_t print[kPrintPreferencesSize];
    PackPrintPreferences(block, print);
    EXPECT_EQ(0, std::memcmp(print, random.data() + kPrintPreferencesOffset, kPrintPreferencesSize));
    PreferencesBlock other {};
    // Takes a buffer that begins with the print part itself, not with the whole block.
    UnpackPrintPreferences(print, other);
    EXPECT_EQ(block.outputDpiY, other.outputDpiY);
    EXPECT_EQ(0, std::memcmp(block.inkImpurity, other.inkImpurity, sizeof other.inkImpurity));
}

TEST(PreferencesBlockTest, DefaultsLeaveUnlistedBytesAndTheMagicAlone)
{
    // 0xAA is neither zero nor part of the magic, so a byte that was cleared or rewritten can be
    // told from one left alone.
    std::vector<uint8_t> filled(kPreferencesBlockSize, 0xAA);
    PreferencesBlock block {};
    UnpackPreferences(filled.data(), block);
    SetPreferenceDefaults(&block);
    std::vector<uint8_t> bytes(kPreferencesBlockSize);
    PackPreferences(block, bytes.data());

    // The first and last byte of the magic and of the larger gaps in the field table, plus the
    // single byte 77. The gap from 143 to 398, for example, lies between the field ending at 142
    // and the one at 399.
    for (size_t i : {0u, 3u, 77u, 143u, 398u, 433u, 436u, 441u, 444u, 1487u, 1536u})
        EXPECT_EQ(0xAA, bytes[i]) << "offset " << i;
    EXPECT_EQ(272u, bytes[4] | (bytes[5] << 8));
    EXPECT_EQ(Bits({0, 7, 14}), Get32(bytes, 399));
    // This offset is not in the field table, yet the defaults do write it: a zero first character
    // makes the string empty.
    EXPECT_EQ(0, bytes[839]); // spill folder emptied
}

TEST(PreferencesBlockTest, SelectionFlagsAndUnits)
{
    ApplyLayoutDefaults();
    PreferencesBlock& prefs = *GetPreferences();
    // Flag 1 lives in bit 0 of selectionWord and flag 2 in selectionOutline. Setting 2 clears bit
    // 0, turning 0xF1 into 0xF0, and the upper bits must survive.
    prefs.selectionWord = 0xF1;
    SetSelectionDisplayFlags(2);
    EXPECT_EQ(0xF0u, prefs.selectionWord);
    EXPECT_EQ(1, prefs.selectionOutline);
    EXPECT_EQ(2, GetSelectionDisplayFlags());
    SetSelectionDisplayFlags(1);
    EXPECT_EQ(0, prefs.selectionOutline);
    EXPECT_EQ(1, GetSelectionDisplayFlags());

    SetPreferenceUnits(7);
    EXPECT_EQ(7, GetPreferenceUnits());
    EXPECT_EQ(8u, prefs.unitsWord & 8u); // bit 3 untouched
    // 11 is binary 1011, whose low three bits give 3. Bit 3 was set already, so the low four bits
    // of the word end as 1011.
    SetPreferenceUnits(11);              // only the low three bits count
    EXPECT_EQ(3, GetPreferenceUnits());
    EXPECT_EQ(0xFu & ~4u, prefs.unitsWord & 0xFu);

    const BYTE red[4] = {255, 0, 0, 0};
    SetForegroundColor(red);
    EXPECT_EQ(0, std::memcmp(GetForegroundColor(), red, 4));
    // The getter returns the block's own array, so the pointer shows later changes to the colour.
    EXPECT_EQ(GetForegroundColor(), prefs.foreground);
    SetBackgroundIndex(7);
    EXPECT_EQ(7, GetBackgroundIndex());
    EXPECT_EQ(0, IsBuildVariant2());
    EXPECT_EQ(0, IsBuildVariantBit3Set());
}

TEST(PreferencesBlockTest, OverlayColourIsTheFourBytesFrom74)
{
    ApplyLayoutDefaults();
    // The default overlay is dark red, red in the low byte.
    EXPECT_EQ(0x000080u, GetPreferredOverlayColor());
    SetPreferredOverlayColor(0x01806040u);
    uint8_t bytes[kPreferencesBlockSize];
    PackPreferences(*GetPreferences(), bytes);
    EXPECT_EQ(0x40, bytes[74]);
    EXPECT_EQ(0x60, bytes[75]);
    EXPECT_EQ(0x80, bytes[76]);
    EXPECT_EQ(0x01, bytes[77]);
    EXPECT_EQ(0x01806040u, GetPreferredOverlayColor());
    // Puts byte 77 back to zero. It would otherwise stay 1 in the global block and upset later
    // whole-block comparisons, such as the one in the save test.
    SetPreferredOverlayColor(0x000080u); // the defaults leave byte 77 alone
}

TEST_F(PreferencesFileTest, SaveWritesTheWholeBlockWithTheCurrentVersion)
{
    // The expected bytes keep 272 at offset 4, so saving must write the current version whatever
    // the struct holds.
    GetPreferences()->version = 100;
    GetPreferences()->toolBoxX = 123;
    HFILE file = _lcreat(PathOf("prefs.bin").c_str(), 0);
    ASSERT_NE(HFILE_ERROR, file);
    EXPECT_EQ(0, SavePreferencesBlock(file));
    _lclose(file);

    std::vector<uint8_t> expected = ExpectedDefaultBytes();
    Put32(expected, 10, 123);
    ExpectSameBytes(expected, ReadBytes("prefs.bin"));
    EXPECT_EQ(-1, SavePreferencesBlock(HFILE_ERROR));
}

TEST_F(PreferencesFileTest, LoadAcceptsVersionsUpTo272)
{
    struct Case {
        uint16_t version;
        int result;
    };
    // 272 and 273 are the two sides of the limit. 0xFFFF shows that the version is compared
    // unsigned; as a signed 16-bit number it would be -1 and pass.
    for (Case c : {Case {272, 0}, Case {100, 0}, Case {0, 0}, Case {273, -1}, Case {0xFFFF, -1}}) {
        // An accepted load leaves 700 in toolBoxX, so without this reset a refused case could not
        // be told from an accepted one.
        ApplyLayoutDefaults();
        WriteBytes("load.bin", FileBlock(c.version));
        HFILE file = _lopen(PathOf("load.bin").c_str(), OF_READ);
        ASSERT_NE(HFILE_ERROR, file);
        EXPECT_EQ(c.result, LoadPreferencesBlock(file)) << "version " << c.version;
        _lclose(file);
        // An accepted block replaces the global one, fields at today's offsets.
        EXPECT_EQ(c.result == 0 ? 700 : 566, GetPreferences()->toolBoxX) << "version " << c.version;
        // An accepted older block keeps its own version number in memory; loading does not raise
        // it to 272.
        EXPECT_EQ(c.result == 0 ? c.version : 272, GetPreferences()->version);
    }
}

TEST_F(PreferencesFileTest, LoadRefusesWhatIsNotABlock)
{
    std::vector<uint8_t> badMagic = FileBlock(272);
    badMagic[0] = 'X';
    std::vector<uint8_t> truncated = FileBlock(272);
    // Magic, version and toolBoxX are all present in the first 1000 bytes; only the tail is
    // missing. A load that filled the global block directly would leave 700 in it and fail the
    // check below.
    truncated.resize(1000);
    for (const auto& bytes : {badMagic, truncated, std::vector<uint8_t>()}) {
        WriteBytes("bad.bin", bytes);
        HFILE file = _lopen(PathOf("bad.bin").c_str(), OF_READ);
        ASSERT_NE(HFILE_ERROR, file);
        EXPECT_EQ(-1, LoadPreferencesBlock(file));
        _lclose(file);
        EXPECT_EQ(566, GetPreferences()->toolBoxX);
    }
    EXPECT_EQ(-1, LoadPreferencesBlock(HFILE_ERROR)); // no file, no magic
}

TEST_F(PreferencesFileTest, LoadAndMergeAnswerMinusOneWithoutMemory)
{
    WriteBytes("load.bin", FileBlock(272));
    // Opened for writing too, so a read-only handle cannot be the reason the merge fails.
    HFILE file = _lopen(PathOf("load.bin").c_str(), OF_READWRITE);
    ASSERT_NE(HFILE_ERROR, file);
    vl::platform::FailAllocationsAfter(0);
    EXPECT_EQ(-1, LoadPreferencesBlock(file));
    EXPECT_EQ(-1, MergePreferencesBlock(file));
    // Allocation works again before the checks, because reading the file back needs memory itself.
    vl::platform::FailAllocationsAfter(-1);
    _lclose(file);
    EXPECT_EQ(566, GetPreferences()->toolBoxX);
    EXPECT_EQ(1537u, ReadBytes("load.bin").size());
}

TEST_F(PreferencesFileTest, MergeKeepsTheMachineSettingsAndRewritesTheBlockInPlace)
{
    // The machine's current settings.
    PreferencesBlock& prefs = *GetPreferences();
    // Each value set here differs from the one in the file block, so the checks after the merge
    // can tell which side won.
    SetPreferenceUnits(3);
    prefs.selectionWord = 1;
    prefs.viewOptions[0] = 7;
    prefs.minSysMemory = 2000;
    prefs.maxSysMemory = 3000;
    std::strcpy(prefs.spillFolder1, "/var/spill/");
    std::strcpy(prefs.machineText2, "machine");
    prefs.machineValue1093 = 5;
    prefs.machineOptions = 0x3;
    prefs.toolDialogValue = 42;
    prefs.displayGamma = 100;

    // A file block with other values everywhere, after a 10-byte header.
    std::vector<uint8_t> block = FileBlock(271, 900);
    Put32(block, 6, 8 | 1);                 // units points
    Put32(block, 70, 0x10);                 // bit 0 clear, bit 4 set
    Put32(block, 94, 1500);                 // MinSysMemory
    block[839] = 'x';                       // spill folder
    // The file has 0xFC here and the machine 0x3. The low four bits stay with the machine and the
    // rest come from the file, giving 0xF3.
    Put32(block, 1095, 0xF0 | 0xC);         // machine bits
    Put16(block, 1413, 1500);               // a print value
    std::vector<uint8_t> file(10 + block.size(), 'H');
    std::copy(block.begin(), block.end(), file.begin() + 10);
    WriteBytes("merge.bin", file);

    HFILE handle = _lopen(PathOf("merge.bin").c_str(), OF_READWRITE);
    ASSERT_NE(HFILE_ERROR, handle);
    // The merge works from the current file position, so the handle must stand at the start of the
    // block, here behind the header.
    ASSERT_EQ(10, _llseek(handle, 10, FILE_BEGIN));
    EXPECT_EQ(0, MergePreferencesBlock(handle));
    _lclose(handle);

    // Taken from the file.
    EXPECT_EQ(900, prefs.toolBoxX);
    EXPECT_EQ(1500, prefs.screenAngles[0]);
    EXPECT_EQ(0x10u, prefs.selectionWord & ~1u);
    EXPECT_EQ(0xF0u, prefs.machineOptions & ~0xFu);
    // Kept from the machine.
    EXPECT_EQ(3, GetPreferenceUnits());
    EXPECT_EQ(8u, prefs.unitsWord & 8u);
    EXPECT_EQ(1u, prefs.selectionWord & 1u);
    EXPECT_EQ(7, prefs.viewOptions[0]);
    EXPECT_EQ(2000, prefs.minSysMemory);
    EXPECT_EQ(3000, prefs.maxSysMemory);
    EXPECT_STREQ("/var/spill/", prefs.spillFolder1);
    EXPECT_STREQ("machine", prefs.machineText2);
    EXPECT_EQ(5, prefs.machineValue1093);
    EXPECT_EQ(0x3u, prefs.machineOptions & 0xFu);
    EXPECT_EQ(42, prefs.toolDialogValue);
    EXPECT_EQ(100, prefs.displayGamma);

    // The merged block replaced the one read: the file did not grow and a
    // later load reads the merged block.
    std::vector<uint8_t> after = ReadBytes("merge.bin");
    ASSERT_EQ(10 + kPreferencesBlockSize, after.size());
    // An intact header shows that the merge went back to the start of the block for writing, not
    // to the start of the file.
    EXPECT_EQ(std::string(10, 'H'), std::string(after.begin(), after.begin() + 10));
    std::vector<uint8_t> merged = PackGlobal();
    EXPECT_TRUE(std::equal(merged.begin(), merged.end(), after.begin() + 10));
}

TEST_F(PreferencesFileTest, MergeRefusesVersion273AndLeavesFileAndBlock)
{
    WriteBytes("merge.bin", FileBlock(273));
    HFILE handle = _lopen(PathOf("merge.bin").c_str(), OF_READWRITE);
    ASSERT_NE(HFILE_ERROR, handle);
    EXPECT_EQ(-1, MergePreferencesBlock(handle));
    _lclose(handle);
    EXPECT_EQ(566, GetPreferences()->toolBoxX);
    // The version is refused before anything is written, so the file still holds the same bytes.
    ExpectSameBytes(FileBlock(273), ReadBytes("merge.bin"));

    // A block that cannot be written back is a failure, not a success.
    WriteBytes("merge.bin", FileBlock(272));
    // The handle only allows reading, so the block can be read and accepted but the write-back
    // fails.
    handle = _lopen(PathOf("merge.bin").c_str(), OF_READ);
    EXPECT_EQ(-1, MergePreferencesBlock(handle));
    _lclose(handle);

    // Nothing here checks what the failed merge left in the global block. Starting again from the
    // defaults makes the 700 below proof of the second merge.
    ApplyLayoutDefaults();
    handle = _lopen(PathOf("merge.bin").c_str(), OF_READWRITE);
    EXPECT_EQ(0, MergePreferencesBlock(handle));
    _lclose(handle);
    EXPECT_EQ(700, GetPreferences()->toolBoxX);
    EXPECT_EQ(kPreferencesBlockSize, ReadBytes("merge.bin").size());
}
