// The image document's server item: its extent in hundredths of a
// millimetre, the picture it draws on surfaces of each depth (pixels
// checked), the diagonals of an image whose pixels are not loaded, the
// formats it offers with and without links, and the embedding rendered
// only when asked, with the document's storage flags cleared meanwhile.
#include "imagedoc/OvImageDocSrvrItem.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/tests/CodecFrameTestSupport.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/framework/Archive.h"
#include "platform/framework/Dc.h"
#include "platform/win/Clipboard.h"
#include "platform/win/gdi/Gdi.h"

namespace imagedoc_test {
namespace {

// The colour of each quarter of the test pictures: pure colours, which the
// 256-colour palette of the indexed conversion holds exactly.
COLORREF ServerItemQuarter(int x, int y, int width, int height)
{
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!right && !bottom)
        return RGB(255, 0, 0);
    if (right && !bottom)
        return RGB(0, 255, 0);
    if (!right)
        return RGB(0, 0, 255);
    return RGB(255, 255, 255);
}

// A document that notes the storage flags while it is serialized.
class FlagWatchingDoc : public CVellunaMFCDoc {
public:
    void Serialize(CArchive& ar) override
    {
        flagsDuringWrite.push_back(m_bRemember);
        flagsDuringWrite.push_back(m_bSameAsLoad);
        const char bytes[] = "picture";
        ar.Write(bytes, sizeof bytes);
    }
    std::vector<BOOL> flagsDuringWrite;
};

// A memory surface made compatible with the screen as it is set up.
struct ServerItemSurface {
    ServerItemSurface(int width, int height)
    {
        HDC screen = GetDC(nullptr);
        bitmap = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        dc.CreateCompatibleDC(nullptr);
        old = SelectObject(dc.m_hDC, bitmap);
        RECT all{0, 0, width, height};
        FillRect(dc.m_hDC, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~ServerItemSurface()
    {
        SelectObject(dc.m_hDC, old);
        DeleteObject(bitmap);
    }
    CDC dc;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

class ServerItemTest : public ImageDocTest {
protected:
    void TearDown() override
    {
        CloseKeptDocuments();
        vl::platform::SetScreenFormat(1024, 768, 32);
        ImageDocTest::TearDown();
    }

    // A document of a 24-bit picture in four coloured quarters.
    CVellunaMFCDoc* QuarterDocument(int width, int height, int resolution = 72)
    {
        ImageDescriptorRecord* image = MakePatternImage(width, height, [=](int x, int y, int c) {
            const COLORREF colour = ServerItemQuarter(x, y, width, height);
            return static_cast<uint8_t>(c == 0 ? GetRValue(colour) : c == 1 ? GetGValue(colour) : GetBValue(colour));
        });
        image->xResolution = image->yResolution = static_cast<uint16_t>(resolution);
        return Keep(OpenPreparedDocument(image));
    }

    // The item's drawing on a fresh surface of the screen's depth; every
    // pixel read back through the surface's colours.
    std::vector<COLORREF> Draw(OvImageDocSrvrItem& item, int width, int height, CSize* size, BOOL* answer)
    {
        ServerItemSurface surface(width, height);
        *answer = item.OnDraw(&surface.dc, *size);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(GetPixel(surface.dc.m_hDC, x, y) & 0xFFFFFF);
        return pixels;
    }
};

TEST_F(ServerItemTest, ExtentsAreHundredthsOfAMillimetreOfTheExplicitSizeElseTheImage)
{
    CVellunaMFCDoc* document = QuarterDocument(300, 200);
    OvImageDocSrvrItem item(document);
    CSize size;
    ASSERT_TRUE(item.OnGetExtent(DVASPECT_CONTENT, size));
    EXPECT_EQ(size, CSize(10583, 7055));

    struct Case {
        int16_t width, height, xResolution, yResolution;
        CSize expected;
    };
    const Case cases[] = {
        {100, 50, 100, 200, CSize(2540, 635)},   // all four set: they win
        {100, 50, 100, 0, CSize(10583, 7055)},    // one unset: the image's
        {0, 0, 0, 0, CSize(10583, 7055)},
    };
    for (const Case& c : cases) {
        item.SetItemExtent(c.width, c.height, c.xResolution, c.yResolution);
        ASSERT_TRUE(item.OnGetExtent(DVASPECT_CONTENT, size));
        EXPECT_EQ(size, c.expected) << c.width << " " << c.xResolution << " " << c.yResolution;
    }
    // A resolution of 0 in the image measures as 72 rather than dividing.
    document->GetImage()->xResolution = 0;
    ASSERT_TRUE(item.OnGetExtent(DVASPECT_CONTENT, size));
    EXPECT_EQ(size, CSize(10583, 7055));
    // Other aspects are the framework's, which has none.
    EXPECT_FALSE(item.OnGetExtent(DVASPECT_ICON, size));
}

TEST_F(ServerItemTest, AnImageNotLoadedYetMeasuresAsItsEntryAndDrawsTheTwoDiagonals)
{
    vl::test::BmpFields f;
    f.width = 40;
    f.height = 30;
    f.rows = vl::test::PatternBytes(40 * 30 * 3, 7);
    const std::string path = vl::test::WriteBytes(temp_.Path("later.bmp"), vl::test::MakeBmp(f));
    DeferNextImageLoad();
    auto* document = Keep(new CVellunaMFCDoc);
    ASSERT_EQ(document->PrepareOpenFromPath(path.c_str()), 1);
    ASSERT_TRUE(document->OnOpenDocument(path.c_str()));
    // Only this document is deferred.
    document->EndDeferredLoad();
    ASSERT_EQ(document->HasImage(), 0);
    ASSERT_NE(document->GetImage(), nullptr);

    OvImageDocSrvrItem item(document);
    CSize size;
    ASSERT_TRUE(item.OnGetExtent(DVASPECT_CONTENT, size));
    EXPECT_EQ(size, CSize(1411, 1058)); // 40 x 30 at 72 dots per inch

    BOOL answer = FALSE;
    const std::vector<COLORREF> pixels = Draw(item, 40, 30, &size, &answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(size, CSize(40, 30));
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 40 + x]; };
    // Both diagonals are drawn, nothing else.
    EXPECT_EQ(at(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(at(20, 15), RGB(0, 0, 0));
    EXPECT_EQ(at(32, 6), RGB(0, 0, 0));
    EXPECT_EQ(at(8, 24), RGB(0, 0, 0));
    EXPECT_EQ(at(20, 5), RGB(255, 255, 255));
    EXPECT_EQ(at(5, 15), RGB(255, 255, 255));
    EXPECT_TRUE(Seen().conversions.empty());
}

TEST_F(ServerItemTest, TheImageIsDrawnAtTheSurfacesDepthWithThePaletteItNeeds)
{
    struct Case {
        int screenBits;
        int depth;             // of the document's image
        int16_t conversion;    // expected, 0 for none
        bool quarters;         // the four-colour picture, else black and white
    };
    const Case cases[] = {
        {32, 24, 5252, true},  // deeper surfaces take RGB
        {8, 24, 5260, true},   // 8 bits: indexed through 256 colours
        {8, 1, 0, false},      // a bilevel image stays so, in black and white
        {32, 1, 5252, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenBits << " bits, depth " << c.depth);
        ASSERT_TRUE(vl::platform::SetScreenFormat(1024, 768, c.screenBits));
        InitScreenPalettes();
        Seen() = Calls{};
        CVellunaMFCDoc* document = nullptr;
        if (c.quarters) {
            document = QuarterDocument(32, 24);
        } else {
            // Left half black, right half white.
            ImageDescriptorRecord* image = MakeImage(1, kImageTypeBitmap, 32, 24, 0);
            std::vector<uint8_t> row(32 * 24, 0);
            for (int y = 0; y < 24; ++y)
                for (int x = 16; x < 32; ++x)
                    row[static_cast<size_t>(y) * 32 + x] = 255;
            EXPECT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
            EXPECT_EQ(TmmPutPixelRect(row.data(), 0, 0, 24, 32, 0x01), kTmmOk);
            document = Keep(OpenPreparedDocument(image));
        }
        ASSERT_NE(document, nullptr);
        const int16_t typeBefore = document->GetImage()->type;

        OvImageDocSrvrItem item(document);
        CSize size;
        BOOL answer = FALSE;
        const std::vector<COLORREF> pixels = Draw(item, 32, 24, &size, &answer);
        ASSERT_TRUE(answer);
        EXPECT_EQ(size, CSize(32, 24));
        if (c.conversion != 0)
            EXPECT_EQ(Seen().conversions, std::vector<int16_t>{c.conversion});
        else
            EXPECT_TRUE(Seen().conversions.empty());
        // Every pixel exact, except that a palette screen may dither the
        // white quarter of the colour picture with a static colour.
        int wrong = 0, whiteWrong = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const COLORREF expected = c.quarters ? ServerItemQuarter(x, y, 32, 24)
                                                     : (x >= 16 ? RGB(255, 255, 255) : RGB(0, 0, 0));
                const bool bad = pixels[static_cast<size_t>(y) * 32 + x] != expected;
                if (c.quarters && c.screenBits == 8 && expected == RGB(255, 255, 255))
                    whiteWrong += bad ? 1 : 0;
                else
                    wrong += bad ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_LE(whiteWrong, 16 * 12 / 2);
        // The copy was converted, never the document's image.
        EXPECT_EQ(document->GetImage()->type, typeBefore);
        FreeScreenPalettes();
    }
}

TEST_F(ServerItemTest, OnAPaletteSurfaceThePaletteSelectedWhileDrawingHasTheCopysEntries)
{
    ASSERT_TRUE(vl::platform::SetScreenFormat(1024, 768, 8));
    InitScreenPalettes();
    CVellunaMFCDoc* document = QuarterDocument(16, 16);
    OvImageDocSrvrItem item(document);
    // The DC's palette as the item's bands are stretched onto it: the
    // surface hands the drawing to a DC whose palette is read back after.
    ServerItemSurface surface(16, 16);
    HPALETTE before = static_cast<HPALETTE>(GetCurrentObject(surface.dc.m_hDC, OBJ_PAL));
    CSize size;
    ASSERT_TRUE(item.OnDraw(&surface.dc, size));
    // The old palette is back, and the picture came through the 256 colours.
    EXPECT_EQ(GetCurrentObject(surface.dc.m_hDC, OBJ_PAL), before);
    EXPECT_EQ(GetIndexedConversionOptions().paletteSize, 256);
    EXPECT_EQ(GetIndexedConversionOptions().method, 1);
    EXPECT_EQ(GetPixel(surface.dc.m_hDC, 2, 2) & 0xFFFFFF, RGB(255, 0, 0));
    FreeScreenPalettes();
}

TEST_F(ServerItemTest, CopyingOffersFiveFormatsWithLinksAndThreeWithout)
{
    CVellunaMFCDoc* document = QuarterDocument(8, 8);
    OvImageDocSrvrItem item(document);
    const CLIPFORMAT embed = RegisterDataFormat("Embed Source");
    const CLIPFORMAT descriptor = RegisterDataFormat("Object Descriptor");
    const CLIPFORMAT link = RegisterDataFormat("Link Source");
    const CLIPFORMAT linkDescriptor = RegisterDataFormat("Link Source Descriptor");

    struct Case {
        bool path;
        BOOL includeLink;
        size_t formats;
    };
    const Case cases[] = {{true, TRUE, 5}, {true, FALSE, 3}, {false, TRUE, 3}};
    for (const Case& c : cases) {
        document->m_strPathName = c.path ? temp_.Path("quarters.bmp").c_str() : "";
        std::unique_ptr<COleDataSource> source(item.OnGetClipboardData(c.includeLink, nullptr, nullptr));
        ASSERT_NE(dynamic_cast<ImageItemDataSource*>(source.get()), nullptr);
        EXPECT_EQ(source->Formats().size(), c.formats);
        EXPECT_TRUE(source->HasFormat(embed));
        EXPECT_TRUE(source->HasFormat(descriptor));
        EXPECT_TRUE(source->HasFormat(CF_METAFILEPICT));
        EXPECT_EQ(source->HasFormat(link) != 0, c.formats == 5);
        EXPECT_EQ(source->HasFormat(linkDescriptor) != 0, c.formats == 5);
    }
}

TEST_F(ServerItemTest, TheEmbeddingIsWrittenOnlyWhenAskedWithTheStorageFlagsClearedMeanwhile)
{
    SetPendingJournalDocument(JournalDocument::ConstructFromImage(MakeImage(8, 1, 6, 4, 50), false));
    auto* document = new FlagWatchingDoc;
    ASSERT_TRUE(document->ImageDocumentData::OnOpenDocument(FilePath("")));
    Keep(document);

    OvImageDocSrvrItem item(document);
    std::unique_ptr<COleDataSource> source(item.OnGetClipboardData(FALSE, nullptr, nullptr));
    EXPECT_TRUE(document->flagsDuringWrite.empty());
    std::vector<BYTE> bytes;
    ASSERT_TRUE(source->GetData(RegisterDataFormat("Embed Source"), bytes));
    EXPECT_EQ(document->flagsDuringWrite, (std::vector<BOOL>{FALSE, FALSE}));
    EXPECT_TRUE(document->m_bRemember);
    EXPECT_TRUE(document->m_bSameAsLoad);
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), "picture", 8), 0);
}

TEST_F(ServerItemTest, ThePictureFormatIsTheImageDrawnAtItsSizeWithItsExtent)
{
    CVellunaMFCDoc* document = QuarterDocument(30, 20, 144);
    OvImageDocSrvrItem item(document);
    std::unique_ptr<COleDataSource> source(item.OnGetClipboardData(FALSE, nullptr, nullptr));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(source->GetData(CF_METAFILEPICT, bytes));
    auto le32 = [&](size_t at) {
        return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                    static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    ASSERT_EQ(bytes.size(), kMetafilePictureHeaderBytes + 40 + 30 * 20 * 4);
    EXPECT_EQ(le32(0), MM_ANISOTROPIC);
    EXPECT_EQ(le32(4), 529); // 30 pixels at 144 dots per inch
    EXPECT_EQ(le32(8), 352);
    const size_t dib = kMetafilePictureHeaderBytes;
    EXPECT_EQ(le32(dib + 4), 30);
    EXPECT_EQ(le32(dib + 8), 20);
    // Rows bottom first, blue, green, red, unused.
    int wrong = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const BYTE* p = &bytes[dib + 40 + (static_cast<size_t>(19 - y) * 30 + x) * 4];
            wrong += RGB(p[2], p[1], p[0]) != ServerItemQuarter(x, y, 30, 20) ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace imagedoc_test
