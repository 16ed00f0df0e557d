#include "acquire/TwainSession.h"

namespace {

TwainIdentity g_identity;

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
