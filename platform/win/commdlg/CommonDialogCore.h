// What the common dialogs share: the extended error, templates built in
// code, the modal run with a keyboard interface that reaches into a child
// template, small text helpers and the hook calls.
#pragma once

#include "platform/win/CommonDialogs.h"

#include <functional>
#include <string>

namespace vl::platform::commdlg {

void SetExtendedError(DWORD error);

// Builds a dialog template in dialog units.
class TemplateBuilder {
public:
    TemplateBuilder(const char* caption, int cx, int cy, DWORD style);
    void Add(const char* className, int id, const char* text, DWORD style, int x, int y, int cx, int cy);
    void Static(int id, const char* text, int x, int y, int cx, int cy);
    void Button(int id, const char* text, DWORD style, int x, int y, int cx, int cy);
    DialogTemplate& Template() { return t_; }

private:
    DialogTemplate t_;
};

// The template named by a caller (module and name or MAKEINTRESOURCE id);
// false with CDERR_FINDRESFAILURE / CDERR_NOHINSTANCE set when it is missing.
bool LoadCallerTemplate(HINSTANCE instance, LPCSTR name, DialogTemplate* out);

// Runs a dialog modally over the owner's top-level window, which is disabled
// meanwhile. `done` is set by the dialog procedure when the dialog has to end.
// `keys` sees each message of the loop first (true: handled). Answers false
// when the dialog could not be made or its loop gave up.
bool RunCommonDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                     const bool* done, const std::function<bool(MSG&)>& keys = {});

// Tab, Shift+Tab and Enter through a dialog with child dialogs inside
// (a child template): true when the key was handled.
bool NestedDialogKey(HWND dialog, MSG& msg);

// Centres a dialog that changed its size over its owner (or the screen) and
// keeps it on the screen.
void PlaceOnScreen(HWND dialog);

std::string WindowText(HWND hwnd);
std::string ItemText(HWND dialog, int id);
// Copies text with its zero into a buffer of `size` bytes; answers the size
// needed (length + 1), copying nothing when it does not fit.
LRESULT CopyOut(const std::string& text, WPARAM size, LPARAM buffer);

// Calls a UINT_PTR hook as a dialog answer.
inline INT_PTR CallHook(LPOFNHOOKPROC hook, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return hook != nullptr ? static_cast<INT_PTR>(hook(hwnd, msg, wParam, lParam)) : 0;
}

// The standard message of the dialogs: a box with the dialog's title.
int Ask(HWND dialog, const std::string& text, UINT type);

// Case-insensitive match of a name against one pattern with * and ?;
// "*.*" matches every name, also names without a dot.
bool MatchPattern(const std::string& name, const std::string& pattern);
// Any of the patterns of a list separated by ';'.
bool MatchPatternList(const std::string& name, const std::string& patterns);

bool FolderExists(const std::string& path);
bool FileExists(const std::string& path);
// "/a/b" for "/a/b/" (the root stays "/").
std::string WithoutSlash(std::string path);
std::string JoinPath(const std::string& folder, const std::string& name);
std::string ParentFolder(const std::string& folder);

} // namespace vl::platform::commdlg
