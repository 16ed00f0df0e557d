/*
 * Rewrites the header of a JPEG stream on its way to a file or a memory block. Bytes fed in are
 * held back until the SOS segment is complete; the tables, frame and scan segments gathered from
 * them then go out in a fixed order behind a new JFIF segment, and the entropy-coded data after
 * them passes through unchanged. The calls run Begin, Feed as often as needed, then Finish, which
 * checks the ending and computes the lengths. The first error sticks and makes later calls fail.
 * Stream positions come from the sink, so they count bytes it still buffers.
 */
#include "formats/codec/JpegMarkerWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/win/Files.h"
#include "services/ByteOrder.h"

namespace {

constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSof0 = 0xC0;
constexpr uint8_t kDht = 0xC4;
constexpr uint8_t kDqt = 0xDB;
constexpr uint8_t kDri = 0xDD;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kCom = 0xFE;

constexpr const char* kWriteError = "Error during write";

} // namespace

// ---- Sinks ---------------------------------------------------------------------

bool JpegFileSink::Write(const uint8_t* bytes, size_t count)
{
    // Small pieces gather in the buffer. One that does not fit forces a flush first, which keeps
    // the bytes in order; a piece of a full buffer or more then goes straight to the file.
    if (held_ + count <= kBufferBytes) {
        std::memcpy(buffer_ + held_, bytes, count);
        held_ += count;
        return true;
    }
    if (!Flush())
        return false;
    if (count < kBufferBytes) {
        std::memcpy(buffer_, bytes, count);
        held_ = count;
        return true;
    }
    while (count > 0) {
        // _lwrite takes a 32-bit count, so a huge piece is split into writes of at most 1 GB.
        const UINT piece = static_cast<UINT>(std::min<size_t>(count, 1u << 30));
        if (_lwrite(file_, reinterpret_cast<LPCSTR>(bytes), piece) != piece)
            return false;
        bytes += piece;
        count -= piece;
    }
    return true;
}

bool JpegFileSink::Flush()
{
    if (held_ == 0)
        return true;
    const UINT count = static_cast<UINT>(held_);
    const UINT written = _lwrite(file_, reinterpret_cast<LPCSTR>(buffer_), count);
    // The buffer is emptied even when the write fails or comes up short, so those bytes are not
    // tried again.
    held_ = 0;
    return written == count;
}

// The logical position: the file pointer plus the bytes still held. With the pointer at 4096 and
// 100 bytes held it answers 4196. A failed seek gives 0.
uint32_t JpegFileSink::Tell() const
{
    const int64_t position = SeekFile64(file_, 0, FILE_CURRENT);
    if (position < 0)
        return 0;
    return static_cast<uint32_t>(position + static_cast<int64_t>(held_));
}

// Answers true even when a piece does not fit, so compression runs on and the overflow is reported
// by the flag. After the first overflow smaller pieces are dropped too, which keeps the block an
// unbroken start of the stream: with 90 of 100 bytes used, a piece of 20 is dropped, and so is a
// following piece of 5.
bool JpegMemorySink::Write(const uint8_t* bytes, size_t count)
{
    if (!overflow_ && count <= capacity_ - used_) {
        if (count > 0)
            std::memcpy(block_ + used_, bytes, count);
        used_ += static_cast<uint32_t>(count);
    } else {
        overflow_ = true;
    }
    return true;
}

// ---- Marker writer -------------------------------------------------------------

void JfifMarkerWriter::Begin() { sink_.Start(); }

// Keeps the first message, since later failures merely follow from it. The pointer is stored, not
// the text, so pass string literals.
bool JfifMarkerWriter::Fail(const char* error)
{
    if (error_ == nullptr)
        error_ = error;
    return false;
}

bool JfifMarkerWriter::Put(const uint8_t* bytes, size_t count)
{
    if (error_ != nullptr)
        return false;
    if (count == 0)
        return true;
    if (!sink_.Write(bytes, count))
        return Fail(kWriteError);
    // The last two bytes are tracked for scan data only, so that Finish can look for EOI. A
    // one-byte piece shifts the pair, because the marker may be split between two calls.
    if (!inHeader_) {
        if (count >= 2) {
            lastTwo_[0] = bytes[count - 2];
            lastTwo_[1] = bytes[count - 1];
        } else {
            lastTwo_[0] = lastTwo_[1];
            lastTwo_[1] = bytes[0];
        }
        passed_ += count;
    }
    return true;
}

bool JfifMarkerWriter::Feed(const uint8_t* bytes, size_t count)
{
    if (error_ != nullptr)
        return false;
    while (count > 0 && inHeader_) {
        // Without room left n is 0, which must fail here or the loop would never end.
        const size_t n = std::min(count, kMaxHeaderBytes - headerBytes_);
        if (n == 0)
            return Fail("JPEG header too long");
        std::memcpy(header_ + headerBytes_, bytes, n);
        headerBytes_ += n;
        bytes += n;
        count -= n;
        if (!ParseHeader())
            return false;
    }
    // Whatever is left follows the bytes ParseHeader has already passed on from its buffer, so the
    // order holds.
    return Put(bytes, count);
}

// Resumes at parsed_ on each call and takes whole segments only; true can also mean that more
// bytes are needed.
bool JfifMarkerWriter::ParseHeader()
{
    if (parsed_ == 0) {
        if (headerBytes_ < 2)
            return true;
        if (header_[0] != 0xFF || header_[1] != kSoi)
            return Fail("JPEG stream does not start with SOI");
        parsed_ = 2;
    }
    while (headerBytes_ - parsed_ >= 4) {
        const uint8_t* at = header_ + parsed_;
        if (at[0] != 0xFF)
            return Fail("Bogus marker in JPEG header");
        const size_t length = Be16(at + 2);
        if (length < 2)
            return Fail("Bogus marker length");
        // The length field counts itself but not the two marker bytes, hence the 2 added
        // throughout.
        if (headerBytes_ - parsed_ < 2 + length)
            return true; // the rest of the segment is still to come
        const uint8_t marker = at[1];
        if (!TakeSegment(marker, at + 4, length - 2))
            return false;
        if (marker == kSof0) {
            sofAt_ = parsed_;
            sofBytes_ = 2 + length;
        } else if (marker == kDri) {
            driAt_ = parsed_;
            driBytes_ = 2 + length;
        }
        parsed_ += 2 + length;
        if (marker == kSos) {
            sosAt_ = parsed_ - (2 + length);
            sosBytes_ = 2 + length;
            if (!EmitHeader())
                return false;
            // Cleared after the header is out and before the leftover bytes go, so that Put counts
            // those as scan data.
            inHeader_ = false;
            return Put(header_ + parsed_, headerBytes_ - parsed_);
        }
    }
    return true;
}

bool JfifMarkerWriter::TakeSegment(uint8_t marker, const uint8_t* body, size_t length)
{
    if (marker == kDqt) {
        size_t at = 0;
        while (at < length) {
            const int precision = body[at] >> 4;
            const int id = body[at] & 15;
            // A table takes 65 bytes: one for precision and id, then 64 entries. One segment may
            // hold several.
            if (precision != 0 || id > 3 || length - at < 65)
                return Fail("Only 8-bit quantisation tables are written");
            quant_[id].present = true;
            std::memcpy(quant_[id].entries, body + at + 1, 64);
            at += 65;
        }
        return true;
    }
    if (marker == kDht) {
        size_t at = 0;
        while (at < length) {
            if (length - at < 17)
                return Fail("Bogus Huffman table definition");
            const int tableClass = body[at] >> 4;
            const int id = body[at] & 15;
            if (tableClass > 1 || id > 3)
                return Fail("Bogus Huffman table definition");
            HuffmanTable& table = tableClass == 0 ? dc_[id] : ac_[id];
            int total = 0;
            for (int i = 0; i < 16; ++i) {
                table.counts[i] = body[at + 1 + i];
                total += table.counts[i];
            }
            if (total > 256 || length - at - 17 < static_cast<size_t>(total))
                return Fail("Bogus Huffman table definition");
            std::memcpy(table.symbols, body + at + 17, static_cast<size_t>(total));
            table.symbolCount = total;
            table.present = true;
            // A redefined table has to be written again.
            table.sent = false;
            at += 17 + static_cast<size_t>(total);
        }
        return true;
    }
    if (marker == kSof0) {
        if (length < 6 || length != 6 + 3u * body[5] || body[0] != 8)
            return Fail("Bogus SOF marker");
        // EmitHeader indexes a four-element array with these table numbers, so larger ones must be
        // refused here.
        for (int k = 0; k < body[5]; ++k)
            if (body[6 + 3 * k + 2] > 3)
                return Fail("Bogus SOF marker");
        return true;
    }
    if (marker == kSos) {
        if (length < 1 || length != 4 + 2u * body[0])
            return Fail("Bogus SOS marker");
        return true;
    }
    // Application and comment segments are accepted but not kept, so they do not reach the output;
    // DRI is copied later from the header buffer.
    if (marker == kDri || (marker >= kApp0 && marker <= kApp0 + 15) || marker == kCom)
        return true;
    return Fail("Only baseline streams are written");
}

bool JfifMarkerWriter::EmitHuffman(int tableClass, int id, uint32_t* slot)
{
    if (id > 3)
        return Fail("Bogus Huffman table definition");
    HuffmanTable& table = tableClass == 0 ? dc_[id] : ac_[id];
    if (!table.present)
        return Fail("Huffman table was not defined");
    if (slot != nullptr)
        *slot = sink_.Tell() + 2;
    // Components sharing a table get it once in a plain file; in TIFF mode it is repeated for
    // each, so each recorded position has its own copy.
    if (table.sent && !tiffMode_)
        return true;
    uint8_t head[5 + 16];
    head[0] = 0xFF;
    head[1] = kDht;
    // 19 is the length field (2), the class and id byte (1) and the counts (16); 12 symbols make
    // 31.
    PutBe16(head + 2, 19u + static_cast<uint32_t>(table.symbolCount));
    head[4] = static_cast<uint8_t>(tableClass * 16 + id);
    std::memcpy(head + 5, table.counts, 16);
    if (!Put(head, sizeof head) || !Put(table.symbols, static_cast<size_t>(table.symbolCount)))
        return false;
    table.sent = true;
    return true;
}

bool JfifMarkerWriter::EmitHeader()
{
    if (sofBytes_ == 0)
        return Fail("Only baseline streams are written");
    const uint8_t soi[2] = {0xFF, kSoi};
    if (!Put(soi, 2))
        return false;
    positions_.interchangeStart = sink_.Tell();

    // Density unit 1 means dots per inch; the last two bytes stay zero, for no thumbnail.
    uint8_t app0[18] = {0xFF, kApp0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1};
    PutBe16(app0 + 12, xDensity_);
    PutBe16(app0 + 14, yDensity_);
    if (!Put(app0, sizeof app0))
        return false;

    // The tables the frame's components quantise with.
    const uint8_t* sof = header_ + sofAt_;
    const int components = sof[9];
    bool used[4] = {};
    for (int k = 0; k < components; ++k)
        used[sof[10 + 3 * k + 2]] = true;
    for (int i = 0; i < 4; ++i) {
        if (!used[i] && !tiffMode_)
            continue;
        // TIFF mode writes four tables, filling an unused number with the nearest lower used one,
        // or 0. With 0 and 1 in use, the passes for 2 and 3 both write table 1 again under its own
        // id.
        int j = i;
        while (j > 0 && !used[j])
            --j;
        if (!quant_[j].present)
            return Fail("Quantization table was not defined");
        if (i < 3)
            positions_.quantTables[i] = sink_.Tell() + 2;
        uint8_t dqt[5 + 64] = {0xFF, kDqt, 0, 67, static_cast<uint8_t>(j)};
        std::memcpy(dqt + 5, quant_[j].entries, 64);
        if (!Put(dqt, sizeof dqt))
            return false;
    }
    if (!Put(sof, sofBytes_))
        return false;
    if (driBytes_ != 0 && !Put(header_ + driAt_, driBytes_))
        return false;

    const uint8_t* sos = header_ + sosAt_;
    const int scanComponents = sos[4];
    for (int k = 0; k < scanComponents; ++k) {
        const uint8_t tables = sos[5 + 2 * k + 1];
        if (!EmitHuffman(0, tables >> 4, k < 3 ? &positions_.dcTables[k] : nullptr) ||
            !EmitHuffman(1, tables & 15, k < 3 ? &positions_.acTables[k] : nullptr))
            return false;
    }
    if (!Put(sos, sosBytes_))
        return false;
    positions_.scanStart = sink_.Tell();
    return true;
}

bool JfifMarkerWriter::Finish()
{
    if (error_ != nullptr)
        return false;
    if (inHeader_)
        return Fail("JPEG stream ended in its header");
    if (passed_ < 2 || lastTwo_[0] != 0xFF || lastTwo_[1] != kEoi)
        return Fail("JPEG stream does not end with EOI");
    const uint32_t end = sink_.Tell();
    // The scan length leaves out the two EOI bytes: a scan starting at 600 in a stream ending at
    // 1000 gives 398.
    positions_.scanLength = end >= positions_.scanStart + 2 ? end - 2 - positions_.scanStart : 0;
    positions_.interchangeLength = end >= positions_.interchangeStart ? end - positions_.interchangeStart : 0;
    const bool flushed = sink_.Flush();
    sink_.End();
    return flushed ? true : Fail(kWriteError);
}
