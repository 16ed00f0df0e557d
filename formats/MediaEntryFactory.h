// The entry factory: what kind of media entry a path becomes. The Open
// dialog, File Open and the documents that name files by path all make their
// entries here, and own (and delete) what they get.
//
// Each kind is asked in a fixed order whether the file is its own
// (IdentifyFile); the first that says yes makes the entry. Catalogs, sounds
// movies and journals live above this folder, so their subsystems install
// how their entries are made (SetMediaEntryMakers); until they do, such a
// file is taken by its extension when it opens for reading.
#pragma once

#include <cstdint>

class MediaFile;

// The application's own answer for a path, asked before anything else; an
// entry it gives is taken as it is.
using MediaEntryLookup = MediaFile* (*)(const char* path);
// Installs the application's look-up; null removes it.
void SetMediaEntryLookup(MediaEntryLookup lookup);

// Makes an entry of one kind for a path, or null when the file is not of
// that kind (the maker deletes what it tried).
using MediaEntryMaker = MediaFile* (*)(const char* path);
struct MediaEntryMakers {
    MediaEntryMaker catalog = nullptr;
    MediaEntryMaker sound = nullptr;
    MediaEntryMaker movie = nullptr;
    // Journal files (.jnl), whose entries the image documents make.
    MediaEntryMaker journal = nullptr;
};
// Installs the makers of the kinds above this folder; a null slot takes the
// extension rule back.
void SetMediaEntryMakers(const MediaEntryMakers& makers);

// A new entry for the file, of the first kind that accepts it, tried in
// this order:
//   1. the application's look-up;
//   2. a companion file (its extension's second character is '!'): none;
//   3. a listed image extension (.bmp .ct .eps .dcs .fpx .gif .jpg .pcd
//      .pct .pcx .pnt .psd .tga .tif): an image entry;
//   4. a journal (.jnl), then a photo page, then a catalog (all left out
//      when choosing a file for an existing entry, which must stay a
//      picture);
//   5. a sound, then a movie, then a slide show (.shw);
//   6. an image entry, unless step 3 already tried one.
// Null when none accepts it, for an empty path, and for a missing file.
MediaFile* CreateMediaEntryForPath(const char* path);
// The same for the Open dialog run for an existing entry (entryMode true).
MediaFile* CreateMediaEntryForPath(const char* path, bool entryMode);

