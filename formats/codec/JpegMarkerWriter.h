// Where a JPEG stream that we write goes, and how its marker segments are
// laid out.
//
// The JPEG library writes its own headers, and its public interface cannot
// hand us that job, so the bytes it produces pass through JfifMarkerWriter
// on their way to a sink. The writer collects the library's header (SOI
// through SOS), writes it again in our layout and records where every table
// lies, then passes the entropy-coded data and the EOI straight through:
//
//   SOI
//   APP0 "JFIF" 1.01, dots per inch, our densities (always 16 bytes)
//   DQT  one segment per table in use (TIFF mode: four, tables 0, 1, 1, 1
//        or 0, 0, 0, 0, so that every slot has a segment of its own)
//   SOF0 as the library wrote it
//   DHT  per scan component its DC then its AC table; a table goes out
//        once (TIFF mode: again for every component)
//   SOS  as the library wrote it
//   entropy-coded data, EOI
//
// A recorded table position is that of the segment's length field (the
// marker's position plus 2): the TIFF reader seeks there and parses the
// segment from its length. The interchange start lies just after the SOI
// and the interchange length runs through the EOI.
//
// The sinks: JpegFileSink writes at the file's current position through a
// 4096-byte buffer; JpegMemorySink fills a caller's block and, once a write
// does not fit, sets its overflow flag and drops that write and every later
// one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/WinTypes.h"

// Byte positions in the output: file positions for the file sink, offsets
// from the block's start for the memory sink.
struct JpegStreamPositions {
    uint32_t quantTables[3] = {};
    uint32_t dcTables[3] = {};
    uint32_t acTables[3] = {};
    uint32_t interchangeStart = 0;
    uint32_t interchangeLength = 0;
    uint32_t scanStart = 0;
    uint32_t scanLength = 0;
};

class JpegByteSink {
public:
    virtual ~JpegByteSink() = default;
    virtual void Start() = 0;
    // False when the bytes could not be written.
    virtual bool Write(const uint8_t* bytes, size_t count) = 0;
    virtual bool Flush() = 0;
    // The position the next byte goes to.
    virtual uint32_t Tell() const = 0;
    virtual void End() = 0;
};

class JpegFileSink final : public JpegByteSink {
public:
    static constexpr size_t kBufferBytes = 4096;

    explicit JpegFileSink(HFILE file) : file_(file) {}
    void Start() override { held_ = 0; }
    // Appends while the buffer has room; otherwise the buffer is flushed
    // first, and a write of a whole buffer or more goes straight out.
    bool Write(const uint8_t* bytes, size_t count) override;
    bool Flush() override;
    // The file position plus the bytes held; 0 when the file cannot tell.
    uint32_t Tell() const override;
    void End() override { held_ = 0; }
    size_t Held() const { return held_; }

private:
    HFILE file_;
    size_t held_ = 0;
    uint8_t buffer_[kBufferBytes] = {};
};

class JpegMemorySink final : public JpegByteSink {
public:
    JpegMemorySink(uint8_t* block, uint32_t capacity) : block_(block), capacity_(capacity) {}
    void Start() override
    {
        used_ = 0;
        overflow_ = false;
    }
    // Never fails: what does not fit sets the overflow flag instead.
    bool Write(const uint8_t* bytes, size_t count) override;
    bool Flush() override { return true; }
    uint32_t Tell() const override { return used_; }
    void End() override {}
    uint32_t Used() const { return used_; }
    bool Overflowed() const { return overflow_; }

private:
    uint8_t* block_;
    uint32_t capacity_;
    uint32_t used_ = 0;
    bool overflow_ = false;
};

class JfifMarkerWriter {
public:
    // The library's header is far smaller; more than this is refused.
    static constexpr size_t kMaxHeaderBytes = 8192;

    JfifMarkerWriter(JpegByteSink& sink, bool tiffMode, uint16_t xDensity, uint16_t yDensity)
        : sink_(sink), tiffMode_(tiffMode), xDensity_(xDensity), yDensity_(yDensity)
    {
    }

    // Starts the sink.
    void Begin();
    // The library's bytes in the order it wrote them. False when the sink
    // failed or the header is not one this writer can lay out; Error() then
    // says which.
    bool Feed(const uint8_t* bytes, size_t count);
    // After the library's last byte: the stream must have ended with EOI.
    // Records the lengths, flushes and ends the sink.
    bool Finish();

    const JpegStreamPositions& Positions() const { return positions_; }
    const char* Error() const { return error_; }

private:
    struct QuantTable {
        bool present = false;
        uint8_t entries[64] = {};
    };
    struct HuffmanTable {
        bool present = false;
        bool sent = false;
        uint8_t counts[16] = {};
        uint8_t symbols[256] = {};
        int symbolCount = 0;
    };

    bool Fail(const char* error);
    bool Put(const uint8_t* bytes, size_t count);
    bool ParseHeader();
    bool TakeSegment(uint8_t marker, const uint8_t* body, size_t length);
    bool EmitHeader();
    bool EmitHuffman(int tableClass, int id, uint32_t* slot);

    JpegByteSink& sink_;
    bool tiffMode_;
    uint16_t xDensity_;
    uint16_t yDensity_;
    bool inHeader_ = true;
    uint8_t header_[kMaxHeaderBytes] = {};
    size_t headerBytes_ = 0;
    size_t parsed_ = 0; // header bytes taken as whole segments
    QuantTable quant_[4];
    HuffmanTable dc_[4];
    HuffmanTable ac_[4];
    // The library's SOF, DRI and SOS segments, marker included.
    size_t sofAt_ = 0, sofBytes_ = 0;
    size_t driAt_ = 0, driBytes_ = 0;
    size_t sosAt_ = 0, sosBytes_ = 0;
    uint8_t lastTwo_[2] = {};
    uint64_t passed_ = 0;
    JpegStreamPositions positions_;
    const char* error_ = nullptr;
};
