// Journal files: the header as it is stored, the thumbnail, the items and
// the text objects written and read back, the older header layout, files
// that lie about themselves, and a journal reopened by reading its source
// again and replaying the operations on it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "formats/RefusedFile.h"
#include "formats/codec/CodecFrame.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "formats/tests/PhotoCdTestSupport.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/JournalFileHeader.h"
#include "imagedoc/JournalSourceBlock.h"
#include "imagedoc/LoadedImageEntry.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/FileFormatCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "services/ByteOrder.h"
#include "services/Status.h"

namespace imagedoc_test {
namespace {

using JournalFileBytes = std::vector<uint8_t>;

class JournalFileTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        InstallCodecFrame();
    }

    // Writes the document's journal to a new file; the file's bytes.
    JournalFileBytes WriteJournal(JournalDocument* journal, int withThumbnail, const std::string& name = "j.jnl",
                                  int16_t* status = nullptr)
    {
        const std::string path = temp_.Path(name);
        const HFILE file = _lcreat(path.c_str(), 0);
        EXPECT_NE(file, HFILE_ERROR);
        const int16_t written = journal->WriteJournalFile(file, withThumbnail);
        _lclose(file);
        if (status != nullptr)
            *status = written;
        else
            EXPECT_EQ(written, 0);
        return vl::test::ReadBytes(path);
    }

    // A journal document read from the bytes.
    std::unique_ptr<JournalDocument> ReadJournal(const JournalFileBytes& bytes, const std::string& name = "r.jnl")
    {
        const std::string path = vl::test::WriteBytes(temp_.Path(name), bytes);
        const HFILE file = _lopen(path.c_str(), OF_READ);
        EXPECT_NE(file, HFILE_ERROR);
        std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromFileHandle(file));
        _lclose(file);
        return journal;
    }

    std::string WriteSourceBmp(const std::string& name, int width, int height, uint32_t seed)
    {
        vl::test::BmpFields f;
        f.width = width;
        f.height = height;
        f.rows = vl::test::PatternBytes(static_cast<size_t>(width) * height * 3, seed);
        return vl::test::WriteBytes(temp_.Path(name), vl::test::MakeBmp(f));
    }

    // A header of the current layout for a source file, with the fields a
    // test changes after.
    static JournalFileBytes HeaderFor(const char* path, int16_t fileType, uint16_t items = 0)
    {
        JournalFileHeader header;
        std::memcpy(header.tag, kJournalTag, sizeof kJournalTag);
        JournalSourceInfo info;
        std::strncpy(info.path, path, sizeof info.path - 1);
        info.fileType = fileType;
        StoreJournalSourceBlock(info, header.source);
        header.itemCount = items;
        header.widthUnits = header.heightUnits = kJournalFullScale;
        JournalFileBytes bytes(kJournalHeaderBytes);
        StoreJournalFileHeader(header, bytes.data());
        return bytes;
    }
};

TEST_F(JournalFileTest, TheHeaderOfAJournalMadeFromAnImageIsStoredFieldByField)
{
    // 3000 x 2000 against the reference size 256 that a document made from
    // an image keeps.
    ImageDescriptorRecord* image = MakeImage(8, 1, 3000, 2000, 77);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromImage(image, false));
    ASSERT_EQ(journal->GetStatus(), 0);
    const JournalFileBytes bytes = WriteJournal(journal.get(), 1);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kJournalHeaderBytes + 96 * 64));

    JournalFileBytes golden(kJournalHeaderBytes, 0);
    PutLe16(golden.data(), 1783);
    std::memcpy(golden.data() + 2, "$Journal:Tessavinmorrow:Ornello", 32);
    PutLe16(golden.data() + 34, 1);
    PutLe16(golden.data() + 36, 2);
    std::memcpy(golden.data() + 38, "$Journal:Tessavinmorrow:Ornello", 32);
    std::memcpy(golden.data() + 70, "$Journal:Tessavinmorrow:Ornello", 32);
    // Time 0 at 326, and an empty source description at 330 (no file).
    PutLe16(golden.data() + 1643, 96);
    PutLe16(golden.data() + 1645, 96);
    PutLe16(golden.data() + 1647, 64);
    PutLe16(golden.data() + 1649, 8);
    PutLe16(golden.data() + 1651, 0);
    PutLe16(golden.data() + 1653, 0);
    PutLe32(golden.data() + 1655, 288000);
    PutLe32(golden.data() + 1659, 192000);
    EXPECT_TRUE(std::equal(golden.begin(), golden.end(), bytes.begin()));
    for (int offset = 0; offset < kJournalHeaderBytes; ++offset)
        if (golden[offset] != bytes[offset]) {
            ADD_FAILURE() << "first differing header byte at " << offset;
            break;
        }
    // The thumbnail holds the image's own values.
    EXPECT_TRUE(std::all_of(bytes.begin() + kJournalHeaderBytes, bytes.end(), [](uint8_t b) { return b == 77; }));
}

TEST_F(JournalFileTest, WithoutAThumbnailTheItemsStartAtTheEndOfTheHeaderAndReadBack)
{
    ImageDescriptorRecord* image = MakeImage(24, 3, 40, 30, 5);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromImage(image, false));
    JournalOperationRecord* list = journal->GetOperationList();
    ASSERT_EQ(list->AddOperation(0x87, kJournalOrientation, 23, 0, nullptr), 0);
    const uint8_t amount[2] = {10, 0};
    ASSERT_EQ(list->AddOperation(0x81, kJournalSelection, 11, 2, amount), 0);
    const JournalFileBytes bytes = WriteJournal(journal.get(), 0);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kJournalHeaderBytes + 16 + 16 + 2));
    for (int offset = 1643; offset < 1651; ++offset)
        EXPECT_EQ(bytes[offset], 0) << offset;
    EXPECT_EQ(Le16(bytes.data() + 1651), 2);
    EXPECT_EQ(Le16(bytes.data() + kJournalHeaderBytes + 8), 0x87);
    EXPECT_EQ(Le16(bytes.data() + kJournalHeaderBytes + 10), kJournalOrientation);
    EXPECT_EQ(Le16(bytes.data() + kJournalHeaderBytes + 12), 23);

    std::unique_ptr<JournalDocument> read = ReadJournal(bytes);
    ASSERT_EQ(read->GetStatus(), 0);
    EXPECT_EQ(read->GetMajorVersion(), 1);
    EXPECT_EQ(read->GetMinorVersion(), 2);
    EXPECT_STREQ(read->GetTagField(), kJournalTag);
    EXPECT_STREQ(read->GetLabelField(), kJournalTag);
    ASSERT_EQ(read->GetOperationList()->GetCount(), 2);
    const JournalItemInfo second = read->GetOperationList()->GetItem(1);
    EXPECT_EQ(second.category, kJournalSelection);
    EXPECT_EQ(second.operation, 11);
    ASSERT_EQ(second.size, 2);
    EXPECT_EQ(second.payload[0], 10);
    // 40 x 30 against 256: the units give the size back.
    EXPECT_EQ(read->GetRecordedWidth(), 40);
    EXPECT_EQ(read->GetRecordedHeight(), 30);
    int16_t w = -1, bpr = -1, h = -1, d = -1;
    read->GetThumbnailInfo(&w, &bpr, &h, &d);
    EXPECT_EQ(w + bpr + h + d, 0);
}

TEST_F(JournalFileTest, ThumbnailsKeepTheImageDepthAndReadBackFromTheFile)
{
    struct Case {
        int depth, type, width, height;
        int16_t tw, th, rowBytes;
    };
    const Case cases[] = {
        {24, 3, 200, 100, 96, 48, 288},
        {8, 1, 50, 120, 40, 96, 40},
        // A 1-bit image's thumbnail is packed to bits: its stored bytes per
        // row are those of one bit a pixel.
        {1, 0, 300, 150, 96, 48, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        ImageDescriptorRecord* image = MakeImage(c.depth, c.type, c.width, c.height, 255);
        std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromImage(image, false));
        const JournalFileBytes bytes = WriteJournal(journal.get(), 1);
        const size_t thumbnailBytes = static_cast<size_t>(c.rowBytes) * c.th;
        ASSERT_EQ(bytes.size(), kJournalHeaderBytes + thumbnailBytes);
        std::unique_ptr<JournalDocument> read = ReadJournal(bytes);
        ASSERT_EQ(read->GetStatus(), 0);
        int16_t w, bpr, h, d;
        read->GetThumbnailInfo(&w, &bpr, &h, &d);
        EXPECT_EQ(w, c.tw);
        EXPECT_EQ(h, c.th);
        EXPECT_EQ(bpr, c.rowBytes);
        EXPECT_EQ(d, c.depth);
        const std::string path = vl::test::WriteBytes(temp_.Path("thumb.jnl"), bytes);
        const HFILE file = _lopen(path.c_str(), OF_READ);
        std::vector<uint8_t> pixels(thumbnailBytes);
        EXPECT_EQ(read->ReadThumbnailPixels(pixels.data(), file), 0);
        _lclose(file);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), bytes.begin() + kJournalHeaderBytes));
        const uint8_t full = c.depth == 1 ? 0xFF : 255;
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [full](uint8_t b) { return b == full; }));
    }
}

TEST_F(JournalFileTest, AVersionOnePointOneHeaderIsTakenIntoTheCurrentLayout)
{
    JournalFileBytes old(kJournalOldHeaderBytes, 0);
    PutLe16(old.data(), 757);
    std::memcpy(old.data() + 2, kJournalTag, sizeof kJournalTag);
    PutLe16(old.data() + 34, 1);
    PutLe16(old.data() + 36, 1);
    std::memcpy(old.data() + 38, "older tag", 9);
    std::memcpy(old.data() + 70, "older label", 11);
    PutLe32(old.data() + 326, 123456);
    std::memcpy(old.data() + 330, "/nowhere/old.bmp", 16);
    PutLe32(old.data() + 330 + 260, 999);
    PutLe16(old.data() + 330 + 281, 7);
    PutLe32(old.data() + 330 + 283, 0x11223344);
    PutLe16(old.data() + 625, 1);          // one item
    PutLe32(old.data() + 629, 24576 * 2);  // twice the reference width
    PutLe32(old.data() + 633, 24576 / 2);
    // The item follows the short header.
    JournalFileBytes item(16, 0);
    PutLe16(item.data() + 8, 0x81);
    PutLe16(item.data() + 10, kJournalSelection);
    PutLe16(item.data() + 12, 3);
    old.insert(old.end(), item.begin(), item.end());

    std::unique_ptr<JournalDocument> read = ReadJournal(old);
    ASSERT_EQ(read->GetStatus(), 0);
    EXPECT_EQ(read->GetMinorVersion(), 1);
    EXPECT_STREQ(read->GetTagField(), "older tag");
    EXPECT_STREQ(read->GetLabelField(), "older label");
    EXPECT_EQ(read->GetTimeValue(), 123456u);
    const JournalSourceInfo& source = read->GetSourceInfo();
    EXPECT_STREQ(source.path, "/nowhere/old.bmp");
    EXPECT_EQ(source.size, 999u);
    EXPECT_EQ(source.fileType, 7);
    EXPECT_EQ(source.fileOptions, 0x11223344);
    EXPECT_EQ(source.extraDataFlag, 0);
    EXPECT_EQ(read->GetRecordedWidth(), 512);
    EXPECT_EQ(read->GetRecordedHeight(), 128);
    ASSERT_EQ(read->GetOperationList()->GetCount(), 1);
    EXPECT_EQ(read->GetOperationList()->GetItem(0).operation, 3);

    // Written again, it takes the current layout.
    const JournalFileBytes again = WriteJournal(read.get(), 0);
    ASSERT_GE(again.size(), static_cast<size_t>(kJournalHeaderBytes));
    EXPECT_EQ(Le16(again.data()), 1783);
    EXPECT_EQ(Le16(again.data() + 36), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data() + 330)), "/nowhere/old.bmp");
    EXPECT_EQ(Le32(again.data() + 326), 123456u);
}

TEST_F(JournalFileTest, FilesThatLieAboutThemselvesAreRefusedOrTrimmed)
{
    const JournalFileBytes good = HeaderFor("/nowhere/a.bmp", 7, 1);
    JournalFileBytes item(16, 0);
    PutLe16(item.data() + 10, kJournalSelection);
    PutLe16(item.data() + 12, 1);
    JournalFileBytes whole = good;
    whole.insert(whole.end(), item.begin(), item.end());
    ASSERT_EQ(ReadJournal(whole)->GetStatus(), 0);

    // Cut anywhere before the end of its last item: -2.
    for (size_t length : {size_t{0}, size_t{10}, size_t{37}, size_t{38}, size_t{757}, size_t{1782}, size_t{1783},
                          whole.size() - 1}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(ReadJournal(JournalFileBytes(whole.begin(), whole.begin() + length))->GetStatus(), -2);
    }
    // Not the tag.
    JournalFileBytes bad = whole;
    bad[5] = 'x';
    EXPECT_EQ(ReadJournal(bad)->GetStatus(), -2);

    // Text fields without their terminator end at their last byte.
    JournalFileBytes open = whole;
    std::memset(open.data() + 38, 'T', 32);
    std::memset(open.data() + 70, 'L', 256);
    std::memset(open.data() + 330, 'P', 260);
    std::unique_ptr<JournalDocument> read = ReadJournal(open);
    ASSERT_EQ(read->GetStatus(), 0);
    EXPECT_EQ(std::strlen(read->GetTagField()), 31u);
    EXPECT_EQ(std::strlen(read->GetLabelField()), 255u);
    EXPECT_EQ(std::strlen(read->GetSourceInfo().path), 259u);

    // Units that would overflow are held to the largest side.
    JournalFileBytes huge = whole;
    PutLe32(huge.data() + 1655, 0x7FFFFFFF);
    PutLe32(huge.data() + 1659, 0x80000000);
    read = ReadJournal(huge);
    ASSERT_EQ(read->GetStatus(), 0);
    EXPECT_EQ(read->GetRecordedWidth(), 32767);
    EXPECT_EQ(read->GetRecordedHeight(), 1);

    // Thumbnail words no thumbnail can have are dropped; the bytes they
    // name are still passed over.
    struct Words {
        int16_t w, bpr, h, d;
    };
    for (const Words& words : {Words{97, 300, 4, 24}, Words{8, 2, 8, 8}, Words{-1, 4, 4, 8}, Words{4, 4, 200, 8}}) {
        JournalFileBytes lying = good;
        PutLe16(lying.data() + 1643, static_cast<uint16_t>(words.w));
        PutLe16(lying.data() + 1645, static_cast<uint16_t>(words.bpr));
        PutLe16(lying.data() + 1647, static_cast<uint16_t>(words.h));
        PutLe16(lying.data() + 1649, static_cast<uint16_t>(words.d));
        lying.resize(lying.size() + static_cast<size_t>(static_cast<uint16_t>(words.bpr)) *
                                        static_cast<uint16_t>(words.h));
        lying.insert(lying.end(), item.begin(), item.end());
        read = ReadJournal(lying);
        ASSERT_EQ(read->GetStatus(), 0);
        int16_t w, bpr, h, d;
        read->GetThumbnailInfo(&w, &bpr, &h, &d);
        EXPECT_EQ(w + bpr + h + d, 0);
        EXPECT_EQ(read->GetOperationList()->GetCount(), 1);
    }

    // A text-object block is taken only at its one length: another length
    // drops the text objects, a short block is -2.
    JournalFileBytes text = whole;
    PutLe16(text.data() + 1653, 100);
    text.resize(text.size() + 100, 1);
    read = ReadJournal(text);
    EXPECT_EQ(read->GetStatus(), 0);
    EXPECT_EQ(read->GetSavedTextBlock(), nullptr);
    PutLe16(text.data() + 1653, kTextObjectBlockBytes);
    EXPECT_EQ(ReadJournal(text)->GetStatus(), -2);
    text.resize(whole.size() + kTextObjectBlockBytes, 2);
    read = ReadJournal(text);
    EXPECT_EQ(read->GetStatus(), 0);
    EXPECT_NE(read->GetSavedTextBlock(), nullptr);
}

TEST_F(JournalFileTest, ASavedJournalReopensByReadingItsSourceAgainAndReplaying)
{
    const std::string source = WriteSourceBmp("walk.bmp", 6, 4, 3);
    ImageEntry entry(source.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    ASSERT_EQ(journal->GetStatus(), 0);
    // Orientation operation 1: mirror left to right.
    ASSERT_EQ(journal->GetOperationList()->AddOperation(0x87, kJournalOrientation, 1, 0, nullptr), 0);
    const JournalFileBytes bytes = WriteJournal(journal.get(), 1);
    // Not loaded: no thumbnail, one item.
    EXPECT_EQ(bytes.size(), static_cast<size_t>(kJournalHeaderBytes + 16));
    const std::string journalPath = vl::test::WriteBytes(temp_.Path("walk.jnl"), bytes);

    auto reopen = [&]() {
        ImageEntry file(journalPath.c_str());
        file.SetKind(kEntryKindJournal);
        std::unique_ptr<JournalDocument> read(JournalDocument::ConstructFromJournalFile(&file));
        EXPECT_EQ(read->GetStatus(), 0);
        // The image is described from the source before it is loaded.
        EXPECT_EQ(read->GetImage()->planes[0].width, 6);
        EXPECT_EQ(read->GetImage()->planes[0].depth, 24);
        return read;
    };
    auto mirrored = [](const std::vector<uint8_t>& rgb, int width, int height) {
        std::vector<uint8_t> out(rgb.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    out[(static_cast<size_t>(y) * width + x) * 3 + k] =
                        rgb[(static_cast<size_t>(y) * width + (width - 1 - x)) * 3 + k];
        return out;
    };
    auto sourcePixels = [&]() {
        std::unique_ptr<JournalDocument> plain(JournalDocument::ConstructFromEntry(&entry));
        EXPECT_EQ(plain->LoadImageAndReplay(nullptr, 0, nullptr), 0);
        return Pixels(plain->GetImage()->planes[0], 0x07);
    };

    std::unique_ptr<JournalDocument> read = reopen();
    ASSERT_EQ(read->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    EXPECT_TRUE(read->ArePixelsLoaded());
    EXPECT_EQ(Pixels(read->GetImage()->planes[0], 0x07), mirrored(sourcePixels(), 6, 4));
    EXPECT_EQ(read->GetReferenceWidth(), 6);
    EXPECT_EQ(read->GetRecordedWidth(), 6);
    read.reset();

    // The source changed since (other pixels, another date): it replays all
    // the same, on what the file holds now.
    WriteSourceBmp("walk.bmp", 6, 4, 9);
    read = reopen();
    ASSERT_EQ(read->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    EXPECT_EQ(Pixels(read->GetImage()->planes[0], 0x07), mirrored(sourcePixels(), 6, 4));

    // A loaded journal written again stores its size against itself.
    const JournalFileBytes loaded = WriteJournal(read.get(), 1, "loaded.jnl");
    EXPECT_EQ(Le32(loaded.data() + 1655), 24576u);
    EXPECT_EQ(Le32(loaded.data() + 1659), 24576u);
    EXPECT_EQ(Le16(loaded.data() + 1643), 96);
    EXPECT_EQ(Le16(loaded.data() + 1647), 64);
    EXPECT_EQ(Le16(loaded.data() + 1649), 24);
}

TEST_F(JournalFileTest, AJournalWithTextObjectsReopensWithTheSameLayerScaledToTheImage)
{
    const std::string source = WriteSourceBmp("words.bmp", 6, 4, 3);
    ImageEntry entry(source.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    ASSERT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    // Two objects, the second selected: font heights -12 and -30, the first
    // sized on this image (4 rows), the second on one 8 rows high.
    std::vector<uint8_t> block(kTextObjectBlockBytes, 0);
    const auto put16 = [&block](size_t at, int v) {
        block[at] = static_cast<uint8_t>(v);
        block[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    const auto put32 = [&block](size_t at, int32_t v) {
        for (int k = 0; k < 4; ++k)
            block[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
    };
    put16(0, 2);
    put16(2, 1);
    const int32_t heights[2] = {-12, -30};
    const int references[2] = {4, 8};
    for (size_t i = 0; i < 2; ++i) {
        const size_t object = 4 + 1104 * i;
        put32(object + 82, heights[i]);
        put16(object + 562, references[i]);
        std::memcpy(&block[object + 592], i == 0 ? "first" : "second", 6);
        put16(object + 584, 1);
        put16(object + 588, 5);
    }
    ASSERT_TRUE(CopyTextLayerIn(journal->GetImage(), block.data()));
    const std::string path = vl::test::WriteBytes(temp_.Path("words.jnl"), WriteJournal(journal.get(), 0));

    ImageEntry file(path.c_str());
    file.SetKind(kEntryKindJournal);
    std::unique_ptr<JournalDocument> read(JournalDocument::ConstructFromJournalFile(&file));
    ASSERT_EQ(read->GetStatus(), 0);
    ASSERT_EQ(read->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    std::vector<uint8_t> reopened(kTextObjectBlockBytes);
    ASSERT_TRUE(CopyTextLayerOut(read->GetImage(), reopened.data()));
    // The second object now refers to this image: its font is half as high.
    std::vector<uint8_t> expected = block;
    const size_t second = 4 + 1104;
    expected[second + 82] = static_cast<uint8_t>(-15);
    expected[second + 562] = 4;
    EXPECT_EQ(reopened, expected);
}

TEST_F(JournalFileTest, AMissingPhotoCdDiscIsAskedForAndCancelGivesUp)
{
    JournalFileBytes bytes = HeaderFor("/nowhere/IMG0001.PCD", kFileTypePhotoCd);
    std::memcpy(bytes.data() + 330 + 268, "DISC00000042", 12);
    std::unique_ptr<JournalDocument> read = ReadJournal(bytes);
    ASSERT_EQ(read->GetStatus(), 0);
    app_->answers = {IDOK, IDCANCEL};
    EXPECT_EQ(read->LoadImageAndReplay(nullptr, 0, nullptr), kStatusAlreadyReported);
    // Asked once, OK asked again, Cancel ended it.
    ASSERT_EQ(app_->boxes.size(), 2u);
    EXPECT_NE(app_->boxes[0].text.find("DISC00000042"), std::string::npos);
    EXPECT_EQ(app_->boxes[0].type & 0x0F, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_FALSE(read->ArePixelsLoaded());
}

TEST_F(JournalFileTest, APhotoCdPictureRecordedWithoutADiscOpensFromItsFile)
{
    // A pack copied off its disc: no identity was recorded, its file is
    // all there is to find.
    const std::string pack = temp_.Path("IMG0001.PCD");
    vl::test::WritePcdFile(pack, vl::test::MakePcdPack(4).bytes);
    std::unique_ptr<JournalDocument> read = ReadJournal(HeaderFor(pack.c_str(), kFileTypePhotoCd));
    ASSERT_EQ(read->GetStatus(), 0);
    EXPECT_EQ(read->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    ASSERT_TRUE(read->ArePixelsLoaded());
    EXPECT_EQ(read->GetImage()->planes[0].width, 384);
    EXPECT_TRUE(app_->boxes.empty());
}

TEST_F(JournalFileTest, WritingTheJournalOfAnImageWithTextObjectsLeavesTheImageAsItWas)
{
    ImageDescriptorRecord* image = MakeImage(24, 3, 20, 10, 40);
    // One object of filler bytes: count 1, selected 0, and its description,
    // face and text ended where a layer block must end them.
    std::vector<uint8_t> block(kTextObjectBlockBytes, 6);
    block[0] = 1;
    block[1] = 0;
    block[2] = 0;
    block[3] = 0;
    for (size_t end : {4 + 81, 4 + 141, 4 + 1103})
        block[end] = 0;
    ASSERT_TRUE(CopyTextLayerIn(image, block.data()));
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromImage(image, false));
    const std::vector<uint8_t> before = Pixels(image->planes[0], 0x07);
    reported_.clear();
    const JournalFileBytes bytes = WriteJournal(journal.get(), 1);
    EXPECT_FALSE(CanRedo(image));
    EXPECT_EQ(Pixels(image->planes[0], 0x07), before);
    EXPECT_EQ(Le16(bytes.data() + 1653), kTextObjectBlockBytes);
    ASSERT_GE(bytes.size(), static_cast<size_t>(kTextObjectBlockBytes));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.end() - kTextObjectBlockBytes));

    // Read back, the block waits to be copied into the image loaded.
    std::unique_ptr<JournalDocument> read = ReadJournal(bytes);
    ASSERT_EQ(read->GetStatus(), 0);
    ASSERT_NE(read->GetSavedTextBlock(), nullptr);
}

TEST_F(JournalFileTest, ASourcePathTheFieldCannotHoldRefusesTheWrite)
{
    // A source deep enough that its path passes the 260-byte field.
    std::string folder = temp_.Folder();
    while (folder.size() < 300) {
        folder += "/" + std::string(60, 'd');
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    const std::string path = folder + "/deep.bmp";
    vl::test::BmpFields f;
    f.width = 2;
    f.height = 2;
    f.rows = vl::test::PatternBytes(12, 1);
    vl::test::WriteBytes(path, vl::test::MakeBmp(f));
    ImageEntry entry(path.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    ASSERT_EQ(journal->GetStatus(), 0);
    int16_t status = 0;
    EXPECT_TRUE(WriteJournal(journal.get(), 0, "deep.jnl", &status).empty());
    EXPECT_EQ(status, -3);
    // It still loads from its whole path.
    EXPECT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), 0);
}

} // namespace
} // namespace imagedoc_test

namespace imagedoc_test {
namespace {

// An image entry whose reading leaves a block attached, as readers that
// keep side data do.
class JournalBlockEntry : public ImageEntry {
public:
    using ImageEntry::ImageEntry;
    int16_t OpenIntoImage(ImageDescriptorRecord* image, const ShortRect* area, int kind,
                          const ImageSizeRequest* request) override
    {
        const int16_t status = ImageEntry::OpenIntoImage(image, area, kind, request);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
        std::memcpy(GlobalLock(block), "side", 4);
        GlobalUnlock(block);
        SetAttachedBlock(block);
        return status;
    }
};

MediaFile* MakeJournalBlockEntry(const char* path) { return new JournalBlockEntry(path); }

TEST_F(JournalFileTest, AJournalFileIsAnEntryOfItsOwnWithTheJournalsThumbnail)
{
    ImageDescriptorRecord* image = MakeImage(8, 1, 192, 96, 33);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromImage(image, false));
    const std::string path = vl::test::WriteBytes(temp_.Path("thumb.jnl"), WriteJournal(journal.get(), 1));

    std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetKind(), kEntryKindJournal);
    ASSERT_NE(entry->AsLoadedImageEntry(), nullptr);
    int16_t w = 0, bpr = 0, h = 0, d = 0;
    HGLOBAL bits = entry->GetThumbnailBits(&w, &bpr, &h, &d);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(bpr, 96);
    EXPECT_EQ(d, 8);
    EXPECT_EQ(static_cast<const uint8_t*>(GlobalLock(bits))[96 * 48 - 1], 33);
    GlobalUnlock(bits);
    GlobalFree(bits);

    // A file of that name that is no journal is no entry.
    const std::string other = temp_.Write("other.jnl", std::string(2000, 'x'));
    EXPECT_EQ(CreateMediaEntryForPath(other.c_str()), nullptr);
    LoadedImageEntry direct(other.c_str());
    EXPECT_EQ(direct.IdentifyFile(), 0);
    EXPECT_EQ(direct.GetThumbnailBits(&w, &bpr, &h, &d), nullptr);
}

// A journal file that lost part of itself is no entry, and the message the
// user gets for it says it is damaged, not that it is of a format the
// program does not read; a file that only has the name is still of no
// format it reads.
TEST_F(JournalFileTest, AJournalCutShortIsRefusedAsDamaged)
{
    const std::string source = WriteSourceBmp("cut.bmp", 6, 4, 3);
    ImageEntry entry(source.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    ASSERT_EQ(journal->GetOperationList()->AddOperation(0x87, kJournalOrientation, 3, 0, nullptr), 0);
    ASSERT_EQ(journal->GetOperationList()->AddOperation(0x87, kJournalSelection, 1, 0, nullptr), 0);
    const JournalFileBytes whole = WriteJournal(journal.get(), 0);
    ASSERT_EQ(whole.size(), static_cast<size_t>(kJournalHeaderBytes + 32));
    const std::string path = temp_.Path("cut.jnl");
    {
        vl::test::WriteBytes(path, whole);
        std::unique_ptr<MediaFile> read(CreateMediaEntryForPath(path.c_str()));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetKind(), kEntryKindJournal);
    }
    // The messages' texts come from the resource library.
    StartDialogHost();
    // In the tag block's version words, the header, the first and the
    // last item.
    for (size_t length : {size_t{36}, size_t{700}, size_t{1782}, size_t{kJournalHeaderBytes + 10},
                          whole.size() - 1}) {
        SCOPED_TRACE(length);
        vl::test::WriteBytes(path, JournalFileBytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        EXPECT_EQ(std::unique_ptr<MediaFile>(CreateMediaEntryForPath(path.c_str())), nullptr);
        EXPECT_EQ(RefusedFileMessage(path.c_str()), "cut.jnl is damaged or incomplete, so Velluna cannot open it.");
    }
    const std::string other = temp_.Write("other.jnl", std::string(2000, 'x'));
    EXPECT_EQ(RefusedFileMessage(other.c_str()), "other.jnl is not in a format Velluna reads.");
    StopDialogHost();
}

TEST_F(JournalFileTest, ADocumentOpensAJournalByReplayingItOnItsSource)
{
    const std::string source = WriteSourceBmp("open.bmp", 6, 4, 5);
    ImageEntry entry(source.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    ASSERT_EQ(journal->GetOperationList()->AddOperation(0x87, kJournalOrientation, 3, 0, nullptr), 0);
    const std::string path = vl::test::WriteBytes(temp_.Path("open.jnl"), WriteJournal(journal.get(), 0));

    // The reading attaches a block, which goes with the document's entry.
    FileFormatCalls calls = GetFileFormatCalls();
    const FileFormatCalls saved = calls;
    calls.newImageEntry = MakeJournalBlockEntry;
    SetFileFormatCalls(&calls);
    auto* document = new CVellunaMFCDoc;
    // The journal file's entry, as the file opening hands it over to the
    // document's data.
    MediaFile* opening = CreateMediaEntryForPath(path.c_str());
    ASSERT_NE(opening, nullptr);
    SetPendingOpenEntry(opening);
    const bool opened = document->ImageDocumentData::OnOpenDocument(FilePath(path.c_str())) != 0;
    SetFileFormatCalls(&saved);
    ASSERT_TRUE(opened);
    // A quarter turn clockwise: 4 x 6.
    ImageDescriptorRecord* image = document->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 6);
    ASSERT_NE(document->GetMediaEntry(), nullptr);
    EXPECT_EQ(document->GetMediaEntry()->GetKind(), kEntryKindJournal);
    HGLOBAL block = document->GetMediaEntry()->GetAttachedBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "side", 4), 0);
    GlobalUnlock(block);
    Close(document);
}

TEST_F(JournalFileTest, AJournalFileReadThroughTheDocumentsFileReplaysOnItsSource)
{
    const std::string source = WriteSourceBmp("named.bmp", 6, 4, 7);
    ImageEntry entry(source.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    ASSERT_EQ(journal->GetOperationList()->AddOperation(0x87, kJournalOrientation, 3, 0, nullptr), 0);
    const std::string path = vl::test::WriteBytes(temp_.Path("named.jnl"), WriteJournal(journal.get(), 0));

    // A file named to the program: its entry is handed over and the
    // document reads the file the way the framework opens any document.
    MediaFile* opening = CreateMediaEntryForPath(path.c_str());
    ASSERT_NE(opening, nullptr);
    SetPendingOpenEntry(opening);
    auto* document = new CVellunaMFCDoc;
    ASSERT_TRUE(document->OnOpenDocument(path.c_str()));
    EXPECT_EQ(document->GetMediaEntry(), opening);
    ImageDescriptorRecord* image = document->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 6);
    Close(document);
}

// A journal the document cannot replay is refused with a message, never
// silently: its source is gone (or a folder now has its name), its source
// is no longer a picture (named, not the journal), or an item cannot be
// carried out.
TEST_F(JournalFileTest, ADocumentSaysWhyAJournalItCannotReplayDoesNotOpen)
{
    enum class Source { Kept, Gone, Folder, Garbled };
    struct Case {
        const char* name;
        Source source;
        uint16_t category;
        uint16_t operation;
        uint16_t size;
    };
    // The messages' texts come from the resource library.
    StartDialogHost();
    // Selection "All" takes no payload: two bytes make it malformed.
    for (const Case& c : {Case{"gone", Source::Gone, kJournalOrientation, 3, 0},
                          Case{"folder", Source::Folder, kJournalOrientation, 3, 0},
                          Case{"garbled", Source::Garbled, kJournalOrientation, 3, 0},
                          Case{"malformed", Source::Kept, kJournalSelection, 1, 2}}) {
        SCOPED_TRACE(c.name);
        const std::string source = WriteSourceBmp(std::string(c.name) + ".bmp", 6, 4, 5);
        ImageEntry entry(source.c_str());
        ASSERT_EQ(entry.IdentifyFile(), 1);
        std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
        const uint8_t payload[2] = {1, 0};
        ASSERT_EQ(journal->GetOperationList()->AddOperation(0x87, c.category, c.operation, c.size,
                                                            c.size != 0 ? payload : nullptr),
                  0);
        const std::string path =
            vl::test::WriteBytes(temp_.Path(std::string(c.name) + ".jnl"), WriteJournal(journal.get(), 0));
        if (c.source == Source::Gone || c.source == Source::Folder) {
            ASSERT_EQ(std::remove(source.c_str()), 0);
        }
        if (c.source == Source::Garbled) {
            vl::test::WriteBytes(source, std::vector<uint8_t>(64, 'x'));
        }
        if (c.source == Source::Folder) {
            ASSERT_TRUE(std::filesystem::create_directory(source));
        }

        app_->boxes.clear();
        app_->answers = {IDOK};
        reported_.clear();
        MediaFile* opening = CreateMediaEntryForPath(path.c_str());
        ASSERT_NE(opening, nullptr);
        SetPendingOpenEntry(opening);
        auto* document = new CVellunaMFCDoc;
        EXPECT_FALSE(document->OnOpenDocument(path.c_str()));
        if (c.source != Source::Kept) {
            EXPECT_EQ(app_->boxes.size(), 1u);
            if (!app_->boxes.empty()) {
                EXPECT_EQ(app_->boxes[0].text, c.source == Source::Garbled
                                                   ? RefusedFileMessage(source.c_str())
                                                   : "The file " + source + " cannot be opened.");
                EXPECT_EQ(app_->boxes[0].text.find(".jnl"), std::string::npos);
            }
            EXPECT_TRUE(reported_.empty());
        } else {
            EXPECT_TRUE(app_->boxes.empty());
            EXPECT_EQ(reported_, std::vector<int16_t>{kStatusNotSupported});
        }
        Close(document);
        SetPendingOpenEntry(nullptr);
    }
    StopDialogHost();
}

} // namespace
} // namespace imagedoc_test
