/*
 * Shows a snapshot of the tiled memory's state in a modal dialog. ReadMemoryStatistics copies the
 * counters into a plain record and turns page counts into kilobytes. RunMemoryStatisticsDialog
 * passes that record to the dialog procedure, which writes one figure into each item. The figures
 * are read once, before the dialog opens, and do not change while it is up.
 */
#include "app/MemoryStatisticsDialog.h"

#include <cstdio>

#include "imaging/tmm/SpillFolders.h"
#include "imaging/tmm/Tmm.h"
#include "platform/win/Dialogs.h"
#include "services/EngineServices.h"

namespace {

// Pages are counted in the tiled memory's 48 KB units.
constexpr int64_t kPageKB = 48;

INT_PTR MemoryStatisticsProc(HWND dialog, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        // Points at the caller's local record, which outlives the dialog because DialogBoxParam
        // returns only after it has closed.
        const auto* figures = reinterpret_cast<const MemoryStatistics*>(lParam);
        for (int i = 0; i < kMemoryStatisticsItemCount; ++i) {
            char text[32] = "";
            std::snprintf(text, sizeof text, "%ld", static_cast<long>(figures->Figure(i)));
            // The item numbers run on without gaps, so figure 0 goes to the first item and figure
            // 3 to the first plus 3.
            SetDlgItemText(dialog, kMemoryStatisticsFirstItem + i, text);
        }
        return TRUE;
    }
    // Whatever command arrives closes the dialog, Escape included.
    if (msg == WM_COMMAND) {
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int64_t MemoryStatistics::Figure(int index) const
{
    // The order here decides which item shows which figure; a change has to be matched in the
    // dialog template.
    const int64_t figures[kMemoryStatisticsItemCount] = {
        usedHandles,      freeHandles,       freeRecordBlockBytes, pageRecordsKB,       stagedResidentKB,
        residentKB,       spillDrives,       firstSpillNextKB,     secondSpillNextKB,   firstDriveFreeBytes,
        secondDriveFreeBytes};
    return index >= 0 && index < kMemoryStatisticsItemCount ? figures[index] : 0;
}

MemoryStatistics ReadMemoryStatistics()
{
    const TmmStatusBlock& status = *TmmGetStatusBlock();
    MemoryStatistics figures;
    figures.usedHandles = status.usedHandleSlots;
    figures.freeHandles = status.unusedHandleSlots;
    figures.freeRecordBlockBytes = status.freeBlockBytes;
    // For example, 10 pages give 10 * 48 = 480 KB.
    figures.pageRecordsKB = status.pageRecordCount * kPageKB;
    figures.stagedResidentKB = status.secondResidentCount * kPageKB;
    figures.residentKB = status.residentPages * kPageKB;
    figures.spillDrives = GetSpillDriveCount();
    figures.firstSpillNextKB = status.spillSlotsUsed[0] * kPageKB;
    figures.secondSpillNextKB = status.spillSlotsUsed[1] * kPageKB;
    figures.firstDriveFreeBytes = static_cast<int64_t>(GetSpillDriveFreeBytes(0));
    figures.secondDriveFreeBytes = static_cast<int64_t>(GetSpillDriveFreeBytes(1));
    return figures;
}

INT_PTR RunMemoryStatisticsDialog()
{
    MemoryStatistics figures = ReadMemoryStatistics();
    DisableEngineWindows();
    BeginModalUi();
    const INT_PTR result = DialogBoxParam(GetEngineResourceInstance(), kMemoryStatisticsTemplate,
                                          GetEngineOwnerWindow(), MemoryStatisticsProc,
                                          reinterpret_cast<LPARAM>(&figures));
    // Undone in the reverse order of the setup, and also when the dialog could not be made.
    EndModalUi();
    EnableEngineWindows();
    return result;
}
