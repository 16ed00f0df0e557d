// Renders of photo pages at resolutions other than the screen's: a panel
// scaled for printing, the first panel of a template file for previews and
// conversions, and the printing of a whole sheet panel by panel into the
// cells of its layout. A render is a work-image view that owns a scaled
// copy of the page; the caller deletes the view, which deletes the page.
#pragma once

#include <cstdint>

class ITmplRenderView;
class MediaFile;
struct ImageSizeRequest;

// Renders never exceed this many pixels on a side when printing.
constexpr int kMaxPrintRenderSide = 1536;
// The longer side of a preview without a size asked for.
constexpr int kPreviewLongerSide = 512;
// Progress text while a panel prints.
constexpr unsigned kPrintingPanelString = 5201;
// Told after a print that left some panels empty.
constexpr unsigned kPanelsLeftEmptyMessage = 14010;

// The first panel of the template file at the path, at the resolution;
// null when the file cannot be read or drawn.
ITmplRenderView* RenderTemplatePreview(const char* path, int16_t resolution);
// The first panel of the entry's template file with its longer side 512
// pixels, or with the size flag the pixel size of the request's longer
// side; null on failure.
ITmplRenderView* RenderTemplateFileAtSize(MediaFile* entry, int sizeFlag, const ImageSizeRequest* request);

// Fills the seams of the file layer with the renders: photo-page entries
// of contact sheets and of a batch Save As.
void InstallPageRenders();
