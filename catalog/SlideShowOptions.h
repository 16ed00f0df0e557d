// The slide show of a contact-sheet selection as the catalog level sees it:
// the options the user chose for the rest of the run (transition, timing,
// loop), their dialog, and the call through which the slide-show level
// plays the chosen pictures (installed by it at start-up; the catalog sits
// below it).
#pragma once

#include <cstdint>

class MediaFile;

struct SlideShowOptions {
    int16_t transitionIndex = 0; // 0 to 9; 0 draws a transition for each slide
    int32_t timedAdvance = 0;    // 0: each slide waits for a click
    int16_t seconds = 10;        // 5 to 30
    int16_t loop = 0;
};
// The options of this run (never stored).
SlideShowOptions& GetSlideShowOptions();

constexpr int16_t kSlideShowOptionsTemplate = 323;
constexpr int16_t kSlideShowSecondsField = 1571;
constexpr int16_t kSlideShowLoopBox = 1572;
constexpr int16_t kSlideShowClickButton = 1574;
constexpr int16_t kSlideShowTimedButton = 1575;
constexpr int16_t kSlideShowFirstTransitionButton = 1579; // + index, to 1588
constexpr int16_t kSlideShowMinimumSeconds = 5;
constexpr int16_t kSlideShowMaximumSeconds = 30;
constexpr int16_t kSlideShowTransitionCount = 10;
// Slides of a selection are this size.
constexpr int16_t kSelectionSlideWidth = 640;
constexpr int16_t kSelectionSlideHeight = 480;

// The transition id of an index (-1 for 0: drawn for each slide).
int32_t SlideShowTransitionCode(int16_t index);
// A transition drawn from the program's noise table: one byte b gives the
// index (b x 9) / 256 + 1, so each of the nine codes of indices 1 to 9 can
// come.
int32_t DrawSlideShowTransitionCode();

// The dialog over the options; 1 for OK (the options then hold the choice),
// 0 for Cancel (nothing changes).
int RunSlideShowOptionsDialog();

// One slide of a selection: the picture's entry and its transition.
struct SelectionSlide {
    MediaFile* entry = nullptr;
    int32_t transition = 1;
};
// Plays the slides full screen and returns when the show ends.
using PlaySelectionSlidesCall = void (*)(const SelectionSlide* slides, int count, int16_t seconds, int32_t timed,
                                         int32_t loop);
void SetPlaySelectionSlidesCall(PlaySelectionSlidesCall call);
// Plays through the installed call; nothing without one.
void PlaySelectionSlides(const SelectionSlide* slides, int count, int16_t seconds, int32_t timed, int32_t loop);
