/*
 * Forwards requests to the function pointers of one table, and falls back to a fixed answer, or to
 * doing nothing, where a pointer is null. The table starts with its members null, so the calls can
 * be used before an install. Installing replaces the whole table; members are not merged with the
 * earlier ones.
 */
#include "model/FileFormatCalls.h"

#include "services/Status.h"

namespace {
FileFormatCalls g_calls;
} // namespace

// The table is copied, so the caller's own need not outlive the call. Null puts back one with its
// members null.
void SetFileFormatCalls(const FileFormatCalls* calls) { g_calls = calls ? *calls : FileFormatCalls{}; }

// The reference is to the live table: a later install changes what it shows.
const FileFormatCalls& GetFileFormatCalls() { return g_calls; }

int16_t SaveImageByType(ImageDescriptorRecord* image)
{
    return g_calls.saveImageByType ? g_calls.saveImageByType(image) : kStatusNotSupported;
}

int16_t SaveImageAsDialog(ImageDescriptorRecord* image, int16_t code, int mode, MediaFile* entry)
{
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

int LoadPaletteFromFile(const char* path) { return g_calls.loadPaletteFile ? g_calls.loadPaletteFile(path) : 0; }

int SavePaletteToFile(const char* path) { return g_calls.savePaletteFile ? g_calls.savePaletteFile(path) : 0; }

// A null entry is answered here with 0 and never reaches the installed function; facts then keeps
// what the caller had in it.
int GetImageEntryFacts(const MediaFile* entry, ImageEntryFacts* facts)
{
    return entry != nullptr && g_calls.imageEntryFacts ? g_calls.imageEntryFacts(entry, facts) : 0;
}

void SetImageEntryFileType(MediaFile* entry, int16_t fileType, int32_t fileOptions)
{
    if (entry != nullptr && g_calls.setImageEntryFileType)
        g_calls.setImageEntryFileType(entry, fileType, fileOptions);
}

int ReadImageEntryInfo(MediaFile* entry, int argument)
{
    return entry != nullptr && g_calls.readImageEntryInfo ? g_calls.readImageEntryInfo(entry, argument) : 0;
}

int WriteEntryThumbnailCompanion(MediaFile* entry, const void* bits, int16_t width, int16_t rowBytes,
                                 int16_t height, int16_t depth)
{
    return g_calls.writeThumbnailCompanion ? g_calls.writeThumbnailCompanion(entry, bits, width, rowBytes, height, depth)
                                           : 0;
}

int ReportRefusedFile(const char* path)
{
    if (path == nullptr || g_calls.reportRefusedFile == nullptr)
        return 0;
    // The installed function returns nothing, so the 1 below says only that it was called.
    g_calls.reportRefusedFile(path);
    return 1;
}
