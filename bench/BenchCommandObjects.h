// What benchmarks of registered operations share: an application whose
// services find command objects in a registry of the benchmark's own, and a
// stand-in for the look-up-table adjustment that applies one table to every
// channel of each tile, as the adjustment does.
#pragma once

#include <cstdint>
#include <cstring>

#include "model/CommandRegistry.h"
#include "model/ImagingAppServices.h"
#include "operations/CallbackTileOperation.h"
#include "operations/panels/EffectPanels.h"
#include "platform/framework/WinApp.h"

namespace vl::bench {

inline uint8_t g_benchTable[256];

inline void BenchApplyTable(uint8_t* destination, const ShortRect& tile, const uint8_t*)
{
    const size_t bytes = static_cast<size_t>(tile.right - tile.left) * (tile.bottom - tile.top) * 3;
    for (size_t i = 0; i < bytes; ++i)
        destination[i] = g_benchTable[destination[i]];
}

class BenchTableOperation : public CallbackTileOperation {
public:
    BenchTableOperation() : CallbackTileOperation(true, false, BenchApplyTable, false, true, false) {}
    void SetParameters(const void* block) override
    {
        std::memcpy(g_benchTable, static_cast<const LookupTableBlock*>(block)->tables[0], 256);
    }
};

class BenchCommandApp : public CWinApp, public ImagingAppServices {
public:
    BenchCommandApp() : CWinApp("Velluna") {}
    CommandRegistry* GetCommandRegistry() override { return &registry; }
    CommandRegistry registry;
};

} // namespace vl::bench
