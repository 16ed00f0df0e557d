// The engine a codec fuzz target reads into: the tiled memory with its
// region work area, the image registry and the codec frame, started once
// for the whole run in a spill folder of its own. Errors are not shown,
// nothing is ever cancelled and progress goes nowhere.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/codec/CodecFrame.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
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

} // namespace vl::fuzz
