// One-step undo of template pages. A change that can be taken back builds a
// record of what it changed and registers it; the store keeps the latest
// record as the undo record, or, after Undo, as the redo record. At most
// one record is held at any time, and a record belongs to one page: Undo
// and Redo are offered only on that page.
#pragma once

#include <cstdint>
#include <vector>

#include "services/Geometry.h"
#include "templates/ShapeStyle.h"

class ITmplImage;
class TemplateDatabase;
class TemplateShape;
struct ImageDescriptorRecord;

// Kinds of records.
enum TemplateUndoKind : int32_t {
    kUndoItemStyle = 0,
    kUndoItemPicture = 1,
    kUndoItemRect = 2,    // an item moved or resized: rectangle before and after
    kUndoItemCreated = 3, // an item made by a tool mode: page and item
    kUndoItemDeleted = 4,
    kUndoItemCut = 5,
    kUndoNothing6 = 6,
    kUndoItemPasted = 7,
    kUndoItemReplaced = 8,    // an item replaced by a dropped one: the old item kept
    kUndoPictureDropped = 9,  // a dropped item's picture taken: the target's clone kept
    kUndoStyleDropped = 10,   // a dropped item's style taken: the target's clone kept
    kUndoPageBackground = 11, // colours, gradient kind and background item before and after
    kUndoNothing12 = 12,
    kUndoPicturePanned = 13,  // placed rectangle before and after
    kUndoPictureZoomed = 14,  // scale and placed rectangle before and after
    kUndoTextLayer = 15,      // a copy of a panel image's text-object layer
};

class TemplateUndoRecord {
public:
    TemplateUndoRecord();
    virtual ~TemplateUndoRecord();
    TemplateUndoRecord(const TemplateUndoRecord&) = delete;
    TemplateUndoRecord& operator=(const TemplateUndoRecord&) = delete;

    int32_t registered = 0; // cleared when the record is registered
    int32_t kind = 0;
    TemplateDatabase* page = nullptr;
    TemplateShape* item = nullptr;
    int32_t ownsItem = 0;
    TemplateShape* secondItem = nullptr;
    int32_t ownsSecondItem = 0;
    int16_t index = 0;
    ShapeStyle styleBefore;
    ShapeStyle styleAfter;
    ShortRect rectBefore;
    ShortRect rectAfter;
    // Kind 2 of a picture frame with a picture: the placed rectangle of the
    // state the record does not show now (before the change until Undo,
    // after it until Redo), so that the picture comes back where it lay.
    int32_t withPlacedRect = 0;
    ShortRect placedRect;
    ITmplImage* pictureBefore = nullptr; // owned
    ITmplImage* pictureAfter = nullptr;  // owned
    double scaleBefore = 1.0;
    double scaleAfter = 1.0;
    uint8_t colour1Before[3] = {255, 255, 255};
    uint8_t colour2Before[3] = {255, 255, 255};
    uint8_t colour1After[3] = {255, 255, 255};
    uint8_t colour2After[3] = {255, 255, 255};
    int32_t kindBefore = 0;
    int32_t kindAfter = 0;
    // A copy of a text-object layer block (empty: the image had none) and
    // the image it belongs to.
    std::vector<uint8_t> layerCopy;
    uint16_t layerSize = 0;
    ImageDescriptorRecord* layerImage = nullptr;
};

// The store takes the record (its first value cleared), deleting what it
// held. A test that installed a sink gets the record instead.
void RegisterUndoRecord(TemplateUndoRecord* record);

// Test hook: where registered records go instead of the store; the sink
// takes them over. Null gives the store back.
using TemplateUndoSink = void (*)(TemplateUndoRecord* record);
void SetTemplateUndoSink(TemplateUndoSink sink);

// The record of an item made by a tool mode of its page.
void RegisterItemCreatedUndo(TemplateDatabase* page, TemplateShape* item);

// The record taken before a text object of the page's panel image changes:
// a copy of the image's text-object layer (none when it has none). 1, or 0
// when nothing could be recorded.
int RegisterTextLayerUndo(TemplateDatabase* page, ImageDescriptorRecord* image);

// Takes back the change of the undo record (it becomes the redo record),
// or makes it again (the redo record becomes the undo record).
void UndoTemplateChange();
void RedoTemplateChange();
// Whether the store's undo (redo) record changes the page.
int CanUndoTemplateChange(const TemplateDatabase* page);
int CanRedoTemplateChange(const TemplateDatabase* page);
// Deletes what the store holds: after a page is written and after a
// background picture was read.
void ClearTemplateUndo();
// Deletes a record of the page: it is going away.
void DiscardTemplateUndoForPage(const TemplateDatabase* page);

// The records the store holds (null when empty), for tests.
const TemplateUndoRecord* GetTemplateUndoRecord();
const TemplateUndoRecord* GetTemplateRedoRecord();
