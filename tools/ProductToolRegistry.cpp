#include "tools/ProductToolRegistry.h"

int ProductToolRegistry::PopulateToolRegistry() { return ToolRegistry::PopulateToolRegistry(); }
