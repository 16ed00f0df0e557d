// The text style record: its defaults, copies, fonts by face and points,
// the description, the display text, scaling, and the 1104-byte record
// templates store, written and read back and read from damaged files.
#include "tools/TextStyle.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "services/DynString.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Comparing whole records as bytes also catches changes in fields that a test does not name.
Bytes BytesOf(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return Bytes(b, b + n);
}

std::string Face(const TextStyle& s) { return s.logFont.ToLogFont().lfFaceName; }

// A style with every stored field set to something recognisable.
void FillStyle(TextStyle& s)
{
    // The flags come before SetFont because SetFont builds the font from them: bold set here is
    // what makes the stored weight 700.
    s.bold.Set(1);
    s.italic.Set(1);
    s.underline.Set(0);
    s.strikeOut.Set(1);
    // At 96 pixels per inch 30 points are 30 * 96 / 72 = 40 pixels, stored as -40; the layout test
    // looks for that number in the file.
    s.SetFont(DynString("Liberation Serif"), 30);
    s.outline.Set(1);
    s.shadow.Set(1);
    s.extraOption.Set(1);
    s.dialogOption.Set(0);
    s.fixedPitch.Set(1);
    s.locked.Set(1);
    s.lineHeight.Set(46);
    s.maxCharWidth.Set(71);
    s.avgCharWidth.Set(17);
    s.referenceHeight.Set(480);
    s.lineCount.Set(2);
    s.alignment.Set(3);
    const uint8_t text[4] = {10, 20, 30, 0}, out[4] = {40, 50, 60, 0}, shade[4] = {70, 80, 90, 0};
    std::memcpy(s.textColor, text, 4);
    std::memcpy(s.outlineColor, out, 4);
    std::memcpy(s.shadowColor, shade, 4);
    // The negative left edge shows that the box is kept in signed shorts; -5 is written as FB FF.
    s.SetRect(ShortRect(-5, 12, 300, 140));
    s.SetText("Caf\xE9 \x80 one\r\ntwo");
    s.editing.Set(1);
    // The reserved array begins at byte 262 of the record, so index 38 is byte 300.
    std::memset(s.reserved + (300 - 262), 0x5A, 40); // bytes 300 to 339 of the record
}

TEST(TextStyle, ANewStyleIsTheDefaultFontWithLeftAlignedBlackEmptyText)
{
    TextStyle s; // no resource library: the face is the literal default
    EXPECT_EQ(Face(s), "Times New Roman");
    EXPECT_EQ(s.styleLength.Get(), 275);
    const LOGFONT lf = s.logFont.ToLogFont();
    EXPECT_EQ(lf.lfHeight, -18);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfOutPrecision, 3);
    EXPECT_EQ(lf.lfClipPrecision, 2);
    EXPECT_EQ(lf.lfQuality, 2);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x12);
    EXPECT_EQ(s.alignment.Get(), 1);
    EXPECT_EQ(BytesOf(s.textColor, 4), Bytes(4, 0));
    EXPECT_EQ(s.IsEmpty(), 1);
    EXPECT_EQ(s.GetTextLength(), 0);
    // The metrics were taken from the font the face maps to.
    EXPECT_GT(s.metrics.height.Get(), 18);
    EXPECT_EQ(s.fontHandle.Get(), 0);

    // A face is set: a second default leaves every byte as it is.
    s.logFont.height.Set(-44);
    const Bytes before = BytesOf(&s, sizeof s);
    EXPECT_EQ(s.SetDefaultFont(), 0);
    EXPECT_EQ(BytesOf(&s, sizeof s), before);
}

TEST(TextStyle, AssignmentCopiesTheStyleButNotEditingLockedOrTheReservedBytes)
{
    TextStyle from;
    FillStyle(from);
    TextStyle to;
    // The target gets the opposite of what FillStyle put into the source, and other reserved
    // bytes, so that each value wrongly copied would show.
    to.locked.Set(0);
    to.editing.Set(0);
    std::memset(to.reserved + (300 - 262), 0x11, 40);
    to = from;
    EXPECT_EQ(to.locked.Get(), 0);
    EXPECT_EQ(to.editing.Get(), 0);
    EXPECT_EQ(to.reserved[300 - 262], 0x11);
    // Everything else is the source's.
    const auto* a = reinterpret_cast<const uint8_t*>(&from);
    const auto* b = reinterpret_cast<const uint8_t*>(&to);
    EXPECT_EQ(Bytes(a, a + 256), Bytes(b, b + 256));
    EXPECT_EQ(Bytes(a + 516, a + 552), Bytes(b + 516, b + 552));
    EXPECT_EQ(Bytes(a + 556, a + 1104), Bytes(b + 556, b + 1104));

    TextStyle& same = to;
    // Assigning a style to itself must leave it whole; a copy that cleared the target first would
    // lose the alignment of 3.
    to = same;
    EXPECT_EQ(to.alignment.Get(), 3);
}

TEST(TextStyle, PointSizesComeBackWhereTheTwoRoundingsCancel)
{
    // At 96 pixels per inch: the stored pixel height and the size GetFont
    // answers for it.
    const struct {
        int16_t points;
        int32_t height;
        int16_t back;
    } cases[] = {
        {8, -11, 8}, {9, -12, 9}, {10, -13, 10}, {11, -15, 11}, {12, -16, 12}, {14, -19, 14},
        {18, -24, 18}, {24, -32, 24}, {36, -48, 36}, {72, -96, 72}, {1, -1, 1},
    };
    for (const auto& c : cases) {
        TextStyle s;
        s.SetFont(DynString("DejaVu Sans"), c.points);
        EXPECT_EQ(s.logFont.height.Get(), c.height) << c.points;
        DynString face;
        int16_t points = 0;
        EXPECT_EQ(s.GetFont(&face, &points), 1);
        EXPECT_STREQ(face.Text(), "DejaVu Sans");
        EXPECT_EQ(points, c.back) << c.points;
    }
    // The default -18 pixels read back as 14 points (13.5 rounded).
    TextStyle fresh;
    int16_t points = 0;
    // The face may be left out by passing null; the size is still answered.
    fresh.GetFont(nullptr, &points);
    EXPECT_EQ(points, 14);
}

TEST(TextStyle, TheDescriptionFollowsTheResourceFormat)
{
    // The format string comes from the program's resources, so the host must exist before a style
    // builds its description.
    vl::test::ProgramDialogHost host;
    ASSERT_NE(host.Resources(), nullptr);
    // The number in the description is the pixel height and not the point size: 12 points read as
    // 16 and 72 as 96.
    const struct {
        const char* face;
        int bold, italic;
        int16_t points;
        const char* text;
    } cases[] = {
        {"Liberation Serif", 0, 0, 12, "Liberation Serif, 16"},
        {"Liberation Serif", 1, 0, 30, "Liberation Serif Bold, 40"},
        {"DejaVu Sans", 0, 1, 9, "DejaVu Sans Italic, 12"},
        {"DejaVu Sans", 1, 1, 72, "DejaVu Sans Bold Italic, 96"},
    };
    for (const auto& c : cases) {
        TextStyle s;
        // Both flags must be set before SetFont, which writes the description; set afterwards they
        // would be missing from the text.
        s.bold.Set(c.bold);
        s.italic.Set(c.italic);
        s.SetFont(DynString(c.face), c.points);
        EXPECT_STREQ(s.description, c.text);
    }
    // A face as long as a face can be is cut at 79 characters.
    TextStyle s;
    s.SetFont(DynString(std::string(31, 'W').c_str()), 10);
    // The 31 letters and ", 13" make 35 characters, and the length shows that none of them is
    // lost.
    EXPECT_EQ(std::strlen(s.description), std::string(31, 'W').size() + std::strlen(", 13"));
    TextStyle fresh;
    EXPECT_STREQ(fresh.description, "Times New Roman, 18");
}

TEST(TextStyle, DisplayTextDropsTheSoftBreaksOfTheEditBox)
{
    // CR CR LF is the mark of a soft break and vanishes without leaving a space, while a plain CR
    // LF stays. A soft break cut off at the end of the text, two CRs without their LF, is dropped
    // as well.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"ab\r\r\ncd", "abcd"},
        {"ab\r\ncd", "ab\r\ncd"},
        {"one \r\r\ntwo \r\r\nthree\r\nfour", "one two three\r\nfour"},
        {"ab\r\r", "ab"},
        {"\r\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        TextStyle s;
        s.SetText(c.stored);
        char shown[512];
        // Filling the buffer first makes a missing terminator visible, since the string would then
        // run on into the x's. 512 bytes hold the longest text of 511 characters and its end.
        std::memset(shown, 'x', sizeof shown);
        s.GetDisplayText(shown);
        EXPECT_STREQ(shown, c.shown) << c.stored;
    }
    // Stored text is cut to 511 characters.
    TextStyle s;
    const std::string long_text(700, 'q');
    s.SetText(long_text.c_str());
    EXPECT_EQ(s.GetTextLength(), 511);
    EXPECT_EQ(s.IsEmpty(), 0);
}

TEST(TextStyle, RescaleScalesTheHeightAndRefusesAZeroDivisor)
{
    // The scaled height is cut towards zero and not rounded: -20 / 3 is -6.67 and gives -6, and
    // -25 * 3 / 2 is -37.5 and gives -37.
    const struct {
        int16_t n, d;
        int32_t height, scaled;
    } cases[] = {
        {2, 1, -18, -36}, {1, 2, -18, -9}, {1, 3, -20, -6}, {3, 2, -25, -37}, {1, 1, -18, -18},
    };
    for (const auto& c : cases) {
        TextStyle s;
        s.SetFont(DynString("Liberation Serif"), 12);
        // Written directly into the font, so the metrics still belong to the 12-point font until
        // Rescale measures again.
        s.logFont.height.Set(c.height);
        EXPECT_EQ(s.Rescale(c.n, c.d), 0);
        EXPECT_EQ(s.logFont.height.Get(), c.scaled) << c.n << "/" << c.d;
        // The metrics follow the new height.
        EXPECT_EQ(s.lineHeight.Get(), s.metrics.height.Get() + s.metrics.externalLeading.Get());
        EXPECT_GE(s.metrics.height.Get(), -c.scaled);
    }
    TextStyle s;
    FillStyle(s);
    const Bytes before = BytesOf(&s, sizeof s);
    // The result is 0 here as it is for a successful call, so it cannot tell the two apart. That
    // is why the bytes are compared to show that nothing was changed.
    EXPECT_EQ(s.Rescale(5, 0), 0);
    EXPECT_EQ(BytesOf(&s, sizeof s), before);
}

TEST(TextStyle, DrawingHeightTakesTheImageHeightWhenNoReferenceWasGiven)
{
    TextStyle s;
    s.logFont.height.Set(-40);
    // The height is scaled by image / reference and then by the zoom: -40 with an image of 960
    // against 480 gives -80, and at 1:3 -13.33 is cut to -13. With either the reference or the
    // image height at 0 that first ratio counts as 1, so 0 against 200 at 4:1 gives -160.
    const struct {
        int16_t reference;
        int32_t image, n, d, height;
    } cases[] = {
        {480, 480, 1, 1, -40}, {480, 480, 2, 1, -80}, {480, 960, 1, 1, -80}, {480, 480, 1, 3, -13},
        {0, 480, 1, 1, -40},   {0, 200, 4, 1, -160},  {0, 0, 1, 1, -40},     {300, 0, 1, 1, -40},
    };
    for (const auto& c : cases) {
        s.referenceHeight.Set(c.reference);
        EXPECT_EQ(s.DrawingHeight(c.image, c.n, c.d), c.height) << c.reference << " " << c.image;
    }
}

class TextStyleFileTest : public ::testing::Test {
protected:
    vl::test::TempFolder temp_{"vltextstyle."};

    // Writes the style through the file handle calls and returns the raw bytes of the file. The
    // handle is closed before the file is opened again for reading, and a second call in the same
    // test replaces the first record.
    Bytes WriteAndRead(const TextStyle& s)
    {
        const std::string path = temp_.Path("record.bin");
        HFILE file = _lcreat(path.c_str(), 0);
        EXPECT_NE(file, HFILE_ERROR);
        EXPECT_EQ(s.WriteFileRecord(file), 1);
        _lclose(file);
        std::ifstream in(path, std::ios::binary);
        Bytes bytes(std::istreambuf_iterator<char>(in), {});
        // VL_WRITE_FUZZ_SEEDS=1 keeps the records as seeds of the record fuzzer.
        const char* source = std::getenv("VL_SOURCE_DIR");
        if (std::getenv("VL_WRITE_FUZZ_SEEDS") != nullptr && source != nullptr) {
            // The name joins the test's name with a running number, so that two records written in
            // one test do not overwrite each other.
            const std::string seed = std::string(source) + "/fuzz/corpus/text_style_record/" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                     std::to_string(++written_) + ".bin";
            std::ofstream(seed, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        }
        return bytes;
    }
    int written_ = 0;
};

TEST_F(TextStyleFileTest, ARecordWrittenAndReadBackRestoresEveryStoredField)
{
    TextStyle s;
    FillStyle(s);
    const Bytes file = WriteAndRead(s);
    ASSERT_EQ(file.size(), 1104u);
    TextStyleFileRecord record;
    std::memcpy(reinterpret_cast<uint8_t*>(&record), file.data(), file.size());

    TextStyle back;
    // These colours have no place in the file. Giving the target its own values beforehand shows
    // that reading leaves them alone instead of clearing them.
    const uint8_t keep[4] = {1, 2, 3, 0};
    std::memcpy(back.outlineColor, keep, 4);
    std::memcpy(back.shadowColor, keep, 4);
    std::memset(back.reserved + (300 - 262), 0x22, 40);
    EXPECT_EQ(back.ReadFileRecord(&record), 1);

    const auto* a = reinterpret_cast<const uint8_t*>(&s);
    const auto* b = reinterpret_cast<const uint8_t*>(&back);
    // Bytes 256 to 515 and 576 to 583 are passed over, because the fields there are not restored
    // from the file.
    EXPECT_EQ(Bytes(a, a + 256), Bytes(b, b + 256));
    EXPECT_EQ(Bytes(a + 516, a + 576), Bytes(b + 516, b + 576)); // flags to the text colour
    EXPECT_EQ(Bytes(a + 584, a + 1104), Bytes(b + 584, b + 1104)); // box and text
    // Not carried: the outline and shadow colours, editing, bytes 256-511.
    EXPECT_EQ(BytesOf(back.outlineColor, 4), BytesOf(keep, 4));
    EXPECT_EQ(BytesOf(back.shadowColor, 4), BytesOf(keep, 4));
    EXPECT_EQ(back.editing.Get(), 0);
    EXPECT_EQ(back.reserved[300 - 262], 0x22);

    // Written again, the record is the same byte for byte.
    EXPECT_EQ(WriteAndRead(back), file);
    EXPECT_EQ(s.ReadFileRecord(nullptr), 0);
    EXPECT_EQ(s.WriteFileRecord(0), 0);
}

TEST_F(TextStyleFileTest, TheRecordHasItsFixedLayout)
{
    TextStyle s;
    FillStyle(s);
    const Bytes f = WriteAndRead(s);
    ASSERT_EQ(f.size(), 1104u);
    const auto at = [&](size_t offset, size_t n) { return Bytes(f.begin() + offset, f.begin() + offset + n); };
    EXPECT_EQ(at(0, 4), Bytes(4, 0));
    // bold, italic, underline, outline, shadow, strikeOut, extraOption, dialogOption
    EXPECT_EQ(at(4, 32), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                0, 0, 0, 0}));
    EXPECT_EQ(at(36, 8), (Bytes{1, 0, 0, 0, 1, 0, 0, 0}));                     // fixedPitch, locked
    // The numbers are little-endian shorts: 46, 71 and 17 are the line height and the maximum and
    // average widths, and 480 is 0x01E0, stored as E0 01.
    EXPECT_EQ(at(44, 8), (Bytes{46, 0, 71, 0, 17, 0, 0xE0, 0x01}));            // metrics shorts, 480
    EXPECT_EQ(at(52, 4), (Bytes{2, 0, 0, 0}));                                 // lineCount
    // The text takes 15 bytes and its terminator, in the stored code page and not in UTF-8. The
    // 496 zeros after it fill the field up to 512 bytes.
    EXPECT_EQ(at(56, 16), BytesOf("Caf\xE9 \x80 one\r\ntwo\0", 16));          // text as stored
    EXPECT_EQ(at(72, 496), Bytes(496, 0));
    EXPECT_EQ(at(568, 2), (Bytes{0x13, 0x01}));                                // 275
    // The style block starts at 568 and its LOGFONT 82 bytes further in; 16 and 28 are the places
    // of lfWeight and lfFaceName within a LOGFONT. -40 is 0xFFFFFFD8 and 700 is 0x02BC.
    EXPECT_EQ(at(568 + 82, 4), (Bytes{0xD8, 0xFF, 0xFF, 0xFF}));               // lfHeight -40
    EXPECT_EQ(at(568 + 82 + 16, 4), (Bytes{0xBC, 0x02, 0, 0}));                // lfWeight 700
    EXPECT_EQ(at(568 + 82 + 28, 17), BytesOf("Liberation Serif", 17));         // the face
    // FillStyle put 0x5A into the reserved bytes, so zeros here show that the writer clears this
    // stretch instead of copying memory.
    EXPECT_EQ(at(824, 256), Bytes(256, 0));
    EXPECT_EQ(at(1080, 4), (Bytes{3, 0, 0, 0}));                               // alignment
    EXPECT_EQ(at(1084, 4), (Bytes{10, 20, 30, 0}));                            // text colour
    EXPECT_EQ(at(1088, 8), Bytes(8, 0));                                       // no other colours
    EXPECT_EQ(at(1096, 8), (Bytes{0xFB, 0xFF, 12, 0, 0x2C, 0x01, 140, 0}));    // box
}

TEST(TextStyle, ADamagedRecordIsTerminatedAndClamped)
{
    const struct {
        int32_t alignment, flag;
        int32_t wantAlignment, wantFlag;
    } cases[] = {
        {0, 2, 1, 1}, {-7, -1, 1, 1}, {4, 0, 3, 0}, {2, 1, 2, 1}, {0x7FFFFFFF, 0x100, 3, 1},
    };
    for (const auto& c : cases) {
        TextStyleFileRecord record;
        // No byte is zero after this, so none of the strings has an end. The lengths expected
        // below, 511, 79 and 31, are the sizes of the fields less the terminator that reading has
        // to put in.
        std::memset(reinterpret_cast<uint8_t*>(&record), 0xC3, sizeof record);
        record.alignment.Set(c.alignment);
        for (Le32* f : {&record.bold, &record.italic, &record.underline, &record.outline, &record.shadow,
                        &record.strikeOut, &record.extraOption, &record.dialogOption, &record.fixedPitch,
                        &record.locked})
            f->Set(c.flag);
        TextStyle s;
        ASSERT_EQ(s.ReadFileRecord(&record), 1);
        EXPECT_EQ(std::strlen(s.text), 511u);
        EXPECT_EQ(std::strlen(s.description), 79u);
        EXPECT_EQ(std::strlen(s.logFont.faceName), 31u);
        EXPECT_EQ(s.alignment.Get(), c.wantAlignment) << c.alignment;
        for (const Le32* f : {&s.bold, &s.italic, &s.underline, &s.outline, &s.shadow, &s.strikeOut,
                              &s.extraOption, &s.dialogOption, &s.fixedPitch, &s.locked})
            EXPECT_EQ(f->Get(), c.wantFlag) << c.flag;
        // What it describes can be used at once.
        s.UpdateDescription();
        EXPECT_LT(std::strlen(s.description), 80u);
        char shown[512];
        s.GetDisplayText(shown);
        EXPECT_LE(std::strlen(shown), 511u);
    }
}

} // namespace
