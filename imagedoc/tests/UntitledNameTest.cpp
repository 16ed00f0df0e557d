// Untitled names: the format from the resource library takes the title
// number and nothing else, and a name that does not fit is cut.
#include <cstring>
#include <string>
#include <vector>

#include "imagedoc/UntitledName.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"

namespace imagedoc_test {
namespace {

struct FormatCase {
    const char* format;
    size_t size;
    const char* expected;
};

TEST(UntitledNameFormat, TakesOnlyTheNumberAndCutsWhatDoesNotFit)
{
    const std::vector<FormatCase> cases = {
        {"Image %d", 32, "Image 7"},
        {"JOURNL%d", 32, "JOURNL7"},
        {"%u", 32, "7"},
        {"no number", 32, "no number"},
        {"100%% of %d", 32, "100% of 7"},
        // A format is not a printf format: other conversions stay as text,
        // and only the first number conversion takes the number.
        {"%s %d %d %n", 32, "%s 7 %d %n"},
        {"trailing %", 32, "trailing %"},
        // Cut, never overflowing: the terminator always fits.
        {"A long untitled picture name %d", 10, "A long un"},
        {"%d", 1, ""},
        {"Image %d", 7, "Image "},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<char> out(c.size + 8, '#');
        const size_t n = FormatUntitledName(out.data(), c.size, c.format, 7);
        EXPECT_STREQ(out.data(), c.expected);
        EXPECT_EQ(n, std::strlen(c.expected));
        // Nothing past the buffer was touched.
        for (size_t i = c.size; i < out.size(); ++i)
            EXPECT_EQ(out[i], '#');
    }
    char one[4] = "xyz";
    EXPECT_EQ(FormatUntitledName(one, 4, nullptr, 3), 0u);
    EXPECT_STREQ(one, "");
    EXPECT_EQ(FormatUntitledName(nullptr, 4, "%d", 3), 0u);
}

class UntitledNameTest : public ImageDocTest {};

TEST_F(UntitledNameTest, FormatsAreReadIntoTheirBuffersAndCut)
{
    EXPECT_EQ(LoadUntitledName(8500, 80, 12), Formatted(ResourceString(8500), 12));
    EXPECT_EQ(LoadUntitledName(8500, 10, 3), Formatted(ResourceString(8500).substr(0, 9), 3));
    // A text longer than the buffer is cut to it before it is formatted.
    const std::string longText = ResourceString(10004);
    ASSERT_GT(longText.size(), 9u);
    EXPECT_EQ(LoadUntitledName(10004, 10, 3), longText.substr(0, 9));
    // A missing string takes the fallback, or gives an empty name.
    EXPECT_EQ(LoadUntitledName(65000, 80, 4, "IMAGE%d"), "IMAGE4");
    EXPECT_EQ(LoadUntitledName(65000, 80, 4), "");
}

} // namespace
} // namespace imagedoc_test
