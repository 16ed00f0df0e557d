// The file layer under the spill files of the tiled memory. Every byte the
// tiled memory moves to or from disk goes through this interface, so the
// spill files can live in configured folders, or in a layer a test makes
// fail (disk full, short reads) on purpose.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

class TmmSpillFiles {
public:
    virtual ~TmmSpillFiles() = default;
    // Number of configured spill folders, 0 .. 4.
    virtual int Count() const = 0;
    // Creates spill file `index` afresh and opens it for reading and
    // writing; HFILE_ERROR on failure.
    virtual HFILE Open(int index) = 0;
    // Moves the file position to `offset` from the start; the new position,
    // or -1 on failure. Seeking past the end is allowed.
    virtual int64_t Seek(HFILE file, int64_t offset) = 0;
    // Bytes read or written at the current position (fewer on a short
    // transfer, 0 on failure).
    virtual uint32_t Read(HFILE file, void* buffer, uint32_t bytes) = 0;
    virtual uint32_t Write(HFILE file, const void* buffer, uint32_t bytes) = 0;
    // Makes the file at least `length` bytes long with the disk space of the
    // whole length taken, so that later writes up to it cannot find the
    // disk full; false when the space cannot be had. The file position is
    // left undefined. This default writes the last byte, which takes the
    // space only where the file system has no sparse files.
    virtual bool Extend(HFILE file, int64_t length);
    // 0 on success.
    virtual int Close(HFILE file) = 0;
    virtual void Delete(int index) = 0;
    // KB free on the file system of spill folder `index` beyond its reserve;
    // 0 when the folder cannot be asked or the reserve is not smaller.
    virtual uint32_t FreeKB(int index) = 0;
};

// Spill files in up to four folders, one file of the given name in each.
class TmmFolderSpillFiles final : public TmmSpillFiles {
public:
    // `folders` and `reserveKB` have `count` entries (at most 4).
    TmmFolderSpillFiles(const std::string* folders, const uint32_t* reserveKB, int count,
                        const std::string& fileName);
    int Count() const override { return count_; }
    HFILE Open(int index) override;
    int64_t Seek(HFILE file, int64_t offset) override;
    uint32_t Read(HFILE file, void* buffer, uint32_t bytes) override;
    uint32_t Write(HFILE file, const void* buffer, uint32_t bytes) override;
    bool Extend(HFILE file, int64_t length) override;
    int Close(HFILE file) override;
    void Delete(int index) override;
    uint32_t FreeKB(int index) override;
    // Full path of spill file `index`.
    const std::string& Path(int index) const { return paths_[index]; }

private:
    int count_ = 0;
    std::string folders_[4];
    std::string paths_[4];
    uint32_t reserveKB_[4] = {0, 0, 0, 0};
};
