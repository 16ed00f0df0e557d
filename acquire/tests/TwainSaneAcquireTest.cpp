// Acquire from SANE's test device in a private configuration: the new image
// holds exactly the picture scanimage gives with the same settings.
#include "TwainTestEnvironment.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/testsupport/SaneTestConfig.h"
#include "platform/win/TwainSourceManager.h"

using namespace vl::test;

namespace {

struct Pnm {
    int width = 0;
    int height = 0;
    std::string data;
};

// scanimage's P6 picture: size and the bytes after the header.
bool RunScanimage(const std::string& args, Pnm* out)
{
    const std::string command = "scanimage -d test --format=pnm " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string bytes;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        bytes.append(buffer, n);
    if (pclose(pipe) != 0 || bytes.size() < 2 || bytes.compare(0, 2, "P6") != 0)
        return false;
    int numbers[3] = {0, 0, 0};
    size_t at = 2;
    for (int& number : numbers) {
        while (at < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#'))
            at = bytes[at] == '#' ? bytes.find('\n', at) : at + 1;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
            number = number * 10 + (bytes[at++] - '0');
    }
    out->width = numbers[0];
    out->height = numbers[1];
    out->data = bytes.substr(at + 1);
    return true;
}

class TwainSaneAcquireTest : public TwainTest {
protected:
    TwainSaneAcquireTest() : TwainTest({}) {}
};

TEST_F(TwainSaneAcquireTest, AcquireGivesTheTestDevicesPictureAsScanimageDoes)
{
    SaneTestConfig sane({{"test-picture", "\"Color pattern\""}, {"mode", "Color"}, {"resolution", "75.0"}});
    if (!SaneTestConfig::LibraryPresent())
        GTEST_SKIP() << "libsane is not installed";
    if (std::system("command -v scanimage >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "scanimage is not installed";
    Pnm expected;
    ASSERT_TRUE(RunScanimage("--mode Color --resolution 75", &expected));
    // The scanner backend in place of the scripted one.
    vl::platform::twain::SetSourceProvidersForTests(nullptr);
    ASSERT_EQ(CheckTwainInstalled(), 1);

    SetOptions(0, 0, 0);
    ASSERT_EQ(RunTwainAcquire(0, nullptr), 1);
    Pump();
    EXPECT_TRUE(TwainReports().empty());
    EXPECT_EQ(IsTwainManagerOpen(), 0);
    ASSERT_EQ(services.images.size(), 1u);
    const DeliveredImage& image = services.images[0];
    EXPECT_EQ(image.type, kImageTypeRgb);
    EXPECT_EQ(image.depth, 24);
    EXPECT_EQ(image.width, expected.width);
    EXPECT_EQ(image.height, expected.height);
    EXPECT_EQ(image.xResolution, 75);
    ASSERT_EQ(image.pixels.size(), expected.data.size());
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(),
                           reinterpret_cast<const uint8_t*>(expected.data.data())));
}

} // namespace
