// Shared fixture of the tiled-memory tests: a temporary spill folder, a file
// layer that counts and can fail transfers, and helpers to look at pages.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmManager.h"
#include "platform/testsupport/TempFolder.h"

// Spill files in real folders, with counters and switchable failures.
class TestSpillFiles : public TmmSpillFiles {
public:
    TestSpillFiles(const std::vector<std::string>& folders)
    {
        std::vector<uint32_t> reserves(folders.size(), 0);
        real_ = std::make_unique<TmmFolderSpillFiles>(folders.data(), reserves.data(),
                                                      static_cast<int>(folders.size()), "spill.tmp");
    }
    int Count() const override { return real_->Count(); }
    HFILE Open(int index) override
    {
        if (failOpen)
            return HFILE_ERROR;
        HFILE file = real_->Open(index);
        if (file != HFILE_ERROR)
            indexOf[file] = index;
        return file;
    }
    int64_t Seek(HFILE file, int64_t offset) override
    {
        position[file] = offset;
        return real_->Seek(file, offset);
    }
    uint32_t Read(HFILE file, void* buffer, uint32_t bytes) override
    {
        ++reads;
        if (failReads) {
            // A read that stops half-way, leaving part of the buffer changed.
            uint32_t got = real_->Read(file, buffer, bytes / 2);
            return got;
        }
        return real_->Read(file, buffer, bytes);
    }
    uint32_t Write(HFILE file, const void* buffer, uint32_t bytes) override
    {
        if (writeQuota == 0) {
            ++failedWrites;
            // The disk takes part of the page and then is full.
            return real_->Write(file, buffer, bytes / 3);
        }
        if (writeQuota > 0)
            --writeQuota;
        if (bytes == kTmmPageSize) {
            ++pageWrites;
            ++writesAt[{indexOf[file], position[file]}];
        }
        return real_->Write(file, buffer, bytes);
    }
    bool Extend(HFILE file, int64_t length) override
    {
        if (writeQuota == 0) {
            ++failedWrites; // the disk cannot take the space
            return false;
        }
        return real_->Extend(file, length);
    }
    int Close(HFILE file) override { return real_->Close(file); }
    void Delete(int index) override { real_->Delete(index); }
    uint32_t FreeKB(int) override { return freeKB; }
    const std::string& Path(int index) const { return real_->Path(index); }

    // Reads one page's bytes from slot `slot` (1-based) of file `index`.
    std::vector<uint8_t> SlotBytes(int index, int slot) const
    {
        std::vector<uint8_t> bytes(kTmmPageSize, 0);
        int fd = ::open(Path(index).c_str(), O_RDONLY);
        if (fd >= 0) {
            ssize_t got = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(slot - 1) * kTmmPageSize);
            if (got != static_cast<ssize_t>(bytes.size()))
                bytes.clear();
            ::close(fd);
        } else {
            bytes.clear();
        }
        return bytes;
    }

    bool failOpen = false;
    bool failReads = false;
    int writeQuota = -1; // page writes still allowed; -1 unlimited
    uint32_t freeKB = 1u << 30;
    int reads = 0;
    int pageWrites = 0;
    int failedWrites = 0;
    std::map<std::pair<int, int64_t>, int> writesAt;

private:
    std::unique_ptr<TmmFolderSpillFiles> real_;
    std::map<HFILE, int> indexOf;
    std::map<HFILE, int64_t> position;
};

class TmmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.Made());
        dir_ = temp_.Root();
        std::filesystem::create_directories(dir_ + "/a");
        std::filesystem::create_directories(dir_ + "/b");
        files_ = std::make_unique<TestSpillFiles>(std::vector<std::string>{dir_ + "/a", dir_ + "/b"});
    }
    void TearDown() override
    {
        TmmClose();
        TmmSetSpillFiles(nullptr);
        *TmmGetStatusBlock() = TmmStatusBlock{};
        TmmFailAllocationsAfterForTests(-1);
    }
    // Starts the manager with `limit` resident pages and the given spill
    // capacities of the two files.
    void Start(uint16_t limit, uint16_t capacity0 = 4, uint16_t capacity1 = 4, bool spill = true)
    {
        TmmStatusBlock* status = TmmGetStatusBlock();
        *status = TmmStatusBlock{};
        status->residentPageLimit = limit;
        status->spillCapacity[0] = capacity0;
        status->spillCapacity[1] = capacity1;
        TmmSetSpillFiles(spill ? files_.get() : nullptr);
        ASSERT_EQ(TmmInit(), kTmmOk);
    }
    static void TmmFailAllocationsAfterForTests(int n);
    // Starts the tiled memory as the engine does, with its region buffers:
    // `memoryPages` resident pages and `spillPages` in the first spill file.
    // Stopped with StopTiledMemoryWithRegions.
    void StartEngineMemory(uint32_t memoryPages, uint32_t spillPages);

    static TmmPageRecord& PageRecord(int16_t page) { return g_tmm.pages[static_cast<size_t>(page)]; }
    static int16_t Entry(int16_t handle, int index) { return TmmGetImageRecord(handle)->Entries()[index]; }
    // Asserts that the status-block checks find nothing wrong.
    static void ExpectConsistent()
    {
        const uint32_t before = TmmInternalErrorCount();
        TmmGetStatusBlock();
        EXPECT_EQ(TmmInternalErrorCount(), before);
        EXPECT_EQ(TmmInternalErrorCount(), 0u);
    }

    vl::test::TempFolder temp_{"vl-tmm-"};
    std::string dir_;
    std::unique_ptr<TestSpillFiles> files_;
};

#include "imaging/tmm/TmmMemory.h"
inline void TmmTest::TmmFailAllocationsAfterForTests(int n) { TmmFailAllocationsAfter(n); }

// Start and stop as the engine does them, for tests that use region
// buffers: the tiled memory first, then the region buffers' work area above
// it; stopping goes the other way.
inline int16_t StartTiledMemoryWithRegions(const TiledMemorySettings& settings)
{
    const int16_t status = StartTiledMemory(settings);
    return status < 0 ? status : PrepareRegionWorkArea();
}
inline void StopTiledMemoryWithRegions()
{
    ReleaseRegionWorkArea();
    StopTiledMemory();
}
inline void TmmTest::StartEngineMemory(uint32_t memoryPages, uint32_t spillPages)
{
    *TmmGetStatusBlock() = TmmStatusBlock{};
    TiledMemorySettings settings;
    settings.maxMemoryKB = memoryPages * kTmmPageKB;
    settings.spillFileKB[0] = spillPages * kTmmPageKB;
    settings.spillFiles = files_.get();
    ASSERT_EQ(StartTiledMemoryWithRegions(settings), kTmmOk);
}
