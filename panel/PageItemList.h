// The list of a page's items at the top of the side panel: the panel bar's
// shared list box (1652), bound by the page shown, at (24, 80) and 128 x 65.
// Its items are strings of the resource library; a release on the item
// pressed shows that item's mode, the first item's mode given and the
// others following.
//
//   CPageItemListBox items(page, {820, 821, 822, 823}, 1);
//   items.ShowInPanel(panelBar, 3);   // bound, placed, item 2 chosen
//   items.HideFromPanel();           // hidden, given back to the panel
#pragma once

#include <cstdint>
#include <vector>

#include "panel/PanelListBox.h"

class RemotePanelPage;

class CPageItemListBox : public CRemoteControlListBox {
    VL_RUNTIME_CLASS(CPageItemListBox, CRemoteControlListBox)
public:
    CPageItemListBox(RemotePanelPage* page = nullptr, std::vector<UINT> labels = {}, int32_t firstMode = 0);
    void FillLabels() override;
    // Binds the panel's shared list when it is not bound yet, places it,
    // chooses the item of `mode` and shows it.
    void ShowInPanel(CWnd* panel, int32_t mode);
    // Hides the list and gives it back to the panel's dialog item.
    void HideFromPanel();

protected:
    // A release on the pressed item shows its mode.
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    RemotePanelPage* page_;
    std::vector<UINT> labelIds_;
    int32_t firstMode_;
};
