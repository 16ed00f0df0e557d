/*
 * Decodes fields in sequence from a byte block; every read first asks Need for its bytes and
 * advances offset_ only when they are there.
 */
#include "platform/win/BoundedReader.h"

#include <cstring>

namespace vl::platform {

bool BoundedReader::Need(size_t count)
{
    // offset_ never passes size_, so this subtraction cannot wrap, while offset_ + count could; at
    // offset 8 of 10, a count of 3 fails.
    if (!ok_ || count > size_ - offset_) {
        ok_ = false;
        return false;
    }
    return true;
}

BYTE BoundedReader::U8()
{
    if (!Need(1))
        return 0;
    return data_[offset_++];
}

WORD BoundedReader::U16()
{
    if (!Need(2))
        return 0;
    WORD v = static_cast<WORD>(data_[offset_] | (data_[offset_ + 1] << 8));
    offset_ += 2;
    return v;
}

DWORD BoundedReader::U32()
{
    if (!Need(4))
        return 0;
    // Widening before the shift keeps a top byte of 0x80 or more out of int's sign bit.
    DWORD v = static_cast<DWORD>(data_[offset_]) | (static_cast<DWORD>(data_[offset_ + 1]) << 8) |
              (static_cast<DWORD>(data_[offset_ + 2]) << 16) | (static_cast<DWORD>(data_[offset_ + 3]) << 24);
    offset_ += 4;
    return v;
}

std::string BoundedReader::Text()
{
    WORD length = U16();
    // After a failed length read this fails too, even though length is 0, because ok_ is already
    // false.
    if (!Need(length))
        return {};
    std::string text(reinterpret_cast<const char*>(data_ + offset_), length);
    offset_ += length;
    return text;
}

bool BoundedReader::Skip(size_t count)
{
    if (!Need(count))
        return false;
    offset_ += count;
    return true;
}

bool BoundedReader::Bytes(void* out, size_t count)
{
    if (!Need(count)) {
        std::memset(out, 0, count);
        return false;
    }
    std::memcpy(out, data_ + offset_, count);
    offset_ += count;
    return true;
}

} // namespace vl::platform
