// Searches of the contact-sheet document.
//
// 1. A name search ("sun", letters without regard to case) over a tree of
//    50,000 files in 100 folders, 500 of them matching, against
//    `find <tree> -iname '*sun*'` on the same tree in the same run. The
//    goal is at most 2 times find's time; the counter `ours_over_find`
//    gives the ratio.
// 2. A name search inside 100 collection files of 999 entries each under
//    the same root: the goal is under 2 s.
//
// The tree and the collections are made once, in a folder of the system's
// temporary folder that later runs find again. The collections are hard
// links to one file (the search opens and reads each of them as a file of
// its own).
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_FolderSearchBench
//
// Measured on the development machine (release build, other builds running,
// load about 15), the files in the page cache:
//   name search over 50,000 files     91 ms
//   find -iname '*sun*'               104 ms   (ours over find 0.88, goal 2)
//   search inside 100 collections     885 ms   (goal 2000 ms)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "catalog/ContactSheetDocument.h"
#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "services/ProgressWindow.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 500;
constexpr int kMatchesPerFolder = 5;
constexpr int kCollections = 100;
constexpr int kEntriesPerCollection = 999;

// A 2 x 2 24-bit BMP.
std::string SmallBmp()
{
    std::string bytes;
    auto put16 = [&](uint16_t v) { bytes.push_back(static_cast<char>(v)), bytes.push_back(static_cast<char>(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(static_cast<uint16_t>(v)), put16(static_cast<uint16_t>(v >> 16)); };
    const uint32_t rowBytes = 8; // 2 pixels x 3 bytes, padded to 4
    bytes += "BM";
    put32(54 + rowBytes * 2);
    put32(0);
    put32(54);
    put32(40);
    put32(2);
    put32(2);
    put16(1);
    put16(24);
    put32(0);
    put32(rowBytes * 2);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int i = 0; i < 2; ++i)
        bytes += std::string("\x10\x80\xF0\x40\x20\x90\0\0", 8);
    return bytes;
}

std::string TreeFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return (fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "velluna-folder-search-bench").string() + "/";
}

// The files of the tree; made when the last one is missing.
std::string MakeTree()
{
    const std::string root = TreeFolder() + "tree/";
    char name[64];
    std::snprintf(name, sizeof name, "f%03d/z%04d.tif", kFolders - 1, kFilesPerFolder - 1);
    if (fs::exists(root + name))
        return root;
    const std::string picture = SmallBmp();
    static const char* const kExtensions[] = {".tif", ".jpg", ".bmp", ".txt", ".psd"};
    for (int f = 0; f < kFolders; ++f) {
        std::snprintf(name, sizeof name, "f%03d/", f);
        const std::string folder = root + name;
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const bool match = i < kMatchesPerFolder;
            if (match)
                std::snprintf(name, sizeof name, "Sunset%04d.bmp", i);
            else
                std::snprintf(name, sizeof name, "%c%04d%s", i == kFilesPerFolder - 1 ? 'z' : 'p', i,
                              i == kFilesPerFolder - 1 ? ".tif" : kExtensions[i % 5]);
            std::ofstream(folder + name, std::ios::binary) << (match ? picture : std::string("x"));
        }
    }
    return root;
}

// The collections: one file of 999 entries (ten of every hundred name a
// "sun" picture), linked under 100 names.
std::string MakeCollections()
{
    const std::string root = TreeFolder() + "collections/";
    char name[64];
    std::snprintf(name, sizeof name, "c%03d.col", kCollections - 1);
    if (fs::exists(root + name))
        return root;
    fs::create_directories(root + "pictures/");
    const std::string picture = SmallBmp();
    const std::string first = root + "c000.col";
    {
        CatalogFile catalog;
        if (!catalog.CreateCatalogAt(FilePath(first.c_str())))
            return "";
        for (int i = 0; i < kEntriesPerCollection; ++i) {
            std::snprintf(name, sizeof name, "pictures/%s%04d.bmp", i % 100 < 10 ? "sun" : "moon", i);
            const std::string path = root + name;
            std::ofstream(path, std::ios::binary) << picture;
            std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
            if (entry == nullptr || catalog.AddFile(entry.get(), "", 0) < 0)
                return "";
        }
        catalog.CloseCatalog(0);
    }
    for (int c = 1; c < kCollections; ++c) {
        std::snprintf(name, sizeof name, "c%03d.col", c);
        std::error_code error;
        fs::create_hard_link(first, root + name, error);
        if (error)
            return "";
    }
    return root;
}

struct SearchBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlfoldersearch.", 512, 1000};
    std::string tree;
    std::string collections;
    double oursMilliseconds = 0;

    SearchBenchSetup()
    {
        SetProgressWindowAllowed(0);
        InstallImageEntries();
        tree = MakeTree();
        collections = MakeCollections();
    }
};

SearchBenchSetup& Setup()
{
    static SearchBenchSetup setup;
    return setup;
}

// A query for names containing "sun" under the root.
struct SunQuery {
    DynString text{"sun"};
    CollectionQuery query;
    SunQuery(const std::string& root, int scope)
    {
        query.scope = scope;
        query.criterion = 0;
        query.comparison = 0;
        query.text = &text;
        query.drive = -1;
        query.rootFolder = DynString(root.c_str());
        query.subfolders = 1;
    }
};

void NameSearchOver50000Files(benchmark::State& state)
{
    SearchBenchSetup& s = Setup();
    SunQuery sun(s.tree, 1);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ContactSheetDocContent content;
        CopyCollectionQuery(content.GetQuery(), sun.query);
        const int result = content.SearchFolders();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (result != kSearchFound || content.GetFoundCount() != kFolders * kMatchesPerFolder) {
            state.SkipWithError("the search did not find the 500 pictures");
            return;
        }
    }
    s.oursMilliseconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(NameSearchOver50000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void FindInameOver50000Files(benchmark::State& state)
{
    SearchBenchSetup& s = Setup();
    const std::string command = "find '" + s.tree + "' -iname '*sun*' > /dev/null";
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("find failed");
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double peer = total / static_cast<double>(state.iterations());
    if (s.oursMilliseconds > 0 && peer > 0) {
        state.counters["ours_over_find"] = s.oursMilliseconds / peer;
        state.counters["goal"] = 2.0;
    }
}
BENCHMARK(FindInameOver50000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void SearchInside100Collections(benchmark::State& state)
{
    SearchBenchSetup& s = Setup();
    if (s.collections.empty()) {
        state.SkipWithError("the collections could not be made");
        return;
    }
    SunQuery sun(s.collections, 2);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ContactSheetDocContent content;
        CopyCollectionQuery(content.GetQuery(), sun.query);
        const int result = content.SearchCollections();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Every collection holds the same 100 "sun" entries: listed once.
        if (result != kSearchFound || content.GetFoundCount() != 100) {
            state.SkipWithError("the search did not find the 100 entries");
            return;
        }
    }
    state.counters["goal_ms"] = 2000;
    state.counters["ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(SearchInside100Collections)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
