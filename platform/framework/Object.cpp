/*
 * Answers questions about classes at run time by following base links from record to record, and
 * finds records by name in one shared registry.
 */
#include "platform/framework/Object.h"

#include <cstring>
#include <map>
#include <string>

namespace {

// Built on first use, because classes register during static initialisation, when a plain global
// might not exist yet.
std::map<std::string, const CRuntimeClass*>& Registry()
{
    static std::map<std::string, const CRuntimeClass*> classes;
    return classes;
}

} // namespace

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* rc = this; rc != nullptr; rc = rc->m_pBaseClass)
        if (rc == base)
            return TRUE;
    return FALSE;
}

bool CRuntimeClass::Register(const CRuntimeClass* rc)
{
    // A second class of the same name replaces the first.
    Registry()[rc->m_lpszClassName] = rc;
    return true;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className)
{
    if (className == nullptr)
        return nullptr;
    auto it = Registry().find(className);
    return it != Registry().end() ? it->second : nullptr;
}

const CRuntimeClass* CObject::ThisClass()
{
    static const CRuntimeClass record{"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
    return &record;
}
