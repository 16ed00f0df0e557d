// What the JPEG tests share: pictures as PPM/PGM, the libjpeg tools
// (cjpeg, djpeg, jpegtran), walking the marker segments of a stream, and
// driving the JPEG callbacks directly in memory mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/codec/JpegCodec.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imaging/tmm/RegionBuffer.h"

namespace vl::test {

inline bool HaveJpegTools() { return RunCommand("command -v cjpeg && command -v djpeg && command -v jpegtran"); }

// A picture with smooth areas, edges and noise: `channels` 1 or 3.
inline CodecBytes JpegSourcePixels(int width, int height, int channels, uint32_t seed)
{
    const CodecBytes noise = PatternBytes(static_cast<size_t>(width) * height * channels, seed);
    CodecBytes pixels(noise.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k) {
                const size_t i = (static_cast<size_t>(y) * width + x) * channels + k;
                int v = (x * 255 / (width > 1 ? width - 1 : 1) + y * (k + 1) * 3) % 256;
                if ((x / 8 + y / 8) % 5 == 0)
                    v = 40 * (k + 1);
                v += noise[i] % 17 - 8;
                pixels[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
    return pixels;
}

inline std::string WritePnm(const std::string& path, int width, int height, int channels, const CodecBytes& pixels)
{
    std::string header = std::string(channels == 3 ? "P6" : "P5") + "\n" + std::to_string(width) + " " +
                         std::to_string(height) + "\n255\n";
    CodecBytes file(header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return WriteBytes(path, file);
}

// djpeg's decode of a JPEG file: one byte per channel, grey or RGB as the
// file holds.
inline PnmPicture DjpegDecode(const std::string& jpeg, bool rgb = true)
{
    const std::string out = jpeg + ".djpeg.pnm";
    EXPECT_TRUE(RunCommand("djpeg " + std::string(rgb ? "-rgb " : "") + "-pnm " + Quote(jpeg) + " > " + Quote(out)))
        << jpeg;
    return ParsePnm(ReadBytes(out));
}

// One marker segment of a stream: its marker code, where its marker lies
// and its length field's value (0 for SOI and EOI).
struct JpegSegment {
    uint8_t marker = 0;
    size_t at = 0;
    size_t length = 0;
};

// The segments from SOI through SOS, then EOI at the end when the stream
// ends with one.
inline std::vector<JpegSegment> JpegSegments(const CodecBytes& bytes, size_t start = 0)
{
    std::vector<JpegSegment> segments;
    size_t at = start;
    if (bytes.size() < at + 2 || bytes[at] != 0xFF || bytes[at + 1] != 0xD8)
        return segments;
    segments.push_back({0xD8, at, 0});
    at += 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const size_t length = static_cast<size_t>(bytes[at + 2] << 8 | bytes[at + 3]);
        segments.push_back({bytes[at + 1], at, length});
        if (bytes[at + 1] == 0xDA)
            break;
        at += 2 + length;
    }
    if (bytes.size() >= 2 && bytes[bytes.size() - 2] == 0xFF && bytes[bytes.size() - 1] == 0xD9)
        segments.push_back({0xD9, bytes.size() - 2, 0});
    return segments;
}

inline std::string JpegMarkerNames(const std::vector<JpegSegment>& segments)
{
    std::string names;
    for (const JpegSegment& s : segments) {
        const char* name = "?";
        switch (s.marker) {
        case 0xD8: name = "SOI"; break;
        case 0xD9: name = "EOI"; break;
        case 0xE0: name = "APP0"; break;
        case 0xDB: name = "DQT"; break;
        case 0xC0: name = "SOF0"; break;
        case 0xC4: name = "DHT"; break;
        case 0xDA: name = "SOS"; break;
        case 0xDD: name = "DRI"; break;
        default: break;
        }
        names += names.empty() ? name : std::string(" ") + name;
    }
    return names;
}

// The entropy-coded data: from just after the SOS segment to the EOI.
inline CodecBytes JpegScanData(const CodecBytes& bytes)
{
    const std::vector<JpegSegment> segments = JpegSegments(bytes);
    if (segments.size() < 2 || segments.back().marker != 0xD9)
        return {};
    const JpegSegment& sos = segments[segments.size() - 2];
    return CodecBytes(bytes.begin() + static_cast<long>(sos.at + 2 + sos.length), bytes.end() - 2);
}

// Writes the image's base plane with the JPEG writer callbacks in memory
// mode into a block of `capacity` bytes, as the catalog and the slide show
// do: one row of region buffer, opened by the caller.
struct JpegMemoryWrite {
    int16_t status = 0;
    JpegMemoryResult result;
    JpegStreamPositions positions;
    CodecBytes bytes;
};

inline JpegMemoryWrite WriteJpegToMemory(const ImageDescriptorRecord& image, uint32_t options, uint32_t capacity)
{
    JpegMemoryWrite out;
    auto c = std::make_unique<ImageCodecContext>();
    c->image.Assign(image.planes[0]);
    c->options = options | kJpegOptionMemory;
    CodecBytes block(capacity + 16, 0xEE);
    SetJpegMemoryBlock(c.get(), block.data(), capacity);
    ScopedTmmRegionBuffer region(image.planes[0].tmmImage, 12288, kRegionStoredLayout);
    EXPECT_TRUE(region);
    c->region = region.get();
    out.status = JpegWriterOpen(c.get());
    if (out.status == 0) {
        out.status = JpegWriterWriteRows(c.get());
        JpegWriterClose(c.get());
    }
    out.result = GetJpegMemoryResult(c.get());
    out.positions = GetJpegStreamPositions(c.get());
    EXPECT_TRUE(std::all_of(block.begin() + capacity, block.end(), [](uint8_t b) { return b == 0xEE; }))
        << "the writer wrote past the block";
    block.resize(std::min(out.result.used, capacity));
    out.bytes = block;
    return out;
}

} // namespace vl::test
