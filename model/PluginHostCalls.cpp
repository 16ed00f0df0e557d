/*
 * Routes plug-in commands through one table of function pointers that starts out filled with
 * do-nothing functions. Installing copies only non-null pointers over that set, so the table holds
 * no null entry and the forwarding functions call through it untested.
 */
#include "model/PluginHostCalls.h"

namespace {

// Leaves *kind unwritten, so a caller may read it only after a non-zero answer.
int NoModuleKind(UINT, int*) { return 0; }
int NoModuleRun(UINT, const PluginCommandContext*) { return 0; }
int NoModuleUpdate(UINT, CCmdUI*, const PluginCommandContext*) { return 0; }
void NoAcquireModule(const char*) {}

const PluginHostCalls kBuiltIn = {NoModuleKind, NoModuleRun, NoModuleUpdate, NoAcquireModule};
PluginHostCalls g_calls = kBuiltIn;

} // namespace

void SetPluginHostCalls(const PluginHostCalls* calls)
{
    // Each install starts again from the built-in set: a table with only run filled puts the other
    // three back to the do-nothing functions, even if an earlier call had replaced them.
    g_calls = kBuiltIn;
    if (calls == nullptr)
        return;
    if (calls->getCommandKind)
        g_calls.getCommandKind = calls->getCommandKind;
    if (calls->run)
        g_calls.run = calls->run;
    if (calls->updateUi)
        g_calls.updateUi = calls->updateUi;
    if (calls->runAcquireByName)
        g_calls.runAcquireByName = calls->runAcquireByName;
}

void RunAcquirePluginByName(const char* name) { g_calls.runAcquireByName(name); }

int GetPluginCommandKind(UINT id, int* kind) { return g_calls.getCommandKind(id, kind); }
int RunPluginCommand(UINT id, const PluginCommandContext* context) { return g_calls.run(id, context); }
int UpdatePluginCommandUi(UINT id, CCmdUI* commandUi, const PluginCommandContext* context)
{
    return g_calls.updateUi(id, commandUi, context);
}
