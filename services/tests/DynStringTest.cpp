/*
 * Pins down how DynString stores, edits, compares, searches and reads text, and what remains of it
 * when memory is refused. The stored length is two more than the text length, and the capacity
 * checks build on that number. Two subclasses override the virtual AllocBuffer and InsertChar, so
 * the tests can observe or refuse work that the base class does internally. Most rules are given
 * as tables of cases, with the input printed when a check fails.
 */
#include "services/DynString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A string whose heap blocks are recorded and can be made to fail after a
// number of successful allocations.
class RecordingString : public DynString {
public:
    using DynString::DynString;
    using DynString::operator=;
    // Sizes of the blocks granted, in order; a refused request is not recorded. The base
    // constructor cannot reach this override while it runs, so tests fill the string after
    // construction.
    std::vector<int32_t> blocks;
    int allowed = 1 << 30;

    // Refuses with null once the allowance is used up; otherwise the base class does the real
    // allocation.
    void* AllocBuffer(int32_t bytes) override
    {
        if (allowed <= 0)
            return nullptr;
        --allowed;
        blocks.push_back(bytes);
        return DynString::AllocBuffer(bytes);
    }
};

// Counts every character that passes through the virtual insertion slot.
class CountingString : public DynString {
public:
    int inserted = 0;
    // Passes the character on after counting it, so the text still changes as usual.
    void InsertChar(int position, char ch) override
    {
        ++inserted;
        DynString::InsertChar(position, ch);
    }
};

} // namespace

TEST(DynString, ConstructorsRoundCapacityToSixteenAndKeepShortTextsInline)
{
    // The stored length is rounded up to a multiple of 16. Fourteen characters store 16 and stay
    // inline, fifteen store 17 and need 32, thirty store 32 and still fit, and thirty-one store 33
    // and need 48.
    struct Case {
        int length;
        int32_t capacity;
        bool inlineBuffer;
    } cases[] = {{0, 16, true}, {1, 16, true}, {14, 16, true}, {15, 32, false},
                 {30, 32, false}, {31, 48, false}, {40, 48, false}};
    for (const Case& c : cases) {
        std::string text(static_cast<size_t>(c.length), 'x');
        DynString s(text.c_str());
        EXPECT_EQ(s.StoredLength(), static_cast<uint32_t>(c.length + 2)) << c.length;
        EXPECT_EQ(s.Capacity(), c.capacity) << c.length;
        EXPECT_EQ(s.UsesInlineBuffer(), c.inlineBuffer) << c.length;
        EXPECT_STREQ(s.Text(), text.c_str());
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(s.IsEmpty(), c.length == 0 ? 1 : 0);
        EXPECT_EQ(s.IsValid(), 1);
    }
    // The cast selects the constructor for plain text among those that take a pointer; null gives
    // a valid empty string.
    DynString none(static_cast<const char*>(nullptr));
    EXPECT_STREQ(none.Text(), "");
    EXPECT_EQ(none.Capacity(), 16);
}

TEST(DynString, AppendingDoublesCapacityExactlyWhenStoredLengthReachesIt)
{
    RecordingString s;
    // Capacity after each appended character: it doubles when the 15th, 31st
    // and 63rd characters arrive (stored length 16, 32, 64 reached).
    for (int i = 1; i <= 100; ++i) {
        s.InsertChar(s.Length(), static_cast<char>('a' + i % 26));
        // Capacity grows only when it is already full: after 14 characters the stored length is 16
        // of 16, so the 15th first doubles the capacity to 32.
        int32_t expected = i <= 14 ? 16 : i <= 30 ? 32 : i <= 62 ? 64 : 128;
        ASSERT_EQ(s.Capacity(), expected) << "after " << i << " characters";
        ASSERT_EQ(s.StoredLength(), static_cast<uint32_t>(i + 2));
    }
    // The first 16 bytes are the inline buffer, so they never appear as a block.
    EXPECT_EQ(s.blocks, (std::vector<int32_t>{32, 64, 128}));
    EXPECT_EQ(s.Text()[0], 'b');
    // The character appended in round i sits at index i - 1, so index 99 holds the one made with i
    // = 100.
    EXPECT_EQ(s.Text()[99], 'a' + 100 % 26);
}

TEST(DynString, DeletingHalvesCapacityOnceAndMovesBackInline)
{
    RecordingString s;
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    // Assigned after construction so that the block goes through the recording override: 42 stored
    // bytes round up to 48.
    s = DynString(forty.c_str());
    EXPECT_EQ(s.Capacity(), 48);
    EXPECT_EQ(s.blocks, std::vector<int32_t>{48});

    s.Delete(0, 30);
    EXPECT_EQ(s.StoredLength(), 12u);
    // One call halves the capacity at most once, however much it removes: 48 becomes 24 for the 12
    // bytes left. That is still more than the inline buffer holds, so a smaller heap block is
    // requested.
    EXPECT_EQ(s.Capacity(), 24);
    EXPECT_FALSE(s.UsesInlineBuffer());
    EXPECT_EQ(s.blocks, (std::vector<int32_t>{48, 24}));
    EXPECT_STREQ(s.Text(), "uvwxyzABCD");

    s.Delete(0, 1);
    EXPECT_EQ(s.StoredLength(), 11u);
    // The 11 bytes left fit in half of 24, and 12 is small enough for the inline buffer. Capacity
    // can thus be below 16 while the text is inline.
    EXPECT_EQ(s.Capacity(), 12);
    EXPECT_TRUE(s.UsesInlineBuffer());
    EXPECT_STREQ(s.Text(), "vwxyzABCD");

    // Growing again: the stored length reaches the capacity of 12, then the
    // next character doubles it into a heap block.
    s.InsertChar(0, '<');
    EXPECT_EQ(s.Capacity(), 12);
    EXPECT_TRUE(s.UsesInlineBuffer());
    s.InsertChar(s.Length(), '>');
    EXPECT_EQ(s.Capacity(), 24);
    EXPECT_FALSE(s.UsesInlineBuffer());
    EXPECT_STREQ(s.Text(), "<vwxyzABCD>");
}

TEST(DynString, DeleteAndInsertBounds)
{
    DynString s("abcdef");
    s.Delete(6, 1); // at the end: nothing
    s.Delete(-1, 1);
    s.Delete(2, 0);
    EXPECT_STREQ(s.Text(), "abcdef");
    s.Delete(4, 100); // cut to the rest
    EXPECT_STREQ(s.Text(), "abcd");
    s.Delete(1, 2);
    EXPECT_STREQ(s.Text(), "ad");

    s.InsertChar(3, 'x'); // beyond the end: nothing
    s.InsertChar(-1, 'x');
    EXPECT_STREQ(s.Text(), "ad");
    s.InsertChar(2, 'e'); // at the end: appends
    s.InsertChar(1, 'b');
    s.InsertChar(0, '-');
    EXPECT_STREQ(s.Text(), "-abde");

    s.InsertString(4, DynString("c"));
    EXPECT_STREQ(s.Text(), "-abdce");
    // Inserting moves the text that is being read, so the source must stay as it was at the start:
    // the six characters appear exactly twice.
    s.InsertString(0, s); // a string inserted into itself
    EXPECT_STREQ(s.Text(), "-abdce-abdce");
}

TEST(DynString, InsertStringGoesThroughTheVirtualInsertChar)
{
    CountingString s;
    // Five characters mean five calls, and the empty string adds none. A subclass that overrides
    // InsertChar therefore sees text inserted as a whole too.
    s.InsertString(0, DynString("hello"));
    s.InsertString(2, DynString(""));
    EXPECT_EQ(s.inserted, 5);
    EXPECT_STREQ(s.Text(), "hello");
}

TEST(DynString, SubstringAndCharacterAccess)
{
    DynString s("abcdef");
    // A count past the end is cut to the rest, so (3, 100) gives "def". A negative start gives an
    // empty result and is not moved to 0.
    struct Case {
        int start;
        int n;
        const char* expected;
    } cases[] = {{3, 100, "def"}, {6, 2, ""}, {0, 2, "ab"}, {-1, 2, ""}, {5, 1, "f"}, {1, 0, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(s.Substring(c.start, c.n).Text(), c.expected) << c.start << "," << c.n;

    EXPECT_EQ(s.GetChar(0), 'a');
    EXPECT_EQ(s.GetChar(6), 0);
    EXPECT_EQ(s.GetChar(-1), 0);
    *s.CharAt(1) = 'B';
    EXPECT_STREQ(s.Text(), "aBcdef");

    // Every out-of-range index hands out the same character, reset to 0.
    char* outside = s.CharAt(6);
    EXPECT_EQ(outside, s.CharAt(-5));
    *outside = 'z';
    // The call itself clears the shared character, so the 'z' written before does not show up in a
    // later read.
    EXPECT_EQ(*s.CharAt(100), 0);
}

TEST(DynString, CopyToAlwaysTerminatesWithinTheGivenSize)
{
    DynString s("abcdef");
    // The size includes the terminator: 4 leaves room for "abc", and 7 is the smallest that holds
    // all six characters.
    struct Case {
        int size;
        const char* expected;
    } cases[] = {{1, ""}, {4, "abc"}, {6, "abcde"}, {7, "abcdef"}, {20, "abcdef"}};
    for (const Case& c : cases) {
        char buffer[24];
        // The marker bytes reveal any write beyond the given size.
        std::memset(buffer, '#', sizeof buffer);
        s.CopyTo(buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.size;
        // Nothing is written past the given size.
        for (int i = c.size; i < static_cast<int>(sizeof buffer); ++i)
            ASSERT_EQ(buffer[i], '#') << "size " << c.size << " byte " << i;
    }
    char untouched[4] = {'#', '#', '#', '#'};
    // With size 0 there is no room even for a terminator, so nothing is written. A null target is
    // ignored.
    s.CopyTo(untouched, 0);
    s.CopyTo(nullptr, 4);
    EXPECT_EQ(untouched[0], '#');
}

TEST(DynString, CompareRules)
{
    // Results are exactly -1, 0 or 1. Byte 0xC3 counts as 195 in an exact comparison, above 'e'
    // (101), but as -61 when case is ignored, below 'E' (69). For the same reason 0x80 is -128
    // there and sorts before the terminator.
    struct Case {
        const char* own;
        const char* other;
        int ignoreCase;
        int expected;
    } cases[] = {
        {"abc", "ABD", 1, -1},
        {"abc", "ABC", 1, 0},
        {"a", "B", 0, 1},    // 0x61 > 0x42
        {"a", "B", 1, -1},   // A < B once upper-cased
        {"ab", "abc", 0, -1},
        {"abc", "ab", 0, 1},
        {"", "", 0, 0},
        {"\xC3\xA9", "e", 0, 1},   // exact: unsigned bytes
        {"\xC3\xA9", "e", 1, -1},  // ignoring case: signed bytes
        {"a\x80", "a", 1, -1},     // high bytes sort before the end of the text
        {"a\x80", "a", 0, 1},
        {"[", "a", 1, 1},          // [ (0x5B) is above A (0x41) but below a
        {"[", "a", 0, -1},
    };
    for (const Case& c : cases) {
        DynString s(c.own);
        EXPECT_EQ(s.CompareText(c.other, c.ignoreCase), c.expected) << c.own << " / " << c.other;
        EXPECT_EQ(s.Compare(DynString(c.other), c.ignoreCase), c.expected) << c.own << " / " << c.other;
    }

    DynString s("Hello World");
    // The numbers are a start and an end that is not included, and -1 runs to the end of the text.
    EXPECT_EQ(s.CompareRange("World", 6, -1, 0), 0);
    EXPECT_EQ(s.CompareRange("WORLD", 6, -1, 1), 0);
    EXPECT_GT(s.CompareRange("WORLD", 6, -1, 0), 0);
    // No more characters are compared than the range is long, so "xx" plays no part. An empty
    // range such as (4, 4) is equal to anything.
    EXPECT_EQ(s.CompareRange("HELxx", 0, 3, 1), 0);
    EXPECT_LT(s.CompareRange("Help", 0, 4, 0), 0);
    EXPECT_EQ(s.CompareRange("anything", 4, 4, 0), 0);
    EXPECT_LT(s.CompareRange("x", 50, 60, 0), 0); // outside the text: empty
}

TEST(DynString, FindWithAndWithoutCase)
{
    // Several patterns repeat their own beginning. Searching "aabaabaaab" for "aabaaab" fails at
    // index 5 after "aabaa" has matched; the last "aa" can already begin the next match, which
    // starts at 3. Skipping all five matched characters would miss it.
    struct Case {
        const char* text;
        const char* pattern;
        int ignoreCase;
        int found;
        int position;
    } cases[] = {
        {"bananas", "ana", 0, 1, 1},
        {"bananas", "ANA", 1, 1, 1},
        {"bananas", "ANA", 0, 0, -1},
        {"bananas", "", 0, 1, 0},
        {"", "a", 0, 0, -1},
        {"ab", "abc", 0, 0, -1},
        {"aabaabaaab", "aabaaab", 0, 1, 3},
        {"ABABABABCAB", "abababc", 1, 1, 2},
        {"xyz\xC3\xA9", "\xC3\xA9", 1, 1, 3},
        {"mississippi", "issip", 0, 1, 4},
        {"mississippi", "ssippi", 0, 1, 5},
    };
    for (const Case& c : cases) {
        DynString s(c.text);
        int position = -1;
        EXPECT_EQ(s.Find(DynString(c.pattern), &position, c.ignoreCase), c.found) << c.text << " / " << c.pattern;
        EXPECT_EQ(position, c.position) << c.text << " / " << c.pattern;
    }
}

TEST(DynString, FindAgreesWithAPlainSearchOnSmallAlphabets)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    // Three letters produce many partial matches, where a search that restarts in the wrong place
    // goes wrong.
    std::uniform_int_distribution<int> letter(0, 2);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 2000; ++round) {
        std::string text, pattern;
        for (int i = length(random) * 2; i > 0; --i)
            text += static_cast<char>('a' + letter(random));
        // Patterns have 1 to 5 letters and texts 0 to 24, so the pattern is sometimes longer than
        // the text.
        for (int i = length(random) / 3 + 1; i > 0; --i)
            pattern += static_cast<char>('a' + letter(random));
        DynString s(text.c_str());
        int position = -1;
        size_t expected = text.find(pattern);
        ASSERT_EQ(s.Find(DynString(pattern.c_str()), &position, 0), expected != std::string::npos ? 1 : 0)
            << text << " / " << pattern;
        if (expected != std::string::npos) {
            ASSERT_EQ(position, static_cast<int>(expected)) << text << " / " << pattern;
        }
    }
}

TEST(DynString, ReadLineEnds)
{
    // CR, LF and CR LF each end one line, and only an LF directly after a CR is taken with it. So
    // "\r\r" leaves the second CR as an empty line for the next read.
    struct Case {
        const char* input;
        const char* line;
        const char* rest;
    } cases[] = {
        {"one\r\ntwo", "one", "two"},
        {"one\rtwo", "one", "two"},
        {"one\ntwo", "one", "two"},
        {"one\n\ntwo", "one", "\ntwo"},
        {"one\r\rtwo", "one", "\rtwo"},
        {"\r\nx", "", "x"},
        {"one", "one", ""},
        {"one\r", "one", ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        DynString line;
        // A last line without an ending still counts as read, as does one whose CR is the last
        // character.
        EXPECT_TRUE(static_cast<bool>(ReadDynStringLine(in, line))) << c.input;
        EXPECT_STREQ(line.Text(), c.line) << c.input;
        // Reads the stream buffer directly, so whitespace is kept and an end-of-file flag does not
        // matter. The extra parentheses keep this from being parsed as a function declaration.
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest) << c.input;
    }

    // Characters are appended to what the string holds; an exhausted stream fails.
    std::istringstream in("b\n");
    DynString s("a");
    ReadDynStringLine(in, s);
    EXPECT_STREQ(s.Text(), "ab");
    // The line end was consumed with "b", so nothing is left for a second read.
    EXPECT_FALSE(static_cast<bool>(ReadDynStringLine(in, s)));

    std::ostringstream out;
    WriteDynString(out, DynString("text"));
    EXPECT_EQ(out.str(), "text");
}

TEST(DynString, CountedStringKeepsItsLengthByteThroughCopies)
{
    // The first byte is the count, so five characters are taken and "XY" is ignored; no terminator
    // is needed.
    const unsigned char counted[] = {5, 'h', 'e', 'l', 'l', 'o', 'X', 'Y'};
    DynString s(counted);
    EXPECT_STREQ(s.Text(), "hello");
    EXPECT_EQ(s.Length(), 5);
    EXPECT_EQ(s.ReservedByte(), 5);
    DynString copy(s);
    EXPECT_EQ(copy.ReservedByte(), 5);
    DynString assigned;
    assigned = s;
    EXPECT_EQ(assigned.ReservedByte(), 5);
    // Growing into a heap block carries the byte along.
    for (int i = 0; i < 20; ++i)
        copy.InsertChar(copy.Length(), '!');
    // Twenty more characters bring the stored length to 27, beyond the inline 16.
    EXPECT_EQ(copy.ReservedByte(), 5);
}

TEST(DynString, FillConcatenationAndCase)
{
    DynString dashes('-', 3);
    EXPECT_STREQ(dashes.Text(), "---");
    // A negative count is treated as zero.
    EXPECT_STREQ(DynString('x', -4).Text(), "");

    DynString a("photo"), b(".tif");
    DynString joined = a + b;
    EXPECT_STREQ(joined.Text(), "photo.tif");
    a += b;
    a += DynString("");
    EXPECT_STREQ(a.Text(), "photo.tif");
    a += DynString("-and-a-rather-long-suffix");
    EXPECT_STREQ(a.Text(), "photo.tif-and-a-rather-long-suffix");
    // The 34 characters store 36 bytes, rounded up to 48. Appending a whole string sizes the
    // buffer as a constructor does, where single insertions would have doubled it to 64.
    EXPECT_EQ(a.Capacity(), 48);

    DynString word("hELLO wORLD 9\xC3\xA9");
    // The result is the length in bytes: 13 ASCII characters and the two bytes of "é", which case
    // changes leave alone.
    EXPECT_EQ(word.MakeUpper(), 15);
    EXPECT_STREQ(word.Text(), "HELLO WORLD 9\xC3\xA9");
    word.MakeLower();
    EXPECT_STREQ(word.Text(), "hello world 9\xC3\xA9");
    word.Capitalize();
    EXPECT_STREQ(word.Text(), "Hello world 9\xC3\xA9");

    DynString self("loop");
    DynString& alias = self;
    self = alias;
    EXPECT_STREQ(self.Text(), "loop");
}

TEST(DynString, FailedAllocationSetsTheErrorFlagAndStopsEdits)
{
    RecordingString s;
    // Fourteen characters fill the inline buffer exactly, so no block has been needed yet.
    s.InsertString(0, DynString("fourteen chars"));
    EXPECT_EQ(s.Length(), 14);
    s.allowed = 0;
    s.InsertChar(14, '!'); // needs a 32-byte block, which is refused
    EXPECT_EQ(s.GetError(), 1);
    // The old text is lost with the failed growth. Length then reads 0 as for an empty string, so
    // only the error flag or IsValid tells the two apart.
    EXPECT_EQ(s.Text(), nullptr);
    EXPECT_EQ(s.IsValid(), 0);
    EXPECT_EQ(s.Length(), 0);

    // Readers see empty or zero results; editors do nothing.
    EXPECT_EQ(s.CompareText("x", 0), 0);
    EXPECT_EQ(s.GetChar(0), 0);
    EXPECT_EQ(*s.CharAt(0), 0);
    EXPECT_STREQ(s.Substring(0, 3).Text(), "");
    // Memory is available again, which shows that the edits are stopped by the string's state and
    // not by another refusal.
    s.allowed = 100;
    s.InsertChar(0, 'a');
    s += DynString("more");
    EXPECT_EQ(s.Text(), nullptr);
    char buffer[4] = {'#', '#', '#', '#'};
    s.CopyTo(buffer, 4);
    // Not even a terminator is written, so the caller's buffer keeps whatever it held.
    EXPECT_EQ(buffer[0], '#');

    // A copy of a string without a buffer is a valid empty string.
    DynString copy(s);
    EXPECT_STREQ(copy.Text(), "");
    EXPECT_EQ(copy.GetError(), 0);
}

TEST(DynString, FindWithoutRoomForItsTableSetsTheErrorFlag)
{
    RecordingString s;
    s.InsertString(0, DynString("abc"));
    // Find takes its working table from the searched string's own AllocBuffer, so this refuses the
    // table.
    s.allowed = 0;
    int position = -1;
    // The result equals "not found"; GetError is needed to tell a failed search from a missing
    // pattern.
    EXPECT_EQ(s.Find(DynString("b"), &position, 0), 0);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(s.GetError(), 1);
    // The text survives here, unlike after a failed growth, but the flag alone blocks edits: this
    // insertion would have fitted the inline buffer.
    s.InsertChar(0, 'x');
    EXPECT_STREQ(s.Text(), "abc");
}
