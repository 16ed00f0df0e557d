// The options dialog of a slide show's slides (template 323, shared with
// the slide show of a contact-sheet selection, whose two "all slides" boxes
// stay hidden there): how the slide advances and for how many seconds, the
// loop flag, the slide's transition (one radio button for each transition
// the show offers), and whether the timing and the transition go to every
// slide.
#pragma once

#include <cstdint>
#include <vector>

struct SlideOptionsChoice;

constexpr int16_t kSlideOptionsTemplate = 323;
constexpr int16_t kSlideOptionsSeconds = 1571;
constexpr int16_t kSlideOptionsLoop = 1572;
constexpr int16_t kSlideOptionsAllTiming = 1573;
constexpr int16_t kSlideOptionsClick = 1574;
constexpr int16_t kSlideOptionsTimed = 1575;
constexpr int16_t kSlideOptionsAllTransitions = 1578;
constexpr int16_t kSlideOptionsFirstTransition = 1579;
// Radio buttons the template holds for transitions.
constexpr int kSlideOptionsTransitionButtons = 10;
constexpr int32_t kSlideOptionsMaxSeconds = 999;

// Runs the dialog on the choice (which holds the slide's values on entry
// and the dialog's on OK). Kind 0 shows timing and transition, 1 the
// transition only, 2 the timing only; `all` checks and disables both "all
// slides" boxes. 1 for OK, 0 for Cancel (the choice is left alone).
int RunSlideOptionsDialog(int kind, int all, const std::vector<int32_t>& transitions, SlideOptionsChoice* choice);
