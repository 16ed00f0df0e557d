// Photo CD files as the program meets them: an image pack opened through
// the codec frame at a resolution code and read to the end, its thumbnail
// (from the pack: the input lies on no disc), the input as an overview pack
// with one of its pictures read, and as a disc information file. The first
// input byte chooses the code (low three bits, 5194 + n) and the overview
// picture (the rest); the other bytes are the file, read by name through
// the memory file's /proc path as the reader opens packs.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/PhotoCdCodec.h"
#include "formats/codec/PhotoCdPack.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/CurrentFilePath.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileTypeCodes.h"
#include "model/PhotoCdReader.h"
#include "platform/win/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("pcd");
    if (!engine.started || size < 1)
        return 0;
    const vl::fuzz::FuzzInputFile file("pcd", data + 1, size - 1);
    if (!file.ok())
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", file.get());

    SetPhotoCdResolution(static_cast<int16_t>(kPhotoCdBaseOver16 + (data[0] & 7)));
    ImagePlaneDescriptor info;
    ReadPhotoCdImageInfo(path, &info);
    if (ImageDescriptorRecord* image = AllocateImageDescriptor()) {
        image->fileType = kFileTypePhotoCd;
        image->codecHandle = HFILE_ERROR;
        std::snprintf(image->path, sizeof image->path, "%s", path);
        vl::fuzz::ReadImageAndFree(image);
    }

    SetCurrentFilePath(path);
    HGLOBAL block = nullptr;
    if (MakePhotoCdThumbnail(file.Rewind(), &info, &block) && block != nullptr)
        GlobalFree(block);

    PhotoCdPack overview;
    if (overview.Open(path, true) == 0 && overview.SelectImage(1 + (data[0] >> 3)) &&
        overview.SelectResolution(kPhotoCdIndexBase16)) {
        std::vector<uint8_t> rows(static_cast<size_t>(overview.OutputWidth()) * 3 * 4);
        overview.ReadRows(0, 4, rows.data(), static_cast<size_t>(overview.OutputWidth()) * 3);
    }

    char identity[kPhotoCdDiscIdBytes];
    std::vector<uint8_t> record;
    ReadPhotoCdInfoFile(path, identity, &record);
    return 0;
}
