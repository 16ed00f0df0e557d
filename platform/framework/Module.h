// The modules the framework loads strings, menus and accelerators from.
#pragma once

#include "platform/win/WinTypes.h"

// The module resources come from (the resource library once it is loaded);
// the program's own module until one is set.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
HINSTANCE AfxGetInstanceHandle();
void AfxSetInstanceHandle(HINSTANCE module);

// The framework's own prompts. The resource module may replace a text by a
// string of the same id; otherwise the built-in English text is used.
constexpr UINT AFX_IDP_ASK_TO_SAVE = 0xF103;        // "Save changes to %1?" (61699)
constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 0xF003; // "Failed to open document."
constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 0xF004; // "Failed to save document."
constexpr UINT AFX_IDS_UNTITLED = 0xF005;           // "Untitled"
constexpr UINT AFX_IDP_INVALID_FILENAME = 0xF006;   // "Invalid filename."
constexpr UINT AFX_IDP_FILE_NOT_FOUND = 0xF007;     // "%1\nFile not found."
// The text for `id`; "%1" stands for `arg1` when given.
class CString;
CString AfxFrameworkString(UINT id, const char* arg1 = nullptr);
