// The movie-file library: RIFF AVI files (and RIFF WAVE files, which open
// but hold no video stream) read by our own RIFF reader, behind the nine
// calls the media entries make. Only what a thumbnail needs is read: the
// stream headers and the first video frame, which comes back as a packed
// bottom-up DIB (40-byte header, colour table, rows).
//
//   PAVIFILE file; PAVISTREAM stream;
//   AVIFileOpenA(&file, path, OF_READ, nullptr);
//   AVIFileGetStream(file, &stream, streamtypeVIDEO, 0);
//   PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
//   auto* dib = static_cast<BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, 0));
//   AVIStreamGetFrameClose(frames); AVIStreamRelease(stream); AVIFileRelease(file);
//
// The movie device reads every frame, the stream's time base and its PCM
// sound through the few calls at the end.
//
// Frames: uncompressed 1-, 4-, 8-, 16- (5-5-5), 24- and 32-bit rows (32-bit
// ones come back as 24-bit) and Motion-JPEG (24-bit; frames without Huffman
// tables use the standard ones). Nothing in a file is trusted: every chunk
// lies inside its parent, a frame holds row bytes x height bytes, a colour
// table has at most 256 entries and the sides are 1 to 32767.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>

struct AviFileObject;
struct AviStreamObject;
struct AviGetFrameObject;
struct BITMAPINFOHEADER;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;
using PGETFRAME = AviGetFrameObject*;

constexpr DWORD AviFourCc(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
constexpr DWORD streamtypeVIDEO = AviFourCc('v', 'i', 'd', 's');
constexpr DWORD streamtypeAUDIO = AviFourCc('a', 'u', 'd', 's');

constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_BADFORMAT = static_cast<HRESULT>(0x80044066);
constexpr HRESULT AVIERR_NOMEMORY = static_cast<HRESULT>(0x80044067);
constexpr HRESULT AVIERR_FILEREAD = static_cast<HRESULT>(0x8004406D);
constexpr HRESULT AVIERR_FILEOPEN = static_cast<HRESULT>(0x80044074);
constexpr HRESULT AVIERR_NODATA = static_cast<HRESULT>(0x80044077);
constexpr HRESULT AVIERR_BADPARAM = static_cast<HRESULT>(0x8004406E);

void AVIFileInit();
void AVIFileExit();
// Opens a RIFF AVI or RIFF WAVE file for reading (mode 0; any write mode
// is refused); the handler is ignored.
HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, void* handler);
ULONG AVIFileRelease(PAVIFILE file);
// The `number`th stream of the type (only video streams are kept).
HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG number);
ULONG AVIStreamRelease(PAVISTREAM stream);
// A frame reader for the stream; any wanted format is ignored (frames come
// in the format above). Null when the stream's format cannot be decoded.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted);
// The packed DIB of the frame at `position` (0 the first), owned by the
// frame reader until its next call or its close; null when the frame is
// missing, short or cannot be decoded. An empty frame chunk repeats the
// frame before it.
LPVOID AVIStreamGetFrame(PGETFRAME frames, LONG position);
HRESULT AVIStreamGetFrameClose(PGETFRAME frames);

namespace vl::platform {

// The same file held in memory (the bytes are copied), for the fuzz target.
HRESULT AviFileOpenMemory(PAVIFILE* file, const BYTE* data, size_t size);

// The library's exports by name, as a loader binds them; null for a name
// it does not export (or one a test has hidden).
void* AviFileExport(const char* name);
// Makes AviFileExport answer null for `name`, as a library built without
// it would; null shows every export again.
void HideAviFileExport(const char* name);

struct WaveSound;
// The stream header's time base: `rate` / `scale` units a second, `length`
// units long (each 0 when the file leaves it so).
bool AviStreamTiming(PAVISTREAM stream, DWORD* scale, DWORD* rate, DWORD* length);
// The frame chunks of the reader's stream (0 when it has none).
LONG AviFrameCount(PGETFRAME frames);
// The file's first sound stream when it is 8- or 16-bit PCM, all its
// chunks joined (at most kWaveMaximumBytes); false without one.
bool AviReadSound(PAVIFILE file, WaveSound* sound);

} // namespace vl::platform
