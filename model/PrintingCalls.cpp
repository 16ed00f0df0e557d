/*
 * Forwards printing and mailing requests to functions installed at run time, so callers depend on
 * this table and not on the code that prints. Each forwarding function tests its own pointer,
 * which allows a partly filled table. Without a pointer, the functions that return nothing do
 * nothing, and the others answer a fixed 0 or -1 that differs from call to call.
 */
#include "model/PrintingCalls.h"

namespace {
PrintingCalls g_printingCalls;
} // namespace

void SetPrintingCalls(const PrintingCalls* calls)
{
    // Null puts the whole table back to its initial state, dropping what earlier calls installed.
    if (calls == nullptr) {
        g_printingCalls = PrintingCalls{};
        return;
    }
    // Generic because the pointers differ in type; the first parameter is a reference so that the
    // assignment reaches the table itself. A null member keeps the function installed before, so
    // several partial tables add up. A member added to the table needs its own line below, or
    // installing it has no effect.
    auto keep = [](auto& installed, auto given) {
        if (given != nullptr)
            installed = given;
    };
    keep(g_printingCalls.preparePrintLayout, calls->preparePrintLayout);
    keep(g_printingCalls.printImage, calls->printImage);
    keep(g_printingCalls.printThumbnail, calls->printThumbnail);
    keep(g_printingCalls.printImageInLayoutCell, calls->printImageInLayoutCell);
    keep(g_printingCalls.getNextPrintBand, calls->getNextPrintBand);
    keep(g_printingCalls.endPrintPage, calls->endPrintPage);
    keep(g_printingCalls.updatePrintProgress, calls->updatePrintProgress);
    keep(g_printingCalls.printFilledBox, calls->printFilledBox);
    keep(g_printingCalls.printTextInBox, calls->printTextInBox);
    keep(g_printingCalls.printBitmapResource, calls->printBitmapResource);
    keep(g_printingCalls.endPrintJob, calls->endPrintJob);
    keep(g_printingCalls.runPrintLookDialog, calls->runPrintLookDialog);
    keep(g_printingCalls.sendDocumentsByMail, calls->sendDocumentsByMail);
}

int PreparePrintLayout(PrintRequest* request, int kind, const void* unread, ImageDescriptorRecord* image,
                       int destination)
{
    // Without an installed function the answer is 0 and the request is left as the caller filled
    // it.
    return g_printingCalls.preparePrintLayout
               ? g_printingCalls.preparePrintLayout(request, kind, unread, image, destination)
               : 0;
}

int16_t PrintImage(ImageDescriptorRecord* image, int firstOnPage)
{
    // Here -1 stands for no installed function, so it is also what a caller sees before any table
    // is set.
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

int16_t PrintImageInLayoutCell(ImageDescriptorRecord* image, const LayoutCell* cell, int endPage, int firstOnPage)
{
    // The fallback is 0, unlike the -1 of PrintImage, so the two results cannot be tested the same
    // way for a missing function.
    return g_printingCalls.printImageInLayoutCell
               ? g_printingCalls.printImageInLayoutCell(image, cell, endPage, firstOnPage)
               : 0;
}

int GetNextPrintBand(PrintRequest* request)
{
    // Falls back to -1 and not 0, so a caller looping over bands has to handle a negative answer
    // as well.
    return g_printingCalls.getNextPrintBand ? g_printingCalls.getNextPrintBand(request) : -1;
}

void EndPrintPage()
{
    if (g_printingCalls.endPrintPage)
        g_printingCalls.endPrintPage();
}

int UpdatePrintProgress(int percent)
{
    return g_printingCalls.updatePrintProgress ? g_printingCalls.updatePrintProgress(percent) : 0;
}

void PrintFilledBox(const RECT* points)
{
    if (g_printingCalls.printFilledBox)
        g_printingCalls.printFilledBox(points);
}

void PrintTextInBox(const char* text, const RECT* points, int ignored, int heightPoints)
{
    // The ignored argument is still passed on unchanged; nothing here drops it.
    if (g_printingCalls.printTextInBox)
        g_printingCalls.printTextInBox(text, points, ignored, heightPoints);
}

void PrintBitmapResource(int resourceId, int x, int y, int divisor)
{
    if (g_printingCalls.printBitmapResource)
        g_printingCalls.printBitmapResource(resourceId, x, y, divisor);
}
