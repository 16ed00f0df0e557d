/*
 * Checks the pointer list with its built-in cursor, the observer links that live in such a list,
 * the colour array with its table from colour to nearest index, and the raw memory functions. A
 * walk over a list is Reset, then Next until it answers null, then EndIteration. NotifyObservers
 * walks the subject's list in this order and calls Notify on each link, so the list has to cope
 * with links that vanish in mid-walk. The colour tests compare the table with answers worked out
 * by other means.
 */
#include "services/ColorTripleArray.h"
#include "services/CursorPtrList.h"
#include "services/MemoryFunctions.h"
#include "services/ObserverLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The list stores untyped pointers, and the tests compare addresses, so the values of these
// numbers play no part.
int a = 1, b = 2, c = 3, d = 4;

// Collects the items in list order. Null marks the end, so a null item would cut the walk short.
// The list's one cursor is used up, which is why the list is not const.
std::vector<void*> Walk(CursorPtrList& list)
{
    std::vector<void*> items;
    list.Reset();
    while (void* item = list.Next())
        items.push_back(item);
    list.EndIteration();
    return items;
}

// Counts the calls that arrive at Add, which shows whether other methods of the list go through
// the virtual function.
struct CountingList : CursorPtrList {
    int adds = 0;
    void Add(void* item) override
    {
        ++adds;
        CursorPtrList::Add(item);
    }
};

// Writes id * 1000 + code into a shared log, so that one number tells who was notified and with
// what: link 2 with code 7 gives 2007. The log belongs to the test and must outlive the link.
struct RecordingLink : ObserverLink {
    std::vector<int32_t>* log;
    int32_t id;
    std::function<void()> onNotify;
    // Handing the subject to the base constructor is what puts the link into the list; the tests
    // make no Add call.
    RecordingLink(CursorPtrList* subject, std::vector<int32_t>* l, int32_t i) : ObserverLink(subject), log(l), id(i) {}
    void Notify(int32_t code) override
    {
        // Logged before the hook runs, because the hook may destroy this very link. No member is
        // used after the hook returns.
        log->push_back(id * 1000 + code);
        if (onNotify)
            onNotify();
    }
};

} // namespace

// Next answers null before Reset and keeps answering null at the end instead of wrapping round;
// another Reset starts over. Insert puts its item last, as Add does.
TEST(CursorPtrList, CursorWalksOnceAndStaysAtTheEnd)
{
    CursorPtrList list;
    EXPECT_EQ(list.Next(), nullptr); // no cursor before Reset
    list.Add(&a);
    list.Add(&b);
    list.Insert(&c);
    EXPECT_EQ(list.GetCount(), 3);
    list.Reset();
    EXPECT_EQ(list.Next(), &a);
    EXPECT_EQ(list.Next(), &b);
    EXPECT_EQ(list.Next(), &c);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    list.Reset();
    EXPECT_EQ(list.Next(), &a);

    EXPECT_EQ(list.GetAt(0), &a);
    EXPECT_EQ(list.GetAt(2), &c);
    // An index outside 0 to count - 1 answers null on either side.
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(CursorPtrList, RemoveTakesOnlyTheFirstNode)
{
    CursorPtrList list;
    list.Add(&a);
    list.Add(&b);
    // The same pointer may be in the list twice. Remove takes out the earlier one, which leaves b,
    // a.
    list.Add(&a);
    list.Remove(&a);
    EXPECT_EQ(Walk(list), (std::vector<void*>{&b, &a}));
    list.Remove(&d); // absent: nothing happens
    EXPECT_EQ(list.GetCount(), 2);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Next(), nullptr);
}

TEST(CursorPtrList, InsertGoesThroughTheOverridableAdd)
{
    CountingList list;
    list.Insert(&a);
    list.Insert(&b);
    EXPECT_EQ(list.adds, 2);
    EXPECT_EQ(Walk(list), (std::vector<void*>{&a, &b}));
}

// Assignment drops the target's own items and copies the order of the source.
TEST(CursorPtrList, AssignmentReplacesTheItems)
{
    CursorPtrList source;
    source.Add(&c);
    source.Add(&d);
    CursorPtrList target(4);
    target.Add(&a);
    target = source;
    EXPECT_EQ(Walk(target), (std::vector<void*>{&c, &d}));
    const CursorPtrList& self = target;
    // Assigning a list to itself must not empty it before copying, so both items have to be there
    // afterwards.
    target = self;
    EXPECT_EQ(target.GetCount(), 2);
    // The block size given to the constructor survives both assignments.
    EXPECT_EQ(target.GetBlockSize(), 4);
}

TEST(ObserverLink, LinksRegisterAndUnlinkThemselves)
{
    // Declared before the links, so it is destroyed after them: a link takes itself out of the
    // list when it dies and needs the list alive for that.
    CursorPtrList subject;
    std::vector<int32_t> log;
    auto first = std::make_unique<RecordingLink>(&subject, &log, 1);
    auto second = std::make_unique<RecordingLink>(&subject, &log, 2);
    auto third = std::make_unique<RecordingLink>(&subject, &log, 3);
    EXPECT_EQ(subject.GetCount(), 3);

    // Links are told in the order in which they registered.
    NotifyObservers(&subject, 7);
    EXPECT_EQ(log, (std::vector<int32_t>{1007, 2007, 3007}));

    second.reset();
    EXPECT_EQ(subject.GetCount(), 2);
    log.clear();
    NotifyObservers(&subject, 8);
    EXPECT_EQ(log, (std::vector<int32_t>{1008, 3008}));
}

// While a link is being notified the cursor already stands on the next one. Removing that one must
// move the cursor on, or the walk would go through a dead link.
TEST(ObserverLink, LinksMayLeaveWhileTheListIsNotified)
{
    CursorPtrList subject;
    std::vector<int32_t> log;
    auto first = std::make_unique<RecordingLink>(&subject, &log, 1);
    auto second = std::make_unique<RecordingLink>(&subject, &log, 2);
    auto third = std::make_unique<RecordingLink>(&subject, &log, 3);

    // The first link destroys the one after it, which is where the cursor is.
    first->onNotify = [&] { second.reset(); };
    NotifyObservers(&subject, 1);
    EXPECT_EQ(log, (std::vector<int32_t>{1001, 3001}));

    // A link that destroys itself while notified.
    log.clear();
    // Clears the first hook so that the second round tests nothing but self-removal.
    first->onNotify = nullptr;
    third->onNotify = [&] { third.reset(); };
    NotifyObservers(&subject, 2);
    EXPECT_EQ(log, (std::vector<int32_t>{1002, 3002}));
    // Of three links, one was destroyed by its neighbour and one by itself.
    EXPECT_EQ(subject.GetCount(), 1);
}

TEST(ColorTripleArray, EqualityIsByCountAndBytesInOrder)
{
    const BYTE rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    const BYTE bgr[] = {0, 0, 255, 0, 255, 0, 255, 0, 0};
    ColorTripleArray x(3, rgb);
    ColorTripleArray y(3, bgr);
    ColorTripleArray z(x);
    EXPECT_EQ(x.Equals(y), 0);
    EXPECT_EQ(x.NotEquals(y), 1);
    EXPECT_EQ(x.Equals(z), 1);
    // The shorter array matches the start of the longer one; the count alone makes them differ.
    EXPECT_EQ(ColorTripleArray(2, rgb).Equals(x), 0);
    // A negative count is taken as empty, so it equals an array of 0 colours.
    EXPECT_EQ(ColorTripleArray(0).Equals(ColorTripleArray(-3)), 1);

    ColorTripleArray blank(2);
    // Without source bytes the colours start out black.
    EXPECT_EQ(blank.GetColors()[1].blue, 0);

    // The table is built first so that its loss in the assignment below can be seen.
    ASSERT_EQ(z.BuildInverseMap(), 1);
    ASSERT_NE(z.GetInverseMap(), nullptr);
    z = y; // assignment copies the colours and leaves no table
    EXPECT_EQ(z.GetInverseMap(), nullptr);
    EXPECT_EQ(z.Equals(y), 1);
}

TEST(ColorTripleArray, InverseMapOfAColourCubeRoundsEachChannel)
{
    // A 6 x 6 x 6 cube with blue innermost: the nearest colour of a cell is
    // found channel by channel, which gives an oracle independent of the search.
    const int levels[6] = {0, 51, 102, 153, 204, 255};
    std::vector<BYTE> bytes;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int bl = 0; bl < 6; ++bl)
                bytes.insert(bytes.end(), {BYTE(levels[r]), BYTE(levels[g]), BYTE(levels[bl])});
    ColorTripleArray cube(216, bytes.data());
    ASSERT_EQ(cube.BuildInverseMap(), 1);
    const BYTE* table = cube.GetInverseMap();

    auto nearestLevel = [&](int cell) {
        // A cell stands for 8 neighbouring channel values and is judged by its middle: cell 3 has
        // centre 28, which is 28 from level 0 and 23 from level 51, so level 1 wins. The levels
        // are an odd 51 apart, so no centre lies halfway between two of them.
        const int centre = cell * 8 + 4;
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (std::abs(levels[i] - centre) < std::abs(levels[best] - centre))
                best = i;
        return best;
    };
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int bl = 0; bl < 32; ++bl) {
                // The colour number follows the order in which the cube was filled. Red is also
                // the outermost part of the table index: cell (3, 0, 0) is entry 3072 and expects
                // colour 36.
                const int expected = nearestLevel(r) * 36 + nearestLevel(g) * 6 + nearestLevel(bl);
                ASSERT_EQ(table[r * 1024 + g * 32 + bl], expected) << r << "," << g << "," << bl;
            }
}

// Both colours are equally near to each cell, so a later one must be strictly nearer to replace an
// earlier one.
TEST(ColorTripleArray, EqualDistancesGoToTheLowerIndex)
{
    const BYTE twice[] = {10, 20, 30, 10, 20, 30};
    ColorTripleArray palette(2, twice);
    ASSERT_EQ(palette.BuildInverseMap(), 1);
    for (int cell = 0; cell < ColorTripleArray::kTableSize; ++cell)
        ASSERT_EQ(palette.GetInverseMap()[cell], 0);
}

TEST(ColorTripleArray, OnlyTheFirst256ColoursAreMapped)
{
    // 300 colours: the first 256 black, the rest white. A table entry is one
    // byte, so the white colours beyond 255 can never be named.
    std::vector<BYTE> bytes(300 * 3, 0);
    for (size_t i = 256 * 3; i < bytes.size(); ++i)
        bytes[i] = 255;
    ColorTripleArray palette(300, bytes.data());
    ASSERT_EQ(palette.BuildInverseMap(), 1);
    for (int cell = 0; cell < ColorTripleArray::kTableSize; ++cell)
        ASSERT_EQ(palette.GetInverseMap()[cell], 0) << cell;

    // An installed builder is handed at most 256 colours.
    static int16_t seenCount;
    // These are static so that the lambda below can reach them without a capture.
    static std::array<BYTE, 768> seenBytes;
    SetInverseColorMapBuilder([](BYTE* table, int bits, const BYTE* triples, int16_t count) {
        EXPECT_EQ(bits, 5);
        seenCount = count;
        std::copy(triples, triples + 768, seenBytes.begin());
        table[0] = 42;
    });
    // Marks the first byte, so the check can tell that the builder was handed this array's own
    // bytes.
    bytes[0] = 7;
    ColorTripleArray other(300, bytes.data());
    EXPECT_EQ(other.BuildInverseMap(), 1);
    // The builder is set for the whole program, so it is taken out before the checks and later
    // tests do not run into it.
    SetInverseColorMapBuilder(nullptr);
    EXPECT_EQ(seenCount, 256);
    EXPECT_EQ(seenBytes[0], 7);
    // Byte 767 is the last of colour 255 and black; a shifted range would bring in the 255s of the
    // white colours.
    EXPECT_EQ(seenBytes[767], 0);
    EXPECT_EQ(other.GetInverseMap()[0], 42);
}

// As a signed byte 0x80 would be -128 and sort below 0x7F; unsigned it is 128 and sorts above. A
// length of 0 compares equal.
TEST(MemoryFunctions, CompareTakesBytesAsUnsigned)
{
    const BYTE x[] = {0x01, 0x80};
    const BYTE y[] = {0x01, 0x7F};
    EXPECT_EQ(MemCompare(x, y, 2), 1);
    EXPECT_EQ(MemCompare(y, x, 2), -1);
    EXPECT_EQ(MemCompare(x, y, 1), 0);
    EXPECT_EQ(MemCompare(x, y, 0), 0);
}

TEST(MemoryFunctions, CopyFillAndMove)
{
    BYTE source[11];
    for (int i = 0; i < 11; ++i)
        source[i] = BYTE(i + 1);
    BYTE target[11] = {};
    EXPECT_EQ(MemCopy(target, source, 11), target);
    EXPECT_EQ(MemCompare(target, source, 11), 0);

    EXPECT_EQ(MemFill(target, 0xAB, 7), target);
    EXPECT_EQ(target[6], 0xAB);
    // Seven bytes fill indices 0 to 6, so index 7 keeps the 8 copied earlier.
    EXPECT_EQ(target[7], 8);

    BYTE overlap[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The target starts two bytes into the source. A plain copy from front to back would read
    // bytes it had already overwritten and give 1, 2, 1, 2, 1, 2, 1, 2.
    MemMove(overlap + 2, overlap, 6);
    const BYTE moved[8] = {1, 2, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(MemCompare(overlap, moved, 8), 0);
}
