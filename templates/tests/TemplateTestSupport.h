// What the template tests share: a page of a given size that paints its
// background in one colour and draws the items it is given, a work-image
// render view on it, a render view that only records what it is asked to
// draw, the pixels of a work image, and a record of the undo records
// registered.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tests/EngineTestSupport.h"
#include "templates/RenderViewBase.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateShape.h"
#include "templates/TemplateUndo.h"
#include "templates/TmplRenderView.h"

namespace template_test {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kWhite{255, 255, 255};

// A page of a fixed size whose background is one colour.
class TestPage : public TemplateDatabase {
public:
    TestPage(int16_t width, int16_t height) : width_(width), height_(height) {}
    ~TestPage() override
    {
        // Items in the list must come from new and belong to this page alone. An item that a test
        // keeps as a local may be tied to the page with SetDatabase but must not be put in the
        // list.
        for (TemplateShape* item : items)
            delete item;
    }
    int16_t GetPageWidth() const override { return width_; }
    int16_t GetPageHeight() const override { return height_; }
    int RenderPageBackground(ITmplRenderView* view, const ShortRect* rect) override
    {
        // A null rectangle stands for the whole page, and the area is noted in that resolved form.
        const ShortRect area = rect != nullptr ? *rect : ShortRect(0, 0, width_, height_);
        backgrounds.push_back(area);
        view->FillRectColour(area, background.data(), 0);
        return 1;
    }
    int HasBackgroundPicture() override { return backgroundPicture; }
    int DrawItems(const ShortRect* rect) override
    {
        // The note holds the whole page for a null rectangle, but the items are handed the pointer
        // as it came, null included.
        drawn.push_back(rect != nullptr ? *rect : ShortRect(0, 0, width_, height_));
        // Items are drawn in list order, so a later one is painted over an earlier one.
        for (TemplateShape* item : items)
            item->Draw(rect);
        // The answer is the value a test has set, whatever the items' own Draw calls returned.
        return drawResult;
    }

    Rgb background = kWhite;
    int backgroundPicture = 0;
    int drawResult = 1;
    std::vector<ShortRect> backgrounds;
    std::vector<ShortRect> drawn;
    std::vector<TemplateShape*> items; // owned

private:
    int16_t width_;
    int16_t height_;
};

// One call a recording view was given.
struct ViewCall {
    std::string name;
    ShortRect rect;
    // Holds the outer rectangle for the two mat frames and the three extra numbers for corner
    // marks; it stays default for the other calls.
    ShortRect second;
    // For shadow frames and corner marks this is the withLine argument.
    int32_t mode = 0;
    ShapeStyle style;
    // Filled by DrawPolygon alone.
    std::vector<ShortPoint> points;
};

// A render view that draws nothing and notes every call.
class RecordingView : public RenderViewBase {
public:
    // At the default 72 dpi a point is one pixel, so tests that don't care about resolution see
    // the same numbers in both units.
    RecordingView(int16_t xResolution = 72, int16_t yResolution = 72, int16_t width = 400, int16_t height = 300)
        : RenderViewBase(xResolution, yResolution)
    {
        pageWidth_ = width;
        pageHeight_ = height;
        // Handles have to be shown from the start, or selecting an item would record no DrawHandle
        // calls.
        handlesShown_ = 1;
    }
    void DrawLine(ShortPoint, ShortPoint, int32_t mode, const ShapeStyle* style) override
    {
        // The end points are not kept, so a test can check that a line was drawn, with its mode
        // and style, but not where.
        Note("DrawLine", {}, {}, mode, style);
    }
    void DrawRectangle(const ShortRect& r, int32_t mode, const ShapeStyle* style) override
    {
        Note("DrawRectangle", r, {}, mode, style);
    }
    void DrawPolygon(const ShortPoint* points, int16_t count, int32_t mode, const ShapeStyle* style) override
    {
        Note("DrawPolygon", {}, {}, mode, style);
        // Note has just appended the call, so back() is this one. The points are copied because
        // the caller's array may be gone when the test looks at them.
        calls.back().points.assign(points, points + count);
    }
    void DrawEllipse(const ShortRect& r, int32_t mode, const ShapeStyle* style) override
    {
        Note("DrawEllipse", r, {}, mode, style);
    }
    void DrawEllipseEdge(const ShortRect& r, int32_t mode, const ShapeStyle* style) override
    {
        Note("DrawEllipseEdge", r, {}, mode, style);
    }
    void DrawImageRows(const ImageRows&, ShortPoint) override { Note("DrawImageRows", {}, {}, 0, nullptr); }
    void DrawMatFrame(const ShortRect& inner, const ShortRect& outer, int32_t, const ShapeStyle* style) override
    {
        Note("DrawMatFrame", inner, outer, 0, style);
    }
    void DrawOvalMatFrame(const ShortRect& inner, const ShortRect& outer, int32_t, const ShapeStyle* style) override
    {
        Note("DrawOvalMatFrame", inner, outer, 0, style);
    }
    void DrawShadowFrame(const ShortRect& r, int32_t withLine, const ShapeStyle* style) override
    {
        Note("DrawShadowFrame", r, {}, withLine, style);
    }
    void DrawOvalShadowFrame(const ShortRect& r, int32_t withLine, const ShapeStyle* style) override
    {
        Note("DrawOvalShadowFrame", r, {}, withLine, style);
    }
    void DrawCornerMarks(const ShortRect& r, int32_t withLine, const ShapeStyle* style, int16_t t, int16_t n,
                         int16_t g) override
    {
        // The three numbers travel in left, top and right of the second rectangle, in the order of
        // the arguments.
        Note("DrawCornerMarks", r, ShortRect(t, n, g, 0), withLine, style);
    }
    void SetClipRect(const ShortRect& r) override
    {
        Note("SetClipRect", r, {}, 0, nullptr);
        // The clip calls also set the clip kind, so the state kept in the base class agrees with
        // the last call noted.
        clipKind_ = kClipRect;
    }
    void SetClipEllipse(const ShortRect& r, int32_t) override
    {
        Note("SetClipEllipse", r, {}, 0, nullptr);
        clipKind_ = kClipEllipse;
    }
    void Invalidate(const ShortRect& r) override { Note("Invalidate", r, {}, 0, nullptr); }
    // Update and the three Notify calls leave no entry, so they don't disturb a test that compares
    // the whole list of names.
    int Update(const ShortRect*) override { return 1; }
    // The point is kept as a rectangle of no size, with left equal to right and top equal to
    // bottom.
    void DrawHandle(ShortPoint p) override { Note("DrawHandle", ShortRect(p.x, p.y, p.x, p.y), {}, 0, nullptr); }
    void EraseHandle(ShortPoint p) override { Note("EraseHandle", ShortRect(p.x, p.y, p.x, p.y), {}, 0, nullptr); }
    void NotifyA(int32_t) override {}
    void NotifyB(int32_t) override {}
    void NotifyC(int32_t) override {}
    void FillRect(const ShortRect& r, const uint8_t*) override { Note("FillRect", r, {}, 0, nullptr); }
    void FillRectMasked(const ShortRect& r, const uint8_t*) override { Note("FillRectMasked", r, {}, 0, nullptr); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const ViewCall& call : calls)
            names.push_back(call.name);
        return names;
    }
    std::vector<ViewCall> calls;

private:
    void Note(const char* name, const ShortRect& r, const ShortRect& second, int32_t mode, const ShapeStyle* style)
    {
        ViewCall call;
        call.name = name;
        call.rect = r;
        call.second = second;
        call.mode = mode;
        // A null style leaves the default one in the entry, so the two cases look the same to a
        // test.
        if (style != nullptr)
            call.style = *style;
        calls.push_back(call);
    }
};

// Collects the undo records registered while it lives.
class UndoRecorder {
public:
    // Only one recorder may live at a time, because a second one would take over the shared
    // pointer and the first to go would remove the sink for both. The pointer is set before the
    // sink, so a record that arrives finds its recorder.
    UndoRecorder()
    {
        Active() = this;
        // The lambda captures nothing and reaches the recorder through Active(). Each record is
        // owned by the list from here on and is deleted with it.
        SetTemplateUndoSink([](TemplateUndoRecord* record) { Active()->records.emplace_back(record); });
    }
    ~UndoRecorder()
    {
        // The sink goes first, so it can't be called once the pointer is null.
        SetTemplateUndoSink(nullptr);
        Active() = nullptr;
    }
    std::vector<std::unique_ptr<TemplateUndoRecord>> records;

private:
    // Returns a reference so that the constructor and destructor can assign the pointer.
    static UndoRecorder*& Active()
    {
        static UndoRecorder* active = nullptr;
        return active;
    }
};

class TemplateTest : public imagedoc_test::ImageDocTest {
protected:
    // A work-image view at the resolution on a new page of the size; the
    // view owns the page.
    std::unique_ptr<ITmplRenderView> MakeView(int16_t width, int16_t height, int16_t resolution = 72)
    {
        auto view = std::make_unique<ITmplRenderView>(resolution, resolution);
        // A plain pointer for the tests' use: it is valid only as long as the returned view lives,
        // and a second MakeView points it at the new page.
        page_ = new TestPage(width, height);
        // Page and view each need a link to the other, since the page draws through the view and
        // the view asks the page for its contents.
        page_->SetRenderView(view.get());
        view->SetTemplateDatabase(page_);
        view->SetOwnsDatabase(1);
        // An ASSERT would not compile in a function that returns a value, so on a bad status the
        // test is marked failed but still gets the view.
        EXPECT_EQ(view->GetStatus(), 0);
        return view;
    }
    // The work image's pixels, red, green, blue, row after row.
    static std::vector<uint8_t> WorkPixels(const ITmplRenderView& view)
    {
        return ReadPlanePixels(view.GetWorkImage()->planes[0], 0x07);
    }
    // Finds the pixel at (y * width + x) * 3: in an image 200 wide, (3, 2) starts at byte 1209.
    // The position must lie inside the image, as nothing checks it. The whole plane is read on
    // each call, so a loop over many pixels should call WorkPixels once instead.
    static Rgb PixelAt(const ITmplRenderView& view, int x, int y)
    {
        const std::vector<uint8_t> pixels = WorkPixels(view);
        const size_t at = (static_cast<size_t>(y) * view.GetWorkImage()->width + x) * 3;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
    // The work image's mask plane, row after row.
    static std::vector<uint8_t> MaskPixels(const ITmplRenderView& view)
    {
        const ImagePlaneDescriptor& plane = view.GetWorkImage()->planes[0];
        std::vector<uint8_t> mask(static_cast<size_t>(plane.width) * plane.height);
        // The mask must be selected first, because the read below is given no handle.
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        // Height comes before width in this call, unlike in most of the helpers here.
        EXPECT_EQ(TmmGetPlaneRect8(mask.data(), 0, 0, plane.height, plane.width, 1), kTmmOk);
        return mask;
    }

    TestPage* page_ = nullptr;
};

// Comparing rectangles as text makes a failed check print all four sides, in the order left, top,
// right, bottom.
inline std::string RectText(const ShortRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

} // namespace template_test
