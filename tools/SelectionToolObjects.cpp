#include "tools/SelectionToolObjects.h"

#include <cstring>
#include <new>

#include "imaging/image/ImageCopies.h"
#include "imaging/raster/PatternTile.h"
#include "model/ImageViewCoreWindow.h"
#include "model/ToolRepaint.h"
#include "operations/filters/PatternTileFill.h"
#include "prefs/PreferencesBlock.h"
#include "tools/CurrentEngineTool.h"
#include "tools/SelectionToolMouse.h"
#include "tools/SelectionTracking.h"
#include "tools/ToolTypeOptions.h"
#include "tools/ViewMouseDispatch.h"

namespace {

// Each selection tool's record: its size, its engine code (and tool type),
// where its feather word lies, and its defaults (little-endian words).
struct SelectionToolLayout {
    int32_t id;
    int16_t code;
    int16_t size;
    int featherOffset;
    uint8_t defaults[kSelectionRecordMax];
};
constexpr SelectionToolLayout kSelectionLayouts[] = {
    // a 32-bit word 0; words 1, 1, 64, 64; feather 0
    {kRectangleSelectionTool, 2, 14, 12, {0, 0, 0, 0, 1, 0, 1, 0, 64, 0, 64, 0, 0, 0}},
    // the same and one word 1
    {kEllipseSelectionTool, 14, 16, 12, {0, 0, 0, 0, 1, 0, 1, 0, 64, 0, 64, 0, 0, 0, 1, 0}},
    // feather 0; one word 1
    {kPolygonSelectionTool, 3, 4, 0, {0, 0, 1, 0}},
    // a 32-bit word 0; feather 0; one word 1
    {kLassoSelectionTool, 15, 8, 4, {0, 0, 0, 0, 0, 0, 1, 0}},
    // six tolerances 32; feather 0; one word 1; one word 0
    {kMagicWandSelectionTool, 13, 18, 12, {32, 0, 32, 0, 32, 0, 32, 0, 32, 0, 32, 0, 0, 0, 1, 0, 0, 0}},
};

const SelectionToolLayout* LayoutOf(int32_t id)
{
    for (const SelectionToolLayout& layout : kSelectionLayouts)
        if (layout.id == id)
            return &layout;
    return nullptr;
}

int16_t GetWord(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }
void PutWord(uint8_t* at, int16_t value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF);
}

uint16_t ButtonMessage(uint16_t keys, uint16_t plain, uint16_t alternate)
{
    const uint16_t message = (keys & kToolKeyControl) != 0 ? alternate : plain;
    return static_cast<uint16_t>(message | (keys & kToolKeyShift));
}

} // namespace

// ---- Selection tools ----------------------------------------------------------------

SelectionToolObject::SelectionToolObject(int32_t toolId)
{
    toolId_ = toolId;
    if (const SelectionToolLayout* layout = LayoutOf(toolId)) {
        code_ = layout->code;
        size_ = layout->size;
        featherOffset_ = layout->featherOffset;
        std::memcpy(record_, layout->defaults, sizeof record_);
    }
}

int16_t SelectionToolObject::Word(int offset) const { return GetWord(record_ + offset); }
void SelectionToolObject::SetWord(int offset, int16_t value) { PutWord(record_ + offset, value); }

int16_t SelectionToolObject::CopyOptionsOut(void* destination)
{
    if (destination != nullptr)
        std::memcpy(destination, record_, static_cast<size_t>(size_));
    return size_;
}

int16_t SelectionToolObject::CopyOptionsIn(const void* source)
{
    if (source != nullptr)
        std::memcpy(record_, source, static_cast<size_t>(size_));
    return 1;
}

int SelectionToolObject::SetForegroundColor(const uint8_t*) { return 1; }
int SelectionToolObject::SetBackgroundColor(const uint8_t*) { return 1; }

int16_t SelectionToolObject::Dispatch(ImageViewCore* view, uint16_t message, ShortPoint point)
{
    return ViewToolMouseDispatch(view != nullptr ? GetViewCoreImageWindow(view) : nullptr, message, point.x,
                                 point.y);
}

int SelectionToolObject::OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    ApplyToolTypeOptions();
    return Dispatch(view, ButtonMessage(keys, kEngineButtonDown, kEngineAltButtonDown), point);
}

void SelectionToolObject::OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    Dispatch(view, ButtonMessage(keys, kEngineButtonUp, kEngineAltButtonUp), point);
}

void SelectionToolObject::OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t)
{
    Dispatch(view, kEngineDoubleClick, point);
}

void SelectionToolObject::OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    Dispatch(view, static_cast<uint16_t>(keys | kEngineMouseMove), point);
}

void SelectionToolObject::Activate(ImageViewCore* view)
{
    EditingTool::Activate(view);
    SelectTool(code_);
}

void SelectionToolObject::Deactivate()
{
    if (toolId_ == kPolygonSelectionTool) {
        // The polygon's lines are on the window its gesture runs on, which
        // need not be the view the tool came to; a window closed since is
        // not drawn on.
        ImageWindowRecord* window = GetSelectionTrackingWindow();
        if (window == nullptr && targetView_ != nullptr)
            window = GetViewCoreImageWindow(targetView_);
        CancelPendingSelectionShape(IsOpenImageWindow(window) ? window : nullptr);
        // The dropped polygon is no shape under way any more.
        ResetSelectionTracking();
        RefreshImageArea(nullptr);
    }
    SelectTool(-1);
}

int16_t SelectionToolObject::GetFeather() { return Word(featherOffset_); }

void SelectionToolObject::SetFeather(int16_t feather) { SetWord(featherOffset_, feather); }

void SelectionToolObject::SetTolerances(const int16_t values[6])
{
    if (toolId_ != kMagicWandSelectionTool)
        return;
    // Straight into the shared record as well, so that the tolerance dialog
    // opens with them and a later OK there is not undone by the next press.
    ToolTypeOptionRecord options;
    GetToolTypeOptions(&options, code_);
    for (int i = 0; i < 6; ++i) {
        SetWord(2 * i, values[i]);
        options.words[i] = values[i];
        writtenTolerances_[i] = values[i];
    }
    SetToolTypeOptions(&options, code_);
}

void SelectionToolObject::SetAllTolerances(int16_t tolerance)
{
    const int16_t values[6] = {tolerance, tolerance, tolerance, tolerance, tolerance, tolerance};
    SetTolerances(values);
}

void SelectionToolObject::GetTolerances(int16_t out[6])
{
    if (toolId_ == kMagicWandSelectionTool) {
        ToolTypeOptionRecord options;
        GetToolTypeOptions(&options, code_);
        TakeOverDialogTolerances(options.words);
    }
    for (int i = 0; i < 6; ++i)
        out[i] = toolId_ == kMagicWandSelectionTool ? Word(2 * i) : 0;
}

int16_t SelectionToolObject::GetTolerance()
{
    if (toolId_ != kMagicWandSelectionTool)
        return 0;
    // The panel shows the tolerance the next click will use, also when the
    // tolerance dialog has set it.
    ToolTypeOptionRecord options;
    GetToolTypeOptions(&options, code_);
    TakeOverDialogTolerances(options.words);
    return Word(0);
}

void SelectionToolObject::TakeOverDialogTolerances(const int16_t record[6])
{
    bool ownChanged = false, recordChanged = false;
    for (int i = 0; i < 6; ++i) {
        ownChanged = ownChanged || Word(2 * i) != writtenTolerances_[i];
        recordChanged = recordChanged || record[i] != writtenTolerances_[i];
    }
    if (!recordChanged || ownChanged)
        return;
    for (int i = 0; i < 6; ++i) {
        SetWord(2 * i, record[i]);
        writtenTolerances_[i] = record[i];
    }
}

void SelectionToolObject::ApplyToolTypeOptions()
{
    ToolTypeOptionRecord options;
    GetToolTypeOptions(&options, code_);
    const int16_t feather = GetFeather();
    switch (toolId_) {
    case kRectangleSelectionTool: options.words[5] = feather; break;
    case kEllipseSelectionTool:
        options.words[5] = feather;
        options.words[6] = 1;
        break;
    case kPolygonSelectionTool:
    case kLassoSelectionTool:
        options.words[2] = feather;
        options.words[3] = 1;
        break;
    case kMagicWandSelectionTool: {
        // The record is shared with the tolerance dialog: values set there
        // since this object's last press are taken over rather than
        // overwritten, unless the panel has set new ones since.
        TakeOverDialogTolerances(options.words);
        for (int i = 0; i < 6; ++i) {
            options.words[i] = Word(2 * i);
            writtenTolerances_[i] = options.words[i];
        }
        options.words[6] = feather;
        options.words[7] = 1;
        break;
    }
    default: return;
    }
    SetToolTypeOptions(&options, code_);
}

// ---- Fill tools ---------------------------------------------------------------------

FillToolObject::FillToolObject(int32_t toolId)
{
    toolId_ = toolId;
    size_ = toolId == kPaintBucketTool ? 20 : 8;
    if (toolId == kPaintBucketTool)
        for (int i = 0; i < 6; ++i)
            PutWord(record_ + 8 + 2 * i, 32);
}

FillToolObject::~FillToolObject()
{
    if (pattern_ != nullptr)
        FreeImage(pattern_);
}

int16_t FillToolObject::CopyOptionsOut(void* destination)
{
    if (destination != nullptr) {
        std::memcpy(destination, record_, static_cast<size_t>(size_));
        std::memcpy(static_cast<uint8_t*>(destination) + 4, ::GetForegroundColor(), 4);
    }
    return size_;
}

int16_t FillToolObject::CopyOptionsIn(const void* source)
{
    if (source != nullptr)
        std::memcpy(record_, source, static_cast<size_t>(size_));
    return 1;
}

int FillToolObject::SetForegroundColor(const uint8_t color[4])
{
    std::memcpy(record_ + 4, color, 4);
    ::SetForegroundColor(color);
    return 1;
}

uint8_t* FillToolObject::GetForegroundColor(uint8_t out[4])
{
    std::memcpy(out, ::GetForegroundColor(), 4);
    return out;
}

void FillToolObject::SetFillFlag(int32_t flag) { std::memcpy(record_, &flag, 4); }

int32_t FillToolObject::GetFillFlag() const
{
    int32_t flag;
    std::memcpy(&flag, record_, 4);
    return flag;
}

void FillToolObject::ApplySettings()
{
    uint8_t rec[kFillRecordMax];
    CopyOptionsOut(rec);
    // The panel's pattern choice is this tool: without a pattern image of
    // its own it fills with the tile chosen for the program, when there is
    // one, rather than painting the whole selection in the plain colour.
    const bool withTile = toolId_ == kFillSelectionTool && GetCurrentPatternTile() != nullptr;
    uint32_t source = pattern_ != nullptr || withTile ? 2u : (toolId_ == kFillSelectionTool ? 1u : 0u);
    int32_t flag;
    std::memcpy(&flag, rec, 4);
    if (PreferencesBlock* prefs = GetPreferences())
        prefs->fillPaintBits = (prefs->fillPaintBits & ~0x3Fu) | source | (flag == 1 ? 0x10u : 0u);
    ::SetForegroundColor(rec + 4);
    SelectTool(kFillEngineCode);
}

void FillToolObject::Activate(ImageViewCore* view)
{
    EditingTool::Activate(view);
    ApplySettings();
}

void FillToolObject::Deactivate() { SelectTool(-1); }

void FillToolObject::ApplyOptionsToSettings(int32_t unused)
{
    EditingTool::ApplyOptionsToSettings(unused);
    if (pattern_ != nullptr)
        SetCurrentPatternFromImage(pattern_);
    ApplySettings();
}

void FillToolObject::SetPatternImage(ImageDescriptorRecord* image)
{
    if (pattern_ != nullptr && pattern_ != image)
        FreeImage(pattern_);
    pattern_ = image;
}

int16_t FillToolObject::Dispatch(ImageViewCore* view, uint16_t message, ShortPoint point)
{
    return ViewToolMouseDispatch(view != nullptr ? GetViewCoreImageWindow(view) : nullptr, message, point.x,
                                 point.y);
}

// Keys are not used: Ctrl and Shift presses reach the fill as plain ones.
int FillToolObject::OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t)
{
    ApplyOptionsToSettings(0);
    return Dispatch(view, kEngineButtonDown, point);
}

void FillToolObject::OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t)
{
    Dispatch(view, kEngineButtonUp, point);
}

void FillToolObject::OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t)
{
    Dispatch(view, kEngineDoubleClick, point);
}

void FillToolObject::OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t)
{
    Dispatch(view, kEngineMouseMove, point);
}

EditingTool* MakeSelectionOrFillTool(int32_t toolId)
{
    if (LayoutOf(toolId) != nullptr)
        return new (std::nothrow) SelectionToolObject(toolId);
    if (toolId == kFillSelectionTool || toolId == kPaintBucketTool)
        return new (std::nothrow) FillToolObject(toolId);
    return nullptr;
}
