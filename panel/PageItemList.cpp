/*
 * Binds the panel's shared list to one page and translates between item positions and page modes.
 * ShowInPanel subclasses and places the list if it has no window yet, then chooses the item for a
 * mode; OnLButtonUp goes the other way and asks the page to show the mode of the released item.
 */
#include "panel/PageItemList.h"

#include <utility>

#include "panel/PanelArtForm.h"
#include "panel/RemotePanelPage.h"
#include "panel/VellunaRemoteControl.h"

CPageItemListBox::CPageItemListBox(RemotePanelPage* page, std::vector<UINT> labels, int32_t firstMode)
    : page_(page), labelIds_(std::move(labels)), firstMode_(firstMode)
{
    pressedItem_ = 0;
}

void CPageItemListBox::FillLabels()
{
    NewLabels();
    for (UINT id : labelIds_)
        labels_->push_back(PanelString(id).c_str());
}

void CPageItemListBox::ShowInPanel(CWnd* panel, int32_t mode)
{
    if (m_hWnd == nullptr && panel != nullptr && panel->m_hWnd != nullptr &&
        SubclassDlgItem(kSharedListItem, panel)) {
        SetWindowPos(nullptr, kPanelItemListRect.left, kPanelItemListRect.top,
                     kPanelItemListRect.right - kPanelItemListRect.left,
                     kPanelItemListRect.bottom - kPanelItemListRect.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        InitializeList();
    }
    if (m_hWnd == nullptr)
        return;
    // With a first mode of 1 and four labels, mode 3 gives item 2; mode 5 gives item 4, past the
    // end, and the selection stays as it was.
    const int item = mode - firstMode_;
    if (item >= 0 && static_cast<size_t>(item) < labelIds_.size() && GetCurSel() != item)
        SetCurSel(static_cast<int16_t>(item));
    ShowWindow(SW_SHOWNA);
}

void CPageItemListBox::HideFromPanel()
{
    if (m_hWnd == nullptr)
        return;
    ShowWindow(SW_HIDE);
    ResetContent();
}

void CPageItemListBox::OnLButtonUp(UINT flags, CPoint point)
{
    CRemoteControlListBox::OnLButtonUp(flags, point);
    const int selected = GetCurSel();
    if (page_ == nullptr || selected != PressedItem() || selected < 0 ||
        static_cast<size_t>(selected) >= labelIds_.size())
        return;
    page_->Show(firstMode_ + selected);
}
