// Photo CD image packs and overview packs, read from their public layout.
//
// Image pack ("IMGnnnn.PCD"):
//   0x48           rotation code of the picture in its low two bits
//                  (0 upright, 1, 2, 3: turned by that many quarter turns
//                  counter-clockwise when shown)
//   2048           "PCD_IPI"
//   0xE02          attributes; the rotation code again in the low two bits,
//                  which wins over the one at 0x48 when it is not 0
//   8192           Base/16  192 x 128
//   47104          Base/4   384 x 256
//   196608         Base     768 x 512
// Each size is PhotoYCC 4:2:0 in planes interleaved by row pairs: two luma
// rows of `width` bytes, then a C1 row and a C2 row of width / 2 bytes each.
// The larger sizes (4Base, 16Base) are coded residuals and are not read.
//
// Overview pack ("OVERVIEW.PCD"):
//   0              "PCD_OPA"
//   10             image count, 16 bits big-endian
//   12 + n - 1     rotation code of image n (low two bits), while below 10240
//   10240          the images, each a Base/16 picture in the layout above,
//                  one after the other
//
// Disc information ("INFO.PCD"): the 12-byte disc identity at offset 10.
//
// A size is there only when the file holds all of it; a file that ends
// inside a size is refused as a whole. Colours: PhotoYCC goes to RGB with
// the PhotoYCC matrix (chroma offsets 156 and 137) into 0..350 and then
// through a 351-entry tone table into 0..255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

// Resolution indices of a pack; 0 is a size below Base/16 that no pack of
// ours holds.
constexpr int kPhotoCdIndexBelowBase16 = 0;
constexpr int kPhotoCdIndexBase16 = 1;
constexpr int kPhotoCdIndexBase4 = 2;
constexpr int kPhotoCdIndexBase = 3;
constexpr int kPhotoCdIndex4Base = 4;
constexpr int kPhotoCdIndex16Base = 5;

constexpr int kPhotoCdToneEntries = 351;
constexpr int kPhotoCdDiscIdBytes = 12;
constexpr int64_t kPhotoCdDiscIdOffset = 10;

struct PhotoCdSize {
    int width;
    int height;
    int64_t offset;
};

// The stored size of a resolution index, or null for one no pack of ours holds.
const PhotoCdSize* PhotoCdSizeOf(int index);
// The bytes one picture of that size takes.
int64_t PhotoCdPictureBytes(int width, int height);

// The default tone table: identity to 29, close to identity to about 200,
// then compressing the highlights up to 255 at 344.
const uint8_t* PhotoCdToneTable();

// The PhotoYCC matrix into 0..350 (no tone table), for one sample.
void PhotoCdYccToLinear(int y, int c1, int c2, int rgb[3]);

// One picture's planes: width x height luma, (width / 2) x (height / 2) of
// each chroma.
struct PhotoCdPlanes {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> c1;
    std::vector<uint8_t> c2;
};

// Turns the planes into R, G, B top-down rows (width x 3 bytes each)
// through the tone table.
void PhotoCdPlanesToRgb(const PhotoCdPlanes& planes, const uint8_t* tone, uint8_t* rgb);

// Turns a top-down RGB picture by `rotation` quarter turns counter-clockwise.
std::vector<uint8_t> RotatePhotoCdRgb(const uint8_t* rgb, int width, int height, int rotation, int* outWidth,
                                      int* outHeight);

class PhotoCdPack {
public:
    PhotoCdPack() = default;
    ~PhotoCdPack();
    PhotoCdPack(const PhotoCdPack&) = delete;
    PhotoCdPack& operator=(const PhotoCdPack&) = delete;

    // Opens an image pack (an overview pack when `overview`) by path or on
    // an open file (which the pack does not close). 0, or -6015 when the
    // file is no such pack or ends inside one of its sizes.
    int16_t Open(const char* path, bool overview);
    int16_t Attach(HFILE file, bool overview);
    void Close();

    bool IsOverview() const { return overview_; }
    // Bit i set when resolution index i is there.
    uint32_t ResolutionMask() const { return mask_; }
    // The stored rotation code of the pack (or of the overview's selected image).
    int StoredRotation() const { return rotation_; }
    int ImageCount() const { return imageCount_; }

    // Overview only: selects image `number` (1-based); false when it is none.
    bool SelectImage(int number);
    // Selects a resolution index that is there; false otherwise.
    bool SelectResolution(int index);
    // The output rotation (0 to 3), the stored one unless told otherwise.
    void SetOutputRotation(int rotation) { outputRotation_ = rotation & 3; }
    void SetToneTable(const uint8_t* table);
    // The output size at the selected resolution and rotation.
    int OutputWidth() const;
    int OutputHeight() const;

    // Reads the stored planes of the selected picture (not rotated).
    bool ReadPlanes(PhotoCdPlanes* out);
    // Copies output rows [top, bottom) as R, G, B, each row `rowBytes` apart;
    // decodes the picture on the first call. False when the rows are
    // outside the picture or the file cannot be read.
    bool ReadRows(int top, int bottom, uint8_t* out, size_t rowBytes);

private:
    int16_t Check();
    bool ReadAt(int64_t offset, void* buffer, size_t bytes);
    int64_t PictureOffset() const;

    HFILE file_ = HFILE_ERROR;
    bool owned_ = false;
    bool overview_ = false;
    int64_t size_ = 0;
    uint32_t mask_ = 0;
    int rotation_ = 0;
    int outputRotation_ = 0;
    int imageCount_ = 0;
    int image_ = 0;
    int index_ = -1;
    uint8_t tone_[kPhotoCdToneEntries] = {};
    std::vector<uint8_t> rgb_; // the decoded output picture
    bool decoded_ = false;
};

// The 12-byte disc identity of an "INFO.PCD" file; false when the file is
// shorter than the identity's end or cannot be read.
bool ReadPhotoCdInfoFile(const char* path, char identity[kPhotoCdDiscIdBytes], std::vector<uint8_t>* record);
