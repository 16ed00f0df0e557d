// One slide of a slide show: where its picture comes from, its size, its
// display time, its transition and its place in a doubly linked list of
// slides. A slide renders its picture into a caller's 24-bit buffer (rows of
// width x 3 bytes, red first, top row first) and draws such a buffer on the
// screen band by band in the order of its transition.
//
// Slides of a contact-sheet selection are made from the pictures' media-file
// entries and have no owner. Slides of a slide-show document belong to its
// model (SlideOwner) and keep their pictures in the show's slide store
// (SlideStore); both are interfaces here, implemented by the model.
//
//   SlideItem* a = new SlideItem(entry, 640, 480);
//   a->SetSeconds(5); a->SetAutoAdvance(1); a->SetTransition(7);
//   b->InsertAfter(a);
#pragma once

#include <cstdint>

#include "catalog/SlideShowOptions.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

class MediaFile;
class SlideItem;
class SlideTransition;
struct ImageDescriptorRecord;
struct ImageWindowRecord;

// What a slide keeps in its store entry besides its pictures.
struct SlideProperties {
    int16_t seconds = 0;
    int16_t autoAdvance = 0;
    int32_t transition = 1;
    int32_t property1 = 51;
    int32_t property2 = 0;
    char caption[32] = {};
    int32_t property3 = 0;
    int32_t property4 = 0;
    int32_t property5 = 1;
};

// The slide-show file holding the pictures of a show's slides, one slot a
// slide. Pictures are W x H and thumbnails TW x TH, 24-bit as RenderInto
// writes them.
class SlideStore {
public:
    virtual ~SlideStore() = default;
    // A free slot, or -1.
    virtual int16_t AllocateSlot() = 0;
    virtual void FreeSlot(int16_t slot) = 0;
    // 0, 13004 (no memory) or 13005 (file error).
    virtual int16_t WriteThumbnail(int16_t slot, const uint8_t* bits, int16_t width, int16_t height) = 0;
    virtual int16_t WritePicture(int16_t slot, const uint8_t* bits, int16_t width, int16_t height) = 0;
    // 1 when the stored pixels were read.
    virtual int ReadThumbnail(int16_t slot, uint8_t* bits, int16_t width, int16_t height) = 0;
    virtual int ReadPicture(int16_t slot, uint8_t* bits, int16_t width, int16_t height) = 0;
    virtual int WriteProperties(int16_t slot, const SlideProperties& properties) = 0;
    virtual int ReadProperties(int16_t slot, SlideProperties* properties) = 0;
    // Copies the stored bytes of the slot's picture and thumbnail, as they
    // are, into another store's slot; 1 when both were copied.
    virtual int CopyStoredPictures(int16_t slot, SlideStore* target, int16_t targetSlot) = 0;
};

// The slide-show model as its slides see it.
class SlideOwner {
public:
    virtual ~SlideOwner() = default;
    virtual int16_t GetSlideWidth() = 0;
    virtual int16_t GetSlideHeight() = 0;
    virtual int16_t GetThumbnailWidth() = 0;
    virtual int16_t GetThumbnailHeight() = 0;
    virtual SlideStore* GetTemporaryStore() = 0;
    // The 1-based position of the slide in the list.
    virtual int GetSlidePosition(const SlideItem* slide) = 0;
    virtual SlideItem* GetFirstSlide() = 0;
    virtual SlideItem* GetLastSlide() = 0;
    virtual void SetFirstSlide(SlideItem* slide) = 0;
    virtual void SetLastSlide(SlideItem* slide) = 0;
    virtual void ChangeSlideCount(int delta) = 0;
    virtual int32_t GetLoop() = 0;
    virtual void SetLoop(int32_t loop) = 0;
    virtual void SetModified(int32_t modified) = 0;
    // The tick count at which a slide finished drawing.
    virtual void SetDrawnTick(DWORD tick) = 0;
};

// What an edit leaves for undo. For a move only `transition` is used: the
// 1-based list position to go back to.
struct SlideEditState {
    int32_t transition = 0;
    int16_t seconds = 0;
    int32_t autoAdvance = 0;
    int32_t loop = 0;
};

// Edit kinds.
constexpr int32_t kSlideEditNone = 0;
constexpr int32_t kSlideEditTiming = 1;
constexpr int32_t kSlideEditAdded = 2;
constexpr int32_t kSlideEditHidden = 3; // added and then undone
constexpr int32_t kSlideEditMoved = 4;

// The program-wide build times (SlideBuildTimes) live with the catalog's
// slide-show options, which hand pictures over to slide shows.

// The slide size without an owner, and the thumbnail size then.
constexpr int16_t kDefaultSlideWidth = 512;
constexpr int16_t kDefaultSlideHeight = 384;
constexpr int16_t kOwnerlessThumbnailWidth = 96;
constexpr int16_t kOwnerlessThumbnailHeight = 72;
// Rows of a band drawn without a transition.
constexpr int16_t kPlainBandRows = 32;

// The scale that fits a picture into a slide with its aspect kept.
double SlideFitScale(int pictureWidth, int pictureHeight, int slideWidth, int slideHeight);

class SlideItem {
public:
    // An empty slide.
    SlideItem();
    // A slide of the picture of a media-file entry (not owned), of the size.
    SlideItem(MediaFile* source, int16_t width, int16_t height);
    // The slide stored in a slot of a slide-show file.
    SlideItem(SlideOwner* owner, SlideStore* store, int16_t slot);
    // A copy of another slide, with its pictures, in the owner's temporary
    // store.
    SlideItem(SlideOwner* owner, SlideItem* other);
    // A slide made from an open picture: fitted into the slide and stored
    // with a thumbnail. The caller's picture is not changed.
    SlideItem(SlideOwner* owner, ImageDescriptorRecord* image);
    virtual ~SlideItem();
    SlideItem(const SlideItem&) = delete;
    SlideItem& operator=(const SlideItem&) = delete;

    virtual void ReleaseImages();
    virtual void ReleaseThumbnail();
    virtual void CopyFrom(SlideOwner* owner, SlideItem* other);
    virtual int16_t GetStatus() const { return status_; }
    virtual void MoveToContent(SlideStore* store);
    virtual void NotifyChanged(int32_t flag);
    virtual int IsValid() const { return valid_ != 0 && status_ == 0; }
    // 1 for an undone addition (the owner then deletes the slide).
    virtual int DiscardEdit();
    virtual int UndoEdit(int first);
    virtual int HasEdit() const { return !visited_ && editKind_ != 0; }
    virtual int SaveEditRecord(int32_t kind, const SlideEditState& record);
    virtual int SaveEdit(int32_t kind, int32_t value);
    virtual void SetEditKind(int32_t kind) { editKind_ = kind; }
    virtual int32_t GetEditKind() const { return editKind_; }
    virtual void ClearVisited() { visited_ = 0; }
    virtual void InsertBefore(SlideItem* slide);
    virtual void InsertAfter(SlideItem* slide);
    virtual void Unlink();
    virtual void DrawBadgeHook(const RECT& /*rect*/) {}
    virtual void DrawCellHook(int /*x*/, ImageWindowRecord* /*display*/, const RECT& /*rect*/) {}
    virtual void DrawThumbnail(ImageWindowRecord* display, POINT point);
    virtual void PrintThumbnailAt(POINT point);
    // Draws the buffer with its top-left corner at `origin` in the band
    // order of the transition, or in 32-row bands without one.
    virtual void DrawBands(ImageWindowRecord* display, POINT origin, const uint8_t* bits, SlideTransition* transition);
    // The same, calling `frame` after every `bandsPerFrame` bands (and after
    // the last), so that a player can spread the effect over display frames.
    void DrawBands(ImageWindowRecord* display, POINT origin, const uint8_t* bits, SlideTransition* transition,
                   int bandsPerFrame, void (*frame)());
    virtual void DrawFrame(ImageWindowRecord* display, const RECT& rect);
    virtual void DrawCell(int x, ImageWindowRecord* display, const RECT& rect);
    virtual void DrawBadge(const RECT& rect);
    virtual void DrawCellThumbnail(ImageWindowRecord* display, const RECT& rect);
    virtual void SetShown(int32_t flag) { shown_ = flag; }
    virtual int16_t GetAutoAdvance() const { return autoAdvance_; }
    virtual void SetAutoAdvance(int16_t flag);
    virtual void SetTransition(int32_t id);
    virtual int32_t GetTransition() const { return transition_; }
    virtual void SetSeconds(int16_t seconds);
    virtual int16_t GetSeconds() const { return seconds_; }
    virtual int IsAutoAdvance() const { return autoAdvance_ == 1; }
    virtual int CopyPicturesTo(SlideStore* store, int16_t slot);
    virtual int RenderFromSource(MediaFile* entry, uint8_t* bits);
    // Fills a buffer of W x H x 3 bytes with the slide picture; non-zero on
    // success.
    virtual int RenderInto(uint8_t* bits);
    virtual int CopyToContentAt(SlideStore* store, int16_t slot);
    virtual int CopyToContent(SlideStore* store);
    // Copies the stored pictures and every property into a slot of another
    // store while the slide stays where it is; 1 on success.
    int CopyIntoSlot(SlideStore* store, int16_t slot);
    SlideStore* GetContent() const { return content_; }
    virtual int16_t GetFileSlot() const { return fileSlot_; }
    virtual int GetPosition();
    virtual int EnsureContent();
    virtual void ReleaseFileSlot();
    virtual void BindToContent(SlideStore* store, int16_t slot);
    virtual int32_t GetProperty1() const { return property1_; }
    virtual int32_t GetProperty2() const { return property2_; }
    virtual const char* GetCaption() const { return caption_; }
    virtual int32_t GetProperty3() const { return property3_; }
    virtual int32_t GetProperty4() const { return property4_; }
    virtual void SetProperty3(int32_t value);
    virtual void SetProperty4(int32_t value);
    virtual void SetProperty2(int32_t value);
    virtual void SetCaption(const char* text);
    virtual void SetProperty1(int32_t value);
    virtual int32_t GetProperty5() const { return property5_; }
    virtual void SetProperty5(int32_t value);
    virtual int32_t GetOwnerValue() const { return ownerValue_; }
    virtual void SetOwnerValue(int32_t value) { ownerValue_ = value; }
    virtual int CreateWorkImages();
    // The thumbnail's TW x TH x 3 bytes, loaded from the store when needed;
    // null when there are none.
    virtual const uint8_t* LockThumbnailBits();

    // The next and previous slides that are not hidden undone additions.
    SlideItem* NextShown() const;
    SlideItem* PreviousShown() const;
    SlideItem* GetNext() const { return next_; }
    SlideItem* GetPrevious() const { return previous_; }
    int16_t GetWidth() const { return width_; }
    int16_t GetHeight() const { return height_; }
    int16_t GetThumbnailWidth() const;
    int16_t GetThumbnailHeight() const;
    int32_t GetShown() const { return shown_; }
    SlideOwner* GetOwner() const { return owner_; }
    MediaFile* GetSource() const { return source_; }
    const SlideEditState* GetEditRecord() const { return editRecord_; }
    int32_t GetVisited() const { return visited_; }
    ImageDescriptorRecord* GetWorkImage() const { return workImage_; }
    ImageDescriptorRecord* GetThumbImage() const { return thumbImage_; }

protected:
    void InitFields();
    // Fits a 24-bit picture into the slide image; 0 or the transform's status.
    int16_t FitIntoWorkImage(ImageDescriptorRecord* picture);
    void FreeWorkPixels();
    SlideProperties CurrentProperties() const;
    void StoreProperties();
    void FreeEditRecord();

    int32_t valid_ = 0;
    int16_t status_ = 0;
    int32_t ownerValue_ = 0;
    int16_t fileSlot_ = -1;
    HGLOBAL thumbnailBits_ = nullptr;
    ImageDescriptorRecord* workImage_ = nullptr;
    ImageDescriptorRecord* thumbImage_ = nullptr;
    SlideItem* previous_ = nullptr;
    SlideItem* next_ = nullptr;
    SlideOwner* owner_ = nullptr;
    SlideStore* content_ = nullptr;
    MediaFile* source_ = nullptr;
    int32_t visited_ = 0;
    int32_t editKind_ = 0;
    SlideEditState* editRecord_ = nullptr;
    int16_t autoAdvance_ = 0;
    int16_t seconds_ = 0;
    int32_t transition_ = 1;
    int32_t property1_ = 51;
    int32_t property2_ = 0;
    char caption_[32] = {};
    int32_t property3_ = 0;
    int32_t property4_ = 0;
    int32_t property5_ = 1;
    int32_t shown_ = 0;
    int16_t width_ = kDefaultSlideWidth;
    int16_t height_ = kDefaultSlideHeight;
};
