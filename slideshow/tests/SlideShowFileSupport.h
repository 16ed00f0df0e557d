// What the slide-show file and model tests share: a writer of ".shw" bytes
// straight from the layout (so that the file class is checked against the
// layout, not against itself), picture patterns, and file helpers.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace shw_test {

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A slide of the layout: its timing and its two stored blocks.
struct LayoutSlide {
    int16_t seconds = 5;
    int16_t autoAdvance = 1;
    int16_t transition = 1;
    std::string caption;
    std::vector<uint8_t> thumbnail;
    std::vector<uint8_t> picture;
};

// Header, table of `slides.size()` entries (capacity and count alike), then
// each slide's thumbnail and picture appended in turn.
inline std::vector<uint8_t> WriteLayout(int width, int height, int thumbWidth, int thumbHeight,
                                        const std::vector<LayoutSlide>& slides)
{
    const size_t tableEnd = 26 + slides.size() * 92;
    std::vector<uint8_t> b(tableEnd, 0);
    std::memcpy(b.data(), "SSHW", 4); // magic
    Put16(b, 4, 512);                 // version
    Put16(b, 6, static_cast<uint16_t>(slides.size())); // capacity
    Put16(b, 8, static_cast<uint16_t>(slides.size())); // count
    Put16(b, 14, static_cast<uint16_t>(height));
    Put16(b, 16, static_cast<uint16_t>(width));
    Put16(b, 18, static_cast<uint16_t>(thumbHeight));
    Put16(b, 20, static_cast<uint16_t>(thumbWidth));
    const uint32_t pictureRaw = static_cast<uint32_t>(width * height * 3);
    const uint32_t thumbRaw = static_cast<uint32_t>(thumbWidth * thumbHeight * 3);
    for (size_t i = 0; i < slides.size(); ++i) {
        const LayoutSlide& s = slides[i];
        const size_t e = 26 + i * 92;
        uint16_t flags = 1;
        if (s.picture.size() != pictureRaw)
            flags |= 2;
        if (s.thumbnail.size() != thumbRaw)
            flags |= 4;
        Put16(b, e + 0, flags);
        Put16(b, e + 2, static_cast<uint16_t>(s.seconds));
        Put16(b, e + 4, static_cast<uint16_t>(s.autoAdvance));
        Put16(b, e + 6, static_cast<uint16_t>(s.transition));
        Put32(b, e + 8, static_cast<uint32_t>(s.thumbnail.size()));
        Put32(b, e + 12, static_cast<uint32_t>(b.size()));
        b.insert(b.end(), s.thumbnail.begin(), s.thumbnail.end());
        Put32(b, e + 16, static_cast<uint32_t>(s.picture.size()));
        Put32(b, e + 20, static_cast<uint32_t>(b.size()));
        b.insert(b.end(), s.picture.begin(), s.picture.end());
        std::memcpy(b.data() + e + 32, s.caption.data(), std::min<size_t>(s.caption.size(), 31));
        Put32(b, e + 68, 51); // property1 of a new slide
        Put32(b, e + 80, 1);  // property5 of a new slide
    }
    return b;
}

// Rows of w x h RGB pixels that differ from slide to slide.
inline std::vector<uint8_t> SlideRows(int w, int h, int seed)
{
    std::vector<uint8_t> bits(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bits.data() + (static_cast<size_t>(y) * w + x) * 3;
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>(seed * 40);
        }
    return bits;
}

inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

} // namespace shw_test
