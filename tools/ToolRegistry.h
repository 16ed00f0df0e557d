// The program's tool registry: the list of tool objects with the current
// tool and its target view. One registry exists at a time; the application
// makes it at start-up and deletes it at shut-down.
#pragma once

class ToolRegistry {
public:
    // The new registry becomes the program's registry.
    ToolRegistry();
    virtual ~ToolRegistry();
    ToolRegistry(const ToolRegistry&) = delete;
    ToolRegistry& operator=(const ToolRegistry&) = delete;
};

// The program's registry, or null when none exists.
ToolRegistry* GetToolRegistry();
