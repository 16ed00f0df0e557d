/*
 * Holds the two module handles the framework uses and supplies its prompt texts, taking a string
 * resource first and the built-in English text second.
 */
#include "platform/framework/Module.h"

namespace {
HINSTANCE g_resource = nullptr;
HINSTANCE g_instance = nullptr;
} // namespace

// Setting the resource handle back to null makes the program's own module the source again.
HINSTANCE AfxGetResourceHandle() { return g_resource != nullptr ? g_resource : g_instance; }
void AfxSetResourceHandle(HINSTANCE module) { g_resource = module; }
HINSTANCE AfxGetInstanceHandle() { return g_instance; }
void AfxSetInstanceHandle(HINSTANCE module) { g_instance = module; }

#include "platform/framework/String.h"
#include "platform/win/Resources.h"

CString AfxFrameworkString(UINT id, const char* arg1)
{
    CString text;
    if (!text.LoadString(id)) {
        switch (id) {
        case AFX_IDP_ASK_TO_SAVE: text = "Save changes to %1?"; break;
        case AFX_IDP_FAILED_TO_OPEN_DOC: text = "Failed to open document."; break;
        case AFX_IDP_FAILED_TO_SAVE_DOC: text = "Failed to save document."; break;
        case AFX_IDS_UNTITLED: text = "Untitled"; break;
        case AFX_IDP_INVALID_FILENAME: text = "Invalid filename."; break;
        case AFX_IDP_FILE_NOT_FOUND: text = "%1\nFile not found."; break;
        default: break;
        }
    }
    // Runs after either source, so a replaced text may use %1 too: "Save changes to %1?" with
    // "a.txt" gives "Save changes to a.txt?".
    if (arg1 != nullptr)
        text.Replace("%1", arg1);
    return text;
}
