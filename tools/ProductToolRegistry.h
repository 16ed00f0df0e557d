// The product's tool registry: made once at start-up, it becomes the
// program's registry and fills itself with the product's tools.
#pragma once

#include "tools/ToolRegistry.h"

class ProductToolRegistry : public ToolRegistry {
public:
    ProductToolRegistry() = default;

    // Makes every tool the product offers and adds it; answers 1. The
    // tools themselves (painting, selection, shapes) join here as they are
    // built; until then the registry starts empty.
    int PopulateToolRegistry() override;
};
