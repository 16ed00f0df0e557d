// Recording stand-ins for what an image view hands the editing tools: the
// engine's mouse procedure and its neighbours (installed for the scope of
// one object), and a tool object that writes down every event it is given.
#pragma once

#include <string>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "model/ViewToolCalls.h"
#include "tools/EditingTool.h"
#include "tools/ToolRegistry.h"

namespace imagedoc_test {

struct ViewToolLog {
    struct Dispatch {
        ImageWindowRecord* window;
        uint16_t message;
        int16_t x, y;
    };
    std::vector<Dispatch> dispatches;
    int commits = 0;
    int erases = 0;
    int hintTests = 0;
    std::vector<bool> refreshedWhole; // per refresh: asked for the whole image
    std::vector<ShortRect> refreshedAreas; // per refresh: the area (empty: whole)
    // Scripted answers.
    int16_t dispatchAnswer = 1;
    int hintState = 0;
};

class ScopedViewToolRecorder {
public:
    ScopedViewToolRecorder()
    {
        Log() = ViewToolLog{};
        SetViewToolCalls(&kCalls);
    }
    ~ScopedViewToolRecorder() { SetViewToolCalls(nullptr); }
    ScopedViewToolRecorder(const ScopedViewToolRecorder&) = delete;
    ScopedViewToolRecorder& operator=(const ScopedViewToolRecorder&) = delete;

    ViewToolLog& log() { return Log(); }

private:
    static ViewToolLog& Log()
    {
        static ViewToolLog log;
        return log;
    }
    static int16_t Dispatch(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
    {
        Log().dispatches.push_back({window, message, x, y});
        return Log().dispatchAnswer;
    }
    static void Commit(ImageWindowRecord*) { ++Log().commits; }
    static int HintState(const ImageWindowRecord*)
    {
        ++Log().hintTests;
        return Log().hintState;
    }
    static void Erase(ImageWindowRecord*) { ++Log().erases; }
    static void Refresh(const ShortRect* area)
    {
        Log().refreshedWhole.push_back(area == nullptr);
        Log().refreshedAreas.push_back(area != nullptr ? *area : ShortRect());
    }

    static constexpr ViewToolCalls kCalls{Dispatch, Commit, HintState, Erase, Refresh};
};

// One event a tool was given.
struct ToolEvent {
    std::string kind; // "down", "up", "double", "move", "cursor", "tick"
    ShortPoint point;
    uint16_t keys = 0;
    ImageViewCore* view = nullptr;
};

// A tool that writes down its events and answers presses as scripted.
class RecordingViewTool : public EditingTool {
public:
    explicit RecordingViewTool(int32_t id = 0x3100) { toolId_ = id; }

    int16_t GetOptionRecordSize() override { return 1; }
    int16_t CopyOptionsOut(void*) override { return 1; }
    int16_t CopyOptionsIn(const void*) override { return 1; }
    int OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys) override
    {
        events.push_back({"down", point, keys, view});
        return downAnswer;
    }
    void OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t keys) override
    {
        events.push_back({"up", point, keys, view});
    }
    void OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t keys) override
    {
        events.push_back({"double", point, keys, view});
    }
    void OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys) override
    {
        events.push_back({"move", point, keys, view});
    }
    int32_t UpdateCursor(ImageViewCore* view, uint16_t keys) override
    {
        events.push_back({"cursor", ShortPoint(), keys, view});
        return cursorAnswer;
    }
    void OnTimerTick(ImageViewCore* view, ShortPoint point, uint16_t keys) override
    {
        events.push_back({"tick", point, keys, view});
    }
    void OnViewDeactivated(ImageViewCore* view) override
    {
        events.push_back({"view off", ShortPoint(), 0, view});
    }

    std::vector<ToolEvent> events;
    int downAnswer = 1;
    int32_t cursorAnswer = 77;
};

} // namespace imagedoc_test
