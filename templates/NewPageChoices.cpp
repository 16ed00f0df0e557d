/*
 * Sends the two new-page questions to the real dialogs, or to the test table's functions where
 * those are set; the table is copied, so the caller's may go away.
 */
#include "templates/NewPageChoices.h"

#include "templates/TemplateContent.h"
#include "templates/TemplateLibrary.h"

namespace {
NewPageDialogs g_testDialogs;
} // namespace

void SetNewPageDialogsForTests(const NewPageDialogs* dialogs) { g_testDialogs = dialogs ? *dialogs : NewPageDialogs{}; }

int ChooseTemplateForNewPage(std::string* path, int32_t* blank)
{
    if (g_testDialogs.chooseTemplate != nullptr)
        return g_testDialogs.chooseTemplate(path, blank);
    return ChooseTemplateFromLibrary(path, blank);
}

int RunNewPageOptionsDialog()
{
    if (g_testDialogs.pageOptions != nullptr)
        return g_testDialogs.pageOptions();
    return RunNewPageOptions();
}
