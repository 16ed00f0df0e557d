// The client side of dynamic data exchange, as far as a program asks a
// browser to open an address with it. No program here serves DDE: every
// connection fails with DMLERR_NO_CONV_ESTABLISHED, so callers take their
// path for "no server". Diagnostics go to OutputDebugString.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

using HCONV = struct DdeConversation*;
using HSZ = struct DdeStringHandle*;
using HDDEDATA = struct DdeDataHandle*;
using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT format, HCONV conversation, HSZ text1, HSZ text2, HDDEDATA data,
                                 uintptr_t data1, uintptr_t data2);

constexpr DWORD APPCMD_CLIENTONLY = 0x00000010;
constexpr int CP_WINANSI = 1004;
constexpr UINT DMLERR_NO_ERROR = 0;
constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400A;
constexpr UINT XTYP_DISCONNECT = 0x00C2;
constexpr UINT XTYP_UNREGISTER = 0x80D2;
constexpr UINT XTYP_EXECUTE = 0x4050;
constexpr UINT XTYP_REQUEST = 0x20B0;

// Registers a client; `*instance` receives its id. DMLERR_NO_ERROR.
UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD command, DWORD reserved);
BOOL DdeUninitialize(DWORD instance);
HSZ DdeCreateStringHandle(DWORD instance, LPCSTR text, int codePage);
BOOL DdeFreeStringHandle(DWORD instance, HSZ text);
// Connects to a service and topic (a null service: any); null here, always.
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, void* context);
BOOL DdeDisconnect(HCONV conversation);
// A transaction on a conversation; null (failure) without one.
HDDEDATA DdeClientTransaction(const BYTE* data, DWORD size, HCONV conversation, HSZ item, UINT format, UINT type,
                              DWORD timeoutMs, DWORD* result);
UINT DdeGetLastError(DWORD instance);

// Writes a diagnostic text to standard error when VELLUNA_DEBUG is set.
void OutputDebugString(LPCSTR text);
