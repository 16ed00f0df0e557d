// Synthetic Photo CD files for the reader's tests: pictures of known
// PhotoYCC planes, image packs holding them at Base/16, Base/4 and Base,
// overview packs, disc information files, a disc folder tree, and ffmpeg's
// decode of the same packs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vl::test {

struct PcdPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> c1;
    std::vector<uint8_t> c2;
};

// A picture of smooth ramps with a little noise from `seed`; a bright
// 8 x 8 block of luma marks its top-left corner when `marked`.
inline PcdPicture MakePcdPicture(int width, int height, uint32_t seed, bool marked = false)
{
    PcdPicture p;
    p.width = width;
    p.height = height;
    p.luma.resize(static_cast<size_t>(width) * height);
    p.c1.resize(static_cast<size_t>(width / 2) * (height / 2));
    p.c2.resize(p.c1.size());
    uint32_t state = seed * 2654435761u + 1;
    auto noise = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % 9) - 4;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int v = 30 + (x * 150) / width + (y * 40) / height + noise() + static_cast<int>(seed % 13);
            if (marked && x < 8 && y < 8)
                v = 250;
            p.luma[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            const size_t i = static_cast<size_t>(y) * (width / 2) + x;
            p.c1[i] = static_cast<uint8_t>(110 + (x * 90) / (width / 2) + noise());
            p.c2[i] = static_cast<uint8_t>(100 + (y * 80) / (height / 2) + noise() + static_cast<int>(seed % 7));
        }
    return p;
}

// Writes a picture at `offset` in the pack's row-pair layout.
inline void PutPcdPicture(std::vector<uint8_t>& bytes, size_t offset, const PcdPicture& p)
{
    const size_t end = offset + static_cast<size_t>(p.width) * p.height * 3 / 2;
    if (bytes.size() < end)
        bytes.resize(end, 0);
    uint8_t* out = bytes.data() + offset;
    const int half = p.width / 2;
    for (int pair = 0; pair < p.height / 2; ++pair) {
        for (int k = 0; k < 2 * p.width; ++k)
            *out++ = p.luma[static_cast<size_t>(pair) * 2 * p.width + k];
        for (int k = 0; k < half; ++k)
            *out++ = p.c1[static_cast<size_t>(pair) * half + k];
        for (int k = 0; k < half; ++k)
            *out++ = p.c2[static_cast<size_t>(pair) * half + k];
    }
}

constexpr size_t kPcdBase16Offset = 8192;
constexpr size_t kPcdBase4Offset = 47104;
constexpr size_t kPcdBaseOffset = 196608;
constexpr size_t kPcdBaseEnd = 196608 + 768 * 512 * 3 / 2;
// ffmpeg reads a file up to this size at Base, a larger one by -lowres.
constexpr size_t kPcdFfmpegBaseLimit = 788480;

// An image pack with the pictures of the sizes up to `sizes` (1 Base/16,
// 2 Base/4, 3 Base), the rotation byte, padded with zeros to `padTo`.
struct PcdPack {
    PcdPicture pictures[3];
    std::vector<uint8_t> bytes;
};

inline PcdPack MakePcdPack(uint32_t seed, int sizes = 3, uint8_t rotation = 0, size_t padTo = 0, bool marked = false)
{
    PcdPack pack;
    pack.bytes.assign(kPcdBase16Offset, 0);
    pack.bytes[0x48] = rotation;
    const char mark[] = "PCD_IPI";
    std::copy(mark, mark + 7, pack.bytes.begin() + 2048);
    const int widths[3] = {192, 384, 768};
    const size_t offsets[3] = {kPcdBase16Offset, kPcdBase4Offset, kPcdBaseOffset};
    for (int i = 0; i < sizes && i < 3; ++i) {
        pack.pictures[i] = MakePcdPicture(widths[i], widths[i] * 2 / 3, seed + static_cast<uint32_t>(i) * 101, marked);
        if (pack.bytes.size() < offsets[i])
            pack.bytes.resize(offsets[i], 0);
        PutPcdPicture(pack.bytes, offsets[i], pack.pictures[i]);
    }
    if (pack.bytes.size() < padTo)
        pack.bytes.resize(padTo, 0);
    return pack;
}

// An overview pack of 192 x 128 pictures with their rotation bytes.
inline std::vector<uint8_t> MakePcdOverview(const std::vector<PcdPicture>& pictures,
                                            const std::vector<uint8_t>& rotations = {}, int count = -1)
{
    std::vector<uint8_t> bytes(10240, 0);
    const char mark[] = "PCD_OPA";
    std::copy(mark, mark + 7, bytes.begin());
    const int n = count >= 0 ? count : static_cast<int>(pictures.size());
    bytes[10] = static_cast<uint8_t>(n >> 8);
    bytes[11] = static_cast<uint8_t>(n & 0xFF);
    for (size_t i = 0; i < rotations.size(); ++i)
        bytes[12 + i] = rotations[i];
    for (size_t i = 0; i < pictures.size(); ++i)
        PutPcdPicture(bytes, 10240 + i * 36864, pictures[i]);
    return bytes;
}

// A disc information file with the 12-character identity at offset 10.
inline std::vector<uint8_t> MakePcdInfo(const std::string& identity)
{
    std::vector<uint8_t> bytes(2048, 0);
    const char mark[] = "PHOTO_CD";
    std::copy(mark, mark + 8, bytes.begin());
    bytes[8] = 1;
    bytes[9] = 0;
    for (size_t i = 0; i < 12 && i < identity.size(); ++i)
        bytes[10 + i] = static_cast<uint8_t>(identity[i]);
    return bytes;
}

inline void WritePcdFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadPcdFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline bool HaveFfmpeg() { return std::system("command -v ffmpeg > /dev/null 2>&1") == 0; }

// ffmpeg's decode of a pack as raw frames of `format` (yuv420p, rgb24);
// empty when it fails.
inline std::vector<uint8_t> FfmpegDecode(const std::string& pack, int lowres, const std::string& format)
{
    const std::string out = pack + "." + format + ".raw";
    const std::string command = "ffmpeg -v error -y" + (lowres > 0 ? " -lowres " + std::to_string(lowres) : std::string()) +
                                " -i '" + pack + "' -frames:v 1 -f rawvideo -pix_fmt " + format + " '" + out + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadPcdFile(out);
}

// ffmpeg's decode as yuv420p and as rgb24 in one run; false when it fails.
inline bool FfmpegDecodeBoth(const std::string& pack, int lowres, std::vector<uint8_t>* yuv, std::vector<uint8_t>* rgb)
{
    const std::string command = "ffmpeg -v error -y" + (lowres > 0 ? " -lowres " + std::to_string(lowres) : std::string()) +
                                " -i '" + pack + "' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + pack +
                                ".yuv' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + pack + ".rgb'";
    if (std::system(command.c_str()) != 0)
        return false;
    *yuv = ReadPcdFile(pack + ".yuv");
    *rgb = ReadPcdFile(pack + ".rgb");
    return true;
}

} // namespace vl::test
