// Structured storage ("compound files"): a small file system inside one
// file, as FlashPix images and the property sets of documents use it.
//
//   header (512 bytes)   signature D0 CF 11 E0 A1 B1 1A E1, version, byte
//                        order FFFE, sector shift 9 (512-byte sectors; 12
//                        for 4096 in version 4), mini sector shift 6, the
//                        FAT sector count, the first directory, mini FAT
//                        and DIFAT sectors, the first 109 FAT sector numbers
//   sectors              sector n lies at (n + 1) x sector size
//   FAT                  one 32-bit word a sector: the next sector of its
//                        chain, or FFFFFFFE end of chain, FFFFFFFD a FAT
//                        sector, FFFFFFFC a DIFAT sector, FFFFFFFF free
//   directory            128-byte entries: UTF-16 name (at most 31
//                        characters), its byte length with the terminator,
//                        type (1 storage, 2 stream, 5 root), colour, left
//                        and right sibling and child entry, class id, start
//                        sector, size; each storage's children form a
//                        red-black tree ordered by name length, then by the
//                        upper-cased names
//   mini stream          streams under 4096 bytes lie in 64-byte mini
//                        sectors inside the root entry's stream, chained
//                        by the mini FAT
//
// The reader trusts nothing in the file: every sector number, chain and
// size is checked against the file's length; a chain that loops or runs
// out of the file, a stream longer than its chain or a malformed directory
// makes Open answer -6015 or the stream unreadable.
//
// The writer streams: a stream is held in memory only until it reaches
// 4096 bytes, then its sectors go to the file as they fill; the directory,
// the mini stream and the FAT are written by Close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

constexpr uint32_t kCompoundNoEntry = 0xFFFFFFFFu;
constexpr uint64_t kCompoundCopyLimit = 8u << 20;

class CompoundFileReader {
public:
    // Reads the header, the FAT, the directory and the mini FAT of the
    // open file (kept open by the caller): 0, -6015 for anything malformed
    // or -7001 without memory.
    int16_t Open(HFILE file);

    // The entry of the storage's child of that name (compared without
    // regard to ASCII case), or kCompoundNoEntry. The root is entry 0.
    uint32_t Find(uint32_t storage, const std::string& name) const;
    // Follows a path of names from the root.
    uint32_t FindPath(const std::vector<std::string>& names) const;
    bool IsStream(uint32_t entry) const;
    bool IsStorage(uint32_t entry) const;
    uint64_t StreamSize(uint32_t entry) const;
    // The 16 class-id bytes of an entry (zeros for a bad entry).
    const uint8_t* ClassId(uint32_t entry) const;
    size_t EntryCount() const { return entries_.size(); }

    // Reads `count` bytes at `offset` of the stream: false when they lie
    // beyond its size or the file cannot give them.
    bool Read(uint32_t entry, uint64_t offset, void* out, size_t count);
    // The whole stream when it is at most `limit` bytes long.
    bool ReadAll(uint32_t entry, std::vector<uint8_t>* out, size_t limit);

private:
    struct Entry {
        std::string name; // the UTF-16 name narrowed (characters above 255 as '?')
        uint8_t type = 0;
        uint32_t left = kCompoundNoEntry;
        uint32_t right = kCompoundNoEntry;
        uint32_t child = kCompoundNoEntry;
        uint8_t classId[16] = {};
        uint32_t start = 0;
        uint64_t size = 0;
    };
    bool Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit, std::vector<uint32_t>* out) const;
    bool ReadSector(uint32_t sector, uint8_t* out);
    // `count` bytes at `at` of the file: from the copy when there is one.
    bool ReadAt(uint64_t at, void* out, size_t count);
    bool StreamChain(uint32_t entry, const std::vector<uint32_t>** chain);

    HFILE file_ = HFILE_ERROR;
    // A file of at most kCompoundCopyLimit bytes is read once, whole, and
    // its sectors taken from the copy rather than a read each.
    std::shared_ptr<uint8_t[]> copy_; // not zero-filled: the read fills it
    uint64_t copySize_ = 0;
    uint32_t sectorSize_ = 512;
    uint64_t sectorCount_ = 0;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint32_t> miniStream_; // sectors of the root's stream
    uint64_t miniStreamSize_ = 0;
    std::vector<Entry> entries_;
    std::map<uint32_t, std::vector<uint32_t>> chains_;
};

class CompoundFileWriter {
public:
    CompoundFileWriter() = default;
    ~CompoundFileWriter();
    CompoundFileWriter(const CompoundFileWriter&) = delete;
    CompoundFileWriter& operator=(const CompoundFileWriter&) = delete;

    // Creates (or empties) the file; false when it cannot be made.
    bool Create(const char* path);
    // Writes into an open file instead, emptied first (a save's temporary
    // file); the file stays its owner's: Close and Abandon leave it open.
    bool Adopt(HFILE file);
    // New entries under a storage (0 is the root); names are ASCII of at
    // most 31 characters. The entry's number, or kCompoundNoEntry.
    uint32_t AddStorage(uint32_t parent, const std::string& name);
    uint32_t AddStream(uint32_t parent, const std::string& name);
    void SetClassId(uint32_t entry, const uint8_t classId[16]);
    // Appends to a stream; false once anything has failed.
    bool Append(uint32_t stream, const void* bytes, size_t count);
    uint64_t StreamSize(uint32_t stream) const;
    // Writes the rest and closes the file: true when everything was written.
    bool Close();
    // Closes without finishing (the file is left as it is).
    void Abandon();

private:
    struct Entry {
        std::string name;
        uint8_t type = 0;
        uint32_t parent = 0;
        uint8_t classId[16] = {};
        std::vector<uint8_t> pending; // bytes not yet in a sector of the file
        bool regular = false;         // its sectors are in the file
        uint32_t first = 0xFFFFFFFEu;
        uint32_t last = 0xFFFFFFFEu;
        uint64_t size = 0;
        // Written by Close.
        uint32_t left = kCompoundNoEntry, right = kCompoundNoEntry, child = kCompoundNoEntry;
        uint8_t colour = 1;
    };
    uint32_t Add(uint32_t parent, const std::string& name, uint8_t type);
    bool WriteSectors(Entry& e, const uint8_t* bytes, size_t sectors);
    uint32_t PutSector(const uint8_t* bytes);
    bool PutChain(const std::vector<uint8_t>& bytes, uint32_t* first);
    void BuildTrees();

    bool Start();

    HFILE file_ = HFILE_ERROR;
    bool adopted_ = false;
    bool failed_ = false;
    std::vector<Entry> entries_;
    std::vector<uint32_t> fat_;
};
