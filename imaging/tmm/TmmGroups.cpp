// Group rings and the purgeable and purged lists. Images that belong
// together (an image and the colour-model copies made from it) form a ring
// through their group links; a whole ring can be marked purgeable, and when
// memory, page records, record space or slots run out the oldest purgeable
// ring is released and its slots wait on the purged list until the next
// creation reclaims them.
#include "imaging/tmm/TmmManager.h"

namespace {

int16_t SlotOf(int16_t handle) { return static_cast<int16_t>(handle & ~7); }

void AppendPurgeable(int16_t slot)
{
    TmmImageRecord* record = TmmRecordOfHandle(slot);
    record->listLink = 0;
    if (g_tmm.purgeableHead == 0) {
        g_tmm.purgeableHead = slot;
        return;
    }
    int16_t tail = g_tmm.purgeableHead;
    for (int guard = 0; guard < kTmmMaxLinks; ++guard) {
        TmmImageRecord* t = TmmRecordOfHandle(tail);
        if (!t || t->listLink == 0) {
            if (t)
                t->listLink = slot;
            return;
        }
        tail = t->listLink;
    }
}

void RemovePurgeable(int16_t slot)
{
    int16_t previous = 0;
    int guard = 0;
    for (int16_t s = g_tmm.purgeableHead; s != 0 && guard < kTmmMaxLinks; ++guard) {
        TmmImageRecord* record = TmmRecordOfHandle(s);
        if (!record)
            return;
        if (s == slot) {
            if (previous == 0)
                g_tmm.purgeableHead = record->listLink;
            else
                TmmRecordOfHandle(previous)->listLink = record->listLink;
            record->listLink = 0;
            return;
        }
        previous = s;
        s = record->listLink;
    }
}

// Collects the members of the ring of `slot`, starting with it. -3 when a
// link is 0, leads to a slot without a record or never comes back.
int16_t RingMembers(int16_t slot, int16_t* members, int* count)
{
    *count = 0;
    int16_t m = slot;
    do {
        if (*count >= kTmmMaxLinks)
            return kTmmInconsistent;
        TmmImageRecord* record = TmmRecordOfHandle(m);
        if (!record)
            return kTmmInconsistent;
        members[(*count)++] = m;
        m = record->groupNext;
        if (m == 0 || (m & 7) != 0)
            return kTmmInconsistent;
    } while (m != slot);
    return kTmmOk;
}

bool Held(int16_t slot)
{
    return slot == SlotOf(g_tmm.current) || slot == g_tmm.lockedTileSlot ||
           (slot > 0 && slot <= kTmmMaximumHandle && g_tmm.holds[slot / 8] != 0);
}

// Whether any member of the ring of `slot` may not be released now; a ring
// that cannot be walked counts as held.
bool GroupHeld(int16_t slot)
{
    int16_t members[kTmmMaxLinks];
    int count = 0;
    if (RingMembers(slot, members, &count) < 0)
        return true;
    for (int i = 0; i < count; ++i) {
        if (Held(members[i]))
            return true;
    }
    return false;
}

} // namespace

void TmmHoldImage(int16_t handle)
{
    const int16_t slot = SlotOf(handle);
    if (slot > 0 && slot <= kTmmMaximumHandle && g_tmm.holds[slot / 8] < 0xFFFF)
        ++g_tmm.holds[slot / 8];
}

void TmmDropImageHold(int16_t handle)
{
    const int16_t slot = SlotOf(handle);
    if (slot > 0 && slot <= kTmmMaximumHandle && g_tmm.holds[slot / 8] > 0)
        --g_tmm.holds[slot / 8];
}

int16_t TmmOldestFreePurgeable()
{
    int guard = 0;
    for (int16_t s = g_tmm.purgeableHead; s != 0 && guard < kTmmMaxLinks; ++guard) {
        const TmmImageRecord* record = TmmRecordOfHandle(s);
        if (!record)
            return 0;
        if (!GroupHeld(s))
            return s;
        s = record->listLink;
    }
    return 0;
}

int16_t TmmMarkPurgeable(int16_t handle)
{
    int16_t slot = TmmValidateHandle(handle);
    if (slot < 0)
        return slot;
    int16_t m = slot;
    int guard = 0;
    do {
        int16_t status = TmmValidateHandle(m);
        if (status < 0)
            return status;
        if (TmmListHolds(g_tmm.purgeableHead, m))
            return kTmmInvalidHandle;
        AppendPurgeable(m);
        m = TmmRecordOfHandle(m)->groupNext;
        if (m == 0 || ++guard >= kTmmMaxLinks)
            return kTmmInconsistent;
    } while (m != slot);
    return kTmmOk;
}

int16_t TmmUnmarkPurgeable(int16_t handle)
{
    if (!g_tmm.block || handle < 0 || handle > static_cast<int16_t>(g_tmmStatus.maximumHandle + 7))
        return kTmmInvalidHandle;
    const int16_t slot = SlotOf(handle);
    if (slot == 0 || TmmIsOnPurgedList(slot) || !TmmRecordOfHandle(slot))
        return kTmmInvalidHandle;
    int16_t members[kTmmMaxLinks];
    int count = 0;
    int16_t m = slot;
    // Every member is checked before any is taken off the list.
    do {
        if (count >= kTmmMaxLinks)
            return kTmmInconsistent;
        TmmImageRecord* record = TmmRecordOfHandle(m);
        if (!record)
            return kTmmInvalidHandle;
        if (TmmIsOnPurgedList(m))
            return kTmmInconsistent;
        if (TmmValidateHandle(m) == kTmmInconsistent)
            return kTmmInconsistent;
        members[count++] = m;
        m = record->groupNext;
        if (m == 0)
            return kTmmInconsistent;
    } while (m != slot);
    for (int i = 0; i < count; ++i) {
        RemovePurgeable(members[i]);
        TmmRecordOfHandle(members[i])->listLink = 0;
    }
    return kTmmOk;
}

int16_t TmmJoinGroup(int16_t groupImage, int16_t loneImage)
{
    int16_t group = TmmValidateHandle(groupImage);
    if (group < 0)
        return group;
    int16_t lone = TmmValidateHandle(loneImage);
    if (lone < 0)
        return lone;
    TmmImageRecord* loneRecord = TmmRecordOfHandle(lone);
    if (loneRecord->groupNext != lone || group == lone)
        return kTmmInvalidHandle;
    TmmImageRecord* groupRecord = TmmRecordOfHandle(group);
    if (groupRecord->groupNext == 0)
        return kTmmInconsistent;
    loneRecord->groupNext = groupRecord->groupNext;
    groupRecord->groupNext = lone;
    return kTmmOk;
}

int16_t TmmLeaveGroup(int16_t handle)
{
    const int16_t slot = SlotOf(handle);
    TmmImageRecord* record = TmmRecordOfHandle(slot);
    if (!record || slot == 0)
        return kTmmInvalidHandle;
    if (record->groupNext == slot)
        return kTmmOk;
    int16_t members[kTmmMaxLinks];
    int count = 0;
    if (RingMembers(slot, members, &count) < 0)
        return kTmmInconsistent;
    // The last member collected is the one whose link leads back to the image.
    TmmRecordOfHandle(members[count - 1])->groupNext = record->groupNext;
    record->groupNext = slot;
    return kTmmOk;
}

int16_t TmmGetGroupNext(int16_t handle)
{
    int16_t slot = TmmValidateHandle(handle);
    if (slot < 0)
        return slot;
    return TmmRecordOfHandle(slot)->groupNext;
}

int PurgeOldestGroup()
{
    // Releasing the image being written would leave the write going on into
    // a purged record, whose pages nothing frees any more: such groups wait,
    // and the next oldest goes instead.
    const int16_t head = TmmOldestFreePurgeable();
    if (head == 0)
        return 0;
    if (TmmUnmarkPurgeable(head) < 0)
        return 0;
    int16_t members[kTmmMaxLinks];
    int count = 0;
    if (RingMembers(head, members, &count) < 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        ReleaseImagePages(members[i]);
        TmmImageRecord* record = TmmRecordOfHandle(members[i]);
        if (!record)
            continue;
        record->listLink = g_tmm.purgedHead;
        g_tmm.purgedHead = members[i];
    }
    return 1;
}
