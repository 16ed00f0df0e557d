// Drag and drop between the program's own windows: a view starts a drag
// with a data source, the drop target of a view in another frame is asked
// as the pointer moves, and the drop hands it the data.
#include "platform/framework/Archive.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/Ole.h"
#include "platform/framework/View.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/TestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Looks the number up by name on each call. Source and target agree on it because registering an
// equal name again gives the same number.
CLIPFORMAT TextFormat() { return RegisterDataFormat("Sample Text"); }

// What the drag source puts up and what came of it.
struct SourceSetup {
    std::vector<BYTE> bytes{'h', 'e', 'l', 'l', 'o'};
    DWORD effects = DROPEFFECT_COPY;
    // Neither DROPEFFECT_NONE nor DROPEFFECT_COPY, so a drag that never ran or never returned
    // can't pass for a refused one.
    DROPEFFECT result = 0xFFFF;
    // Picks the branch in SourceView::OnLButtonDown: a server item when set, a plain data source
    // with `bytes` otherwise.
    bool useItem = false;
};
// The framework builds the views from their runtime class, so a test can't hand them arguments. It
// sets this before the drag and reads `result` after it.
SourceSetup g_source;

class SampleServerDoc : public COleServerDoc {
    VL_RUNTIME_CLASS(SampleServerDoc, COleServerDoc)
public:
    CString text = "served";
    COleServerItem* OnGetEmbeddedItem() override;
    void Serialize(CArchive& ar) override
    {
        // Storing and loading must handle the same fields in the same order. The stored form is
        // also what a drop of the item delivers, so a field added here changes the bytes
        // AServerItemTravelsAsItsSerializedDocument expects.
        if (ar.IsStoring())
            ar << text;
        else
            ar >> text;
    }
};

class SampleItem : public COleServerItem {
public:
    explicit SampleItem(SampleServerDoc* doc) : COleServerItem(doc, TRUE) {}
    BOOL OnDraw(CDC*, CSize& size) override
    {
        size = CSize(10, 10);
        return TRUE;
    }
};

COleServerItem* SampleServerDoc::OnGetEmbeddedItem() { return new SampleItem(this); }

class SourceView : public CView {
    VL_RUNTIME_CLASS(SourceView, CView)
public:
    void OnDraw(CDC*) override {}

protected:
    void OnLButtonDown(UINT, CPoint point) override
    {
        // Captured before the drag starts, so the check for a null GetCapture() after a drop also
        // covers giving the capture back.
        SetCapture();
        if (g_source.useItem) {
            SampleServerDoc doc;
            // The document is a local variable, so the framework must not delete it.
            doc.m_bAutoDelete = FALSE;
            RECT item{0, 0, 40, 30};
            g_source.result = doc.GetEmbeddedItem()->DoDragDrop(&item, point, FALSE, g_source.effects);
            return;
        }
        COleDataSource source;
        source.CacheData(TextFormat(), g_source.bytes);
        g_source.result = source.DoDragDrop(g_source.effects);
    }
};

// What the target saw.
struct TargetLog {
    int enters = 0;
    int overs = 0;
    int leaves = 0;
    int drops = 0;
    CPoint dropPoint;
    std::vector<BYTE> dropped;
    // Gates both formats, not just the text: when false, Accepts() refuses whatever is offered.
    bool acceptText = true;
};
TargetLog g_target;

class TargetView : public CView {
    VL_RUNTIME_CLASS(TargetView, CView)
public:
    COleDropTarget dropTarget;
    void OnDraw(CDC*) override {}

    // The returned effect decides how the drag ends. With DROPEFFECT_NONE from here and from
    // OnDragOver, releasing the button brings OnDragLeave instead of OnDrop.
    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD, CPoint) override
    {
        g_target.enters++;
        return Accepts(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD, CPoint) override
    {
        g_target.overs++;
        return Accepts(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    void OnDragLeave() override { g_target.leaves++; }
    // Takes the text when it is offered and falls back to the embedded object, whose bytes are the
    // serialized document. It returns whether GetData succeeded.
    BOOL OnDrop(COleDataObject* data, DROPEFFECT, CPoint point) override
    {
        g_target.drops++;
        g_target.dropPoint = point;
        if (data->IsDataAvailable(TextFormat()))
            return data->GetData(TextFormat(), g_target.dropped);
        return data->GetData(RegisterDataFormat("Embed Source"), g_target.dropped);
    }

protected:
    int OnCreate(CREATESTRUCT* cs) override
    {
        // The base class goes first, and a failure there or in Register returns -1, which makes
        // the creation of the window fail. A view that exists is therefore a registered target.
        if (CView::OnCreate(cs) == -1)
            return -1;
        return dropTarget.Register(this) ? 0 : -1;
    }

private:
    bool Accepts(COleDataObject* data) const
    {
        return g_target.acceptText &&
               (data->IsDataAvailable(TextFormat()) || data->IsDataAvailable(RegisterDataFormat("Embed Source")));
    }
};

class FrameworkOleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both logs are globals and outlive a test, so counts from an earlier one would add up
        // without this reset.
        g_source = SourceSetup{};
        g_target = TargetLog{};
        source_ = MakeFrame(RUNTIME_CLASS(SourceView), CRect(0, 0, 300, 200));
        target_ = MakeFrame(RUNTIME_CLASS(TargetView), CRect(400, 0, 700, 200));
        // A SourceView registers no drop target, which makes this frame the place where a drag
        // finds nobody to ask. The three frames don't overlap.
        other_ = MakeFrame(RUNTIME_CLASS(SourceView), CRect(0, 300, 300, 500));
    }
    void TearDown() override { vl::platform::test::ResetWindowSystem(); }

    static CView* MakeFrame(const CRuntimeClass* viewClass, const CRect& rect)
    {
        CCreateContext context;
        // The frame creates its view from this class while Create runs, so the context has to be
        // filled in before.
        context.m_pNewViewClass = viewClass;
        auto* frame = new CFrameWnd;
        EXPECT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect, nullptr, nullptr, 0,
                                  &context));
        frame->InitialUpdateFrame(nullptr, TRUE);
        auto* view = DynamicDowncast<CView>(frame->GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE));
        // An ASSERT can't be used in a function that returns a value, so a missing view is
        // reported here and the null pointer still goes back to the caller.
        EXPECT_NE(view, nullptr);
        return view;
    }

    // Press in the source view, move over `to` and release there.
    void Drag(CWnd* to, POINT at)
    {
        ui.AdvanceClock(1000); // a second press is not a double click
        ui.MouseDown(source_->m_hWnd, 10, 10);
        // The way leads over a view without a target first. Then come two points in `to`: for (30,
        // 40) they are (27, 37), which enters, and (30, 40), which moves within.
        ui.MoveMouse(other_->m_hWnd, 5, 5);
        ui.MoveMouse(to->m_hWnd, at.x - 3, at.y - 3);
        ui.MoveMouse(to->m_hWnd, at.x, at.y);
        ui.MouseUp(to->m_hWnd, at.x, at.y);
        // Handles what is still queued, so the logs are complete when the test reads them.
        ui.PumpUntilIdle();
    }

    CView* source_ = nullptr;
    CView* target_ = nullptr;
    CView* other_ = nullptr;
    vl::platform::test::UiDriver ui;
};

TEST_F(FrameworkOleTest, ADropDeliversTheDataToTheTargetInAnotherFrame)
{
    Drag(target_, POINT{30, 40});
    EXPECT_EQ(g_source.result, DROPEFFECT_COPY);
    EXPECT_EQ(g_target.enters, 1);
    EXPECT_GE(g_target.overs, 1);
    EXPECT_EQ(g_target.drops, 1);
    // A drop ends the visit by itself, so the target gets no leave on top of it.
    EXPECT_EQ(g_target.leaves, 0);
    EXPECT_EQ(g_target.dropPoint, CPoint(30, 40));
    EXPECT_EQ(g_target.dropped, g_source.bytes);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(FrameworkOleTest, NoDropWhereNothingTakesIt)
{
    struct Case {
        const char* name;
        bool acceptText;
        bool overTarget;
        int expectedEnters;
        int expectedLeaves;
    };
    // In the first row the target is never asked. In the second it is entered once, refuses, and
    // is left once when the button goes up.
    const Case cases[] = {
        {"released over a view without a drop target", true, false, 0, 0},
        {"the target refuses the data", false, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for both rows, so each row resets the logs itself.
        g_source = SourceSetup{};
        g_target = TargetLog{};
        g_target.acceptText = c.acceptText;
        Drag(c.overTarget ? target_ : other_, POINT{20, 20});
        EXPECT_EQ(g_source.result, DROPEFFECT_NONE);
        EXPECT_EQ(g_target.drops, 0);
        EXPECT_EQ(g_target.enters, c.expectedEnters);
        EXPECT_EQ(g_target.leaves, c.expectedLeaves);
    }
}

TEST_F(FrameworkOleTest, EscapeCancelsTheDragAndTheTargetIsLeft)
{
    // Written out instead of calling Drag(), because Escape has to come between the move and the
    // release.
    ui.MouseDown(source_->m_hWnd, 10, 10);
    ui.MoveMouse(target_->m_hWnd, 20, 20);
    ui.Press(VK_ESCAPE);
    // The button goes up over a target that would accept, yet the drag is over by then and nothing
    // may be dropped.
    ui.MouseUp(target_->m_hWnd, 20, 20);
    ui.PumpUntilIdle();
    EXPECT_EQ(g_source.result, DROPEFFECT_NONE);
    EXPECT_EQ(g_target.enters, 1);
    EXPECT_EQ(g_target.leaves, 1);
    EXPECT_EQ(g_target.drops, 0);
}

TEST_F(FrameworkOleTest, AServerItemTravelsAsItsSerializedDocument)
{
    g_source.useItem = true;
    Drag(target_, POINT{15, 15});
    EXPECT_EQ(g_source.result, DROPEFFECT_COPY);
    // One length byte, then the text.
    std::vector<BYTE> expected{6, 's', 'e', 'r', 'v', 'e', 'd'};
    EXPECT_EQ(g_target.dropped, expected);
}

// An item that keeps what the document told it.
class CountingItem : public COleServerItem {
public:
    // Passes FALSE for automatic deletion because the test owns its items: one is deleted by hand,
    // the other lives on the stack.
    CountingItem(COleServerDoc* doc, std::vector<std::string>* log, const char* name)
        : COleServerItem(doc, FALSE), log_(log), name_(name)
    {
    }
    BOOL OnDraw(CDC*, CSize&) override { return TRUE; }
    // Records only whether there was a sender, not which one. The text must match the expected
    // strings exactly, such as "second from an item hint 4 aspect 4".
    void OnUpdate(COleServerItem* sender, LPARAM hint, CObject*, DWORD aspect) override
    {
        log_->push_back(name_ + " from " + (sender != nullptr ? "an item" : "the document") + " hint " +
                        std::to_string(hint) + " aspect " + std::to_string(aspect));
    }

private:
    // Not owned; the vector has to outlive the item.
    std::vector<std::string>* log_;
    std::string name_;
};

// A server document that counts the updates of its container and can fail
// to write itself.
class UpdatingDoc : public SampleServerDoc {
public:
    int containerUpdates = 0;
    bool failToWrite = false;
    // Counts and reports success without calling the base class, so no real container is needed.
    BOOL OnUpdateDocument() override
    {
        ++containerUpdates;
        return TRUE;
    }
    void Serialize(CArchive& ar) override
    {
        // Throws before anything is written, and only when storing; loading still works with the
        // flag set.
        if (failToWrite && ar.IsStoring())
            throw CArchiveException(CArchiveException::badIndex);
        SampleServerDoc::Serialize(ar);
    }
};

TEST(FrameworkServerItems, EveryItemButTheSenderHearsOfAChange)
{
    std::vector<std::string> log;
    auto* doc = new UpdatingDoc;
    doc->m_bAutoDelete = FALSE;
    auto* first = new CountingItem(doc, &log, "first");
    // Declared after `log`, so it is destroyed before the vector it points to.
    CountingItem second(doc, &log, "second");
    EXPECT_EQ(doc->Items().size(), 2u);

    doc->UpdateAllItems(nullptr, 3);
    // `first` is the sender and is skipped, so two calls on two items give three entries, not
    // four. The first call leaves the aspect at its default, DVASPECT_CONTENT, which is 1;
    // DVASPECT_ICON is 4.
    doc->UpdateAllItems(first, 4, nullptr, DVASPECT_ICON);
    EXPECT_EQ(log, (std::vector<std::string>{"first from the document hint 3 aspect 1",
                                             "second from the document hint 3 aspect 1",
                                             "second from an item hint 4 aspect 4"}));
    // An item that goes leaves the document; the document that goes leaves
    // its items without one.
    delete first;
    EXPECT_EQ(doc->Items().size(), 1u);
    delete doc;
    EXPECT_EQ(second.GetDocument(), nullptr);
}

TEST(FrameworkServerItems, EmbeddedDocumentsLeaveTheSaveQuestionToTheirContainer)
{
    UpdatingDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.SetModifiedFlag(TRUE);
    doc.m_bEmbedded = TRUE;
    // An embedded document passes its changes on through OnUpdateDocument, which is the one update
    // counted next.
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(doc.containerUpdates, 1);
    // Active in place, the container holds the document already.
    doc.m_bEmbedded = FALSE;
    doc.m_bInPlaceActive = TRUE;
    EXPECT_TRUE(doc.IsInPlaceActive());
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(doc.containerUpdates, 1);
    // The storage flags start set.
    EXPECT_TRUE(doc.m_bRemember);
    EXPECT_TRUE(doc.m_bSameAsLoad);
    // The framework's save question is string 61699.
    EXPECT_EQ(AFX_IDP_ASK_TO_SAVE, 61699u);
}

TEST_F(FrameworkOleTest, ADocumentThatCannotWriteItselfFailsTheSaveAndSaysSo)
{
    vl::test::TempFolder temp("vl-ole.");
    ASSERT_TRUE(temp.Made());
    UpdatingDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.failToWrite = true;
    doc.SetModifiedFlag(TRUE);
    int boxes = 0;
    // Runs while the message box is open. The box is modal, so OnSaveDocument can't return until
    // OK is clicked here.
    ui.SetResponder([&](HWND modal) {
        ++boxes;
        ui.Click(ui.FindByText("OK", modal), 5, 5);
        return true;
    });
    EXPECT_FALSE(doc.OnSaveDocument(temp.Path("doc.bin").c_str()));
    EXPECT_EQ(boxes, 1);
    // The failed save keeps the modified flag, so the change still counts as unsaved; the
    // successful save to the same path then clears it.
    EXPECT_TRUE(doc.IsModified());
    doc.failToWrite = false;
    EXPECT_TRUE(doc.OnSaveDocument(temp.Path("doc.bin").c_str()));
    EXPECT_FALSE(doc.IsModified());
}

TEST(FrameworkDataFormat, NamesGetStableNumbers)
{
    CLIPFORMAT a = RegisterDataFormat("Format A");
    CLIPFORMAT b = RegisterDataFormat("Format B");
    // Windows keeps 0xC000 to 0xFFFF for registered formats, which sets them apart from predefined
    // ones such as CF_TEXT.
    EXPECT_GE(a, 0xC000);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterDataFormat("Format A"), a);
    EXPECT_STREQ(DataFormatName(b), "Format B");
    EXPECT_EQ(RegisterDataFormat(""), 0);
}

} // namespace
