#include "operations/OperationCalls.h"

#include "formats/codec/CodecFrame.h"
#include "operations/JournalReplay.h"
#include "operations/UnsharpMask.h"

void InstallOperationCalls()
{
    InstallOperationJournalReplays();
    SetOutputSharpener(UnsharpMaskArea);
}
