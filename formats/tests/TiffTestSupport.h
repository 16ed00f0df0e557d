// What the TIFF tests share: TIFF files made directory by directory in
// either byte order (entries in the order given, so a test decides which
// entry comes first), and a DOS-style handle on a file of bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/codec/TiffDirectory.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "platform/win/Files.h"

namespace vl::test {

// A TIFF file laid out as: header, data blocks in the order added, then the
// directories in order, each followed by its out-of-line values.
class TiffTestFile {
public:
    explicit TiffTestFile(bool bigEndian = false) : bigEndian_(bigEndian) {}

    // Places a block of bytes (a strip) and answers its offset.
    uint32_t AddData(const CodecBytes& bytes)
    {
        const uint32_t at = static_cast<uint32_t>(8 + data_.size());
        data_.insert(data_.end(), bytes.begin(), bytes.end());
        return at;
    }
    void NewDirectory() { directories_.emplace_back(); }

    void Short(uint16_t tag, std::vector<uint32_t> values) { Add(tag, kTiffShort, values, {}); }
    void Long(uint16_t tag, std::vector<uint32_t> values) { Add(tag, kTiffLong, values, {}); }
    void Rational(uint16_t tag, uint32_t numerator, uint32_t denominator)
    {
        Add(tag, kTiffRational, {numerator, denominator}, {});
    }
    void Ascii(uint16_t tag, const std::string& text)
    {
        CodecBytes bytes(text.begin(), text.end());
        bytes.push_back(0);
        Add(tag, kTiffAscii, {}, bytes);
    }
    void AsciiBytes(uint16_t tag, const CodecBytes& bytes) { Add(tag, kTiffAscii, {}, bytes); }
    // An entry written as given: count and value field taken literally.
    void RawEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
    {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.rawCount = count;
        e.rawValue = value;
        e.raw = true;
        directories_.back().entries.push_back(e);
    }
    // Takes the tag's entries out of the current directory, so a test can
    // give it another value.
    void Drop(uint16_t tag)
    {
        auto& entries = directories_.back().entries;
        entries.erase(std::remove_if(entries.begin(), entries.end(), [tag](const Entry& e) { return e.tag == tag; }),
                      entries.end());
    }
    // The next offset of the last directory, instead of the following one
    // (or 0).
    void NextOffset(uint32_t offset)
    {
        directories_.back().next = offset;
        directories_.back().nextGiven = true;
    }

    // Where directory i will lie.
    uint32_t DirectoryOffset(size_t i) const { return Layout()[i]; }
    // Where the file made by Finish ends: data placed after it (strips that
    // follow the directories) go there. Entries of the same sizes give the
    // same end, so a file can be laid out once with stand-in offsets.
    uint32_t End() const
    {
        uint32_t end = static_cast<uint32_t>(8 + data_.size());
        const std::vector<uint32_t> at = Layout();
        if (!at.empty()) {
            end = at.back() + 2 + 12 * static_cast<uint32_t>(directories_.back().entries.size()) + 4;
            for (const Entry& e : directories_.back().entries) {
                if (e.raw)
                    continue;
                const size_t n = Encode(e).size();
                if (n > 4)
                    end += static_cast<uint32_t>(n + n % 2);
            }
        }
        return end;
    }

    CodecBytes Finish() const
    {
        const std::vector<uint32_t> at = Layout();
        CodecBytes out;
        out.push_back(bigEndian_ ? 'M' : 'I');
        out.push_back(bigEndian_ ? 'M' : 'I');
        Put(out, 42, 2);
        Put(out, directories_.empty() ? 0 : at[0], 4);
        out.insert(out.end(), data_.begin(), data_.end());
        for (size_t d = 0; d < directories_.size(); ++d) {
            const Directory& dir = directories_[d];
            out.resize(at[d], 0);
            Put(out, static_cast<uint32_t>(dir.entries.size()), 2);
            uint32_t extra = at[d] + 2 + 12 * static_cast<uint32_t>(dir.entries.size()) + 4;
            CodecBytes values;
            for (const Entry& e : dir.entries) {
                Put(out, e.tag, 2);
                Put(out, e.type, 2);
                if (e.raw) {
                    Put(out, e.rawCount, 4);
                    Put(out, e.rawValue, 4);
                    continue;
                }
                const CodecBytes bytes = Encode(e);
                const uint32_t count = e.type == kTiffAscii ? static_cast<uint32_t>(e.bytes.size())
                                       : e.type == kTiffRational
                                           ? static_cast<uint32_t>(e.values.size() / 2)
                                           : static_cast<uint32_t>(e.values.size());
                Put(out, count, 4);
                if (bytes.size() <= 4) {
                    CodecBytes field = bytes;
                    field.resize(4, 0);
                    out.insert(out.end(), field.begin(), field.end());
                } else {
                    Put(out, extra + static_cast<uint32_t>(values.size()), 4);
                    values.insert(values.end(), bytes.begin(), bytes.end());
                    if (values.size() % 2)
                        values.push_back(0);
                }
            }
            const uint32_t next = dir.nextGiven ? dir.next : (d + 1 < directories_.size() ? at[d + 1] : 0);
            Put(out, next, 4);
            out.insert(out.end(), values.begin(), values.end());
        }
        return out;
    }

private:
    struct Entry {
        uint16_t tag = 0;
        uint16_t type = 0;
        std::vector<uint32_t> values;
        CodecBytes bytes;
        bool raw = false;
        uint32_t rawCount = 0;
        uint32_t rawValue = 0;
    };
    struct Directory {
        std::vector<Entry> entries;
        uint32_t next = 0;
        bool nextGiven = false;
    };

    void Add(uint16_t tag, uint16_t type, std::vector<uint32_t> values, CodecBytes bytes)
    {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.values = std::move(values);
        e.bytes = std::move(bytes);
        directories_.back().entries.push_back(e);
    }

    void Put(CodecBytes& out, uint32_t value, int size) const
    {
        for (int i = 0; i < size; ++i) {
            const int shift = bigEndian_ ? 8 * (size - 1 - i) : 8 * i;
            out.push_back(static_cast<uint8_t>(value >> shift));
        }
    }

    CodecBytes Encode(const Entry& e) const
    {
        CodecBytes bytes;
        if (e.type == kTiffAscii)
            return e.bytes;
        const int size = e.type == kTiffShort ? 2 : 4;
        for (uint32_t v : e.values)
            Put(bytes, v, size);
        return bytes;
    }

    std::vector<uint32_t> Layout() const
    {
        std::vector<uint32_t> at;
        uint32_t position = static_cast<uint32_t>(8 + data_.size());
        for (const Directory& dir : directories_) {
            position += position % 2;
            at.push_back(position);
            position += 2 + 12 * static_cast<uint32_t>(dir.entries.size()) + 4;
            for (const Entry& e : dir.entries) {
                if (e.raw)
                    continue;
                const size_t n = Encode(e).size();
                if (n > 4)
                    position += static_cast<uint32_t>(n + n % 2);
            }
        }
        return at;
    }

    bool bigEndian_;
    CodecBytes data_;
    std::vector<Directory> directories_;
};

// The usual tags of a one-strip image: size, samples, bits, photometric,
// the strip and its byte count, compression.
inline void TiffImageTags(TiffTestFile& tiff, uint32_t width, uint32_t height, uint32_t samples, uint32_t bits,
                          uint32_t photometric, uint32_t stripOffset, uint32_t stripBytes, uint32_t compression = 1)
{
    tiff.Long(kTiffTagImageWidth, {width});
    tiff.Long(kTiffTagImageLength, {height});
    std::vector<uint32_t> bitsPerSample(samples, bits);
    tiff.Short(kTiffTagBitsPerSample, bitsPerSample);
    tiff.Short(kTiffTagCompression, {compression});
    tiff.Short(kTiffTagPhotometric, {photometric});
    tiff.Long(kTiffTagStripOffsets, {stripOffset});
    tiff.Short(kTiffTagSamplesPerPixel, {samples});
    tiff.Long(kTiffTagRowsPerStrip, {height});
    tiff.Long(kTiffTagStripByteCounts, {stripBytes});
}

// A read-write handle on a file of the bytes; closed by the guard.
class TiffFileHandle {
public:
    TiffFileHandle(const std::string& path, const CodecBytes& bytes)
    {
        WriteBytes(path, bytes);
        file_ = _lopen(path.c_str(), OF_READWRITE);
    }
    explicit TiffFileHandle(const std::string& path) : file_(_lopen(path.c_str(), OF_READWRITE)) {}
    ~TiffFileHandle()
    {
        if (file_ != HFILE_ERROR)
            _lclose(file_);
    }
    TiffFileHandle(const TiffFileHandle&) = delete;
    TiffFileHandle& operator=(const TiffFileHandle&) = delete;
    HFILE get() const { return file_; }

private:
    HFILE file_ = HFILE_ERROR;
};

} // namespace vl::test
