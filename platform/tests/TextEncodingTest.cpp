// The layer's text between UTF-8 and 16-bit units: what the clipboard's
// Unicode text and wide file lists hold.
#include "platform/win/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoding, Utf8AndUtf16ConvertBothWays)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"ASCII", "Photo 1.jpg", u"Photo 1.jpg"},
        {"two-byte letters", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"three-byte letters", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
        {"beyond the 16-bit plane", "\xF0\x9F\x93\xB7", u"\U0001F4F7"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vl::platform::Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(vl::platform::Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(TextEncoding, TextThatIsNotWellFormedStillConverts)
{
    // Bytes that are not UTF-8 read as Latin-1, as the text drawing reads them.
    EXPECT_EQ(vl::platform::Utf8ToUtf16("caf\xE9"), u"caf\u00E9");
    // An encoded surrogate has no place in UTF-16.
    EXPECT_EQ(vl::platform::Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");
    // Unpaired surrogates become the replacement character.
    EXPECT_EQ(vl::platform::Utf16ToUtf8(std::u16string{0xD83D, u'x'}), "\xEF\xBF\xBDx");
    EXPECT_EQ(vl::platform::Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

} // namespace
