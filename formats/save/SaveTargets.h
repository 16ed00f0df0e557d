// The files of one save: SaveImageAs writes an image under a path in a
// file type through the codec frame and looks after everything around the
// writer. It refuses a target it cannot write, moves an existing target
// aside until the new file is complete, makes the extra files of EPS and
// DCS output (the preview and the four colour plates), joins the preview
// into a DOS EPS file behind its 30-byte header, and when the write fails
// deletes what it made and puts the old file back.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

struct ImageDescriptorRecord;

// The backup of a replaced file: "imgw0000.tmp" .. "imgw9999.tmp" in the
// target's folder, the first name no file has.
constexpr int kSaveBackupNameLimit = 10000;

// The DOS EPS header: magic, PostScript start and length, metafile start
// and length, preview start and length, checksum.
constexpr size_t kDosEpsHeaderSize = 30;
constexpr uint32_t kDosEpsMagic = 0xC6D3D0C5u; // C5 D0 D3 C6 in the file

// Writes the image as `fileType` under `path` (its extension made "EPS" or
// "DCS" for those types). 1 when the file was written: the image takes the
// path and type and is no longer changed or untitled. 0 when it was not:
// the failure has been reported (-7069 target not writable, -7003 write
// failed, -6015 DCS of an image below 24 bits; nothing for a cancel) and
// the image keeps its name, type, options and changed flag. The command is
// not used.
int SaveImageAs(ImageDescriptorRecord* image, int16_t fileType, const char* path, int16_t command);

// The extra files an EPS or DCS writer writes while a save runs; 
// HFILE_ERROR when the save has none.
HFILE GetSavePreviewFile();
// Plate 0 cyan, 1 magenta, 2 yellow, 3 black.
HFILE GetSavePlateFile(int plate);
