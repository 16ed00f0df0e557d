// The resource directory: the table of contents of the resources a module
// carries, mapping (type, id) to bytes. Types and ids are each either an
// integer (0..65535) or a name; names compare without regard to ASCII case.
//
// Binary layout, all numbers little-endian, offsets from the first byte:
//
//   offset size  field
//   0      4     magic "VLRD"
//   4      2     version, 1
//   6      2     reserved, 0
//   8      4     entry count N
//   12     4     total size of the directory in bytes
//   16     20*N  entries:
//                  +0  1  type kind: 0 integer, 1 name
//                  +1  1  id kind: 0 integer, 1 name
//                  +2  2  language (written 0, ignored when read)
//                  +4  4  type: the integer, or the offset of its name
//                  +8  4  id: the integer, or the offset of its name
//                  +12 4  offset of the data
//                  +16 4  size of the data
//   then names (2-byte length, then that many bytes; 1..255 bytes, no NUL)
//   and data, in any order, each inside the total size.
//
// A reader accepts a directory only when every field is in range, every
// name and data block lies inside it and no (type, id) pair occurs twice.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

namespace vl::platform {

// An integer id or a name, as the type or the id of a resource.
struct ResourceName {
    bool isId = true;
    WORD id = 0;
    std::string name;

    static ResourceName Id(WORD value);
    static ResourceName Named(std::string text);
    // From a call argument: MAKEINTRESOURCE values give ids, "#123" gives id
    // 123, anything else is a name. A null pointer gives id 0.
    static ResourceName FromArgument(LPCSTR argument);

    std::string ToString() const; // "123" or the name, for messages
};

// Orders integers before names, integers by value, names by their ASCII
// upper-case form. Answers <0, 0 or >0.
int CompareResourceNames(const ResourceName& a, const ResourceName& b);
inline bool operator==(const ResourceName& a, const ResourceName& b) { return CompareResourceNames(a, b) == 0; }

struct ResourceItem {
    ResourceName type;
    ResourceName id;
    std::vector<BYTE> data;
};

// One validated entry; `data` points into the bytes the directory was read
// from and lives as long as they do.
struct ResourceEntry {
    ResourceName type;
    ResourceName id;
    const BYTE* data = nullptr;
    size_t size = 0;
};

constexpr size_t kResourceDirectoryHeaderSize = 16;
constexpr size_t kResourceDirectoryEntrySize = 20;
constexpr size_t kResourceNameMaxLength = 255;

// Writes the directory for the items, sorted by type then id. Fails (false,
// with a message) on a duplicate (type, id), a bad name or a size that does
// not fit in 32 bits.
bool BuildResourceDirectory(std::vector<ResourceItem> items, std::vector<BYTE>* out, std::string* error);

// Validates a directory and lists its entries sorted by type then id; false
// and no entries when the bytes are not a sound directory.
bool ReadResourceDirectory(const BYTE* bytes, size_t size, std::vector<ResourceEntry>* entries);

// Little-endian field writer shared by the resource formats (their reader is
// BoundedReader).
class ResourceBytesWriter {
public:
    void U8(BYTE v) { bytes_.push_back(v); }
    void U16(WORD v);
    void U32(DWORD v);
    void I16(SHORT v) { U16(static_cast<WORD>(v)); }
    void I32(LONG v) { U32(static_cast<DWORD>(v)); }
    // Texts longer than 65535 bytes are cut; the encoders check lengths first.
    void Text(const std::string& text);
    void Bytes(const BYTE* data, size_t size) { bytes_.insert(bytes_.end(), data, data + size); }

    std::vector<BYTE>& bytes() { return bytes_; }

private:
    std::vector<BYTE> bytes_;
};

} // namespace vl::platform
