// Device descriptions: the ".DVK" tag format written and read in both byte
// orders, damaged files, the 8.3 names, the groups and the list they keep
// their parameters in.
#include "acquire/DeviceDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/testsupport/TempFolder.h"

namespace {

// Writes a description file word by word: the mark, the version and name
// records when a name is given (its bytes as they are), then every word, in
// this machine's order or swapped, with optional raw bytes at the end.
std::string DvkDescribeFile(const std::vector<uint16_t>& words, bool swapped, const std::string& tail = "",
                            const std::string& name = "")
{
    // The word comes in by value, so swapping changes only this copy; the two bytes are then
    // appended as they lie in memory. With swapping on, 5 is written as 0x0500, which a reader in
    // this machine's order must swap back.
    auto put16 = [&](std::string* out, uint16_t w) {
        if (swapped)
            w = static_cast<uint16_t>((w << 8) | (w >> 8));
        out->append(reinterpret_cast<const char*>(&w), 2);
    };
    std::string bytes;
    uint32_t mark = 0x1234ABCD;
    // The mark is swapped as one 32-bit value, 0x1234ABCD to 0xCDAB3412, and not as two words. Its
    // order in the file is what tells a reader whether the words after it need swapping.
    if (swapped)
        mark = __builtin_bswap32(mark);
    bytes.append(reinterpret_cast<const char*>(&mark), 4);
    // Without a name neither record is written, so a caller can put its own version and name
    // words, even broken ones, straight after the mark. The damaged-file cases rely on this.
    if (!name.empty()) {
        for (uint16_t w : {0, 1, 1})
            put16(&bytes, w);
        // The name's length is a word in the file's byte order, but its bytes follow unswapped and
        // without padding. After a 9-byte name the next word therefore starts at an odd offset, 4
        // + 8 + 9 = 21.
        put16(&bytes, static_cast<uint16_t>(name.size()));
        bytes += name;
    }
    for (uint16_t w : words)
        put16(&bytes, w);
    return bytes + tail;
}

// A file that cannot be opened gives an empty string, so a failed save shows up as a mismatch in
// the comparison that follows.
std::string DvkReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool DvkAllGroupsEmpty(DeviceDescription& d)
{
    // A group that cannot be fetched counts as a failure too; the null test has to come first
    // because the same condition then asks the group for its count.
    for (int g = 0; g < kDeviceGroupCount; ++g)
        if (d.GetGroup(g) == nullptr || d.GetGroup(g)->Count() != 0)
            return false;
    return true;
}

} // namespace

TEST(DeviceDescription, FileNamesFromDeviceNames)
{
    // The pairs show the rule: with several words the first shrinks to its initial, the rest is
    // joined, marks such as "-" and "_" drop out, and eight characters remain. "Digital Still
    // Camera" becomes "DStillCamera" and is cut to "DStillCa". "Flat_Bed" keeps its first part
    // whole, since only a blank separates words.
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"Camera One", "COne.dvk"},        {"Digital Still Camera", "DStillCa.dvk"},
                 {"Scanner", "Scanner.dvk"},        {"Photographic", "Photogra.dvk"},
                 {"A-B", "AB.dvk"},                 {"Flat_Bed", "FlatBed.dvk"}};
    for (const auto& c : cases) {
        DeviceDescription d;
        d.SetName(c.name);
        char file[16] = {};
        EXPECT_EQ(d.BuildDeviceFileName(file), 0);
        EXPECT_STREQ(file, c.file) << c.name;
    }
    DeviceDescription d;
    // Up to eight characters before a lower-case ".dvk" pass, and nine are refused, as is the
    // extension in capitals. The first entry spells out std::pair because the element type of the
    // list is deduced from it; the bare braces after it could not supply one.
    for (const auto& [name, ok] : {std::pair{"x.dvk", true}, {"longname1.dvk", false}, {"X.DVK", false},
                                   {"12345678.dvk", true}, {"dvk", false}})
        EXPECT_EQ(d.IsDeviceFileName(name), ok) << name;
}

TEST(DeviceDescription, NewDescriptionSavesAsTheTagTableAndReadsBack)
{
    vl::test::TempFolder temp("vldvk.");
    ASSERT_TRUE(temp.Made());
    DeviceDescription fresh;
    EXPECT_STREQ(fresh.Name(), "No Device");
    const std::string path = temp.Path("nodevice.dvk");
    ASSERT_EQ(fresh.Save(path.c_str()), 0);

    std::vector<uint16_t> words;
    // Each group saves as four words even when it is empty: tag 2 with the group's index, then tag
    // 3 with its number of parameters, here 0.
    for (uint16_t g = 0; g < kDeviceGroupCount; ++g)
        words.insert(words.end(), {2, g, 3, 0});
    const std::string written = DvkReadAll(path);
    // Four bytes of mark, 8 for the version record and the name's tag and length, 9 for "No
    // Device", and 14 groups of four 2-byte words, 14 x 8 = 112.
    EXPECT_EQ(written.size(), 4u + 8 + 9 + 112);
    EXPECT_EQ(written, DvkDescribeFile(words, false, "", "No Device"));

    for (bool swapped : {false, true}) {
        const std::string fixture = temp.Write("fixture.dvk", DvkDescribeFile(words, swapped, "", "No Device"));
        DeviceDescription back;
        // A different name is set first, so the check below passes only if the load really
        // replaces it.
        back.SetName("Something Else");
        ASSERT_EQ(back.Load(fixture.c_str()), 0);
        EXPECT_STREQ(back.Name(), "No Device") << swapped;
        EXPECT_EQ(back.GetVersion(), 1);
        EXPECT_TRUE(DvkAllGroupsEmpty(back));
    }
}

TEST(DeviceDescription, ParametersReadIntoTheirGroupAndRoundTrip)
{
    vl::test::TempFolder temp("vldvk.");
    ASSERT_TRUE(temp.Made());
    // Group 5: a levels parameter with its three values, then a second
    // levels parameter whose values the first one takes, then a curves
    // parameter with one value and an unknown kind 9 with its word.
    std::vector<uint16_t> words;
    // Read in pairs: group 5, three parameters, then kind 3 with tags 10, 11 and 12 for its values
    // 0, 1 and 2; kind 3 again with tag 10; kind 9 and its word 99; kind 4 with tag 16, which sets
    // its value 3.
    words.insert(words.end(), {2, 5, 3, 3, 4, 3, 10, 20, 11, 128, 12, 230, 4, 3, 10, 7, 4, 9, 99, 4, 4, 16, 33});
    const std::string path = temp.Write("cam.dvk", DvkDescribeFile(words, true, "", "Cam"));
    DeviceDescription d;
    ASSERT_EQ(d.Load(path.c_str()), 0);
    DeviceParameterList* group = d.GetGroup(5);
    // Two levels parameters and one curves parameter; the unknown kind 9 adds nothing, and the
    // reading picks up again at the tag after its word.
    ASSERT_EQ(group->Count(), 3);
    EXPECT_EQ(group->GetIndex(), 5);
    DeviceParameter* levels = group->FindByKind(kDeviceLevels);
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->GetValue(0), 7); // the later tag 10 still goes to the first levels parameter
    EXPECT_EQ(levels->GetValue(1), 128);
    EXPECT_EQ(levels->GetValue(2), 230);
    DeviceParameter* second = group->At(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetKind(), kDeviceLevels);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(second->GetValue(i), 0);
    EXPECT_EQ(group->FindByKind(kDeviceChannelCurves)->GetValue(3), 33);

    const std::string again = temp.Path("again.dvk");
    // The loaded file was in swapped order, while a save writes this machine's order, so the
    // second load goes through the other byte order.
    ASSERT_EQ(d.Save(again.c_str()), 0);
    DeviceDescription back;
    ASSERT_EQ(back.Load(again.c_str()), 0);
    EXPECT_STREQ(back.Name(), "Cam");
    ASSERT_EQ(back.GetGroup(5)->Count(), 3);
    // The second levels parameter's tags reach the first one on reading,
    // which so takes its zeros: the format keeps one parameter per kind.
    EXPECT_EQ(back.GetGroup(5)->At(0)->GetValue(1), 0);
    EXPECT_EQ(back.GetGroup(5)->At(2)->GetValue(3), 33);
}

TEST(DeviceDescription, ALoadEmptiesGroupsTheFileLacks)
{
    vl::test::TempFolder temp("vldvk.");
    ASSERT_TRUE(temp.Made());
    // Group 3 with one parameter of kind 1 and a value for it under tag 8. File b below has only
    // its version and name records and mentions no group at all.
    const std::string a = temp.Write("a.dvk", DvkDescribeFile({2, 3, 3, 1, 4, 1, 8, 1}, false, "", "A"));
    const std::string b = temp.Write("b.dvk", DvkDescribeFile({}, false, "", "B"));
    DeviceDescription d;
    ASSERT_EQ(d.Load(a.c_str()), 0);
    ASSERT_EQ(d.GetGroup(3)->Count(), 1);
    // A file that cannot be opened leaves everything as it was.
    EXPECT_NE(d.Load(temp.Path("missing.dvk").c_str()), 0);
    EXPECT_STREQ(d.Name(), "A");
    EXPECT_EQ(d.GetGroup(3)->Count(), 1);
    ASSERT_EQ(d.Load(b.c_str()), 0);
    EXPECT_STREQ(d.Name(), "B");
    EXPECT_EQ(d.GetGroup(3)->Count(), 0);
}

TEST(DeviceDescription, DamagedFilesStopAtTheLastWholeTag)
{
    vl::test::TempFolder temp("vldvk.");
    ASSERT_TRUE(temp.Made());
    // Version 1, then a name of length 4 packed into two words, low byte first, so that the file
    // holds the bytes "Tags"; then group 1 with one parameter of kind 2, to which the long run
    // below is addressed.
    std::vector<uint16_t> endless{0, 1, 1, 4, 'T' | ('a' << 8), 'g' | ('s' << 8), 2, 1, 4, 2};
    for (int i = 0; i < 20000; ++i)
        endless.push_back(i % 2 ? 9 : 77); // unknown tags, then the plain value's tag again and again
    // One group asking for parameter after parameter, then a group the read
    // never reaches.
    std::vector<uint16_t> crowded{2, 3};
    // Four words a round, a parameter of kind 5 and a value under tag 22, a hundred thousand times
    // over. The group keeps kDeviceGroupParameterLimit of them, and the record for group 4 after
    // the loop must add nothing to the total.
    for (int i = 0; i < 100000; ++i)
        crowded.insert(crowded.end(), {4, 5, 22, 7});
    crowded.insert(crowded.end(), {2, 4, 4, 1});
    // A long run of tags nothing takes ends the read before the group
    // record after it.
    std::vector<uint16_t> junk{2, 5, 4, 1};
    junk.insert(junk.end(), 2 * kDeviceFileRecordLimit, 77);
    junk.insert(junk.end(), {2, 6, 4, 1});
    // Here the words leave out tag 3, so parameters are taken without an announced count. In the
    // first case the name claims 65535 bytes where two follow: the name stays "No Device", but the
    // group read before it is kept. In the negative case 65535 is -1 as a signed word.
    const struct {
        const char* what;
        std::vector<uint16_t> words;
        std::string tail;
        const char* name;
        int group;
        int count;
    } cases[] = {
        {"name length 65535", {0, 1, 2, 1, 4, 2, 1, 65535, 'a' | ('b' << 8)}, "", "No Device", 1, 1},
        {"odd last byte", {0, 1, 2, 2, 4, 0}, "x", "No Device", 2, 1},
        {"tag cut after the kind", {2, 4, 4, 3, 10}, "", "No Device", 4, 1},
        {"endless tags", endless, "", "Tags", 1, 1},
        {"endless parameters", crowded, "", "No Device", 3, kDeviceGroupParameterLimit},
        {"endless unknown tags", junk, "", "No Device", 5, 1},
        {"group 20 skipped", {2, 20, 4, 1, 8, 5, 2, 6, 4, 2}, "", "No Device", 6, 1},
        {"negative group", {2, 65535, 4, 1}, "", "No Device", 0, 0},
    };
    for (const auto& c : cases) {
        const std::string path = temp.Write("bad.dvk", DvkDescribeFile(c.words, false, c.tail));
        DeviceDescription d;
        // Damage is not reported as an error: the load still answers 0 and keeps what it had read
        // up to that point.
        EXPECT_EQ(d.Load(path.c_str()), 0) << c.what;
        EXPECT_STREQ(d.Name(), c.name) << c.what;
        int total = 0;
        for (int g = 0; g < kDeviceGroupCount; ++g)
            total += d.GetGroup(g)->Count();
        // The sum over every group and the one group's own count must both match, which proves
        // that no parameter landed in a group other than the expected one.
        EXPECT_EQ(total, c.count) << c.what;
        EXPECT_EQ(d.GetGroup(c.group)->Count(), c.count) << c.what;
    }
}

namespace {

// The record is global because the groups see the parameters only through their base class. It has
// room for eight ids, and a run must reset the count first; the longest case applies three.
int g_dvkApplied[8];
int g_dvkAppliedCount = 0;

// Answers a status fixed at construction and notes that it was applied. It does not look at the
// image, which is why the test can pass null for it.
class DvkRecordingParameter : public DeviceParameter {
public:
    DvkRecordingParameter(int id, int16_t status) : DeviceParameter(2), id_(id), status_(status) {}
    int16_t Apply(ImageDescriptorRecord*) override
    {
        g_dvkApplied[g_dvkAppliedCount++] = id_;
        return status_;
    }

private:
    int id_;
    int16_t status_;
};

} // namespace

TEST(DeviceDescription, AGroupStopsAtItsFirstFailingParameter)
{
    // An empty group answers 0. With {0, 5, 0} the second parameter's 5 becomes the group's answer
    // and the third is not applied, so two are counted; positive and negative statuses both stop
    // the run.
    const struct {
        std::vector<int16_t> statuses;
        int16_t answer;
        int applied;
    } cases[] = {{{}, 0, 0}, {{0, 0, 0}, 0, 3}, {{0, 5, 0}, 5, 2}, {{-7001, 0}, -7001, 1}};
    for (const auto& c : cases) {
        DeviceDescription d;
        for (size_t i = 0; i < c.statuses.size(); ++i)
            d.GetGroup(7)->Add(new DvkRecordingParameter(static_cast<int>(i), c.statuses[i]));
        g_dvkAppliedCount = 0;
        EXPECT_EQ(d.ApplyDeviceGroup(7, nullptr), c.answer);
        EXPECT_EQ(g_dvkAppliedCount, c.applied);
    }
    DeviceDescription d;
    // Groups run from 0 to 13, so 14 is the first index past the end. Both bad indexes answer 1
    // instead of a parameter's status.
    EXPECT_EQ(d.ApplyDeviceGroup(14, nullptr), 1);
    EXPECT_EQ(d.ApplyDeviceGroup(-1, nullptr), 1);
}

TEST(ValueList, KeepsOrderThroughItsOperations)
{
    auto values = [](const ValueList& list) {
        std::vector<ListValue> out;
        for (ValueListNode* n = list.Head(); n != nullptr; n = n->next)
            out.push_back(n->value);
        return out;
    };
    ValueList list;
    list.Append(2);
    list.Append(3);
    list.Prepend(1);
    list.InsertAfter(list.Find(3), 4);
    EXPECT_EQ(values(list), (std::vector<ListValue>{1, 2, 3, 4}));
    // Remove answers the value that followed the removed one: taking 2 out of 1, 2, 3, 4 gives 3.
    // It gives 0 both for the last value and for one not in the list, so 0 does not tell these
    // apart.
    EXPECT_EQ(list.Remove(2), 3);
    EXPECT_EQ(list.Remove(4), 0);
    EXPECT_EQ(list.Remove(42), 0);
    EXPECT_TRUE(list.MoveBefore(3, 1));
    EXPECT_EQ(values(list), (std::vector<ListValue>{3, 1}));
    EXPECT_TRUE(list.MoveAfter(3, 1));
    // A value cannot be moved next to itself; the call answers false and the order stays 1, 3.
    EXPECT_FALSE(list.MoveAfter(3, 3));
    ValueList other;
    other.Append(7);
    other.Append(8);
    // Splicing moves the values over in their order, 7, 8 before 1, 3, and leaves the other list
    // empty but still usable, as the next append shows.
    list.SpliceFront(&other);
    EXPECT_TRUE(other.IsEmpty());
    other.Append(9);
    list.SpliceBack(&other);
    EXPECT_EQ(values(list), (std::vector<ListValue>{7, 8, 1, 3, 9}));
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Tail()->value, 9);

    // The second argument makes the walk start at the tail. The current value can be removed on
    // the way: after 1 is taken out, the walk still goes on to 8 and 7.
    ValueListIterator back(&list, true);
    std::vector<ListValue> seen;
    ListValue v = 0;
    while (back.Next(&v)) {
        seen.push_back(v);
        if (v == 1)
            back.RemoveCurrent();
    }
    EXPECT_EQ(seen, (std::vector<ListValue>{9, 3, 1, 8, 7}));
    EXPECT_EQ(values(list), (std::vector<ListValue>{7, 8, 3, 9}));

    ValueQueue queue;
    ValueStack stack;
    for (ListValue i : {1, 2, 3}) {
        queue.Put(i);
        stack.Put(i);
    }
    EXPECT_EQ(queue.Take(), 1);
    EXPECT_EQ(stack.Take(), 3);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    // The first value of an empty list reads as 0, the same as a stored 0 would, so emptiness has
    // to be asked for with IsEmpty.
    EXPECT_EQ(list.First(), 0);
}
