/*
 * Keeps one table of function pointers for the whole process and sends the panel pages' requests
 * through it. Each wrapper tests its own pointer when called, so the table may be partly filled: a
 * command without a pointer is dropped, and a getter without one returns an empty string.
 */
#include "panel/PanelPageCalls.h"

namespace {

PanelPageCalls& Calls()
{
    // Built on first use, so a call made during another file's static initialisation still finds
    // it.
    static PanelPageCalls calls;
    return calls;
}

} // namespace

// Replaces all entries at once: a pointer left null in `calls` drops the one installed before.
void SetPanelPageCalls(const PanelPageCalls& calls) { Calls() = calls; }

const PanelPageCalls& GetPanelPageCalls() { return Calls(); }

void OpenPanelFileByKind(const char* path, int kind)
{
    if (Calls().openFileByKind != nullptr)
        Calls().openFileByKind(path, kind);
}

void RunOpenCollectionCommand()
{
    if (Calls().openCollection != nullptr)
        Calls().openCollection();
}

void RunNewCollectionCommand()
{
    if (Calls().newCollection != nullptr)
        Calls().newCollection();
}

void AcquireFromPanelDevice(int pluginFlag, const char* deviceName)
{
    if (Calls().acquireFromDevice != nullptr)
        Calls().acquireFromDevice(pluginFlag, deviceName);
}

std::string GetPanelTwainDeviceName()
{
    return Calls().getTwainDeviceName != nullptr ? Calls().getTwainDeviceName() : std::string();
}

void SetPanelTwainDeviceName(const std::string& name)
{
    if (Calls().setTwainDeviceName != nullptr)
        Calls().setTwainDeviceName(name);
}

std::string GetPanelWorkingFolder()
{
    return Calls().getWorkingFolder != nullptr ? Calls().getWorkingFolder() : std::string();
}

void SetPanelWorkingFolder(const char* path)
{
    if (Calls().setWorkingFolder != nullptr)
        Calls().setWorkingFolder(path);
}

void SetPanelPictureDiskFolder(const char* folder)
{
    if (Calls().setPictureDiskFolder != nullptr)
        Calls().setPictureDiskFolder(folder);
}
