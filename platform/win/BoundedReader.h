// Reading little-endian fields from a block of bytes of known size, for every
// reader of outside bytes (resource directories and templates, settings
// blocks, file formats). Each read checks that the bytes are there; a read
// that runs past the end fails the reader for good, every later read answers
// 0, and ok() tells the caller once at the end of a record.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <string>

namespace vl::platform {

class BoundedReader {
public:
    BoundedReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    BYTE U8();
    WORD U16();
    DWORD U32();
    SHORT I16() { return static_cast<SHORT>(U16()); }
    LONG I32() { return static_cast<LONG>(U32()); }
    // A 2-byte length followed by that many bytes.
    std::string Text();
    // `count` bytes into `out`; zeros there when they are not all present.
    bool Bytes(void* out, size_t count);
    bool Skip(size_t count);

    bool ok() const { return ok_; }
    size_t offset() const { return offset_; }
    size_t remaining() const { return ok_ ? size_ - offset_ : 0; }
    bool AtEnd() const { return ok_ && offset_ == size_; }

private:
    bool Need(size_t count);

    const BYTE* data_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

} // namespace vl::platform
