// Curves (engine shape code 84): the user drags a straight line, then bends
// it with four handles (its two ends and two points at a third and two
// thirds along it); the curve goes into the image when the next line starts
// elsewhere or the helper goes away.
#pragma once

#include "tools/ShapeHelpers.h"

// Status hints while the button is up: no curve yet, handles shown.
constexpr unsigned kCurveHintDrawLine = 1693;
constexpr unsigned kCurveHintBend = 1694;

class CurveHelper : public ToolHelperRoot {
public:
    enum State : int32_t {
        kIdle = 0,
        kHandlesShown = 1,
        kDraggingLine = 2,
        kDraggingHandle1 = 3, // to 6 for handle 4
    };

    using ToolHelperRoot::ToolHelperRoot;
    // A curve still waiting with its handles is drawn.
    ~CurveHelper() override;

    // `alternate` is the chain flag: the next line starts at the last end.
    int TrackDown(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackUp(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackMove(int constrain, int alternate, int16_t x, int16_t y) override;
    void DrawFeedback() override;
    // Draws the curve into the image under undo: 0, or the undo save's status.
    virtual int16_t Commit();

    int32_t GetState() const { return state_; }
    int32_t GetFanMode() const { return fanMode_; }
    const TrackerPoint& LineStart() const { return lineStart_; }
    const TrackerPoint& LineEnd() const { return lineEnd_; }
    // Handles 1 to 4 (window points).
    ShortPoint Handle(int k) const { return handles_[k - 1]; }

private:
    void StartLine(int chain);
    void ShowIdleStatus();
    void DrawCurve(const int32_t p[8], int depth);

    int32_t state_ = kIdle;
    int32_t started_ = 0;
    int32_t fanMode_ = 0;
    TrackerPoint lineStart_{};
    TrackerPoint lineEnd_{};
    ShortPoint handles_[4]{};
    ShortPoint grab_{};
};
