#include "imagedoc/OvImageDocSrvrItem.h"

#include "imagedoc/OvImageMFCDoc.h"

OvImageDocSrvrItem::OvImageDocSrvrItem(OvImageMFCDoc* document) : COleServerItem(document, TRUE) {}

BOOL OvImageDocSrvrItem::OnDraw(CDC*, CSize&) { return FALSE; }
