#include "tools/ToolRegistry.h"

namespace {

ToolRegistry* g_registry = nullptr;

} // namespace

ToolRegistry::ToolRegistry() { g_registry = this; }

ToolRegistry::~ToolRegistry()
{
    if (g_registry == this)
        g_registry = nullptr;
}

ToolRegistry* GetToolRegistry() { return g_registry; }
