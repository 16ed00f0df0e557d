/*
 * Sorts contact-sheet items by name, type, date or size. MakeSortKey picks the comparator, and
 * SortItemOrder has it compute one key per item and then inserts the items one by one by asking
 * Precedes. Prepare must run before Precedes, because Precedes reads only the stored keys and the
 * count taken with them.
 */
#include "catalog/SortKey.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ContactSheetContent.h"

int NumericSortKey::Prepare()
{
    const int count = content_ != nullptr ? std::max<int>(content_->GetListCount(), 0) : 0;
    // The extra element keeps the array from having zero length when there is no content or no
    // items, so a null pointer means only that memory ran out.
    keys_.reset(new (std::nothrow) int64_t[static_cast<size_t>(count) + 1]);
    if (keys_ == nullptr)
        return 0;
    count_ = count;
    for (int i = 0; i < count; ++i)
        keys_[i] = KeyOf(i);
    return 1;
}

int NumericSortKey::Precedes(int i, int j)
{
    if (i < 0 || j < 0 || i >= count_ || j >= count_)
        return 0;
    // The strict comparison makes equal keys answer 0 both ways, which the stable insertion relies
    // on.
    return keys_[j] < keys_[i] ? 1 : 0;
}

int TextSortKey::Prepare()
{
    const int count = content_ != nullptr ? std::max<int>(content_->GetListCount(), 0) : 0;
    keys_.reset(new (std::nothrow) std::unique_ptr<DynString>[static_cast<size_t>(count) + 1]);
    if (keys_ == nullptr)
        return 0;
    count_ = count;
    for (int i = 0; i < count; ++i)
        keys_[i].reset(KeyOf(i));
    return 1;
}

int TextSortKey::Precedes(int i, int j)
{
    if (i < 0 || j < 0 || i >= count_ || j >= count_)
        return 0;
    static const DynString empty("");
    const DynString& a = keys_[i] != nullptr ? *keys_[i] : empty;
    const DynString& b = keys_[j] != nullptr ? *keys_[j] : empty;
    return a.Compare(b, 1) < 0 ? 1 : 0;
}

DynString* NameSortKey::KeyOf(int index)
{
    char name[260] = {};
    content_->GetItemFileNameText(index, name, sizeof name);
    return new (std::nothrow) DynString(name);
}

DynString* TypeSortKey::KeyOf(int index)
{
    char name[260] = {};
    content_->GetItemFileNameText(index, name, sizeof name);
    // The extension as a path split gives it: from the last dot of the name.
    const char* dot = std::strrchr(name, '.');
    // "a.tar.gz" gives ".gz". Names without a dot give an empty key and so come first.
    return new (std::nothrow) DynString(dot != nullptr ? dot : "");
}

int64_t DateSortKey::KeyOf(int index) { return content_->GetItemModificationTime(index); }

int64_t SizeSortKey::KeyOf(int index) { return content_->GetItemFileSize(index); }

std::unique_ptr<SortKey> MakeSortKey(int order, ContactSheetContent* content)
{
    switch (order) {
    case kSortByName: return std::make_unique<NameSortKey>(content);
    case kSortByType: return std::make_unique<TypeSortKey>(content);
    case kSortByDate: return std::make_unique<DateSortKey>(content);
    case kSortBySize: return std::make_unique<SizeSortKey>(content);
    default: return nullptr;
    }
}

int SortItemOrder(SortKey& key, int count, int16_t* order)
{
    if (!key.Prepare())
        return 0;
    int placed = 0;
    for (int c = 0; c < count; ++c) {
        int at = 0;
        // Stops at the first placed item that c precedes, so c lands behind its equals. Sizes 10,
        // 30, 30 give the orders 0, then 1 0, then 1 2 0.
        while (at < placed && !key.Precedes(c, order[at]))
            ++at;
        // Moves from the end down, so that no index is overwritten before it has been copied.
        for (int k = placed; k > at; --k)
            order[k] = order[k - 1];
        order[at] = static_cast<int16_t>(c);
        ++placed;
    }
    return 1;
}
