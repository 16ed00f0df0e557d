/*
 * Takes back or repeats one page change by applying a record that holds both the before and after
 * state, or the one item or block to exchange. A registered record sits in g_undo;
 * UndoTemplateChange moves it to g_redo and runs Apply with undo set, and RedoTemplateChange does
 * the reverse. Apply chooses by the record's kind: some kinds write stored values, others swap
 * what the page holds with what the record holds. Ownership of items moves with them through
 * ownsItem and ownsSecondItem, and the record's destructor deletes what those flags claim, so each
 * step must keep the flags true to where the item is.
 */
#include "templates/TemplateUndo.h"

#include <cstring>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Memory.h"
#include "templates/PictureFrameShape.h"
#include "templates/RenderViewBase.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateShape.h"
#include "templates/TmplImage.h"

namespace {

TemplateUndoSink g_sink = nullptr;
// The store: at most one of the two slots holds a record.
TemplateUndoRecord* g_undo = nullptr;
TemplateUndoRecord* g_redo = nullptr;

ShapeStyle RecordStartStyle()
{
    ShapeStyle style;
    style.lineWidth = 256;
    style.lineColour[0] = 0;
    style.lineColour[1] = 0;
    style.lineColour[2] = 255;
    style.fillMode = 0;
    std::memset(style.fillColour, 0, 3);
    style.lineStyle = 0;
    style.locked = 0;
    return style;
}

// A copy of the picture for a frame to own, or null.
ITmplImage* CopyPicture(ITmplImage* picture, TemplateShape* owner)
{
    if (picture == nullptr)
        return nullptr;
    // The resolution of 72 lies below the limit of 100 in the copying constructor, so the copy
    // keeps the loaded pixels of a loaded source instead of dropping them for a later load.
    auto* copy = new (std::nothrow) ITmplImage(*picture, 72, 72, owner);
    if (copy != nullptr && copy->GetStatus() != 0) {
        copy->Release();
        copy = nullptr;
    }
    return copy;
}

// Kinds 8 to 10: the item on the page and the one the record keeps change
// places; Undo and Redo are the same swap.
void SwapKeptItem(TemplateUndoRecord* r)
{
    // The flag ownsItem tells which of the two is kept. The four references are bound once here,
    // so changing the flags below does not turn them round. With ownsItem 0 and ownsSecondItem 1,
    // item is on the page and secondItem goes in; afterwards the flags are 1 and 0, and the next
    // call swaps back.
    TemplateShape*& onPage = r->ownsItem != 0 ? r->secondItem : r->item;
    int32_t& ownsOnPage = r->ownsItem != 0 ? r->ownsSecondItem : r->ownsItem;
    TemplateShape*& kept = r->ownsItem != 0 ? r->item : r->secondItem;
    int32_t& ownsKept = r->ownsItem != 0 ? r->ownsItem : r->ownsSecondItem;
    if (r->page == nullptr || kept == nullptr)
        return;
    if (onPage != nullptr && r->page->IndexOfItem(onPage) >= 0) {
        onPage->InvalidateItem();
        r->page->RemoveItem(onPage);
    }
    // From here the record answers for the item that left the page. If the insert below fails,
    // both flags are 1 and the destructor deletes both items.
    ownsOnPage = 1;
    if (r->page->InsertItem(kept, r->index) != 0) {
        r->page->Select(kept);
        ownsKept = 0;
        kept->InvalidateItem();
    }
}

// Kind 15: the image's text-object block and the record's copy change
// places.
void SwapTextLayer(TemplateUndoRecord* r)
{
    ImageDescriptorRecord* image = r->layerImage;
    if (image == nullptr)
        return;
    // The image's present block is copied before anything below overwrites or frees it; this copy
    // becomes the record's state for the opposite step.
    std::vector<uint8_t> now;
    if (image->textLayer != nullptr && image->textLayerSize != 0) {
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(image->textLayer));
        if (bytes != nullptr) {
            now.assign(bytes, bytes + image->textLayerSize);
            GlobalUnlock(image->textLayer);
        }
    }
    if (!r->layerCopy.empty()) {
        // A block that is large enough is reused: with a 100-byte block and a 60-byte copy, only
        // textLayerSize drops to 60. A new block is allocated before the old one is freed, so a
        // failed allocation leaves image and record as they were.
        if (image->textLayer == nullptr || GlobalSize(image->textLayer) < r->layerCopy.size()) {
            HGLOBAL made = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, r->layerCopy.size());
            if (made == nullptr)
                return;
            if (image->textLayer != nullptr)
                GlobalFree(image->textLayer);
            image->textLayer = made;
        }
        auto* to = static_cast<uint8_t*>(GlobalLock(image->textLayer));
        if (to == nullptr)
            return;
        std::memcpy(to, r->layerCopy.data(), r->layerCopy.size());
        GlobalUnlock(image->textLayer);
        image->textLayerSize = static_cast<uint16_t>(r->layerCopy.size());
    } else {
        // An empty copy stands for an image without a text layer, so the block is removed rather
        // than filled.
        if (image->textLayer != nullptr)
            GlobalFree(image->textLayer);
        image->textLayer = nullptr;
        image->textLayerSize = 0;
    }
    // After this swap the record holds the state just left, which is why undo and redo need no
    // flag here.
    r->layerCopy.swap(now);
    r->layerSize = static_cast<uint16_t>(r->layerCopy.size());
    if (r->page != nullptr)
        r->page->Refresh(nullptr);
}

void ApplyBackground(TemplateUndoRecord* r, bool undo)
{
    TemplateDatabase* page = r->page;
    if (page == nullptr)
        return;
    page->SetPageColor1(undo ? r->colour1Before : r->colour1After);
    page->SetPageColor2(undo ? r->colour2Before : r->colour2After);
    page->SetGradientKind(undo ? r->kindBefore : r->kindAfter);
    // On undo the kept picture frame goes back to the page and the record gives up ownership.
    // Without an owned frame only the colours and the gradient kind change, and the page is just
    // refreshed.
    auto* kept = dynamic_cast<PictureFrameShape*>(r->item);
    if (undo) {
        if (kept != nullptr && r->ownsItem != 0) {
            r->ownsItem = 0;
            page->SetBackgroundItem(kept);
        } else {
            page->Refresh(nullptr);
        }
    } else {
        // The frame is taken out before the background is set to null, so the record holds it for
        // the next undo.
        PictureFrameShape* taken = page->TakeBackgroundItem();
        if (taken != nullptr) {
            r->item = taken;
            r->ownsItem = 1;
        }
        page->SetBackgroundItem(nullptr);
    }
}

void Apply(TemplateUndoRecord* r, bool undo)
{
    TemplateDatabase* page = r->page;
    auto* frame = dynamic_cast<PictureFrameShape*>(r->item);
    switch (r->kind) {
    case kUndoItemStyle:
        if (r->item != nullptr)
            r->item->SetStyle(undo ? r->styleBefore : r->styleAfter);
        break;
    // The frame gets a copy, because the record goes on owning pictureBefore and pictureAfter and
    // needs them for later steps. A null picture is passed on as null.
    case kUndoItemPicture:
        if (frame != nullptr)
            frame->SetImage(CopyPicture(undo ? r->pictureBefore : r->pictureAfter, frame), 1);
        break;
    case kUndoItemRect:
        if (r->item == nullptr)
            break;
        r->item->SetRect(undo ? r->rectBefore : r->rectAfter);
        // A resize moved and scaled the frame's picture with it: the
        // picture takes back its place of that state, and the record keeps
        // the one it leaves.
        if (frame != nullptr && r->withPlacedRect != 0) {
            const ShortRect leaving = frame->PlacedRect();
            frame->SetPlacedRect(r->placedRect);
            r->placedRect = leaving;
            frame->InvalidateItem();
        }
        break;
    // Undo takes the item off the page and the record becomes its owner. Redo gives it up only
    // when AddItem succeeds; otherwise the record still has to delete it.
    case kUndoItemCreated:
        if (page == nullptr || r->item == nullptr)
            break;
        if (undo) {
            r->item->InvalidateItem();
            page->RemoveItem(r->item);
            r->ownsItem = 1;
        } else if (page->AddItem(r->item) != 0) {
            r->ownsItem = 0;
            r->item->InvalidateItem();
        }
        break;
    // The mirror image of a created item, except that undo puts the item back at its old index, so
    // it returns to its place in the page's order.
    case kUndoItemDeleted:
        if (page == nullptr || r->item == nullptr)
            break;
        if (undo) {
            if (page->InsertItem(r->item, r->index) != 0) {
                page->Select(r->item);
                r->item->InvalidateItem();
                r->ownsItem = 0;
            }
        } else {
            r->item->InvalidateItem();
            page->RemoveItem(r->item);
            r->ownsItem = 1;
        }
        break;
    case kUndoItemCut:
        if (page == nullptr || r->item == nullptr)
            break;
        // The record keeps its own item and puts a clone on the page, so the ownership flags stay
        // as they are. Redo has no pointer to that clone and finds it by index.
        if (undo) {
            RenderViewBase* view = page->GetRenderView();
            TemplateShape* copy = r->item->Clone(view != nullptr ? view->GetXResolution() : 72,
                                                 view != nullptr ? view->GetYResolution() : 72);
            if (copy != nullptr && page->InsertItem(copy, r->index) != 0) {
                page->Select(copy);
                copy->InvalidateItem();
            } else {
                delete copy;
            }
        } else if (TemplateShape* at = page->GetItemAt(r->index)) {
            at->InvalidateItem();
            page->DeleteItem(at);
        }
        break;
    case kUndoItemPasted:
        if (page == nullptr)
            break;
        // The pasted item is looked up by index when it is undone, and only then does the record
        // hold and own it. Redo therefore needs ownsItem to be set, and clears it once the page
        // has taken the item.
        if (undo) {
            if (TemplateShape* at = page->GetItemAt(r->index)) {
                at->InvalidateItem();
                page->RemoveItem(at);
                r->item = at;
                r->ownsItem = 1;
            }
        } else if (r->item != nullptr && r->ownsItem != 0 && page->InsertItem(r->item, r->index) != 0) {
            r->item->InvalidateItem();
            page->Select(r->item);
            r->ownsItem = 0;
        }
        break;
    case kUndoItemReplaced:
    case kUndoPictureDropped:
    case kUndoStyleDropped:
        SwapKeptItem(r);
        break;
    case kUndoPageBackground:
        ApplyBackground(r, undo);
        break;
    case kUndoPicturePanned:
        if (frame != nullptr) {
            frame->SetPlacedRect(undo ? r->rectBefore : r->rectAfter);
            frame->InvalidateItem();
        }
        break;
    case kUndoPictureZoomed:
        if (frame != nullptr) {
            frame->SetScales(undo ? r->scaleBefore : r->scaleAfter);
            frame->SetPlacedRect(undo ? r->rectBefore : r->rectAfter);
            frame->InvalidateItem();
        }
        break;
    case kUndoTextLayer:
        SwapTextLayer(r);
        break;
    default: // 6, 12: nothing to do
        break;
    }
}

} // namespace

TemplateUndoRecord::TemplateUndoRecord() : styleBefore(RecordStartStyle()), styleAfter(RecordStartStyle()) {}

// The pictures belong to the record in either slot, while items are deleted only if their flag
// says the record owns them. The page and layerImage are merely referred to.
TemplateUndoRecord::~TemplateUndoRecord()
{
    if (pictureBefore != nullptr)
        pictureBefore->Release();
    if (pictureAfter != nullptr)
        pictureAfter->Release();
    if (ownsItem != 0)
        delete item;
    if (ownsSecondItem != 0)
        delete secondItem;
}

void RegisterUndoRecord(TemplateUndoRecord* record)
{
    if (record == nullptr)
        return;
    // With a sink installed the store is left untouched, and the sink becomes responsible for
    // deleting the record.
    if (g_sink != nullptr) {
        record->registered = 0;
        g_sink(record);
        return;
    }
    // A new change also drops a redo record, since that one describes a state the page has moved
    // on from.
    ClearTemplateUndo();
    record->registered = 0;
    g_undo = record;
}

void SetTemplateUndoSink(TemplateUndoSink sink) { g_sink = sink; }

void RegisterItemCreatedUndo(TemplateDatabase* page, TemplateShape* item)
{
    // The item is on the page already, so ownsItem stays 0. If memory runs out, the store keeps
    // its previous record.
    auto* record = new (std::nothrow) TemplateUndoRecord;
    if (record == nullptr)
        return;
    record->kind = kUndoItemCreated;
    record->page = page;
    record->item = item;
    RegisterUndoRecord(record);
}

void UndoTemplateChange()
{
    TemplateUndoRecord* record = g_undo;
    if (record == nullptr)
        return;
    // The record changes slots before Apply runs, so code called from the page during Apply
    // already sees it as the redo record.
    g_undo = nullptr;
    g_redo = record;
    Apply(record, true);
}

void RedoTemplateChange()
{
    TemplateUndoRecord* record = g_redo;
    if (record == nullptr)
        return;
    g_redo = nullptr;
    g_undo = record;
    Apply(record, false);
}

int CanUndoTemplateChange(const TemplateDatabase* page)
{
    // A null page gives 0 even when the record itself has no page.
    return g_undo != nullptr && page != nullptr && g_undo->page == page ? 1 : 0;
}

int CanRedoTemplateChange(const TemplateDatabase* page)
{
    return g_redo != nullptr && page != nullptr && g_redo->page == page ? 1 : 0;
}

void ClearTemplateUndo()
{
    // The slots are emptied before the deletes, so anything reached from a destructor finds an
    // empty store and cannot delete a record twice.
    TemplateUndoRecord* undo = g_undo;
    TemplateUndoRecord* redo = g_redo;
    g_undo = nullptr;
    g_redo = nullptr;
    delete undo;
    delete redo;
}

void DiscardTemplateUndoForPage(const TemplateDatabase* page)
{
    if (page == nullptr)
        return;
    // Records hold a plain page pointer, so this must run before the page is destroyed. A record
    // of another page stays.
    if (g_undo != nullptr && g_undo->page == page) {
        TemplateUndoRecord* record = g_undo;
        g_undo = nullptr;
        delete record;
    }
    if (g_redo != nullptr && g_redo->page == page) {
        TemplateUndoRecord* record = g_redo;
        g_redo = nullptr;
        delete record;
    }
}

const TemplateUndoRecord* GetTemplateUndoRecord() { return g_undo; }
const TemplateUndoRecord* GetTemplateRedoRecord() { return g_redo; }

int RegisterTextLayerUndo(TemplateDatabase* page, ImageDescriptorRecord* image)
{
    // Must be called before the layer is changed, as the bytes are copied now. An image without a
    // layer still gives a record, with an empty copy, and undoing it removes the layer added
    // since.
    if (image == nullptr)
        return 0;
    auto* record = new (std::nothrow) TemplateUndoRecord;
    if (record == nullptr)
        return 0;
    record->kind = kUndoTextLayer;
    record->page = page;
    record->layerImage = image;
    if (image->textLayer != nullptr && image->textLayerSize != 0) {
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(image->textLayer));
        if (bytes == nullptr) {
            delete record;
            return 0;
        }
        record->layerCopy.assign(bytes, bytes + image->textLayerSize);
        GlobalUnlock(image->textLayer);
    }
    record->layerSize = static_cast<uint16_t>(record->layerCopy.size());
    RegisterUndoRecord(record);
    return 1;
}
