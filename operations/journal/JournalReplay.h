// The replay of the operations' own journal items: look-up tables and
// filters (categories 1 and 2), transforms (category 3:
// mirrors, the scale-and-rotate record and crops to the selection), clean-up
// (category 7: moire removal) and orientations (category 10: mirrors and
// turns).
#pragma once

// Installs the five replays with the journal (model/JournalReplay.h).
void InstallOperationJournalReplays();
