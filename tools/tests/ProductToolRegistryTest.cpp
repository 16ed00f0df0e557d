// The product's 25 tools in their fixed order, and the tools that hand
// their mouse events to the view mouse dispatch: the message words they
// send, the cursor update that repeats the last move, and the engine code
// they select while current.
#include "tools/ProductToolRegistry.h"
#include "tools/SelectionToolObjects.h"
#include "tools/ShapeTools.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/image/ImageWindows.h"
#include "model/ImageViewCoreWindow.h"
#include "model/ViewToolCalls.h"
#include "tools/BrushTools.h"
#include "tools/CurrentEngineTool.h"
#include "tools/ViewDispatchTool.h"

namespace {

struct Sent {
    ImageWindowRecord* window;
    uint16_t message;
    int16_t x, y;
    bool operator==(const Sent&) const = default;
};
std::vector<Sent>& SentLog()
{
    static std::vector<Sent> log;
    return log;
}

ImageWindowRecord g_window;
// Views are only handed through to the window reader.
ImageViewCore* const kView = reinterpret_cast<ImageViewCore*>(uintptr_t{0x4000});

class ProductToolRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SentLog().clear();
        ResetEngineToolState();
        calls_ = DefaultViewToolCalls();
        calls_.viewToolMouseDispatch = [](ImageWindowRecord* window, uint16_t message, int16_t x,
                                          int16_t y) -> int16_t {
            SentLog().push_back({window, message, x, y});
            return 5;
        };
        SetViewToolCalls(&calls_);
        SetViewCoreWindowReader([](const ImageViewCore*) { return &g_window; });
        registry_ = new ProductToolRegistry;
        registry_->PopulateToolRegistry();
    }
    void TearDown() override
    {
        delete registry_;
        SetViewCoreWindowReader(nullptr);
        SetViewToolCalls(nullptr);
        ResetEngineToolState();
    }

    ViewToolCalls calls_{};
    ProductToolRegistry* registry_ = nullptr;
};

TEST_F(ProductToolRegistryTest, MakesTheTwentyFiveToolsInOrder)
{
    struct Expected {
        int32_t id;
        int16_t code;
    } const expected[] = {
        {0x1101, 20}, {0x1B01, 20}, {0x1C01, 24}, {0x1C02, 41}, {0x1C03, 36}, {0x1C04, 12}, {0x1201, 20},
        {0x2001, 2},  {0x2004, 15}, {0x2002, 14}, {0x2003, 3},  {0x2005, 13}, {0x1200, -1}, {0x1220, -1},
        {0x1240, -1}, {0x1230, -1}, {0x1270, -1}, {0x3000, 5},  {0x3001, 5},  {0x3100, 18}, {0x3101, 6},
        {0x3200, 29}, {0x3201, 30}, {0x3202, 31}, {0x3301, 54},
    };
    const auto& tools = registry_->Tools();
    ASSERT_EQ(tools.size(), 25u);
    for (size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i]->GetToolId(), expected[i].id) << i;
        // The first seven are the brush tools, which select their engine
        // code at each press.
        if (i < 7) {
            auto* brush = dynamic_cast<BrushToolBase*>(tools[i]);
            ASSERT_NE(brush, nullptr) << i;
            EXPECT_EQ(brush->GetEngineToolCode(), expected[i].code) << i;
            continue;
        }
        // The shape tools are tools of their own, without an engine code.
        if (expected[i].code == -1) {
            EXPECT_NE(dynamic_cast<ShapeToolBase*>(tools[i]), nullptr) << i;
            continue;
        }
        // The selection and fill tools are tools of their own too.
        if (auto* selection = dynamic_cast<SelectionToolObject*>(tools[i])) {
            EXPECT_EQ(selection->EngineCode(), expected[i].code) << i;
            continue;
        }
        if (dynamic_cast<FillToolObject*>(tools[i]) != nullptr) {
            EXPECT_EQ(expected[i].code, kFillEngineCode) << i;
            continue;
        }
        EXPECT_TRUE(expected[i].id < 0x2001 || expected[i].id > 0x3001) << i << ": still a stand-in";
        auto* tool = dynamic_cast<ViewDispatchTool*>(tools[i]);
        ASSERT_NE(tool, nullptr) << i;
        EXPECT_EQ(tool->ToolCode, expected[i].code) << i;
    }
    EXPECT_EQ(registry_->FindTool(0x3200), tools[21]);
    EXPECT_NE(dynamic_cast<CropTool*>(registry_->FindTool(0x3200)), nullptr);
    EXPECT_EQ(registry_->FindTool(0x3300), nullptr);
    EXPECT_EQ(registry_->FindTool(0x1901), nullptr);
}

TEST_F(ProductToolRegistryTest, ButtonsSendTheButtonAloneAndMovesTheirKeys)
{
    EditingTool* tool = registry_->FindTool(0x3101);
    ASSERT_NE(tool, nullptr);
    struct Case {
        const char* event;
        uint16_t keys;
        uint16_t message;
    } const cases[] = {
        {"down", 0x1400, 0x204}, {"down", 0x0400, 0x201}, {"down", 0, 0x201},
        {"up", 0x1000, 0x205},   {"up", 0x0400, 0x202},   {"double", 0x1400, 0x203},
        {"move", 0x0400, 0x600}, {"move", 0x1000, 0x1200}, {"move", 0, 0x200},
    };
    for (const Case& c : cases) {
        SentLog().clear();
        const ShortPoint point(12, -3);
        const std::string event = c.event;
        if (event == "down")
            EXPECT_EQ(tool->OnButtonDown(kView, point, c.keys), 5);
        else if (event == "up")
            tool->OnButtonUp(kView, point, c.keys);
        else if (event == "double")
            tool->OnDoubleClick(kView, point, c.keys);
        else
            tool->OnMouseMove(kView, point, c.keys);
        EXPECT_EQ(SentLog(), (std::vector<Sent>{{&g_window, c.message, 12, -3}})) << c.event << " " << c.keys;
    }
    // The timer does nothing.
    SentLog().clear();
    tool->OnTimerTick(kView, ShortPoint(1, 1), 0);
    EXPECT_TRUE(SentLog().empty());
}

TEST_F(ProductToolRegistryTest, UpdateCursorSendsTheLastMoveAgain)
{
    EditingTool* tool = registry_->FindTool(0x3100);
    tool->OnMouseMove(kView, ShortPoint(40, 41), 0x0400);
    tool->OnButtonDown(kView, ShortPoint(7, 7), 0); // not a move: not kept
    SentLog().clear();
    EXPECT_EQ(tool->UpdateCursor(kView, 0x1000), 5);
    EXPECT_EQ(SentLog(), (std::vector<Sent>{{&g_window, 0x600, 40, 41}}));
}

TEST_F(ProductToolRegistryTest, TheCurrentToolSelectsItsEngineCodeAndEndsMouseModes)
{
    SetImageMouseMode(29);
    registry_->SetCurrentTool(registry_->FindTool(0x3101));
    EXPECT_EQ(GetEffectiveToolId(), 6);
    EXPECT_EQ(GetImageMouseMode(), 0);
    auto* zoom = dynamic_cast<ZoomTool*>(registry_->FindTool(0x3100));
    ASSERT_NE(zoom, nullptr);
    zoom->SetZoomOut(true);
    registry_->SetCurrentTool(zoom);
    EXPECT_EQ(GetEffectiveToolId(), 27);
    SetImageMouseMode(30);
    registry_->ClearCurrentTool();
    EXPECT_EQ(GetEffectiveToolId(), 0);
    EXPECT_EQ(GetImageMouseMode(), 0);
    // A shape tool selects no engine code: the one of the tool before goes.
    registry_->SetCurrentTool(zoom);
    registry_->SetCurrentTool(registry_->FindTool(0x1240));
    EXPECT_EQ(GetEffectiveToolId(), 0);
    EXPECT_NE(dynamic_cast<LineEndTool*>(registry_->FindTool(0x1240)), nullptr);
    // The option record of the dispatching tools is one byte that is never copied.
    uint8_t byte = 0x5A;
    EXPECT_EQ(zoom->GetOptionRecordSize(), 1);
    EXPECT_EQ(zoom->CopyOptionsOut(&byte), 1);
    EXPECT_EQ(zoom->CopyOptionsIn(&byte), 1);
    EXPECT_EQ(byte, 0x5A);
}

} // namespace
