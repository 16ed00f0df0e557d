/*
 * Holds the commands carried out on an image as a doubly linked list that can be copied, written
 * to a file, read back and replayed. New items go in behind the current one, which replay also
 * uses as its cursor, so moving it changes where the next command lands. Undo and redo leave the
 * items in place and only flip a bit in their category. Positions can be converted to units
 * relative to the image's size, so that they fit an image of another size. List and image point at
 * each other, but the list does not own the image.
 */
#include "model/JournalOperationRecord.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "model/ImageToolCalls.h"
#include "model/JournalReplay.h"
#include "platform/win/Files.h"
#include "services/Geometry.h"
#include "services/ProgressWindow.h"

// An item is one block: links, header fields and the payload behind them.
struct JournalOperationRecord::Item {
    Item* previous = nullptr;
    Item* next = nullptr;
    uint16_t target = 0;
    // Also carries kJournalUndoneBit while the command is undone, so mask that bit off before
    // comparing.
    uint16_t category = 0;
    uint16_t operation = 0;
    uint16_t size = 0;
    // Undone, and a newer command was journaled after it: the undo store
    // dropped its redo step then, so no redo brings it back.
    bool superseded = false;
    // Valid only because NewItem allocates the payload's bytes directly behind the struct; an Item
    // made any other way has none.
    uint8_t* Payload() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace {

constexpr unsigned kReplayCaptionString = 5004;

struct OperationNames {
    uint16_t category;
    const char* name;
    const char* operations[15]; // by code - 1; null where a code has no name
};

const OperationNames kNames[] = {
    {1, "Adjust", {}},
    {2,
     "Filter",
     {"MTF", "Sobel", "Emboss", "Mosaic", "AddNoise", "Quake", "ZigZag", "Antique", "GaussainBlur", "Unsharp",
      "SolidFill"}},
    {3, "Transform", {"FlipHorz", "FlipVert", "Rotate/Resize/Tilt", "Crop"}},
    {4,
     "Selection",
     {"All", "None", "Invert", "Cancel", "Rectangle", "Ellipse", "Polygon", "Lasso", "Wand", "Shrink", "Feather"}},
    {5, "FloatImage", {"Cut", "Copy", "Place", "Move", "Delete", "Place/Cancel", "Place/Select", "Controls"}},
    {6,
     "Brush",
     {"Eraser", "Air", "Lighten", "Stamp", "EyeDropper", "Pencil", "Paint", "Darken", nullptr, "Smudge", "Clone",
      "MagicEraser", "Filter", "Highlight"}},
    {7, "Cleanup", {"RedEye", "Dust", "Moire"}},
    {8, "Fill", {"Bucket", "Fountain"}},
    {9, "Clipboard", {"Copy", "Paste"}},
    {10, "Transform", {"MirrorHorz", "MirrorVert", "Rotate090", "Rotate180", "Rotate270"}},
};

// Words go low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
void PutWord(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
uint16_t GetWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// Records of no step of the undo store, which Undo and Redo pass over: the
// blend controls' settings, journaled after a command (the controls
// dialog's OK, a paste at a set opacity), and the clipboard's copy, which
// only reads the picture (a cut journals its removal as an item of its own).
constexpr uint16_t kClipboardCopyOperation = 1;

// A template so that this free function need not name the record's nested Item type. The undone
// bit is masked off, so an item gives the same answer before and after an undo.
template <class ItemType>
bool MakesNoUndoStep(const ItemType* item)
{
    const uint16_t category = static_cast<uint16_t>(item->category & ~kJournalUndoneBit);
    return (category == kJournalFloatImage && item->operation == kFloatControlsOperation) ||
           (category == kJournalClipboard && item->operation == kClipboardCopyOperation);
}

int32_t ToUnits(int32_t value, int32_t size) { return ToJournalUnits(value, size); }
int32_t FromUnits(int32_t value, int32_t size) { return FromJournalUnits(value, size); }

} // namespace

// Values from files may be anything: the products are taken in 64 bits.
int32_t ToJournalUnits(int32_t value, int32_t size)
{
    // A value equal to size becomes kJournalFullScale. Without a usable size the value passes
    // through unchanged, which also avoids a division by zero.
    return size > 0 ? static_cast<int32_t>(int64_t{value} * kJournalFullScale / size) : value;
}
int32_t FromJournalUnits(int32_t value, int32_t size)
{
    // Both conversions cut off the fraction, so a value taken there and back can come out slightly
    // smaller.
    return static_cast<int32_t>(int64_t{value} * size / kJournalFullScale);
}

// Category 3 with operation 2 gives "Journal::Transform::FlipVert". A code without a name, such as
// category 6 with operation 9, gives just "Journal::Brush", and an unknown category gives an empty
// string. Undone items are named like those in force.
std::string JournalItemName(uint16_t category, uint16_t operation)
{
    category = static_cast<uint16_t>(category & ~kJournalUndoneBit);
    for (const OperationNames& names : kNames) {
        if (names.category != category)
            continue;
        std::string full = std::string("Journal::") + names.name;
        if (operation >= 1 && operation <= 15 && names.operations[operation - 1] != nullptr)
            full += std::string("::") + names.operations[operation - 1];
        return full;
    }
    return {};
}

JournalOperationRecord::~JournalOperationRecord()
{
    ClearOperations();
    // The image may have been attached to another list since; its link is cleared only while it
    // still points here.
    if (image_ != nullptr && image_->journal == this)
        image_->journal = nullptr;
}

// Moves the list to another image, or detaches it when image is null. The old image's link is read
// here and in the destructor, so an image that goes away before the list must be detached first.
void JournalOperationRecord::AttachImage(ImageDescriptorRecord* image)
{
    if (image_ != nullptr && image_->journal == this)
        image_->journal = nullptr;
    image_ = image;
    if (image_ != nullptr)
        image_->journal = this;
}

// Makes an item that is not yet linked or counted. A null payload gives size zero bytes, which
// ReadOperations then fills from the file. Returns null when memory runs out.
JournalOperationRecord::Item* JournalOperationRecord::NewItem(uint16_t target, uint16_t category, uint16_t operation,
                                                              uint16_t size, const void* payload)
{
    // Raw storage, because the size varies by item; it must be released with ::operator delete, as
    // Unlink does, and not with a delete expression.
    void* block = ::operator new(sizeof(Item) + size, std::nothrow);
    if (block == nullptr)
        return nullptr;
    Item* item = new (block) Item;
    item->target = target;
    item->category = category;
    item->operation = operation;
    item->size = size;
    if (size != 0) {
        if (payload != nullptr)
            std::memcpy(item->Payload(), payload, size);
        else
            std::memset(item->Payload(), 0, size);
    }
    return item;
}

// With A B C and B current, inserting X gives A B X C and makes X current. With no current item X
// goes to the front. The caller keeps count_.
void JournalOperationRecord::InsertAfterCurrent(Item* item)
{
    Item* after = current_;
    item->previous = after;
    // The successor has to be read before after->next is overwritten below, or the rest of the
    // list would be lost.
    item->next = after != nullptr ? after->next : first_;
    if (item->next != nullptr)
        item->next->previous = item;
    else
        last_ = item;
    if (after != nullptr)
        after->next = item;
    else
        first_ = item;
    current_ = item;
}

// Takes the item out and frees it, so callers must fetch its next pointer beforehand. count_ is
// left to the caller.
void JournalOperationRecord::Unlink(Item* item)
{
    if (item->previous != nullptr)
        item->previous->next = item->next;
    else
        first_ = item->next;
    if (item->next != nullptr)
        item->next->previous = item->previous;
    else
        last_ = item->previous;
    // Neither pointer may outlive the item. A cleared mark means "before the first item" to
    // DeleteAfterMark.
    if (mark_ == item)
        mark_ = nullptr;
    if (current_ == item)
        current_ = nullptr;
    ::operator delete(item);
}

void JournalOperationRecord::ClearOperations()
{
    while (first_ != nullptr)
        Unlink(first_);
    first_ = last_ = current_ = mark_ = nullptr;
    count_ = 0;
}

int16_t JournalOperationRecord::CopyOperations(const JournalOperationRecord& other)
{
    // Copying onto itself would clear the source before reading it.
    if (&other == this)
        return 0;
    ClearOperations();
    for (Item* from = other.first_; from != nullptr; from = from->next) {
        Item* item = NewItem(from->target, from->category, from->operation, from->size, from->Payload());
        if (item == nullptr) {
            status_ = -1;
            return -1;
        }
        // Each inserted item becomes current, so the next one lands behind it and the source's
        // order is kept.
        InsertAfterCurrent(item);
        ++count_;
    }
    return 0;
}

// The caller owns the copy. It is not attached to this list's image, so it needs AttachImage
// before it can be replayed. A copy that fails halfway is deleted and null returned.
JournalOperationRecord* JournalOperationRecord::CopyOperations() const
{
    auto* copy = new (std::nothrow) JournalOperationRecord;
    if (copy == nullptr)
        return nullptr;
    if (copy->CopyOperations(*this) != 0) {
        delete copy;
        return nullptr;
    }
    copy->status_ = status_;
    copy->recording_ = recording_;
    return copy;
}

// Returns 0 both when the item was added and when recording is off, and -1 when memory runs out.
// The payload is copied, so the caller's buffer may go afterwards.
int16_t JournalOperationRecord::AddOperation(uint16_t target, uint16_t category, uint16_t operation, uint16_t size,
                                             const void* payload)
{
    if (!recording_)
        return 0;
    Item* item = NewItem(target, category, operation, size, payload);
    if (item == nullptr)
        return -1;
    InsertAfterCurrent(item);
    ++count_;
    // A record of no undo step leaves Redo as it was.
    if (MakesNoUndoStep(item))
        return 0;
    // After A, an undone B and a new C, B is superseded here, and a later redo passes it over.
    for (Item* older = item->previous; older != nullptr; older = older->previous)
        if ((older->category & kJournalUndoneBit) != 0)
            older->superseded = true;
    return 0;
}

// Pairs with DeleteAfterMark: with three items marked and two more added, that call leaves the
// first three. On an empty list the mark is null, and everything added later is deleted.
void JournalOperationRecord::MarkCurrentEntry() { mark_ = current_; }

void JournalOperationRecord::DeleteAfterMark()
{
    Item* from = mark_ != nullptr ? mark_->next : first_;
    bool currentGone = false;
    while (from != nullptr) {
        // Unlink frees the item, so its successor and whether it was current are noted first.
        Item* next = from->next;
        currentGone = currentGone || from == current_;
        Unlink(from);
        if (count_ > 0)
            --count_;
        from = next;
    }
    // The end of the list is now the marked item, or null when nothing is left.
    if (currentGone || current_ == nullptr)
        current_ = last_;
}

// The current position does not move. Of A B C, the first call marks C and the second, finding C
// marked already, marks B.
void JournalOperationRecord::MarkNewestRecordUndone()
{
    if (!recording_)
        return;
    // Undo takes back the newest command; the blend controls set after it
    // are no undo step of their own and stay in force.
    for (Item* item = current_; item != nullptr; item = item->previous) {
        if ((item->category & kJournalUndoneBit) == 0 && !MakesNoUndoStep(item)) {
            item->category |= kJournalUndoneBit;
            return;
        }
    }
}

// Reverses MarkNewestRecordUndone in the opposite order: with A in force and B and C undone, the
// first call restores B and the second C.
void JournalOperationRecord::ClearOldestUndoneMark()
{
    if (!recording_ || first_ == nullptr)
        return;
    // Redo brings back the oldest undone item after the newest one in
    // force, passing over the undone items a newer command superseded.
    // Records of no undo step (the blend controls) are passed over both
    // ways.
    auto redoable = [](Item* item) {
        // The undone bit is not tested, since clearing it on an item in force changes nothing.
        while (item != nullptr && (item->superseded || MakesNoUndoStep(item)))
            item = item->next;
        return item;
    };
    for (Item* item = current_; item != nullptr; item = item->previous) {
        if ((item->category & kJournalUndoneBit) == 0 && !MakesNoUndoStep(item)) {
            if (Item* redo = redoable(item->next)) {
                redo->category &= static_cast<uint16_t>(~kJournalUndoneBit);
                return;
            }
            break;
        }
    }
    // Reached with every command up to the current one undone, when the search has to begin at the
    // head of the list.
    if (Item* redo = redoable(first_))
        redo->category &= static_cast<uint16_t>(~kJournalUndoneBit);
}

// Expects the file to stand at the first item and replaces the present list. The outcome is in
// status_: 0 when complete, -1 when memory ran out, -2 when the file ended early. Items read
// before a failure stay in the list, while count_ holds the number asked for, so look at status_
// first.
void JournalOperationRecord::ReadOperations(HFILE file, uint16_t count)
{
    // Set in advance, so that the return after a failed allocation already leaves the right
    // status.
    status_ = -1;
    recording_ = 1;
    ClearOperations();
    count_ = count;
    if (count == 0) {
        status_ = 0;
        return;
    }
    for (uint16_t n = 0; n < count; ++n) {
        uint8_t header[kJournalItemHeaderBytes];
        if (_lread(file, header, sizeof header) != sizeof header) {
            status_ = -2;
            return;
        }
        // Target, category, operation and size lie at bytes 8, 10, 12 and 14; the bytes before
        // them are ignored.
        const uint16_t size = GetWord(header + 14);
        Item* item = NewItem(GetWord(header + 8), GetWord(header + 10), GetWord(header + 12), size, nullptr);
        if (item == nullptr)
            return;
        // The item is not linked yet, so a short read frees it directly instead of through Unlink.
        if (size != 0 && _lread(file, item->Payload(), size) != size) {
            ::operator delete(item);
            status_ = -2;
            return;
        }
        InsertAfterCurrent(item);
    }
    status_ = 0;
}

// Writes the items only, not their number, which ReadOperations must be given. Returns -3 at the
// first short write, leaving what was written so far in the file.
int16_t JournalOperationRecord::WriteOperations(HFILE file) const
{
    for (Item* item = first_; item != nullptr; item = item->next) {
        // Zeroed so that the eight leading bytes, which carry nothing, do not write stray memory
        // to the file.
        uint8_t header[kJournalItemHeaderBytes] = {};
        PutWord(header + 8, item->target);
        // The undone bit goes along, so undone commands are still undone after reading back.
        PutWord(header + 10, item->category);
        PutWord(header + 12, item->operation);
        PutWord(header + 14, item->size);
        if (_lwrite(file, reinterpret_cast<const char*>(header), sizeof header) != sizeof header)
            return -3;
        if (item->size != 0 &&
            _lwrite(file, reinterpret_cast<const char*>(item->Payload()), item->size) != item->size)
            return -3;
    }
    return 0;
}

// A command recorded after this goes in behind the first item, not at the end.
void JournalOperationRecord::RewindOperations() { current_ = first_; }

// Does not advance the current item. The category is handed over with its undone bit still in it.
// Without an item or image it returns 0, as for success.
int16_t JournalOperationRecord::ReplayCurrentOperation()
{
    if (current_ == nullptr || image_ == nullptr)
        return 0;
    // Replayed commands must not append to the list they come from.
    const int32_t recording = recording_;
    recording_ = 0;
    const int16_t result = ReplayJournalItem(image_, current_->target, current_->category, current_->operation,
                                             current_->size, current_->size != 0 ? current_->Payload() : nullptr);
    recording_ = recording;
    return result;
}

int16_t JournalOperationRecord::ReplayOperations()
{
    if (first_ == nullptr)
        return 0;
    current_ = first_;
    // At least one step, so that the progress stage is never empty.
    const int16_t level = PushProgressStage(static_cast<int16_t>(std::max<int>(count_, 1)));
    BeginProgress(level, kReplayCaptionString);
    int16_t result = 0;
    int16_t index = 0;
    for (Item* item = first_; item != nullptr; item = item->next, ++index) {
        current_ = item;
        SetProgressStageDone(level, index);
        // A failed item and a cancelled progress window both end the replay with 1; the items
        // already replayed are not taken back.
        if (ReplayCurrentOperation() != 0 ||
            UpdateProgress(kProgressUpdateCancellable, 0) == kStatusAlreadyReported) {
            result = 1;
            break;
        }
    }
    // Done after an early stop too, so that new commands are appended at the end.
    current_ = last_;
    SetProgressDepth(level);
    SetProgressText("");
    EndProgressTitle();
    UpdateProgress(kProgressEnd, 0);
    return result;
}

// An index outside the list, negative ones included, gives an empty record. The payload pointer
// leads into the list itself and is good only until that item is removed.
JournalItemInfo JournalOperationRecord::GetItem(int index) const
{
    Item* item = first_;
    for (int i = 0; item != nullptr && i < index; ++i)
        item = item->next;
    if (item == nullptr || index < 0)
        return {};
    return JournalItemInfo{item->target, item->category, item->operation, item->size,
                           item->size != 0 ? item->Payload() : nullptr};
}

// Counts from 0; -1 means that there is no current item.
int JournalOperationRecord::GetCurrentIndex() const
{
    int index = 0;
    for (Item* item = first_; item != nullptr; item = item->next, ++index)
        if (item == current_)
            return index;
    return -1;
}

// Without an image the size is 0: conversions to journal units then leave values as they are, and
// those back give 0.
int32_t JournalOperationRecord::Width() const { return image_ != nullptr ? image_->width : 0; }
int32_t JournalOperationRecord::Height() const { return image_ != nullptr ? image_->height : 0; }

// The point is x, then y. Results are narrowed to 16 bits and must fit; the Long forms keep 32.
void JournalOperationRecord::PointToJournalUnits(int16_t* point) const
{
    point[0] = static_cast<int16_t>(ToUnits(point[0], Width()));
    point[1] = static_cast<int16_t>(ToUnits(point[1], Height()));
}
void JournalOperationRecord::PointFromJournalUnits(int16_t* point) const
{
    point[0] = static_cast<int16_t>(FromUnits(point[0], Width()));
    point[1] = static_cast<int16_t>(FromUnits(point[1], Height()));
}
void JournalOperationRecord::RectToJournalUnits(ShortRect* rect) const
{
    rect->left = static_cast<int16_t>(ToUnits(rect->left, Width()));
    rect->right = static_cast<int16_t>(ToUnits(rect->right, Width()));
    rect->top = static_cast<int16_t>(ToUnits(rect->top, Height()));
    rect->bottom = static_cast<int16_t>(ToUnits(rect->bottom, Height()));
}
void JournalOperationRecord::RectFromJournalUnits(ShortRect* rect) const
{
    rect->left = static_cast<int16_t>(FromUnits(rect->left, Width()));
    rect->right = static_cast<int16_t>(FromUnits(rect->right, Width()));
    rect->top = static_cast<int16_t>(FromUnits(rect->top, Height()));
    rect->bottom = static_cast<int16_t>(FromUnits(rect->bottom, Height()));
}
void JournalOperationRecord::PointToJournalUnitsLong(int32_t* point) const
{
    point[0] = ToUnits(point[0], Width());
    point[1] = ToUnits(point[1], Height());
}
void JournalOperationRecord::PointFromJournalUnitsLong(int32_t* point) const
{
    point[0] = FromUnits(point[0], Width());
    point[1] = FromUnits(point[1], Height());
}
// The four values are two points, x and y each, so both corners go through the point conversion.
void JournalOperationRecord::RectToJournalUnitsLong(int32_t* rect) const
{
    PointToJournalUnitsLong(rect);
    PointToJournalUnitsLong(rect + 2);
}
void JournalOperationRecord::RectFromJournalUnitsLong(int32_t* rect) const
{
    PointFromJournalUnitsLong(rect);
    PointFromJournalUnitsLong(rect + 2);
}

int32_t ScaleAmountByImageSize(const JournalOperationRecord* list, int32_t amount, int32_t scale)
{
    return ScaleAmountForImage(list != nullptr ? list->GetImage() : nullptr, amount, scale);
}

// Scales an amount by half the image's smaller side, held between 128 and 1024. For 1000 by 800
// pixels that factor is 400; scale 100 and amount 10 then give 400000 / 102400, about 3.9, rounded
// to 4. Without an image the factor is 128.
int32_t ScaleAmountForImage(const ImageDescriptorRecord* image, int32_t amount, int32_t scale)
{
    const int32_t smaller = image != nullptr ? std::min<int32_t>(image->width, image->height) : 0;
    const int32_t s = std::clamp<int32_t>(smaller * 128 / 256, 128, 1024);
    // Adding 51200, half the divisor, rounds results of zero and above to the nearest whole
    // number; the product is taken in 64 bits so that it cannot overflow on the way.
    return static_cast<int32_t>((int64_t{scale} * s * amount + 51200) / 102400);
}
