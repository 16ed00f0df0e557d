// A picture placed on a photo page: the picture of a picture frame or the
// page's background picture. It keeps where the picture came from as a
// journal document, so that the source file and the operations applied to
// it can be replayed at any resolution; holds a loaded copy for drawing
// (reduced to 320 pixels on its longer side for screen pages); keeps a copy
// scaled to the size it is displayed at; and reads and writes its record in
// a page file.
//
// Picture record, little-endian, written after its owner's records:
//    0 0 (the record is present)
//    2 display x resolution
//    4 display y resolution (written as the x resolution)
//    6 display left, top, right, bottom
//   14 the source journal
// Older files have no record: the journal's tag comes first.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "model/MediaFile.h"
#include "services/Geometry.h"

class JournalDocument;
class PictureFrameBase;
class RenderViewBase;
class TemplateDatabase;
class TemplateShape;
struct ImageDescriptorRecord;
struct TmmRegionBuffer;

// Screen pictures are held at most this long on their longer side.
constexpr int16_t kScreenPictureSide = 320;
// Pixels move through region buffers of this size.
constexpr uint32_t kPictureRegionBytes = 16384;
constexpr int kPictureRecordBytes = 14;
// Read modes: the whole picture, or reduced to the requested size.
constexpr int32_t kPictureReadFull = 0;
constexpr int32_t kPictureReadReduced = 2;
// Progress text while a picture is scaled.
constexpr unsigned kScalingProgressString = 5202;

// Block side, in target pixels, of the scaling walk for a source-to-target
// width ratio.
int16_t PictureScalingBlockSize(double ratio);

// Reads and writes of the scaling walk's blocks: a test puts failing ones
// in; null restores the region buffer's own.
using PictureRegionTransfer = int16_t (*)(TmmRegionBuffer* buffer);
void SetPictureRegionTransfers(PictureRegionTransfer read, PictureRegionTransfer write);

class ITmplImage {
public:
    // From a page file: reads the picture record and the journal at the
    // current position of the page's file.
    ITmplImage(TemplateDatabase* database, int16_t xResolution, int16_t yResolution, TemplateShape* owner);
    // From a journal document whose image is loaded: the journal is cloned
    // (the resolutions are not used).
    ITmplImage(JournalDocument* journal, int16_t xResolution, int16_t yResolution);
    // A copy for resolution `xResolution`: from 100 on (print resolutions)
    // it starts unloaded and loads at display time at the size it needs.
    ITmplImage(const ITmplImage& source, int16_t xResolution, int16_t yResolution, TemplateShape* owner);
    // An empty picture of a size.
    ITmplImage(int16_t width, int16_t height, int16_t depth, int16_t xResolution, int16_t yResolution);
    // A private 24-bit copy of the image (which stays the caller's), held
    // at screen size.
    ITmplImage(ImageDescriptorRecord* image, int16_t xResolution, int16_t yResolution, int32_t flags);
    // Frees the loaded plane and the display copy, then the journal (or the
    // private image record).
    ~ITmplImage();
    ITmplImage(const ITmplImage&) = delete;
    ITmplImage& operator=(const ITmplImage&) = delete;

    // Deletes the picture; nothing may use it afterwards.
    void Release();

    // Replays the journal into a new image (full size, or reduced in read
    // mode 2) and loads it: 1, or 0 on failure.
    int ReadFromJournal();
    // In read mode 0, a picture longer than 320 pixels is reduced to 320 on
    // its longer side.
    void GetScreenResImage();
    // Takes a private copy of the image, converted to 24 bits when needed,
    // as the loaded picture: 1, or 0 on failure.
    int LoadFromPicture(const ImageDescriptorRecord* image);
    // Draws the visible part `visible` (relative to `placed`) of the picture
    // scaled to `placed` (relative to the item's top-left) into the view: 1
    // when something was drawn.
    int DisplayImage(RenderViewBase* view, TemplateShape* item, const ShortRect& placed, const ShortRect& visible);
    // The picture record and the journal into the page's file: 0, or -1.
    int16_t WritePictureRecord(TemplateDatabase* database);

    // Opens a copy of the source journal as a new image document that
    // edits the picture for the frame: nothing without a journal.
    void OpenForEditing(PictureFrameBase* frame);
    // The edited journal (the editing document's, handed over as it closes)
    // becomes the source; the edited picture is held at its full size.
    // Null takes the copy made by OpenForEditing.
    void TakeEditedJournal(JournalDocument* edited);
    // The journal the editing document works on, while it lives (not
    // owned: the document holds it).
    JournalDocument* EditJournal() const { return editJournal_; }
    // The editing document goes without the frame: it must not hand its
    // journal back.
    void ForgetEditingDocument();

    // 0 ready, -1 failed.
    int16_t GetStatus() const { return status_; }
    int32_t IsLoaded() const { return loaded_; }
    int32_t GetReadMode() const { return readMode_; }
    int16_t Width() const { return width_; }
    int16_t Height() const { return height_; }
    int16_t Depth() const { return depth_; }
    int16_t XResolution() const { return xResolution_; }
    int16_t YResolution() const { return yResolution_; }
    int16_t PlaneHandle() const { return planeHandle_; }
    uint16_t Serial() const { return serial_; }
    ImageDescriptorRecord* Image() const { return image_; }
    JournalDocument* Journal() const { return journal_; }
    const ImageSizeRequest& Request() const { return request_; }
    int16_t CacheHandle() const { return cachePlane_.tmmImage; }
    int16_t CacheWidth() const { return cacheWidth_; }
    int16_t CacheHeight() const { return cacheHeight_; }
    int16_t DisplayXResolution() const { return displayXResolution_; }
    int16_t DisplayYResolution() const { return displayYResolution_; }
    const ShortRect& DisplayRect() const { return displayRect_; }
    void SetDisplayGeometry(int16_t xResolution, int16_t yResolution, const ShortRect& rect)
    {
        displayXResolution_ = xResolution;
        displayYResolution_ = yResolution;
        displayRect_ = rect;
    }

private:
    ITmplImage();
    // Takes width, height, depth, resolutions, plane and serial from the
    // image record; the display cache is emptied.
    void TakeImageFacts();
    // Makes the display copy of the given size: 1, or 0 with no copy.
    int ScaleIntoCache(int16_t width, int16_t height);
    void FreeCache();
    void FreeLoadedPlane();
    // The requested size of a reduced load for the resolutions, from the
    // stored display geometry; disabled without one.
    void RequestDisplaySize(int16_t xResolution, int16_t yResolution);

    int16_t width_ = 0;
    int16_t height_ = 0;
    int16_t xResolution_ = 0;
    int16_t yResolution_ = 0;
    int16_t depth_ = 0;
    int16_t planeHandle_ = 0;
    uint16_t serial_ = 0;
    ImageDescriptorRecord* image_ = nullptr; // the journal's, or owned without one
    JournalDocument* journal_ = nullptr;     // owned
    JournalDocument* editJournal_ = nullptr; // the editing document's
    int16_t status_ = -1;
    int32_t loaded_ = 0;
    int32_t readMode_ = kPictureReadFull;
    ImageSizeRequest request_;
    int16_t cacheWidth_ = 0;
    int16_t cacheHeight_ = 0;
    ImagePlaneDescriptor cachePlane_;
    uint16_t cacheSerial_ = 0;
    ShortRect cacheRect_;
    int16_t displayXResolution_ = 0;
    int16_t displayYResolution_ = 0;
    ShortRect displayRect_;
};
