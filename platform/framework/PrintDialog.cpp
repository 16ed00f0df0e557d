/*
 * Runs PrintDlg on one structure and reads the choice back out of it. DoModal or GetDefaults lets
 * PrintDlg fill the structure; the getters then decode its global memory blocks, and
 * CreatePrinterDC uses the device name and mode found there to open the printer. Without a name
 * block the names are empty.
 */
#include "platform/framework/PrintDialog.h"

#include "platform/framework/WinApp.h"
#include "platform/win/Memory.h"

#include <cstring>

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parentWnd) : m_parentWnd(parentWnd)
{
    m_pd.lStructSize = sizeof m_pd;
    m_pd.Flags = flags | (printSetupOnly ? PD_PRINTSETUP : 0);
    m_pd.nCopies = 1;
    m_pd.nFromPage = m_pd.nToPage = 1;
    m_pd.nMinPage = 1;
    m_pd.nMaxPage = 0xFFFF;
}

CPrintDialog::~CPrintDialog()
{
    // Still set only if CreatePrinterDC has not handed the context to a caller.
    if (m_pd.hDC != nullptr)
        ::DeleteDC(m_pd.hDC);
}

INT_PTR CPrintDialog::DoModal()
{
    if (m_pd.hwndOwner == nullptr) {
        CWnd* owner = m_parentWnd != nullptr ? m_parentWnd : AfxGetMainWnd();
        m_pd.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    }
    // A failure of PrintDlg also comes back as IDCANCEL.
    return ::PrintDlg(&m_pd) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults()
{
    DWORD flags = m_pd.Flags;
    m_pd.Flags |= PD_RETURNDEFAULT;
    BOOL found = ::PrintDlg(&m_pd);
    // Puts the flags back, so that a later DoModal shows the dialog instead of just fetching
    // defaults.
    m_pd.Flags = flags;
    return found;
}

// One of the three names of the device-name block (0 driver, 1 device,
// 2 port); offsets are checked against the block.
CString CPrintDialog::DevName(int which) const
{
    if (m_pd.hDevNames == nullptr)
        return CString();
    size_t size = ::GlobalSize(m_pd.hDevNames);
    const auto* names = static_cast<const DEVNAMES*>(::GlobalLock(m_pd.hDevNames));
    if (names == nullptr)
        return CString();
    CString out;
    WORD offset = which == 0 ? names->wDriverOffset : which == 1 ? names->wDeviceOffset : names->wOutputOffset;
    // The text must start after the DEVNAMES header and inside the block, and strnlen stops at the
    // block's end when no terminator comes first: in a 64-byte block, offset 40 reads at most 24
    // bytes.
    if (size >= sizeof(DEVNAMES) && offset >= sizeof(DEVNAMES) && offset < size) {
        const char* text = reinterpret_cast<const char*>(names) + offset;
        out = CString(text, static_cast<int>(::strnlen(text, size - offset)));
    }
    ::GlobalUnlock(m_pd.hDevNames);
    return out;
}

CString CPrintDialog::GetDriverName() const { return DevName(0); }
CString CPrintDialog::GetDeviceName() const { return DevName(1); }
CString CPrintDialog::GetPortName() const { return DevName(2); }

BOOL CPrintDialog::GetDevMode(DEVMODE* out) const
{
    // A block shorter than DEVMODE is refused, as the copy below reads that many bytes.
    if (m_pd.hDevMode == nullptr || out == nullptr || ::GlobalSize(m_pd.hDevMode) < sizeof(DEVMODE))
        return FALSE;
    const void* mode = ::GlobalLock(m_pd.hDevMode);
    if (mode == nullptr)
        return FALSE;
    std::memcpy(out, mode, sizeof(DEVMODE));
    ::GlobalUnlock(m_pd.hDevMode);
    return TRUE;
}

int CPrintDialog::GetCopies() const
{
    // With PD_USEDEVMODECOPIES the count travels in the device mode.
    DEVMODE mode{};
    if ((m_pd.Flags & PD_USEDEVMODECOPIES) && GetDevMode(&mode) && (mode.dmFields & DM_COPIES))
        return mode.dmCopies;
    return m_pd.nCopies;
}

HDC CPrintDialog::CreatePrinterDC()
{
    if (m_pd.hDC != nullptr) {
        HDC dc = m_pd.hDC;
        // Ownership passes to the caller, so the destructor leaves this context alone; a second
        // call opens a new one by device name.
        m_pd.hDC = nullptr;
        return dc;
    }
    CString device = GetDeviceName();
    DEVMODE mode{};
    bool haveMode = GetDevMode(&mode) != FALSE;
    for (const vl::platform::PrinterDevice& p : vl::platform::PrinterDevices())
        if (p.device == device.c_str())
            return vl::platform::CreatePrinterDC(p, haveMode ? &mode : nullptr, false);
    return nullptr;
}
