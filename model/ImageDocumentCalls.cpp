/*
 * Holds one process-wide table of document callbacks and forwards two of them behind null checks.
 */
#include "model/ImageDocumentCalls.h"

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"

namespace {
ImageDocumentCalls g_calls;
} // namespace

// The struct is copied, so the caller's table need not outlive this call; null resets every entry.
void SetImageDocumentCalls(const ImageDocumentCalls* calls) { g_calls = calls ? *calls : ImageDocumentCalls{}; }

// Entries can be null individually, so test each before calling.
const ImageDocumentCalls& GetImageDocumentCalls() { return g_calls; }

int ImageHasDocument(const ImageDescriptorRecord* image)
{
    return image != nullptr && g_calls.hasDocument != nullptr ? g_calls.hasDocument(image) : 0;
}

void UpdateAllImageViews(ImageWindowRecord* window)
{
    if (window == nullptr || window->image == nullptr || window->image->documentData == nullptr)
        return;
    if (g_calls.updateAllViews != nullptr)
        g_calls.updateAllViews(window->image);
}
