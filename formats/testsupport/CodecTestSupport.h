// What the coder tests share: running a coder into a file or from bytes
// through the codec buffer, a reference splitter for LZW code streams,
// minimal one-strip TIFF and one-image GIF wrappers for coder output, a
// small TIFF strip reader, and the peer tools (libtiff's tiffcp, Pillow).
#pragma once

#include "formats/coders/LzwCodes.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl::test {

using Bytes = std::vector<BYTE>;

// Runs `write` with the codec buffer started for writing a fresh file in a
// temporary folder, flushes, and answers the file's bytes. *failed (when
// given) tells whether the buffer's error flag was set at the end.
Bytes WriteThroughCodecFile(const std::function<void()>& write, bool* failed = nullptr);
// Runs `write` against /dev/full, where every flush fails; false when there
// is no /dev/full.
bool WriteToFullDevice(const std::function<void()>& write);

// Starts the codec buffer with `bytes` as its memory source; the guard ends
// the buffer again.
class CodecSource {
public:
    explicit CodecSource(const Bytes& bytes);
    ~CodecSource();
    CodecSource(const CodecSource&) = delete;
    CodecSource& operator=(const CodecSource&) = delete;

private:
    Bytes bytes_;
};

// A destination with guard bytes on both sides, to see that a decoder
// writes nothing outside the bytes it was given.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size, BYTE fill = 0xCD);
    BYTE* data() { return bytes_.data() + kGuard; }
    size_t size() const { return bytes_.size() - 2 * kGuard; }
    Bytes Contents() const;
    bool GuardsIntact() const;

private:
    static constexpr size_t kGuard = 64;
    static constexpr BYTE kGuardByte = 0xA5;
    Bytes bytes_;
};

// Codes packed as an encoder would, each with its own width: most
// significant bit first for TIFF; least significant first in sub-blocks of
// at most 255 bytes with a block terminator for GIF.
struct WideCode {
    int code;
    int width;
};
Bytes PackCodes(LzwVariant variant, const std::vector<WideCode>& codes);
// The data of GIF sub-blocks, checking that each announces no more than 255
// bytes and that the terminator (when `terminated`) comes last. Empty with
// *ok false when the framing is broken.
Bytes JoinSubBlocks(const Bytes& blocks, bool terminated, bool* ok, std::vector<int>* sizes = nullptr);
// Reads codes of the given widths back (the data already joined for GIF).
std::vector<int> UnpackCodes(LzwVariant variant, const Bytes& data, const std::vector<int>& widths);

// Deterministic test pictures.
Bytes NoisyGradient(int width, int height, int samples, uint32_t seed);
Bytes RandomBytes(size_t count, uint32_t seed);
// Bilevel rows with runs of every length from 1 to beyond 2560 pixels.
Bytes BilevelRuns(int rowBytes, int rows, uint32_t seed);

// A little-endian TIFF file holding one strip.
struct TinyTiff {
    int width = 0;
    int height = 0;
    int samples = 1;
    int bitsPerSample = 8;
    int compression = 1;
    int predictor = 1;
    int photometric = 1; // 0 white is zero, 1 black is zero, 2 RGB
    int fillOrder = 1;
    int t4Options = -1; // written when 0 or more
    Bytes strip;
};
// An uncompressed picture of the given shape, with its pixels.
TinyTiff PlainTiff(int width, int height, int samples, int bitsPerSample, int photometric, Bytes pixels);
Bytes WriteTinyTiff(const TinyTiff& tiff);

// The first directory of a TIFF file (either byte order) and its strips.
struct TiffStrips {
    bool ok = false;
    int width = 0;
    int height = 0;
    int samples = 1;
    int bitsPerSample = 1;
    int compression = 1;
    int predictor = 1;
    int photometric = -1;
    int fillOrder = 1;
    int rowsPerStrip = 0;
    int64_t t4Options = 0;
    std::vector<uint32_t> offsets; // where each strip lies in the file
    std::vector<Bytes> strips;
    size_t RowBytes() const { return (static_cast<size_t>(width) * samples * bitsPerSample + 7) / 8; }
    // All strips back to back (the pixels of an uncompressed file).
    Bytes Joined() const;
};
TiffStrips ReadTiffStrips(const Bytes& file);

// A GIF file with a grey (or black and white, for code size 2) global table
// and one image whose LZW data are `blocks` (sub-blocks as the encoder
// writes them, without the terminator).
Bytes WriteTinyGif(int width, int height, int codeSize, const Bytes& blocks);

// Peer tools. Each answers false when the tool is not installed.
bool HaveTiffcp();
bool HavePillow();
// Runs a command line through the shell; true when it exits with 0. The
// command's output goes to *output when given.
bool RunCommand(const std::string& command, std::string* output = nullptr);
// Runs a Python script with the system interpreter, where Debian's Pillow
// is, with the arguments quoted.
bool RunPillow(const std::string& script, const std::vector<std::string>& arguments, std::string* output = nullptr);
std::string Quote(const std::string& text);

std::string ToString(const Bytes& bytes);
Bytes ToBytes(const std::string& text);

} // namespace vl::test
