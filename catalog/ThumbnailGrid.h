// The core of a contact-sheet view: the grid of thumbnails with their
// labels. The application reaches it through the view (ThumbnailGridView)
// when the label settings change.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

struct DragRecord;

class ThumbnailGrid {
public:
    ThumbnailGrid() = default;
    virtual ~ThumbnailGrid() = default;
    ThumbnailGrid(const ThumbnailGrid&) = delete;
    ThumbnailGrid& operator=(const ThumbnailGrid&) = delete;

    // Draws the labels again in the size the switch gives (small when set)
    // with the highlight colour; the grid keeps both for its next drawing.
    virtual void RedrawLabels(int32_t sizeSwitch, COLORREF colour);
    // Takes what a drag from another window of the program brings (the
    // application's drag record) and answers the result of the hand-over:
    // 0 stops the drag. A grid that adds no entries takes nothing.
    virtual int TakeInternalDrop(DragRecord* drag);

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
