// The slide show of a contact-sheet selection as the catalog level sees it:
// the options the user chose for the rest of the run (transition, timing,
// loop), their dialog, and the call through which the slide-show level
// plays the chosen pictures (installed by it at start-up; the catalog sits
// below it).
#pragma once

#include <cstdint>
#include <string>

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

// ---- Pictures handed over to a slide show --------------------------------------
// A catalog drag onto a slide-show view loads each picture at this size
// and resolution; the slide made of it then scales and writes it.
constexpr int16_t kHandOverSlideWidth = 512;
constexpr int16_t kHandOverSlideHeight = 384;
constexpr uint16_t kHandOverSlideResolution = 72;

// The program-wide build times ("Read", "Scale", "Write") in milliseconds:
// the hand-over adds the reading, the slide construction the scaling and
// writing.
struct SlideBuildTimes {
    uint32_t read = 0;
    uint32_t scale = 0;
    uint32_t write = 0;
};
SlideBuildTimes& GetSlideBuildTimes();

// The registry switch of the build-time report after a hand-over.
constexpr const char* kSlideShowSection = "SlideShow";
constexpr const char* kShowTimingsEntry = "ShowTimings";
// The report: the three sums per slide in seconds, or empty for no slides.
std::string FormatSlideBuildTimes(const SlideBuildTimes& times, int slides);
// Shows the report when the registry switch is on; 1 when it was shown.
int ReportSlideBuildTimes(int slides);
