// Encapsulated PostScript: EPS files (file-type code 3) written and read
// back, the five files of a Desktop Color Separation (DCS, code 9) written,
// and PostScript print jobs (output kinds 128 to 133) sent in the same form.
//
// Every line the writer makes is a text of the PostScript text table
// (output/PostScriptStrings.h) filled with its arguments. A file is
//
//   comments    version, bounding box in points, creator, title, date,
//               inks, "%ImageData:" (what our reader needs), end of comments
//   prolog      the writer's dictionary and procedures; for print jobs the
//               marks, screens and transfer functions as the settings ask
//   image       "/beginimage {...} def", the line "beginimage" and then the
//               pixel rows: each channel row on its own (R, G, B, then a
//               grey row for older printers; C, M, Y, K and grey), as
//               hexadecimal digits in lines of at most 80, or as bytes
//   trailer     marks of print jobs, end of the dictionary, showpage
//
// What is written (the output kind) follows from the output settings' kind,
// the image's depth and type and the DCS composite bits of the options
// word; ChooseEpsOutputKind gives it. A DCS without composite writes the
// main file's comments, which name the four plate files, and one complete
// grey EPS of inverted ink to each plate file (the save's plate files,
// formats/save/SaveTargets.h). The writer streams: it keeps one channel
// row and one output row.
//
// The reader takes files that carry an "%ImageData:" comment (ours), also
// behind a DOS EPS header with a preview. Everything it reads is bounded:
// lines of at most 250 characters, the comments within a fixed number of
// lines, the sizes checked against the row layout and the image side
// limits before anything is allocated. A file it does not take, or whose
// data end early, gives -2. DCS files are never read.
#pragma once

#include <cstdint>
#include <ctime>

#include "formats/codec/ImageCodecContext.h"

extern const CodecCallbackSet kEpsWriterCallbacks;
extern const CodecCallbackSet kEpsReaderCallbacks;
extern const CodecCallbackSet kDcsReaderCallbacks;

// Output kinds.
constexpr int16_t kEpsKindBitmap = 1;
constexpr int16_t kEpsKindGrey = 2;
constexpr int16_t kEpsKindRgb = 4;
constexpr int16_t kEpsKindCmyk = 8;
constexpr int16_t kEpsKindDcsPlates = 16;
constexpr int16_t kEpsKindDcsGreyComposite = 32;
constexpr int16_t kEpsKindDcsCmykComposite = 64;
constexpr int16_t kEpsKindPrintBitmap = 256;
constexpr int16_t kEpsKindPrintGrey = 512;
constexpr int16_t kEpsKindPrintRgb = 1024;
constexpr int16_t kEpsKindPrintCmyk = 2048;
constexpr int16_t kEpsKindPrintSeparations = 4096;

// The output kind for the output settings' kind (1 EPS, 128 to 133 print,
// anything else DCS), the image's depth, whether it is indexed, and the
// options word (DCS: 0x1000 grey composite, 0x2000 CMYK composite).
int16_t ChooseEpsOutputKind(int16_t settingsKind, int16_t depth, bool indexed, uint32_t options);

// The pages the frame hands the writer of `kind` for the context's image:
// their records, plane masks and conversion words (1-bit pages by the
// output settings' halftone type).
void SetEpsPages(ImageCodecContext* context, int16_t kind);

// The name the titles and DCS plate references are made of: the output
// file name up to its last dot (so "a.b.tif" gives "a.b."), at most 255
// characters, with a dot appended.
void EpsBaseName(const char* fileName, char* out, size_t size);

// Writer set.
int16_t EpsWriterOpen(ImageCodecContext* context);
int16_t EpsWriterBeginPage(ImageCodecContext* context);
int16_t EpsWriterWriteRows(ImageCodecContext* context);
int16_t EpsWriterEndPage(ImageCodecContext* context);
int16_t EpsWriterClose(ImageCodecContext* context);

// Reader set.
int16_t EpsReaderOpen(ImageCodecContext* context);
int16_t EpsReaderBeginPage(ImageCodecContext* context);
int16_t EpsReaderReadRows(ImageCodecContext* context);
int16_t EpsReaderEndPage(ImageCodecContext* context);
int16_t EpsReaderClose(ImageCodecContext* context);

// 1 when the first 4096 bytes of the open file (after a DOS EPS header)
// hold "%!PS-Adobe-" and our "%ImageData:" comment, with *out describing
// the image at 75 dpi; 0 otherwise.
int ReadEpsImageInfo(HFILE file, ImagePlaneDescriptor* out);
// DCS files are not read: always 0.
int ReadDcsImageInfo(HFILE file, ImagePlaneDescriptor* out);

// The clock of the creation date the writer puts in its files; null goes
// back to the system clock.
using EpsClock = time_t (*)();
void SetEpsClock(EpsClock clock);
