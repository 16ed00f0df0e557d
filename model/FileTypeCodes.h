// File-type codes: the 16-bit code an image record and every image entry
// carry for the format of their file. The codec frame chooses the reader
// and the writer by it (formats/codec/CodecFrame.h).
#pragma once

#include <cstdint>

constexpr int16_t kFileTypeTiff = 0;
constexpr int16_t kFileTypeImg = 1;  // recognised by name only, no codec
constexpr int16_t kFileTypePcx = 2;
constexpr int16_t kFileTypeEps = 3;
constexpr int16_t kFileTypePict = 4;
constexpr int16_t kFileTypePnt = 5; // recognised by name only, no codec
constexpr int16_t kFileTypeGif = 6;
constexpr int16_t kFileTypeBmp = 7;
constexpr int16_t kFileTypeXwd = 8; // recognised by name only, no codec
constexpr int16_t kFileTypeDcs = 9;
constexpr int16_t kFileTypeCt = 10; // recognised by name only, no codec
constexpr int16_t kFileTypeJpeg = 11;
constexpr int16_t kFileTypePictSecondWriter = 12; // written only, by a PICT writer of its own
constexpr int16_t kFileTypeTiffThumbnail = 13;    // read only
// Codes that write PICT; the image's code becomes 4 when it is saved.
constexpr int16_t kFileTypePictAliasFirst = 14;
constexpr int16_t kFileTypePictAliasLast = 17;
constexpr int16_t kFileTypePictAlias19 = 19;
constexpr int16_t kFileTypePhotoCd = 20; // read only
constexpr int16_t kFileTypePsd = 24;
constexpr int16_t kFileTypeBmpWallpaper = 25; // written only, as BMP
constexpr int16_t kFileTypeTga = 26;          // recognised by name only, no codec
constexpr int16_t kFileTypeNoCodec27 = 27;
constexpr int16_t kFileTypeFlashPix = 28;
constexpr int16_t kFileTypePlugin = 203; // a format a format plug-in claims
// The file-type code of a file that is not identified.
constexpr int16_t kFileTypeUnknown = static_cast<int16_t>(0x8000);

