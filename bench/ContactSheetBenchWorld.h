// The world of the contact-sheet benchmarks: a catalog file of 999 entries
// with 96 x 96 thumbnails, read into a catalog content and shown by a grid
// core in a 1024 x 768 window on a 32-bit screen. `Core` is the grid class a
// benchmark measures; it lays itself out for the view's size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "catalog/CatalogContent.h"
#include "catalog/CatalogFile.h"
#include "catalog/ContactSheetLabels.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "model/MediaFile.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/ProgressWindow.h"

namespace vl::bench {

constexpr int kSheetEntries = 999;
constexpr int kSheetSide = 96;
constexpr int kSheetRowBytes = kSheetSide * 3;

// A catalog read from its file; it lists no folder of its own.
class BenchCatalogContent : public CatalogContent {
public:
    int BeginItems(FilePath&) override { return 0; }
    int NextItem(FilePath&) override { return 0; }
    void MakePhotoCdItemPath(FilePath&, int) override {}
    MediaFile* MakeItemEntry(const FilePath&) override { return nullptr; }
    int SearchFolders() override { return 2; }
    int SearchCollections() override { return 3; }
    int CheckForOutsideChanges() override { return 0; }
};

// A photograph-like thumbnail: gradients with grain, different per seed.
inline std::vector<uint8_t> Thumbnail(uint32_t seed)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(kSheetRowBytes) * kSheetSide);
    uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < kSheetSide; ++y)
        for (int x = 0; x < kSheetSide; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int texture = static_cast<int>((noise >> 16) % 13) - 6;
            uint8_t* p = rgb.data() + static_cast<size_t>(y) * kSheetRowBytes + x * 3;
            p[0] = static_cast<uint8_t>(std::clamp(90 + y + texture, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(70 + (x * 3 + static_cast<int>(seed)) % 90 + texture, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(220 - y + texture, 0, 255));
        }
    return rgb;
}

template <class Core>
struct SheetBenchWorld {
    vl::bench::CodecBenchEngine engine;
    HMODULE library = nullptr;
    HWND window = nullptr;
    BenchCatalogContent content;
    Core core;
    bool ready = false;

    explicit SheetBenchWorld(const char* tempPrefix) : engine(tempPrefix, 2000, 4000)
    {
        SetProgressWindowAllowed(0);
        // The resource library beside the test programs gives the status texts.
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            const std::string folder = std::filesystem::path(std::string(exe, static_cast<size_t>(n))).parent_path();
            library = LoadLibrary((folder + "/../bin/KESTROVA.DLL").c_str());
            if (library != nullptr)
                InitEngineServices(library, "Velluna", "");
        }
        vl::platform::SetScreenFormat(1024, 768, 32);
        InitScreenPalettes();
        InitDisplayBlit();
        window = vl::test::MakeOwnerWindow("Contact sheet", 0, 0, 1024, 768);

        const std::string path = engine.temp.Path("bench.cat");
        {
            CatalogFile catalog;
            if (!catalog.CreateCatalogAt(FilePath(path.c_str())))
                return;
            for (int i = 0; i < kSheetEntries; ++i) {
                MediaFile entry;
                entry.SetFileName(("/pictures/frame" + std::to_string(1000 + i) + ".jpg").c_str());
                entry.SetKind(kEntryKindImage);
                const std::vector<uint8_t> bits = Thumbnail(static_cast<uint32_t>(i));
                if (catalog.AddEntryWithBits(&entry, "bench", bits.data(), kSheetSide, kSheetRowBytes, kSheetSide, 24) != i)
                    return;
            }
        }
        if (content.OnOpenDocument(FilePath(path.c_str())) != 1 || content.GetListCount() != kSheetEntries)
            return;
        // The view takes the new list, which clears the content's flag.
        content.SetListChangedFlag(0);
        SetContactSheetLabelSettings(0, 1, 1, RGB(255, 0, 0));
        core.DrawingRecord().window = window;
        core.SetContent(&content);
        core.PrepareForDrawing();
        RECT client{};
        GetClientRect(window, &client);
        core.OnSize(client.right, client.bottom);
        core.Activate();
        ready = true;
    }
};

} // namespace vl::bench
