/*
 * Keeps full paths newest first in m_arrNames, copies them to and from numbered entries in the
 * application's settings, and turns them into menu items. Add and Remove change the memory copy
 * alone, so a change reaches the settings when WriteList runs, and ReadList discards whatever is
 * in memory before loading. UpdateMenu asks GetDisplayName for each item's text and keeps the
 * placeholder's text in m_strOriginal for the times when the list is empty.
 */
#include "platform/framework/RecentFileList.h"

#include "platform/framework/CmdTarget.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/Menu.h"

#include <algorithm>
#include <string>

CRecentFileList::CRecentFileList(UINT start, LPCSTR section, LPCSTR entryFormat, int size, int maxDisplayLength)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(entryFormat), m_nSize(std::max(size, 0)),
      m_nMaxDisplayLength(maxDisplayLength)
{
}

void CRecentFileList::Add(LPCSTR path)
{
    // A list of size 0 stores nothing.
    if (path == nullptr || *path == '\0' || m_nSize == 0)
        return;
    CString full(vl::platform::AbsolutePath(path));
    // Erasing the same path before inserting it keeps the names unique: adding C to A, B, C gives
    // C, A, B. The comparison is byte for byte, so names that differ in case count as different
    // files.
    m_arrNames.erase(std::remove(m_arrNames.begin(), m_arrNames.end(), full), m_arrNames.end());
    m_arrNames.insert(m_arrNames.begin(), full);
    // The insertion can leave one name too many; the cut drops the oldest.
    if (static_cast<int>(m_arrNames.size()) > m_nSize)
        m_arrNames.resize(static_cast<size_t>(m_nSize));
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetSize())
        m_arrNames.erase(m_arrNames.begin() + index);
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    m_arrNames.clear();
    if (app == nullptr)
        return;
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        CString name = app->GetProfileString(m_strSectionName, entry);
        // Empty entries are skipped and the gap closes: with entries 1 and 3 filled, the names get
        // indexes 0 and 1.
        if (!name.IsEmpty())
            m_arrNames.push_back(name);
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    // Goes through all m_nSize slots, not just the filled ones, so that entries left from a longer
    // list do not keep their old names.
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        if (i < GetSize())
            app->WriteProfileString(m_strSectionName, entry, m_arrNames[static_cast<size_t>(i)]);
        else
            app->WriteProfileString(m_strSectionName, entry, nullptr);
    }
}

BOOL CRecentFileList::GetDisplayName(CString& name, int index, LPCSTR currentFolder, BOOL atLeastName) const
{
    if (index < 0 || index >= GetSize())
        return FALSE;
    const std::string& path = m_arrNames[static_cast<size_t>(index)].str();
    // The folder part keeps its slash: "/a/b.txt" splits into "/a/" and "b.txt". A path without a
    // slash is all file name.
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string shown = path;
    if (currentFolder != nullptr && *currentFolder != '\0' && folder == currentFolder)
        shown = file;
    // A limit of 0 or less means no shortening. With a limit of 20, "/home/user/docs/a.txt" (21
    // bytes) has the tail "/.../a.txt" (10), which leaves room for 10; "/home" takes 5, giving
    // "/home/.../a.txt". If the first folder does not fit, the bare name is used even when it
    // exceeds the limit, or an empty text when atLeastName is FALSE.
    if (m_nMaxDisplayLength > 0 && static_cast<int>(shown.size()) > m_nMaxDisplayLength) {
        // Keep the file name and as much of the start of the path as fits.
        std::string tail = "/.../" + file;
        int room = m_nMaxDisplayLength - static_cast<int>(tail.size());
        size_t firstSlash = path.find('/', 1);
        if (room > 0 && firstSlash != std::string::npos && static_cast<int>(firstSlash) <= room)
            shown = path.substr(0, firstSlash) + tail;
        else
            shown = atLeastName ? file : std::string();
    }
    name = CString(shown);
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* cmdUI)
{
    HMENU menu = cmdUI->m_pMenu;
    // The placeholder's text is read before the first rebuild deletes that item, and kept for
    // later updates.
    if (m_strOriginal.IsEmpty() && menu != nullptr) {
        char buffer[256];
        int n = ::GetMenuString(menu, cmdUI->m_nIndex, buffer, sizeof buffer, MF_BYPOSITION);
        m_strOriginal = CString(buffer, n > 0 ? n : 0);
    }
    if (m_arrNames.empty()) {
        // The placeholder item stays, greyed.
        if (!m_strOriginal.IsEmpty())
            cmdUI->SetText(m_strOriginal);
        cmdUI->Enable(FALSE);
        return;
    }
    if (menu == nullptr)
        return;
    // The old entries go (by command), then one item per name takes their
    // place, numbered from 1.
    for (int i = 0; i < m_nSize; ++i)
        ::DeleteMenu(menu, cmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
    // A file in the working folder is named without its folder.
    std::string workingFolder(::GetCurrentDirectory(0, nullptr), '\0');
    // The first call gave the size with the terminator, this one returns the length without it, so
    // success means a length above 0 and below the size.
    const DWORD folderLength =
        ::GetCurrentDirectory(static_cast<DWORD>(workingFolder.size()), workingFolder.data());
    const char* currentFolder = folderLength > 0 && folderLength < workingFolder.size() ? workingFolder.c_str() : nullptr;
    for (int i = 0; i < GetSize(); ++i) {
        CString display;
        if (!GetDisplayName(display, i, currentFolder))
            break;
        // A single ampersand in a menu text marks the access key; doubled, it shows as itself.
        display.Replace("&", "&&");
        CString text;
        // The access key is the last digit of the number: the tenth item gets 0 and the eleventh
        // gets 1 again.
        text.Format("&%d %s", (i + 1) % 10, display.c_str());
        ::InsertMenu(menu, cmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION, cmdUI->m_nID++, text);
    }
    // Point at the last item added; the caller moves past it.
    cmdUI->m_nIndex--;
    // Deleting and inserting changed the number of items, so the count the caller holds is
    // renewed.
    cmdUI->m_nIndexMax = static_cast<UINT>(std::max(::GetMenuItemCount(menu), 0));
    cmdUI->m_bEnableChanged = TRUE;
}
