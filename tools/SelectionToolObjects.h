// The registered selection tools (rectangle 0x2001, ellipse 0x2002,
// polygon 0x2003, lasso 0x2004, magic wand 0x2005) and fill tools (0x3000
// fill, 0x3001 paint bucket). Each keeps the settings the control panel
// edits in a small option record, writes them where the engine reads them
// before every press (the selection option store by tool type, the fill
// settings word of the preferences, the current colours and pattern),
// selects its engine tool when made current and hands its mouse events, in
// view coordinates, to the view mouse dispatch.
#pragma once

#include <cstdint>

#include "tools/EditingTool.h"
#include "tools/ToolOptionAccess.h"

struct ImageDescriptorRecord;

constexpr int32_t kRectangleSelectionTool = 0x2001;
constexpr int32_t kEllipseSelectionTool = 0x2002;
constexpr int32_t kPolygonSelectionTool = 0x2003;
constexpr int32_t kLassoSelectionTool = 0x2004;
constexpr int32_t kMagicWandSelectionTool = 0x2005;
constexpr int32_t kFillSelectionTool = 0x3000;
constexpr int32_t kPaintBucketTool = 0x3001;
constexpr int16_t kFillEngineCode = 5;
constexpr int kSelectionRecordMax = 18;
constexpr int kFillRecordMax = 20;

class SelectionToolObject : public EditingTool, public SelectionToolAccess {
public:
    // One of the five ids above.
    explicit SelectionToolObject(int32_t toolId);

    int16_t GetOptionRecordSize() override { return size_; }
    int16_t CopyOptionsOut(void* destination) override;
    int16_t CopyOptionsIn(const void* source) override;
    int SetForegroundColor(const uint8_t color[4]) override;
    int SetBackgroundColor(const uint8_t color[4]) override;

    int OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnTimerTick(ImageViewCore*, ShortPoint, uint16_t) override {}
    void Activate(ImageViewCore* view) override;
    // The polygon tool first drops a polygon half drawn and repaints.
    void Deactivate() override;
    void SetView(ImageViewCore*) override {}
    void OnViewDeactivated(ImageViewCore*) override {}
    // A view that goes is forgotten (the root's behaviour), so that leaving
    // the tool never reads it.
    void DetachView(ImageViewCore* view) override { EditingTool::DetachView(view); }

    int16_t GetFeather() override;
    void SetFeather(int16_t feather) override;
    // The wand's six tolerances (other tools keep none: nothing changes, 0).
    void SetTolerances(const int16_t values[6]);
    void SetAllTolerances(int16_t tolerance) override;
    void GetTolerances(int16_t out[6]);
    int16_t GetTolerance() override;
    // Writes the feather (and the wand's tolerances) into the option record
    // of the tool's type.
    void ApplyToolTypeOptions();

    int16_t EngineCode() const { return code_; }

private:
    int16_t Word(int offset) const;
    void SetWord(int offset, int16_t value);
    int16_t Dispatch(ImageViewCore* view, uint16_t message, ShortPoint point);
    // Takes over the wand's tolerances from the shared record when the
    // tolerance dialog set them since this object last wrote them and the
    // panel has set none of its own since.
    void TakeOverDialogTolerances(const int16_t record[6]);

    int16_t code_ = 0;
    int16_t size_ = 0;
    int featherOffset_ = 0;
    uint8_t record_[kSelectionRecordMax] = {};
    // The wand's tolerances as this object last wrote them into the shared
    // record (the record's own defaults before any press).
    int16_t writtenTolerances_[6] = {32, 32, 32, 32, 32, 32};
};

class FillToolObject : public EditingTool {
public:
    // 0x3000 or 0x3001.
    explicit FillToolObject(int32_t toolId);
    ~FillToolObject() override;

    int16_t GetOptionRecordSize() override { return size_; }
    // The copy's colour is the current foreground colour.
    int16_t CopyOptionsOut(void* destination) override;
    int16_t CopyOptionsIn(const void* source) override;
    int SetForegroundColor(const uint8_t color[4]) override;
    uint8_t* GetForegroundColor(uint8_t out[4]) override;

    int OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnTimerTick(ImageViewCore*, ShortPoint, uint16_t) override {}
    void Activate(ImageViewCore* view) override;
    void Deactivate() override;
    // The colours, the pattern image as the current pattern, then the
    // settings as at activation.
    void ApplyOptionsToSettings(int32_t unused) override;

    // Takes the image (owned from now on; null allowed), deleting the one
    // held.
    void SetPatternImage(ImageDescriptorRecord* image);
    ImageDescriptorRecord* GetPatternImage() const { return pattern_; }
    // The fill flag (bit 4 of the fill settings when 1).
    void SetFillFlag(int32_t flag);
    int32_t GetFillFlag() const;

private:
    // Fill source, flag, foreground colour, engine tool 5.
    void ApplySettings();
    int16_t Dispatch(ImageViewCore* view, uint16_t message, ShortPoint point);

    int16_t size_ = 0;
    uint8_t record_[kFillRecordMax] = {};
    ImageDescriptorRecord* pattern_ = nullptr;
};

// The tool object of an id above, newly made; null for other ids or
// without memory.
EditingTool* MakeSelectionOrFillTool(int32_t toolId);
