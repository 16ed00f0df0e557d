// Peer tools on our pixels: the RGB pixels are written as a binary PPM
// file, a shell command runs on it (the file is $INPUT to the command), and
// its standard output comes back.
#pragma once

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

} // namespace vl::test
