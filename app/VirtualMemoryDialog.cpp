#include "app/VirtualMemoryDialog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/MessageText.h"
#include "imaging/tmm/SpillFolders.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Drives.h"
#include "platform/win/Files.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/WindowHelpers.h"

namespace {

// Drives, folders and spill files; only the drives and folders are listed.
constexpr UINT kListKinds = DDL_DRIVES | DDL_DIRECTORY | DDL_EXCLUSIVE;
constexpr const char* kSpillPattern = "*.TMP";
// Memory sizes below this many KB are refused, and so are spill files of
// no more than 1023 KB.
constexpr uint32_t kLeastMemoryKB = 512;
constexpr uint32_t kLeastSpillFileKB = 1024;

constexpr int kSecondFolderItems[] = {kVmFolder2List, kVmFolder2Path, kVmSpill2SizeItem, kVmSpill2ReserveItem};

struct VirtualMemoryChoice {
    uint32_t budgetKB = 0;
    std::string folder1;
    std::string folder2;
    uint32_t minimumKB = 0;
    uint32_t maximumKB = 0;
    uint32_t size1KB = 0;
    uint32_t reserve1KB = 0;
    uint32_t size2KB = 0;
    uint32_t reserve2KB = 0;
    bool useSecond = false;
};

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

std::string ItemText(HWND dialog, int id)
{
    char text[MAX_PATH + 1] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

void SetItemNumber(HWND dialog, int id, uint32_t value)
{
    SetDlgItemText(dialog, id, std::to_string(value).c_str());
}

// The folder in the list with its path in the path text; false when it
// cannot be listed (nothing changes then).
bool ListFolder(HWND dialog, const std::string& folder, int listId, int pathId)
{
    std::string spec = WithSlash(folder) + kSpillPattern;
    std::vector<char> buffer(spec.begin(), spec.end());
    buffer.push_back('\0');
    return DlgDirList(dialog, buffer.data(), listId, pathId, kListKinds) != 0;
}

// The root of the file system that holds the folder, or of the nearest
// folder above it that exists; "/" when none does.
std::string DriveRootOf(const std::string& folder)
{
    std::string path = vl::platform::AbsolutePath(folder.empty() ? "." : folder.c_str());
    while (!path.empty()) {
        vl::platform::MountPoint mount;
        if (vl::platform::FindMountPoint(path, &mount))
            return mount.path;
        if (path == "/")
            break;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const size_t cut = path.find_last_of('/');
        path = cut == std::string::npos || cut == 0 ? std::string("/") : path.substr(0, cut);
    }
    return "/";
}

bool SameDrive(const std::string& folder, const std::string& other)
{
    uint64_t a = 0, b = 0;
    return GetSpillFolderDrive(folder, &a) && GetSpillFolderDrive(other, &b) && a == b;
}

// The first removable, fixed or remote drive on another file system than
// the folder's; "" when there is none.
std::string OtherDriveRoot(const std::string& folder)
{
    uint64_t folderDrive = 0;
    const bool known = GetSpillFolderDrive(folder, &folderDrive);
    for (const vl::platform::MountPoint& mount : vl::platform::EnumerateMountPoints()) {
        if (mount.kind != DRIVE_REMOVABLE && mount.kind != DRIVE_FIXED && mount.kind != DRIVE_REMOTE)
            continue;
        uint64_t drive = 0;
        if (!GetSpillFolderDrive(mount.path, &drive))
            continue;
        if (!known || drive != folderDrive)
            return mount.path;
    }
    return std::string();
}

// KB free on the file system of the folder (of the working folder when the
// folder is empty).
uint64_t FolderFreeKB(const std::string& folder)
{
    std::string path = folder;
    if (path.empty()) {
        char current[MAX_PATH + 1] = "";
        GetCurrentDirectory(sizeof current, current);
        path = current;
    }
    return SpillFolderFreeKB(path, 0);
}

bool ReadNumber(HWND dialog, int id, uint32_t* value)
{
    BOOL ok = FALSE;
    *value = GetDlgItemInt(dialog, id, &ok, FALSE);
    return ok != FALSE;
}

void ShowBox(HWND owner, const std::string& text)
{
    MessageBox(owner, text.c_str(), GetApplicationName(), MB_OK);
}

void EnableSecondFolder(HWND dialog, bool enabled)
{
    for (int id : kSecondFolderItems)
        EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE);
}

void InitDialog(HWND dialog, VirtualMemoryChoice& choice)
{
    const PreferencesBlock& prefs = *GetPreferences();
    SetItemNumber(dialog, kVmMinimumMemoryItem, static_cast<uint32_t>(prefs.minSysMemory));
    SetItemNumber(dialog, kVmMaximumMemoryItem, static_cast<uint32_t>(prefs.maxSysMemory));
    if (!ListFolder(dialog, choice.folder1, kVmFolder1List, kVmFolder1Path))
        ListFolder(dialog, DriveRootOf(choice.folder1), kVmFolder1List, kVmFolder1Path);
    SetItemNumber(dialog, kVmSpill1SizeItem, static_cast<uint32_t>(prefs.spillFile1Min));
    SetItemNumber(dialog, kVmSpill1ReserveItem, static_cast<uint32_t>(prefs.spillFile1Reserve));

    const std::string folder1 = ItemText(dialog, kVmFolder1Path);
    const bool second = !choice.folder2.empty() && IsOtherSpillDrive(choice.folder2, folder1);
    const std::string shown = second ? choice.folder2 : OtherDriveRoot(folder1);
    CheckDlgButton(dialog, kVmUseSecondFolderBox, second ? BST_CHECKED : BST_UNCHECKED);
    if (!shown.empty() && ListFolder(dialog, shown, kVmFolder2List, kVmFolder2Path)) {
        SetItemNumber(dialog, kVmSpill2SizeItem, static_cast<uint32_t>(prefs.spillFile2Min));
        SetItemNumber(dialog, kVmSpill2ReserveItem, static_cast<uint32_t>(prefs.spillFile2Reserve));
    } else {
        SetDlgItemText(dialog, kVmFolder2Path, "");
        SetDlgItemText(dialog, kVmSpill2SizeItem, "0");
        SetDlgItemText(dialog, kVmSpill2ReserveItem, "0");
    }
    EnableSecondFolder(dialog, second);
    CenterDialogWindow(dialog);
}

// A drive or folder chosen in a list opens there, unless the second folder
// is in use and the choice lies on the other spill folder's file system.
void OnListChoice(HWND dialog, int listId)
{
    const int pathId = listId == kVmFolder1List ? kVmFolder1Path : kVmFolder2Path;
    const int otherPathId = listId == kVmFolder1List ? kVmFolder2Path : kVmFolder1Path;
    char chosen[MAX_PATH + 1] = "";
    if (!DlgDirSelectEx(dialog, chosen, sizeof chosen, listId))
        return;
    std::string target = chosen;
    if (target.empty() || target[0] != '/')
        target = WithSlash(ItemText(dialog, pathId)) + target;
    target = vl::platform::AbsolutePath(target.c_str());
    if (IsDlgButtonChecked(dialog, kVmUseSecondFolderBox) == BST_CHECKED &&
        SameDrive(target, ItemText(dialog, otherPathId)))
        return;
    ListFolder(dialog, target, listId, pathId);
}

// The preferences keep a spill folder in a field of 126 characters: a
// longer path would be stored cut short, naming another folder (or none),
// and the next start would drop the spill folders the user chose. Such a
// folder is refused with its box while the dialog can still change it; the
// folder the dialog opened with is not stored again, so it always passes.
bool FolderFits(HWND dialog, const std::string& folder, const std::string& opened)
{
    if (folder.size() <= kPreferenceTextSize - 1 || WithSlash(folder) == WithSlash(opened))
        return true;
    ShowBox(dialog, FormatMessageText(LoadMessageText(kVmFolderTooLongString).c_str(), {folder}));
    return false;
}

// OK: the first failing rule shows its box and keeps the dialog open.
bool AcceptChoice(HWND dialog, VirtualMemoryChoice& choice)
{
    uint32_t minimum = 0, maximum = 0;
    const bool numbers = ReadNumber(dialog, kVmMinimumMemoryItem, &minimum) &&
                         ReadNumber(dialog, kVmMaximumMemoryItem, &maximum);
    if (!numbers || minimum < kLeastMemoryKB || maximum < kLeastMemoryKB || minimum > choice.budgetKB ||
        maximum > choice.budgetKB || maximum < minimum) {
        ShowBox(dialog, FormatMessageText(LoadMessageText(kVmMemoryRangeString).c_str(),
                                          {std::to_string(choice.budgetKB)}));
        return false;
    }
    uint32_t size1 = 0, reserve1 = 0;
    if (!ReadNumber(dialog, kVmSpill1SizeItem, &size1) || size1 < kLeastSpillFileKB) {
        ShowBox(dialog, LoadMessageText(kVmSpillSizeString));
        return false;
    }
    const std::string folder1 = ItemText(dialog, kVmFolder1Path);
    const uint64_t free1 = FolderFreeKB(folder1);
    if (!ReadNumber(dialog, kVmSpill1ReserveItem, &reserve1) || free1 < uint64_t{size1} + reserve1) {
        ShowBox(dialog, FormatMessageText(LoadMessageText(kVmFolder1SpaceString).c_str(),
                                          {std::to_string(free1), std::to_string(size1), std::to_string(reserve1)}));
        return false;
    }
    if (!FolderFits(dialog, folder1, choice.folder1))
        return false;
    const bool useSecond = IsDlgButtonChecked(dialog, kVmUseSecondFolderBox) == BST_CHECKED;
    uint32_t size2 = 0, reserve2 = 0;
    const std::string folder2 = ItemText(dialog, kVmFolder2Path);
    if (useSecond && !folder2.empty()) {
        const uint64_t free2 = FolderFreeKB(folder2);
        if (!ReadNumber(dialog, kVmSpill2SizeItem, &size2) || !ReadNumber(dialog, kVmSpill2ReserveItem, &reserve2) ||
            free2 < uint64_t{size2} + reserve2) {
            ShowBox(dialog, FormatMessageText(LoadMessageText(kVmFolder2SpaceString).c_str(),
                                              {std::to_string(free2), std::to_string(size2),
                                               std::to_string(reserve2)}));
            return false;
        }
        if (!FolderFits(dialog, folder2, choice.folder2))
            return false;
    } else if (!useSecond) {
        SetDlgItemText(dialog, kVmFolder2Path, "");
    }
    choice.minimumKB = minimum;
    choice.maximumKB = maximum;
    choice.size1KB = size1;
    choice.reserve1KB = reserve1;
    choice.size2KB = size2;
    choice.reserve2KB = reserve2;
    choice.useSecond = useSecond;
    choice.folder1 = folder1;
    choice.folder2 = ItemText(dialog, kVmFolder2Path);
    return true;
}

INT_PTR VirtualMemoryDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* choice = reinterpret_cast<VirtualMemoryChoice*>(GetWindowLongPtr(dialog, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        InitDialog(dialog, *reinterpret_cast<VirtualMemoryChoice*>(lParam));
        return TRUE;
    }
    if (msg != WM_COMMAND || choice == nullptr)
        return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case kVmFolder1List:
    case kVmFolder2List:
        if (code == LBN_SELCHANGE)
            OnListChoice(dialog, id);
        return TRUE;
    case kVmUseSecondFolderBox:
        if (code == BN_CLICKED)
            EnableSecondFolder(dialog, IsDlgButtonChecked(dialog, kVmUseSecondFolderBox) == BST_CHECKED);
        return TRUE;
    case kVmHelpButton:
        if (CWinApp* app = AfxGetApp())
            app->WinHelp(static_cast<DWORD_PTR>(kVirtualMemoryTemplate), HELP_CONTEXT);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    case IDOK:
        if (AcceptChoice(dialog, *choice))
            EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

// Copies the text into a preference field (126 characters at most, never
// cutting a character in two); true when the field changed.
bool StoreFolder(char (&field)[kPreferenceTextSize], const std::string& text)
{
    size_t length = std::min(text.size(), sizeof field - 1);
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    const std::string cut = text.substr(0, length);
    if (cut == field)
        return false;
    std::memset(field, 0, sizeof field);
    std::memcpy(field, cut.data(), cut.size());
    return true;
}

bool StoreNumber(int32_t& field, uint32_t value)
{
    const int32_t stored = value > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
    if (field == stored)
        return false;
    field = stored;
    return true;
}

} // namespace

int RunVirtualMemoryDialog(AppSettings& settings, uint32_t budgetKB)
{
    PreferencesBlock& prefs = *GetPreferences();
    VirtualMemoryChoice choice;
    choice.budgetKB = budgetKB;
    // A first folder emptied at start (it failed its test) stands for the
    // default spill folder, which is where start-up put the spill file: the
    // dialog shows that folder, and taking it as it is changes nothing.
    const std::string stored1 = prefs.spillFolder1[0] != '\0' ? std::string(prefs.spillFolder1) : DefaultSpillFolder();
    choice.folder1 = stored1;
    choice.folder2 = prefs.spillFolder2;

    // The lists move the layer's working folder as they go; bare names
    // keep opening where they did before the dialog.
    char workingFolder[MAX_PATH + 1] = "";
    GetCurrentDirectory(sizeof workingFolder, workingFolder);
    const INT_PTR result =
        DialogBoxParam(GetEngineResourceInstance(), MAKEINTRESOURCE(kVirtualMemoryTemplate), GetEngineOwnerWindow(),
                       VirtualMemoryDialogProc, reinterpret_cast<LPARAM>(&choice));
    SetCurrentDirectory(workingFolder);
    if (result != 1)
        return result == 0 ? 0 : -1;

    bool changed = WithSlash(choice.folder1) != WithSlash(stored1) && StoreFolder(prefs.spillFolder1, choice.folder1);
    const bool secondTaken =
        choice.useSecond && !choice.folder2.empty() && IsOtherSpillDrive(choice.folder2, choice.folder1);
    if (secondTaken)
        changed = StoreFolder(prefs.spillFolder2, choice.folder2) || changed;
    else if (!choice.useSecond)
        changed = StoreFolder(prefs.spillFolder2, std::string()) || changed;
    changed = StoreNumber(prefs.minSysMemory, choice.minimumKB) || changed;
    changed = StoreNumber(prefs.maxSysMemory, choice.maximumKB) || changed;
    changed = StoreNumber(prefs.spillFile1Min, choice.size1KB) || changed;
    changed = StoreNumber(prefs.spillFile1Reserve, choice.reserve1KB) || changed;
    if (secondTaken) {
        changed = StoreNumber(prefs.spillFile2Min, choice.size2KB) || changed;
        changed = StoreNumber(prefs.spillFile2Reserve, choice.reserve2KB) || changed;
    }
    if (changed) {
        MessageBox(GetEngineOwnerWindow(), LoadMessageText(kVmNextStartString).c_str(), GetApplicationName(), MB_OK);
        settings.WriteVirtualMemorySettings();
    }
    return 1;
}
