// Peer tools on our pixels: the RGB pixels are written as a binary PPM
// file, a shell command runs on it (the file is $INPUT to the command), and
// its standard output comes back. Also the pixels of a PPM file a peer
// wrote, and the PSNR between two pictures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace vl::test {

// The command's standard output (its errors are dropped); empty when the
// tool is missing or cannot be started.
inline std::string PeerOutputOnPpm(const std::string& input, const std::vector<uint8_t>& rgb, int width, int height,
                                   const std::string& command)
{
    std::ofstream file(input, std::ios::binary);
    file << "P6\n" << width << " " << height << "\n255\n";
    file.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    file.close();
    std::string output;
    FILE* pipe = popen(("INPUT='" + input + "'; " + command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    pclose(pipe);
    return output;
}

// The pixels of a binary PPM file of maximum 255 (no comments in the
// header); empty when the file is missing, of another kind or short.
inline std::vector<uint8_t> ReadPpmPixels(const std::string& path, int* width, int* height)
{
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    *width = *height = 0;
    f >> magic >> *width >> *height >> maxval;
    f.get();
    if (!f || magic != "P6" || maxval != 255 || *width <= 0 || *height <= 0 || *width > 65535 || *height > 65535)
        return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(*width) * *height * 3);
    f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return f ? rgb : std::vector<uint8_t>{};
}

// Peak signal-to-noise ratio in dB of two pictures of the same size (the
// squared error counted at least 1, so equal pictures give a finite one).
inline double PsnrOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double squares = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        squares += (a[i] - b[i]) * (a[i] - b[i]);
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / std::max(squares, 1.0));
}

} // namespace vl::test
