// The information dialogs of a collection: the properties of one entry
// (its file facts and the three texts the catalog keeps for it) and of the
// whole collection (its description and sound annotation), and adding an
// entry with a note to a collection the user picks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

class MediaFile;

// Templates by entry kind: photo pages, images, all others.
constexpr int16_t kPhotoPagePropertiesTemplate = 397;
constexpr int16_t kImagePropertiesTemplate = 381;
constexpr int16_t kEntryPropertiesTemplate = 398;
constexpr int16_t kCollectionPropertiesTemplate = 380;
constexpr int16_t kAddToCollectionTemplate = 379;

// Items.
constexpr int16_t kPropertyFileType = 403;
constexpr int16_t kPropertyPath = 404;
constexpr int16_t kPropertySize = 405;
constexpr int16_t kPropertyDate = 406;
constexpr int16_t kPropertyTime = 407;
constexpr int16_t kPropertyColourKind = 408;
constexpr int16_t kPropertyWidth = 409;
constexpr int16_t kPropertyHeight = 410;
constexpr int16_t kPropertyResolution = 411;
constexpr int16_t kPropertyFirstText = 415;
constexpr int16_t kPropertySecondLine = 416;
constexpr int16_t kPropertyNote = 417;
constexpr int16_t kPropertyPlaySound = 1139;
constexpr int16_t kPropertyRecordSound = 1140;
constexpr int16_t kAddToCollectionNote = 4096;

constexpr UINT kStringTrueColour = 8701;
constexpr UINT kStringPaletteColour = 8703;
constexpr UINT kStringGreyColour = 8704;
constexpr UINT kStringOtherColour = 8706;

// The template of an entry kind.
int16_t EntryPropertiesTemplate(int32_t kind);
// "%d bytes" up to 1023 bytes, "%6.2f KB" up to 1048575, "%6.2f MB" above.
std::string EntrySizeText(uint32_t size);
// The date text split at its first blank; without one both are the whole.
void SplitDateText(const std::string& text, std::string* date, std::string* time);
// The colour-kind string of an image's depth and colour type.
UINT ColourKindString(int bitsPerPixel, int colorType);
// The file-type name string of the image information.
UINT PropertyFileTypeString(int fileType);

// Lets the user choose a collection file and adds the entry to it with the
// note typed beside the file list; 1 when added.
int AddEntryToChosenCatalog(MediaFile* entry);
