/*
 * Passes the sharpener and the preview lookup down as callbacks, so lower layers can use them
 * without depending on the operations.
 */
#include "operations/OperationCalls.h"

#include "formats/codec/CodecFrame.h"
#include "model/DisplayBands.h"
#include "operations/ImageOperation.h"
#include "operations/filters/UnsharpMask.h"
#include "operations/journal/JournalReplay.h"

void InstallOperationCalls()
{
    InstallOperationJournalReplays();
    SetOutputSharpener(UnsharpMaskArea);
    SetDisplayPreviewLut(ApplyPreviewLutToPixels);
}
