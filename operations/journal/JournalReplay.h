// The replay of the operations' own journal items: transforms (category 3:
// the scale-and-rotate record, and crops to the selection) and orientations
// (category 10: mirrors and turns).
#pragma once

// Installs both replays with the journal (model/JournalReplay.h).
void InstallOperationJournalReplays();
