// The product's tool registry: made once at start-up, it becomes the
// program's registry and fills itself with the product's tools.
#pragma once

#include "tools/ToolRegistry.h"

class ProductToolRegistry : public ToolRegistry {
public:
    ProductToolRegistry() = default;

    // Makes the product's 25 tools and adds them in their fixed order;
    // answers 1.
    int PopulateToolRegistry() override;
};
