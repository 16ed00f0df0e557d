// Undo records of template pages: what a change of a page item keeps so
// that it can be taken back. Records are handed over with
// RegisterUndoRecord; until the page's undo store installs itself as the
// record sink, a registered record is dropped.
#pragma once

#include <cstdint>

#include "services/Geometry.h"
#include "templates/ShapeStyle.h"

class ITmplImage;
class TemplateDatabase;
class TemplateShape;

// Kinds of records.
enum TemplateUndoKind : int32_t {
    kUndoItemStyle = 0,
    kUndoItemPicture = 1,
    kUndoItemRect = 2,    // an item moved or resized: rectangle before and after
    kUndoItemCreated = 3, // an item made by a tool mode: page and item
    kUndoItemReplaced = 8,    // an item replaced by a dropped one: the old item kept
    kUndoPictureDropped = 9,  // a dropped item's picture taken: the target's clone kept
    kUndoStyleDropped = 10,   // a dropped item's style taken: the target's clone kept
    kUndoPicturePanned = 13,  // placed rectangle before and after
    kUndoPictureZoomed = 14,  // scale and placed rectangle before and after
};

class TemplateUndoRecord {
public:
    TemplateUndoRecord() = default;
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
    ITmplImage* pictureBefore = nullptr; // owned
    ITmplImage* pictureAfter = nullptr;  // owned
    double scaleBefore = 1.0;
    double scaleAfter = 1.0;
};

// Takes the record (it clears its first value); without a sink the record
// is deleted at once.
void RegisterUndoRecord(TemplateUndoRecord* record);

// Where registered records go: the sink takes them over.
using TemplateUndoSink = void (*)(TemplateUndoRecord* record);
void SetTemplateUndoSink(TemplateUndoSink sink);

// The record of an item made by a tool mode of its page.
void RegisterItemCreatedUndo(TemplateDatabase* page, TemplateShape* item);
