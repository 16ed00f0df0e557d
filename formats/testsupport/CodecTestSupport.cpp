/*
 * Gives coder tests a codec buffer to write through or read from, independently built LZW streams
 * and pictures, and ways to wrap or inspect the results. A coder's bytes can be captured from a
 * temporary file, put into a minimal TIFF or GIF, and handed to another program through the shell;
 * a TIFF coming back is taken apart into its strips. The codec buffer is shared state, so each
 * helper that starts it also ends it, and CodecSource keeps it running for the object's lifetime.
 * Pictures and noise depend only on their arguments, so a failing case can be repeated.
 */
#include "formats/testsupport/CodecTestSupport.h"

#include "formats/streams/BufferedCodecFile.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/wait.h>

namespace vl::test {

namespace {

// The interpreter Debian's python3-pil is installed for; another python3
// may come first on the PATH.
constexpr const char* kSystemPython = "/usr/bin/python3";

// Only the low 16 bits are kept, low byte first: 0x1234 is appended as 34 12.
void PutLe16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void PutLe32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

} // namespace

// An empty result with *failed true also stands for a file that could not be created or a buffer
// that could not start; `write` is then not run.
Bytes WriteThroughCodecFile(const std::function<void()>& write, bool* failed)
{
    TempFolder temp("vlcodec.");
    const std::string path = temp.Path("out.bin");
    HFILE file = _lcreat(path.c_str(), 0);
    if (file == HFILE_ERROR || BeginCodecBuffer() < 0) {
        if (failed)
            *failed = true;
        return {};
    }
    StartCodecWrite(file);
    write();
    FlushCodecBuffer();
    // The flag is read after the flush, so an error while writing out the last buffered bytes
    // counts too.
    if (failed)
        *failed = g_codecFile.error != 0;
    EndCodecBuffer();
    _lclose(file);
    // The file is closed before it is read back, and the temporary folder lives until the result
    // has been built.
    return ToBytes(ReadAll(path));
}

// True means only that the device was opened and `write` was run. Whether the coder noticed the
// failing flushes is for the callback itself to check, while the buffer is still active.
bool WriteToFullDevice(const std::function<void()>& write)
{
    HFILE file = _lopen("/dev/full", OF_WRITE);
    if (file == HFILE_ERROR)
        return false;
    BeginCodecBuffer();
    StartCodecWrite(file);
    write();
    EndCodecBuffer();
    _lclose(file);
    return true;
}

// The memory source points into the object's own copy of the bytes, so the caller's vector may go
// away while decoding goes on. The read is started without a file handle, and the memory is set as
// its source afterwards.
CodecSource::CodecSource(const Bytes& bytes) : bytes_(bytes)
{
    BeginCodecBuffer();
    StartCodecRead(HFILE_ERROR);
    SetCodecMemorySource(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
}

CodecSource::~CodecSource()
{
    EndCodecBuffer();
}

// The whole vector starts as guard bytes and then only the middle is filled. A size of 10 makes
// 138 bytes, with the usable ones at 64 to 73.
GuardedBuffer::GuardedBuffer(size_t size, BYTE fill) : bytes_(size + 2 * kGuard, kGuardByte)
{
    std::fill(bytes_.begin() + kGuard, bytes_.end() - kGuard, fill);
}

Bytes GuardedBuffer::Contents() const
{
    return Bytes(bytes_.begin() + kGuard, bytes_.end() - kGuard);
}

bool GuardedBuffer::GuardsIntact() const
{
    auto intact = [](auto first, auto last) {
        return std::all_of(first, last, [](BYTE b) { return b == kGuardByte; });
    };
    return intact(bytes_.begin(), bytes_.begin() + kGuard) && intact(bytes_.end() - kGuard, bytes_.end());
}

// A bit accumulator takes each code and gives off whole bytes. The nine-bit codes 256 and 257
// become 80 40 40 for TIFF; for GIF they become 00 03 02, framed as 03 00 03 02 00. A code must
// fit its width, or its upper bits would spill into the neighbouring codes.
Bytes PackCodes(LzwVariant variant, const std::vector<WideCode>& codes)
{
    Bytes data;
    uint64_t bits = 0;
    int count = 0;
    for (const WideCode& c : codes) {
        if (variant == LzwVariant::Tiff) {
            // Bits already written stay above the pending ones and are dropped by the cast to
            // BYTE, so only the low `count` bits matter here.
            bits = (bits << c.width) | static_cast<uint64_t>(c.code);
            count += c.width;
            while (count >= 8) {
                count -= 8;
                data.push_back(static_cast<BYTE>(bits >> count));
            }
        } else {
            bits |= static_cast<uint64_t>(c.code) << count;
            count += c.width;
            while (count >= 8) {
                data.push_back(static_cast<BYTE>(bits));
                bits >>= 8;
                count -= 8;
            }
        }
    }
    // The last partial byte is filled up with zero bits: below the code bits for TIFF, above them
    // for GIF.
    if (count > 0)
        data.push_back(static_cast<BYTE>(variant == LzwVariant::Tiff ? bits << (8 - count) : bits));
    if (variant == LzwVariant::Tiff)
        return data;
    Bytes blocks;
    // 600 bytes make blocks of 255, 255 and 90. Empty data makes no block, leaving just the
    // terminator.
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t piece = std::min<size_t>(255, data.size() - i);
        blocks.push_back(static_cast<BYTE>(piece));
        blocks.insert(blocks.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + piece));
    }
    blocks.push_back(0);
    return blocks;
}

// With `terminated`, the zero length must be the very last byte; without it, a zero length is an
// error and the input must end exactly where a block does. So 02 11 22 00 gives 11 22 only when
// `terminated` is set. Lengths are appended to *sizes as they are met, so entries remain there
// even when the framing fails later.
Bytes JoinSubBlocks(const Bytes& blocks, bool terminated, bool* ok, std::vector<int>* sizes)
{
    Bytes data;
    size_t i = 0;
    *ok = false;
    while (i < blocks.size()) {
        const size_t length = blocks[i++];
        if (length == 0) {
            *ok = terminated && i == blocks.size();
            return *ok ? data : Bytes();
        }
        if (i + length > blocks.size())
            return {};
        if (sizes)
            sizes->push_back(static_cast<int>(length));
        data.insert(data.end(), blocks.begin() + static_cast<long>(i), blocks.begin() + static_cast<long>(i + length));
        i += length;
    }
    *ok = !terminated;
    return *ok ? data : Bytes();
}

// Stops at the first code that is not wholly present, so a result shorter than `widths` means the
// data ran out. Working bit by bit from an absolute position keeps this independent of the
// accumulator in PackCodes.
std::vector<int> UnpackCodes(LzwVariant variant, const Bytes& data, const std::vector<int>& widths)
{
    std::vector<int> codes;
    size_t bitPosition = 0;
    for (int width : widths) {
        if (bitPosition + static_cast<size_t>(width) > data.size() * 8)
            break;
        int code = 0;
        for (int k = 0; k < width; ++k, ++bitPosition) {
            const BYTE byte = data[bitPosition / 8];
            if (variant == LzwVariant::Tiff) {
                const int bit = (byte >> (7 - bitPosition % 8)) & 1;
                code = (code << 1) | bit;
            } else {
                const int bit = (byte >> (bitPosition % 8)) & 1;
                code |= bit << k;
            }
        }
        codes.push_back(code);
    }
    return codes;
}

// The first sample rises from left to right, the second from top to bottom, and further ones along
// a slow diagonal. Noise from -4 to 3 is added and the sum is limited to 0..255. The seed runs on
// through all samples, and its unsigned wraparound is part of the sequence.
Bytes NoisyGradient(int width, int height, int samples, uint32_t seed)
{
    Bytes pixels(static_cast<size_t>(width) * height * samples);
    BYTE* p = pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int s = 0; s < samples; ++s) {
                seed = seed * 1103515245u + 12345u;
                const int noise = static_cast<int>((seed >> 16) & 7) - 4;
                // The divisor is kept at 1 or more, so a picture one pixel wide or high does not
                // divide by zero.
                int value = s == 0 ? x * 255 / std::max(1, width - 1) : s == 1 ? y * 255 / std::max(1, height - 1)
                                                                             : ((x * 7 + y * 3) / 40) % 256;
                value = std::clamp(value + noise, 0, 255);
                *p++ = static_cast<BYTE>(value);
            }
        }
    }
    return pixels;
}

// The generator's sequence is fixed by the C++ standard and no distribution is used, so a seed
// gives the same bytes with every standard library.
Bytes RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(random());
    return bytes;
}

// Set bits are black, and each row starts with a random colour. Of the runs drawn, about seven in
// ten are 1 to 63 pixels, two in ten 64 to 1763, and one in ten 1728 to 3127. Runs are cut at the
// row's end, so rows of 216 bytes can hold none above 1728; long runs need wide rows.
Bytes BilevelRuns(int rowBytes, int rows, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bits(static_cast<size_t>(rowBytes) * rows, 0);
    const int pixels = rowBytes * 8;
    for (int r = 0; r < rows; ++r) {
        BYTE* row = bits.data() + static_cast<size_t>(r) * rowBytes;
        bool black = random() % 2 == 0;
        int x = 0;
        while (x < pixels) {
            const unsigned kind = random() % 10;
            int run = kind < 7 ? 1 + static_cast<int>(random() % 63)
                      : kind < 9 ? 64 + static_cast<int>(random() % 1700)
                                 : 1728 + static_cast<int>(random() % 1400);
            run = std::min(run, pixels - x);
            // The leftmost pixel is the highest bit: pixel 10 sets 0x20 in byte 1.
            if (black)
                for (int i = x; i < x + run; ++i)
                    row[i >> 3] = static_cast<BYTE>(row[i >> 3] | (0x80 >> (i & 7)));
            x += run;
            black = !black;
        }
    }
    return bits;
}

TinyTiff PlainTiff(int width, int height, int samples, int bitsPerSample, int photometric, Bytes pixels)
{
    TinyTiff tiff;
    tiff.width = width;
    tiff.height = height;
    tiff.samples = samples;
    tiff.bitsPerSample = bitsPerSample;
    tiff.photometric = photometric;
    tiff.strip = std::move(pixels);
    return tiff;
}

// The layout is header, strip, padding, sample depths if they need room of their own, then the
// directory. An RGB strip of 3 bytes ends at 11, is padded to 12, has its depths at 12 to 17 and
// the directory at 18.
Bytes WriteTinyTiff(const TinyTiff& tiff)
{
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        uint32_t value;
    };
    // The header (its directory offset patched below), then the strip.
    const uint32_t stripOffset = 8;
    Bytes out(stripOffset + tiff.strip.size(), 0);
    out[0] = 'I';
    out[1] = 'I';
    out[2] = 42;
    std::copy(tiff.strip.begin(), tiff.strip.end(), out.begin() + stripOffset);
    // TIFF wants the directory on an even offset. The strip's byte count entry still gives the
    // unpadded size.
    if (out.size() % 2)
        out.push_back(0);
    uint32_t bitsValue = static_cast<uint32_t>(tiff.bitsPerSample);
    // A directory entry has four bytes for its value. Three or more 16-bit depths do not fit, so
    // they are written to the file and the entry holds their offset; two fit side by side, 8 and 8
    // becoming 0x00080008.
    if (tiff.samples > 2) {
        bitsValue = static_cast<uint32_t>(out.size());
        for (int s = 0; s < tiff.samples; ++s)
            PutLe16(out, static_cast<unsigned>(tiff.bitsPerSample));
    } else if (tiff.samples == 2) {
        bitsValue = static_cast<uint32_t>(tiff.bitsPerSample) | (static_cast<uint32_t>(tiff.bitsPerSample) << 16);
    }
    std::vector<Entry> entries = {
        {256, 4, 1, static_cast<uint32_t>(tiff.width)},
        {257, 4, 1, static_cast<uint32_t>(tiff.height)},
        {258, 3, static_cast<uint32_t>(tiff.samples), bitsValue},
        {259, 3, 1, static_cast<uint32_t>(tiff.compression)},
        {262, 3, 1, static_cast<uint32_t>(tiff.photometric)},
        {266, 3, 1, static_cast<uint32_t>(tiff.fillOrder)},
        {273, 4, 1, stripOffset},
        {277, 3, 1, static_cast<uint32_t>(tiff.samples)},
        {278, 4, 1, static_cast<uint32_t>(tiff.height)},
        {279, 4, 1, static_cast<uint32_t>(tiff.strip.size())},
        {284, 3, 1, 1},
    };
    if (tiff.t4Options >= 0)
        entries.push_back({292, 4, 1, static_cast<uint32_t>(tiff.t4Options)});
    if (tiff.compression == 5)
        entries.push_back({317, 3, 1, static_cast<uint32_t>(tiff.predictor)});
    if (tiff.samples == 4)
        entries.push_back({338, 3, 1, 2}); // the fourth sample is unassociated alpha
    // TIFF requires ascending tags; sorting lets optional entries be appended in any order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const uint32_t ifd = static_cast<uint32_t>(out.size());
    // The directory's place is known only now, so its offset is patched into header bytes 4 to 7.
    out[4] = static_cast<BYTE>(ifd);
    out[5] = static_cast<BYTE>(ifd >> 8);
    out[6] = static_cast<BYTE>(ifd >> 16);
    out[7] = static_cast<BYTE>(ifd >> 24);
    PutLe16(out, static_cast<unsigned>(entries.size()));
    for (const Entry& e : entries) {
        PutLe16(out, e.tag);
        PutLe16(out, e.type);
        PutLe32(out, e.count);
        if (e.type == 3 && e.count == 1) {
            PutLe16(out, e.value);
            PutLe16(out, 0);
        } else {
            PutLe32(out, e.value);
        }
    }
    PutLe32(out, 0);
    return out;
}

Bytes TiffStrips::Joined() const
{
    Bytes all;
    for (const Bytes& s : strips)
        all.insert(all.end(), s.begin(), s.end());
    return all;
}

// `ok` becomes true only at the very end; after an early return the fields found so far are filled
// in but not to be relied on. A first byte of 'M' means big-endian and anything else
// little-endian. Reads past the end of the file give 0.
TiffStrips ReadTiffStrips(const Bytes& file)
{
    TiffStrips result;
    if (file.size() < 8)
        return result;
    const bool big = file[0] == 'M';
    auto u16 = [&](size_t at) -> uint32_t {
        if (at + 2 > file.size())
            return 0;
        return big ? (file[at] << 8) | file[at + 1] : file[at] | (file[at + 1] << 8);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        if (at + 4 > file.size())
            return 0;
        return big ? (u16(at) << 16) | u16(at + 2) : u16(at) | (u16(at + 2) << 16);
    };
    const uint32_t ifd = u32(4);
    const uint32_t count = u16(ifd);
    std::vector<uint32_t> byteCounts;
    std::vector<uint32_t>& offsets = result.offsets;
    // Values lie in the entry itself when they take four bytes or fewer, otherwise at the offset
    // stored there: two 16-bit values are inline, three are not. Types other than 3 are read as
    // 32-bit. The cap on the list keeps a damaged count from growing it without limit.
    auto values = [&](size_t entry) {
        const uint32_t type = u16(entry + 2);
        const uint32_t n = u32(entry + 4);
        const uint32_t size = type == 3 ? 2 : 4;
        const size_t at = n * size <= 4 ? entry + 8 : u32(entry + 8);
        std::vector<uint32_t> list;
        for (uint32_t i = 0; i < n && i < (1u << 20); ++i)
            list.push_back(size == 2 ? u16(at + i * 2) : u32(at + i * 4));
        return list;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + i * 12;
        const uint32_t tag = u16(entry);
        const std::vector<uint32_t> v = values(entry);
        // Single-valued fields take the first value, so bitsPerSample is the depth of the first
        // sample.
        const int first = v.empty() ? 0 : static_cast<int>(v[0]);
        switch (tag) {
        case 256: result.width = first; break;
        case 257: result.height = first; break;
        case 258: result.bitsPerSample = first; break;
        case 259: result.compression = first; break;
        case 262: result.photometric = first; break;
        case 266: result.fillOrder = first; break;
        case 273: offsets = v; break;
        case 277: result.samples = first; break;
        case 278: result.rowsPerStrip = first; break;
        case 279: byteCounts = v; break;
        case 292: result.t4Options = first; break;
        case 317: result.predictor = first; break;
        default: break;
        }
    }
    if (offsets.empty() || offsets.size() != byteCounts.size())
        return result;
    // A missing tag leaves 0, which is taken as one strip for the whole height, as is a count
    // above the height.
    if (result.rowsPerStrip == 0 || result.rowsPerStrip > result.height)
        result.rowsPerStrip = result.height;
    for (size_t s = 0; s < offsets.size(); ++s) {
        // Comparing the count with what remains after the offset avoids a 32-bit sum that could
        // wrap; the first test keeps the subtraction from going below zero.
        if (offsets[s] > file.size() || byteCounts[s] > file.size() - offsets[s])
            return result;
        result.strips.emplace_back(file.begin() + offsets[s], file.begin() + offsets[s] + byteCounts[s]);
    }
    result.ok = true;
    return result;
}

Bytes WriteTinyGif(int width, int height, int codeSize, const Bytes& blocks)
{
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(out, static_cast<unsigned>(width));
    PutLe16(out, static_cast<unsigned>(height));
    const bool bilevel = codeSize <= 2;
    // The low three bits give the colour table's size, 0 for 2 entries and 7 for 256, so they must
    // agree with `entries` below.
    out.push_back(bilevel ? 0x80 : 0xF7);
    out.push_back(0);
    out.push_back(0);
    const int entries = bilevel ? 2 : 256;
    for (int i = 0; i < entries; ++i) {
        const BYTE level = static_cast<BYTE>(bilevel ? i * 255 : i);
        out.insert(out.end(), {level, level, level});
    }
    out.push_back(0x2C);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, static_cast<unsigned>(width));
    PutLe16(out, static_cast<unsigned>(height));
    out.push_back(0);
    out.push_back(static_cast<BYTE>(codeSize));
    out.insert(out.end(), blocks.begin(), blocks.end());
    // The block terminator is added here, whereas PackCodes already ends its GIF output with one.
    out.push_back(0x00);
    out.push_back(0x3B);
    return out;
}

// Error output is joined to standard output, and *output is set even when the command fails, so a
// test can show the reason. If no pipe can be opened, *output stays untouched.
bool RunCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return false;
    std::string text;
    char chunk[4096];
    size_t got;
    // Reading to the end before pclose keeps the command from blocking on a full pipe.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        text.append(chunk, got);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    // A command ended by a signal counts as failed, as does any exit status but 0.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveTiffcp()
{
    return RunCommand("command -v tiffcp");
}

// Asks the same interpreter that RunPillow uses, so the answer holds for its scripts.
bool HavePillow()
{
    return RunCommand(std::string(kSystemPython) + " -c 'import PIL'");
}

// Inside single quotes the shell changes nothing, but a single quote cannot appear there. Each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// The script goes through a file, so its own text needs no quoting. RunCommand waits for the exit,
// so the temporary folder outlasts the run.
bool RunPillow(const std::string& script, const std::vector<std::string>& arguments, std::string* output)
{
    TempFolder temp("vlpillow.");
    const std::string path = temp.Write("peer.py", script);
    std::string command = kSystemPython;
    command += ' ';
    command += Quote(path);
    for (const std::string& a : arguments) {
        command += ' ';
        command += Quote(a);
    }
    return RunCommand(command, output);
}

// Both conversions go by length, so zero bytes in binary data are kept.
std::string ToString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace vl::test
