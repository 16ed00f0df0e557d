/*
 * Reads and writes compound files, the container that keeps a tree of storages and streams in
 * sectors of one file. The reader's Open checks the header and loads the sector table (FAT), the
 * directory, the mini FAT and the sector list of the mini stream; the lookups and Read then work
 * from those tables. The writer starts with Create or Adopt, gathers entries and bytes through
 * AddStorage, AddStream and Append, and becomes a readable file only in Close, which writes the
 * tables and finally the header. Both sides share the 4096-byte cutoff that decides whether a
 * stream lies in 64-byte mini sectors or in sectors of its own.
 */
#include "formats/storage/CompoundFile.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <new>

#include "platform/win/Files.h"
#include "services/ByteOrder.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

constexpr uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSector = 0xFFFFFFFDu;
constexpr uint32_t kDifatSector = 0xFFFFFFFCu;
constexpr uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniCutoff = 4096;
constexpr size_t kEntryBytes = 128;
// The slots start at byte 76 of the header and fill it exactly: 76 + 109 * 4 = 512.
constexpr int kHeaderFatSlots = 109;
constexpr uint8_t kTypeStorage = 1;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

// The order of siblings in the directory: the shorter name first, whatever its letters, then the
// upper-cased characters. So "Z" comes before "AA", and "abc" equals "ABC". BuildTrees sorts by it
// and Find tests equality with it.
int CompareNames(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast matters for bytes from 0x80 up, which may be negative as char and are then no
        // valid argument for toupper.
        const int x = std::toupper(static_cast<unsigned char>(a[i]));
        const int y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool EqualNames(const std::string& a, const std::string& b) { return CompareNames(a, b) == 0; }

} // namespace

// ---- Reader --------------------------------------------------------------------------------

bool CompoundFileReader::ReadAt(uint64_t at, void* out, size_t count)
{
    if (copy_ != nullptr) {
        // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
        // could overflow.
        if (at > copySize_ || count > copySize_ - at)
            return false;
        std::memcpy(out, copy_.get() + at, count);
        return true;
    }
    return at <= INT64_MAX && SeekFile64(file_, static_cast<int64_t>(at), 0) == static_cast<int64_t>(at) &&
           count <= UINT32_MAX && ReadExact(file_, out, static_cast<uint32_t>(count));
}

bool CompoundFileReader::ReadSector(uint32_t sector, uint8_t* out)
{
    if (sector >= sectorCount_)
        return false;
    // The header takes the place of one whole sector, so sector 0 starts at sectorSize_: with
    // 512-byte sectors, sector 3 starts at 2048. The 64-bit 1 keeps the product from wrapping in
    // 32 bits.
    return ReadAt((sector + 1ull) * sectorSize_, out, sectorSize_);
}

// Collects the sector numbers from `start` up to the end marker by following `table`, which is the
// FAT or the mini FAT. A start that is itself the end marker gives an empty chain and true. The
// other special markers lie beyond any limit used here and so make the chain fail.
bool CompoundFileReader::Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit,
                               std::vector<uint32_t>* out) const
{
    out->clear();
    uint32_t sector = start;
    while (sector != kEndOfChain) {
        // A chain can hold every sector once at most; a longer one loops.
        if (sector >= table.size() || sector >= limit || out->size() >= limit)
            return false;
        try {
            out->push_back(sector);
        } catch (const std::bad_alloc&) {
            return false;
        }
        sector = table[sector];
    }
    return true;
}

// Loads the tables in the order they depend on each other: header, FAT, directory, mini FAT, mini
// stream. Answers 0 or a failure status. The handle is kept, because ReadAt goes back to it when
// there is no copy in memory, so the file must then stay open while the reader is used.
int16_t CompoundFileReader::Open(HFILE file)
{
    *this = CompoundFileReader();
    file_ = file;
    const int64_t fileSize = SeekFile64(file, 0, 2);
    uint8_t header[512];
    if (fileSize < 512 || SeekFile64(file, 0, 0) != 0 || !ReadExact(file, header, sizeof header))
        return kStatusNotSupported;
    if (std::memcmp(header, kCompoundSignature, 8) != 0 || Le16(header + 28) != 0xFFFE)
        return kStatusNotSupported;
    const uint16_t major = Le16(header + 26);
    const uint16_t shift = Le16(header + 30);
    // Only two pairings pass: version 3 with 512-byte sectors (1 << 9) and version 4 with
    // 4096-byte ones (1 << 12). The mini sector shift of 6 and the cutoff must match the constants
    // above, on which Read and StreamChain rely.
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || Le16(header + 32) != 6 ||
        Le32(header + 56) != kMiniCutoff)
        return kStatusNotSupported;
    sectorSize_ = 1u << shift;
    // In a version 4 file the header fills 4096 bytes, so the 512 checked earlier are not enough;
    // this also keeps the next subtraction from wrapping.
    if (static_cast<uint64_t>(fileSize) < sectorSize_)
        return kStatusNotSupported;
    // Rounded up, so a last sector cut short by the end of the file counts: 2000 bytes in 512-byte
    // sectors give 1488 after the header, hence 3. ReadSector fails on such a sector, but Read can
    // still fetch the bytes that are there.
    sectorCount_ = (static_cast<uint64_t>(fileSize) - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    const uint32_t perSector = sectorSize_ / 4;
    if (static_cast<uint64_t>(fileSize) <= kCompoundCopyLimit) {
        // The copy only saves file access. When it cannot be allocated or filled, copy_ is null
        // and ReadAt uses the file, so neither is an error.
        copy_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(fileSize)]);
        copySize_ = static_cast<uint64_t>(fileSize);
        if (copy_ != nullptr &&
            (SeekFile64(file, 0, 0) != 0 || !ReadExact(file, copy_.get(), static_cast<uint32_t>(copySize_))))
            copy_.reset(); // read sector by sector instead
    }

    // The FAT's sectors: 109 in the header, the rest in the DIFAT chain.
    const uint32_t fatSectors = Le32(header + 44);
    const uint32_t difatStart = Le32(header + 68);
    const uint32_t difatSectors = Le32(header + 72);
    // Counts above what the file can hold are refused before they size the reserves below.
    if (fatSectors == 0 || fatSectors > sectorCount_ || difatSectors > sectorCount_)
        return kStatusNotSupported;
    std::vector<uint32_t> fatList;
    std::vector<uint8_t> sector(sectorSize_);
    try {
        fatList.reserve(fatSectors);
        for (int i = 0; i < kHeaderFatSlots && fatList.size() < fatSectors; ++i)
            fatList.push_back(Le32(header + 76 + 4 * i));
        uint32_t next = difatStart;
        // Each DIFAT sector lists perSector - 1 FAT sectors (127 for 512 bytes) and ends with the
        // number of the next DIFAT sector. The count from the header bounds the walk, so links
        // that run in a circle end in a refusal.
        for (uint32_t d = 0; fatList.size() < fatSectors; ++d) {
            if (d >= difatSectors || !ReadSector(next, sector.data()))
                return kStatusNotSupported;
            for (uint32_t i = 0; i + 1 < perSector && fatList.size() < fatSectors; ++i)
                fatList.push_back(Le32(sector.data() + 4 * i));
            next = Le32(sector.data() + 4 * (perSector - 1));
        }
        fat_.reserve(static_cast<size_t>(fatSectors) * perSector);
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    // The order of fatList is the numbering: the first listed sector describes sectors 0 to
    // perSector - 1, the second the next perSector, and so on. The space was reserved above, so
    // these additions do not allocate.
    for (uint32_t s : fatList) {
        if (!ReadSector(s, sector.data()))
            return kStatusNotSupported;
        for (uint32_t i = 0; i < perSector; ++i)
            fat_.push_back(Le32(sector.data() + 4 * i));
    }

    // The directory.
    std::vector<uint32_t> chain;
    if (!Chain(fat_, Le32(header + 48), sectorCount_, &chain) || chain.empty())
        return kStatusNotSupported;
    try {
        entries_.reserve(chain.size() * (sectorSize_ / kEntryBytes));
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    for (uint32_t s : chain) {
        if (!ReadSector(s, sector.data()))
            return kStatusNotSupported;
        for (size_t at = 0; at + kEntryBytes <= sectorSize_; at += kEntryBytes) {
            const uint8_t* d = sector.data() + at;
            Entry e;
            const uint16_t nameBytes = Le16(d + 64);
            e.type = d[66];
            // A slot of type 0 is unused but still becomes an entry, because the tree links are
            // positions in the directory and would shift if slots were dropped.
            if (e.type != 0) {
                // The length is in bytes and includes the two-byte terminator: a name of 2
                // characters has 6, and the 64 allowed leave 31 characters.
                if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0)
                    return kStatusNotSupported;
                for (int i = 0; i < nameBytes / 2 - 1; ++i) {
                    const uint16_t ch = Le16(d + 2 * i);
                    // Characters from 256 up all become '?', so names that differ only in those
                    // cannot be told apart by Find.
                    e.name.push_back(ch < 256 ? static_cast<char>(ch) : '?');
                }
            }
            e.left = Le32(d + 68);
            e.right = Le32(d + 72);
            e.child = Le32(d + 76);
            std::memcpy(e.classId, d + 80, 16);
            e.start = Le32(d + 116);
            // Version 3 files may leave junk in the high half of the size.
            e.size = major == 3 ? Le32(d + 120) : (Le32(d + 120) | static_cast<uint64_t>(Le32(d + 124)) << 32);
            entries_.push_back(std::move(e));
        }
    }
    // Entry 0 is where FindPath starts and where the mini stream is described, so it has to be the
    // root.
    if (entries_.empty() || entries_[0].type != kTypeRoot)
        return kStatusNotSupported;
    const auto count = static_cast<uint32_t>(entries_.size());
    for (const Entry& e : entries_) {
        if (e.type != 0 && e.type != kTypeStorage && e.type != kTypeStream && e.type != kTypeRoot)
            return kStatusNotSupported;
        // After this check a link is either kCompoundNoEntry or a valid index. Unused slots are
        // held to it too.
        for (uint32_t link : {e.left, e.right, e.child})
            if (link != kCompoundNoEntry && link >= count)
                return kStatusNotSupported;
    }

    // The mini FAT and the mini stream.
    const uint32_t miniFatStart = Le32(header + 60);
    // Both markers are taken to mean that the file has no mini FAT.
    if (miniFatStart != kEndOfChain && miniFatStart != kFreeSector) {
        if (!Chain(fat_, miniFatStart, sectorCount_, &chain))
            return kStatusNotSupported;
        for (uint32_t s : chain) {
            if (!ReadSector(s, sector.data()))
                return kStatusNotSupported;
            for (uint32_t i = 0; i < perSector; ++i)
                miniFat_.push_back(Le32(sector.data() + 4 * i));
        }
    }
    // The root entry's start and size describe the mini stream, which lies in ordinary sectors
    // whatever its size. Its chain may be longer than the size needs but not shorter; miniStream_
    // keeps the sector numbers so that Read can turn a mini sector into a file position.
    miniStreamSize_ = entries_[0].size;
    if (miniStreamSize_ > 0) {
        if (!Chain(fat_, entries_[0].start, sectorCount_, &miniStream_) ||
            miniStreamSize_ > static_cast<uint64_t>(miniStream_.size()) * sectorSize_)
            return kStatusNotSupported;
    }
    return 0;
}

// Looks only among the direct children of `storage`, ignoring case, and answers the entry's index
// or kCompoundNoEntry. The `seen` marks also end the walk when links form a circle.
uint32_t CompoundFileReader::Find(uint32_t storage, const std::string& name) const
{
    if (storage >= entries_.size() || entries_[storage].type == kTypeStream || entries_[storage].type == 0)
        return kCompoundNoEntry;
    // Every node of the sibling tree is visited once, whatever its order.
    std::vector<bool> seen(entries_.size(), false);
    std::vector<uint32_t> pending{entries_[storage].child};
    while (!pending.empty()) {
        const uint32_t at = pending.back();
        pending.pop_back();
        if (at == kCompoundNoEntry || at >= entries_.size() || seen[at])
            continue;
        seen[at] = true;
        const Entry& e = entries_[at];
        // The root is never an answer, even if a damaged link leads to it. An unused slot does not
        // match either, but its links are still followed.
        if (e.type != 0 && at != 0 && EqualNames(e.name, name))
            return at;
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
    return kCompoundNoEntry;
}

// Resolves the names one below the other from the root. An empty list gives the root itself, and
// the first name not found ends the search with kCompoundNoEntry.
uint32_t CompoundFileReader::FindPath(const std::vector<std::string>& names) const
{
    uint32_t at = entries_.empty() ? kCompoundNoEntry : 0;
    for (const std::string& name : names) {
        if (at == kCompoundNoEntry)
            break;
        at = Find(at, name);
    }
    return at;
}

bool CompoundFileReader::IsStream(uint32_t entry) const
{
    return entry < entries_.size() && entries_[entry].type == kTypeStream;
}

bool CompoundFileReader::IsStorage(uint32_t entry) const
{
    return entry < entries_.size() && (entries_[entry].type == kTypeStorage || entries_[entry].type == kTypeRoot);
}

uint64_t CompoundFileReader::StreamSize(uint32_t entry) const
{
    return IsStream(entry) ? entries_[entry].size : 0;
}

// An index out of range gives sixteen zero bytes instead of null. Otherwise the pointer leads into
// entries_ and does not outlast the next Open.
const uint8_t* CompoundFileReader::ClassId(uint32_t entry) const
{
    static const uint8_t none[16] = {};
    return entry < entries_.size() ? entries_[entry].classId : none;
}

// Finds the stream's sector list once and keeps it in chains_, so later reads need not walk the
// FAT again. The index is not checked here: Read does that with IsStream first.
bool CompoundFileReader::StreamChain(uint32_t entry, const std::vector<uint32_t>** chain)
{
    auto found = chains_.find(entry);
    if (found == chains_.end()) {
        const Entry& e = entries_[entry];
        std::vector<uint32_t> sectors;
        // The size alone tells which table `start` refers to: a stream of 4095 bytes is in mini
        // sectors, one of 4096 in ordinary sectors.
        const bool mini = e.size < kMiniCutoff;
        const uint64_t unit = mini ? kMiniSectorSize : sectorSize_;
        const uint64_t miniSectors = miniStreamSize_ / kMiniSectorSize;
        if (e.size > 0 && !Chain(mini ? miniFat_ : fat_, e.start, mini ? miniSectors : sectorCount_, &sectors))
            return false;
        // The size may not claim more than the chain holds.
        if (e.size > static_cast<uint64_t>(sectors.size()) * unit)
            return false;
        try {
            found = chains_.emplace(entry, std::move(sectors)).first;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    *chain = &found->second;
    return true;
}

// Copies the whole range or fails; there is no short read. After a failure part way through, `out`
// may already hold the first pieces.
bool CompoundFileReader::Read(uint32_t entry, uint64_t offset, void* out, size_t count)
{
    if (!IsStream(entry) || !RangeFits(offset, count, entries_[entry].size))
        return false;
    const std::vector<uint32_t>* chain = nullptr;
    if (count == 0)
        return true;
    if (!StreamChain(entry, &chain))
        return false;
    const bool mini = entries_[entry].size < kMiniCutoff;
    const uint64_t unit = mini ? kMiniSectorSize : sectorSize_;
    auto* target = static_cast<uint8_t*>(out);
    while (count > 0) {
        // StreamChain has made sure that the chain covers the stream's size and the range was
        // checked against that size, so this index lies within the chain.
        const uint64_t index = offset / unit;
        const uint64_t within = offset % unit;
        size_t piece = static_cast<size_t>(std::min<uint64_t>(count, unit - within));
        // Mini sectors are taken one at a time, because neighbours in the mini stream may lie in
        // ordinary sectors that are far apart.
        if (!mini) {
            // Sectors that follow one another in the file are read in one
            // go (a stream's chain is most often one run).
            for (uint64_t next = index + 1; piece < count && next < chain->size() &&
                                            (*chain)[next] == (*chain)[next - 1] + 1 && piece < (1u << 20);
                 ++next)
                piece += static_cast<size_t>(std::min<uint64_t>(count - piece, unit));
        }
        uint64_t at = 0;
        if (mini) {
            // A mini sector lies in the mini stream, itself in sectors.
            const uint64_t miniAt = static_cast<uint64_t>((*chain)[index]) * kMiniSectorSize + within;
            const uint64_t host = miniAt / sectorSize_;
            // Since 64 divides the sector size, a piece never crosses into a second host sector.
            // With 512-byte sectors, byte 5 of mini sector 10 is byte 645 of the mini stream: host
            // 1, offset 133.
            if (host >= miniStream_.size() || miniAt + piece > miniStreamSize_)
                return false;
            at = (miniStream_[host] + 1ull) * sectorSize_ + miniAt % sectorSize_;
        } else {
            at = ((*chain)[index] + 1ull) * sectorSize_ + within;
        }
        if (!ReadAt(at, target, piece))
            return false;
        target += piece;
        offset += piece;
        count -= piece;
    }
    return true;
}

// The limit is tested before memory is taken, so a huge size in the directory costs nothing. An
// empty stream succeeds with an empty vector.
bool CompoundFileReader::ReadAll(uint32_t entry, std::vector<uint8_t>* out, size_t limit)
{
    const uint64_t size = StreamSize(entry);
    if (!IsStream(entry) || size > limit)
        return false;
    try {
        out->assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return Read(entry, 0, out->data(), out->size());
}

// ---- Writer ---------------------------------------------------------------------------------

CompoundFileWriter::~CompoundFileWriter() { Abandon(); }

bool CompoundFileWriter::Create(const char* path)
{
    Abandon();
    file_ = _lcreat(path, 0);
    if (file_ == HFILE_ERROR)
        return false;
    return Start();
}

// Writes into a handle that stays the caller's: the file is emptied first, and neither Abandon nor
// Close closes it.
bool CompoundFileWriter::Adopt(HFILE file)
{
    Abandon();
    if (file == HFILE_ERROR || SeekFile64(file, 0, 0) != 0 || ::ftruncate(file, 0) != 0)
        return false;
    file_ = file;
    adopted_ = true;
    return Start();
}

// Puts the root at index 0, the parent for top-level entries, and reserves 512 bytes for the
// header. That makes the next write land where sector 0 belongs.
bool CompoundFileWriter::Start()
{
    entries_.clear();
    fat_.clear();
    failed_ = false;
    Entry root;
    root.name = "Root Entry";
    root.type = kTypeRoot;
    root.parent = kCompoundNoEntry;
    entries_.push_back(std::move(root));
    // The header's place.
    uint8_t zero[512] = {};
    return WriteExact(file_, zero, sizeof zero);
}

// Lets go of the file without finishing or deleting it: the pending bytes and tables are not
// written. After Close it does nothing, since the handle is already forgotten.
void CompoundFileWriter::Abandon()
{
    if (file_ != HFILE_ERROR && !adopted_)
        _lclose(file_);
    file_ = HFILE_ERROR;
    adopted_ = false;
}

uint32_t CompoundFileWriter::Add(uint32_t parent, const std::string& name, uint8_t type)
{
    // The parent must exist already and must not be a stream. The limit of 31 characters leaves
    // room for the terminator in the 64-byte name field.
    if (parent >= entries_.size() || entries_[parent].type == kTypeStream || name.empty() || name.size() > 31)
        return kCompoundNoEntry;
    Entry e;
    e.name = name;
    e.type = type;
    e.parent = parent;
    entries_.push_back(std::move(e));
    return static_cast<uint32_t>(entries_.size() - 1);
}

uint32_t CompoundFileWriter::AddStorage(uint32_t parent, const std::string& name)
{
    return Add(parent, name, kTypeStorage);
}

uint32_t CompoundFileWriter::AddStream(uint32_t parent, const std::string& name)
{
    return Add(parent, name, kTypeStream);
}

void CompoundFileWriter::SetClassId(uint32_t entry, const uint8_t classId[16])
{
    if (entry < entries_.size())
        std::memcpy(entries_[entry].classId, classId, 16);
}

uint64_t CompoundFileWriter::StreamSize(uint32_t stream) const
{
    return stream < entries_.size() ? entries_[stream].size : 0;
}

// A sector's number is simply its place in fat_, so the file must be written strictly in sequence:
// nothing may seek between Start and the header write in Close. The new sector begins as the end
// of a chain, and WriteSectors links it to the one before.
uint32_t CompoundFileWriter::PutSector(const uint8_t* bytes)
{
    const auto sector = static_cast<uint32_t>(fat_.size());
    fat_.push_back(kEndOfChain);
    if (!WriteExact(file_, bytes, 512))
        failed_ = true;
    return sector;
}

bool CompoundFileWriter::WriteSectors(Entry& e, const uint8_t* bytes, size_t sectors)
{
    for (size_t i = 0; i < sectors && !failed_; ++i) {
        const uint32_t sector = PutSector(bytes + 512 * i);
        // The end marker in `first` means that the entry has no sector yet. Streams appended in
        // turn may interleave: after sector 5, a next sector 8 sets fat_[5] to 8, while fat_[8]
        // stays the end.
        if (e.first == kEndOfChain)
            e.first = sector;
        else
            fat_[e.last] = sector;
        e.last = sector;
    }
    return !failed_;
}

// A stream below 4096 bytes stays in memory until Close. Once it reaches that size its full
// sectors go out and at most 511 bytes remain pending: 4000 bytes followed by 200 write 8 sectors
// and keep 104. A failure is lasting, and later calls answer false.
bool CompoundFileWriter::Append(uint32_t stream, const void* bytes, size_t count)
{
    if (failed_ || file_ == HFILE_ERROR || stream >= entries_.size() || entries_[stream].type != kTypeStream)
        return false;
    Entry& e = entries_[stream];
    const auto* source = static_cast<const uint8_t*>(bytes);
    try {
        e.pending.insert(e.pending.end(), source, source + count);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    e.size += count;
    if (!e.regular && e.size >= kMiniCutoff)
        e.regular = true;
    if (e.regular) {
        const size_t whole = e.pending.size() / 512;
        if (whole > 0) {
            WriteSectors(e, e.pending.data(), whole);
            e.pending.erase(e.pending.begin(), e.pending.begin() + static_cast<long>(whole * 512));
        }
    }
    return !failed_;
}

// Writes a finished block as one chain, padded with zeros to full sectors, and answers its first
// sector. The temporary entry only serves to hold the ends of the chain for WriteSectors.
bool CompoundFileWriter::PutChain(const std::vector<uint8_t>& bytes, uint32_t* first)
{
    Entry holder;
    std::vector<uint8_t> padded(bytes);
    padded.resize((padded.size() + 511) / 512 * 512, 0);
    WriteSectors(holder, padded.data(), padded.size() / 512);
    *first = holder.first;
    return !failed_;
}

// Turns the parent indexes into the left, right and child links of the directory, one sorted tree
// for the children of each storage.
void CompoundFileWriter::BuildTrees()
{
    std::vector<std::vector<uint32_t>> children(entries_.size());
    for (uint32_t i = 1; i < entries_.size(); ++i)
        children[entries_[i].parent].push_back(i);
    for (uint32_t s = 0; s < entries_.size(); ++s) {
        std::vector<uint32_t>& list = children[s];
        if (list.empty())
            continue;
        std::sort(list.begin(), list.end(), [this](uint32_t a, uint32_t b) {
            return CompareNames(entries_[a].name, entries_[b].name) < 0;
        });
        // A balanced tree: every path has the same black nodes when only
        // the deepest level, whose nodes are all leaves, is red.
        int deepest = 0;
        std::function<uint32_t(int, int, int)> build = [&](int low, int high, int depth) -> uint32_t {
            if (low > high)
                return kCompoundNoEntry;
            // Takes the upper middle when the count is even. Four sorted names a, b, c, d give c
            // at the top, b and d below it, and a under b; only a, at depth 2, becomes red.
            const int middle = (low + high + 1) / 2;
            const uint32_t node = list[static_cast<size_t>(middle)];
            entries_[node].left = build(low, middle - 1, depth + 1);
            entries_[node].right = build(middle + 1, high, depth + 1);
            // The field holds the depth for now; the loop after the build replaces it with 0 for
            // red or 1 for black. An only child is at depth 0 and stays black.
            entries_[node].colour = static_cast<uint8_t>(depth);
            deepest = std::max(deepest, depth);
            return node;
        };
        entries_[s].child = build(0, static_cast<int>(list.size()) - 1, 0);
        for (uint32_t node : list)
            entries_[node].colour = (entries_[node].colour == deepest && deepest > 0) ? 0 : 1;
    }
    entries_[0].colour = 1;
}

// The order is fixed by what each part needs: streams and mini stream give the directory its start
// sectors, the FAT can be sized only when those are out, and the header needs the places of them
// all. The writer lets go of the file whatever the result, which is false if any earlier write
// failed.
bool CompoundFileWriter::Close()
{
    if (file_ == HFILE_ERROR)
        return false;
    // Regular streams: the last part sector.
    std::vector<uint8_t> mini;
    std::vector<uint32_t> miniFat;
    for (Entry& e : entries_) {
        if (e.type != kTypeStream)
            continue;
        if (e.regular) {
            if (!e.pending.empty()) {
                // Append has already sent the full sectors, so this only pads up to 512; e.size
                // keeps the true length.
                e.pending.resize(512, 0);
                WriteSectors(e, e.pending.data(), 1);
            }
        } else if (e.size > 0) {
            const auto first = static_cast<uint32_t>(mini.size() / kMiniSectorSize);
            // A stream of 100 bytes takes 2 mini sectors, the last 28 bytes being zeros. This
            // padding keeps mini.size() a multiple of 64, so the division for `first` is exact.
            const size_t sectors = (e.pending.size() + kMiniSectorSize - 1) / kMiniSectorSize;
            mini.insert(mini.end(), e.pending.begin(), e.pending.end());
            mini.resize(mini.size() + (sectors * kMiniSectorSize - e.pending.size()), 0);
            for (size_t i = 0; i < sectors; ++i)
                miniFat.push_back(i + 1 < sectors ? first + static_cast<uint32_t>(i) + 1 : kEndOfChain);
            e.first = first;
        }
        e.pending.clear();
        e.pending.shrink_to_fit();
    }
    Entry& root = entries_[0];
    root.size = mini.size();
    if (!mini.empty())
        PutChain(mini, &root.first);
    uint32_t miniFatStart = kEndOfChain;
    uint32_t miniFatSectors = 0;
    if (!miniFat.empty()) {
        std::vector<uint8_t> bytes(miniFat.size() * 4);
        for (size_t i = 0; i < miniFat.size(); ++i)
            PutLe32(bytes.data() + 4 * i, miniFat[i]);
        // Filling with 0xFF makes the unused entries of the last sector read as kFreeSector.
        bytes.resize((bytes.size() + 511) / 512 * 512, 0xFF);
        miniFatSectors = static_cast<uint32_t>(bytes.size() / 512);
        PutChain(bytes, &miniFatStart);
    }

    // Must come before the directory is laid out, which copies the links and colours set here.
    BuildTrees();
    // A sector holds 4 entries, so 5 entries take 8 slots. The spare slots keep type 0 and get
    // empty links, because a zero link would point at the root.
    std::vector<uint8_t> directory((entries_.size() + 3) / 4 * 4 * kEntryBytes, 0);
    for (size_t i = 0; i < directory.size() / kEntryBytes; ++i) {
        uint8_t* d = directory.data() + i * kEntryBytes;
        PutLe32(d + 68, kCompoundNoEntry);
        PutLe32(d + 72, kCompoundNoEntry);
        PutLe32(d + 76, kCompoundNoEntry);
        if (i >= entries_.size())
            continue;
        const Entry& e = entries_[i];
        for (size_t k = 0; k < e.name.size(); ++k)
            PutLe16(d + 2 * k, static_cast<uint8_t>(e.name[k]));
        PutLe16(d + 64, static_cast<uint32_t>((e.name.size() + 1) * 2));
        d[66] = e.type;
        d[67] = e.colour;
        PutLe32(d + 68, e.left);
        PutLe32(d + 72, e.right);
        PutLe32(d + 76, e.child);
        std::memcpy(d + 80, e.classId, 16);
        const bool hasData = (e.type == kTypeStream || e.type == kTypeRoot) && e.size > 0;
        PutLe32(d + 116, hasData ? e.first : (e.type == kTypeStorage ? 0 : kEndOfChain));
        PutLe32(d + 120, static_cast<uint32_t>(e.size));
    }
    uint32_t directoryStart = kEndOfChain;
    PutChain(directory, &directoryStart);

    // The FAT covers every sector, its own and the DIFAT's included.
    const uint32_t perSector = 128;
    uint32_t fatSectors = 0;
    uint32_t difatSectors = 0;
    // The FAT must also describe its own sectors and the DIFAT's, so the counts are repeated until
    // they settle. With 128 sectors written, the first pass asks for 1 FAT sector, the second
    // counts 129 and asks for 2, and the third counts 130 and still needs 2.
    for (;;) {
        const uint64_t total = fat_.size() + fatSectors + difatSectors;
        const auto needFat = static_cast<uint32_t>((total + perSector - 1) / perSector);
        const uint32_t needDifat = needFat > kHeaderFatSlots ? (needFat - kHeaderFatSlots + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    // These places hold only if the FAT is written next and the DIFAT right after it. Their
    // entries are added to fat_ beforehand, which is why the loops below write directly instead of
    // through PutSector.
    const auto firstFat = static_cast<uint32_t>(fat_.size());
    const uint32_t firstDifat = firstFat + fatSectors;
    for (uint32_t i = 0; i < fatSectors; ++i)
        fat_.push_back(kFatSector);
    for (uint32_t i = 0; i < difatSectors; ++i)
        fat_.push_back(kDifatSector);
    fat_.resize(static_cast<size_t>(fatSectors) * perSector, kFreeSector);
    uint8_t sector[512];
    for (uint32_t i = 0; i < fatSectors && !failed_; ++i) {
        for (uint32_t k = 0; k < perSector; ++k)
            PutLe32(sector + 4 * k, fat_[static_cast<size_t>(i) * perSector + k]);
        if (!WriteExact(file_, sector, 512))
            failed_ = true;
    }
    for (uint32_t d = 0; d < difatSectors && !failed_; ++d) {
        std::memset(sector, 0xFF, sizeof sector);
        for (uint32_t k = 0; k < 127; ++k) {
            // The header lists FAT sectors 0 to 108, so the first DIFAT sector starts with number
            // 109 and the second with 236.
            const uint64_t index = kHeaderFatSlots + static_cast<uint64_t>(d) * 127 + k;
            if (index < fatSectors)
                PutLe32(sector + 4 * k, firstFat + static_cast<uint32_t>(index));
        }
        PutLe32(sector + 508, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
        if (!WriteExact(file_, sector, 512))
            failed_ = true;
    }

    uint8_t header[512];
    std::memset(header, 0, sizeof header);
    std::memcpy(header, kCompoundSignature, 8);
    PutLe16(header + 24, 0x3E);
    PutLe16(header + 26, 3);
    PutLe16(header + 28, 0xFFFE);
    PutLe16(header + 30, 9);
    PutLe16(header + 32, 6);
    PutLe32(header + 44, fatSectors);
    PutLe32(header + 48, directoryStart);
    PutLe32(header + 56, kMiniCutoff);
    PutLe32(header + 60, miniFatStart);
    PutLe32(header + 64, miniFatSectors);
    PutLe32(header + 68, difatSectors > 0 ? firstDifat : kEndOfChain);
    PutLe32(header + 72, difatSectors);
    for (int i = 0; i < kHeaderFatSlots; ++i)
        PutLe32(header + 76 + 4 * i, i < static_cast<int>(fatSectors) ? firstFat + static_cast<uint32_t>(i) : kFreeSector);
    // Written last: until now the file starts with zeros, which Open refuses, so an unfinished
    // file is not taken for a complete one.
    if (SeekFile64(file_, 0, 0) != 0 || !WriteExact(file_, header, sizeof header))
        failed_ = true;
    // A failing close counts as a failed save, since written data may be refused only then. An
    // adopted handle is left open for its owner.
    const bool closed = adopted_ || _lclose(file_) != HFILE_ERROR;
    file_ = HFILE_ERROR;
    adopted_ = false;
    return closed && !failed_;
}
