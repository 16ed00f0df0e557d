/*
 * Turns the choices made on the open device correction page into the record the operations read: a
 * device name and a flag word. FillDeviceCorrectionOptions takes both from the page and reports
 * whether the flags run a correction. The name calls kept here go the other way: the page gets its
 * device list and current device through them.
 */
#include "panel/DeviceCorrectionOptions.h"

#include <algorithm>
#include <cstring>

#include "operations/editdialog/DeviceCorrections.h"
#include "panel/DeviceCorrectionPage.h"

namespace {

DeviceCorrectionNameCalls g_nameCalls;

constexpr uint16_t Bit(int n) { return static_cast<uint16_t>(1u << n); }

} // namespace

uint16_t DeviceCorrectionFlags(const DeviceCorrectionChoices& c)
{
    uint16_t flags = 0;
    if (c.modeA)
        flags |= Bit(0);
    if (c.modeB)
        flags |= Bit(1);
    if (c.modeB && c.Box(1807))
        flags |= Bit(2);
    if (c.modeB && c.Box(1806))
        flags |= Bit(3);
    // Bits 4 and 6 serve both modes, through a different box in each: 1813 in mode A or 1808 in
    // mode B sets bit 4.
    if ((c.modeA && c.Box(1813)) || (c.modeB && c.Box(1808)))
        flags |= Bit(4);
    if (c.modeB && c.Box(1809))
        flags |= Bit(5);
    if ((c.modeA && c.Box(1810)) || (c.modeB && c.Box(1814)))
        flags |= Bit(6);
    if (c.modeA && c.Box(1811))
        flags |= Bit(7);
    if (c.modeA && c.Box(1812))
        flags |= Bit(8);
    // Each mode runs only its own corrections.
    if (c.modeA)
        flags &= static_cast<uint16_t>(~(Bit(2) | Bit(3) | Bit(5)));
    if (c.modeB)
        flags &= static_cast<uint16_t>(~(Bit(7) | Bit(8)));
    return flags;
}

// The mask leaves out bit 1, so mode B alone (0x002) runs nothing, while mode B with box 1808
// (0x012) does.
int DeviceCorrectionFlagsRunSomething(uint16_t flags) { return (flags & 0x1FD) != 0 ? 1 : 0; }

void SetDeviceCorrectionName(DeviceCorrectionRecord* record, const std::string& name)
{
    if (record == nullptr)
        return;
    // Names from TWAIN sources and device files run to 64 characters; the
    // record keeps 31 of them and the terminator.
    std::memset(record->data, 0, sizeof record->data);
    std::memcpy(record->data, name.data(), std::min(name.size(), sizeof record->data - 1));
}

int FillDeviceCorrectionOptions(DeviceCorrectionRecord* record)
{
    if (record == nullptr)
        return 0;
    // Cleared before the page is looked up, so that with no page open the record carries no flags;
    // its name is then left as it was.
    record->flags = 0;
    const DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage();
    if (page == nullptr)
        return 0;
    SetDeviceCorrectionName(record, page->GetSelectedCorrectionDevice());
    record->flags = DeviceCorrectionFlags(page->Choices());
    return DeviceCorrectionFlagsRunSomething(record->flags);
}

void SetDeviceCorrectionNameCalls(const DeviceCorrectionNameCalls& calls) { g_nameCalls = calls; }

const DeviceCorrectionNameCalls& GetDeviceCorrectionNameCalls() { return g_nameCalls; }
