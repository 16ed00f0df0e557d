#include "formats/codec/TiffDirectory.h"

#include <algorithm>
#include <map>
#include <cstring>
#include <new>

#include "platform/win/Files.h"
#include "services/ByteOrder.h"
#include "services/Limits.h"

namespace {

bool g_swap = false;
uint32_t g_freeOffset = 0;
int (*g_jpegModeQuery)() = nullptr;

constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kEntryBytes = 12;

// ---- File access -----------------------------------------------------------

bool SeekTo(HFILE file, uint64_t position)
{
    return position <= INT64_MAX &&
           SeekFile64(file, static_cast<int64_t>(position), FILE_BEGIN) == static_cast<int64_t>(position);
}

int64_t CurrentPosition(HFILE file) { return SeekFile64(file, 0, FILE_CURRENT); }

// The file's size, the position kept; -1 when unknown.
int64_t FileSize(HFILE file)
{
    const int64_t here = CurrentPosition(file);
    const int64_t size = SeekFile64(file, 0, FILE_END);
    if (here < 0 || size < 0 || SeekFile64(file, here, FILE_BEGIN) != here)
        return -1;
    return size;
}

void Swap2(uint8_t* p)
{
    if (g_swap)
        std::swap(p[0], p[1]);
}

void Swap4(uint8_t* p)
{
    if (g_swap) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads a 16-bit or 32-bit number of the file in host order.
bool ReadU16(HFILE file, uint16_t* out)
{
    uint8_t b[2];
    if (!ReadExact(file, b, 2))
        return false;
    Swap2(b);
    *out = U16(b);
    return true;
}

bool ReadU32(HFILE file, uint32_t* out)
{
    uint8_t b[4];
    if (!ReadExact(file, b, 4))
        return false;
    Swap4(b);
    *out = U32(b);
    return true;
}

// Puts an array of values of the type right, element by element.
void SwapElements(uint8_t* bytes, uint64_t size, uint16_t type)
{
    if (!g_swap)
        return;
    if (type == kTiffShort) {
        for (uint64_t i = 0; i + 2 <= size; i += 2)
            Swap2(bytes + i);
    } else if (type == kTiffLong || type == kTiffRational) {
        for (uint64_t i = 0; i + 4 <= size; i += 4)
            Swap4(bytes + i);
    }
}

// An entry as the file holds it, put right. A value of up to four bytes is
// put right element by element by its type, so that a pair of SHORTs (the
// page number, two samples' bits) keeps its order in a big-endian file.
TiffEntry DecodeEntry(uint8_t* raw)
{
    Swap2(raw);
    Swap2(raw + 2);
    Swap4(raw + 4);
    TiffEntry entry;
    entry.tag = U16(raw);
    entry.type = U16(raw + 2);
    entry.count = U32(raw + 4);
    std::memcpy(entry.value, raw + 8, 4);
    const uint64_t bytes = entry.ByteCount();
    if (bytes != 0 && bytes <= 4)
        SwapElements(entry.value, bytes, entry.type);
    else
        Swap4(entry.value); // an offset
    return entry;
}

bool ReadEntry(HFILE file, TiffEntry* out)
{
    uint8_t raw[kEntryBytes];
    if (!ReadExact(file, raw, kEntryBytes))
        return false;
    *out = DecodeEntry(raw);
    return true;
}

void EncodeEntry(const TiffEntry& entry, uint8_t* raw)
{
    PutU16(raw, entry.tag);
    PutU16(raw + 2, entry.type);
    PutU32(raw + 4, entry.count);
    std::memcpy(raw + 8, entry.value, 4);
}

// Remembers the directory offsets of one walk, so that a chain that comes
// back to a directory it passed ends there.
class WalkGuard {
public:
    // False when the offset was seen before or the walk is too long.
    bool Visit(uint32_t offset)
    {
        if (seen_.size() >= static_cast<size_t>(kMaxTiffDirectories))
            return false;
        if (std::find(seen_.begin(), seen_.end(), offset) != seen_.end())
            return false;
        seen_.push_back(offset);
        return true;
    }

private:
    std::vector<uint32_t> seen_;
};

bool JpegModeOn() { return g_jpegModeQuery != nullptr && g_jpegModeQuery() != 0; }

} // namespace

// ---- Entries -------------------------------------------------------------------

uint32_t TiffEntry::Value() const { return U32(value); }
uint16_t TiffEntry::ShortAt(int i) const { return U16(value + (i == 1 ? 2 : 0)); }
uint64_t TiffEntry::ByteCount() const
{
    return static_cast<uint64_t>(count) * static_cast<uint64_t>(TiffFieldTypeSize(type));
}

int TiffFieldTypeSize(uint16_t type)
{
    switch (type) {
    case kTiffByte:
    case kTiffAscii:
    case kTiffUndefined:
        return 1;
    case kTiffShort:
        return 2;
    case kTiffLong:
        return 4;
    case kTiffRational:
        return 8;
    default:
        return 0;
    }
}

uint16_t TiffTagFieldType(uint16_t tag)
{
    switch (tag) {
    case 255: case 258: case 259: case 262: case 263: case 264: case 265: case 266: case 273: case 274:
    case 277: case 280: case 281: case 284: case 290: case 291: case 296: case 297: case 301: case 317:
    case 320: case 322: case 323: case 332: case 512:
        return kTiffShort;
    case 254: case 256: case 257: case 278: case 279: case 288: case 289: case 292: case 293: case 324:
    case 325: case 513: case 514: case 519: case 520: case 521:
        return kTiffLong;
    case 282: case 283: case 286: case 287:
        return kTiffRational;
    case 269: case 270: case 271: case 272: case 285: case 305: case 306: case 315: case 316: case 333:
        return kTiffAscii;
    case 34675:
        return kTiffUndefined;
    default:
        return 0;
    }
}

// ---- Header ----------------------------------------------------------------------

bool IsTiffBigEndian() { return g_swap; }

void SwapTiffBytes(void* bytes, int size)
{
    if (size == 2)
        Swap2(static_cast<uint8_t*>(bytes));
    else if (size == 4)
        Swap4(static_cast<uint8_t*>(bytes));
}

int16_t ReadTiffHeader(HFILE file, uint8_t* buffer)
{
    if (buffer == nullptr || !SeekTo(file, 0) || !ReadExact(file, buffer, kHeaderBytes))
        return 0;
    g_swap = !(buffer[0] == 'I' && buffer[1] == 'I');
    Swap2(buffer + 2);
    Swap4(buffer + 4);
    return U16(buffer + 2) == 42 ? 1 : 0;
}

int16_t CheckTiffFileHeader(HFILE file, uint8_t* buffer)
{
    if (buffer == nullptr)
        return 0;
    return ReadTiffHeader(file, buffer) ? static_cast<int16_t>(kHeaderBytes) : 0;
}

bool TiffSubfileKind(const TiffEntry& first, uint32_t* kind)
{
    *kind = kTiffKindMain;
    if (first.count != 1)
        return false;
    if (first.tag == kTiffTagNewSubfileType) {
        if (first.type != kTiffLong)
            return false;
        *kind = first.Value();
    } else if (first.tag == kTiffTagSubfileType) {
        if (first.type != kTiffShort)
            return false;
        const uint16_t v = first.ShortAt(0);
        *kind = v == 2 ? kTiffKindReduced : (v == 3 ? kTiffKindPage : kTiffKindMain);
    }
    return true;
}

// ---- Finding directories and tags ---------------------------------------------------

namespace {

// One directory of the chain as a walk met it.
struct WalkedDirectory {
    uint32_t offset = 0;
    uint16_t entries = 0;
    uint32_t kind = 0;
    uint32_t link = 0; // where the offset that points at it lies
};

// The directories of one file as a walk met them, and the raw entries read
// from them.
struct DirectoryCacheState {
    bool active = false;
    HFILE file = HFILE_ERROR;
    bool swap = false;
    bool walked = false;
    std::vector<WalkedDirectory> directories;
    uint32_t endLink = 4;
    uint32_t freeOffset = 0;
    uint64_t endPosition = 0;
    int64_t fileSize = -2; // -2 until asked
    std::map<uint64_t, std::vector<uint8_t>> entries; // by the first entry's position
};
DirectoryCacheState g_directoryCache;

bool Cached(HFILE file) { return g_directoryCache.active && g_directoryCache.file == file; }

int16_t SearchTiffDirectory(HFILE file, uint32_t kind, uint16_t* count, uint32_t* link, int16_t key);

} // namespace

namespace {

// Walks the chain of directories from the header, calling `visit` for each
// (true stops the walk there). `*link` follows the next-offset field last
// seen (4 before any). False when the header or a directory cannot be read,
// true when the chain ended or `visit` stopped it. The free offset becomes
// the end of the file.
template <typename Visit>
bool WalkDirectories(HFILE file, uint32_t* link, Visit&& visit)
{
    uint8_t header[kHeaderBytes];
    *link = 4;
    if (!ReadTiffHeader(file, header))
        return false;
    const int64_t size = FileSize(file);
    g_freeOffset = size < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(size, UINT32_MAX));
    uint32_t offset = U32(header + 4);
    WalkGuard walk;
    while (offset != 0 && walk.Visit(offset)) {
        WalkedDirectory d;
        d.offset = offset;
        d.link = *link;
        TiffEntry first;
        if (!SeekTo(file, offset) || !ReadU16(file, &d.entries) || d.entries == 0 || !ReadEntry(file, &first) ||
            !TiffSubfileKind(first, &d.kind))
            return false;
        if (visit(d))
            return true;
        const uint64_t next = static_cast<uint64_t>(offset) + 2 + static_cast<uint64_t>(d.entries) * kEntryBytes;
        if (next > UINT32_MAX || !SeekTo(file, next) || !ReadU32(file, &offset))
            return false;
        *link = static_cast<uint32_t>(next);
    }
    return true;
}

// Whether the directory answers a search for (kind, key), counting pages
// (kind 0 or 2) and planes (kind 4) as the walk goes.
bool Matches(const WalkedDirectory& d, uint32_t kind, int16_t key, int* countedPages, int* countedPlanes)
{
    if (d.kind == kTiffKindMain || d.kind == kTiffKindPage)
        ++*countedPages;
    if (d.kind == kTiffKindPlane)
        ++*countedPlanes;
    if (kind == kTiffKindPage || kind == kTiffKindSecondPlane)
        return d.kind == kind && key == *countedPages;
    if (kind == kTiffKindPlane)
        return d.kind == kind && key == *countedPlanes;
    return d.kind == kind;
}

// The search's end once the directory is found: the file at its first
// entry, the answers given.
int16_t Found(HFILE file, const WalkedDirectory& d, uint16_t* count, uint32_t* link)
{
    if (link != nullptr)
        *link = d.link;
    if (!SeekTo(file, static_cast<uint64_t>(d.offset) + 2))
        return 0;
    if (count != nullptr)
        *count = d.entries;
    g_freeOffset = d.offset;
    return 1;
}

int16_t SearchTiffDirectory(HFILE file, uint32_t kind, uint16_t* count, uint32_t* link, int16_t key)
{
    int countedPages = 0;
    int countedPlanes = 0;
    WalkedDirectory match;
    bool matched = false;
    uint32_t lastLink = 4;
    WalkDirectories(file, &lastLink, [&](const WalkedDirectory& d) {
        matched = Matches(d, kind, key, &countedPages, &countedPlanes);
        if (matched)
            match = d;
        return matched;
    });
    if (matched)
        return Found(file, match, count, link);
    if (link != nullptr)
        *link = lastLink;
    return 0;
}

} // namespace

TiffDirectoryCache::TiffDirectoryCache(HFILE file)
{
    if (g_directoryCache.active)
        return;
    g_directoryCache = DirectoryCacheState{};
    g_directoryCache.active = true;
    g_directoryCache.file = file;
    owner_ = true;
}

TiffDirectoryCache::~TiffDirectoryCache()
{
    if (owner_)
        g_directoryCache = DirectoryCacheState{};
}

int16_t FindTiffDirectory(HFILE file, uint32_t kind, uint16_t* count, uint32_t* link, int16_t key)
{
    if (!Cached(file))
        return SearchTiffDirectory(file, kind, count, link, key);
    // The whole chain is walked once; every search after that is answered
    // from what the walk met.
    DirectoryCacheState& cache = g_directoryCache;
    if (!cache.walked) {
        cache.walked = true;
        cache.freeOffset = 0;
        WalkDirectories(file, &cache.endLink, [&](const WalkedDirectory& d) {
            cache.directories.push_back(d);
            return false;
        });
        cache.freeOffset = g_freeOffset;
        cache.swap = g_swap;
        const int64_t end = CurrentPosition(file);
        cache.endPosition = end < 0 ? 0 : static_cast<uint64_t>(end);
    }
    g_swap = cache.swap;
    g_freeOffset = cache.freeOffset;
    int countedPages = 0;
    int countedPlanes = 0;
    for (const WalkedDirectory& d : cache.directories)
        if (Matches(d, kind, key, &countedPages, &countedPlanes))
            return Found(file, d, count, link);
    if (link != nullptr)
        *link = cache.endLink;
    SeekTo(file, cache.endPosition);
    return 0;
}


int16_t FindTiffTagInDirectory(HFILE file, uint32_t kind, uint16_t tag, TiffEntry* out, int16_t key)
{
    uint16_t count = 0;
    uint32_t link = 0;
    if (!FindTiffDirectory(file, kind, &count, &link, key))
        return 0;
    // The entries in one read rather than twelve bytes a read; as many as
    // the file holds (a count beyond its end reads what is there).
    const int64_t first = CurrentPosition(file);
    int64_t size = 0;
    if (Cached(file)) {
        if (g_directoryCache.fileSize == -2)
            g_directoryCache.fileSize = FileSize(file);
        size = g_directoryCache.fileSize;
    } else {
        size = FileSize(file);
    }
    if (first < 0 || size < first)
        return 0;
    const uint64_t there = static_cast<uint64_t>(size - first) / kEntryBytes;
    const uint16_t whole = static_cast<uint16_t>(std::min<uint64_t>(count, there));
    std::vector<uint8_t> read;
    const std::vector<uint8_t>* entries = nullptr;
    if (Cached(file)) {
        const auto kept = g_directoryCache.entries.find(static_cast<uint64_t>(first));
        if (kept != g_directoryCache.entries.end())
            entries = &kept->second;
    }
    if (entries == nullptr) {
        read.resize(static_cast<size_t>(whole) * kEntryBytes);
        if (!read.empty() && !ReadExact(file, read.data(), static_cast<uint32_t>(read.size())))
            return 0;
        if (Cached(file))
            entries = &(g_directoryCache.entries[static_cast<uint64_t>(first)] = std::move(read));
        else
            entries = &read;
    }
    const std::vector<uint8_t>& raw = *entries;
    for (uint16_t i = 0; i < whole; ++i) {
        // Decoded from a copy: decoding puts the bytes right in place, and
        // kept entries are decoded again by the next look-up.
        uint8_t bytes[kEntryBytes];
        std::memcpy(bytes, raw.data() + static_cast<size_t>(i) * kEntryBytes, kEntryBytes);
        const TiffEntry entry = DecodeEntry(bytes);
        if (entry.tag == tag) {
            if (out != nullptr)
                *out = entry;
            // The file stands after the entry, as a rewrite of it expects.
            return SeekTo(file, static_cast<uint64_t>(first) + (static_cast<uint64_t>(i) + 1) * kEntryBytes) ? 1 : 0;
        }
    }
    return 0;
}

int32_t FindTiffTagValue(HFILE file, uint32_t kind, uint16_t tag, void* buffer, int32_t size, int16_t key)
{
    TiffEntry entry;
    if (buffer == nullptr || size <= 0 || !FindTiffTagInDirectory(file, kind, tag, &entry, key))
        return 0;
    const uint64_t bytes = entry.ByteCount();
    if (bytes == 0)
        return 0;
    if (bytes <= 4) {
        // The whole field, so a SHORT in a 4-byte buffer reads as a LONG.
        std::memcpy(buffer, entry.value, std::min<size_t>(4, static_cast<size_t>(size)));
        return static_cast<int32_t>(std::min<uint64_t>(bytes, static_cast<uint64_t>(size)));
    }
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(bytes, static_cast<uint64_t>(size)));
    const int64_t here = CurrentPosition(file);
    const bool read = here >= 0 && SeekTo(file, entry.Value()) && ReadExact(file, buffer, wanted);
    if (here >= 0)
        SeekTo(file, static_cast<uint64_t>(here));
    if (!read)
        return 0;
    SwapElements(static_cast<uint8_t*>(buffer), wanted, entry.type);
    return static_cast<int32_t>(wanted);
}

int64_t GetNextTiffIfdOffset(HFILE file, uint32_t offset)
{
    if (offset == 0) {
        uint8_t header[kHeaderBytes];
        if (!ReadTiffHeader(file, header))
            return -1;
        return U32(header + 4);
    }
    uint16_t entries = 0;
    uint32_t next = 0;
    const uint64_t field = static_cast<uint64_t>(offset) + 2;
    if (!SeekTo(file, offset) || !ReadU16(file, &entries) ||
        !SeekTo(file, field + static_cast<uint64_t>(entries) * kEntryBytes) || !ReadU32(file, &next))
        return -1;
    return next;
}

int32_t GetTiffIfdSize(HFILE file, uint32_t offset)
{
    uint16_t entries = 0;
    if (!SeekTo(file, offset) || !ReadU16(file, &entries))
        return 0;
    return 2 + static_cast<int32_t>(entries) * static_cast<int32_t>(kEntryBytes);
}

int32_t ReadTiffIfd(HFILE file, uint32_t offset, std::vector<TiffEntry>* entries)
{
    const int32_t size = GetTiffIfdSize(file, offset);
    const int64_t fileSize = FileSize(file);
    if (size == 0 || fileSize < 0 || !RangeFits(offset, static_cast<uint64_t>(size), static_cast<uint64_t>(fileSize)))
        return 0;
    std::vector<uint8_t> raw;
    try {
        raw.resize(static_cast<size_t>(size - 2));
        entries->clear();
        entries->reserve(raw.size() / kEntryBytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!ReadExact(file, raw.data(), static_cast<uint32_t>(raw.size())))
        return 0;
    for (size_t at = 0; at + kEntryBytes <= raw.size(); at += kEntryBytes)
        entries->push_back(DecodeEntry(raw.data() + at));
    return size;
}

int16_t ReadTiffEntryArray(HFILE file, const TiffEntry& entry, void* buffer, uint32_t size)
{
    const uint64_t bytes = entry.ByteCount();
    if (buffer == nullptr || bytes == 0 || bytes > size)
        return 0;
    if (bytes <= 4) {
        std::memcpy(buffer, entry.value, static_cast<size_t>(bytes));
        return 1;
    }
    if (!SeekTo(file, entry.Value()) || !ReadExact(file, buffer, static_cast<uint32_t>(bytes)))
        return 0;
    SwapElements(static_cast<uint8_t*>(buffer), bytes, entry.type);
    return 1;
}

// ---- Editing -----------------------------------------------------------------------

uint32_t GetTiffFreeOffset() { return g_freeOffset; }

void SetTiffJpegModeQuery(int (*query)()) { g_jpegModeQuery = query; }

namespace {

// Writes "II", 42 and an empty chain at the start of a file whose header
// is not valid yet. False for a failed write and for a big-endian file,
// which this layer never edits.
bool EnsureTiffHeader(HFILE file)
{
    uint8_t header[kHeaderBytes];
    if (ReadTiffHeader(file, header))
        return !g_swap;
    const uint8_t fresh[kHeaderBytes] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    g_swap = false;
    return SeekTo(file, 0) && WriteExact(file, fresh, kHeaderBytes);
}

TiffEntry MakeEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    TiffEntry entry;
    entry.tag = tag;
    entry.type = type;
    entry.count = count;
    PutU32(entry.value, value);
    return entry;
}

// Gives the entry the value: inline when it fits, else at the old place
// when its size is unchanged, else at the free offset.
bool StoreEntryValue(HFILE file, TiffEntry* entry, uint16_t type, const void* value, uint32_t bytes, bool fresh)
{
    const int typeSize = TiffFieldTypeSize(type);
    if (typeSize == 0)
        return false;
    const uint64_t oldBytes = entry->ByteCount();
    entry->type = type;
    entry->count = bytes / static_cast<uint32_t>(typeSize);
    if (bytes <= 4) {
        std::memset(entry->value, 0, 4);
        if (bytes != 0)
            std::memcpy(entry->value, value, bytes);
        return true;
    }
    uint32_t at = g_freeOffset;
    const bool inPlace = !fresh && oldBytes > 4 && oldBytes == bytes;
    if (inPlace)
        at = entry->Value();
    else if (!CheckedAdd(g_freeOffset, bytes, &g_freeOffset))
        return false;
    if (!SeekTo(file, at) || !WriteExact(file, value, bytes))
        return false;
    PutU32(entry->value, at);
    return true;
}

// Writes the directory at the free offset (count, entries, an empty next
// offset) and points the link at it. The free offset stays: the directory
// always lies after the last data and is written again after every change.
bool WriteTiffIfd(HFILE file, const std::vector<TiffEntry>& entries, uint32_t link)
{
    std::vector<uint8_t> raw;
    try {
        raw.assign(2 + entries.size() * kEntryBytes + 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    PutU16(raw.data(), static_cast<uint16_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        EncodeEntry(entries[i], raw.data() + 2 + i * kEntryBytes);
    uint8_t position[4];
    PutU32(position, g_freeOffset);
    return SeekTo(file, g_freeOffset) && WriteExact(file, raw.data(), static_cast<uint32_t>(raw.size())) &&
           SeekTo(file, link) && WriteExact(file, position, 4);
}

} // namespace

int16_t SetTiffTag(HFILE file, uint32_t kind, uint16_t tag, const void* value, uint32_t bytes, int16_t key)
{
    if (value == nullptr && bytes != 0)
        return 0;
    if (!EnsureTiffHeader(file))
        return 0;
    uint16_t count = 0;
    uint32_t link = 4;
    std::vector<TiffEntry> entries;
    try {
        if (FindTiffDirectory(file, kind, &count, &link, key)) {
            entries.resize(count);
            for (TiffEntry& entry : entries)
                if (!ReadEntry(file, &entry))
                    return 0;
        } else {
            if (g_swap)
                return 0;
            entries.push_back(MakeEntry(kTiffTagNewSubfileType, kTiffLong, 1, kind));
            if (!JpegModeOn()) {
                entries.push_back(MakeEntry(kTiffTagStripOffsets, kTiffLong, 0, 0));
                entries.push_back(MakeEntry(kTiffTagStripByteCounts, kTiffLong, 0, 0));
            }
            if (kind == kTiffKindPage || kind == kTiffKindPlane || kind == kTiffKindSecondPlane)
                entries.push_back(MakeEntry(kTiffTagPageNumber, kTiffShort, 1, static_cast<uint16_t>(key)));
        }
        // The strip writer fills the strip entries itself.
        if (tag != kTiffTagStripOffsets && tag != kTiffTagStripByteCounts) {
            const uint16_t type = TiffTagFieldType(tag);
            if (type == 0)
                return 0;
            auto at = std::find_if(entries.begin(), entries.end(), [tag](const TiffEntry& e) { return e.tag >= tag; });
            if (at != entries.end() && at->tag == tag) {
                if (!StoreEntryValue(file, &*at, type, value, bytes, false))
                    return 0;
            } else {
                if (entries.size() >= 0xFFFF)
                    return 0;
                TiffEntry added;
                added.tag = tag;
                if (!StoreEntryValue(file, &added, type, value, bytes, true))
                    return 0;
                entries.insert(at, added);
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return WriteTiffIfd(file, entries, link) ? 1 : 0;
}
