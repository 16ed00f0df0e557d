// The PostScript text table of the resource library: 105 texts loaded once,
// copied with their NUL and freed; and every text asks for exactly the
// arguments, in the order, that the EPS writer passes it.
#include "formats/PostScriptStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/testsupport/ProgramResources.h"
#include "services/EngineServices.h"

namespace {

HMODULE PostScriptResources()
{
    static HMODULE library = vl::test::LoadProgramResources();
    return library;
}

class PostScriptStringsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(PostScriptResources(), nullptr);
        InitEngineServices(PostScriptResources(), "Velluna", "");
        FreePostScriptStrings();
    }
    void TearDown() override { FreePostScriptStrings(); }
};

// The conversions of a format string: 'd' for an integer, 's' for a text.
std::string PostScriptConversions(const char* format)
{
    std::string kinds;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p == '.' || (*p >= '0' && *p <= '9'))
            ++p;
        kinds += *p;
    }
    return kinds;
}

TEST_F(PostScriptStringsTest, TheTableLoadsOnceAndCopiesItsTexts)
{
    EXPECT_EQ(GetPostScriptStringLength(3), 0); // not loaded
    char buffer[8] = "x";
    EXPECT_EQ(CopyPostScriptString(3, buffer), -1);
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(LoadPostScriptStrings(), 1);
    EXPECT_EQ(LoadPostScriptStrings(), 1);
    EXPECT_EQ(GetPostScriptStringLength(3), 8); // "gsave\r\n" and its NUL
    char text[16];
    EXPECT_EQ(CopyPostScriptString(3, text), 7);
    EXPECT_STREQ(text, "gsave\r\n");
    EXPECT_EQ(GetPostScriptStringLength(-1), 0);
    EXPECT_EQ(GetPostScriptStringLength(kPostScriptStringCount), 0);
    EXPECT_EQ(FreePostScriptStrings(), 1);
    EXPECT_EQ(GetPostScriptString(3), nullptr);
}

TEST_F(PostScriptStringsTest, WithoutTheResourceNothingLoads)
{
    InitEngineServices(nullptr, "Velluna", "");
    EXPECT_EQ(LoadPostScriptStrings(), 0);
    EXPECT_EQ(GetPostScriptString(0), nullptr);
}

TEST_F(PostScriptStringsTest, EveryTextTakesTheArgumentsTheWriterPasses)
{
    ASSERT_EQ(LoadPostScriptStrings(), 1);
    const std::map<int, std::string> arguments = {
        {9, "dddd"},  {10, "dddd"}, {11, "s"},   {12, "ss"},  {13, "s"},    {16, "d"},   {17, "d"},
        {18, "dd"},   {19, "dd"},   {20, "d"},   {24, "dsd"}, {25, "d"},    {32, "dd"},  {33, "dd"},
        {35, "dd"},   {36, "ddd"},  {56, "dddd"}, {57, "dd"}, {58, "d"},    {59, "d"},   {60, "dsd"},
        {61, "dddd"}, {63, "s"},    {64, "d"},   {66, "dd"},  {71, "dd"},   {72, "s"},   {78, "d"},
        {80, "ddddddds"}, {83, "ssss"}, {84, "sss"}, {93, "dd"}, {96, "d"}, {97, "dd"}, {98, "d"},
        {99, "ddddddddddd"},
    };
    size_t longest = 0;
    for (int n = 0; n < kPostScriptStringCount; ++n) {
        const char* text = GetPostScriptString(n);
        ASSERT_NE(text, nullptr) << n;
        const auto found = arguments.find(n);
        EXPECT_EQ(PostScriptConversions(text), found != arguments.end() ? found->second : "") << "text " << n;
        if (n > 0)
            longest = std::max(longest, std::strlen(text));
    }
    // The writer's text buffer is sized by text 0.
    EXPECT_GT(std::strlen(GetPostScriptString(0)), longest);
    // What the EPS reader needs from text 80, and the one line end before
    // binary data after texts 81 and 26.
    EXPECT_EQ(std::string(GetPostScriptString(80)).rfind("%%ImageData: ", 0), 0u);
    for (const int closing : {26, 81}) {
        const std::string text = GetPostScriptString(closing);
        EXPECT_EQ(text.back(), '\n') << closing;
        EXPECT_NE(text[text.size() - 2], '\r') << closing;
    }
}

} // namespace
