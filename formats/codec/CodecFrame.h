// The codec frame: every image file the program reads or writes passes
// through it. It chooses a file format's callbacks (ImageCodecContext.h) by
// the image's file-type code (formats/FileTypeCodes.h) and drives them:
//
//   OpenImageByType(image);      // reader's open: size, depth, pages
//   ... allocate the image's planes (OpenImageAndAllocate does both) ...
//   ReadImageBands(image);       // pixels band by band into tiled memory
//
//   SaveImageByType(image, output, mode);   // writer, through the pixel transfer
//
// Reading never holds more than one band of rows besides the tiled images:
// the band is at most 64 rows and fits the region buffer budget.
//
// Codecs register their sets in the slots of their codes when the frame is
// installed (InstallCodecFrame); a slot whose codec has not registered
// fails with -6015, like the formats the program only recognises by name.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"
#include "imaging/tmm/RegionBuffer.h"

struct OutputSettings;

// Save modes.
constexpr int kSaveImageAsIs = 0;
// One separate plane (the one the active image window shows) as an 8-bit
// grey image.
constexpr int kSaveViewedPlane = 2;
// Every other mode is a device output chosen by the output record's kind.

// ---- Reading ---------------------------------------------------------------

// Chooses the reader of the image's file-type code, makes the reader
// context and runs the reader's open on the image's codec file handle (or
// the memory stream). On success the image's format options and its plane
// descriptor (the base plane, the second for a type-7 image) take what the
// file says, and the context stays for ReadImageBands. -7001 when the code
// has no reader; otherwise the open's negative status, the image unchanged.
int16_t OpenImageByType(ImageDescriptorRecord* image);
// Reads every page of the opened file into the image's planes, which the
// caller has allocated, then runs the close and frees the context. A failed
// band is reported once (-6015) and answered as -12345; Cancel is -12345
// without a report.
int16_t ReadImageBands(ImageDescriptorRecord* image);
// Ends a read that was opened but will not be read (its planes could not be
// allocated): the reader's close runs and the context goes. Nothing when no
// read is open.
void AbandonOpenedImage();
// True while a read opened by OpenImageByType waits for ReadImageBands.
bool IsImageReadOpen();
// For a reader whose rows do not come in page order (interlaced GIF): while
// its rows callback runs, stores `rows` rows from the start of the band
// buffer (the context's rows) at page row `top`, as the frame stores a band
// (bits, grey remap, region write). The reader answers kCodecRowsDone when
// it has stored the whole page. 0; -7003 for a failed store, -7001 when the
// tiled memory is out of memory or no page is being read.
int16_t StoreCodecRows(int16_t top, int16_t rows);

// The rows in one band of a page whose rows are `rowBytes` long with a
// region budget of `budget` bytes: the largest power of two that fits the
// budget, at most 64 and at least 1.
int16_t CodecBandHeight(int32_t rowBytes, uint32_t budget);

// ---- Saving ----------------------------------------------------------------

// Writes the image through the writer of its file-type code (modes 0 and
// 2) or through the device writer of the output record's kind (any other
// mode, where the record is needed). 0 or the first negative status; every
// failure after the writer's open still runs its end page and close.
int16_t SaveImageByType(ImageDescriptorRecord* image, const OutputSettings* output, int mode);
// The pixel transfer's band callback while saving: hands the band to the
// writer's rows callback (1-bit bands packed to bits first). The writer's
// negative answer, else 1.
int WriteBandToCodec(TmmRegionBuffer* buffer);
// The file name part of the image's path while an EPS or DCS file is
// written (its title); empty otherwise.
const char* GetCodecDocumentTitle();

// ---- Information readers ---------------------------------------------------

// What a codec's reader finds in a file without reading its pixels: its
// open and close run on a context of their own (no image record, options 0)
// over the file, and *out (when given) takes the image descriptor the open
// filled. 1 when the open succeeded, else 0.
int ReadImageInfoThrough(HFILE file, ImagePlaneDescriptor* out, CodecCallback open, CodecCallback close);

// ---- Registration -------------------------------------------------------

// Puts a codec's set in the reader or writer slot of its code; null takes
// it out again. The slots: readers 0, 2, 3, 4, 6, 7, 9, 11, 13, 20, 24, 28;
// writers 0, 2, 4 (PICT, also for 14 to 17 and 19), 3 (EPS, also for DCS
// 9 and the PostScript print outputs), 6, 7 (also 25), 11, 12, 24, 28.
// False for any other code.
bool SetCodecReader(int16_t fileType, const CodecCallbackSet* set);
bool SetCodecWriter(int16_t fileType, const CodecCallbackSet* set);
// The set installed for a code, or null.
const CodecCallbackSet* GetCodecReader(int16_t fileType);
const CodecCallbackSet* GetCodecWriter(int16_t fileType);

// Registers the codecs that exist (BMP, GIF, PCX, PICT, PSD, JPEG, TIFF, FlashPix
// and the TIFF preview reader of code 13)
// and hands the image documents the frame's entry points. Called once at
// engine start; calling it again puts the built-in sets back.
void InstallCodecFrame();

// ---- Sharpening for device output -------------------------------------------

// Device output sharpens the image first when the output settings ask for it
// (the unsharp mask of the image operations, amount 50, radius 4 or 8, over
// the whole image), and undoes it afterwards. The operations install the
// sharpener when they start; until they do, nothing is sharpened. The
// sharpener answers 0 when it sharpened the image.
using OutputSharpener = int16_t (*)(ImageDescriptorRecord* image, uint16_t layout, int amount, int radius,
                                    int threshold);
void SetOutputSharpener(OutputSharpener sharpener);

// ---- Progress --------------------------------------------------------------

// How reading reports progress: `pump` lets waiting messages through and
// answers non-zero once the user pressed Cancel; `update` takes the percent
// of the page read. The defaults are the engine's progress service.
struct CodecFrameProgress {
    int (*pump)() = nullptr;
    void (*update)(int percent) = nullptr;
};
// Null goes back to the progress service.
void SetCodecFrameProgress(const CodecFrameProgress* progress);
// What reading and saving report through now; codecs that handle a whole
// page in one rows call report their bands through it too.
const CodecFrameProgress& GetCodecFrameProgress();

// While set, a save asks the poll after each band it has written; an answer
// other than 0 stops the save as cancelled. Null: saves are not polled.
using CodecSaveBandPoll = int (*)();
void SetCodecSaveBandPoll(CodecSaveBandPoll poll);

// ---- Colour transforms -----------------------------------------------------

// Whether rows of an output kind (1 print, 2 screen rows of 24 bits, 4
// Photo CD rows) go through a colour transform. No transform exists, so
// printing can never switch it on: SetColorTransformOn takes effect only
// while IsColorTransformAvailable answers non-zero, which it never does.
int32_t IsColorTransformOn(int kind);
void SetColorTransformOn(int32_t on);
int32_t IsColorTransformAvailable();
// Leaves the rows as they are: 1.
int ApplyColorTransform(int kind, int direction, int32_t pixelCount);
