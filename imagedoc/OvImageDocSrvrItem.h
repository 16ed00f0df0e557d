// The item that stands for an image document when it travels as data
// (embedded in a container window, dragged, put on the clipboard): it tells
// the image's size in hundredths of a millimetre, draws the image (or, while
// its pixels are not loaded, the diagonals of its rectangle) onto any
// drawing surface at the surface's depth, and offers "Embed Source",
// "Object Descriptor" and a picture (CF_METAFILEPICT), with "Link Source"
// and its descriptor when links are asked for and the document has a file.
#pragma once

#include <cstdint>

#include "platform/framework/Ole.h"

class MediaFile;
class OvImageMFCDoc;

class OvImageDocSrvrItem : public COleServerItem {
    VL_RUNTIME_CLASS(OvImageDocSrvrItem, COleServerItem)
public:
    explicit OvImageDocSrvrItem(OvImageMFCDoc* document);

    OvImageMFCDoc* GetImageDocument() const;

    // Hands the archive to the document's Serialize.
    void Serialize(CArchive& ar) override;
    // Draws and answers TRUE with the size drawn in pixels; FALSE when
    // there is nothing it can draw (no document, no copy of the image, a
    // failed conversion, an unloaded image of an entry that is no image).
    BOOL OnDraw(CDC* dc, CSize& size) override;
    // The content aspect: the explicit size when all four values are set,
    // else the image's, else the image entry's (72 for everything with any
    // other entry), in hundredths of a millimetre. Other aspects go to the
    // framework.
    BOOL OnGetExtent(DWORD aspect, CSize& size) override;
    // A new ImageItemDataSource filled by GetClipboardData.
    COleDataSource* OnGetClipboardData(BOOL includeLink, LPPOINT offset, SIZE* size) override;
    void GetClipboardData(COleDataSource* source, BOOL includeLink, LPPOINT offset, SIZE* size) override;

    // The size the item reports instead of its image's: pixels and dots per
    // inch; 0 leaves a value unset.
    void SetItemExtent(int16_t width, int16_t height, int16_t xResolution, int16_t yResolution);
    // The media entry the item was made for.
    void SetItemEntry(MediaFile* entry) { entry_ = entry; }
    MediaFile* GetItemEntry() const { return entry_; }

private:
    int16_t width_ = 0;
    int16_t height_ = 0;
    int16_t xResolution_ = 0;
    int16_t yResolution_ = 0;
    MediaFile* entry_ = nullptr;
};

// The item's data source: it renders "Embed Source" (with the document's
// storage flags cleared while the copy is written) and the picture when a
// receiver asks for them.
class ImageItemDataSource : public COleDataSource {
    VL_RUNTIME_CLASS(ImageItemDataSource, COleDataSource)
public:
    explicit ImageItemDataSource(OvImageDocSrvrItem* item = nullptr) : item_(item) {}

    BOOL OnRenderData(CLIPFORMAT format, std::vector<BYTE>& bytes) override;
    OvImageDocSrvrItem* Item() const { return item_; }
    // Set once the item has put its formats in.
    void SetPrepared() { prepared_ = 1; }
    int32_t IsPrepared() const { return prepared_; }

private:
    OvImageDocSrvrItem* item_;
    int32_t prepared_ = 0;
};
