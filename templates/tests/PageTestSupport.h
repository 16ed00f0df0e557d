// What the tests of pictures, picture frames and pages share: picture files
// written as BMPs, journal documents loaded from them, pictures made from
// those, real pages on work-image views (the screen's, which keeps its
// page, and a print render's, which owns it) and page files.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "formats/ImageEntry.h"
#include "formats/codec/CodecFrame.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imagedoc/JournalDocument.h"
#include "platform/win/Files.h"
#include "templates/PictureFrameShape.h"
#include "templates/TemplateDatabase.h"
#include "templates/TmplImage.h"
#include "templates/tests/TemplateTestSupport.h"

namespace template_test {

// The colour of pixel (x, y) of a picture file.
using PictureColour = std::function<Rgb(int x, int y)>;

inline PictureColour Halves(Rgb left, Rgb right, int width)
{
    return [=](int x, int) { return x < width / 2 ? left : right; };
}

class PageTest : public TemplateTest {
protected:
    void SetUp() override
    {
        TemplateTest::SetUp();
        InstallCodecFrame();
    }
    void TearDown() override
    {
        SetPictureRegionTransfers(nullptr, nullptr);
        TemplateTest::TearDown();
    }

    // A 24-bit BMP of the size in the test's folder.
    std::string WritePicture(const std::string& name, int width, int height, const PictureColour& colour)
    {
        vl::test::BmpFields f;
        f.width = width;
        f.height = -height;
        f.rows.reserve(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb c = colour(x, y);
                f.rows.push_back(c[2]);
                f.rows.push_back(c[1]);
                f.rows.push_back(c[0]);
            }
        return vl::test::WriteBytes(temp_.Path(name), vl::test::MakeBmp(f));
    }
    // The journal document of the file, its image loaded.
    static std::unique_ptr<JournalDocument> LoadJournal(const std::string& path)
    {
        ImageEntry entry(path.c_str());
        EXPECT_EQ(entry.IdentifyFile(), 1) << path;
        std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
        EXPECT_NE(journal, nullptr);
        if (journal != nullptr) {
            EXPECT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), 0);
        }
        return journal;
    }
    // A screen picture of a new file of the size.
    std::unique_ptr<ITmplImage> MakePicture(int width, int height, const PictureColour& colour,
                                            const std::string& name = "picture.bmp")
    {
        std::unique_ptr<JournalDocument> journal = LoadJournal(WritePicture(name, width, height, colour));
        auto picture = std::make_unique<ITmplImage>(journal.get(), 72, 72);
        EXPECT_EQ(picture->GetStatus(), 0);
        return picture;
    }

    // A screen page of the size in pixels (72 dpi) on a work-image view that
    // does not own it.
    struct ScreenPage {
        std::unique_ptr<ITmplRenderView> view;
        std::unique_ptr<TemplateDatabase> page;
    };
    static ScreenPage MakeScreenPage(int16_t width, int16_t height)
    {
        ScreenPage s;
        s.view = std::make_unique<ITmplRenderView>(72, 72);
        s.page = std::make_unique<TemplateDatabase>(s.view.get(), width, height);
        s.view->SetTemplateDatabase(s.page.get());
        s.view->SetOwnsDatabase(0);
        EXPECT_EQ(s.view->GetStatus(), 0);
        return s;
    }
    // A print render at the resolution that owns its page of the size in
    // points.
    static std::unique_ptr<ITmplRenderView> MakePrintPage(int16_t resolution, int16_t width, int16_t height)
    {
        auto view = std::make_unique<ITmplRenderView>(resolution, resolution);
        auto* page = new TemplateDatabase(view.get(), width, height);
        view->SetTemplateDatabase(page);
        view->SetOwnsDatabase(1);
        EXPECT_EQ(view->GetStatus(), 0);
        return view;
    }

    // Page files.
    HFILE Create(const std::string& name) { return _lcreat(temp_.Path(name).c_str(), 0); }
    HFILE Open(const std::string& name) { return _lopen(temp_.Path(name).c_str(), 0); }
    std::string Bytes(const std::string& name)
    {
        const vl::test::CodecBytes b = vl::test::ReadBytes(temp_.Path(name));
        return std::string(b.begin(), b.end());
    }
    void Put(const std::string& name, const std::string& bytes) { temp_.Write(name, bytes); }

    // The tiled memory's free image slots.
    static int FreeSlots() { return TmmGetStatusBlock()->unusedHandleSlots; }
};

} // namespace template_test
