/*
 * Drives the enhancement page of the side panel: a release on a list entry becomes a mode, Show
 * records it, and Run either opens the tool area or carries out an enhancement on the active image
 * and comes back to the tools. The tool area is a child view whose grid and option page are built
 * and dropped as modes and tools change. Tool choices, colours and slider values pass through the
 * controller to its current tool, and old slider values must be handed over before that tool is
 * replaced. The controller and its views point at one another, so each side clears its pointer
 * when the other goes.
 */
#include "panel/EnhancePageController.h"

#include <cstring>
#include <new>

#include "imagedoc/FixByExampleCalls.h"
#include "imagedoc/ImageViewCore.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "model/ToolRepaint.h"
#include "model/TextObjectLayer.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "panel/DeviceCorrectionPage.h"
#include "panel/FiveStateButton.h"
#include "panel/PanelShellCalls.h"
#include "panel/ToolGridPane.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/DibResources.h"
#include "services/HelpContext.h"
#include "services/Status.h"
#include "tools/ColorPicker.h"
#include "tools/CurrentColors.h"
#include "tools/EditingTool.h"
#include "tools/TextLayer.h"
#include "tools/ToolOptionAccess.h"
#include "tools/ToolRegistry.h"
#include "tools/ToolTypeOptions.h"

namespace {

// Entry i carries label kFirstEnhanceLabel + i and chooses mode kEnhanceAutoAdjust + i, so labels,
// modes and this count have to change together.
constexpr int kListEntries = 5;
constexpr int16_t kToolsEntry = 4;
constexpr RECT kListPlace = {24, 80, 24 + 128, 80 + 65};

// Help contexts while the enhancement pages are up.
constexpr int32_t kDeviceCorrectionHelp = 1653;
constexpr int32_t kFixAdjustmentsHelp = 55568;
constexpr int32_t kFixEffectsHelp = 55569;
// The command ids of the fix-by-example pages' two faces.
constexpr int kFixAdjustmentsCommand = 33354;
constexpr int kFixEffectsCommand = 33187;
// Flags of the automatic adjustment's run: a progress window and the two
// bits the panel's runs add.
constexpr uint16_t kAutoAdjustRunFlags = 0x0001 | 0x0080 | 0x0200;

// Slider controls of the option pages.
constexpr int32_t kSizeOrFeatherControl = 1117;
constexpr int32_t kStrengthControl = 1096;
constexpr int32_t kOpacityControl = 1103;
constexpr int32_t kToleranceControl = 1142;
constexpr int32_t kMagicWandTool = 8197;
constexpr int32_t kColourFillTool = 0x3001;
// Shared by OnControlValue and GetControlValue, so that the colour fill's slider reads back the
// same tolerance it writes.
constexpr int kColourFillToleranceType = 13;

// The owner is taken to be a ViewCoreBase; the dynamic_cast then answers null for a view of
// another kind, so callers must test the result.
ImageViewCore* OperationTarget(ImageWindowRecord* window)
{
    if (window == nullptr || window->owner == nullptr)
        return nullptr;
    return dynamic_cast<ImageViewCore*>(static_cast<ViewCoreBase*>(window->owner));
}

// What the colour picker handed back, for PickToolColor.
struct PickedColour {
    uint8_t rgb[4] = {};
    bool picked = false;
};

// The picker's callback has no argument for a caller's object, so the result travels through this
// one static record. It serves one pick at a time and must be reset before each.
PickedColour& Picked()
{
    static PickedColour picked;
    return picked;
}

// Reads four bytes from rgb. A null colour leaves picked false, which PickToolColor takes as no
// choice made.
void StorePickedColour(const uint8_t* rgb, const uint8_t*)
{
    if (rgb == nullptr)
        return;
    std::memcpy(Picked().rgb, rgb, 4);
    Picked().picked = true;
}

// Takes over the scope made with new. RunEnhancement calls it before ReturnToTools, so the page's
// help context is gone when the tools come back.
void RemoveHelpContext(HelpContextScope* scope)
{
    delete scope;
    PopHelpContext();
}

} // namespace

// Several tools share one template, and -1 means the tool has no option page. ShowOptionPage
// compares these results, so a move from 8193 to 8194 (both 1654) keeps the page that stands.
int32_t OptionTemplateForTool(int32_t toolId)
{
    switch (toolId) {
    case 4353:
    case 4609:
    case 7169: return 617;
    case 4608:
    case 4640:
    case 4656:
    case 4720: return 1656;
    case 4672: return 1659;
    case 6913: return 8534;
    case 7170:
    case 7171: return 1184;
    case 8193:
    case 8194: return 1654;
    case 8195:
    case 8196: return 8535;
    case 8197: return 641;
    case 0x3000:
    case 0x3001: return 1651;
    case 0x3100: return 1652;
    case 13057: return 1655;
    default: return -1;
    }
}

// ---- The list ---------------------------------------------------------------------------

CRemoteEnhanceListBox::CRemoteEnhanceListBox(EnhancePageController* page) : page_(page)
{
    // Agrees with the selection Show makes when it first fills the list.
    pressedItem_ = kToolsEntry;
}

// The labels are appended, so NewLabels has to prepare the list before the loop.
void CRemoteEnhanceListBox::FillLabels()
{
    NewLabels();
    for (int i = 0; i < kListEntries; ++i)
        labels_->push_back(PanelString(kFirstEnhanceLabel + static_cast<UINT>(i)).c_str());
}

// The base runs first in either case. For view kinds 5 and 6 the panel cursor is then blocked and
// FALSE is answered, even when the base did begin a hover.
BOOL CRemoteEnhanceListBox::BeginHover()
{
    const BOOL began = CRemoteControlListBox::BeginHover();
    const int kind = PanelActiveViewKind();
    if (page_ != nullptr && (kind == 5 || kind == 6)) {
        page_->BlockPanelCursor();
        return FALSE;
    }
    return began;
}

// Runs whether or not a block was set: without a saved cursor UnblockPanelCursor leaves the shape
// alone and only clears the flag and the lock.
void CRemoteEnhanceListBox::EndHover()
{
    if (page_ != nullptr)
        page_->UnblockPanelCursor();
    CRemoteControlListBox::EndHover();
}

void CRemoteEnhanceListBox::OnMouseMove(UINT flags, CPoint point)
{
    if (PanelAppActive() == 0)
        return;
    // While blocked, the shape is set again on each move and the base never sees the move; the two
    // button handlers drop their messages by the same test.
    if (page_ != nullptr && page_->CursorBlocked()) {
        SetCursorShape(kBlockedPanelCursor);
        return;
    }
    CRemoteControlListBox::OnMouseMove(flags, point);
}

void CRemoteEnhanceListBox::OnLButtonDown(UINT flags, CPoint point)
{
    if (page_ != nullptr && page_->CursorBlocked())
        return;
    CRemoteControlListBox::OnLButtonDown(flags, point);
}

void CRemoteEnhanceListBox::OnLButtonUp(UINT flags, CPoint point)
{
    if (page_ != nullptr && page_->CursorBlocked())
        return;
    CRemoteControlListBox::OnLButtonUp(flags, point);
    // Only a release on the entry pressed chooses it.
    const int chosen = pressedItem_;
    // The pressed entry must be in range and still be the selection after the base handled the
    // release. Pressing entry 1 and ending on entry 2 does nothing; ending on 1 shows
    // kEnhanceAutoAdjust + 1.
    if (page_ != nullptr && chosen >= 0 && chosen < kListEntries && GetCurSel() == chosen)
        page_->Show(kEnhanceAutoAdjust + chosen);
}

// ---- The tool area ------------------------------------------------------------------------------

ToolHostView::ToolHostView(EnhancePageController* page, CVellunaRemoteControl* panel)
    : PanelArtForm(kToolHostTemplate, kToolHostArt, kToolHostDeepArt), page_(page), panel_(panel)
{
}

void ToolHostView::OnLButtonDown(UINT flags, CPoint point) { CWnd::OnLButtonDown(flags, point); }

void ToolHostView::OnDestroy()
{
    // The children go with the window.
    grid_ = nullptr;
    optionPage_ = nullptr;
    optionTemplate_ = -1;
    // The controller must forget this view now, or its later calls would reach a destroyed window.
    if (page_ != nullptr)
        page_->HostGone(this);
    PanelArtForm::OnDestroy();
}

// The pointer is cleared before the window is destroyed, so that a call arriving meanwhile finds
// no page. optionTemplate_ is left to the caller, which has to set it to match.
void ToolHostView::DropOptionPage()
{
    if (optionPage_ != nullptr) {
        ToolOptionPage* page = optionPage_;
        optionPage_ = nullptr;
        page->ShowWindow(SW_HIDE);
        page->DestroyWindow();
    }
}

void ToolHostView::ShowToolGrid(int show)
{
    if (show == 0) {
        if (grid_ == nullptr)
            return;
        MainToolGrid* grid = grid_;
        grid_ = nullptr;
        grid->ShowWindow(SW_HIDE);
        grid->DestroyWindow();
        DropOptionPage();
        // Without this the next tool with the same template would look unchanged to
        // ShowOptionPage, and no page would be made for it.
        optionTemplate_ = -1;
        return;
    }
    if (grid_ != nullptr || m_hWnd == nullptr)
        return;
    auto* grid = new (std::nothrow) MainToolGrid(page_);
    if (grid == nullptr)
        return;
    // The 5 by 5 size only serves the creation; FitToCells gives the grid its real size
    // afterwards.
    const RECT place{kGridOrigin.x, kGridOrigin.y, kGridOrigin.x + 5, kGridOrigin.y + 5};
    if (!grid->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, this, 0))
        return;
    grid_ = grid;
    grid_->FitToCells();
    grid_->ShowWindow(SW_SHOW);
}

void ToolHostView::ShowOptionPage(int32_t toolId)
{
    const int32_t chosen = OptionTemplateForTool(toolId);
    const int32_t old = optionTemplate_;
    optionTemplate_ = chosen;
    // Same template: the page stays and only its controls are built again, for the tool now
    // chosen. With no page standing there is nothing to do.
    if (chosen == old) {
        if (optionPage_ != nullptr)
            optionPage_->BuildControls();
        return;
    }
    DropOptionPage();
    if (chosen == -1 || m_hWnd == nullptr)
        return;
    ToolOptionPage* page = MakeToolOptionPage(chosen, page_, grid_);
    if (page == nullptr)
        return;
    const RECT place{kOptionOrigin.x, kOptionOrigin.y, kOptionOrigin.x + kOptionSize.cx,
                     kOptionOrigin.y + kOptionSize.cy};
    if (!page->Create(nullptr, nullptr, WS_CHILD, place, this, 0))
        return;
    optionPage_ = page;
    optionPage_->ShowWindow(SW_SHOW);
}

void ToolHostView::SelectGridCell(int16_t index)
{
    if (grid_ != nullptr)
        grid_->SelectCell(index);
}

// ---- The page ------------------------------------------------------------------------------------

EnhancePageController::EnhancePageController(CVellunaRemoteControl* panel) : RemotePanelPage(panel), panel_(panel)
{
    // The first Activate shows savedMode_, so a new page opens on the tools and not as a
    // reactivation.
    savedMode_ = kEnhanceTools;
    mode_ = kEnhanceHidden;
    if (panel_ == nullptr || panel_->m_hWnd == nullptr)
        return;
    auto* host = new (std::nothrow) ToolHostView(this, panel_);
    if (host == nullptr)
        return;
    // A failed creation has deleted the view.
    if (host->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, kToolHostRect, panel_, 0)) {
        // Kept only once the window exists; elsewhere a null host_ means there is no tool area,
        // and its steps are skipped.
        host_ = host;
        host_->ShowWindow(SW_SHOWNA);
    }
}

EnhancePageController::~EnhancePageController()
{
    if (listBox_ != nullptr) {
        if (listBox_->m_hWnd != nullptr)
            listBox_->ResetContent();
        delete listBox_;
        listBox_ = nullptr;
    }
    if (host_ != nullptr) {
        ToolHostView* host = host_;
        // Cleared before the window goes, so that a HostGone call during the destruction changes
        // nothing. The view is not deleted here, only its window is destroyed.
        host_ = nullptr;
        host->DetachPage();
        if (host->m_hWnd != nullptr)
            host->DestroyWindow();
    }
    // The lock belongs to the panel and would outlast this page if it were not released here.
    if ((pageFlags_ & kCursorBlocked) != 0)
        SetPanelCursorLock(false);
}

void EnhancePageController::HostGone(ToolHostView* host)
{
    if (host_ == host)
        host_ = nullptr;
}

// The list object is made on the first visible mode and tied to the dialog's control only while it
// has no window, so the filling and first selection happen once per window and not on each call.
void EnhancePageController::Show(int32_t mode)
{
    if (mode != kEnhanceHidden) {
        if (listBox_ == nullptr)
            listBox_ = new (std::nothrow) CRemoteEnhanceListBox(this);
        if (listBox_ != nullptr && listBox_->m_hWnd == nullptr && panel_ != nullptr && panel_->m_hWnd != nullptr &&
            listBox_->SubclassDlgItem(kSharedListItem, panel_)) {
            listBox_->SetWindowPos(nullptr, kListPlace.left, kListPlace.top, kListPlace.right - kListPlace.left,
                                   kListPlace.bottom - kListPlace.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
            listBox_->InitializeList();
            listBox_->SetCurSel(kToolsEntry);
            listBox_->SetTopIndex(listBox_->GetTopIndex());
            listBox_->ShowWindow(SW_SHOWNA);
        }
    } else if (listBox_ != nullptr && listBox_->m_hWnd != nullptr) {
        listBox_->ShowWindow(SW_HIDE);
        listBox_->ResetContent();
    }
    // The mode being left is what Activate restores: hiding from the tools gives saved = tools and
    // mode = hidden. Activate is therefore meant to follow a hiding.
    savedMode_ = mode_;
    mode_ = mode;
    // Both fields must be set by now, because Run reads mode_ and not the argument. An enhancement
    // calls Show again through ReturnToTools before this returns, so mode_ may differ from mode
    // afterwards.
    OnModeChanged(mode);
}

void EnhancePageController::Activate()
{
    // Coming back to an enhancement must not run it a second time. The flag makes Run stop before
    // it changes the tool area or the picture, and it is lifted as soon as Show returns.
    if (savedMode_ != kEnhanceTools)
        pageFlags_ |= kReactivationPass;
    Show(savedMode_);
    pageFlags_ &= static_cast<uint16_t>(~kReactivationPass);
}

void EnhancePageController::OnModeChanged(int32_t) { Run(); }

void EnhancePageController::Run()
{
    if (mode_ != kEnhanceTools && mode_ != kEnhanceHidden && GetActiveImage() == nullptr) {
        const CString question = PanelString(kOpenPictureQuestion);
        if (AfxMessageBox(question.c_str(), MB_YESNO) == IDYES)
            RunFileOpenCommand();
        // Asked again because the user may have declined or opened nothing; without a picture the
        // tool area stays as it was.
        if (GetActiveImage() == nullptr)
            return;
    }
    if (ReactivationPass())
        return;
    // Leaving the tools drops the grid and its option page before an enhancement starts;
    // ReturnToTools has them built anew.
    if (mode_ != kEnhanceTools && host_ != nullptr)
        host_->ShowToolGrid(0);
    if (mode_ == kEnhanceHidden && host_ != nullptr)
        host_->ShowWindow(SW_HIDE);
    if (mode_ < kEnhanceAutoAdjust || mode_ > kEnhanceTools)
        return;
    if (mode_ != kEnhanceTools) {
        RunEnhancement();
        return;
    }
    if (host_ == nullptr)
        return;
    host_->ShowWindow(SW_SHOWNA);
    host_->ShowToolGrid(1);
    // A new grid knows nothing of the earlier choice, so the cell chosen last is selected again.
    host_->SelectGridCell(currentCell_);
}

void EnhancePageController::RunEnhancement()
{
    ImageWindowRecord* window = GetActiveImageWindow();
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    ImageViewCore* target = OperationTarget(window);
    // Palette and grey pictures of 8 bits or fewer are left alone.
    if (image == nullptr || image->depth <= 8 || target == nullptr)
        return;
    switch (mode_) {
    case kEnhanceAutoAdjust: {
        // Two bytes of count, then three tables of 256 bytes, 770 in all. Table k starts at 2 +
        // 256k, that is at 2, 258 and 514.
        uint8_t block[2 + 3 * 256];
        block[0] = 3; // the table count, little-endian
        block[1] = 0;
        for (int k = 0; k < 3; ++k)
            FillIdentityRamp(block + 2 + k * 256, 0, 255);
        ImagingAppServices* services = GetAppServices();
        int second = 0;
        ImageOperation* object = services != nullptr ? services->GetCommandObject(kAutoAdjustCommand, &second) : nullptr;
        bool ran = false;
        if (object != nullptr) {
            object->SetParameters(block);
            // Added to the bits the object already has; the three constants together make 0x0281.
            object->flags = static_cast<uint16_t>(object->flags | kAutoAdjustRunFlags);
            object->destImage = image;
            // This and the record copy must be taken before the run, which may change the record
            // that image points to. The first serves to take back a cancelled run, the second to
            // detect a run without effect.
            const int16_t before = image->planes[0].tmmImage;
            const ImageDescriptorRecord recordBefore = *image;
            const int16_t status = object->RunOnView(target, nullptr);
            // A picture that already spans the whole range comes back as it
            // was: no change to mark and no step to undo.
            ran = status == 0 && !TakeBackRunThatChangedNothing(image, recordBefore);
            // Cancelled part way: the tiles already adjusted go back with the
            // undo version the run saved, and the picture shows as it was.
            if (status == kStatusAlreadyReported) {
                TakeBackCancelledRun(image, before);
                RefreshImageArea(nullptr);
            }
        }
        // This moves mode_ on to the tools and rebuilds the grid, so the outcome is carried past
        // it in a local.
        ReturnToTools();
        // Only an adjustment that ran changed the picture.
        if (ran)
            image->changed = 1;
        return;
    }
    case kEnhanceDeviceCorrection: {
        auto* help = new HelpContextScope(kDeviceCorrectionHelp);
        RunDeviceCorrectionPage(image);
        RemoveHelpContext(help);
        ReturnToTools();
        return;
    }
    case kEnhanceFixAdjustments:
    case kEnhanceFixEffects: {
        // Read once, before ReturnToTools changes mode_, so that help context and command belong
        // to the same face.
        const bool adjustments = mode_ == kEnhanceFixAdjustments;
        // Lives to the end of the case, so it covers the page and the return to the tools as well.
        Ctl3dSuspendScope plainControls;
        auto* help = new HelpContextScope(adjustments ? kFixAdjustmentsHelp : kFixEffectsHelp);
        RunFixByExamplePage(image, adjustments ? kFixAdjustmentsCommand : kFixEffectsCommand);
        RemoveHelpContext(help);
        ReturnToTools();
        return;
    }
    default: return;
    }
}

void EnhancePageController::ReturnToTools()
{
    Show(kEnhanceTools);
    if (listBox_ == nullptr || listBox_->m_hWnd == nullptr)
        return;
    // Show selects the tools entry only when it first fills the list, so after an enhancement the
    // selection has to be moved back here.
    listBox_->SetCurSel(kToolsEntry);
    listBox_->SetTopIndex(listBox_->GetTopIndex());
    listBox_->Invalidate(TRUE);
}

// Taking the focus from a slider makes it deliver its value, which OnControlValue gives to
// currentTool_. Callers must therefore run this before they replace currentTool_, or the old
// tool's value would land in the new one.
void EnhancePageController::HandOverSliderValue()
{
    ToolOptionPage* page = host_ != nullptr ? host_->OptionPage() : nullptr;
    const HWND focus = ::GetFocus();
    if (page == nullptr || page->m_hWnd == nullptr || focus == nullptr)
        return;
    // Only a slider: the page's edit boxes check their text on the focus
    // loss and may answer with a message, which a tool choice must not do.
    if (focus != page->FirstSlider().m_hWnd && focus != page->SecondSlider().m_hWnd)
        return;
    // The grid's cells and the page's buttons choose a tool on the press
    // without taking the focus; otherwise the slider would keep it until
    // its page goes, and hand the value to the tool chosen after it.
    ::SetFocus(host_->m_hWnd);
}

// Changes the tool alone: the grid cell, the option page and the colours stay as they are. An
// unknown id changes nothing.
void EnhancePageController::SelectPanelTool(int32_t toolId)
{
    ToolRegistry* registry = GetToolRegistry();
    EditingTool* tool = registry != nullptr ? registry->FindTool(toolId) : nullptr;
    if (tool == nullptr)
        return;
    HandOverSliderValue();
    registry->SetCurrentTool(tool);
    currentTool_ = tool;
}

void EnhancePageController::SelectToolFromCell(int16_t cellIndex, int32_t toolId)
{
    if (PanelActiveViewKind() != 1)
        return;
    uint8_t foreground[4] = {};
    uint8_t background[4] = {};
    // Copied before the tool changes and given to the new tool after it, so that it starts with
    // the colours that were current at the press.
    std::memcpy(foreground, GetForegroundColor(), 4);
    std::memcpy(background, GetBackgroundColor(), 4);
    ToolRegistry* registry = GetToolRegistry();
    EditingTool* tool = registry != nullptr ? registry->FindTool(toolId) : nullptr;
    if (tool == nullptr)
        return;
    HandOverSliderValue();
    currentTool_ = tool;
    currentCell_ = cellIndex;
    // A text edit under way is finished and the text object deselected while the old tool is still
    // the registry's current one.
    if (ImageWindowRecord* window = GetActiveImageWindow()) {
        CommitTextEdit(window);
        textlayer::DeselectTextObject(window);
    }
    registry->SetCurrentTool(tool);
    tool->SetForegroundColor(foreground);
    tool->SetBackgroundColor(background);
    if (host_ != nullptr)
        host_->ShowOptionPage(toolId);
}

// For a tool that is already the registry's current one or is made so elsewhere: unlike
// SelectToolFromCell it does not set the tool there, touches no text edit and does not test the
// view kind.
void EnhancePageController::FollowToolFromCell(int16_t cellIndex, EditingTool* tool)
{
    if (tool == nullptr)
        return;
    HandOverSliderValue();
    currentTool_ = tool;
    currentCell_ = cellIndex;
    uint8_t foreground[4] = {};
    uint8_t background[4] = {};
    std::memcpy(foreground, GetForegroundColor(), 4);
    std::memcpy(background, GetBackgroundColor(), 4);
    tool->SetForegroundColor(foreground);
    tool->SetBackgroundColor(background);
    if (host_ != nullptr)
        host_->ShowOptionPage(tool->GetToolId());
}

// Size, tip and strength change together or not at all; opacity is kept. No current tool, a tool
// that is no brush and an unknown preset all end at the same test.
void EnhancePageController::ApplyBrushPreset(int32_t presetId)
{
    int16_t size = 0;
    int16_t tip = 0;
    int16_t strength = 0;
    auto* brush = dynamic_cast<BrushToolAccess*>(currentTool_);
    if (brush == nullptr || !LookUpBrushPreset(presetId, &size, &tip, &strength))
        return;
    brush->SetBrushSize(size);
    brush->SetBrushTip(tip);
    brush->SetStrength(strength);
}

COLORREF EnhancePageController::GetCurrentColor(int foreground) const
{
    const BYTE* colour = foreground != 0 ? GetForegroundColor() : GetBackgroundColor();
    return RGB(colour[0], colour[1], colour[2]);
}

void EnhancePageController::PickToolColor(int foreground)
{
    const COLORREF start = GetCurrentColor(foreground);
    uint8_t rgb[4] = {GetRValue(start), GetGValue(start), GetBValue(start), 0};
    // A four-channel picture opens the picker on the CMYK form.
    uint8_t cmyk[4];
    std::memcpy(cmyk, foreground != 0 ? GetForegroundCmyk() : GetBackgroundCmyk(), sizeof cmyk);
    // Clears the last pick; otherwise a cancelled picker would apply the earlier colour again.
    Picked() = PickedColour{};
    // The picker reports through the callback only; the page makes the
    // colour current itself, and only with a tool to take it.
    RunColorPicker(rgb, cmyk, &StorePickedColour, foreground, nullptr);
    if (!Picked().picked)
        return;
    const PickedColour picked = Picked();
    SetToolColor(picked.rgb, foreground);
}

// The tool's own colour and the program's current colour are set as a pair so that they cannot
// drift apart. Only the foreground also recolours text, and the grey follows once the new colour
// is current.
void EnhancePageController::SetToolColor(const uint8_t color[4], int foreground)
{
    if (currentTool_ == nullptr)
        return;
    if (foreground != 0) {
        currentTool_->SetForegroundColor(color);
        SetForegroundColor(color);
        textlayer::SetTextColorFromCurrent(GetActiveImageWindow(), 1);
    } else {
        currentTool_->SetBackgroundColor(color);
        SetBackgroundColor(color);
    }
    SetCurrentGreyFromColor(foreground);
}

// Only the low four bits hold the source; the others are kept. Bits 0x35 with source 2 become 0x30
// | 2 = 0x32. Source 0 selects tool 0x3001, any other source 0x3000.
void EnhancePageController::SetFillSource(int source)
{
    if (PreferencesBlock* prefs = GetPreferences())
        prefs->fillPaintBits = (prefs->fillPaintBits & ~0xFu) | (static_cast<uint32_t>(source) & 0xFu);
    SelectPanelTool(source == 0 ? kColourFillTool : 0x3000);
}

// Without preferences the answer is 0, the same as a stored source of 0.
int EnhancePageController::GetFillSource() const
{
    const PreferencesBlock* prefs = GetPreferences();
    return prefs != nullptr ? static_cast<int>(prefs->fillPaintBits & 0xFu) : 0;
}

void EnhancePageController::BlockPanelCursor()
{
    // A second block keeps the cursor saved by the first.
    if (CursorBlocked()) {
        SetCursorShape(kBlockedPanelCursor);
        return;
    }
    // SetCursorShape answers the shape it replaces, which UnblockPanelCursor puts back.
    savedCursor_ = SetCursorShape(kBlockedPanelCursor);
    pageFlags_ |= kCursorBlocked;
    SetPanelCursorLock(true);
}

void EnhancePageController::UnblockPanelCursor()
{
    // -1 means no shape is saved, so a second release does not set an old cursor again.
    if (savedCursor_ != -1)
        SetCursorShape(savedCursor_);
    savedCursor_ = -1;
    pageFlags_ &= static_cast<uint16_t>(~kCursorBlocked);
    SetPanelCursorLock(false);
}

void EnhancePageController::OnControlValue(int32_t value, int32_t controlId)
{
    if (currentTool_ == nullptr)
        return;
    // The setters take 16 bits, so a slider's range has to stay within them: 70000 would arrive as
    // 4464.
    const auto v = static_cast<int16_t>(value);
    auto* brush = dynamic_cast<BrushToolAccess*>(currentTool_);
    auto* selection = dynamic_cast<SelectionToolAccess*>(currentTool_);
    auto* shape = dynamic_cast<ShapeToolAccess*>(currentTool_);
    switch (controlId) {
    // One control serves three kinds of tool. The first match of brush, selection and shape takes
    // the value, and GetControlValue must test in the same order to read back the same setting.
    case kSizeOrFeatherControl:
        if (brush != nullptr)
            brush->SetBrushSize(v);
        else if (selection != nullptr)
            selection->SetFeather(v);
        else if (shape != nullptr)
            shape->SetLineWidth(v);
        return;
    case kStrengthControl:
        if (brush != nullptr)
            brush->SetStrength(v);
        return;
    case kOpacityControl:
        if (brush != nullptr)
            brush->SetOpacity(v);
        return;
    case kToleranceControl:
        // The wand keeps its tolerance in the tool itself, while the colour fill's goes to the
        // options stored under type 13.
        if (currentTool_->GetToolId() == kMagicWandTool && selection != nullptr)
            selection->SetAllTolerances(v);
        else if (currentTool_->GetToolId() == kColourFillTool)
            SetColorToleranceAll(kColourFillToleranceType, v);
        return;
    default: return;
    }
}

// The reading side of OnControlValue. It answers 0 when there is no tool, the control is unknown
// or the tool lacks the setting.
int16_t EnhancePageController::GetControlValue(int32_t controlId)
{
    if (currentTool_ == nullptr)
        return 0;
    auto* brush = dynamic_cast<BrushToolAccess*>(currentTool_);
    auto* selection = dynamic_cast<SelectionToolAccess*>(currentTool_);
    auto* shape = dynamic_cast<ShapeToolAccess*>(currentTool_);
    switch (controlId) {
    case kSizeOrFeatherControl:
        if (brush != nullptr)
            return brush->GetBrushSize();
        if (selection != nullptr)
            return selection->GetFeather();
        if (shape != nullptr)
            return shape->GetLineWidth();
        return 0;
    case kStrengthControl: return brush != nullptr ? brush->GetStrength() : 0;
    case kOpacityControl: return brush != nullptr ? brush->GetOpacity() : 0;
    case kToleranceControl:
        if (currentTool_->GetToolId() == kMagicWandTool && selection != nullptr)
            return selection->GetTolerance();
        // The colour fill's slider shows the tolerance its fills use (the
        // wand's), not 0 while 32 is at work.
        if (currentTool_->GetToolId() == kColourFillTool) {
            ToolTypeOptionRecord wand{};
            GetToolTypeOptions(&wand, kColourFillToleranceType);
            return wand.words[0];
        }
        return 0;
    default: return 0;
    }
}
