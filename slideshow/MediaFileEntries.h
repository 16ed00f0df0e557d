// The entries of movie and sound files (kinds 12 and 13), as the file
// layer's entry factory and the catalogs make them. Any file the movie-file
// library opens is a movie, whatever its name; a sound is such a file named
// ".wav" (any case). A movie's thumbnail is its first frame reduced to at
// most 96 pixels on the longer side; a sound has none. Both draw and print
// the icon of their kind when they have no thumbnail.
#pragma once

#include "model/MediaFile.h"

constexpr int kMovieIconBitmap = 16000;
constexpr int kSoundIconBitmap = 16001;
// The side of the icon bitmaps, and of the largest printed icon.
constexpr int kMediaIconSide = 64;
// The longer side of a movie thumbnail.
constexpr int kMovieThumbnailSide = 96;

class MovieFileEntry : public MediaFile {
public:
    MovieFileEntry();
    explicit MovieFileEntry(const char* path);
    ~MovieFileEntry() override = default;
    // 1 when the movie-file library opens the file.
    int IdentifyFile() override;
    // The icon of the kind stretched over the whole rectangle, which stays
    // as it is; nothing when the bitmap does not load.
    void DrawEntryPlaceholder(ImageWindowRecord* display, RECT* rect) override;
    // The first frame's thumbnail: rows top-down, 3 bytes a pixel (red,
    // green, blue), depth 24, in a moveable block the caller frees; null
    // for a ".wav" file, without the library, and on any failure.
    HGLOBAL GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth) override;
    // Prints the entry into a cell on the printer: the thumbnail fitted into
    // the cell at its top-left corner, or else the icon (64 units in cells
    // at least 64 wide, else 32), centred.
    virtual void PrintCell(const RECT& cell);
    // A sheet's box prints as a cell: the movie's first frame, else the icon.
    void PrintEntryInBox(const RECT& box, int build) override;
};

class SoundFileEntry : public MovieFileEntry {
public:
    SoundFileEntry();
    explicit SoundFileEntry(const char* path);
    ~SoundFileEntry() override = default;
    // 1 when the file is named ".wav" (any case) and the library opens it.
    int IdentifyFile() override;
};

// The point-sampled thumbnail of a packed bottom-up DIB of 8 (colour
// table), 16 (5-5-5) or 24 bits: null for other depths, for a DIB whose
// sizes do not hold together, or when memory is short.
HGLOBAL MakeFrameThumbnail(const void* dib, size_t dibBytes, int16_t* width, int16_t* rowBytes, int16_t* height,
                           int16_t* depth);

// How cells reach the page: the print engine's thumbnail and bitmap
// printing (model/PrintingCalls.h) unless a test installs its own.
struct MoviePrintCalls {
    // The fitted thumbnail with its top-left corner at (x, y).
    void (*printThumbnail)(const FittedThumbnailInfo& thumbnail, int x, int y) = nullptr;
    // Bitmap `id` of the resource library at (x, y), reduced by `divisor`.
    void (*printBitmapResource)(int id, int x, int y, int divisor) = nullptr;
};
void SetMoviePrintCalls(const MoviePrintCalls* calls);

// The factory's makers: an entry of the kind when the file is one, else null.
MediaFile* MakeSoundEntryForPath(const char* path);
MediaFile* MakeMovieEntryForPath(const char* path);
