// The two choices the user makes before a new photo page: the template it is
// made from (or a blank page), and, for a blank page, the page options.
#pragma once

#include <cstdint>
#include <string>

// The template chooser: 1 when the user accepted, with the chosen template
// file in `path`, or `blank` set for a blank page; 0 when cancelled (the
// template library in choose mode).
int ChooseTemplateForNewPage(std::string* path, int32_t* blank);
// The new-page options (size and layout of a blank page): 1 when accepted.
int RunNewPageOptionsDialog();

// Test hook: answers in place of the two dialogs; null members (or a null
// table) give the dialogs back.
struct NewPageDialogs {
    int (*chooseTemplate)(std::string* path, int32_t* blank) = nullptr;
    int (*pageOptions)() = nullptr;
};
void SetNewPageDialogsForTests(const NewPageDialogs* dialogs);
