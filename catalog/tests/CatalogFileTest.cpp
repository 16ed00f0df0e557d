// Catalog files: the bytes a new catalog, an add, a delete and the reuse of
// the freed slot leave (walked by an independent reader), files built byte
// by byte read back, damaged and hostile files refused untouched, every
// result of the adds, the codes of the records both ways, the limits of
// paths and texts, and where temporary catalogs are made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "catalog/tests/CatalogTestSupport.h"
#include "formats/MediaEntryFactory.h"
#include "imaging/tests/DisplayTestScreen.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/win/Files.h"
#include "services/ByteOrder.h"
#include "services/DateTime.h"
#include "services/DibResources.h"
#include "services/EngineServices.h"

namespace {

using vl::test::CodecBytes;
using vl::test::EntryLook;
using vl::test::LookAtCatalog;
using vl::test::ReadBytes;
using vl::test::WalkCatalog;
using vl::test::WalkedCatalog;
using vl::test::WriteBytes;

// While set, allocations that may fail without throwing fail: the copies
// of entry paths then cannot be made.
bool g_refuseNothrowNew = false;

} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (g_refuseNothrowNew)
        return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

constexpr int32_t kSlot0 = kCatalogFirstSlotOffset;
constexpr int32_t kSlot1 = kCatalogFirstSlotOffset + kCatalogSlotBytes;
constexpr int32_t kSlot2 = kCatalogFirstSlotOffset + 2 * kCatalogSlotBytes;

class CatalogFileTest : public vl::test::CatalogTest {};

TEST_F(CatalogFileTest, NewAddDeleteAndReuseLeaveTheBytesAndChainsOfTheFormat)
{
    const std::string path = Path("new.cat");
    CatalogFile catalog;
    ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
    // Byte for byte what the independent writer makes of an empty catalog.
    EXPECT_EQ(ReadBytes(path), ReadBytes(Fixture("empty", "empty.cat")));
    EXPECT_EQ(std::filesystem::file_size(path), 262438u);

    ASSERT_EQ(AddWithPicture(catalog, "/photos/a.jpg", "first", 1), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 268135u);
    WalkedCatalog walked = WalkCatalog(path);
    EXPECT_TRUE(walked.problems.empty()) << walked.problems[0];
    EXPECT_EQ(walked.ChainOffsets(), std::vector<int64_t>{kSlot0});
    EXPECT_TRUE(walked.free.empty());
    EXPECT_EQ(walked.Field("end_mark"), 0x25);
    EXPECT_EQ(walked.chain[0].path, "/photos/a.jpg");
    EXPECT_EQ(walked.chain[0].kind, 1);

    ASSERT_EQ(catalog.DeleteEntry(0), 1);
    EXPECT_EQ(std::filesystem::file_size(path), 268135u);
    walked = WalkCatalog(path);
    EXPECT_TRUE(walked.problems.empty());
    EXPECT_EQ(walked.Field("first_free"), kSlot0);
    EXPECT_EQ(walked.free, std::vector<int64_t>{kSlot0});
    EXPECT_TRUE(walked.chain.empty());
    EXPECT_EQ(walked.Field("slots"), 1);

    // The next add takes the freed slot; the one after appends.
    ASSERT_EQ(AddWithPicture(catalog, "/photos/b.jpg", "second", 2), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 268135u);
    ASSERT_EQ(AddWithPicture(catalog, "/photos/c.jpg", "third", 3), 1);
    walked = WalkCatalog(path);
    EXPECT_TRUE(walked.problems.empty());
    EXPECT_EQ(walked.ChainOffsets(), (std::vector<int64_t>{kSlot0, kSlot1}));
    EXPECT_TRUE(walked.free.empty());
    EXPECT_EQ(walked.Field("size"), 273832);

    // Deleting the first of three keeps the chain and the free chain whole.
    ASSERT_EQ(AddWithPicture(catalog, "/photos/d.jpg", "fourth", 4), 2);
    ASSERT_EQ(catalog.DeleteEntry(1), 1);
    ASSERT_EQ(catalog.DeleteEntry(0), 1);
    walked = WalkCatalog(path);
    EXPECT_TRUE(walked.problems.empty());
    EXPECT_EQ(walked.ChainOffsets(), std::vector<int64_t>{kSlot2});
    EXPECT_EQ(walked.free, (std::vector<int64_t>{kSlot0, kSlot1}));
    EXPECT_EQ(LookAtCatalog(path), (std::vector<EntryLook>{{0, "/photos/d.jpg", "fourth", 96, 96, 24}}));
}

TEST_F(CatalogFileTest, AFileBuiltByteByByteIsReadWhole)
{
    const std::string path = Fixture("sample", "sample.col");
    CatalogFile catalog;
    ASSERT_TRUE(LoadAt(catalog, path));
    EXPECT_TRUE(catalog.IsCatalogValid());
    EXPECT_EQ(catalog.GetSlotCount(), 3);
    EXPECT_EQ(catalog.GetEntryCount(), 2);
    EXPECT_EQ(catalog.GetThumbnailWidth(), 96);
    DynString description;
    catalog.GetDescription(description);
    EXPECT_STREQ(description.Text(), "Summer at the sea");
    EXPECT_EQ(catalog.GetSoundLength(), WalkCatalog(path).Field("sound_length"));
    EXPECT_EQ(LookAtCatalog(path),
              (std::vector<EntryLook>{{0, "/pictures/beach.jpg", "Beach\n                            ", 64, 48, 24},
                                      {1, "/pictures/shell.tif", "Shell", 40, 30, 8}}));

    EXPECT_EQ(catalog.GetEntryFileType(0), kFileTypeJpeg);
    EXPECT_EQ(catalog.GetEntryFileType(1), kFileTypeTiff);
    EXPECT_EQ(catalog.GetEntryFileSize(0), 123456u);
    EXPECT_EQ(catalog.GetEntryAddedTime(0), 900000000);
    EXPECT_EQ(catalog.GetEntryChangedTime(0), 900000100);
    EXPECT_EQ(catalog.GetEntryCreatedTime(0), 800000000);
    EXPECT_EQ(catalog.GetEntryModifiedTime(0), 800000500);
    EXPECT_EQ(catalog.GetEntryExtension(0), 0x67706Au << 8 | '.');
    EXPECT_EQ(catalog.GetEntryExtension(7), 0u);
    EXPECT_STREQ(catalog.GetEntryDriveLetter(0).Text(), "");

    char text[64] = {}, date[32] = {}, time[32] = {};
    catalog.GetEntryModifiedText(0, text, sizeof text);
    const time_t modified = 800000500;
    struct tm local {};
    localtime_r(&modified, &local);
    FormatDate(date, sizeof date, &local, kDateShort);
    FormatTime(time, sizeof time, &local, 0);
    EXPECT_EQ(std::string(text), std::string(date) + " " + time);

    // The image facts come back on the entry made for the record.
    std::unique_ptr<MediaFile> made(catalog.MakeEntryObject(1));
    ASSERT_NE(made, nullptr);
    ImageEntry* image = made->AsImageEntry();
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(made->GetPathText(), "/pictures/shell.tif");
    EXPECT_EQ(image->GetFileType(), kFileTypeTiff);
    EXPECT_EQ(image->GetBitsPerPixel(), 8);
    EXPECT_EQ(image->GetColorType(), 1);
    EXPECT_EQ(image->GetWidth(), 1200);
    EXPECT_EQ(image->GetHeight(), 900);
    EXPECT_EQ(image->GetHorizontalResolution(), 300);
    EXPECT_EQ(image->GetVerticalResolution(), 300);

    // A file of the layout before sound annotations reads too.
    EXPECT_EQ(LookAtCatalog(Fixture("old-layout", "old.cat")),
              (std::vector<EntryLook>{{0, "/old/picture.bmp", "Old", 0, 0, 0}}));
}

// ---- Refusals -----------------------------------------------------------------------------

struct Damage {
    const char* what;
    std::function<void(CodecBytes&)> apply;
};

void PutAt(CodecBytes& bytes, size_t at, uint32_t value, int size)
{
    if (size == 2)
        PutLe16(bytes.data() + at, value);
    else
        PutLe32(bytes.data() + at, value);
}

TEST_F(CatalogFileTest, DamagedAndHostileFilesAreRefusedAndLeftAlone)
{
    const CodecBytes good = ReadBytes(Fixture("sample", "good.cat"));
    std::vector<Damage> damages = {
        {"magic", [](CodecBytes& b) { b[0] = '?'; }},
        {"version 257", [](CodecBytes& b) { PutAt(b, 4, 257, 2); }},
        {"negative slot count", [](CodecBytes& b) { PutAt(b, 8, 0xFFFF, 2); }},
        {"negative entry count", [](CodecBytes& b) { PutAt(b, 10, 0xFFFF, 2); }},
        {"more entries than slots", [](CodecBytes& b) { PutAt(b, 10, 4, 2); }},
        {"thumbnails of 95 x 96", [](CodecBytes& b) { PutAt(b, 24, 95, 2); }},
        {"thumbnails of 96 x 97", [](CodecBytes& b) { PutAt(b, 26, 97, 2); }},
        {"one byte short", [](CodecBytes& b) { b.pop_back(); }},
        {"a slot and a byte too long", [](CodecBytes& b) { b.resize(b.size() + kCatalogSlotBytes + 1); }},
        {"no sound area but its length", [](CodecBytes& b) { PutAt(b, 32, 0, 4); }},
        {"sound area elsewhere", [](CodecBytes& b) { PutAt(b, 32, 294, 4); }},
        {"annotation longer than its area", [](CodecBytes& b) { PutAt(b, 28, kCatalogSoundAreaBytes, 4); }},
        {"first entry off the grid", [](CodecBytes& b) { PutAt(b, 20, kSlot0 + 1, 4); }},
        {"first entry beyond the slots", [](CodecBytes& b) { PutAt(b, 20, kSlot0 + 3 * kCatalogSlotBytes, 4); }},
        {"next entry off the grid", [](CodecBytes& b) { PutAt(b, kSlot0, kSlot2 - 7, 4); }},
        {"free head off the grid", [](CodecBytes& b) { PutAt(b, 12, 1000, 4); }},
        {"a cyclic chain", [](CodecBytes& b) {
             PutAt(b, kSlot2, kSlot0, 4);   // the last entry leads back to the first
             PutAt(b, 16, kSlot1, 4);       // and the header's last is never reached
             PutAt(b, 10, 3, 2);
         }},
        {"a free record in the chain", [](CodecBytes& b) { PutAt(b, kSlot0, 0xFFFFFFFF, 4); }},
        {"a link that does not lead back", [](CodecBytes& b) { PutAt(b, kSlot2 + 4, kSlot1, 4); }},
        {"fewer records than entries", [](CodecBytes& b) { PutAt(b, kSlot0, 0, 4); PutAt(b, 16, kSlot2, 4); }},
        {"empty chain with entries", [](CodecBytes& b) { PutAt(b, 20, 0, 4); }},
    };
    // A cut inside each record and each thumbnail block.
    for (int32_t slot : {kSlot0, kSlot1, kSlot2})
        for (int32_t into : {1, kCatalogRecordBytes + 1}) {
            const size_t at = static_cast<size_t>(slot + into);
            damages.push_back({"cut", [at](CodecBytes& b) { b.resize(at); }});
        }

    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        CodecBytes bytes = good;
        damage.apply(bytes);
        const std::string path = WriteBytes(Path("damaged.cat"), bytes);
        CatalogFile catalog;
        EXPECT_FALSE(LoadAt(catalog, path));
        EXPECT_FALSE(catalog.IsCatalogValid());
        // Nothing reaches the file afterwards.
        std::unique_ptr<MediaFile> entry = Entry("/pictures/new.jpg");
        EXPECT_EQ(catalog.AddEntryRecord(entry.get(), "x", nullptr, 0, 0, 0, 0, 0, 0, 0), kCatalogFailed);
        EXPECT_EQ(catalog.DeleteEntry(0), 0);
        catalog.SetDescription(DynString("changed"));
        EXPECT_EQ(ReadBytes(path), bytes);
    }

    // 999 entries read; a chain of 1000 does not.
    EXPECT_EQ(LookAtCatalog(Fixture("full", "full.cat"))->size(), 999u);
    EXPECT_FALSE(LookAtCatalog(Fixture("overlong", "overlong.cat")));
    CodecBytes thousand = ReadBytes(Path("overlong.cat"));
    PutAt(thousand, 10, 1000, 2);
    EXPECT_FALSE(LookAtCatalog(WriteBytes(Path("thousand.cat"), thousand)));
}

TEST_F(CatalogFileTest, ThumbnailFieldsOutsideTheFormatLeaveTheEntryWithoutThumbnail)
{
    struct Case {
        const char* what;
        size_t field; // offset in the first record
        uint32_t value;
        int size;
    } cases[] = {
        {"depth 16", 36, 16, 2},     {"width 0", 30, 0, 2},          {"rows 200", 34, 200, 2},
        {"row bytes", 32, 191, 2},   {"JPEG length 0", 38, 0, 4},    {"JPEG length 4097", 38, 4097, 4},
        {"negative width", 30, 0x8000, 2},
    };
    const CodecBytes good = ReadBytes(Fixture("sample", "good.cat"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodecBytes bytes = good;
        PutAt(bytes, static_cast<size_t>(kSlot0) + c.field, c.value, c.size);
        const std::string path = WriteBytes(Path("odd.cat"), bytes);
        CatalogFile catalog;
        ASSERT_TRUE(LoadAt(catalog, path));
        EXPECT_EQ(catalog.HasEntryThumbnail(0), 0);
        int16_t width = 0, rowBytes = 0, rows = 0, depth = 0;
        EXPECT_EQ(catalog.GetEntryThumbnail(0, &width, &rowBytes, &rows, &depth), nullptr);
        EXPECT_EQ(catalog.HasEntryThumbnail(1), 1);
    }
}

// ---- Results of the adds ----------------------------------------------------------------------

TEST_F(CatalogFileTest, EveryResultOfAnAddIsReached)
{
    const std::string path = Path("results.cat");
    CatalogFile catalog;
    ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
    std::unique_ptr<MediaFile> first = Entry("/x/Photo.jpg");
    ASSERT_EQ(catalog.AddEntryWithBits(first.get(), nullptr, nullptr, 0, 0, 0, 0), 0);
    // The same path again is refused; one differing in case is another file.
    EXPECT_EQ(catalog.AddFile(first.get(), "again", 0), kCatalogDuplicate);
    EXPECT_EQ(catalog.ContainsFile(first.get()), 1);
    std::unique_ptr<MediaFile> other = Entry("/x/photo.jpg");
    EXPECT_EQ(catalog.ContainsFile(other.get()), 0);
    EXPECT_EQ(catalog.AddFile(other.get(), nullptr, 0), 1);

    // No file, and a path that does not fit its field.
    EXPECT_EQ(catalog.AddFile(nullptr, nullptr, 0), kCatalogFailed);
    const std::string longest = "/" + std::string(258, 'p');
    std::unique_ptr<MediaFile> fits = Entry(longest);
    std::unique_ptr<MediaFile> tooLong = Entry(longest + "q");
    EXPECT_EQ(catalog.AddFile(tooLong.get(), nullptr, 0), kCatalogFailed);
    EXPECT_EQ(catalog.AddFile(fits.get(), nullptr, 0), 2);

    // No memory for the copy of the path.
    std::unique_ptr<MediaFile> starved = Entry("/x/a-path-longer-than-the-inline-buffer.jpg");
    g_refuseNothrowNew = true;
    const int noMemory = catalog.AddFile(starved.get(), nullptr, 0);
    g_refuseNothrowNew = false;
    EXPECT_EQ(noMemory, kCatalogNoMemory);

    // A slot that cannot be appended.
    const CodecBytes before = ReadBytes(path);
    {
        vl::test::FileSizeLimit limit(before.size());
        ASSERT_TRUE(limit.Active());
        EXPECT_EQ(catalog.AddFile(starved.get(), nullptr, 0), kCatalogAppendFailed);
    }
    EXPECT_EQ(ReadBytes(path), before);

    // A full table.
    CatalogFile full;
    ASSERT_TRUE(LoadAt(full, Fixture("full", "full.cat")));
    EXPECT_EQ(full.AddFile(starved.get(), nullptr, 0), kCatalogFailed);
    EXPECT_EQ(catalog.GetEntryCount(), 3);
    EXPECT_EQ(full.GetEntryCount(), 999);
}

TEST_F(CatalogFileTest, TextsAreCutOnCharacterBoundariesAndTimesAndSizesClamped)
{
    const std::string path = Path("texts.cat");
    CatalogFile catalog;
    ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
    // 85 three-byte characters fill 255 bytes; one more would need 258.
    std::string text;
    for (int i = 0; i < 90; ++i)
        text += "\xE2\x82\xAC"; // the euro sign
    std::unique_ptr<MediaFile> entry = Entry("/x/euro.jpg");
    ASSERT_EQ(catalog.AddEntryRecord(entry.get(), text.c_str(), nullptr, 0, 0, 0, 0, -5, int64_t{1} << 40, 77), 0);
    std::unique_ptr<DynString> stored(catalog.GetEntryText(0));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::string(stored->Text()), text.substr(0, 255));
    EXPECT_EQ(catalog.GetEntryCreatedTime(0), 0);
    EXPECT_EQ(catalog.GetEntryModifiedTime(0), INT32_MAX);
    EXPECT_EQ(catalog.GetEntryFileSize(0), 77u);
    const time_t added = catalog.GetEntryAddedTime(0);
    EXPECT_LE(std::abs(added - std::time(nullptr)), 5);

    // Plain ASCII keeps 256 bytes; SetEntryText cuts alike and stamps the change.
    const DynString ascii(std::string(300, 'a').c_str());
    ASSERT_EQ(catalog.SetEntryText(0, &ascii), 1);
    stored.reset(catalog.GetEntryText(0));
    EXPECT_EQ(std::string(stored->Text()), std::string(256, 'a'));
    ASSERT_EQ(catalog.SetEntryText(0, nullptr), 1);
    stored.reset(catalog.GetEntryText(0));
    EXPECT_STREQ(stored->Text(), "");

    DynString description(std::string(20, 'd').append(text).c_str());
    catalog.SetDescription(description);
    CatalogFile again;
    ASSERT_TRUE(LoadAt(again, path, 1));
    again.GetDescription(description);
    EXPECT_EQ(std::string(description.Text()), std::string(20, 'd') + text.substr(0, 234));
}

// ---- Codes ---------------------------------------------------------------------------------

TEST_F(CatalogFileTest, KindTypeAndColourCodesGoBothWays)
{
    struct Kind {
        int32_t entry;
        int16_t record;
    } kinds[] = {{1, 1}, {7, 2}, {6, 3}, {5, 4}, {8, 5}, {13, 6}, {12, 7}, {14, 8}};
    for (const Kind& k : kinds) {
        EXPECT_EQ(EntryKindToRecordKind(k.entry), k.record) << k.entry;
        EXPECT_EQ(RecordKindToEntryKind(k.record), k.entry) << k.record;
    }
    for (int32_t other : {0, 2, 9, 15, 99})
        EXPECT_EQ(EntryKindToRecordKind(other), 0) << other;
    EXPECT_EQ(RecordKindToEntryKind(0), 0);
    EXPECT_EQ(RecordKindToEntryKind(9), 0);

    for (int16_t type = 0; type <= 26; ++type) {
        EXPECT_EQ(FileTypeToRecordType(type), type + 1);
        EXPECT_EQ(RecordTypeToFileType(static_cast<int16_t>(type + 1)), type);
    }
    struct Type {
        int16_t file;
        int16_t record;
    } types[] = {{28, 30}, {200, 28}, {202, 29}};
    for (const Type& t : types) {
        EXPECT_EQ(FileTypeToRecordType(t.file), t.record);
        EXPECT_EQ(RecordTypeToFileType(t.record), t.file);
    }
    EXPECT_EQ(FileTypeToRecordType(27), 0);
    EXPECT_EQ(FileTypeToRecordType(kFileTypeUnknown), 0);
    EXPECT_EQ(RecordTypeToFileType(0), kFileTypeUnknown);
    EXPECT_EQ(RecordTypeToFileType(31), kFileTypeUnknown);
    EXPECT_EQ(EntryKindToRecordType(5), 24);
    EXPECT_EQ(EntryKindToRecordType(6), 29);
    EXPECT_EQ(EntryKindToRecordType(7), 28);
    EXPECT_EQ(EntryKindToRecordType(8), 22);
    EXPECT_EQ(EntryKindToRecordType(13), 0);

    const int16_t colourCodes[] = {6, 4, 3, 1, 7, 8, 9, 10, 5, 2};
    for (int16_t type = 0; type <= 9; ++type) {
        EXPECT_EQ(ColorTypeToRecordCode(type), colourCodes[type]) << type;
        // Colour type 3 comes back for codes 0 and 1 alike.
        EXPECT_EQ(RecordCodeToColorType(colourCodes[type]), type) << type;
    }
    EXPECT_EQ(ColorTypeToRecordCode(10), 0);
    EXPECT_EQ(RecordCodeToColorType(0), 3);

    // Through a file: each kind's record and the entry made from it.
    const std::string path = Path("kinds.cat");
    CatalogFile catalog;
    ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
    ImageEntry picture("/k/picture.psd");
    picture.SetFileType(kFileTypePsd);
    picture.SetColorType(8);
    picture.SetBitsPerPixel(32);
    ASSERT_EQ(catalog.AddFile(&picture, nullptr, 0), 0);
    const int32_t others[] = {kEntryKindPhotoPage, kEntryKindCatalog, kEntryKindOther, kEntryKindJournal,
                              kEntryKindMovie, kEntryKindSound, kEntryKindReserved14};
    for (int32_t kind : others)
        ASSERT_GE(catalog.AddFile(Entry("/k/kind" + std::to_string(kind), kind).get(), nullptr, 0), 0);
    static int moviesMade = 0;
    static int soundsMade = 0;
    const CatalogEntryMakers makers{[]() -> MediaFile* { ++moviesMade; return new MediaFile(); },
                                    []() -> MediaFile* { ++soundsMade; return new MediaFile(); }};
    SetCatalogEntryMakers(&makers);
    const vl::test::WalkedCatalog walked = WalkCatalog(path);
    ASSERT_EQ(walked.chain.size(), 8u);
    EXPECT_EQ(walked.chain[0].kind, 1);
    EXPECT_EQ(walked.chain[0].type, 25);
    const int recordTypes[] = {24, 29, 28, 22, 0, 0, 0};
    for (size_t i = 0; i < std::size(others); ++i) {
        EXPECT_EQ(walked.chain[i + 1].kind, EntryKindToRecordKind(others[i]));
        EXPECT_EQ(walked.chain[i + 1].type, recordTypes[i]);
        std::unique_ptr<MediaFile> made(catalog.MakeEntryObject(static_cast<int>(i + 1)));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetKind(), others[i]);
        EXPECT_EQ(made->AsImageEntry(), nullptr);
    }
    EXPECT_EQ(moviesMade, 1);
    EXPECT_EQ(soundsMade, 1);
    std::unique_ptr<MediaFile> made(catalog.MakeEntryObject(0));
    ASSERT_NE(made->AsImageEntry(), nullptr);
    EXPECT_EQ(made->AsImageEntry()->GetFileType(), kFileTypePsd);
    EXPECT_EQ(made->AsImageEntry()->GetColorType(), 8);
    EXPECT_EQ(made->AsImageEntry()->GetBitsPerPixel(), 32);

    // Records written elsewhere, every kind: kind 9 is none of ours.
    CatalogFile fixture;
    ASSERT_TRUE(LoadAt(fixture, Fixture("kinds", "fixture-kinds.cat")));
    const int32_t fixtureKinds[] = {1, 7, 6, 5, 8, 13, 12, 14, 0};
    for (int index = 0; index < 8; ++index) {
        std::unique_ptr<MediaFile> entry(fixture.MakeEntryObject(index));
        ASSERT_NE(entry, nullptr) << index;
        EXPECT_EQ(entry->GetKind(), fixtureKinds[index]) << index;
    }
    EXPECT_EQ(fixture.GetEntryFileType(2), 202);
    // Kind 9 is passed to a plain entry of no kind.
    std::unique_ptr<MediaFile> unknown(fixture.MakeEntryObject(8));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetKind(), 0);
}

// ---- The entry factory and temporary catalogs -------------------------------------------------

TEST_F(CatalogFileTest, TheFactoryMakesCatalogEntriesForCatalogFilesOnly)
{
    MediaEntryMakers makers;
    makers.catalog = MakeCatalogEntry;
    SetMediaEntryMakers(makers);
    const std::string catalogPath = Fixture("sample", "holiday.col");
    const std::string text = WriteBytes(Path("notes.col"), CodecBytes{'n', 'o'});
    std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(catalogPath.c_str()));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetKind(), kEntryKindCatalog);
    auto* catalog = dynamic_cast<CatalogFile*>(entry.get());
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->AsCatalogFile(), catalog);
    EXPECT_TRUE(catalog->LoadCatalog(0));
    EXPECT_EQ(catalog->GetEntryCount(), 2);
    std::unique_ptr<MediaFile> notes(CreateMediaEntryForPath(text.c_str()));
    EXPECT_TRUE(notes == nullptr || dynamic_cast<CatalogFile*>(notes.get()) == nullptr);
    SetMediaEntryMakers({});
}

TEST_F(CatalogFileTest, ACatalogEntryWithoutThumbnailShowsTheCatalogPicture)
{
    displaytest::Screen screen(32);
    CatalogFile entry;
    // Without the resource library, the hatched placeholder of every entry.
    RECT rect{0, 0, 120, 100};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 1);
    int hatched = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x)
            hatched += screen.At(x, y) == RGB(192, 192, 192) ? 1 : 0;
    EXPECT_GT(hatched, 400);

    HMODULE resources = vl::test::LoadProgramResources();
    ASSERT_NE(resources, nullptr);
    SetBitmapResourceInstance(resources);
    RECT blank{0, 0, 320, 240};
    FillRect(screen.dc, &blank, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    rect = RECT{100, 100, 220, 200};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 1);
    SetBitmapResourceInstance(nullptr);
    FreeLibrary(resources);
    // The 64 x 64 picture, centred: the drawer's front low in it, white
    // around it.
    EXPECT_EQ(rect.left, 128);
    EXPECT_EQ(rect.top, 118);
    EXPECT_EQ(rect.right, 192);
    EXPECT_EQ(rect.bottom, 182);
    EXPECT_EQ(screen.At(128 + 10, 118 + 50), RGB(176, 120, 64));
    EXPECT_EQ(screen.At(128 + 2, 118 + 2), RGB(192, 192, 192));
    EXPECT_EQ(screen.At(127, 150), RGB(255, 255, 255));
    EXPECT_EQ(screen.At(192, 150), RGB(255, 255, 255));
}

TEST_F(CatalogFileTest, TemporaryCatalogsAreMadeInTheTemporaryFolderAndDeletedOnRequest)
{
    char before[MAX_PATH] = {};
    GetCurrentDirectory(sizeof before, before);
    char processBefore[4096] = {};
    ASSERT_NE(getcwd(processBefore, sizeof processBefore), nullptr);

    SetCatalogTempFolder(Path("sheets/"));
    std::filesystem::create_directories(Path("sheets"));
    CatalogFile catalog;
    ASSERT_TRUE(catalog.OpenCatalog(nullptr, 0));
    const std::string made = catalog.GetPathText();
    EXPECT_EQ(made.rfind(Path("sheets/CAT"), 0), 0u) << made;
    EXPECT_EQ(std::filesystem::file_size(made), 262438u);
    EXPECT_EQ(catalog.GetDeleteOnClose(), 1);
    ASSERT_EQ(AddWithPicture(catalog, "/t/one.jpg", nullptr, 9), 0);

    // Neither the layer's working folder nor the process's moved.
    char after[MAX_PATH] = {};
    GetCurrentDirectory(sizeof after, after);
    EXPECT_STREQ(after, before);
    char processAfter[4096] = {};
    ASSERT_NE(getcwd(processAfter, sizeof processAfter), nullptr);
    EXPECT_STREQ(processAfter, processBefore);

    catalog.CloseCatalog(1);
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_EQ(catalog.GetDeleteOnClose(), 0);

    // A folder that cannot take files gives no catalog.
    SetCatalogTempFolder(Path("absent/"));
    CatalogFile none;
    EXPECT_FALSE(none.OpenCatalog(nullptr, 0));
}

} // namespace
