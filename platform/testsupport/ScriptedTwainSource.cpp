/*
 * Plays prepared images, capability tables and failures through the TWAIN source interface. The
 * provider lists its plans and opens one by path, and each opened source works on its own copy of
 * the plan. Control runs from StartImage through ReadBlock or TransferFile to NextImagePending,
 * which itself starts the following image. Accepted capability sets, frames and cancels are
 * written back to the provider, so it must outlive the sources it opened.
 */
#include "platform/testsupport/ScriptedTwainSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vl::test {

using namespace vl::platform::twain;

// Blocks never cross a plane boundary, so the last one of each plane may be shorter. With 3 planes
// of 5 rows and 2 rows per block, each plane gives blocks of 2, 2 and 1 rows at offsets 0, 2 and
// 4. `rowsPerBlock` must be above zero, or the row loop would not advance.
ScriptedImage MakeScriptedImage(const TW_IMAGEINFO& info, TW_UINT32 bytesPerRow, const std::string& rows,
                                TW_UINT32 rowsPerBlock)
{
    ScriptedImage image;
    image.info = info;
    image.bytesPerRow = bytesPerRow;
    TW_UINT32 planes = info.Planar && info.SamplesPerPixel > 1 ? static_cast<TW_UINT32>(info.SamplesPerPixel) : 1;
    TW_UINT32 length = static_cast<TW_UINT32>(info.ImageLength);
    for (TW_UINT32 plane = 0; plane < planes; ++plane) {
        for (TW_UINT32 y = 0; y < length; y += rowsPerBlock) {
            ScriptedBlock b;
            b.yOffset = y;
            b.rows = std::min(rowsPerBlock, length - y);
            // Offsets count rows across planes: plane 1, row 2 of 5-row planes starts at row 7 of
            // the data. Data that ends before this offset makes substr throw out_of_range.
            b.bytes = rows.substr((plane * length + y) * bytesPerRow, b.rows * bytesPerRow);
            image.blocks.push_back(b);
        }
    }
    return image;
}

TW_IMAGEINFO ScriptedInfo(TW_INT16 pixelType, TW_INT32 width, TW_INT32 length, TW_INT16 samples,
                          TW_INT16 bitsPerSample, bool planar, double dpi)
{
    TW_IMAGEINFO info{};
    info.XResolution = FloatToFix32(dpi);
    info.YResolution = FloatToFix32(dpi);
    info.ImageWidth = width;
    info.ImageLength = length;
    info.SamplesPerPixel = samples;
    for (int i = 0; i < samples && i < 8; ++i)
        info.BitsPerSample[i] = bitsPerSample;
    // Planar data counts one sample per pixel, chunky data all of them: three 8-bit samples give 8
    // or 24.
    info.BitsPerPixel = static_cast<TW_INT16>(planar ? bitsPerSample : bitsPerSample * samples);
    info.Planar = planar ? 1 : 0;
    info.PixelType = pixelType;
    info.Compression = TWCP_NONE;
    return info;
}

namespace {

// One opened source. `next_` is the index of the image to start next, `current_` the image in
// transfer (null between images), and `block_` the next block of that image.
class ScriptedDataSource final : public DataSource {
public:
    ScriptedDataSource(ScriptedTwainSource* owner, const ScriptedSourcePlan& plan) : owner_(owner), plan_(plan)
    {
        // emplace keeps an existing entry, so this helper only fills in defaults; the plan's own
        // values are assigned afterwards and win.
        auto put = [&](TW_UINT16 cap, CapabilityValue v) { caps_.emplace(cap, v); };
        std::vector<TW_UINT32> mechs;
        if (!plan.fileFormats.empty())
            mechs.push_back(TWSX_FILE);
        mechs.push_back(TWSX_MEMORY);
        put(ICAP_XFERMECH, CapabilityValue::List(TWTY_UINT16, mechs, 0, 0));
        if (!plan.fileFormats.empty())
            put(ICAP_IMAGEFILEFORMAT, CapabilityValue::List(TWTY_UINT16, {plan.fileFormats.begin(),
                                                                          plan.fileFormats.end()}, 0, 0));
        put(ICAP_PIXELTYPE, CapabilityValue::List(TWTY_UINT16, {TWPT_BW, TWPT_GRAY, TWPT_RGB}, 2, 2));
        put(ICAP_PIXELFLAVOR, CapabilityValue::One(TWTY_UINT16, TWPF_CHOCOLATE));
        TW_UINT32 dpi = Fix32ToItem(FloatToFix32(100));
        put(ICAP_XRESOLUTION, CapabilityValue::Span(TWTY_FIX32, Fix32ToItem(FloatToFix32(50)),
                                                    Fix32ToItem(FloatToFix32(600)), Fix32ToItem(FloatToFix32(1)),
                                                    dpi, dpi));
        put(ICAP_YRESOLUTION, caps_[ICAP_XRESOLUTION]);
        TW_UINT32 zero = Fix32ToItem(FloatToFix32(0));
        CapabilityValue level = CapabilityValue::Span(TWTY_FIX32, Fix32ToItem(FloatToFix32(-1000)),
                                                      Fix32ToItem(FloatToFix32(1000)), Fix32ToItem(FloatToFix32(1)),
                                                      zero, zero);
        put(ICAP_BRIGHTNESS, level);
        put(ICAP_CONTRAST, level);
        put(CAP_FEEDERENABLED, CapabilityValue::One(TWTY_BOOL, 0));
        put(CAP_FEEDERLOADED, CapabilityValue::One(TWTY_BOOL, 0));
        for (const auto& [cap, v] : plan.caps)
            caps_[cap] = v;
        // Copied after the plan's values are in, so a reset returns to the plan's table rather
        // than to the built-in one.
        defaults_ = caps_;
    }

    TW_UINT16 GetCapability(TW_UINT16 cap, CapabilityValue* value, TW_UINT16* condition) override
    {
        auto it = caps_.find(cap);
        if (it == caps_.end()) {
            *condition = TWCC_CAPUNSUPPORTED;
            return TWRC_FAILURE;
        }
        *value = it->second;
        return TWRC_SUCCESS;
    }

    // The container type the caller names is ignored; the one the table holds decides how the item
    // is stored. An unknown capability and a refused one both fail, told apart by their condition
    // codes.
    TW_UINT16 SetCapability(TW_UINT16 cap, TW_UINT16, TW_UINT32 item, TW_UINT16* condition) override
    {
        auto it = caps_.find(cap);
        if (it == caps_.end() || plan_.refusedSets.count(cap) != 0) {
            *condition = it == caps_.end() ? TWCC_CAPUNSUPPORTED : TWCC_BADVALUE;
            return TWRC_FAILURE;
        }
        CapabilityValue& v = it->second;
        if (v.conType == TWON_ENUMERATION) {
            auto at = std::find(v.items.begin(), v.items.end(), item);
            if (at == v.items.end()) {
                *condition = TWCC_BADVALUE;
                return TWRC_FAILURE;
            }
            // Only the selection moves and the list stays whole: choosing TWPT_GRAY among BW, GRAY
            // and RGB sets the index to 1.
            v.currentIndex = static_cast<TW_UINT32>(at - v.items.begin());
        } else if (v.conType == TWON_RANGE) {
            v.currentValue = item;
        } else {
            v.items = {item};
        }
        // Reached only by sets that took effect; refused ones and resets leave no record.
        owner_->sets.emplace_back(cap, item);
        return TWRC_SUCCESS;
    }

    TW_UINT16 ResetCapability(TW_UINT16 cap, TW_UINT16* condition) override
    {
        auto it = defaults_.find(cap);
        if (it == defaults_.end()) {
            *condition = TWCC_CAPUNSUPPORTED;
            return TWRC_FAILURE;
        }
        caps_[cap] = it->second;
        return TWRC_SUCCESS;
    }

    FrameInches Frame(bool defaultFrame) override
    {
        return defaultFrame ? FrameInches{0, 0, 8.5, 11.0} : frame_;
    }
    TW_UINT16 SetFrame(const FrameInches& frame, TW_UINT16* condition) override
    {
        // Written as a negated test so that NaN edges are refused along with empty and inverted
        // frames.
        if (!(frame.right > frame.left && frame.bottom > frame.top)) {
            *condition = TWCC_BADVALUE;
            return TWRC_FAILURE;
        }
        frame_ = frame;
        owner_->frames.push_back(frame);
        return TWRC_SUCCESS;
    }

    TW_UINT16 StartImage(TW_UINT16* condition) override
    {
        // A plan without images, or one already played through, answers as a cancel by the user
        // rather than as a failure.
        if (next_ >= plan_.images.size()) {
            *condition = TWCC_BUMMER;
            return TWRC_CANCEL;
        }
        // The pointer stays valid because the images of the source's own plan copy are not changed
        // after construction.
        current_ = &plan_.images[next_++];
        block_ = 0;
        return TWRC_SUCCESS;
    }

    TW_UINT16 ImageInfo(TW_IMAGEINFO* info, TW_UINT16* condition) override
    {
        if (current_ == nullptr) {
            *condition = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        *info = current_->info;
        return TWRC_SUCCESS;
    }

    TW_UINT16 Palette(TW_PALETTE8* palette, TW_UINT16* condition) override
    {
        // Before an image is started, or between images, the palette of the upcoming one is
        // answered.
        const ScriptedImage* image = current_ != nullptr ? current_
                                     : next_ < plan_.images.size() ? &plan_.images[next_] : nullptr;
        if (image == nullptr || !image->hasPalette) {
            *condition = TWCC_BADPROTOCOL;
            return TWRC_FAILURE;
        }
        *palette = image->palette;
        return TWRC_SUCCESS;
    }

    // These sizes do not depend on the plan; a scripted block larger than the caller's buffer is
    // refused in ReadBlock.
    void SetupMemoryTransfer(TW_SETUPMEMXFER* setup) override
    {
        setup->MinBufSize = 16;
        setup->MaxBufSize = 1u << 20;
        setup->Preferred = 65536;
    }

    // Delivers one scripted block per call. An image of 5 rows in blocks of 2 pulses 2, 4 and 5,
    // and the third call answers TWRC_XFERDONE.
    TW_UINT16 ReadBlock(TW_IMAGEMEMXFER* block, const TransferPulse& pulse, TW_UINT16* condition) override
    {
        if (current_ == nullptr || block_ >= current_->blocks.size()) {
            *condition = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        // The index advances before the outcome is known, so a block that fails or cancels is
        // spent and the next call plays the one after it.
        const ScriptedBlock& b = current_->blocks[block_++];
        if (b.result == TWRC_FAILURE) {
            *condition = TWCC_OPERATIONERROR;
            return TWRC_FAILURE;
        }
        // A scripted cancel leaves the caller's buffer and the condition untouched.
        if (b.result == TWRC_CANCEL)
            return TWRC_CANCEL;
        if (block->Memory.TheMem == nullptr || block->Memory.Length < b.bytes.size()) {
            *condition = TWCC_BADVALUE;
            return TWRC_FAILURE;
        }
        std::memcpy(block->Memory.TheMem, b.bytes.data(), b.bytes.size());
        block->Compression = TWCP_NONE;
        block->BytesPerRow = current_->bytesPerRow;
        block->Columns = static_cast<TW_UINT32>(current_->info.ImageWidth);
        block->Rows = b.rows;
        block->XOffset = 0;
        block->YOffset = b.yOffset;
        block->BytesWritten = static_cast<TW_UINT32>(b.bytes.size());
        // The pulse comes once the block is filled in; when it answers false, the transfer ends as
        // a cancel even on the last block.
        if (!pulse(b.yOffset + b.rows))
            return TWRC_CANCEL;
        return block_ == current_->blocks.size() ? TWRC_XFERDONE : TWRC_SUCCESS;
    }

    TW_UINT16 TransferFile(const TW_SETUPFILEXFER& setup, TW_UINT16* condition) override
    {
        if (current_ == nullptr || plan_.fileFormats.empty()) {
            *condition = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        // A scripted outcome other than done is returned before the file is opened, so nothing is
        // created on disk.
        if (current_->fileResult != TWRC_XFERDONE) {
            *condition = TWCC_OPERATIONERROR;
            return current_->fileResult;
        }
        FILE* f = std::fopen(setup.FileName, "wb");
        if (f == nullptr) {
            *condition = TWCC_OPERATIONERROR;
            return TWRC_FAILURE;
        }
        bool ok = std::fwrite(current_->file.data(), 1, current_->file.size(), f) == current_->file.size();
        // fclose stands first so that the file is closed even after a short write; its result
        // counts because buffered bytes may fail only then.
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            *condition = TWCC_OPERATIONERROR;
            return TWRC_FAILURE;
        }
        return TWRC_XFERDONE;
    }

    TW_UINT16 NextImagePending() override
    {
        current_ = nullptr;
        if (next_ >= plan_.images.size())
            return 0;
        TW_UINT16 condition = 0;
        // Counted before StartImage advances, so it includes the image about to start: with 3
        // images and the first one done, this answers 2.
        TW_UINT16 left = static_cast<TW_UINT16>(plan_.images.size() - next_);
        return StartImage(&condition) == TWRC_SUCCESS ? left : 0;
    }

    void CancelImages() override
    {
        ++owner_->cancels;
        current_ = nullptr;
        // Moving to the end drops the rest of the batch: NextImagePending then answers 0 and
        // StartImage cancels.
        next_ = plan_.images.size();
    }

    long ImageRows() const override { return current_ != nullptr ? current_->info.ImageLength : 0; }

private:
    ScriptedTwainSource* owner_;
    ScriptedSourcePlan plan_;
    std::map<TW_UINT16, CapabilityValue> caps_;
    std::map<TW_UINT16, CapabilityValue> defaults_;
    FrameInches frame_{0, 0, 8.5, 11.0};
    size_t next_ = 0;
    const ScriptedImage* current_ = nullptr;
    size_t block_ = 0;
};

} // namespace

ScriptedTwainSource::ScriptedTwainSource(std::vector<ScriptedSourcePlan> sources) : sources_(std::move(sources)) {}

ScriptedTwainSource::~ScriptedTwainSource()
{
    // Only an object that was installed resets the manager, so one that never was leaves the
    // current providers alone.
    if (installed_)
        SetSourceProvidersForTests(nullptr);
}

void ScriptedTwainSource::Install()
{
    std::vector<SourceProvider*> providers{this};
    SetSourceProvidersForTests(&providers);
    installed_ = true;
}

std::vector<SourceEntry> ScriptedTwainSource::Sources()
{
    std::vector<SourceEntry> out;
    for (const auto& s : sources_)
        out.push_back(s.entry);
    return out;
}

std::unique_ptr<DataSource> ScriptedTwainSource::Open(const SourceEntry& entry, TW_UINT16* condition)
{
    for (const auto& s : sources_) {
        // The first plan with the path decides. If it is scripted to fail, the search stops and
        // the answer is the same as for an unknown path, and `opened` does not count it.
        if (s.entry.path == entry.path) {
            if (s.failOpen)
                break;
            ++opened;
            return std::make_unique<ScriptedDataSource>(this, s);
        }
    }
    *condition = TWCC_NODS;
    return nullptr;
}

} // namespace vl::test
