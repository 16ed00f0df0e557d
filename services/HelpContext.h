// The program's help-context stack. Dialogs, panels and the edit dialog push
// the context of what the user is looking at while they ask for help, and the
// application's help command reads the top entry.
//
//   ShowHelpForContext(record->helpContext);
//
// which pushes the id, asks the application for help on it and pops it.
#pragma once

#include <cstdint>

#include "services/GlobalArray.h"

// The one stack of the program; the top entry is the last pushed.
GlobalArray& GetHelpContextStack();

// Pushes the id and remembers it. The owner pops it with PopHelpContext once
// the help request has been made.
class HelpContextScope {
public:
    explicit HelpContextScope(int32_t id);
    int32_t Id() const { return id_; }

private:
    int32_t id_;
};

// Removes the top id; nothing when the stack is empty.
void PopHelpContext();

// Asks the application's help for the id while it is the top of the stack
// (the application's help command reads the top), then pops it again.
void ShowHelpForContext(int32_t id);
