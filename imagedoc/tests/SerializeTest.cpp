// Embedded documents through the framework's archive: the image goes as a
// JPEG of quality 95 written by the file layer, through a temporary file
// when the container's storage has no name; the document's own image is
// never touched by the save; every failure is the archive exception 5 and
// leaves no temporary file behind.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "platform/framework/Archive.h"

namespace imagedoc_test {
namespace {

namespace fs = std::filesystem;

struct WriterCall {
    int16_t fileType;
    int32_t options;
    int16_t depth;
    int16_t type;
    std::string file;
    std::vector<uint8_t> pixels;
};
std::vector<WriterCall> g_writes;
int16_t g_writerAnswer = 0;
size_t g_writeBytes = 40000;

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

std::string DescriptorPath(intptr_t handle)
{
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(handle), error).string();
}

int16_t FakeWriter(ImageDescriptorRecord* image)
{
    WriterCall call{image->fileType, image->formatOptions, image->depth, image->type,
                    DescriptorPath(image->codecHandle), {}};
    call.pixels.resize(static_cast<size_t>(image->planes[0].width) * image->planes[0].height * 3);
    TmmSelectImage(image->planes[0].tmmImage);
    TmmGetPixelRect(call.pixels.data(), 0, 0, image->planes[0].height, image->planes[0].width, 0x07);
    g_writes.push_back(call);
    if (g_writerAnswer < 0)
        return g_writerAnswer;
    const std::vector<uint8_t> bytes = Pattern(g_writeBytes);
    if (::write(static_cast<int>(image->codecHandle), bytes.data(), bytes.size()) !=
        static_cast<ssize_t>(bytes.size()))
        return -7003;
    return 0;
}

class SerializeTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        g_writes.clear();
        g_writerAnswer = 0;
        g_writeBytes = 40000;
        FileFormatCalls calls = GetFileFormatCalls();
        calls.saveImageByType = FakeWriter;
        SetFileFormatCalls(&calls);
    }
    // Temporary files the document made in $TMPDIR ("ptm....tmp").
    std::vector<std::string> TemporaryFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_.Root()))
            if (entry.path().filename().string().rfind("ptm", 0) == 0)
                names.push_back(entry.path().string());
        return names;
    }
    // A container's storage: an open file without a name.
    static CFile* Storage(const std::string& folder)
    {
        std::string pattern = folder + "storageXXXXXX";
        int fd = ::mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        ::unlink(pattern.c_str());
        return new CFile(fd);
    }
    static std::vector<uint8_t> Contents(CFile* file)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(file->GetLength()));
        file->Seek(0, CFile::begin);
        EXPECT_EQ(file->Read(bytes.data(), static_cast<UINT>(bytes.size())), bytes.size());
        return bytes;
    }
    // Stores the document; the cause of the archive exception, -1 when none.
    static int Store(OvImageMFCDoc* document, CFile* file)
    {
        try {
            CArchive archive(file, CArchive::store);
            document->Serialize(archive);
            archive.Close();
        } catch (const CArchiveException& e) {
            return e.m_cause;
        }
        return -1;
    }
};

TEST_F(SerializeTest, StorageWithoutANameGetsAQuality95JpegThroughATemporaryFile)
{
    // An 8-bit grey image opened as it is (it is not converted on opening).
    CVellunaMFCDoc* document = OpenPreparedDocument(MakeImage(8, 1, 20, 10, 90));
    ASSERT_NE(document, nullptr);
    ImageDescriptorRecord* image = document->GetImage();
    const int16_t handle = image->planes[0].tmmImage;
    const uint16_t serial = image->serial;
    image->changed = 1;

    CFile* storage = Storage(temp_.Folder());
    EXPECT_EQ(Store(document, storage), -1);

    ASSERT_EQ(g_writes.size(), 1u);
    const WriterCall& call = g_writes[0];
    EXPECT_EQ(call.fileType, 11);
    EXPECT_EQ(call.options, 0x005F0000);
    EXPECT_EQ(call.depth, 24);
    EXPECT_EQ(call.type, kImageTypeRgb);
    EXPECT_EQ(call.pixels, std::vector<uint8_t>(20 * 10 * 3, 90));
    EXPECT_EQ(fs::path(call.file).parent_path(), fs::path(temp_.Root()));
    EXPECT_EQ(fs::path(call.file).filename().string().rfind("ptm", 0), 0u);
    // The whole temporary file went into the storage, and the file is gone.
    EXPECT_EQ(Contents(storage), Pattern(40000));
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(document->GetTemporaryFileName()[0], '\0');

    // The document's image is as it was: depth, planes, pixels, serial,
    // changed flag, and no undo version was made of it.
    EXPECT_EQ(image->depth, 8);
    EXPECT_EQ(image->type, kImageTypeGrey);
    EXPECT_EQ(image->planes[0].tmmImage, handle);
    EXPECT_EQ(image->serial, serial);
    EXPECT_EQ(image->changed, 1);
    EXPECT_EQ(Pixels(image->planes[0], 0x01), std::vector<uint8_t>(20 * 10, 90));
    EXPECT_LE(TmmGetClone(handle), 0);
    EXPECT_LE(TmmGetCloneSource(handle), 0);
    delete storage;
    Close(document);
}

TEST_F(SerializeTest, FailuresRaiseCause5AndLeaveNoTemporaryFile)
{
    CVellunaMFCDoc* document = OpenPreparedDocument(MakeImage(24, 3, 8, 8, 40));
    ASSERT_NE(document, nullptr);

    // The writer fails.
    g_writerAnswer = -7003;
    CFile* storage = Storage(temp_.Folder());
    EXPECT_EQ(Store(document, storage), CArchiveException::badIndex);
    EXPECT_EQ(CArchiveException::badIndex, 5);
    EXPECT_TRUE(TemporaryFiles().empty());
    delete storage;

    // The conversion fails.
    g_writerAnswer = 0;
    g_writes.clear();
    Seen().conversionAnswer = kStatusAlreadyReported;
    storage = Storage(temp_.Folder());
    EXPECT_EQ(Store(document, storage), 5);
    EXPECT_TRUE(g_writes.empty());
    EXPECT_TRUE(TemporaryFiles().empty());
    delete storage;
    Seen().conversionAnswer = 0;

    // No temporary file can be made.
    storage = Storage(temp_.Folder());
    {
        vl::test::ScopedEnv noTemp("TMPDIR", temp_.Path("missing").c_str());
        EXPECT_EQ(Store(document, storage), 5);
    }
    delete storage;
    Close(document);
}

TEST_F(SerializeTest, DocumentWithoutContentStoresNothing)
{
    auto* document = new CVellunaMFCDoc;
    CFile* storage = Storage(temp_.Folder());
    EXPECT_EQ(Store(document, storage), -1);
    EXPECT_EQ(storage->GetLength(), 0u);
    EXPECT_TRUE(g_writes.empty());
    EXPECT_TRUE(TemporaryFiles().empty());
    delete storage;
    delete document;
}

TEST_F(SerializeTest, NamedStorageIsWrittenDirectly)
{
    CVellunaMFCDoc* document = OpenPreparedDocument(MakeImage(24, 3, 8, 8, 40));
    ASSERT_NE(document, nullptr);
    CFile named;
    const std::string path = temp_.Path("picture.jpg");
    ASSERT_TRUE(named.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite));
    EXPECT_EQ(Store(document, &named), -1);
    named.Close();
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0].file, path);
    EXPECT_TRUE(TemporaryFiles().empty());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), Pattern(40000));
    Close(document);
}

TEST_F(SerializeTest, LoadingCopiesTheStorageIntoATemporaryFileAndOpensIt)
{
    // The storage holds more than one piece of 16384 bytes.
    const std::vector<uint8_t> bytes = Pattern(16384 * 2 + 100);
    CFile* storage = Storage(temp_.Folder());
    storage->Write(bytes.data(), static_cast<UINT>(bytes.size()));
    storage->Seek(0, CFile::begin);

    // The open is tried on the temporary file holding the storage's bytes;
    // no reader can read them yet, so loading fails.
    std::vector<uint8_t> seen;
    std::string seenPath;
    app_->onMatch = [&](const std::string& path, int taken) {
        if (taken != 1)
            return;
        seenPath = path;
        std::ifstream in(path, std::ios::binary);
        seen.assign(std::istreambuf_iterator<char>(in), {});
    };
    auto* document = new CVellunaMFCDoc;
    int cause = -1;
    try {
        CArchive archive(storage, CArchive::load);
        document->Serialize(archive);
    } catch (const CArchiveException& e) {
        cause = e.m_cause;
    }
    EXPECT_EQ(cause, 5);
    EXPECT_EQ(seen, bytes);
    EXPECT_EQ(fs::path(seenPath).parent_path(), fs::path(temp_.Root()));
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(document->HasImage(), 0);
    delete storage;
    delete document;
}

} // namespace
} // namespace imagedoc_test
