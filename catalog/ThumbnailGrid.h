// The core of a contact-sheet view: the grid of thumbnails with their
// labels. The application reaches it through the view (ThumbnailGridView)
// when the label settings change.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class ThumbnailGrid {
public:
    ThumbnailGrid() = default;
    virtual ~ThumbnailGrid() = default;
    ThumbnailGrid(const ThumbnailGrid&) = delete;
    ThumbnailGrid& operator=(const ThumbnailGrid&) = delete;

    // Draws the labels again in the size the switch gives (small when set)
    // with the highlight colour; the grid keeps both for its next drawing.
    virtual void RedrawLabels(int32_t sizeSwitch, COLORREF colour);

    int32_t LabelSizeSwitch() const { return sizeSwitch_; }
    COLORREF HighlightColour() const { return colour_; }

private:
    int32_t sizeSwitch_ = 0;
    COLORREF colour_ = 0;
};

// Implemented by the contact-sheet views, so that code outside the catalog
// finds the grid of any view it holds.
class ThumbnailGridView {
public:
    virtual ThumbnailGrid* GetThumbnailGrid() = 0;

protected:
    ~ThumbnailGridView() = default;
};
