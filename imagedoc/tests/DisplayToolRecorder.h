// Recording stand-ins for the editing tools' display calls: each call is
// counted (with what the renderer asked for), then passed on to the working
// body unless the test scripted another answer. Installed for the scope of
// one object.
#pragma once

#include <vector>

#include "model/DisplayBands.h"
#include "model/DisplayToolCalls.h"
#include "services/Geometry.h"

namespace imagedoc_test {

struct DisplayToolLog {
    int prepares = 0;
    int fills = 0;
    int fillsHandedIn = 0;
    int releases = 0;
    int outlines = 0;
    int outlineSyncs = 0;
    int textDraws = 0;
    std::vector<ShortRect> textAreas;
    std::vector<int> framePhases;
    int feedbacks = 0;
    DisplayBandPlan lastPlan;

    // Scripted answers.
    int16_t prepareAnswer = 0;  // answered instead of preparing when negative
    int fillFailsAt = 0;        // the n-th fill (from 1) answers null; 0 never
    bool composeTiles = false;  // the plan asks for every tile to be composed
    int textEditOpen = 0;
};

class ScopedDisplayToolRecorder {
public:
    ScopedDisplayToolRecorder()
    {
        Log() = DisplayToolLog{};
        SetDisplayToolCalls(&kCalls);
    }
    ~ScopedDisplayToolRecorder() { SetDisplayToolCalls(nullptr); }
    ScopedDisplayToolRecorder(const ScopedDisplayToolRecorder&) = delete;
    ScopedDisplayToolRecorder& operator=(const ScopedDisplayToolRecorder&) = delete;

    DisplayToolLog& log() { return Log(); }

private:
    static DisplayToolLog& Log()
    {
        static DisplayToolLog log;
        return log;
    }
    static const DisplayToolCalls& Working() { return DefaultDisplayToolCalls(); }

    static int16_t Prepare(ImageWindowRecord* window, DisplayBandPlan* plan)
    {
        ++Log().prepares;
        if (Log().prepareAnswer < 0)
            return Log().prepareAnswer;
        const int16_t status = Working().prepareDisplayBands(window, plan);
        if (status >= 0 && Log().composeTiles && !plan->useRegionBuffer)
            plan->compose = 1;
        Log().lastPlan = *plan;
        return status;
    }
    static const uint8_t* Fill(ImageWindowRecord* window, const ShortRect& rect, TmmRegionBuffer* buffer,
                               const DisplayRows* handedIn)
    {
        ++Log().fills;
        if (handedIn != nullptr)
            ++Log().fillsHandedIn;
        if (Log().fillFailsAt != 0 && Log().fills >= Log().fillFailsAt)
            return nullptr;
        return Working().fillDisplayBand(window, rect, buffer, handedIn);
    }
    static void Release(ImageWindowRecord* window, TmmRegionBuffer* buffer)
    {
        ++Log().releases;
        Working().releaseDisplayBands(window, buffer);
    }
    static void Outline(ImageWindowRecord*) { ++Log().outlines; }
    static void SyncOutline(ImageDescriptorRecord*) { ++Log().outlineSyncs; }
    static void Text(ImageWindowRecord*, const ShortRect* area, int, int, int)
    {
        ++Log().textDraws;
        Log().textAreas.push_back(area != nullptr ? *area : ShortRect());
    }
    static int TextEdit(const ImageWindowRecord*) { return Log().textEditOpen; }
    static void Frame(ImageWindowRecord*, int phase) { Log().framePhases.push_back(phase); }
    static int Feedback()
    {
        ++Log().feedbacks;
        return 0;
    }

    static constexpr DisplayToolCalls kCalls{Prepare, Fill,     Release, Outline, SyncOutline,
                                             Text,    TextEdit, Frame,   Feedback};
};

} // namespace imagedoc_test
