// The list of effects on the fix-by-example page: an icon and a label per
// effect, in the manner of every panel list. Choosing an entry shows the
// variation panel of its effect in the page's grid. The list has two faces:
// four adjustments (the page opened on brightness) or sixteen effects.
#pragma once

#include <cstdint>

#include "panel/PanelListBox.h"

class FixByExamplePage;

constexpr UINT kFixByExampleListId = 1652;
constexpr int kAdjustmentEntryCount = 4;
constexpr int kEffectEntryCount = 16;
constexpr uint16_t kFirstAdjustmentLabel = 650;
constexpr uint16_t kFirstEffectLabel = 654;
// The texture pictures of the "waterclr" and "puzzle" entries.
constexpr uint16_t kWatercolourTextureString = 838;
constexpr uint16_t kPuzzleTextureString = 839;

// One entry: its label string, icon, effect id, command id (0: none) and
// the string naming its texture picture (0: none).
struct FixByExampleEntry {
    uint16_t labelString;
    const char* iconName;
    int16_t effectId;
    int32_t commandId;
    uint16_t textureString;
};

// The entries of a face (adjustments when `adjustments`), and their count.
const FixByExampleEntry* FixByExampleEntries(bool adjustments, int* count);
// The entry of a label string; null for strings outside 650 .. 669.
const FixByExampleEntry* FindFixByExampleEntry(uint16_t labelString);

class CFixByExampleListBox : public CRemoteControlListBox {
    VL_RUNTIME_CLASS(CFixByExampleListBox, CRemoteControlListBox)
public:
    explicit CFixByExampleListBox(FixByExamplePage* page = nullptr);

    void FillLabels() override;
    void FillIconNames() override;
    // Empties the list window, fills it again with the face's labels and
    // draws the first entry as chosen.
    void RefillPanelListBox();
    // What a release over the pressed entry does: shows its effect (setting
    // the texture picture first for the texture entries).
    void ChooseEntry(int16_t position);

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    bool Adjustments() const;

    FixByExamplePage* page_;
};
