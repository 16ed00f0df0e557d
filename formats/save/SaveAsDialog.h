// Save As: the name, file type and colour mode of a save, the Save dialog
// that asks for them (its colour-mode box follows the chosen type), the
// options of the type, the conversion to the chosen colour mode and the
// write through SaveImageAs; and the batch save of several entries in one
// type and colour mode.
//
// The image documents reach ShowSaveImageAs as SaveImageAsDialog, their
// file-format call (imagedoc/FileFormatCalls.h), which InstallSaveAs points
// here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MediaFile;
struct ImageDescriptorRecord;

// The Save dialog's child templates and items.
constexpr int16_t kSaveDialogTemplate = 488;
constexpr int16_t kSaveBatchTemplate = 339;
constexpr int16_t kSaveColorModeBox = 451;
constexpr int16_t kSaveExtraItem = 452; // hidden
constexpr int16_t kSaveNewFolderButton = 293;
constexpr unsigned kSaveTitleString = 9103;
constexpr unsigned kSaveBatchTitleString = 9104;
constexpr const char* kBatchSaveName = "IMAGES.TIF";

// Modes of ShowSaveImageAs: 1 the image itself (the document adopts the
// file), 5 a copy of a photo page's picture.
constexpr int kSaveModeImage = 1;
constexpr int kSaveModePhotoPage = 5;

// Saves the image under the command (5004 Save, 5005 Save As). 1 when a
// file was written; 0 when nothing was (cancelled, refused, failed, or
// mode 5).
int ShowSaveImageAs(ImageDescriptorRecord* image, int16_t command, int mode, MediaFile* entry);
// Saves each entry as one file in one type and colour mode (a folder is
// chosen for several, a name for one). 0.
int SaveEntriesAs(MediaFile** entries, int count);
// Photo-page entries of a batch save are drawn by the photo pages: their
// first panel as a new 24-bit image fitted to the request, owned by the
// caller, or null when it cannot be drawn. Without a renderer (or with
// null) photo-page entries are passed over.
struct ImageSizeRequest;
using PhotoPageEntryRenderer = ImageDescriptorRecord* (*)(MediaFile* entry, const ImageSizeRequest* request);
void SetPhotoPageEntryRenderer(PhotoPageEntryRenderer renderer);
// Converts the image to the default colour mode of its own file type; 1
// when it already was in it or was converted, 0 when that failed.
int ConvertImageForFileType(ImageDescriptorRecord* image);

// The Save dialog for the name in `name` (260 characters), which it
// changes to the chosen path; the image may be null (a batch). 1 when a
// name was chosen.
int RunSaveDialog(char* name, ImageDescriptorRecord* image);

// One row of the Save dialog's type list.
struct SaveTypeRow {
    int16_t type;
    unsigned description;
    std::string pattern;
};
// The rows in their order (a photo page's own type first in mode 5).
std::vector<SaveTypeRow> BuildSaveTypeList(int mode);

// The state of the run the Save dialog belongs to, for ShowSaveImageAs's
// callers and tests.
int16_t GetSaveFileType();
uint16_t GetChosenSaveColorMode();
// The screen depth read when a Save dialog opens (bits per pixel of an
// information context on the display).
int GetSaveScreenBits();

// Points the documents' Save As at ShowSaveImageAs.
void InstallSaveAs();
