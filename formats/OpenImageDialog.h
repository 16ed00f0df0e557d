// The image Open dialog: a list of file types, a thumbnail preview of the
// selected file, and a media entry of the right kind for the chosen path.
//
// The documents and the application reach it as ChooseImageFile()
// (imagedoc/FileFormatCalls.h), which InstallImageEntries points here.
//
//   std::unique_ptr<MediaFile> entry(ChooseImageFile());
//   if (entry) ... open it
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

class MediaFile;
class ImageEntry;

// Items of the dialog's template.
constexpr int kOpenPreviewId = 13579; // also the id of the preview timer
constexpr int kOpenMakePreviewId = 13580;
constexpr int kOpenExtraItemFirstId = 13591;
constexpr int kOpenExtraItemSecondId = 13592;
// "No kind of entry accepts the file."
constexpr UINT kOpenUnknownFileString = 7031;

// Runs the dialog in the working folder; a new entry for the chosen file,
// the caller's to delete, or null when cancelled or no kind accepts the
// file (which is said in a message box).
MediaFile* ShowImageOpenDialog();
// Runs the dialog for an existing entry, which must stay a picture: no
// albums, collections, movies or sounds are listed. On a choice the entry
// takes the new file's name and properties; 1, or 0 when cancelled.
int ChooseImageFileForEntry(ImageEntry* entry);

// One row of the type list.
struct OpenTypeRow {
    int16_t type;
    UINT description;
    std::string pattern;
};
// The rows of the Open dialog, in order (entry mode leaves out albums,
// collections, movies and sounds), ending with every file (-1), every
// media type (-3) and every listed type (-2).
std::vector<OpenTypeRow> BuildOpenTypeList(bool entryMode);
// The filter text of the rows: descriptions cut to 63 characters.
std::string BuildOpenFilterText(const std::vector<OpenTypeRow>& rows);
// The type the next dialog starts on (initially -2, every listed type).
int16_t GetRememberedOpenType();
void SetRememberedOpenType(int16_t type);

// The file name within a path: after the last '/' or '\\', or after a
// leading drive ("C:name"); a colon elsewhere belongs to the name. The
// start of the text when there is no folder part.
const char* FindFileNamePart(const char* path);

// The preview square within a control's client rectangle: the longer side
// cut to the shorter (half the difference, rounded up, on the left or top),
// then shrunk by 2 on every side.
RECT GetPreviewRect(const RECT& client);
