// What the catalog tests share: the engine and the codec frame running (the
// thumbnails are JPEG-coded through engine images), the byte-built fixtures
// and the chain walker of catalog_fixture.py, entries for paths, pictures
// for thumbnails and a look at a catalog file through a fresh reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/CatalogFile.h"
#include "formats/ImageEntry.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "formats/tests/JpegTestSupport.h"
#include "platform/win/Memory.h"
#include "platform/win/Presenter.h"
#include "platform/win/Sound.h"

namespace vl::test {

// The interpreter Debian's python3-pil belongs to.
inline std::string CatalogFixtureScript()
{
    const char* source = std::getenv("VL_SOURCE_DIR");
    return "/usr/bin/python3 " + Quote(std::string(source != nullptr ? source : ".") +
                                       "/catalog/tests/catalog_fixture.py");
}

// One line of the walker: an entry of the entry chain.
struct WalkedEntry {
    int64_t offset = 0;
    int kind = 0;
    int type = 0;
    int thumbnail[5] = {}; // width, row bytes, rows, depth, JPEG length
    std::string path;
};

// The walker's reading of a file: the header's fields by name, both chains
// and what broke.
struct WalkedCatalog {
    bool ran = false;
    std::vector<std::pair<std::string, int64_t>> fields;
    std::string description;
    std::vector<WalkedEntry> chain;
    std::vector<int64_t> free;
    std::vector<std::string> problems;

    int64_t Field(const std::string& name) const
    {
        for (const auto& [key, value] : fields)
            if (key == name)
                return value;
        ADD_FAILURE() << "the walker gave no " << name;
        return -1;
    }
    std::vector<int64_t> ChainOffsets() const
    {
        std::vector<int64_t> offsets;
        for (const WalkedEntry& entry : chain)
            offsets.push_back(entry.offset);
        return offsets;
    }
};

// The walker's readings of several files at once (one start of the
// interpreter for all).
inline std::vector<WalkedCatalog> WalkCatalogs(const std::vector<std::string>& paths)
{
    std::vector<WalkedCatalog> files;
    if (paths.empty())
        return files;
    std::string command = CatalogFixtureScript() + " walk";
    for (const std::string& path : paths)
        command += " " + Quote(path);
    std::string output;
    RunCommand(command, &output);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "file") {
            files.emplace_back();
            files.back().ran = true;
            continue;
        }
        if (files.empty())
            break;
        WalkedCatalog& walked = files.back();
        if (key == "entry") {
            WalkedEntry entry;
            words >> entry.offset >> entry.kind >> entry.type;
            for (int& value : entry.thumbnail)
                words >> value;
            words.get();
            std::getline(words, entry.path);
            walked.chain.push_back(entry);
        } else if (key == "free") {
            int64_t offset = 0;
            words >> offset;
            walked.free.push_back(offset);
        } else if (key == "problem") {
            walked.problems.push_back(line.substr(8));
        } else if (key == "description") {
            walked.description = line.size() > 12 ? line.substr(12) : "";
        } else {
            int64_t value = 0;
            words >> value;
            walked.fields.emplace_back(key, value);
        }
    }
    EXPECT_EQ(files.size(), paths.size()) << "the walker did not read every file";
    files.resize(paths.size());
    return files;
}

inline WalkedCatalog WalkCatalog(const std::string& path) { return WalkCatalogs({path}).front(); }

// An entry of the catalog as a fresh reader sees it.
struct EntryLook {
    int index = 0;
    std::string path;
    std::string text;
    int16_t thumbnailWidth = 0;
    int16_t thumbnailRows = 0;
    int16_t thumbnailDepth = 0;
    bool operator==(const EntryLook&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const EntryLook& look)
{
    return out << "{" << look.index << " " << look.path << " '" << look.text << "' " << look.thumbnailWidth << "x"
               << look.thumbnailRows << "x" << look.thumbnailDepth << "}";
}

// The live entries of the file in table order, or none when it does not load.
inline std::optional<std::vector<EntryLook>> LookAtCatalog(const std::string& path)
{
    CatalogFile catalog;
    const FilePath name(path.c_str());
    if (!catalog.OpenCatalog(&name, 0))
        return std::nullopt;
    std::vector<EntryLook> entries;
    for (int index = 0; index < kCatalogMaxEntries; ++index) {
        const CatalogEntrySlot* slot = catalog.GetEntrySlot(index);
        if (slot == nullptr)
            continue;
        EntryLook look;
        look.index = index;
        const DynString entryPath = catalog.GetEntryPath(index);
        look.path = entryPath.Text() != nullptr ? entryPath.Text() : "";
        if (DynString* text = catalog.GetEntryText(index)) {
            look.text = text->Text() != nullptr ? text->Text() : "";
            delete text;
        }
        look.thumbnailWidth = slot->thumbnailWidth;
        look.thumbnailRows = slot->thumbnailRows;
        look.thumbnailDepth = slot->thumbnailDepth;
        entries.push_back(look);
    }
    return entries;
}

// A moveable block's bytes, freed.
inline CodecBytes TakeBlock(HGLOBAL block, size_t bytes)
{
    CodecBytes copy;
    if (block == nullptr)
        return copy;
    if (const auto* data = static_cast<const uint8_t*>(GlobalLock(block))) {
        copy.assign(data, data + bytes);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return copy;
}

// While it lives, the display has a sound output (waveOutGetNumDevs 1);
// the sound it is given goes nowhere.
class ScopedSoundOutput {
public:
    ScopedSoundOutput() { vl::platform::SetPresenter(std::make_unique<SoundPresenter>()); }
    ~ScopedSoundOutput() { vl::platform::SetPresenter(nullptr); }
    ScopedSoundOutput(const ScopedSoundOutput&) = delete;
    ScopedSoundOutput& operator=(const ScopedSoundOutput&) = delete;

private:
    class Output : public vl::platform::SoundDevice {
    public:
        bool Start(const vl::platform::WaveSound&) override { return true; }
    };
    class SoundPresenter : public vl::platform::Presenter {
    public:
        void WaitEvents(int timeoutMs) override { inner_->WaitEvents(timeoutMs); }
        vl::platform::SoundDevice* Sound() override { return &output_; }

    private:
        std::unique_ptr<vl::platform::Presenter> inner_ = vl::platform::CreateHeadlessPresenter();
        Output output_;
    };
};

// The engine with the codec frame, a folder of the test's own and the
// catalogs' temporary folder in it.
class CatalogTest : public CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        SetCatalogTempFolder(Path(""));
    }
    void TearDown() override
    {
        SetCatalogTempFolder("");
        SetCatalogSoundCalls(nullptr);
        SetCatalogEntryMakers(nullptr);
        CodecEngineTest::TearDown();
    }

    // Writes fixture `name` of catalog_fixture.py under `file`.
    std::string Fixture(const std::string& name, const std::string& file)
    {
        const std::string path = Path(file);
        EXPECT_TRUE(RunCommand(CatalogFixtureScript() + " write " + name + " " + Quote(path))) << name;
        return path;
    }

    // A plain entry of the kind for the path (the file need not exist).
    static std::unique_ptr<MediaFile> Entry(const std::string& path, int32_t kind = kEntryKindImage)
    {
        auto entry = std::make_unique<MediaFile>();
        entry->SetFileName(path.c_str());
        entry->SetKind(kind);
        return entry;
    }

    // Adds an entry for the path with a 96 x 96 picture as its thumbnail.
    static int AddWithPicture(CatalogFile& catalog, const std::string& path, const char* text, uint32_t seed,
                              int width = 96, int height = 96)
    {
        const CodecBytes pixels = JpegSourcePixels(width, height, 3, seed);
        std::unique_ptr<MediaFile> entry = Entry(path);
        return catalog.AddEntryRecord(entry.get(), text, pixels.data(), static_cast<int16_t>(width),
                                      static_cast<int16_t>(width * 3), static_cast<int16_t>(height), 24, 0, 0, 0);
    }

    static bool LoadAt(CatalogFile& catalog, const std::string& path, int headerOnly = 0)
    {
        const FilePath name(path.c_str());
        return catalog.OpenCatalog(&name, headerOnly) != 0;
    }
};

} // namespace vl::test
