// The rules of a save that need no files: names with the extension of a
// file type or a chosen one (refused beyond 259 characters, never cut; an
// extension that stays keeps the user's case), the colour modes
// of an image and those a file type can hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "formats/save/SaveColorModes.h"
#include "formats/save/SaveNaming.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/FileTypeCodes.h"

namespace {

std::string RulesTyped(const std::string& name, int16_t type)
{
    char buffer[kSaveNameBufferSize] = "";
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    ApplyTypeExtension(buffer, type);
    return buffer;
}

std::string RulesExtended(const std::string& name, const char* extension)
{
    char buffer[kSaveNameBufferSize] = "";
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    ApplyFileExtension(buffer, extension);
    return buffer;
}

TEST(SaveNamingTest, TypeExtensionsReplaceOurOwnAndFollowOthers)
{
    struct Case {
        const char* name;
        int16_t type;
        const char* expected;
    };
    for (const Case& c : {
             Case{"/a/X.TIF", kFileTypeGif, "/a/X.gif"},
             Case{"/a/X.TIF", kFileTypeTiff, "/a/X.TIF"}, // the same extension keeps its case
             Case{"/a/X.Eps", kFileTypeEps, "/a/X.Eps"},
             Case{"/a/X.old", kFileTypeGif, "/a/X.old.gif"},
             Case{"/a/X", kFileTypeTiff, "/a/X.tif"},
             Case{"/a/X.Jpg", kFileTypeBmp, "/a/X.bmp"},
             Case{"/a/X.alb", kFileTypeJpeg, "/a/X.jpg"},
             Case{"/a/X.psd.fpx", kFileTypeFlashPix, "/a/X.psd.fpx"},
             Case{"/a.d/X", kFileTypeJpeg, "/a.d/X.jpg"},  // a dot in the folder is no extension
             Case{"C:\\a.d\\X", kFileTypePcx, "C:\\a.d\\X.pcx"},
             Case{"/a/X.tif", 21, "/a/X.jnl"},
             Case{"/a/X.tif", kFileTypeBmpWallpaper, "/a/X.bmp"},
             Case{"/a/X.tif", kFileTypePlugin, "/a/X."}, // a type without an extension adds none
         }) {
        EXPECT_EQ(RulesTyped(c.name, c.type), c.expected) << c.name << " as " << c.type;
    }
}

TEST(SaveNamingTest, ChosenExtensionsReplaceOnlyTheSameExtension)
{
    EXPECT_EQ(RulesExtended("/a/show.SSH", "ssh"), "/a/show.SSH");
    EXPECT_EQ(RulesExtended("/a/show.tif", "ssh"), "/a/show.tif.ssh");
    EXPECT_EQ(RulesExtended("/a/show", "ssh"), "/a/show.ssh");
}

TEST(SaveNamingTest, LongNamesAreRefusedNeverCut)
{
    // Names of 250 to 259 characters, with an extension that stays, with
    // one that is replaced and without one: a result that fits ends in the
    // new extension; one that would pass 259 characters is refused and the
    // name stays as it was.
    for (size_t length = 250; length <= 259; ++length) {
        for (const char* tail : {".old", ".tif", "x"}) {
            std::string name = "/" + std::string(length - 1 - std::strlen(tail), 'n') + tail;
            ASSERT_EQ(name.size(), length);
            char buffer[kSaveNameBufferSize] = "";
            std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
            const std::string stem = std::string(tail) == ".tif" ? name.substr(0, name.size() - 4) : name;
            const bool fits = stem.size() + 4 <= 259;
            EXPECT_EQ(ApplyTypeExtension(buffer, kFileTypeGif), fits) << length << tail;
            EXPECT_EQ(std::string(buffer), fits ? stem + ".gif" : name) << length << tail;

            std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
            const bool extendedFits = name.size() + 5 <= 259;
            EXPECT_EQ(ApplyFileExtension(buffer, "jpeg"), extendedFits) << length << tail;
            EXPECT_EQ(std::string(buffer), extendedFits ? name + ".jpeg" : name) << length << tail;
        }
    }
}

TEST(SaveNamingTest, FixedExtensionsOfPostScriptFilesReplaceAfterTheLastDot)
{
    // A new extension takes the case of the one it replaces; the same one
    // in any case stays.
    struct Case {
        const char* name;
        FixedExtension kind;
        const char* expected;
    };
    for (const Case& c : {
             Case{"/a.b/x.y.tif", FixedExtension::Cyan, "/a.b/x.y.c"},
             Case{"/a.b/x.y.TIF", FixedExtension::Preview, "/a.b/x.y.PVW"},
             Case{"/a.b/plain", FixedExtension::Dcs, "/a.b/plain.dcs"},
             Case{"/a.b/pic.eps", FixedExtension::Eps, "/a.b/pic.eps"},
             Case{"/a.b/pic.EPS", FixedExtension::Eps, "/a.b/pic.EPS"},
             Case{"/a.b/pic.Tif", FixedExtension::Eps, "/a.b/pic.EPS"},
         }) {
        char name[kSaveNameBufferSize] = "";
        std::snprintf(name, sizeof name, "%s", c.name);
        EXPECT_TRUE(SetFixedExtension(name, c.kind));
        EXPECT_STREQ(name, c.expected) << c.name;
    }
}

TEST(SaveColorModesTest, TheImageModeFollowsDepthTypeAndPalette)
{
    struct Case {
        int16_t depth;
        int16_t type;
        uint16_t paletteTag;
        uint16_t mode;
    };
    for (const Case& c : {Case{24, 3, 0, kColorModeRgb}, Case{8, 8, 0, kColorModeGreySecond},
                          Case{8, 1, 7, kColorModeGrey}, Case{8, 2, 1, kColorModeIndexed},
                          Case{8, 2, 9, kColorModeIndexedSecond}, Case{8, 2, 0, kColorModeGrey},
                          Case{4, 2, 0, kColorModeGreySecond}, Case{1, 8, 0, kColorModeGreySecond},
                          Case{1, 0, 0, kColorModeBitmap}, Case{32, 4, 0, kColorModeRgb}}) {
        EXPECT_EQ(ColorModeForDepth(c.depth, c.type, c.paletteTag), c.mode)
            << c.depth << "/" << c.type << "/" << c.paletteTag;
    }
    // The base plane's depth counts before the image's.
    ImageDescriptorRecord image;
    image.depth = 24;
    image.type = kImageTypeGrey;
    image.planes[0].depth = 8;
    EXPECT_EQ(GetImageColorMode(&image), kColorModeGrey);
    image.planes[0].depth = 0;
    EXPECT_EQ(GetImageColorMode(&image), kColorModeRgb);
}

TEST(SaveColorModesTest, EveryTypeOffersItsModesAndStartsOnTheNearest)
{
    // For each type: the modes offered, then the default for an image in
    // RGB, 256 colours (method 1, method 2), greys (first, second kind) and
    // black and white.
    struct Case {
        int16_t type;
        uint16_t offered;
        uint16_t defaults[6];
    };
    constexpr uint16_t R = kColorModeRgb, I = kColorModeIndexed, I2 = kColorModeIndexedSecond, G = kColorModeGrey,
                       G2 = kColorModeGreySecond, B = kColorModeBitmap;
    const Case cases[] = {
        {kFileTypeTiff, R | I | G | B, {R, I, I2, G, G2, B}},
        {kFileTypePcx, R | I | G | B, {R, I, I2, G, G, B}},
        {kFileTypePict, R | I | G | B, {R, I, I2, G, G, B}},
        {kFileTypeBmp, R | I | G | B, {R, I, I2, G, G, B}},
        {kFileTypePsd, R | I | G | B, {R, I, I2, G, G, B}},
        {kFileTypeEps, R | G | B, {R, R, R, G, G, B}},
        {kFileTypeNoCodec27, R | G | B, {R, R, R, G, G, B}},
        {kFileTypeGif, I | G | B, {I, I, I2, G, G, B}},
        {kFileTypeJpeg, R | G, {R, R, R, G, G, G}},
        {kFileTypeFlashPix, R, {R, R, R, G, G, G}},
        {kFileTypeTga, R | I | G, {R, I, I2, G, G, G}},
    };
    const uint16_t imageModes[6] = {R, I, I2, G, G2, B};
    for (const Case& c : cases) {
        for (int m = 0; m < 6; ++m) {
            uint16_t offered = 0xFFFF;
            EXPECT_EQ(ChooseSaveColorMode(c.type, imageModes[m], 24, &offered), c.defaults[m])
                << "type " << c.type << ", image mode " << imageModes[m];
            // A bitmap image of a type without black and white is offered greys alone.
            const uint16_t expected = (imageModes[m] == B && (c.offered & B) == 0) ? G : c.offered;
            EXPECT_EQ(offered, expected) << "type " << c.type << ", image mode " << imageModes[m];
        }
    }
    // The wallpaper offers RGB only on screens of 15 bits or more.
    uint16_t offered = 0;
    EXPECT_EQ(ChooseSaveColorMode(kFileTypeBmpWallpaper, R, 16, &offered), R);
    EXPECT_EQ(offered, R | I | G | B);
    EXPECT_EQ(ChooseSaveColorMode(kFileTypeBmpWallpaper, R, 8, &offered), I);
    EXPECT_EQ(offered, I | G | B);
    // A type without modes offers nothing.
    EXPECT_EQ(ChooseSaveColorMode(kFileTypePhotoCd, R, 24, &offered), 0);
    EXPECT_EQ(offered, 0);
}

TEST(SaveColorModesTest, ModesConvertWithTheirCommands)
{
    struct Case {
        uint16_t mode;
        int16_t command;
        int16_t method;
        int16_t type;
        int16_t depth;
    };
    for (const Case& c : {Case{kColorModeRgb, 5252, 0, 3, 24}, Case{kColorModeRgbSecond, 5265, 0, 9, 24},
                          Case{kColorModeIndexed, 5260, 1, 2, 8}, Case{kColorModeIndexedSecond, 5260, 2, 2, 8},
                          Case{kColorModeGrey, 5251, 0, 1, 8}, Case{kColorModeGreySecond, 5261, 0, 8, 8},
                          Case{kColorModeBitmap, 5253, 0, 0, 1}}) {
        const SaveColorModeInfo* info = GetSaveColorModeInfo(c.mode);
        ASSERT_NE(info, nullptr) << c.mode;
        EXPECT_EQ(info->command, c.command);
        EXPECT_EQ(info->paletteMethod, c.method);
        EXPECT_EQ(info->imageType, c.type);
        EXPECT_EQ(info->depth, c.depth);
    }
    EXPECT_EQ(GetSaveColorModeInfo(3), nullptr);
}

} // namespace
