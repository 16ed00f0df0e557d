// Saves in every written format that meet a full disk part-way: the save
// fails with one message, the file under the name stays byte for byte as
// it was, no part of the new file is left in the folder, and the image
// keeps its name and its changed mark.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/codec/FormatOptionBits.h"
#include "formats/save/SaveTargets.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "formats/tests/EpsTestSupport.h"
#include "model/FileTypeCodes.h"
#include "platform/testsupport/FileAccess.h"
#include "services/Status.h"

namespace {

using vl::test::CodecBytes;

struct FullDiskFormat {
    const char* name;
    int16_t type;
    const char* extension;
    int depth;
    int imageType;
    uint32_t options;
};
constexpr FullDiskFormat kFullDiskFormats[] = {
    {"tiff", kFileTypeTiff, "tif", 24, kImageTypeRgb, 0},
    {"tiff-lzw", kFileTypeTiff, "tif", 24, kImageTypeRgb, kTiffOptionLzw},
    {"pcx", kFileTypePcx, "pcx", 24, kImageTypeRgb, 0},
    {"eps", kFileTypeEps, "eps", 24, kImageTypeRgb, 0},
    {"eps-preview", kFileTypeEps, "eps", 24, kImageTypeRgb, kEpsOptionPreview},
    {"pict", kFileTypePict, "pct", 24, kImageTypeRgb, 0},
    {"gif", kFileTypeGif, "gif", 8, kImageTypeGrey, 0},
    {"bmp", kFileTypeBmp, "bmp", 24, kImageTypeRgb, 0},
    {"jpeg", kFileTypeJpeg, "jpg", 24, kImageTypeRgb, 0},
    {"psd", kFileTypePsd, "psd", 24, kImageTypeRgb, 0},
    {"flashpix", kFileTypeFlashPix, "fpx", 24, kImageTypeRgb, 0},
    {"dcs", kFileTypeDcs, "dcs", 24, kImageTypeRgb, 0},
    {"dcs-preview", kFileTypeDcs, "dcs", 24, kImageTypeRgb, kEpsOptionPreview},
    {"grey-bmp", kFileTypeBmp, "bmp", 8, kImageTypeGrey, 0},
};

class SaveOnAFullDiskTest : public vl::test::EpsEngineTest {
protected:
    std::vector<std::string> Names() const
    {
        const std::string any = Path("x");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(any.substr(0, any.size() - 1)))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SaveOnAFullDiskTest, EveryFormatFailsWholeAndLeavesTheOldFile)
{
    constexpr int kWidth = 160, kHeight = 120;
    for (const FullDiskFormat& f : kFullDiskFormats) {
        const int bytes = f.depth / 8;
        vl::test::TestImage image(vl::test::MakeImageWithPixels(
            f.depth, f.imageType, kWidth, kHeight, vl::test::PatternBytes(size_t(kWidth) * kHeight * bytes, 7)));
        ASSERT_NE(image, nullptr) << f.name;
        // The whole file's size, from a save with room.
        const std::string whole = Path(std::string("new.") + f.extension);
        image->formatOptions = static_cast<int32_t>(f.options);
        image->changed = 1;
        vl::test::CodecReports().clear();
        if (SaveImageAs(image.get(), f.type, whole.c_str(), 5005) != 1) { ADD_FAILURE() << f.name << " cannot save"; continue; }
        const auto size = std::filesystem::file_size(whole);
        for (const std::string& name : Names())
            std::filesystem::remove(Path(name));

        const std::string target = Path(std::string("pic.") + f.extension);
        const CodecBytes old = vl::test::PatternBytes(333, 1);
        for (uint64_t limit : {uint64_t{0}, uint64_t{20}, uint64_t{700}, uint64_t{size / 2}, uint64_t{size - 1}}) {
            if (limit >= size)
                continue;
            vl::test::WriteBytes(target, old);
            std::snprintf(image->path, sizeof image->path, "%s", target.c_str());
            image->fileType = f.type;
            image->formatOptions = static_cast<int32_t>(f.options);
            image->changed = 1;
            image->untitledNumber = 0;
            vl::test::CodecReports().clear();
            int saved = 0;
            {
                vl::test::FileSizeLimit limited(limit);
                ASSERT_TRUE(limited.Active());
                saved = SaveImageAs(image.get(), f.type, target.c_str(), 5005);
            }
            const std::string at = std::string(f.name) + " limit " + std::to_string(limit);
            EXPECT_EQ(saved, 0) << at;
            EXPECT_EQ(vl::test::ReadBytes(target), old) << at;
            EXPECT_EQ(Names(), (std::vector<std::string>{std::string("pic.") + f.extension})) << at;
            EXPECT_EQ(vl::test::CodecReports().size(), 1u) << at;
            if (!vl::test::CodecReports().empty()) {
                EXPECT_EQ(vl::test::CodecReports().front().first, kStatusWriteFailed) << at;
            }
            EXPECT_EQ(image->changed, 1) << at;
            EXPECT_STREQ(image->path, target.c_str()) << at;
        }
        std::filesystem::remove(target);
    }
}

} // namespace
