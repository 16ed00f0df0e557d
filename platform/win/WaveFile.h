// RIFF WAVE files of uncompressed PCM, as the program's interface sounds
// ship: the format chunk and the sample bytes, read within the bytes given.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl::platform {

struct WaveSound {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    // Whole frames only: a partial frame at the end is dropped.
    std::vector<BYTE> samples;

    uint32_t FrameBytes() const { return static_cast<uint32_t>(channels) * (bitsPerSample / 8u); }
    uint64_t FrameCount() const { return FrameBytes() == 0 ? 0 : samples.size() / FrameBytes(); }
    // The playing time, rounded up to whole milliseconds.
    uint32_t LengthMs() const;
};

// Sample data and channels a sound may have; larger ones are refused rather
// than read.
constexpr size_t kWaveMaximumBytes = 64u * 1024u * 1024u;
constexpr uint16_t kWaveMaximumChannels = 8;
constexpr uint32_t kWaveMaximumRate = 384000;
// No recorder writes fewer samples a second than this. A lower rate makes a
// few bytes last for hours, and a sound played to its end would hold the
// program that long.
constexpr uint32_t kWaveMinimumRate = 1000;

// Parses a whole file image. False, with `sound` left empty, when the bytes
// are not a RIFF WAVE of PCM with 8, 16, 24 or 32-bit samples, when a chunk
// claims more bytes than there are (a truncated file), or when the format
// is out of range (a rate below kWaveMinimumRate included).
bool ParseWave(const BYTE* data, size_t size, WaveSound* sound);
// Reads and parses a file of at most kWaveMaximumBytes plus its headers.
bool ReadWaveFile(const std::string& path, WaveSound* sound);

} // namespace vl::platform
