// vl_open_save: opens a picture file as File Open does (the codec frame
// reading it into the tiled memory, with the program's default memory
// budget) and, given a second path, saves it as Save As does, so that a
// whole process can be timed beside a peer tool's on the same files.
//
//   vl_open_save IN            read IN (the type from its extension)
//   vl_open_save IN OUT        read IN, write OUT (TIF: LZW, GIF, PCX, BMP, JPG)
//   vl_open_save IN OUT WORD   ... with the save-option word WORD (hex: 240
//                              is TIFF LZW with the predictor)
//
// Exit status 0 when every step succeeded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "model/FileTypeCodes.h"
#include "formats/codec/CodecFrame.h"
#include "model/ImageWindowSetup.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/win/Files.h"
#include "services/EngineServices.h"

namespace {

int16_t TypeOf(const std::string& path, uint32_t* saveOptions)
{
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    *saveOptions = 0;
    if (extension == ".tif" || extension == ".tiff") {
        *saveOptions = 0x140; // LZW with the predictor's default off
        return kFileTypeTiff;
    }
    if (extension == ".jpg" || extension == ".jpeg") {
        *saveOptions = 75u << 16;
        return kFileTypeJpeg;
    }
    if (extension == ".gif")
        return kFileTypeGif;
    if (extension == ".pcx")
        return kFileTypePcx;
    if (extension == ".bmp")
        return kFileTypeBmp;
    if (extension == ".psd")
        return kFileTypePsd;
    return -1;
}

// With VL_OPEN_SAVE_TIMES set, each step's end is printed to stderr in
// milliseconds since main began, to see where a whole process goes.
struct StepTimes {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool on = std::getenv("VL_OPEN_SAVE_TIMES") != nullptr;
    void Mark(const char* step) const
    {
        if (on)
            std::fprintf(stderr, "%-8s %7.2f ms\n", step,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
};

void IgnoreReport(int16_t code, int16_t detail) { std::fprintf(stderr, "status %d (%d)\n", code, detail); }
int NeverCancel() { return 0; }
void NoProgress(int) {}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: vl_open_save IN [OUT [OPTIONS]]\n");
        return 2;
    }
    const StepTimes times;
    uint32_t options = 0;
    const int16_t inType = TypeOf(argv[1], &options);
    if (inType < 0) {
        std::fprintf(stderr, "unknown type: %s\n", argv[1]);
        return 2;
    }

    // The program's default budget on any machine of more than 2 GB: every
    // page the tiled memory can index; spill files in a folder of our own.
    char folder[] = "/tmp/vl_open_save.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string spillFolder = folder;
    static const uint32_t reserve = 0;
    auto spill = std::make_unique<TmmFolderSpillFiles>(&spillFolder, &reserve, 1, "spill.tmp");
    TiledMemorySettings settings;
    settings.maxMemoryKB = kTmmMaxPageIndex * kTmmPageKB;
    settings.spillFileKB[0] = 2u * kTmmMaxPageIndex * kTmmPageKB;
    settings.spillFiles = spill.get();
    StartTiledMemory(settings);
    PrepareRegionWorkArea();
    InitImageRegistry();
    SetReportErrorCodeHandler(IgnoreReport);
    InstallCodecFrame();
    static const CodecFrameProgress quiet{NeverCancel, NoProgress};
    SetCodecFrameProgress(&quiet);

    times.Mark("start");
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    const HFILE in = _lopen(argv[1], OF_READ);
    image->fileType = inType;
    image->codecHandle = in;
    int16_t status = in == HFILE_ERROR ? -1 : OpenImageAndAllocate(image);
    if (status >= 0)
        status = ReadOpenedImage(image);
    _lclose(in);
    times.Mark("read");
    if (status >= 0 && argc >= 3) {
        const int16_t outType = TypeOf(argv[2], &options);
        if (argc == 4)
            options = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16));
        const HFILE out = _lcreat(argv[2], 0);
        image->fileType = outType;
        image->formatOptions = static_cast<int32_t>(options);
        image->codecHandle = out;
        status = outType < 0 || out == HFILE_ERROR ? -1 : SaveImageByType(image, nullptr, kSaveImageAsIs);
        _lclose(out);
        times.Mark("save");
    }
    if (image->planes[0].tmmImage > 0)
        FreeImagePixels(&image->planes[0], 0, image->serial);
    FreeImageDescriptor(image);
    ReleaseRegionWorkArea();
    StopTiledMemory();
    std::filesystem::remove_all(spillFolder);
    times.Mark("end");
    if (status < 0)
        std::fprintf(stderr, "failed: %d\n", status);
    return status < 0 ? 1 : 0;
}
