#include "model/PrintingCalls.h"

namespace {
PrintingCalls g_printingCalls;
} // namespace

void SetPrintingCalls(const PrintingCalls* calls)
{
    if (calls == nullptr) {
        g_printingCalls = PrintingCalls{};
        return;
    }
    auto keep = [](auto& installed, auto given) {
        if (given != nullptr)
            installed = given;
    };
    keep(g_printingCalls.preparePrintLayout, calls->preparePrintLayout);
    keep(g_printingCalls.printImage, calls->printImage);
    keep(g_printingCalls.printThumbnail, calls->printThumbnail);
    keep(g_printingCalls.endPrintJob, calls->endPrintJob);
    keep(g_printingCalls.runPrintLookDialog, calls->runPrintLookDialog);
    keep(g_printingCalls.sendDocumentsByMail, calls->sendDocumentsByMail);
}

int PreparePrintLayout(PrintRequest* request, int kind, const void* unread, ImageDescriptorRecord* image,
                       int destination)
{
    return g_printingCalls.preparePrintLayout
               ? g_printingCalls.preparePrintLayout(request, kind, unread, image, destination)
               : 0;
}

int16_t PrintImage(ImageDescriptorRecord* image, int firstOnPage)
{
    return g_printingCalls.printImage ? g_printingCalls.printImage(image, firstOnPage) : -1;
}

int16_t PrintThumbnail(const PrintThumbnailRecord* thumbnail, const RECT* points)
{
    return g_printingCalls.printThumbnail ? g_printingCalls.printThumbnail(thumbnail, points) : -1;
}

void EndPrintJob(int abort)
{
    if (g_printingCalls.endPrintJob)
        g_printingCalls.endPrintJob(abort);
}

void RunPrintLookDialog(ImageDescriptorRecord* image)
{
    if (g_printingCalls.runPrintLookDialog)
        g_printingCalls.runPrintLookDialog(image);
}

int SendDocumentsByMail(MediaFile* const* entries, int count)
{
    return g_printingCalls.sendDocumentsByMail ? g_printingCalls.sendDocumentsByMail(entries, count) : -1;
}
