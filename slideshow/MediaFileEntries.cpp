#include "slideshow/MediaFileEntries.h"

MovieFileEntry::MovieFileEntry() { SetKind(kEntryKindMovie); }
MovieFileEntry::MovieFileEntry(const char* path) : MovieFileEntry() { SetFileName(path); }
int MovieFileEntry::IdentifyFile() { return 0; }

SoundFileEntry::SoundFileEntry() { SetKind(kEntryKindSound); }
SoundFileEntry::SoundFileEntry(const char* path) : SoundFileEntry() { SetFileName(path); }
int SoundFileEntry::IdentifyFile() { return 0; }
