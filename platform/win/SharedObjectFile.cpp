/*
 * Decides from an ELF file's headers whether its segments lie inside the file, and finds a data
 * symbol's bytes without loading the object. SharedObjectFileIsWhole reads the start of a file and
 * passes it to SharedObjectFitsFile, which does the checking. FindSharedObjectExport runs the same
 * check on a complete image first, then goes from section table to dynamic symbols to names, and
 * turns the symbol's address into a file offset. FileOffsetOf relies on that first check, because
 * it walks the program headers without testing their place again.
 */
#include "platform/win/SharedObjectFile.h"

#include "platform/win/BoundedReader.h"
#include "platform/win/Limits.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vl::platform {

namespace {

// ELF64 layout: the file header is 64 bytes, each program header 56.
constexpr size_t kHeaderSize = 64;
constexpr size_t kProgramHeaderSize = 56;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint16_t kSharedObject = 3; // ET_DYN
// The program headers of every object we load sit right behind the file
// header; more than this much head is never read.
constexpr size_t kMaxHead = 64 * 1024;

// The halves are read in separate statements because the low one comes first in the file, and C++
// does not fix the order in which the operands of | are evaluated.
uint64_t U64(BoundedReader& in)
{
    uint64_t low = in.U32();
    uint64_t high = in.U32();
    return low | (high << 32);
}

// [offset, offset + size) lies inside `limit` bytes.
bool Inside(uint64_t offset, uint64_t size, uint64_t limit)
{
    // A plain sum could wrap: offset 2^64 - 1 with size 2 would give 1 and pass for a range inside
    // the file.
    uint64_t end = 0;
    return CheckedAdd(offset, size, &end) && end <= limit;
}

} // namespace

bool SharedObjectFitsFile(const uint8_t* head, size_t headSize, uint64_t fileSize)
{
    if (head == nullptr || headSize < kHeaderSize || headSize > fileSize || sizeof(void*) != 8)
        return false;
    BoundedReader in(head, headSize);
    uint8_t ident[16];
    in.Bytes(ident, sizeof ident);
    if (ident[0] != 0x7f || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F' || ident[4] != kClass64 ||
        ident[5] != kLittleEndian)
        return false;
    const uint16_t type = in.U16();
    in.Skip(2 + 4 + 8); // machine, version, entry: dlopen checks these itself
    const uint64_t programHeaders = U64(in);
    in.Skip(8 + 4 + 2); // section headers (never read by dlopen), flags, header size
    const uint16_t entrySize = in.U16();
    const uint16_t count = in.U16();
    if (!in.ok() || type != kSharedObject || entrySize != kProgramHeaderSize || count == 0)
        return false;
    uint64_t tableBytes = 0;
    // The table must lie in the bytes at hand, not just in the file, since the loop below points
    // straight into head. Three entries right behind the file header need 64 + 3 * 56 = 232 bytes.
    if (!CheckedMul(uint64_t{count}, uint64_t{kProgramHeaderSize}, &tableBytes) ||
        !Inside(programHeaders, tableBytes, headSize))
        return false;
    bool loadable = false;
    for (uint16_t i = 0; i < count; ++i) {
        BoundedReader entry(head + programHeaders + uint64_t{i} * kProgramHeaderSize, kProgramHeaderSize);
        const uint32_t segmentType = entry.U32();
        entry.Skip(4); // flags
        const uint64_t offset = U64(entry);
        entry.Skip(8 + 8); // virtual and physical address
        const uint64_t fileBytes = U64(entry);
        const uint64_t memoryBytes = U64(entry);
        // Applies to segments of every type, not only loadable ones. An empty segment may sit
        // exactly at the end of the file.
        if (!entry.ok() || !Inside(offset, fileBytes, fileSize))
            return false;
        if (segmentType == 1 /* PT_LOAD */) {
            // A segment may be larger in memory than in the file, the rest being zero-filled, but
            // never the other way round.
            if (fileBytes > memoryBytes)
                return false;
            loadable = true;
        }
    }
    return loadable;
}

bool SharedObjectFileIsWhole(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the S_ISREG
    // test then turns it down.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    std::vector<uint8_t> head(fileSize < kMaxHead ? static_cast<size_t>(fileSize) : kMaxHead);
    size_t got = 0;
    while (got < head.size()) {
        ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // An error or an early end of file leaves got short. Only those bytes count as the head,
        // so a program header table beyond them fails the check.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return SharedObjectFitsFile(head.data(), got, fileSize);
}

} // namespace vl::platform

namespace vl::platform {

namespace {

constexpr size_t kSectionHeaderSize = 64;
constexpr size_t kSymbolSize = 24;
constexpr uint32_t kDynamicSymbols = 11; // SHT_DYNSYM
constexpr uint32_t kStringTable = 3;     // SHT_STRTAB
constexpr uint8_t kObjectSymbol = 1;     // STT_OBJECT

struct Section {
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
    uint64_t entrySize = 0;
};

// Checks only that the section header itself lies in the file. The range it describes is
// unchecked, and the caller must test it before reading there.
bool ReadSection(const uint8_t* file, size_t fileSize, uint64_t table, uint16_t index, Section* out)
{
    uint64_t at = 0;
    if (!CheckedAdd(table, uint64_t{index} * kSectionHeaderSize, &at) || !Inside(at, kSectionHeaderSize, fileSize))
        return false;
    BoundedReader in(file + at, kSectionHeaderSize);
    in.Skip(4); // name
    out->type = in.U32();
    in.Skip(8 + 8); // flags, address
    out->offset = U64(in);
    out->size = U64(in);
    out->link = in.U32();
    in.Skip(4 + 8); // info, alignment
    out->entrySize = U64(in);
    return in.ok();
}

// The file offset of `size` bytes at virtual address `address`: they must
// lie inside the file part of one loadable segment.
bool FileOffsetOf(const uint8_t* file, uint64_t address, uint64_t size, uint64_t* offset)
{
    BoundedReader header(file, kHeaderSize);
    header.Skip(32);
    const uint64_t programHeaders = U64(header);
    header.Skip(8 + 4 + 2 + 2);
    const uint16_t count = header.U16();
    for (uint16_t i = 0; i < count; ++i) {
        BoundedReader entry(file + programHeaders + uint64_t{i} * kProgramHeaderSize, kProgramHeaderSize);
        const uint32_t segmentType = entry.U32();
        entry.Skip(4);
        const uint64_t segmentOffset = U64(entry);
        const uint64_t virtualAddress = U64(entry);
        entry.Skip(8);
        const uint64_t fileBytes = U64(entry);
        if (!entry.ok() || segmentType != 1 /* PT_LOAD */ || address < virtualAddress)
            continue;
        const uint64_t into = address - virtualAddress;
        // Comparing with what is left of the segment avoids an overflowing sum. With 100 file
        // bytes and into = 90, a size of 10 fits and 11 does not. An address in the zero-filled
        // tail has no file bytes and finds no segment.
        if (into > fileBytes || size > fileBytes - into)
            continue;
        *offset = segmentOffset + into;
        return true;
    }
    return false;
}

} // namespace

// On success data points into the caller's buffer, so it lasts only as long as file does. On
// failure it is null and size is 0.
bool FindSharedObjectExport(const uint8_t* file, size_t fileSize, const char* symbol, const uint8_t** data,
                            size_t* size)
{
    *data = nullptr;
    *size = 0;
    if (symbol == nullptr || !SharedObjectFitsFile(file, fileSize, fileSize))
        return false;
    BoundedReader header(file, kHeaderSize);
    header.Skip(40);
    const uint64_t sectionTable = U64(header);
    header.Skip(4 + 2 + 2 + 2);
    const uint16_t sectionEntrySize = header.U16();
    const uint16_t sectionCount = header.U16();
    if (!header.ok() || sectionEntrySize != kSectionHeaderSize || sectionCount == 0)
        return false;
    const size_t wantedLength = std::strlen(symbol);
    for (uint16_t s = 0; s < sectionCount; ++s) {
        Section symbols;
        if (!ReadSection(file, fileSize, sectionTable, s, &symbols))
            return false;
        if (symbols.type != kDynamicSymbols)
            continue;
        // Only the two tables read must lie in the file (sections without
        // file bytes, such as zeroed data, may reach past its end).
        Section names;
        // The link is compared with the section count before it is narrowed to 16 bits; otherwise
        // 65537 would pass as section 1.
        if (symbols.entrySize != kSymbolSize || symbols.link >= sectionCount ||
            !Inside(symbols.offset, symbols.size, fileSize) ||
            !ReadSection(file, fileSize, sectionTable, static_cast<uint16_t>(symbols.link), &names) ||
            names.type != kStringTable || !Inside(names.offset, names.size, fileSize))
            return false;
        const uint64_t count = symbols.size / kSymbolSize;
        for (uint64_t i = 0; i < count; ++i) {
            BoundedReader entry(file + symbols.offset + i * kSymbolSize, kSymbolSize);
            const uint32_t nameOffset = entry.U32();
            const uint8_t info = entry.U8();
            entry.Skip(1);
            const uint16_t sectionIndex = entry.U16();
            const uint64_t value = U64(entry);
            const uint64_t bytes = U64(entry);
            // Section index 0 marks a symbol this object only refers to and does not define, so it
            // has no bytes here.
            if (!entry.ok() || (info & 0x0F) != kObjectSymbol || sectionIndex == 0 || nameOffset >= names.size)
                continue;
            const uint64_t room = names.size - nameOffset;
            // The name needs room for its terminator too. For a 5-letter symbol in a 100-byte
            // table, offset 94 leaves 6 bytes and is compared, while offset 95 leaves 5 and is
            // passed over.
            if (room <= wantedLength)
                continue;
            const char* name = reinterpret_cast<const char*>(file + names.offset + nameOffset);
            // Without the terminator test a longer name that merely begins with the wanted one
            // would match.
            if (std::memcmp(name, symbol, wantedLength) != 0 || name[wantedLength] != '\0')
                continue;
            uint64_t offset = 0;
            // The first matching name settles the search: if its bytes are not in the file, no
            // later symbol is tried.
            if (!FileOffsetOf(file, value, bytes, &offset))
                return false;
            *data = file + offset;
            *size = static_cast<size_t>(bytes);
            return true;
        }
    }
    return false;
}

} // namespace vl::platform
