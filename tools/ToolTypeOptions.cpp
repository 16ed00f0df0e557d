#include "tools/ToolTypeOptions.h"

#include <algorithm>

#include "imaging/image/ImageDescriptor.h"
#include "model/JournalOperationRecord.h"
#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"

namespace {

constexpr int kShapeWords = 7;
constexpr int kFreehandWords = 4;
constexpr int kColorRangeWords = 9;

// The feather amount is turned into pixels by this scale of the image size.
constexpr int kFeatherScale = 64;

struct ToolTypeStore {
    int16_t rectangle[kShapeWords] = {0, 100, 100, 64, 64, 0, 0};
    int16_t ellipse[kShapeWords] = {0, 100, 100, 64, 64, 0, 1};
    int16_t polygon[kFreehandWords] = {0, 0, 0, 1};
    int16_t lasso[kFreehandWords] = {0, 0, 0, 1};
    int16_t colorRange[kColorRangeWords] = {32, 32, 32, 32, 32, 32, 0, 1, 0};
};

ToolTypeStore g_toolTypeStore;

// The stored record of a type and its length in words; null for a type
// without one.
int16_t* StoredRecord(int type, int* words)
{
    switch (type) {
    case kToolTypeRectangle: *words = kShapeWords; return g_toolTypeStore.rectangle;
    case kToolTypeEllipse: *words = kShapeWords; return g_toolTypeStore.ellipse;
    case kToolTypePolygon: *words = kFreehandWords; return g_toolTypeStore.polygon;
    case kToolTypeLasso: *words = kFreehandWords; return g_toolTypeStore.lasso;
    case kToolTypeTrimmedShape:
    case kToolTypeWand: *words = kColorRangeWords; return g_toolTypeStore.colorRange;
    default: *words = 0; return nullptr;
    }
}

bool IsShapeType(int type) { return type == kToolTypeRectangle || type == kToolTypeEllipse; }

} // namespace

int FeatherWordOfToolType(int type)
{
    if (IsShapeType(type))
        return 5;
    if (type == kToolTypeTrimmedShape || type == kToolTypeWand)
        return 6;
    return 2;
}

int SmoothWordOfToolType(int type) { return FeatherWordOfToolType(type) + 1; }

void GetToolTypeOptions(ToolTypeOptionRecord* record, int type)
{
    int words = 0;
    const int16_t* stored = StoredRecord(type, &words);
    if (record != nullptr && stored != nullptr)
        std::copy_n(stored, words, record->words);
}

void SetToolTypeOptions(const ToolTypeOptionRecord* record, int type)
{
    int words = 0;
    int16_t* stored = StoredRecord(type, &words);
    if (record == nullptr || stored == nullptr)
        return;
    // The constraint words of a shape record belong to its tool's own
    // settings; callers hand over only the edge settings.
    const int first = IsShapeType(type) ? 5 : 0;
    std::copy(record->words + first, record->words + words, stored + first);
}

void SetShapeToolConstraint(const ToolTypeOptionRecord* record, int type)
{
    int words = 0;
    int16_t* stored = StoredRecord(type, &words);
    if (record == nullptr || stored == nullptr || !IsShapeType(type))
        return;
    std::copy(record->words, record->words + 5, stored);
}

void GetScaledToolTypeOptions(const ImageDescriptorRecord* image, ToolTypeOptionRecord* record, int type)
{
    if (record == nullptr)
        return;
    GetToolTypeOptions(record, type);
    int16_t& feather = record->words[FeatherWordOfToolType(type)];
    // The size is that of the journal's image, so that a replay on a copy
    // scales as the journal's own image does.
    const auto* journal = image != nullptr ? static_cast<const JournalOperationRecord*>(image->journal) : nullptr;
    feather = static_cast<int16_t>(journal != nullptr && journal->GetImage() != nullptr
                                       ? ScaleAmountByImageSize(journal, feather, kFeatherScale)
                                       : ScaleAmountForImage(image, feather, kFeatherScale));
}

void SetColorToleranceAll(int type, int16_t value)
{
    if (type == kToolTypeWand)
        std::fill_n(g_toolTypeStore.colorRange, 6, value);
}

void ResetToolTypeOptions() { g_toolTypeStore = ToolTypeStore{}; }

// ---- The wand's tolerance dialog -------------------------------------------------

namespace {

constexpr int kToleranceFields = 6;
constexpr int32_t kToleranceMaximum = 255;

// The dialog open now: one at a time (it is modal).
WindowRef g_toleranceDialog = kNoWindowRef;

int16_t ToleranceField(int word) { return static_cast<int16_t>(kWandToleranceFirstEdit + word); }

bool FieldsLinked()
{
    const auto* state = static_cast<const int32_t*>(GetDialogItemValue(g_toleranceDialog, kWandToleranceLinked));
    return state != nullptr && *state != 0;
}

// A field's change while the box is checked gives its value to the other
// five. The kit calls only for changes the user made with a value in range.
void ToleranceChanged(int16_t id, int16_t code)
{
    if (code != kEditChanged || !FieldsLinked())
        return;
    const auto* changed = static_cast<const int32_t*>(GetDialogItemValue(g_toleranceDialog, id));
    if (changed == nullptr)
        return;
    const int32_t value = *changed;
    for (int word = 0; word < kToleranceFields; ++word) {
        const int16_t other = ToleranceField(word);
        if (other == id)
            continue;
        const auto* shown = static_cast<const int32_t*>(GetDialogItemValue(g_toleranceDialog, other));
        if (shown == nullptr || *shown != value)
            SetDialogItemValue(g_toleranceDialog, other, &value);
    }
}

template <int Word>
void ToleranceFieldChanged(int16_t code)
{
    ToleranceChanged(ToleranceField(Word), code);
}

constexpr EditItemProc kToleranceCallbacks[kToleranceFields] = {
    ToleranceFieldChanged<0>, ToleranceFieldChanged<1>, ToleranceFieldChanged<2>,
    ToleranceFieldChanged<3>, ToleranceFieldChanged<4>, ToleranceFieldChanged<5>,
};

void ToleranceOk()
{
    int16_t* stored = g_toolTypeStore.colorRange;
    for (int word = 0; word < kToleranceFields; ++word) {
        const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_toleranceDialog, ToleranceField(word)));
        if (value != nullptr)
            stored[word] = static_cast<int16_t>(*value & 0xFFFF);
    }
    CloseDialogRecord(g_toleranceDialog);
}

void ToleranceCancel() { CloseDialogRecord(g_toleranceDialog); }

void ToleranceSpare() {}

void BindToleranceItems()
{
    const int16_t* stored = g_toolTypeStore.colorRange;
    // The "below" fields first, then the "above" fields; each field's spin
    // control lies six ids after it.
    for (int word : {0, 2, 4, 1, 3, 5})
        BindEditInteger(g_toleranceDialog, ToleranceField(word), 0, kToleranceMaximum, stored[word], 1, 0, 0, 0,
                        kToleranceCallbacks[word], static_cast<int16_t>(kWandToleranceFirstSpin + word));
    bool equal = true;
    for (int word = 1; word < kToleranceFields; ++word)
        equal = equal && stored[word] == stored[0];
    BindCheckBox(g_toleranceDialog, kWandToleranceLinked, equal ? 1 : 0, nullptr);
    BindPushButton(g_toleranceDialog, kWandToleranceSpare, ToleranceSpare);
    BindPushButton(g_toleranceDialog, IDOK, ToleranceOk);
    BindPushButton(g_toleranceDialog, IDCANCEL, ToleranceCancel);
}

} // namespace

int RunToolTypeOptionsDialog(int type)
{
    if (type != kToolTypeWand)
        return 0;
    const WindowRef ref = OpenDialogRecord(0, kWandToleranceDialog, BindToleranceItems);
    if (ref == kNoWindowRef)
        return static_cast<int32_t>(ref);
    const WindowRef outer = g_toleranceDialog;
    g_toleranceDialog = ref;
    const int16_t result = RunModalDialog(ref, kWandToleranceDialog);
    if (result == 0)
        CloseDialogRecord(ref);
    g_toleranceDialog = outer;
    return result;
}
