// The comparators of the contact-sheet sort orders: one key per item,
// computed once by Prepare, then Precedes(i, j) for two item indexes. The
// list sorts by stable insertion, so items with equal keys keep their order.
//
//   NameSortKey key(&content);   // order 2: by file name, without regard to case
//   if (key.Prepare() && key.Precedes(3, 0)) ...
#pragma once

#include <cstdint>
#include <memory>

#include "services/DynString.h"

class ContactSheetContent;

// Sort orders of the contact sheets.
constexpr int kSortByName = 2;
constexpr int kSortByType = 3;
constexpr int kSortByDate = 4;
constexpr int kSortBySize = 5;

class SortKey {
public:
    explicit SortKey(ContactSheetContent* content) : content_(content) {}
    virtual ~SortKey() = default;
    SortKey(const SortKey&) = delete;
    SortKey& operator=(const SortKey&) = delete;

    // Makes the keys of the content's items; 0 when they cannot be made, else
    // 1 (also for an empty content).
    virtual int Prepare() = 0;
    // Whether item i goes before item j; indexes outside the keys never do.
    virtual int Precedes(int i, int j) = 0;

protected:
    ContactSheetContent* content_;
};

// Larger numbers first. The keys are wide enough for every signed 32-bit
// time and every unsigned 32-bit file size, so a file of 2 GB or more is
// still larger than the others.
class NumericSortKey : public SortKey {
public:
    using SortKey::SortKey;
    int Prepare() override;
    int Precedes(int i, int j) override;
    virtual int64_t KeyOf(int index) = 0;

protected:
    std::unique_ptr<int64_t[]> keys_;
    int count_ = 0;
};

// Alphabetical, letters without regard to case.
class TextSortKey : public SortKey {
public:
    using SortKey::SortKey;
    int Prepare() override;
    int Precedes(int i, int j) override;
    // A new string, owned by the key array.
    virtual DynString* KeyOf(int index) = 0;

protected:
    std::unique_ptr<std::unique_ptr<DynString>[]> keys_;
    int count_ = 0;
};

class NameSortKey : public TextSortKey {
public:
    using TextSortKey::TextSortKey;
    DynString* KeyOf(int index) override;
};

// The extension with its dot; empty for a name without one.
class TypeSortKey : public TextSortKey {
public:
    using TextSortKey::TextSortKey;
    DynString* KeyOf(int index) override;
};

// The file time, newest first.
class DateSortKey : public NumericSortKey {
public:
    using NumericSortKey::NumericSortKey;
    int64_t KeyOf(int index) override;
};

// The file size, largest first.
class SizeSortKey : public NumericSortKey {
public:
    using NumericSortKey::NumericSortKey;
    int64_t KeyOf(int index) override;
};

// The comparator of a sort order (2 to 5), or null.
std::unique_ptr<SortKey> MakeSortKey(int order, ContactSheetContent* content);
// Sorts the display order by stable insertion: each item in list order goes
// before the first already placed item it precedes. `order` gets the item
// indexes 0 .. count - 1; 0 when the keys could not be made.
int SortItemOrder(SortKey& key, int count, int16_t* order);
