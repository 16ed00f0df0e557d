#include "tools/ToolTypeOptions.h"

#include <algorithm>

#include "imaging/image/ImageDescriptor.h"
#include "model/JournalOperationRecord.h"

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
