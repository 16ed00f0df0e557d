// Plays the pictures of a contact-sheet selection full screen: one slide
// of 640 x 480 per picture, with the options' timing and the transitions
// the grid chose. Installed at start-up as the catalog's play call.
#pragma once

#include <cstdint>

#include "catalog/SlideShowOptions.h"

void PlaySelectionAsSlides(const SelectionSlide* slides, int count, int16_t seconds, int32_t timed, int32_t loop);
void InstallSelectionSlideShow();
