// The entry factory: what kind of media entry a path becomes. The Open
// dialog, File Open and the documents that name files by path all make their
// entries here, and own (and delete) what they get.
//
// Until the format readers identify files by their contents, the kind comes
// from the extension, and a file is accepted when it opens for reading.
#pragma once

#include <cstdint>

class MediaFile;

// The application's own answer for a path, asked before anything else; an
// entry it gives is taken as it is.
using MediaEntryLookup = MediaFile* (*)(const char* path);
// Installs the application's look-up; null removes it.
void SetMediaEntryLookup(MediaEntryLookup lookup);

// A new entry for the file, of the first kind that accepts it; null for a
// companion file (its extension's second character is '!'), for a file that
// does not open, and for an empty path.
MediaFile* CreateMediaEntryForPath(const char* path);

