// One panel's page of a photo page or template: its size, its background,
// and its items (picture frames, balloons) in drawing order, with the item
// selected for editing and the tool mode the view set. The page reads and
// writes its part of a page file, draws its items through the render view
// it is attached to, finds the item under a point, turns mouse events into
// item creation, selection, moving and resizing, and carries out the drops
// of pictures and items from other windows.
//
// Page record, after a 14-byte tag (".ITDBASE " or ".ITTMPL  ", version,
// size of what follows), little-endian:
//    0 item count            8 gradient option (written, not read)
//    2 width in points      10 colour 1: red, green, blue, reserved
//    4 height in points     14 colour 2 (version 1)
//    6 background picture   18 gradient kind (version 1)
// then the background picture record when present, then for each item a
// type code (4 rectangle frame, 5 ellipse frame, 12 balloon) and its
// records.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

class ITmplImage;
class ITmplRenderView;
class PictureFrameShape;
class RenderViewBase;
class TemplateShape;

constexpr int16_t kPageItemLimit = 32;
constexpr int16_t kPageRecordVersion = 1;
constexpr int16_t kPageRecordSize = 20;
// The size a page takes when its record cannot be read.
constexpr int16_t kBrokenPageWidth = 11520;
constexpr int16_t kBrokenPageHeight = 15840;
constexpr const char* kPageTag = ".ITDBASE ";
constexpr const char* kTemplatePageTag = ".ITTMPL  ";

// Item type codes in a page file.
constexpr int16_t kPageItemRectFrame = 4;
constexpr int16_t kPageItemEllipseFrame = 5;
constexpr int16_t kPageItemBalloon = 12;

// Tool modes.
enum PageToolMode : int32_t {
    kToolSelect = 3,
    kToolRectFrame = 4,
    kToolEllipseFrame = 5,
    kToolSelectAlt = 6,
    kToolZoomIn = 7,
    kToolZoomOut = 8,
    kToolPan = 9,
    kToolNoAction = 10,
    kToolNoActionCursor = 11,
    kToolBalloon = 12,
};

// Messages and strings of the resource library.
constexpr unsigned kTooManyItemsMessage = 14008;
constexpr unsigned kPageLoadingTitle = 21001;
// The dialog of an item dropped on an item, and its choices.
constexpr int16_t kItemDropDialog = 334;
constexpr int16_t kItemDropAsNew = 1635;
constexpr int16_t kItemDropReplace = 1636;
constexpr int16_t kItemDropPictureOnly = 1637;
constexpr int16_t kItemDropStyleOnly = 1638;

// What a tool mode shows: the cursor over the selected item (or anywhere),
// with Ctrl, and the status string (0 none), shown anywhere or only over
// the selected item.
struct ToolModeLook {
    int16_t cursor;
    int16_t ctrlCursor;
    int cursorAnywhere;
    unsigned status;
    int statusAnywhere;
};
// The look of a mode; unknown modes look like mode 10.
ToolModeLook LookOfToolMode(int32_t mode);

// The choice dialog 334 makes (1 replace, 2 picture only, 3 style only), or
// 0 when cancelled. A test puts its own answer in; null restores the dialog.
using ItemDropChooser = int (*)();
void SetItemDropChooser(ItemDropChooser chooser);

// The item clipboard of the pages: one item, owned, at 72 dpi. Setting it
// deletes the item held before; clearing deletes it.
TemplateShape* GetItemClipboard();
void SetItemClipboard(TemplateShape* item);
void ClearItemClipboard();

class TemplateDatabase {
public:
    // An empty page with no view and no size.
    TemplateDatabase();
    // A page of the size in points for the view (72 dpi without one).
    TemplateDatabase(RenderViewBase* view, int16_t widthPoints, int16_t heightPoints);
    // A copy of the page scaled from its view's resolutions to those of the
    // render view given, every item and the background picture cloned for
    // them (print and preview renders). A clone that fails leaves the copy
    // invalid.
    TemplateDatabase(const TemplateDatabase& source, RenderViewBase* view);
    // Deletes the items and the background item.
    virtual ~TemplateDatabase();
    TemplateDatabase(const TemplateDatabase&) = delete;
    TemplateDatabase& operator=(const TemplateDatabase&) = delete;

    // ---- Drops from other windows (points in the view's client pixels) ----

    // 1 when a real item (not the background item) lies at the point.
    virtual int HasItemAtPoint(POINT point);
    // 1 when a picture dropped at the point would be taken.
    virtual int CanDropPictureAt(POINT point);
    // The picture goes to the item under the point when it takes one (with
    // an undo record); elsewhere it is released.
    virtual void DropPicture(ITmplImage* picture, POINT point);
    // A page item dragged from another page onto the item at the point.
    virtual void DropItemOnItem(void* item, POINT point);
    // The window rectangle of the item at the point: 1, or 0 without one.
    int GetItemWindowRect(POINT point, RECT* out);

    // ---- What a render view and the items ask of their page ----

    // The page size in page pixels of the attached render view.
    virtual int16_t GetPageWidth() const;
    virtual int16_t GetPageHeight() const;
    // Paints the page's background colour into the view's work image over
    // the rectangle (null: the whole page): 1.
    virtual int RenderPageBackground(ITmplRenderView* view, const ShortRect* rect);
    // 1 when the background is a picture that paints the whole page itself.
    virtual int HasBackgroundPicture();
    // Draws the background picture, then the items that meet the rectangle
    // (null: all of them), first to last: 1, or 0 when an item failed in a
    // render view that owns its page.
    virtual int DrawItems(const ShortRect* rect);
    // Has the render view repaint the rectangle with the items it meets
    // (null: the whole page).
    virtual void Refresh(const ShortRect* rect);

    // ---- Records ----

    // Reads a page from the file: 1, or 0 (the page reset).
    int ReadRecords(RenderViewBase* view, HFILE file);
    // Writes the page: 0, or -1 at the first failure.
    int WriteRecords(HFILE file, int32_t templateFlag);

    // ---- Items ----

    // Appends the item, moved inside the page: 1, or 0 when the page holds
    // 32 items already (said in a message box).
    int AddItem(TemplateShape* item);
    int InsertItem(TemplateShape* item, int16_t index);
    void RemoveItem(TemplateShape* item);
    void DeleteItem(TemplateShape* item);
    TemplateShape* GetItemAt(int16_t index) const;
    int16_t IndexOfItem(const TemplateShape* item) const;
    int16_t GetItemCount() const { return static_cast<int16_t>(items_.size()); }
    // The topmost item at the page point (the selected one with a margin
    // of 3), else the background item (which may be null).
    TemplateShape* ItemAtPoint(ShortPoint point) const;
    void Select(TemplateShape* item);
    void Deselect(TemplateShape* item);
    void ShowSelected(TemplateShape* item);
    TemplateShape* GetSelectedItem() const { return selected_; }
    void ShowSelectionHandles();

    // ---- Mouse (page pixels) ----

    int OnButtonDown(ShortPoint point);
    void OnButtonUp(ShortPoint point);
    void OnMouseMove(ShortPoint point, int buttonDown);
    void OnDoubleClick(ShortPoint point);
    void UpdateCursor(ShortPoint point);

    // ---- State ----

    int32_t GetToolMode() const { return toolMode_; }
    void SetToolMode(int32_t mode) { toolMode_ = mode; }
    int16_t GetCursorShape() const { return cursorShape_; }
    int32_t IsValid() const { return valid_; }
    int32_t IsTemplate() const { return template_; }
    // Whether the page counts as read from a template again, after a write
    // that must leave the page as it was.
    void SetTemplate(int32_t flag) { template_ = flag; }
    int32_t IsDragging() const { return dragging_; }
    const uint8_t* GetPageColour1() const { return colour1_; }
    const uint8_t* GetPageColour2() const { return colour2_; }
    void SetPageColours(const uint8_t colour1[3], const uint8_t colour2[3]);
    // Plain setters of the background fields (no repaint, no undo record).
    void SetPageColor1(const uint8_t colour[3]);
    void SetPageColor2(const uint8_t colour[3]);
    int32_t GetGradientKind() const { return gradientKind_; }
    void SetGradientKind(int32_t kind) { gradientKind_ = kind; }
    int32_t GetGradientOption() const { return gradientOption_; }
    void SetGradientOption(int32_t flag) { gradientOption_ = flag; }
    // The page's background dialog: 1 when OK stored its choices, 0 when
    // cancelled.
    int EditPageGradient();
    // The background item holding the picture (owned; null drops it).
    PictureFrameShape* GetBackgroundItem() const { return background_; }
    // The picture covering the whole page, with an undo record; null drops
    // it and repaints the page with its fill. 0, or -1 when the background
    // item cannot be made (the picture is released).
    int SetBackgroundPicture(ITmplImage* picture);
    // Puts the item in as the background item (the one before deleted), or
    // none; then the whole page is refreshed.
    void SetBackgroundItem(PictureFrameShape* item);
    // Gives up the background item without deleting it (undo keeps it).
    PictureFrameShape* TakeBackgroundItem();
    // 1 when there is no background picture to draw, else what drawing the
    // background item over the rectangle answers.
    int DrawBackgroundItem(const ShortRect* rect);
    // Empties the page and gives it the size in page pixels, as a new page:
    // no items, the application's colours, plain background.
    void ResetPage(int16_t width, int16_t height);

    RenderViewBase* GetRenderView() const { return renderView_; }
    void SetRenderView(RenderViewBase* view) { renderView_ = view; }
    void SetModified(int32_t flag) { modified_ = flag; }
    int32_t IsModified() const { return modified_; }
    // The file the page's records are read from or written to while a read
    // or write runs.
    HFILE GetFileHandle() const { return fileHandle_; }
    void SetFileHandle(HFILE file) { fileHandle_ = file; }

private:
    void Reset(int16_t width, int16_t height);
    void DeleteAllItems();
    void KeepInsidePage(TemplateShape* item) const;
    int FailRead(int16_t width, int16_t height);
    // A window point in page pixels.
    ShortPoint PagePoint(POINT point) const;

    int32_t valid_ = 0;
    std::vector<TemplateShape*> items_; // owned, in drawing order
    int16_t width_ = 0;
    int16_t height_ = 0;
    int32_t toolMode_ = kToolPan;
    TemplateShape* selected_ = nullptr;
    int32_t newItemPending_ = 0;
    TemplateShape* selectedBeforeNew_ = nullptr;
    int16_t cursorShape_ = 7;
    int32_t dragging_ = 0;
    RenderViewBase* renderView_ = nullptr;
    int32_t template_ = 0;
    HFILE fileHandle_ = -1;
    uint8_t colour1_[3] = {255, 255, 255};
    uint8_t colour2_[3] = {0, 0, 0};
    int32_t gradientKind_ = 0;
    PictureFrameShape* background_ = nullptr;
    int32_t modified_ = 0;
    int32_t gradientOption_ = 0;
    int32_t loadingProgress_ = 0;
    int16_t progressStage_ = -1;
    int16_t progressStep_ = 0;
};
