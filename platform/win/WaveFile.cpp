#include "platform/win/WaveFile.h"

#include "platform/win/BoundedReader.h"

#include <cstring>
#include <fstream>

namespace vl::platform {

namespace {

constexpr WORD kWaveFormatPcm = 1;
constexpr WORD kWaveFormatExtensible = 0xFFFE;
// The fixed part of a sub-format identifier after its format word.
constexpr BYTE kWaveSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Room for the RIFF header and a handful of chunks around the samples.
constexpr size_t kWaveHeaderAllowance = 64u * 1024u;

bool FourCc(BoundedReader& reader, const char* expected)
{
    char id[4] = {};
    if (!reader.Bytes(id, sizeof id))
        return false;
    return std::memcmp(id, expected, sizeof id) == 0;
}

} // namespace

uint32_t WaveSound::LengthMs() const
{
    if (sampleRate == 0)
        return 0;
    const uint64_t frames = FrameCount();
    return static_cast<uint32_t>((frames * 1000u + sampleRate - 1) / sampleRate);
}

bool ParseWave(const BYTE* data, size_t size, WaveSound* sound)
{
    if (sound == nullptr)
        return false;
    *sound = WaveSound();
    if (data == nullptr)
        return false;
    BoundedReader reader(data, size);
    if (!FourCc(reader, "RIFF"))
        return false;
    const DWORD riffSize = reader.U32();
    if (!reader.ok() || !FourCc(reader, "WAVE"))
        return false;
    // The RIFF size may not run past the bytes there are; a writer that
    // left it short still bounds the chunks to what it claims.
    if (riffSize < 4 || riffSize > size - 8)
        return false;
    BoundedReader chunks(data + 12, riffSize - 4);

    WaveSound found;
    bool haveFormat = false;
    while (!chunks.AtEnd()) {
        char id[4] = {};
        if (!chunks.Bytes(id, sizeof id))
            return false;
        const DWORD length = chunks.U32();
        if (!chunks.ok() || length > chunks.remaining())
            return false;
        const BYTE* body = data + 12 + chunks.offset();
        if (std::memcmp(id, "fmt ", 4) == 0) {
            BoundedReader format(body, length);
            const WORD tag = format.U16();
            found.channels = format.U16();
            found.sampleRate = format.U32();
            format.Skip(6); // byte rate and block alignment follow from the rest
            found.bitsPerSample = format.U16();
            WORD kind = tag;
            // The extensible form (deeper samples, more channels) names its
            // true kind in the first word of its sub-format identifier.
            if (tag == kWaveFormatExtensible) {
                format.Skip(8); // extra size, valid bits, speaker mask
                kind = format.U16();
                BYTE rest[14] = {};
                format.Bytes(rest, sizeof rest);
                if (std::memcmp(rest, kWaveSubFormatTail, sizeof rest) != 0)
                    return false;
            }
            if (!format.ok() || kind != kWaveFormatPcm)
                return false;
            if (found.channels == 0 || found.channels > kWaveMaximumChannels)
                return false;
            if (found.sampleRate < kWaveMinimumRate || found.sampleRate > kWaveMaximumRate)
                return false;
            if (found.bitsPerSample != 8 && found.bitsPerSample != 16 && found.bitsPerSample != 24 &&
                found.bitsPerSample != 32)
                return false;
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat || length > kWaveMaximumBytes)
                return false;
            const size_t whole = length - length % found.FrameBytes();
            found.samples.assign(body, body + whole);
            *sound = std::move(found);
            return true;
        }
        // Chunks are padded to an even length; a last odd chunk may lack it.
        const size_t skip = static_cast<size_t>(length) + (length & 1u);
        if (!chunks.Skip(skip > chunks.remaining() ? chunks.remaining() : skip))
            return false;
    }
    return false;
}

bool ReadWaveFile(const std::string& path, WaveSound* sound)
{
    if (sound == nullptr)
        return false;
    *sound = WaveSound();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0 || static_cast<uint64_t>(end) > kWaveMaximumBytes + kWaveHeaderAllowance)
        return false;
    in.seekg(0, std::ios::beg);
    std::vector<BYTE> bytes(static_cast<size_t>(end));
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    return ParseWave(bytes.data(), bytes.size(), sound);
}

} // namespace vl::platform
