// The item that stands for an image document when it travels as data
// (embedded in a container window, dragged, put on the clipboard): it
// serializes its document and draws the document's image.
#pragma once

#include "platform/framework/Ole.h"

class OvImageMFCDoc;

class OvImageDocSrvrItem : public COleServerItem {
    VL_RUNTIME_CLASS(OvImageDocSrvrItem, COleServerItem)
public:
    explicit OvImageDocSrvrItem(OvImageMFCDoc* document);

    // The item's picture is not drawn yet: nothing is drawn and the answer
    // is FALSE.
    BOOL OnDraw(CDC* dc, CSize& size) override;
};
