#include "acquire/TwainSession.h"

namespace {

TwainIdentity g_identity;
TwainCalls g_twainCalls;

} // namespace

void InitTwainIdentity(HWND mainWindow, const char* applicationTitle)
{
    g_identity.majorVersion = 1;
    g_identity.minorVersion = 0;
    g_identity.language = 13;
    g_identity.country = 1;
    g_identity.protocolMajor = 1;
    g_identity.protocolMinor = 5;
    g_identity.supportedGroups = 3;
    g_identity.manufacturer = "Ornello Labs";
    g_identity.productFamily = applicationTitle != nullptr ? applicationTitle : "";
    g_identity.productName = g_identity.productFamily;
    g_identity.window = mainWindow;
}

const TwainIdentity& GetTwainIdentity() { return g_identity; }

void CloseTwainSession()
{
    // The source manager and a data source are opened by an acquisition and
    // closed again when it ends; at exit nothing of them is left open.
}

int IsTwainInstalled() { return g_twainCalls.isInstalled != nullptr ? g_twainCalls.isInstalled() : 0; }

int IsTwainBusy() { return g_twainCalls.isBusy != nullptr ? g_twainCalls.isBusy() : 0; }

int CountTwainSources() { return g_twainCalls.countSources != nullptr ? g_twainCalls.countSources() : 0; }

void RunTwainAcquire(int flag, const char* sourceName)
{
    if (g_twainCalls.acquire != nullptr)
        g_twainCalls.acquire(flag, sourceName);
}

int TwainProcessMessage(const MSG* message)
{
    if (message == nullptr)
        return 0;
    return g_twainCalls.processMessage != nullptr ? g_twainCalls.processMessage(message) : 0;
}

void SetTwainCallsForTests(const TwainCalls* calls) { g_twainCalls = calls != nullptr ? *calls : TwainCalls{}; }
