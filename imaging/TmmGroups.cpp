// Group rings and the purgeable list as the record and page code use them.
// Every image starts alone in its ring and off both lists; marking groups
// purgeable and cloning arrive with image versions, which replace these
// with the full ring and list handling.
#include "imaging/TmmManager.h"

int PurgeOldestGroup()
{
    // Nothing can be purged while no group is marked purgeable.
    return 0;
}

int16_t TmmUnmarkPurgeable(int16_t handle)
{
    int16_t slot = TmmValidateHandle(handle);
    if (slot < 0)
        return slot;
    return kTmmOk;
}

int16_t TmmLeaveGroup(int16_t handle)
{
    TmmImageRecord* record = TmmRecordOfHandle(static_cast<int16_t>(handle & ~7));
    if (!record)
        return kTmmInvalidHandle;
    // An image alone stays alone.
    return record->groupNext == static_cast<int16_t>(handle & ~7) ? kTmmOk : kTmmInconsistent;
}
