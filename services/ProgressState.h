// The progress service's process-wide state, shared by the window side
// (ProgressWindow.cpp) and the status-bar side (StatusProgress.cpp). Not for
// use outside the service.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"
#include "services/ProgressWindow.h"

class CProgressCtrl;

struct ProgressState {
    char title[kProgressTextSize] = "";
    int32_t titleSet = 0;
    char statusText[kProgressTextSize] = "";
    HWND window = nullptr;
    int32_t windowExists = 0;
    int32_t windowAllowed = 1;
    int32_t cancelled = 0;
    int32_t suppressed = 0;
    ProgressCallback replacement = nullptr;
    int32_t passAll = 0;
    ProgressPlacementHook placementHook = nullptr;
    uint32_t startTick = 0;
    // When the outermost job began. Inner operations inside a stage begin
    // and end on their own (moving the start tick), but the window's wait is
    // counted from here while a stage is open, so that a long job made of
    // many short ones still shows the window.
    uint32_t jobStartTick = 0;
    int32_t jobStarted = 0;
    uint32_t escapeTick = 0;
    // Message boxes up (a box may ask inside another), and the progress
    // window kept out of sight until the outermost is answered.
    int32_t boxDepth = 0;
    HWND windowHiddenForBox = nullptr;
    // It had the keys (its Cancel takes Escape) and gets them back.
    int32_t activeBeforeBox = 0;
    int16_t windowPercent = 0;
    int16_t statusPercent = 0;
    int16_t depth = 0;
    int16_t parts[kProgressStageLimit] = {};
    int16_t done[kProgressStageLimit] = {};

    HWND statusWindow = nullptr;
    ShortRect statusArea;
    ShortRect statusInner;
    CProgressCtrl* statusControl = nullptr;
    RECT statusControlRect{};
    int32_t controlRefused = 0;
};

ProgressState& Progress();

// The status-bar control goes (the end of every operation).
void DestroyStatusProgressControl();
// True while the recorded status bar is a window that is shown.
bool StatusProgressBarVisible();
// Deletes the status font kept for drawing, so that the next drawing makes
// it again (after a change of locale).
void ForgetProgressFont();
// The default status text (string 153, else "Working...") into `text`.
void LoadDefaultProgressText(char (&text)[kProgressTextSize]);
