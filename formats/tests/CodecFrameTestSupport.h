// What the codec frame and BMP tests share: the tiled memory running with
// the frame installed and reports recorded instead of shown, images with
// pixels of their own, BMP files made field by field, reading and writing
// images through the frame (files and the memory stream), and PNM files as
// netpbm writes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/streams/MemoryStream.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/FileTypeCodes.h"
#include "model/ImageWindowSetup.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"

namespace vl::test {

using CodecBytes = std::vector<uint8_t>;

// Reports the engine would have shown, in order.
inline std::vector<std::pair<int16_t, int16_t>>& CodecReports()
{
    static std::vector<std::pair<int16_t, int16_t>> reports;
    return reports;
}

inline void RecordCodecReport(int16_t code, int16_t detail) { CodecReports().emplace_back(code, detail); }

inline int CodecNeverCancels() { return 0; }
inline void CodecIgnoresProgress(int) {}

// The tiled memory with `pages` resident pages (more than 64 gives the
// large region budget), the frame installed, reports recorded and progress
// quiet.
class CodecEngineTest : public ::testing::Test {
protected:
    explicit CodecEngineTest(uint32_t pages = 256) : pages_(pages) {}

    void SetUp() override
    {
        temp_ = std::make_unique<TempFolder>("vlcodec.");
        ASSERT_TRUE(temp_->Made());
        // The records of running saves go to the cache folder of a home of
        // the test's own.
        home_.Set("VELLUNA_HOME", temp_->Path("home").c_str());
        memory_ = std::make_unique<ScopedEngineMemory>(temp_->Path("spill"), pages_);
        ASSERT_TRUE(memory_->Started());
        CodecReports().clear();
        SetReportErrorCodeHandler(RecordCodecReport);
        InstallCodecFrame();
        const CodecFrameProgress quiet{CodecNeverCancels, CodecIgnoresProgress};
        SetCodecFrameProgress(&quiet);
    }
    void TearDown() override
    {
        AbandonOpenedImage();
        SetCodecFrameProgress(nullptr);
        SetReportErrorCodeHandler(nullptr);
        memory_.reset();
        temp_.reset();
    }

    std::string Path(const std::string& name) const { return temp_->Path(name); }

    uint32_t pages_;
    vl::test::ScopedEnv home_;
    std::unique_ptr<TempFolder> temp_;
    std::unique_ptr<ScopedEngineMemory> memory_;
};

// ---- Images ------------------------------------------------------------------

inline uint8_t ChannelsOfDepth(int depth) { return depth == 24 ? 0x07 : (depth == 32 ? 0x0F : 0x01); }
inline int BytesOfDepth(int depth) { return depth == 24 ? 3 : (depth == 32 ? 4 : 1); }

// The pixels of an image's base plane, one byte a channel (1-bit planes as
// 0 or 255), rows top to bottom.
inline CodecBytes PlanePixels(const ImagePlaneDescriptor& plane)
{
    CodecBytes pixels(static_cast<size_t>(plane.width) * plane.height * BytesOfDepth(plane.depth));
    EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
    EXPECT_GE(TmmGetPixelRect(pixels.data(), 0, 0, plane.height, plane.width, ChannelsOfDepth(plane.depth)), 0);
    return pixels;
}

inline void PutPlanePixels(const ImagePlaneDescriptor& plane, const CodecBytes& pixels)
{
    ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
    ASSERT_GE(TmmPutPixelRect(pixels.data(), 0, 0, plane.height, plane.width, ChannelsOfDepth(plane.depth)), 0);
}

// A registered image of the depth and type holding `pixels`.
inline ImageDescriptorRecord* MakeImageWithPixels(int depth, int type, int width, int height, const CodecBytes& pixels,
                                                  uint16_t resolution = 72)
{
    ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, 0);
    if (image == nullptr)
        return nullptr;
    image->xResolution = image->yResolution = resolution;
    image->planes[0].xResolution = image->planes[0].yResolution = resolution;
    image->planes[0].rowBytes = (depth * width + 7) / 8;
    PutPlanePixels(image->planes[0], pixels);
    return image;
}

inline void FreeTestImage(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return;
    for (ImagePlaneDescriptor* plane : {&image->planes[0], &image->planes[1]})
        if (plane->tmmImage > 0)
            FreeImagePixels(plane, plane == &image->planes[1] ? 1 : 0, image->serial);
    FreeImageDescriptor(image);
}

struct ImageDeleter {
    void operator()(ImageDescriptorRecord* image) const { FreeTestImage(image); }
};
using TestImage = std::unique_ptr<ImageDescriptorRecord, ImageDeleter>;

// A deterministic pattern of `count` bytes.
inline CodecBytes PatternBytes(size_t count, uint32_t seed)
{
    CodecBytes bytes(count);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// ---- BMP files made field by field --------------------------------------------

struct BmpFields {
    int32_t width = 1;
    int32_t height = 1; // negative: rows stored top-down
    uint16_t bits = 24;
    uint16_t planes = 1;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    int32_t xPixelsPerMetre = 2835;
    int32_t yPixelsPerMetre = 2835;
    // Colour table as red, green, blue; written blue, green, red, 0.
    std::vector<std::array<uint8_t, 3>> palette;
    // Colours-used field; by default the table's size.
    int64_t coloursUsed = -1;
    // Rows top to bottom, each (bits x width + 7) / 8 bytes; padded here.
    CodecBytes rows;
    bool fileHeader = true;
};

inline void PutLe(CodecBytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline CodecBytes MakeBmp(const BmpFields& f)
{
    const int32_t height = f.height < 0 ? -f.height : f.height;
    const size_t rowBytes = (static_cast<size_t>(f.bits) * f.width + 7) / 8;
    const size_t stride = (rowBytes + 3) / 4 * 4;
    const uint32_t tableBytes = static_cast<uint32_t>(f.palette.size() * 4);
    const uint32_t offset = (f.fileHeader ? 14 : 0) + f.infoSize + tableBytes;
    CodecBytes out;
    if (f.fileHeader) {
        out.push_back('B');
        out.push_back('M');
        PutLe(out, static_cast<uint32_t>(offset + stride * height), 4);
        PutLe(out, 0, 4);
        PutLe(out, offset, 4);
    }
    PutLe(out, f.infoSize, 4);
    PutLe(out, static_cast<uint32_t>(f.width), 4);
    PutLe(out, static_cast<uint32_t>(f.height), 4);
    PutLe(out, f.planes, 2);
    PutLe(out, f.bits, 2);
    PutLe(out, f.compression, 4);
    PutLe(out, static_cast<uint32_t>(stride * height), 4);
    PutLe(out, static_cast<uint32_t>(f.xPixelsPerMetre), 4);
    PutLe(out, static_cast<uint32_t>(f.yPixelsPerMetre), 4);
    PutLe(out, static_cast<uint32_t>(f.coloursUsed < 0 ? f.palette.size() : f.coloursUsed), 4);
    PutLe(out, 0, 4);
    out.resize(out.size() + (f.infoSize - 40), 0);
    for (const auto& c : f.palette) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    for (int32_t i = 0; i < height; ++i) {
        const int32_t r = f.height < 0 ? i : height - 1 - i;
        const size_t start = static_cast<size_t>(r) * rowBytes;
        for (size_t k = 0; k < stride; ++k)
            out.push_back(k < rowBytes && start + k < f.rows.size() ? f.rows[start + k] : 0);
    }
    return out;
}

// A WAV file of `samples` samples of 8 kHz 8-bit silence: a sound, which
// holds no picture.
inline CodecBytes SilentWave(uint32_t samples)
{
    CodecBytes out = {'R', 'I', 'F', 'F'};
    PutLe(out, 36 + samples, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);   // format chunk size
    PutLe(out, 1, 2);    // PCM
    PutLe(out, 1, 2);    // one channel
    PutLe(out, 8000, 4); // samples a second
    PutLe(out, 8000, 4); // bytes a second
    PutLe(out, 1, 2);    // one byte a sample
    PutLe(out, 8, 2);    // 8 bits
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, samples, 4);
    out.insert(out.end(), samples, 128);
    return out;
}

inline std::vector<std::array<uint8_t, 3>> GreyRamp(int count, bool inverted = false)
{
    std::vector<std::array<uint8_t, 3>> ramp;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<uint8_t>(count == 1 ? 0 : (inverted ? 255 - i * 255 / (count - 1) : i * 255 / (count - 1)));
        ramp.push_back({v, v, v});
    }
    return ramp;
}

inline std::string WriteBytes(const std::string& path, const CodecBytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

inline CodecBytes ReadBytes(const std::string& path)
{
    CodecBytes bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// ---- Reading and writing through the frame ---------------------------------------

// Opens and reads the file as a BMP; null with *status set when either
// step fails (the pixels are freed then).
inline TestImage ReadImageFile(const std::string& path, int16_t* status, int16_t fileType = kFileTypeBmp)
{
    *status = kStatusOutOfMemory;
    const HFILE file = _lopen(path.c_str(), OF_READ);
    if (file == HFILE_ERROR)
        return nullptr;
    TestImage image(AllocateImageDescriptor());
    if (!image) {
        _lclose(file);
        return nullptr;
    }
    image->fileType = fileType;
    image->codecHandle = file;
    *status = OpenImageAndAllocate(image.get());
    if (*status >= 0)
        *status = ReadOpenedImage(image.get());
    _lclose(file);
    if (*status < 0)
        return nullptr;
    return image;
}

inline TestImage ReadBmpBytes(const std::string& path, const CodecBytes& bytes, int16_t* status)
{
    WriteBytes(path, bytes);
    return ReadImageFile(path, status);
}

// Reads a packed bitmap (information header first) from the memory stream.
inline TestImage ReadBmpFromMemory(const CodecBytes& bytes, int16_t* status)
{
    *status = kStatusOutOfMemory;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (block == nullptr)
        return nullptr;
    if (!bytes.empty()) {
        void* p = GlobalLock(block);
        std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    AttachMemoryStream(block, static_cast<uint32_t>(bytes.size()));
    TestImage image(AllocateImageDescriptor());
    image->fileType = kFileTypeBmp;
    image->formatOptions = static_cast<int32_t>(kCodecOptionMemory);
    *status = OpenImageAndAllocate(image.get());
    if (*status >= 0)
        *status = ReadOpenedImage(image.get());
    HGLOBAL back = DetachMemoryStream();
    GlobalFree(back != nullptr ? back : block);
    if (*status < 0)
        return nullptr;
    return image;
}

// Saves the image as `fileType` with the options into a new file: the
// save's answer.
inline int16_t SaveImageToFile(ImageDescriptorRecord* image, const std::string& path, uint32_t options,
                               int16_t fileType)
{
    const HFILE file = _lcreat(path.c_str(), 0);
    EXPECT_NE(file, HFILE_ERROR);
    image->fileType = fileType;
    image->formatOptions = static_cast<int32_t>(options);
    image->codecHandle = file;
    const int16_t status = SaveImageByType(image, nullptr, kSaveImageAsIs);
    _lclose(file);
    return status;
}

// Saves as SaveImageToFile does: the file's bytes, *status the save's
// answer.
inline CodecBytes SaveImageFile(ImageDescriptorRecord* image, const std::string& path, uint32_t options,
                                int16_t* status, int16_t fileType = kFileTypeBmp)
{
    *status = SaveImageToFile(image, path, options, fileType);
    return ReadBytes(path);
}

// Saves into the memory stream (options bit 31 added); the stream's bytes.
inline CodecBytes SaveImageToMemory(ImageDescriptorRecord* image, uint32_t options, int16_t* status)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    AttachMemoryStream(block, 0);
    image->fileType = kFileTypeBmp;
    image->formatOptions = static_cast<int32_t>(options | kCodecOptionMemory);
    *status = SaveImageByType(image, nullptr, kSaveImageAsIs);
    const uint32_t size = g_memoryStream.size;
    HGLOBAL back = DetachMemoryStream();
    CodecBytes bytes;
    if (back != nullptr) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(back));
        bytes.assign(p, p + size);
        GlobalUnlock(back);
        GlobalFree(back);
    }
    return bytes;
}

inline uint32_t LeAt(const CodecBytes& b, size_t offset, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(b.at(offset + i)) << (8 * i);
    return v;
}

// ---- PNM --------------------------------------------------------------------

// A PBM, PGM or PPM file (raw forms) as RGB triples; empty when it is none.
struct PnmPicture {
    int width = 0;
    int height = 0;
    CodecBytes rgb;
};

inline PnmPicture ParsePnm(const CodecBytes& file)
{
    PnmPicture picture;
    size_t at = 0;
    auto token = [&]() {
        std::string t;
        while (at < file.size()) {
            const char c = static_cast<char>(file[at]);
            if (c == '#') {
                while (at < file.size() && file[at] != '\n')
                    ++at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                if (!t.empty())
                    break;
                ++at;
            } else {
                t += c;
                ++at;
            }
        }
        return t;
    };
    const std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6")
        return picture;
    const int width = std::stoi(token());
    const int height = std::stoi(token());
    int maxval = 1;
    if (magic != "P4")
        maxval = std::stoi(token());
    ++at; // the one whitespace before the raster
    if (maxval > 255)
        return picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t rgb[3];
            if (magic == "P4") {
                const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
                const uint8_t byte = file.at(at + y * rowBytes + x / 8);
                rgb[0] = rgb[1] = rgb[2] = (byte & (0x80 >> (x % 8))) ? 0 : 255;
            } else if (magic == "P5") {
                rgb[0] = rgb[1] = rgb[2] = file.at(at + static_cast<size_t>(y) * width + x);
            } else {
                for (int k = 0; k < 3; ++k)
                    rgb[k] = file.at(at + (static_cast<size_t>(y) * width + x) * 3 + k);
            }
            picture.rgb.insert(picture.rgb.end(), rgb, rgb + 3);
        }
    return picture;
}

// The image's pixels as RGB triples: grey levels, palette colours of
// indexed images, black and white of bitmaps.
inline CodecBytes ImageAsRgb(const ImageDescriptorRecord& image)
{
    const ImagePlaneDescriptor& plane = image.planes[0];
    const CodecBytes pixels = PlanePixels(plane);
    CodecBytes rgb;
    rgb.reserve(static_cast<size_t>(plane.width) * plane.height * 3);
    for (size_t i = 0; i < static_cast<size_t>(plane.width) * plane.height; ++i) {
        if (plane.depth == 24) {
            rgb.insert(rgb.end(), pixels.begin() + i * 3, pixels.begin() + i * 3 + 3);
        } else if (image.type == kImageTypeIndexed) {
            const uint8_t* e = image.palette.entries[pixels[i]];
            rgb.insert(rgb.end(), e, e + 3);
        } else {
            rgb.insert(rgb.end(), 3, pixels[i]);
        }
    }
    return rgb;
}

} // namespace vl::test
