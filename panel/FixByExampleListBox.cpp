/*
 * Keeps two fixed tables of effects and runs the list that picks from them. The page's face
 * decides which table supplies the labels and icons, so a row's position in the list is its index
 * in that table. A release on the pressed row goes through OnLButtonUp to ChooseEntry, which turns
 * the position back into a label string, looks up the entry and hands its effect to the page. The
 * page given at construction is used, or else the open one; without a page a choice does nothing.
 */
#include "panel/FixByExampleListBox.h"

#include <memory>

#include "formats/MediaEntryFactory.h"
#include "model/ImagingAppServices.h"
#include "model/MediaFile.h"
#include "operations/editdialog/EditDialog.h"
#include "panel/FixByExamplePage.h"

namespace {

// The label strings must run without gaps from kFirstAdjustmentLabel in row order, since
// ChooseEntry computes the label from the row: row 2 gives 650 + 2 = 652, which is effect 1.
constexpr FixByExampleEntry kAdjustmentEntries[kAdjustmentEntryCount] = {
    {650, "bright", 44, 33199, 0},
    {651, "richness", 0, 33199, 0},
    {652, "color", 1, 33202, 0},
    {653, "sharpen", 6, 32818, 0},
};

// The same holds here from kFirstEffectLabel. Rows 4 and 5 share effect 27 and command 33197;
// their texture strings tell them apart.
constexpr FixByExampleEntry kEffectEntries[kEffectEntryCount] = {
    {654, "squish", 34, 33187, 0},
    {655, "stretch", 38, 33193, 0},
    {656, "zigzag", 11, 33188, 0},
    {657, "oilpnt", 36, 33189, 0},
    {658, "waterclr", 27, 33197, kWatercolourTextureString},
    {659, "puzzle", 27, 33197, kPuzzleTextureString},
    {660, "edges", 13, 33196, 0},
    {661, "glass", 43, 33179, 0},
    {662, "emboss", 8, 33191, 0},
    {663, "motion", 40, 33195, 0},
    {664, "soften", 5, 33178, 0},
    {665, "hideid", 9, 33204, 0},
    {666, "fracture", 42, 33198, 0},
    {667, "paptex", 45, 0, 0},
    {668, "mantex", 46, 0, 0},
    {669, "nattex", 47, 0, 0},
};

// The folder the texture pictures come from: the one the edit dialog's
// chooser last used, else the program's textures folder.
std::string TextureFolder()
{
    if (!EditDialogTextureFolder().empty())
        return EditDialogTextureFolder();
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->GetTexturesFolder() : std::string();
}

} // namespace

const FixByExampleEntry* FixByExampleEntries(bool adjustments, int* count)
{
    if (count != nullptr)
        *count = adjustments ? kAdjustmentEntryCount : kEffectEntryCount;
    return adjustments ? kAdjustmentEntries : kEffectEntries;
}

const FixByExampleEntry* FindFixByExampleEntry(uint16_t labelString)
{
    for (const FixByExampleEntry& e : kAdjustmentEntries)
        if (e.labelString == labelString)
            return &e;
    for (const FixByExampleEntry& e : kEffectEntries)
        if (e.labelString == labelString)
            return &e;
    return nullptr;
}

CFixByExampleListBox::CFixByExampleListBox(FixByExamplePage* page) : page_(page)
{
    pressedItem_ = -1;
    hoverItem_ = -1;
    drawBitmaps_ = true;
}

bool CFixByExampleListBox::Adjustments() const
{
    const FixByExamplePage* page = page_ != nullptr ? page_ : GetOpenFixByExamplePage();
    return page != nullptr && page->face == 0;
}

void CFixByExampleListBox::FillLabels()
{
    // A fresh vector on each call, so that a refill does not append to the labels of the fill
    // before.
    labels_ = std::make_unique<std::vector<std::string>>();
    labels_->reserve(10);
    int count = 0;
    const FixByExampleEntry* entries = FixByExampleEntries(Adjustments(), &count);
    for (int i = 0; i < count; ++i)
        labels_->push_back(PanelString(entries[i].labelString).c_str());
}

void CFixByExampleListBox::FillIconNames()
{
    if (iconNames_ == nullptr)
        iconNames_ = std::make_unique<std::vector<std::string>>();
    int count = 0;
    const FixByExampleEntry* entries = FixByExampleEntries(Adjustments(), &count);
    for (int i = 0; i < count; ++i)
        iconNames_->push_back(entries[i].iconName);
}

void CFixByExampleListBox::RefillPanelListBox()
{
    SendMessage(LB_RESETCONTENT);
    ClearMarks();
    FillLabels();
    if (labels_ != nullptr)
        for (const std::string& text : *labels_)
            AddString(text.c_str());
    // Only marks the first row as pressed; ChooseEntry is not called, so the page's panel does not
    // change.
    pressedItem_ = 0;
    UpdateScroller();
}

void CFixByExampleListBox::OnLButtonUp(UINT flags, CPoint point)
{
    CRemoteControlListBox::OnLButtonUp(flags, point);
    const int chosen = GetCurSel();
    // GetCurSel gives -1 when nothing is selected, and pressedItem_ starts at -1 too, so equality
    // alone would let an empty choice through.
    if (chosen < 0 || chosen != pressedItem_)
        return;
    ChooseEntry(static_cast<int16_t>(chosen));
}

void CFixByExampleListBox::ChooseEntry(int16_t position)
{
    FixByExamplePage* page = page_ != nullptr ? page_ : GetOpenFixByExamplePage();
    if (page == nullptr)
        return;
    const uint16_t label =
        static_cast<uint16_t>(position + (Adjustments() ? kFirstAdjustmentLabel : kFirstEffectLabel));
    const FixByExampleEntry* entry = FindFixByExampleEntry(label);
    if (entry == nullptr)
        return;
    if (entry->textureString != 0) {
        // The entry's own texture picture replaces the current one; without
        // a usable file the page stays as it is.
        const std::string path = TextureFolder() + PanelString(entry->textureString).c_str();
        std::unique_ptr<MediaFile> picture(CreateMediaEntryForPath(path.c_str()));
        if (picture == nullptr)
            return;
        // Set before the panel is shown, because ShowFixByExamplePanel reads the path while it
        // builds the panel; a path set afterwards would only take effect at the next request.
        page->SetTexturePicture(picture->GetPathText() != nullptr ? picture->GetPathText() : path);
    }
    page->ShowFixByExamplePanel(entry->effectId, 1);
}
