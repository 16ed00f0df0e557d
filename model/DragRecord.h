// What a view hands over while it drags a picture, a page item or catalog
// entries to another window of the program with the mouse held: the source,
// what is dragged, and what the acceptance test found under the pointer.
#pragma once

#include <cstdint>

class CView;
class JournalDocument;
struct ImageDescriptorRecord;

// Kinds of target the acceptance test finds.
constexpr int16_t kDropOnPhotoPage = 5;
constexpr int16_t kDropOnContactSheet = 6;
constexpr int16_t kDropOnSlideShow = 7;

struct DragRecord {
    CView* sourceView = nullptr;        // the view the drag started in
    void* target = nullptr;             // the view core of the accepting view
    int16_t dropKind = 0;               // kDropOnPhotoPage, kDropOnContactSheet or kDropOnSlideShow
    int32_t sourceValue = 0;            // the source's own value
    int16_t dropX = 0;                  // the drop point in the target view's client coordinates
    int16_t dropY = 0;
    int32_t sourceValue2 = 0;           // the source's own value
    ImageDescriptorRecord* sourceImage = nullptr; // what a photo page makes its picture of
    int16_t imageFlag = 0;              // 1 when an image is dragged
    int16_t imageValue = 0;             // the source's own value, set with the placement flag
    int16_t placementFlag = 0;          // 1 when the image may go into a picture frame of a page
    void* pageItem = nullptr;           // a page item the drag carries, none otherwise
    int16_t sourceValue3 = 0;           // the source's own value
    // The journal document of a loaded or dragged image, the kind of the
    // first dragged entry, and how many entries were handed over and are
    // left.
    JournalDocument* loadedDocument = nullptr;
    int16_t firstKind = 0;
    int16_t handedCount = 0;
    int16_t leftCount = 0;
    // 1 when catalog entries are dragged: their pictures are loaded only
    // when they are delivered.
    int16_t catalogEntries = 0;
};
