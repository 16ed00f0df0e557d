// The JPEG codec: JFIF files read and written on the JPEG library
// (libjpeg-turbo), for the codec frame (file-type code 11), the image
// entries (header only), the quick thumbnails (the JFXX thumbnail) and,
// through the TIFF hooks below, JPEG streams inside TIFF files.
//
// The library does the entropy coding, the DCT and the sampling; around it
// this codec supplies the byte source (16 KB reads from the file), the
// destinations and the marker writer (JpegMarkerWriter.h), the conversion
// from YCbCr to RGB, and the rows: they move band by band between the
// library and the tiled image through the region buffer the caller hands
// over in the context, never as a whole-image buffer.
//
// The library's error exit jumps back to the codec call that entered the
// library (the library is C: no exception may cross it); that call ends
// the library object and answers a status:
//   -5001   not a JPEG file (no SOI)
//   -5002   a frame type other than baseline or extended sequential
//   -12345  cancelled (no message)
//   -1      reading failed, -224 writing failed; JpegLastError() keeps the
//           message ("Unexpected EOF in JPEG file", "Arithmetic coding not
//           supported", "TMM output must be grayscale or RGB", ...).
//
// Options word (the image record's format options), JPEG's meaning:
//   0x80        TIFF mode: the stream lies inside a TIFF file
//   bits 16-22  quality 1 to 100 for writing (reading sets 95 when 0)
//   0x800000    the image was converted for this save: the writer takes
//               its description afresh from the record, and its close
//               undoes the conversion and deletes the converted copy
//   0x1000000   memory mode: the writer fills a caller's block, the reader
//               writes rows into one (SetJpegMemoryBlock)
#pragma once

#include <cstdint>

#include "formats/codec/FormatOptionBits.h"
#include "formats/codec/ImageCodecContext.h"
#include "formats/codec/JpegMarkerWriter.h"
#include "platform/win/WinTypes.h"

constexpr uint32_t kJpegOptionTiffMode = 0x80u;
constexpr uint32_t kJpegOptionMemory = 0x1000000u;
// What a reader sets when the word holds no quality: 95.
constexpr uint32_t kJpegDefaultQuality = 0x5F0000u;

constexpr int16_t kJpegStatusNotJpeg = -5001;
constexpr int16_t kJpegStatusUnsupportedFrame = -5002;
constexpr int16_t kJpegStatusReadFailed = -1;
constexpr int16_t kJpegStatusWriteFailed = -224;
constexpr int16_t kJpegStatusTiffReadFailed = -228;

extern const CodecCallbackSet kJpegReaderCallbacks;
extern const CodecCallbackSet kJpegWriterCallbacks;

// Registers the reader, the writer and the information reader (the codec
// frame does this when it is installed).
void InstallJpegCodec();

// ---- Frame callbacks ---------------------------------------------------------------

// The reader: open reads the header and describes the image; rows decodes
// every row of the image in one call (kCodecRowsDone) into the context's
// region buffer, or into the memory block in memory mode; close releases.
int16_t JpegReaderOpen(ImageCodecContext* context);
int16_t JpegReaderReadRows(ImageCodecContext* context);
int16_t JpegReaderClose(ImageCodecContext* context);
// The writer: open sets the compressor up; rows compresses the whole image
// in one call, reading it band by band through the context's region
// buffer; close releases (and undoes a conversion, see above).
int16_t JpegWriterOpen(ImageCodecContext* context);
int16_t JpegWriterWriteRows(ImageCodecContext* context);
int16_t JpegWriterClose(ImageCodecContext* context);

// ---- Memory mode ----------------------------------------------------------------------

// The caller's block for memory mode: the writer fills it (at most
// `capacity` bytes); the reader writes the decoded rows into it (height x
// row bytes, which must fit `capacity`).
void SetJpegMemoryBlock(ImageCodecContext* context, uint8_t* block, uint32_t capacity);
struct JpegMemoryResult {
    uint32_t used = 0;
    bool overflow = false; // the stream did not fit; what did not fit was dropped
};
JpegMemoryResult GetJpegMemoryResult(const ImageCodecContext* context);

// Non-zero asks the reader for the JFXX thumbnail (extension code 0x10, a
// JPEG stream) instead of the image; a file without one fails at open.
void SetJpegThumbnailFlag(ImageCodecContext* context, bool thumbnail);

// Where the last stream written through the context put its tables and
// scan.
JpegStreamPositions GetJpegStreamPositions(const ImageCodecContext* context);

// The message of the last failure of any JPEG call; empty after a success.
const char* JpegLastError();

// ---- Outside the frame ---------------------------------------------------------------

// Reads the header of the open file: 1 and *out describing the image (size,
// depth 8 or 24, type 1 or 3, row bytes, resolution), with *options
// (when given) taking the reader's option word; else 0.
int ReadJpegImageInfo(HFILE file, ImagePlaneDescriptor* out, uint32_t* options = nullptr);
// Decodes the file's JFXX thumbnail: 1, *out describing it and *block a
// moveable global block of its rows (height x row bytes, top row first);
// else 0 and no block.
int ReadJpegThumbnail(HFILE file, ImagePlaneDescriptor* out, HGLOBAL* block);

// ---- JPEG inside TIFF ----------------------------------------------------------------

// The TIFF directory layer's calls, installed by the TIFF codec. Write puts
// one tag of `bytes` bytes into the directory being written (the writer's
// directory mode handed on): 0 on success. Read copies up to `bytes` bytes
// of a tag's value of the directory being read: 0 when the tag is there.
struct TiffJpegTagCalls {
    int (*writeTag)(int directoryMode, uint16_t tag, const void* value, uint32_t bytes) = nullptr;
    int (*readTag)(uint16_t tag, void* value, uint32_t bytes) = nullptr;
};
// Null takes them away (every tag call then fails).
void SetTiffJpegTagCalls(const TiffJpegTagCalls* calls);

// The compressor set up for a TIFF page, with its tags (photometric,
// tile size, JPEGProc, planar configuration, and the position tags still
// zero). 0, the set-up's status, or -1 when a tag write fails.
int16_t TiffJpegWriterOpen(ImageCodecContext* context, int directoryMode);
// Appends the whole stream at the end of the file and writes the position
// tags: kCodecRowsDone, the compression's failure, or -1.
int16_t TiffJpegWriterWriteRows(ImageCodecContext* context, int directoryMode);
int16_t TiffJpegWriterClose(ImageCodecContext* context);
// Reads the page from the tables and tile the tags point at, into the
// context's region buffer: kCodecRowsDone, the set-up's status, -1 when a
// tag is missing, -228 when decoding fails.
int16_t ReadTiffJpegImage(ImageCodecContext* context);
// Whether the JPEG call in progress works inside a TIFF file: 0 or 1.
int IsTiffJpegMode();
