// The engine the image-operation benchmarks run on: the tiled memory with
// its region work area and the image registry, spilling into a temporary
// folder of its own, with progress suppressed (nothing to show it to).
// Started once per benchmark program; a failed start aborts the program.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/testsupport/TempFolder.h"
#include "services/ProgressWindow.h"

namespace vl::bench {

class OperationBenchEngine {
public:
    // Memory and spill room in megabytes.
    OperationBenchEngine(uint32_t memoryMB, uint32_t spillMB)
    {
        const uint32_t reserve = 0;
        folderName_ = folder_.Path("");
        files_ = std::make_unique<TmmFolderSpillFiles>(&folderName_, &reserve, 1, "velluna.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = memoryMB * 1024;
        settings.spillFileKB[0] = spillMB * 1024;
        settings.spillFiles = files_.get();
        if (StartTiledMemory(settings) != 0 || PrepareRegionWorkArea() != 0)
            std::abort();
        InitImageRegistry();
        SetProgressSuppressed(1);
    }
    ~OperationBenchEngine()
    {
        FreeImageRegistry();
        ReleaseRegionWorkArea();
        StopTiledMemory();
    }
    OperationBenchEngine(const OperationBenchEngine&) = delete;
    OperationBenchEngine& operator=(const OperationBenchEngine&) = delete;

    // A path in the engine's temporary folder.
    std::string Path(const std::string& name) const { return folderName_ + name; }

private:
    vl::test::TempFolder folder_;
    std::string folderName_;
    std::unique_ptr<TmmSpillFiles> files_;
};

} // namespace vl::bench
