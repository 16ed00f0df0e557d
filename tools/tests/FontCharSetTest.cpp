// The character set of a font description: Shift-JIS with the Japanese
// country code, else the face's own set as the screen lists it.
#include "tools/FontCharSet.h"

#include "model/ImagingAppServices.h"
#include "platform/win/User.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

class CountryServices : public ImagingAppServices {
public:
    explicit CountryServices(int32_t country) : country_(country) {}
    int32_t GetCountryCode() override { return country_; }

private:
    int32_t country_;
};

BYTE CharSetFor(const char* face)
{
    LOGFONT font{};
    font.lfCharSet = 77; // whatever was there is replaced
    std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    HDC screen = GetDC(nullptr);
    SetFontCharSet(&font, screen);
    ReleaseDC(nullptr, screen);
    return font.lfCharSet;
}

TEST(FontCharSet, JapaneseCountryCodeTakesShiftJisOtherwiseTheFacesOwnSet)
{
    {
        CountryServices japan(kJapanCountryCode);
        EXPECT_EQ(CharSetFor("Arial"), kShiftJisCharSet);
    }
    CountryServices elsewhere(44);
    // A face the screen lists answers its first set (ANSI, 0, for the
    // fonts here); one it does not know answers 0 as well.
    EXPECT_EQ(CharSetFor("Arial"), 0);
    EXPECT_EQ(CharSetFor("No Such Face At All"), 0);
}

} // namespace
