// What a view's print hooks share while a document is prepared for printing:
// the print dialog that chooses the printer and the pages, whether it runs
// at all, and the page being printed.
#pragma once

#include "platform/framework/Geometry.h"
#include "platform/framework/PrintDialog.h"

#include <memory>

struct CPrintInfo {
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    // Pages 1..0xFFFF by default; a view that knows its page count narrows
    // the range before the dialog runs.
    void SetMinPage(UINT page) { m_pPD->m_pd.nMinPage = static_cast<WORD>(page); }
    void SetMaxPage(UINT page) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(page); }
    UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
    UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
    UINT GetFromPage() const { return m_pPD->m_pd.nFromPage; }
    UINT GetToPage() const { return m_pPD->m_pd.nToPage; }

    std::unique_ptr<CPrintDialog> m_pPD;
    // Print on the default printer without asking.
    BOOL m_bDirect = FALSE;
    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    // The printable area of the current page, in device units.
    CRect m_rectDraw;
};
