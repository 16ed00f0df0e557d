#include "operations/OperationCalls.h"

#include "formats/codec/CodecFrame.h"
#include "operations/journal/JournalReplay.h"
#include "operations/filters/UnsharpMask.h"

void InstallOperationCalls()
{
    InstallOperationJournalReplays();
    SetOutputSharpener(UnsharpMaskArea);
}
