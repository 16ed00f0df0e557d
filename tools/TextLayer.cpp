/*
 * Keeps the text objects of an image in a global memory block attached to the image record, and
 * draws, selects, edits, deletes and renders them into the pixels. Functions that take an image or
 * a window lock the block through LockedLayer, while those that take a TextObjectLayer expect
 * their caller to hold that lock. Changes to objects save an undo state first, through the
 * template calls for template windows and the undo store for others. Style setters act on the
 * selected object, or on the shared default style when there is none, and an open edit box follows
 * them. InstallTextLayer hooks all this into the call tables of the display, view and edit code.
 */
#include "tools/TextLayer.h"

#include <algorithm>
#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/DisplayToolCalls.h"
#include "model/TextObjectLayer.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "model/ViewToolCalls.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/DynString.h"
#include "services/FeedbackDrawing.h"
#include "services/WindowHelpers.h"
#include "tools/CurrentColors.h"
#include "tools/EditToolCalls.h"
#include "tools/TextEditBox.h"
#include "tools/TextLayerUndo.h"
#include "tools/TextMask.h"

// The stored count comes out of a raw memory block, so it is clamped before it can bound a loop
// over entries. A stored 300 reads as kTextObjectMax, a stored -2 as 0.
int TextObjectLayer::Count() const { return std::clamp<int>(count.Get(), 0, kTextObjectMax); }

// Yields a valid index into entries or -1, so callers test for -1 only. With three objects a
// stored 2 is returned as it is, and a stored 3 reads as -1.
int TextObjectLayer::Selected() const
{
    const int s = selected.Get();
    return s >= 0 && s < Count() ? s : -1;
}

namespace textlayer {

namespace {

// The one command code on which a delete request acts; DeleteSelectedTextObject and
// DeleteSelectedCall ignore other codes.
constexpr int16_t kClearCommand = 5045;
// Must not be smaller than kHandleSize: the handles lie outside the object's box, and a repaint of
// the bare box would leave them on screen.
constexpr int16_t kRepaintMargin = 6;
constexpr int16_t kHiddenHandlesMargin = 8;
constexpr int16_t kHandleSize = 6;

// Set by HideSelectionHandles while an object is edited in place.
bool g_handlesSuppressed = false;

int NotTemplateWindow(const ImageWindowRecord*) { return 0; }
void NoTemplateUndo(ImageWindowRecord*) {}
// Both entries point to real functions, so the table can be called without testing its members for
// null.
constexpr TextLayerTemplateCalls kTemplateDefaults{NotTemplateWindow, NoTemplateUndo};
TextLayerTemplateCalls g_template = kTemplateDefaults;

bool IsTemplateWindow(const ImageWindowRecord* window)
{
    return window != nullptr && g_template.isTemplateWindow(window) != 0;
}

// Keeps the low four bits of the first plane's mask, so 0xFF gives 0x0F.
uint8_t PlaneMaskOf(const ImageDescriptorRecord* image)
{
    return static_cast<uint8_t>(image->planes[0].planeMask & 0x0F);
}

ImageDescriptorRecord* ImageOf(const ImageWindowRecord* window)
{
    return window != nullptr ? window->image : nullptr;
}

// Closes the gap at `from` while keeping the order of the rest. With four objects and from = 1,
// entry 2 moves to 1, entry 3 to 2, and the count becomes 3. For the last index the loop does
// nothing and only the count drops. The selected index is not adjusted, so callers reset it
// themselves.
void MoveDown(TextObjectLayer* layer, int from)
{
    const int count = layer->Count();
    for (int i = from; i + 1 < count; ++i)
        layer->entries[i] = layer->entries[i + 1];
    layer->count.Set(count - 1);
}

ShortRect Grown(ShortRect r, int16_t by)
{
    r.Inflate(by, by);
    return r;
}

// Repaints an object's area: W (window coordinates) in this window, I
// (image pixels) in every window that shows the image.
void RepaintArea(ImageWindowRecord* window, const ShortRect& w, const ShortRect& i)
{
    if (window != nullptr && window->window != nullptr)
        InvalidateShortRect(window->window, w);
    RefreshImageArea(&i);
}

void ObjectAreas(const ImageWindowRecord* window, const TextStyle& object, ShortRect* w, ShortRect* i)
{
    object.ToWindowRect(window, w);
    *i = object.box.Get();
}

// SaveUndoSnapshot reports success as 0; this turns it into true.
bool SaveSnapshot(ImageDescriptorRecord* image) { return SaveUndoSnapshot(image) == 0; }

// A render under an undo version that did not go through goes back to the
// version saved for it, which is dropped: the picture is as it was, without
// a mark and without a step that gives back nothing (or a step that gives
// back a part of the objects). The objects that came back are drawn again.
void RollBackFailedRender(ImageDescriptorRecord* image)
{
    ShortRect area;
    if (RollBackToSavedVersion(image, &area) == 0)
        RefreshImageArea(&area);
}

} // namespace

// ---- Block access ----------------------------------------------------------------

LockedLayer::LockedLayer(ImageDescriptorRecord* image, bool make) : image_(image)
{
    // On each early return below layer_ stays null, and callers must test the object before using
    // it.
    if (image_ == nullptr)
        return;
    // Only a smaller block is refused, because GlobalSize may report more bytes than were asked
    // for. A refused block is not replaced either, even with `make` set.
    if (image_->textLayer != nullptr && GlobalSize(image_->textLayer) < sizeof(TextObjectLayer))
        return; // a block of another size is not ours to read
    if (image_->textLayer == nullptr) {
        if (!make)
            return;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TextObjectLayer));
        if (block == nullptr)
            return;
        auto* fresh = static_cast<uint8_t*>(GlobalLock(block));
        if (fresh == nullptr) {
            GlobalFree(block);
            return;
        }
        auto* layer = reinterpret_cast<TextObjectLayer*>(fresh);
        // Zeroed memory would already give a count of 0, but a selected index of 0 would mean the
        // first object, so -1 has to be written explicitly.
        layer->count.Set(0);
        layer->selected.Set(-1);
        GlobalUnlock(block);
        // The handle goes to the image only after the block is initialised, so a failed allocation
        // or lock leaves the image record as it was.
        image_->textLayer = block;
        image_->textLayerSize = kTextObjectBlockBytes;
    }
    // Global memory counts its locks, so several LockedLayer objects for one image may be alive at
    // once; the block stays in place until the last of them is gone.
    layer_ = static_cast<TextObjectLayer*>(GlobalLock(image_->textLayer));
}

// Unlocks through the handle the image holds now, not a saved one. The block must therefore not be
// freed or replaced while a LockedLayer is alive, which is why functions that free it close an
// inner scope first.
LockedLayer::~LockedLayer()
{
    if (layer_ != nullptr)
        GlobalUnlock(image_->textLayer);
}

// Clears handle and size together, so a second call finds nothing to free and a later LockedLayer
// with `make` set starts a new block. No lock may be held here.
void FreeTextLayer(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->textLayer == nullptr)
        return;
    GlobalFree(image->textLayer);
    image->textLayer = nullptr;
    image->textLayerSize = 0;
}

int IsTextTemplateWindow(const ImageWindowRecord* window) { return IsTemplateWindow(window) ? 1 : 0; }

void SaveTemplateTextUndo(ImageWindowRecord* window)
{
    if (IsTemplateWindow(window))
        g_template.saveTextLayerUndo(window);
}

// The table is copied, so the caller's struct need not outlive the call; null brings the defaults
// back. Both members must be set, since they are called unchecked.
void SetTextLayerTemplateCalls(const TextLayerTemplateCalls* calls)
{
    g_template = calls != nullptr ? *calls : kTemplateDefaults;
}

TextStyle& DefaultTextStyle()
{
    // Built on the first call and shared by all windows; callers get a reference and change it
    // directly.
    static TextStyle style;
    return style;
}

// ---- On an image -----------------------------------------------------------------

int HasTextObjects(const ImageDescriptorRecord* image)
{
    LockedLayer layer(const_cast<ImageDescriptorRecord*>(image), false);
    return layer && layer->Count() != 0 ? 1 : 0;
}

int HasSelectedTextObject(const ImageDescriptorRecord* image)
{
    LockedLayer layer(const_cast<ImageDescriptorRecord*>(image), false);
    return layer && layer->Selected() != -1 ? 1 : 0;
}

int CanAddTextObject(const ImageDescriptorRecord* image)
{
    LockedLayer layer(const_cast<ImageDescriptorRecord*>(image), false);
    // An image without a block counts as having room, since StoreEditedText makes the block when
    // needed.
    return !layer || layer->Count() < kTextObjectMax ? 1 : 0;
}

int16_t RenderTextObjectsIntoImage(ImageDescriptorRecord* image, uint16_t planes, int undo)
{
    if (textlayer::HasTextObjects(image) == 0)
        return 0;
    // When the undo state cannot be saved nothing is rendered, so the pixels never change without
    // a way back.
    if (undo != 0) {
        if (const int16_t saved = SaveUndoRegion(image, 0, PlaneMaskOf(image), 1); saved != 0)
            return saved;
    }
    int16_t status = 0;
    int16_t failure = 0;
    {
        LockedLayer layer(image, false);
        if (!layer)
            return 0;
        const int count = layer->Count();
        // Goes from entry 0 upwards, so later objects land over earlier ones, as on screen. A
        // failure does not stop the loop; the first negative status is kept for the rollback
        // below.
        for (int i = 0; i < count; ++i) {
            status = RenderTextObject(image, planes, &layer->entries[i]);
            if (status < 0 && failure == 0)
                failure = status;
        }
    }
    // Runs after the scope above has released the lock, because the rollback may bring back the
    // text objects as well as the pixels.
    if (undo != 0 && failure != 0) {
        RollBackFailedRender(image);
        return failure;
    }
    return status;
}

int16_t FlattenSelectedTextObject(ImageDescriptorRecord* image, int undo)
{
    if (textlayer::HasSelectedTextObject(image) == 0)
        return 0;
    if (undo != 0 && SaveUndoRegion(image, 0, PlaneMaskOf(image), 1) != 0)
        return 0;
    ImageWindowRecord* window = GetActiveImageWindow();
    int16_t status = 0;
    bool last = false;
    {
        LockedLayer layer(image, false);
        if (!layer)
            return 0;
        // Read before the deselection below, which sets the stored index to -1; the object is
        // addressed by this copy from here on.
        const int index = layer->Selected();
        if (window != nullptr && window->image == image)
            DeselectInBlock(window, layer.get());
        else
            layer->selected.Set(-1);
        // The object goes into the image it belongs to, whichever window is
        // active; the planes are those the showing window works on.
        const uint16_t planes = window != nullptr && window->image == image
                                    ? static_cast<uint16_t>(window->viewMask & 0xFF)
                                    : image->planes[0].planeMask;
        status = RenderTextObject(image, planes, &layer->entries[index]);
        // Taken before MoveDown changes the count. The last object is not moved out; its whole
        // block is freed once the lock is released. With three objects and index 1, entry 2 moves
        // to 1 and two remain.
        last = layer->Count() == 1;
        if (status >= 0 && !last)
            MoveDown(layer.get(), index);
    }
    // An object that did not go into the pixels stays an object.
    if (status < 0) {
        if (undo != 0)
            RollBackFailedRender(image);
        return status;
    }
    if (last)
        FreeTextLayer(image);
    image->changed = 1;
    return status;
}

void DeleteAllTextObjects(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->textLayer == nullptr)
        return;
    // An image may show in several windows; the active one is preferred, and another is looked up
    // only when the active one shows a different image.
    ImageWindowRecord* window = GetActiveImageWindow();
    if (window != nullptr && window->image != image)
        window = FindImageWindowForImage(image);
    {
        LockedLayer layer(image, false);
        if (layer) {
            // Entry 0 is deleted again and again as the others move down, so each object gets its
            // own area repainted. Three objects take three rounds, each selecting index 0 anew
            // because the delete resets the selection to -1.
            for (int n = layer->Count(); n > 0; --n) {
                layer->selected.Set(0);
                DeleteSelectedInBlock(window, layer.get());
            }
        }
    }
    FreeTextLayer(image);
}

void CopyTextObjects(const ImageDescriptorRecord* source, ImageDescriptorRecord* target)
{
    LockedLayer from(const_cast<ImageDescriptorRecord*>(source), false);
    LockedLayer to(target, false);
    // Both images must already have a block, as none is made here. Only entries are copied; the
    // target's count and selection stay as they are.
    if (!from || !to || from.get() == to.get())
        return;
    for (int i = 0; i < from->Count(); ++i)
        to->entries[i] = from->entries[i];
}

void ScaleTextObjects(ImageDescriptorRecord* image, uint16_t oldWidth)
{
    // A width of 0 gives no scale: the boxes stay rather than take an
    // infinite factor.
    if (oldWidth == 0)
        return;
    LockedLayer layer(image, false);
    if (!layer)
        return;
    // The image must already have its new width. The one factor serves both axes: from 400 to 200
    // pixels it is 0.5, and a left edge of 101 becomes 50.5, stored as 50.
    const double scale = static_cast<double>(image->width) / oldWidth;
    const auto scaled = [scale](int16_t v) {
        // Clamped as a double before the cast, because converting a value outside the range of
        // int16_t is undefined.
        return static_cast<int16_t>(std::clamp(v * scale, -32768.0, 32767.0));
    };
    for (int i = 0; i < layer->Count(); ++i) {
        const ShortRect b = layer->entries[i].box.Get();
        layer->entries[i].box.Set(ShortRect(scaled(b.left), scaled(b.top), scaled(b.right), scaled(b.bottom)));
    }
}

int WriteTextRecords(HFILE file, const ImageDescriptorRecord* image)
{
    LockedLayer layer(const_cast<ImageDescriptorRecord*>(image), false);
    if (!layer)
        return 0;
    // The object drawn last is written first. The first failed write ends the loop with 0, while a
    // block without objects writes nothing and still gives 1.
    for (int i = layer->Count() - 1; i >= 0; --i)
        if (layer->entries[i].WriteFileRecord(file) == 0)
            return 0;
    return 1;
}

void InstallTextLayerUndoHook() { SetUndoChangeCallback(TextLayerChangedArea); }

// ---- On an image window ------------------------------------------------------------

int16_t DeleteSelectedTextObject(ImageWindowRecord* window, int16_t command)
{
    if (command != kClearCommand)
        return 0;
    ImageDescriptorRecord* image = ImageOf(window);
    if (image == nullptr)
        return 0;
    // The undo state is saved before the block is locked and changed, and outside template windows
    // only if there is something to delete, so an idle command adds no step.
    if (IsTemplateWindow(window))
        g_template.saveTextLayerUndo(window);
    else if (textlayer::HasSelectedTextObject(image) != 0)
        SaveSnapshot(image);
    LockedLayer layer(image, false);
    if (layer)
        DeleteSelectedInBlock(window, layer.get());
    return 0;
}

void DrawTextObjects(ImageWindowRecord* window, const ShortRect* area, int flagA, int flagB, int handles)
{
    ImageDescriptorRecord* image = ImageOf(window);
    LockedLayer layer(image, false);
    if (!layer || area == nullptr)
        return;
    const int selected = layer->Selected();
    for (int i = 0; i < layer->Count(); ++i) {
        TextStyle& object = layer->entries[i];
        ShortRect w;
        object.ToWindowRect(window, &w);
        // Moves the box by the origin of the visible part, so that it can be compared with `area`.
        // The intersection below overwrites w, which is a local copy and not used again.
        w.Offset(static_cast<int16_t>(window->visible.left), static_cast<int16_t>(window->visible.top));
        if (w.IntersectWith(*area) == 0)
            continue;
        object.Draw(window, area, flagA, flagB);
        // Handles belong to the selected object alone and are left out while it is edited in
        // place, when HideSelectionHandles has set the flag.
        if (i == selected && handles != 0 && !g_handlesSuppressed)
            DrawSelectionHandles(window, layer.get(), i);
    }
}

void StoreEditedText(ImageWindowRecord* window, const TextStyle* style)
{
    ImageDescriptorRecord* image = ImageOf(window);
    if (image == nullptr || style == nullptr)
        return;
    // Empty new text has nothing to store: no undo step, no change.
    if (style->IsEmpty() != 0 && textlayer::HasSelectedTextObject(image) == 0)
        return;
    // A null window has no selected object, so these three set the colours of the default style.
    // If `style` is that default style, the text stored below takes the new colours with it.
    SetTextColorFromCurrent(nullptr, 1);
    SetOutlineColorFromBackground(nullptr, 1);
    SetShadowColorFromBackground(nullptr, 1);
    if (IsTemplateWindow(window)) {
        g_template.saveTextLayerUndo(window);
    } else if (SaveUndoRegion(image, 0, PlaneMaskOf(image), 1) != 0) {
        return;
    }
    image->changed = 1;
    // The block is made here if the image has none yet, after the undo state was saved, so that
    // state still shows the image without it.
    LockedLayer layer(image, true);
    if (!layer)
        return;
    const int count = layer->Count();
    const int selected = layer->Selected();
    // Text with no selection becomes a new object, text with a selection replaces that object, and
    // empty text with a selection deletes it. Empty text without a selection has already returned
    // above.
    if (style->IsEmpty() == 0) {
        if (selected == -1) {
            if (count >= kTextObjectMax)
                return;
            TextStyle& entry = layer->entries[count];
            entry = *style;
            // Equal arguments ask for no change of scale; RescaleObject passes a new height and an
            // old one in the same places.
            entry.Rescale(1, 1);
            layer->count.Set(count + 1);
            // The new object ends up selected, so storing again replaces it instead of adding a
            // second one. AddTextRecords has to undo this after each record.
            layer->selected.Set(count);
        } else {
            TextStyle& entry = layer->entries[selected];
            entry = *style;
            entry.Rescale(1, 1);
        }
    } else if (selected != -1) {
        DeleteSelectedInBlock(window, layer.get());
    }
    if (window->window != nullptr)
        InvalidateWholeWindow(window->window);
}

void UpdateSelectedText(ImageWindowRecord* window, const TextStyle* style)
{
    ImageDescriptorRecord* image = ImageOf(window);
    if (image == nullptr || style == nullptr || textlayer::HasSelectedTextObject(image) == 0)
        return;
    if (IsTemplateWindow(window))
        g_template.saveTextLayerUndo(window);
    else
        SaveSnapshot(image);
    LockedLayer layer(image, false);
    if (!layer)
        return;
    // The check at the top has made sure something is selected; without it the index could be -1.
    TextStyle& entry = layer->entries[layer->Selected()];
    // Only text and box are taken over. Font, colours and alignment stay the object's own, unlike
    // in StoreEditedText, which replaces the whole entry.
    entry.SetText(style->GetText());
    entry.box = style->box;
    if (window->window != nullptr)
        InvalidateWholeWindow(window->window);
    image->changed = 1;
}

int AddTextRecords(const TextStyleFileRecord* records, ImageWindowRecord* window, int count)
{
    ImageDescriptorRecord* image = ImageOf(window);
    if (image == nullptr || (records == nullptr && count > 0))
        return 0;
    TextStyle work;
    for (int r = 0; r < count; ++r) {
        // A record that cannot be read ends the import with 0, but objects added before it stay.
        // Running out of room, by contrast, still returns 1.
        if (work.ReadFileRecord(&records[r]) == 0)
            return 0;
        if (textlayer::CanAddTextObject(image) == 0)
            break; // no room beyond the eighth object
        StoreEditedText(window, &work);
        LockedLayer layer(image, false);
        if (!layer)
            return 0;
        const int last = layer->Count() - 1;
        if (last >= 0)
            layer->entries[last].box = records[r].box;
        // StoreEditedText has just selected the new object; left selected, the next record would
        // overwrite it. Two records added to three unselected objects thus land at indices 3 and
        // 4.
        layer->selected.Set(-1);
    }
    return 1;
}

void SelectTextObject(ImageWindowRecord* window, TextObjectLayer* layer, int index)
{
    if (layer == nullptr)
        return;
    // An index outside the objects, such as -1 for a click beside them all, clears the selection.
    if (index < 0 || index >= layer->Count()) {
        DeselectInBlock(window, layer);
        return;
    }
    // Repaints the area of the previously selected object so that its handles vanish; skipped when
    // the same object is selected again.
    if (index != layer->Selected())
        DeselectInBlock(window, layer);
    layer->selected.Set(index);
    if (window == nullptr)
        return;
    ShortRect w;
    layer->entries[index].ToWindowRect(window, &w);
    w.Inflate(kRepaintMargin, kRepaintMargin);
    // Back to image pixels: left and top truncating, right and bottom up.
    const ShortRect area = WindowToImageRect(window, w);
    RefreshImageArea(&area);
}

void DeselectTextObject(ImageWindowRecord* window)
{
    // StoreEditedText reads the selection to decide between replacing and adding. Clearing it in
    // the middle of a commit would turn an edited object into an additional one.
    if (IsCommitRunning() != 0)
        return;
    LockedLayer layer(ImageOf(window), false);
    if (layer)
        DeselectInBlock(window, layer.get());
}

void DeselectInBlock(ImageWindowRecord* window, TextObjectLayer* layer)
{
    if (layer == nullptr || IsCommitRunning() != 0)
        return;
    const int selected = layer->Selected();
    if (selected == -1) {
        // Selected() also gives -1 for a stored index that is out of range, so this write brings
        // the block itself back to a valid state.
        layer->selected.Set(-1);
        return;
    }
    ShortRect w, i;
    if (window != nullptr)
        ObjectAreas(window, layer->entries[selected], &w, &i);
    layer->selected.Set(-1);
    if (window != nullptr)
        RepaintArea(window, Grown(w, kRepaintMargin), Grown(i, kRepaintMargin));
}

void DeleteSelectedInBlock(ImageWindowRecord* window, TextObjectLayer* layer)
{
    if (layer == nullptr || layer->Count() == 0)
        return;
    const int selected = layer->Selected();
    if (selected == -1)
        return;
    // Both areas must be taken before MoveDown, after which this slot holds the next object or a
    // stale copy.
    ShortRect w, i = layer->entries[selected].box.Get();
    if (window != nullptr)
        layer->entries[selected].ToWindowRect(window, &w);
    MoveDown(layer, selected);
    layer->selected.Set(-1);
    // Without a window there is nothing to repaint, and the image is not marked as changed here; a
    // caller passing null has to mark it.
    if (window != nullptr) {
        RepaintArea(window, Grown(w, kRepaintMargin), Grown(i, kRepaintMargin));
        if (window->image != nullptr)
            window->image->changed = 1;
    }
}

void RedrawSelectedTextObject(ImageWindowRecord* window, TextObjectLayer* layer)
{
    if (layer == nullptr || window == nullptr || layer->Selected() == -1)
        return;
    ShortRect w, i;
    ObjectAreas(window, layer->entries[layer->Selected()], &w, &i);
    RepaintArea(window, w, i);
}

void HideSelectionHandles(ImageWindowRecord* window, TextObjectLayer* layer)
{
    if (layer == nullptr || window == nullptr || layer->Selected() == -1)
        return;
    // Set before the repaint is requested, so that the drawing it causes already leaves the
    // handles out. It stays set until EndHandleSuppression or a direct call of
    // DrawSelectionHandles.
    g_handlesSuppressed = true;
    ShortRect w, i;
    ObjectAreas(window, layer->entries[layer->Selected()], &w, &i);
    RepaintArea(window, Grown(w, kHiddenHandlesMargin), Grown(i, kRepaintMargin));
}

void EndHandleSuppression() { g_handlesSuppressed = false; }

void DrawSelectionHandles(ImageWindowRecord* window, TextObjectLayer* layer, int index)
{
    if (layer == nullptr || window == nullptr || index != layer->Selected() || index == -1)
        return;
    ShortRect w;
    layer->entries[index].ToWindowRect(window, &w);
    const auto rect = [window](int l, int t, int r, int b, int16_t flags, int16_t width) {
        DrawFeedbackRect(window, static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                         static_cast<int16_t>(b), flags, width);
    };
    // For a box of 100, 50, 200, 80 the top bar is 94, 44, 206, 50, the left bar 94, 50, 100, 80
    // and the top left square 94, 44, 100, 50. The top and bottom bars run over the corners, so
    // the squares must be drawn after them.
    const int k = kHandleSize;
    // Hatched bars along the four sides, then black corner squares.
    rect(w.left - k, w.top - k, w.right + k, w.top, kFeedbackHatchOnWhite, 0);
    rect(w.right, w.top, w.right + k, w.bottom, kFeedbackHatchOnWhite, 0);
    rect(w.left - k, w.bottom, w.right + k, w.bottom + k, kFeedbackHatchOnWhite, 0);
    rect(w.left - k, w.top, w.left, w.bottom, kFeedbackHatchOnWhite, 0);
    rect(w.left - k, w.top - k, w.left, w.top, kFeedbackFillBlack, 1);
    rect(w.right, w.top - k, w.right + k, w.top, kFeedbackFillBlack, 1);
    rect(w.right, w.bottom, w.right + k, w.bottom + k, kFeedbackFillBlack, 1);
    rect(w.left - k, w.bottom, w.left, w.bottom + k, kFeedbackFillBlack, 1);
    g_handlesSuppressed = false;
}

// ---- The style family --------------------------------------------------------------

namespace {

enum class Field { Flags, Font, Alignment, TextColor, BackColor };

// The selected object of the window's image, locked, with an undo snapshot
// taken first outside template windows; none when nothing is selected.
class SelectedObject {
public:
    SelectedObject(ImageWindowRecord* window, bool undo) : layer_(ImageOf(window), false)
    {
        if (window == nullptr || !layer_ || layer_->Selected() == -1)
            return;
        // Runs before the caller gets the pointer, so the snapshot holds the object as it was
        // before the change.
        if (undo && !IsTemplateWindow(window))
            SaveSnapshot(window->image);
        object_ = &layer_->entries[layer_->Selected()];
    }
    TextStyle* get() const { return object_; }

private:
    // Keeps the block locked for as long as object_ points into it; the pointer must not outlive
    // this object.
    LockedLayer layer_;
    TextStyle* object_ = nullptr;
};

// After a field of the selected object changed: the open edit box follows
// it, otherwise the object is repainted.
void FollowObject(ImageWindowRecord* window, TextStyle* object, Field field, int redraw)
{
    if (textlayer::IsTextEditOpen(window) != 0) {
        switch (field) {
        case Field::Flags:
        case Field::Font:
            object->Restyle(nullptr, window);
            SetEditBoxFont(window, object, redraw);
            break;
        case Field::Alignment:
            SetEditBoxAlignment(window, object, redraw);
            break;
        case Field::TextColor:
            SetEditBoxTextColor(window, object, redraw);
            break;
        case Field::BackColor:
            break;
        }
        // Returns whatever `redraw` says, because the setters above receive it and the open
        // control shows the text instead of the object.
        return;
    }
    if (redraw == 0)
        return;
    // A new text colour leaves the object's box unchanged, so it is drawn over at once; other
    // fields go through an invalidated area.
    if (field == Field::TextColor) {
        object->Draw(window, nullptr, 0, 0);
        return;
    }
    // A second lock on a block the caller's SelectedObject already holds, which the lock count
    // allows.
    LockedLayer layer(ImageOf(window), false);
    if (layer)
        RedrawSelectedTextObject(window, layer.get());
}

// The default style changed: an open edit box over the window follows it.
void FollowDefault(ImageWindowRecord* window, Field field, int redraw)
{
    // Setters may be called with a null window to reach the default style alone; there is no box
    // to update then.
    if (window == nullptr || textlayer::IsTextEditOpen(window) == 0)
        return;
    TextStyle& style = DefaultTextStyle();
    switch (field) {
    case Field::Flags:
    case Field::Font:
        SetEditBoxFont(window, &style, redraw);
        break;
    case Field::Alignment:
        SetEditBoxAlignment(window, &style, redraw);
        break;
    case Field::TextColor:
        SetEditBoxTextColor(window, &style, redraw);
        break;
    case Field::BackColor:
        break;
    }
}

// Calls `apply` exactly once, on the selected object or else on the default style, never on both.
// Making an object bold therefore does not make the next new text bold.
template <typename Apply>
void SetField(ImageWindowRecord* window, Field field, int redraw, Apply apply)
{
    // While a box is open, outline and shadow colours go to the default style even if an object is
    // selected; the other fields still go to that object.
    const bool selectedOnlyWhileClosed = field == Field::BackColor;
    if (!selectedOnlyWhileClosed || textlayer::IsTextEditOpen(window) == 0) {
        SelectedObject selected(window, true);
        if (TextStyle* object = selected.get()) {
            apply(*object);
            // The object is part of the picture: its document has a change to save.
            window->image->changed = 1;
            FollowObject(window, object, field, redraw);
            return;
        }
    }
    apply(DefaultTextStyle());
    FollowDefault(window, field, redraw);
}

// Reads a field of the selected object, or of the default style.
template <typename Read>
auto ReadStyle(ImageWindowRecord* window, Read read)
{
    // The lock ends on return, so `read` has to hand back a value and not a pointer into the
    // entry. A null window has no layer and falls through to the default style.
    LockedLayer layer(ImageOf(window), false);
    if (layer && layer->Selected() != -1)
        return read(static_cast<const TextStyle&>(layer->entries[layer->Selected()]));
    return read(static_cast<const TextStyle&>(DefaultTextStyle()));
}

// The colour rule: grey images take the grey index, black-and-white ones
// white or black by the index's top bit, others the colour's four bytes.
void CurrentColour(const ImageWindowRecord* window, bool foreground, uint8_t out[4])
{
    const BYTE* colour = foreground ? GetForegroundColor() : GetBackgroundColor();
    const ImageDescriptorRecord* image = ImageOf(window);
    if (image != nullptr && image->type == kImageTypeGrey) {
        const uint8_t g = foreground ? GetForegroundIndex() : GetBackgroundIndex();
        out[0] = out[1] = out[2] = g;
        out[3] = 0;
        return;
    }
    if (image != nullptr && image->type == kImageTypeBitmap) {
        const uint8_t index = foreground ? GetForegroundIndex() : GetBackgroundIndex();
        // An index of 128 gives white (255), one of 127 gives black (0).
        const uint8_t v = (index & 0x80) != 0 ? 255 : 0;
        out[0] = out[1] = out[2] = v;
        out[3] = 0;
        return;
    }
    if (colour != nullptr)
        std::memcpy(out, colour, 4);
    else
        std::memset(out, 0, 4);
}

} // namespace

void SetTextBold(ImageWindowRecord* window, int value, int redraw)
{
    SetField(window, Field::Flags, redraw, [value](TextStyle& s) { s.bold.Set(value != 0 ? 1 : 0); });
}
int GetTextBold(ImageWindowRecord* window) { return ReadStyle(window, [](const TextStyle& s) { return s.bold.Get(); }); }

void SetTextItalic(ImageWindowRecord* window, int value, int redraw)
{
    SetField(window, Field::Flags, redraw, [value](TextStyle& s) { s.italic.Set(value != 0 ? 1 : 0); });
}
int GetTextItalic(ImageWindowRecord* window) { return ReadStyle(window, [](const TextStyle& s) { return s.italic.Get(); }); }

void SetTextUnderline(ImageWindowRecord* window, int value, int redraw)
{
    SetField(window, Field::Flags, redraw, [value](TextStyle& s) { s.underline.Set(value != 0 ? 1 : 0); });
}
int GetTextUnderline(ImageWindowRecord* window) { return ReadStyle(window, [](const TextStyle& s) { return s.underline.Get(); }); }

void SetTextAlignment(ImageWindowRecord* window, int value, int redraw)
{
    SetField(window, Field::Alignment, redraw, [value](TextStyle& s) { s.alignment.Set(value); });
}
int GetTextAlignment(ImageWindowRecord* window) { return ReadStyle(window, [](const TextStyle& s) { return s.alignment.Get(); }); }

int SetTextFont(ImageWindowRecord* window, const DynString& face, int16_t points, int redraw)
{
    int result = 0;
    // SetField runs the lambda before it returns, so capturing locals by reference is fine and
    // `result` is always assigned.
    SetField(window, Field::Font, redraw, [&](TextStyle& s) { result = s.SetFont(face, points); });
    return result;
}

int GetTextFont(ImageWindowRecord* window, DynString* face, int16_t* points)
{
    return ReadStyle(window, [&](const TextStyle& s) { return s.GetFont(face, points); });
}

int ChooseTextFont(ImageWindowRecord* window, int redraw)
{
    // No snapshot yet, since the dialog may be cancelled. It works on a copy, and on 0 the copy is
    // dropped with the object untouched and no undo step added.
    SelectedObject selected(window, false);
    if (TextStyle* object = selected.get()) {
        TextStyle work = *object;
        const int chosen = work.ChooseFont();
        if (chosen != 0) {
            // The new face is a change of the picture: one undo step.
            if (IsTemplateWindow(window))
                g_template.saveTextLayerUndo(window);
            else
                SaveSnapshot(window->image);
            *object = work;
            // Assignment leaves the lock alone; the dialog's choice holds.
            object->locked.Set(work.locked.Get());
            window->image->changed = 1;
            FollowObject(window, object, Field::Font, redraw);
        }
        return chosen;
    }
    // With nothing selected the dialog edits the default style directly; that is no part of a
    // picture, so there is neither an undo step nor a changed mark.
    const int chosen = DefaultTextStyle().ChooseFont();
    if (chosen != 0)
        FollowDefault(window, Field::Font, redraw);
    return chosen;
}

void SetTextColorFromCurrent(ImageWindowRecord* window, int redraw)
{
    uint8_t colour[4];
    // The window decides the form of the colour as well as its target: with a null window the
    // image type is unknown, and the four colour bytes are used unconverted.
    CurrentColour(window, true, colour);
    SetField(window, Field::TextColor, redraw, [&](TextStyle& s) { std::memcpy(s.textColor, colour, 4); });
}

void GetTextColor(ImageWindowRecord* window, uint32_t* color)
{
    if (color == nullptr)
        return;
    *color = ReadStyle(window, [](const TextStyle& s) {
        // The first byte goes lowest: bytes 0x10, 0x20, 0x30, 0 give 0x00302010. Each is widened
        // before its shift, as a byte of 128 or more moved up by 24 would overflow an int.
        const uint8_t* c = s.textColor;
        return static_cast<uint32_t>(c[0]) | (static_cast<uint32_t>(c[1]) << 8) |
               (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[3]) << 24);
    });
}

void SetOutlineColorFromBackground(ImageWindowRecord* window, int redraw)
{
    uint8_t colour[4];
    CurrentColour(window, false, colour);
    SetField(window, Field::BackColor, redraw, [&](TextStyle& s) { std::memcpy(s.outlineColor, colour, 4); });
}

void SetShadowColorFromBackground(ImageWindowRecord* window, int redraw)
{
    uint8_t colour[4];
    CurrentColour(window, false, colour);
    SetField(window, Field::BackColor, redraw, [&](TextStyle& s) { std::memcpy(s.shadowColor, colour, 4); });
}

// ---- Installation ------------------------------------------------------------------

namespace {

ImageWindowRecord* WindowForImage(ImageDescriptorRecord* image)
{
    ImageWindowRecord* active = GetActiveImageWindow();
    if (active != nullptr && active->image == image)
        return active;
    return FindImageWindowForImage(image);
}

// The call tables want bool where the layer's functions return int, hence these thin adapters.
bool HasTextCall(const ImageDescriptorRecord* image) { return textlayer::HasTextObjects(image) != 0; }
bool HasSelectedCall(const ImageDescriptorRecord* image) { return textlayer::HasSelectedTextObject(image) != 0; }

void DeleteSelectedCall(ImageDescriptorRecord* image, int16_t code)
{
    // With a window the delete takes the usual path, including repaint and template undo. An image
    // shown nowhere is handled below directly on its block.
    if (ImageWindowRecord* window = WindowForImage(image)) {
        textlayer::DeleteSelectedTextObject(window, code);
        return;
    }
    if (code != kClearCommand)
        return;
    if (textlayer::HasSelectedTextObject(image) != 0)
        SaveSnapshot(image);
    LockedLayer layer(image, false);
    if (layer)
        DeleteSelectedInBlock(nullptr, layer.get());
    // DeleteSelectedInBlock marks the image only through a window, and it was given none.
    image->changed = 1;
}

int16_t RenderSelectedCall(ImageDescriptorRecord* image, int undo) { return FlattenSelectedTextObject(image, undo); }

int16_t RenderAllCall(ImageDescriptorRecord* image, uint8_t planes, int undo)
{
    return textlayer::RenderTextObjectsIntoImage(image, planes, undo);
}

// Journal replays rescale each object to the image it lands on; the
// metrics and description follow the new height.
void RescaleObject(void* object, int16_t imageHeight)
{
    auto* style = static_cast<TextStyle*>(object);
    // With a reference of 400 and an image height of 200 the style is scaled by 200/400, then 200
    // becomes the reference, so a repeat at the same height changes nothing. If either height is
    // not positive, only the reference is updated.
    const int16_t reference = style->referenceHeight.Get();
    if (reference > 0 && imageHeight > 0)
        style->Rescale(imageHeight, reference);
    style->referenceHeight.Set(imageHeight);
}

int IsOpenCall(const ImageWindowRecord* window) { return textlayer::IsTextEditOpen(window); }
void CommitCall(ImageWindowRecord* window) { textlayer::CommitTextEdit(window); }

} // namespace

void InstallTextLayer()
{
    static DisplayToolCalls display;
    // Each table is read, changed in a few entries and set again, so calls installed by others
    // survive. The tables are static, so a pointer to them stays valid after this function
    // returns.
    display = GetDisplayToolCalls();
    display.drawTextObjects = DrawTextObjects;
    display.isTextEditOpen = IsOpenCall;
    SetDisplayToolCalls(&display);

    static ViewToolCalls view;
    view = GetViewToolCalls();
    view.commitTextEdit = CommitCall;
    SetViewToolCalls(&view);

    static EditToolCalls edit;
    edit = GetEditToolCalls();
    edit.hasTextObjects = HasTextCall;
    edit.hasSelectedTextObject = HasSelectedCall;
    edit.deleteSelectedTextObject = DeleteSelectedCall;
    edit.renderSelectedTextObject = RenderSelectedCall;
    edit.renderTextObjectsIntoImage = RenderAllCall;
    edit.deleteAllTextObjects = DeleteAllTextObjects;
    SetEditToolCalls(&edit);

    SetTextObjectRescaleCall(RescaleObject);
    InstallTextLayerUndoHook();

    // A colour picked for the current colours goes to the active window's
    // selected text box, or to the default text colours.
    CurrentColorTextCalls colours;
    // The active window is looked up when a colour is picked, not at installation, so the call
    // follows the user from window to window.
    colours.setTextColorFromCurrent = [](int32_t redraw) { SetTextColorFromCurrent(GetActiveImageWindow(), redraw); };
    colours.setTextSecondColorFromCurrent = [](int32_t redraw) {
        SetOutlineColorFromBackground(GetActiveImageWindow(), redraw);
    };
    colours.setTextThirdColorFromCurrent = [](int32_t redraw) {
        SetShadowColorFromBackground(GetActiveImageWindow(), redraw);
    };
    SetCurrentColorTextCalls(colours);
}

} // namespace textlayer
