#include "model/PrintingCalls.h"

namespace {
PrintingCalls g_printingCalls;
} // namespace

void SetPrintingCalls(const PrintingCalls* calls) { g_printingCalls = calls ? *calls : PrintingCalls{}; }

int PreparePrintLayout(PrintRequest* request, int kind, const void* unread, ImageDescriptorRecord* image,
                       int destination)
{
    return g_printingCalls.preparePrintLayout
               ? g_printingCalls.preparePrintLayout(request, kind, unread, image, destination)
               : 0;
}

int16_t PrintImage(ImageDescriptorRecord* image, int mode)
{
    return g_printingCalls.printImage ? g_printingCalls.printImage(image, mode) : -1;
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
