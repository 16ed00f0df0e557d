/*
 * Passes save, choose and codec-memory requests on to a replaceable table of function pointers.
 * Every forwarder tests its own slot first, so a partly filled table works and an empty slot gives
 * a fixed answer.
 */
#include "imagedoc/FileFormatCalls.h"

#include "services/Status.h"

namespace {
FileFormatCalls g_calls;
} // namespace

// The table is copied, so the caller's struct may go afterwards; null puts back a default one.
void SetFileFormatCalls(const FileFormatCalls* calls) { g_calls = calls ? *calls : FileFormatCalls{}; }

const FileFormatCalls& GetFileFormatCalls() { return g_calls; }

int16_t SaveImageByType(ImageDescriptorRecord* image)
{
    return g_calls.saveImageByType ? g_calls.saveImageByType(image) : kStatusNotSupported;
}

int16_t SaveImageAsDialog(ImageDescriptorRecord* image, int16_t code, int mode, MediaFile* entry)
{
    // Unlike SaveImageByType, an empty slot here answers kStatusAlreadyReported.
    return g_calls.saveImageAsDialog ? g_calls.saveImageAsDialog(image, code, mode, entry) : kStatusAlreadyReported;
}

MediaFile* ChooseImageFile() { return g_calls.chooseImageFile ? g_calls.chooseImageFile() : nullptr; }

int ChooseImageFileForMediaEntry(MediaFile* entry)
{
    return g_calls.chooseImageFileForEntry ? g_calls.chooseImageFileForEntry(entry) : 0;
}

MediaFile* NewImageEntry(const char* path) { return g_calls.newImageEntry ? g_calls.newImageEntry(path) : nullptr; }

BYTE* AttachCodecMemoryStream(HGLOBAL block, uint32_t size)
{
    return g_calls.attachMemoryStream ? g_calls.attachMemoryStream(block, size) : nullptr;
}

HGLOBAL DetachCodecMemoryStream() { return g_calls.detachMemoryStream ? g_calls.detachMemoryStream() : nullptr; }
