#include "platform/framework/PrintInfo.h"

#include "platform/win/Memory.h"

CPrintInfo::CPrintInfo() : m_pPD(std::make_unique<CPrintDialog>(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES |
                                                                           PD_NOSELECTION | PD_RETURNDC))
{
}

// The printer blocks the dialog handed out belong to this job; the device
// context goes with the dialog.
CPrintInfo::~CPrintInfo()
{
    if (m_pPD->m_pd.hDevMode != nullptr)
        ::GlobalFree(m_pPD->m_pd.hDevMode);
    if (m_pPD->m_pd.hDevNames != nullptr)
        ::GlobalFree(m_pPD->m_pd.hDevNames);
}
