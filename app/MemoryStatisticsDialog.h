// The memory statistics dialog: the tiled memory's own figures (image
// handles, the record block, pages in memory and in the spill files) and the
// room left on the spill drives, for looking into memory behaviour. No menu
// command opens it.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// The dialog's template is named, not numbered.
constexpr const char* kMemoryStatisticsTemplate = "MEMORYSTATISTICS";
// Text items of the figures, in the order of MemoryStatistics.
constexpr int kMemoryStatisticsFirstItem = 1363;
constexpr int kMemoryStatisticsItemCount = 11;

// The figures the dialog shows; page counts are given in KB (48 KB a page).
struct MemoryStatistics {
    int64_t usedHandles = 0;         // 1363
    int64_t freeHandles = 0;         // 1364
    int64_t freeRecordBlockBytes = 0;// 1365
    int64_t pageRecordsKB = 0;       // 1366
    int64_t stagedResidentKB = 0;    // 1367
    int64_t residentKB = 0;          // 1368
    int64_t spillDrives = 0;         // 1369
    int64_t firstSpillNextKB = 0;    // 1370
    int64_t secondSpillNextKB = 0;   // 1371
    int64_t firstDriveFreeBytes = 0; // 1372
    int64_t secondDriveFreeBytes = 0;// 1373: 0 without a second drive

    // Item i (0 .. 10) of the list above.
    int64_t Figure(int index) const;
};

// The figures as the tiled memory reports them now.
MemoryStatistics ReadMemoryStatistics();

// Runs the dialog modally over the engine's owner window, which is disabled
// with the modeless windows while it is up; any command ends it. Answers
// IDOK, or -1 when it could not be made.
INT_PTR RunMemoryStatisticsDialog();
