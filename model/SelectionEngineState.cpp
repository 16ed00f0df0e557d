/*
 * Owns the one selection state object and returns it to its start values. A full reset releases
 * the work first, because assigning a fresh state would otherwise drop the handle and buffers
 * still held.
 */
#include "model/SelectionEngineState.h"

#include "imaging/image/ImageCopies.h"

#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "platform/win/Memory.h"

namespace {

SelectionEngineState g_state;

} // namespace

SelectionEngineState& GetSelectionEngineState() { return g_state; }

void ReleaseSelectionWorkState()
{
    SelectionWorkState& work = g_state.work;
    if (work.imageRows != nullptr)
        CloseTmmRegionBuffer(work.imageRows);
    if (work.workImage > 0 && TmmIsRunning())
        TmmDeleteImage(work.workImage);
    delete[] work.rowDone;
    delete[] work.band;
    delete[] work.bandScratch;
    // Clears the freed pointers too, so a second call finds nothing to release.
    work = SelectionWorkState();
}

void ResetSelectionEngineState()
{
    ReleaseSelectionWorkState();
    if (g_state.lockedOutline != nullptr)
        GlobalUnlock(g_state.lockedOutline);
    g_state = SelectionEngineState();
    SetCachedDisplayFlags(0);
}
