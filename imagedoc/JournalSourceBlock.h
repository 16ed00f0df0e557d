// The description of a journal's source file as it is stored: 1313 bytes,
// little-endian, in the journal document and in journal files.
//
//   0    260  path, zero-terminated
//   260  4    size in bytes
//   264  4    last-write time, seconds since 1 January 1970
//   268  12   Photo CD disc identity (file type 20), else 0
//   280  1    0
//   281  2    file-type code
//   283  4    format options
//   287  2    extra-data flag (0)
//   289  1024 extra data (0)
#pragma once

#include <cstdint>

struct JournalSourceInfo;

constexpr int kJournalSourceBlockSize = 1313;

void StoreJournalSourceBlock(const JournalSourceInfo& info, uint8_t block[kJournalSourceBlockSize]);
// The path is cut at its first zero (the last byte always ends it).
void LoadJournalSourceBlock(const uint8_t block[kJournalSourceBlockSize], JournalSourceInfo* info);
