// A data source that plays a script, for what SANE's test device cannot
// give: palette, 4-bit, planar, CMY and vanilla data, blocks with their own
// YOffsets, file transfers into the named file, cancels and failures. Its
// provider lists the scripted sources; capabilities are a table the test
// may change.
#pragma once

#include "platform/win/TwainSourceManager.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vl::test {

struct ScriptedBlock {
    TW_UINT32 yOffset = 0;
    TW_UINT32 rows = 0;
    std::string bytes;                 // rows x bytesPerRow
    TW_UINT16 result = TWRC_SUCCESS;   // TWRC_FAILURE or TWRC_CANCEL to play those
};

struct ScriptedImage {
    TW_IMAGEINFO info{};
    TW_UINT32 bytesPerRow = 0;
    bool hasPalette = false;
    TW_PALETTE8 palette{};
    std::vector<ScriptedBlock> blocks;   // the last one answers TWRC_XFERDONE
    std::string file;                    // what a file transfer writes
    TW_UINT16 fileResult = TWRC_XFERDONE;
};

// An image of `rows` (bytesPerRow each, every plane's rows one after the
// other for planar data) cut into blocks of `rowsPerBlock`; each plane's
// blocks start again at YOffset 0.
ScriptedImage MakeScriptedImage(const TW_IMAGEINFO& info, TW_UINT32 bytesPerRow, const std::string& rows,
                                TW_UINT32 rowsPerBlock);
TW_IMAGEINFO ScriptedInfo(TW_INT16 pixelType, TW_INT32 width, TW_INT32 length, TW_INT16 samples,
                          TW_INT16 bitsPerSample, bool planar = false, double dpi = 100);

struct ScriptedSourcePlan {
    vl::platform::twain::SourceEntry entry;
    std::vector<ScriptedImage> images;   // one batch: all pending at once
    std::vector<TW_UINT16> fileFormats;  // empty: memory transfers only
    std::map<TW_UINT16, vl::platform::twain::CapabilityValue> caps; // beside the defaults
    std::set<TW_UINT16> refusedSets;     // capabilities whose MSG_SET fails
    bool failOpen = false;
};

class ScriptedTwainSource : public vl::platform::twain::SourceProvider {
public:
    explicit ScriptedTwainSource(std::vector<ScriptedSourcePlan> sources);
    ~ScriptedTwainSource() override;

    // Installs this provider alone in the manager; the destructor puts SANE back.
    void Install();

    bool Available() override { return available_; }
    void SetAvailable(bool available) { available_ = available; }
    bool Begin() override { return true; }
    void End() override {}
    std::vector<vl::platform::twain::SourceEntry> Sources() override;
    std::unique_ptr<vl::platform::twain::DataSource> Open(const vl::platform::twain::SourceEntry& entry,
                                                         TW_UINT16* condition) override;

    // What the sources were told: capability sets (cap, item) and frames.
    std::vector<std::pair<TW_UINT16, TW_UINT32>> sets;
    std::vector<vl::platform::twain::FrameInches> frames;
    int opened = 0;
    int cancels = 0;

private:
    std::vector<ScriptedSourcePlan> sources_;
    bool available_ = true;
    bool installed_ = false;
};

} // namespace vl::test
