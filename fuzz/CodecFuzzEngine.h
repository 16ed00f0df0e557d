// The engine a codec fuzz target reads into: the tiled memory with its
// region work area, the image registry and the codec frame, started once
// for the whole run in a spill folder of its own. Errors are not shown,
// nothing is ever cancelled and progress goes nowhere. Beside it: the
// fuzz input as a file, and one read of an image through the frame.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/codec/CodecFrame.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "model/ImageWindowSetup.h"
#include "services/EngineServices.h"

namespace vl::fuzz {

struct CodecFuzzEngine {
    std::string folder;
    std::unique_ptr<TmmSpillFiles> spill;
    bool started = false;

    // `name` goes into the spill folder's name, /tmp/vlfuzz<name>.XXXXXX.
    explicit CodecFuzzEngine(const char* name)
    {
        std::string pattern = std::string("/tmp/vlfuzz") + name + ".XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        folder = pattern;
        const uint32_t reserve = 0;
        spill = std::make_unique<TmmFolderSpillFiles>(&folder, &reserve, 1, "spill.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = 256 * kTmmPageKB;
        settings.spillFileKB[0] = 4096 * kTmmPageKB;
        settings.spillFiles = spill.get();
        started = StartTiledMemory(settings) >= 0 && PrepareRegionWorkArea() >= 0;
        InitImageRegistry();
        SetReportErrorCodeHandler(IgnoreReport);
        InstallCodecFrame();
        static const CodecFrameProgress quiet{NeverCancel, NoProgress};
        SetCodecFrameProgress(&quiet);
    }
    ~CodecFuzzEngine()
    {
        FreeImageRegistry();
        ReleaseRegionWorkArea();
        StopTiledMemory();
        TmmSetSpillFiles(nullptr);
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    CodecFuzzEngine(const CodecFuzzEngine&) = delete;
    CodecFuzzEngine& operator=(const CodecFuzzEngine&) = delete;

private:
    static void IgnoreReport(int16_t, int16_t) {}
    static int NeverCancel() { return 0; }
    static void NoProgress(int) {}
};

// The input bytes as a file in memory, at its start; closed with the
// object. ok() is false when the file could not be made.
class FuzzInputFile {
public:
    FuzzInputFile(const char* name, const uint8_t* data, size_t size) : file_(memfd_create(name, 0))
    {
        if (file_ >= 0 && write(file_, data, size) != static_cast<ssize_t>(size)) {
            close(file_);
            file_ = -1;
        }
        Rewind();
    }
    ~FuzzInputFile()
    {
        if (file_ >= 0)
            close(file_);
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    bool ok() const { return file_ >= 0; }
    int get() const { return file_; }
    // Back to the start, for the next reader.
    int Rewind() const
    {
        if (file_ >= 0)
            lseek(file_, 0, SEEK_SET);
        return file_;
    }

private:
    int file_;
};

// Images of more pixels than this are opened but not read: their rows take
// the decoding paths of smaller ones, and one input stays quick.
constexpr int64_t kMaxPixelsRead = 1 << 16;

// Opens the image as the program does (its file type and handle or memory
// stream already set), reads whatever opens to the end (up to
// kMaxPixelsRead pixels) and frees it all.
inline void ReadImageAndFree(ImageDescriptorRecord* image)
{
    if (OpenImageAndAllocate(image) >= 0) {
        const ImagePlaneDescriptor& plane = image->planes[0];
        if (int64_t{plane.width} * plane.height <= kMaxPixelsRead)
            ReadOpenedImage(image);
        else
            AbandonOpenedImage();
    }
    if (image->planes[0].tmmImage > 0)
        FreeImagePixels(&image->planes[0], 0, image->serial);
    FreeImageDescriptor(image);
}

} // namespace vl::fuzz
