/*
 * Keeps a table of clients by id, through which the calls share each client's last error.
 * DdeInitialize must come first: without its entry a string handle is refused and a failed connect
 * leaves no error to read. String handles live outside the table, so DdeUninitialize does not free
 * them.
 */
#include "platform/win/Dde.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

struct DdeStringHandle {
    std::string text;
};

namespace {

struct DdeClient {
    PFNCALLBACK callback = nullptr;
    UINT lastError = DMLERR_NO_ERROR;
};

std::map<DWORD, DdeClient>& Clients()
{
    static std::map<DWORD, DdeClient> clients;
    return clients;
}

// Counts up from 1 and is not wound back when a client leaves, so an old id does not reach a newer
// client.
DWORD g_nextInstance = 1;

} // namespace

UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD, DWORD)
{
    if (instance == nullptr)
        return DMLERR_INVALIDPARAMETER;
    *instance = g_nextInstance++;
    Clients()[*instance] = DdeClient{callback, DMLERR_NO_ERROR};
    return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD instance) { return Clients().erase(instance) != 0 ? TRUE : FALSE; }

HSZ DdeCreateStringHandle(DWORD instance, LPCSTR text, int)
{
    if (Clients().count(instance) == 0)
        return nullptr;
    return new DdeStringHandle{text != nullptr ? text : ""};
}

BOOL DdeFreeStringHandle(DWORD, HSZ text)
{
    delete text;
    return TRUE;
}

HCONV DdeConnect(DWORD instance, HSZ, HSZ, void*)
{
    auto it = Clients().find(instance);
    if (it != Clients().end())
        it->second.lastError = DMLERR_NO_CONV_ESTABLISHED;
    return nullptr;
}

BOOL DdeDisconnect(HCONV conversation) { return conversation != nullptr ? TRUE : FALSE; }

HDDEDATA DdeClientTransaction(const BYTE*, DWORD, HCONV, HSZ, UINT, UINT, DWORD, DWORD* result)
{
    if (result != nullptr)
        *result = 0;
    return nullptr;
}

UINT DdeGetLastError(DWORD instance)
{
    auto it = Clients().find(instance);
    if (it == Clients().end())
        return DMLERR_INVALIDPARAMETER;
    const UINT error = it->second.lastError;
    // Reading clears the error: after a failed connect the first call answers 0x400A, the next 0.
    it->second.lastError = DMLERR_NO_ERROR;
    return error;
}

void OutputDebugString(LPCSTR text)
{
    if (text != nullptr && std::getenv("VELLUNA_DEBUG") != nullptr)
        std::fputs(text, stderr);
}
