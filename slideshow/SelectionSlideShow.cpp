/*
 * Turns an array of pictures into a linked list of slides that lives for one run of the player,
 * and hands the player its first slide.
 */
#include "slideshow/SelectionSlideShow.h"

#include <memory>
#include <vector>

#include "slideshow/SlideItem.h"
#include "slideshow/SlideShowPlayer.h"

void PlaySelectionAsSlides(const SelectionSlide* slides, int count, int16_t seconds, int32_t timed, int32_t loop)
{
    if (slides == nullptr || count <= 0)
        return;
    std::vector<std::unique_ptr<SlideItem>> list;
    for (int i = 0; i < count; ++i) {
        // These slides have no owner or store, so the setters below only fill fields, and each
        // picture is read from its entry when it is rendered.
        auto slide = std::make_unique<SlideItem>(slides[i].entry, kSelectionSlideWidth, kSelectionSlideHeight);
        slide->SetSeconds(seconds);
        slide->SetAutoAdvance(static_cast<int16_t>(timed ? 1 : 0));
        slide->SetTransition(slides[i].transition);
        if (!list.empty())
            slide->InsertAfter(list.back().get());
        list.push_back(std::move(slide));
    }
    {
        OvSlideShowPlayerWnd player(list.front().get());
        player.CreateSlideShowPlayerWindow(loop);
    }
    // The player goes first, then every slide.
    list.clear();
}

void InstallSelectionSlideShow()
{
    SetPlaySelectionSlidesCall(PlaySelectionAsSlides);
}
