// The recent-file list: the last files opened or saved, newest first, kept
// in the application's settings and shown as items of the File menu.
#pragma once

#include "platform/framework/String.h"

#include <vector>

class CCmdUI;

class CRecentFileList {
public:
    // `entryFormat` names the entries ("File%d", numbered from 1) in
    // `section`; the list holds at most `size` names.
    CRecentFileList(UINT start, LPCSTR section, LPCSTR entryFormat, int size, int maxDisplayLength = 0);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return static_cast<int>(m_arrNames.size()); }
    const CString& operator[](int index) const { return m_arrNames.at(static_cast<size_t>(index)); }
    // Puts the path first (made absolute); a name already listed moves up.
    virtual void Add(LPCSTR path);
    virtual void Remove(int index);
    virtual void ReadList();
    virtual void WriteList();
    // The menu text of entry `index`: the file name alone when it lies in
    // `currentFolder`, else the path shortened to the display length.
    virtual BOOL GetDisplayName(CString& name, int index, LPCSTR currentFolder, BOOL atLeastName = TRUE) const;
    // Replaces the menu items from the update's item on by one item per
    // entry ("&1 name", ids start, start + 1, ...); a single greyed item
    // when the list is empty.
    virtual void UpdateMenu(CCmdUI* cmdUI);

    UINT m_nStart;
    CString m_strSectionName;
    CString m_strEntryFormat;
    int m_nSize;
    int m_nMaxDisplayLength;
    CString m_strOriginal; // the text of the placeholder item
    std::vector<CString> m_arrNames;
};
