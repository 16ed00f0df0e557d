/*
 * Routes a photo-page view's mouse messages and commands to one of two receivers: the page of the
 * current panel, or the text objects on that panel's work image. Nothing about the panel is
 * cached, since each handler looks up the screen view, page and window again through the content.
 * A press taken by the text layer sets a capture flag that sends later moves and the release there
 * too, until the release clears it. Picture drags use a state shared by all views instead: press
 * fills it, moves test the target, release drops. Page calls take points converted by ToPage,
 * while text-layer calls take raw client points.
 */
#include "templates/PhotoPageViewCore.h"

#include <cstdio>
#include <string>

#include "imaging/image/ImageWindows.h"
#include "model/CommandUiState.h"
#include "model/ImagingAppServices.h"
#include "platform/framework/CmdTarget.h"
#include "platform/win/Menu.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"
#include "services/MenuSearch.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateScreenView.h"
#include "tools/CurrentEngineTool.h"
#include "tools/TextEditBox.h"
#include "tools/TextLayer.h"
#include "tools/TextLayerMouse.h"
#include "tools/ViewDispatchCalls.h"

namespace {

// Tool modes of the page.
constexpr int32_t kModeSelect = 3;
constexpr int32_t kModeRectFrame = 4;
constexpr int32_t kModeEllipseFrame = 5;
constexpr int32_t kModeZoomIn = 7;
constexpr int32_t kModeZoomOut = 8;
constexpr int32_t kModePan = 9;
constexpr int32_t kModePictureDrag = 10;
constexpr int32_t kModeText = 11;
constexpr int32_t kModeBalloon = 12;

// One row ties a command id to the tool mode it sets. A row with enabled false is still claimed by
// RunCommand and UpdateCommand, but it sets no mode and its menu item is greyed.
struct ToolCommand {
    UINT id;
    int32_t mode;
    bool enabled;
};
constexpr ToolCommand kToolCommands[] = {
    {kPageToolSelect, kModeSelect, true},        {kPageToolPan, kModePan, true},
    {kPageToolText, kModeText, true},            {kPageToolRectFrame, kModeRectFrame, true},
    {kPageToolEllipseFrame, kModeEllipseFrame, true}, {kPageToolBalloon, kModeBalloon, false},
    {kPageToolTextOff, kModeText, false},        {kPageToolZoomIn, kModeZoomIn, false},
    {kPageToolZoomOut, kModeZoomOut, false},
};

// The first text-font command of any photo-page view takes the style of
// the selected text object as the starting point.
int32_t g_fontStyleTaken = 0;

// Passes on the enabled state alone. Radio and check marks are set by the callers, which must test
// commandUi for null themselves.
void Apply(CommandUiState* state)
{
    if (state == nullptr || state->commandUi == nullptr)
        return;
    state->commandUi->Enable(state->enabled != 0);
}

// Whether a text object of the window's image lies under the client point.
bool IsOverTextObject(ImageWindowRecord* window, ShortPoint point)
{
    if (window == nullptr || window->image == nullptr)
        return false;
    // The mouse mode is global to the imaging code, so it is set only around the text-layer work
    // and put back to 0 before returning.
    SetImageMouseMode(kPageTextMouseMode);
    bool over = false;
    {
        // The inner block releases the layer before SetTextLayerCursor is called below. A layer
        // that could not be had ends the loop at once, leaving the answer false.
        textlayer::LockedLayer layer(window->image, false);
        for (int i = 0; layer && i < layer->Count() && !over; ++i) {
            ShortRect box;
            layer->entries[i].ToWindowRect(window, &box);
            over = box.ContainsPoint(point) != 0;
        }
    }
    // Over an object the text layer shows its own cursor for the point.
    if (over)
        SetTextLayerCursor(window, point);
    SetImageMouseMode(0);
    return over;
}

} // namespace

PhotoPageDragState& GetPhotoPageDragState()
{
    static PhotoPageDragState state;
    return state;
}

// ---- Links -------------------------------------------------------------------------------

PhotoPageScreenView* PhotoPageViewCore::GetCurrentScreenView() const
{
    // The cast yields null when there is no panel view or it is of another type. The window and
    // page getters below pass that null on, so their callers must test for it.
    return content_ != nullptr ? dynamic_cast<PhotoPageScreenView*>(content_->GetCurrentPanelView()) : nullptr;
}

ImageWindowRecord* PhotoPageViewCore::GetCurrentImageWindow() const
{
    PhotoPageScreenView* view = GetCurrentScreenView();
    return view != nullptr ? view->GetWorkWindow() : nullptr;
}

TemplateDatabase* PhotoPageViewCore::GetCurrentDatabase() const
{
    PhotoPageScreenView* view = GetCurrentScreenView();
    return view != nullptr ? view->GetTemplateDatabase() : nullptr;
}

// Without a page the result is 0, which matches no row of kToolCommands, so no tool shows as
// chosen.
int32_t PhotoPageViewCore::ToolMode() const
{
    TemplateDatabase* page = GetCurrentDatabase();
    return page != nullptr ? page->GetToolMode() : 0;
}

// Returns what the text layer's window procedure answers; callers read nonzero as "taken". It is 0
// as well when there is no work window or no procedure is installed.
int16_t PhotoPageViewCore::SendToTextLayer(uint16_t message, ShortPoint point, int16_t mouseMode)
{
    ImageWindowRecord* window = GetCurrentImageWindow();
    const ViewDispatchCalls& calls = GetViewDispatchCalls();
    if (window == nullptr || calls.textLayerWndProc == nullptr)
        return 0;
    SetImageMouseMode(mouseMode);
    const int16_t taken = calls.textLayerWndProc(window, message, point.x, point.y);
    SetImageMouseMode(0);
    return taken;
}

// ---- Mouse -------------------------------------------------------------------------------

void PhotoPageViewCore::OnLButtonDown(ShortPoint point)
{
    PhotoPageScreenView* view = GetCurrentScreenView();
    TemplateDatabase* page = GetCurrentDatabase();
    ImageWindowRecord* window = GetCurrentImageWindow();
    if (view == nullptr || page == nullptr)
        return;
    const ShortPoint q = view->ToPage(point);
    // An edit left open by earlier work is committed before the press is handled under the current
    // tool mode.
    if (window != nullptr && textlayer::IsTextEditOpen(window))
        textlayer::CommitTextEdit(window);
    const int32_t mode = page->GetToolMode();
    if (mode == kModeText) {
        // Once the text layer takes the press, the page's own selection is dropped and the capture
        // flag keeps the page out of the gesture.
        if (SendToTextLayer(WM_LBUTTONDOWN, point, kPageTextMouseMode) != 0) {
            textCapture_ = 1;
            page->Deselect(page->GetSelectedItem());
        }
    } else if (mode == kModeSelect) {
        SetImageMouseMode(kPageLayerMouseMode);
        SetImageMouseMode(0);
    } else if (mode == kModePictureDrag) {
        PhotoPageDragState& drag = GetPhotoPageDragState();
        drag.item = page->ItemAtPoint(q);
        if (drag.item != nullptr && page->IndexOfItem(drag.item) != -1) {
            drag.dragging = 1;
            drag.moved = 0;
            // A fresh record keeps data of the previous drag out of this one. The return then
            // withholds the press from the page; a press that hits no item falls through to it
            // instead.
            drag.drag = DragRecord();
            drag.drag.pageItem = drag.item;
            return;
        }
    }
    if (textCapture_ == 0) {
        page->OnButtonDown(q);
    } else if (window != nullptr && textlayer::IsTextEditOpen(window)) {
        // An edit is open after the press, so the gesture ends here: capture is given up, the tool
        // returns to selecting, and the caret goes to the clicked client point.
        textCapture_ = 0;
        page->SetToolMode(kModeSelect);
        textlayer::PlaceEditCaret(window, POINT{point.x, point.y});
    }
}

void PhotoPageViewCore::OnMouseMove(ShortPoint point)
{
    PhotoPageDragState& drag = GetPhotoPageDragState();
    if (drag.dragging != 0) {
        ImagingAppServices* services = GetAppServices();
        // The target is tested at the stored screen point, not at the argument, so
        // SetLastScreenPoint must run before this handler. The flag is recomputed on every move:
        // leaving a valid target turns it back to 0.
        drag.moved = services != nullptr &&
                             services->DropOnPageOrSheet(POINT{lastScreenPoint_.x, lastScreenPoint_.y}, &drag.drag) != 0
                         ? 1
                         : 0;
        return;
    }
    PhotoPageScreenView* view = GetCurrentScreenView();
    TemplateDatabase* page = GetCurrentDatabase();
    if (view == nullptr || page == nullptr)
        return;
    int overText = 0;
    // The hit test locks the layer and walks its objects, so it runs only in text mode and with no
    // capture.
    if (page->GetToolMode() == kModeText && textCapture_ == 0)
        overText = IsOverTextObject(GetCurrentImageWindow(), point) ? 1 : 0;
    if (textCapture_ != 0) {
        SendToTextLayer(WM_MOUSEMOVE, point, kPageTextMouseMode);
        return;
    }
    // Over a text object the layer's cursor stays.
    if (overText == 0)
        page->OnMouseMove(view->ToPage(point), 0);
}

void PhotoPageViewCore::OnLButtonUp(ShortPoint point)
{
    PhotoPageScreenView* view = GetCurrentScreenView();
    TemplateDatabase* page = GetCurrentDatabase();
    if (view == nullptr || page == nullptr)
        return;
    const ShortPoint q = view->ToPage(point);
    if (page->GetToolMode() == kModePictureDrag) {
        PhotoPageDragState& drag = GetPhotoPageDragState();
        // The drop happens only if the last move found a target. The shared state is cleared after
        // PerformDrop, which still needs the record.
        if (drag.moved != 0) {
            if (ImagingAppServices* services = GetAppServices())
                services->PerformDrop(&drag.drag);
        }
        drag.dragging = 0;
        drag.moved = 0;
        drag.item = nullptr;
        page->OnButtonUp(q);
        return;
    }
    if (textCapture_ != 0) {
        SendToTextLayer(WM_LBUTTONUP, point, kPageTextMouseMode);
        textCapture_ = 0;
        Invalidate(nullptr);
        return;
    }
    page->OnButtonUp(q);
}

void PhotoPageViewCore::OnLButtonDblClk(ShortPoint point)
{
    PhotoPageScreenView* view = GetCurrentScreenView();
    TemplateDatabase* page = GetCurrentDatabase();
    if (view == nullptr || page == nullptr)
        return;
    // In select mode the text layer gets the first chance at a double click. If it takes it, the
    // flag serves only to skip the page's OnDoubleClick, and is cleared at the end.
    if (page->GetToolMode() == kModeSelect && SendToTextLayer(WM_LBUTTONDBLCLK, point, kPageLayerMouseMode) != 0) {
        textCapture_ = 1;
        page->Deselect(page->GetSelectedItem());
    }
    if (textCapture_ == 0)
        page->OnDoubleClick(view->ToPage(point));
    textCapture_ = 0;
}

// ---- Commands ------------------------------------------------------------------------------

bool PhotoPageViewCore::RunCommand(UINT id)
{
    for (const ToolCommand& tool : kToolCommands) {
        if (tool.id != id)
            continue;
        if (tool.enabled) {
            if (TemplateDatabase* page = GetCurrentDatabase())
                page->SetToolMode(tool.mode);
        }
        // True means the command is claimed, even when its row is disabled or no page exists to
        // receive the mode.
        return true;
    }
    if (id == kPageTextFont) {
        ChooseTextFont();
        return true;
    }
    if (id >= kPageFirstPanel && id <= kPageLastPanel) {
        // The offset from the first id is the zero-based panel: 33218 - 33216 gives panel 2.
        // SelectPanel ignores a panel the content does not have.
        SelectPanel(static_cast<int16_t>(id - kPageFirstPanel));
        return true;
    }
    return id == kPageWindowNew;
}

bool PhotoPageViewCore::UpdateCommand(UINT id, CommandUiState* state)
{
    for (const ToolCommand& tool : kToolCommands) {
        if (tool.id != id)
            continue;
        state->enabled = tool.enabled ? 1 : 0;
        Apply(state);
        if (tool.enabled && state->commandUi != nullptr)
            state->commandUi->SetRadio(ToolMode() == tool.mode);
        return true;
    }
    if (id == kPageTextFont) {
        state->enabled = 1;
        Apply(state);
        return true;
    }
    if (id >= kPageFirstPanel && id <= kPageLastPanel) {
        const int16_t panel = static_cast<int16_t>(id - kPageFirstPanel);
        // With three panels, id 33219 gives panel 3, and 3 < 3 fails, so the item is greyed.
        state->enabled = content_ != nullptr && panel < content_->GetPanelCount() ? 1 : 0;
        state->checkState = content_ != nullptr && panel == content_->GetCurrentPanel() ? 1 : 0;
        Apply(state);
        if (state->commandUi != nullptr)
            state->commandUi->SetCheck(state->checkState);
        return true;
    }
    if (id == kPageWindowNew) {
        state->enabled = 0;
        Apply(state);
        return true;
    }
    return false;
}

void PhotoPageViewCore::SelectPanel(int16_t panel)
{
    if (content_ == nullptr || panel < 0 || panel >= content_->GetPanelCount())
        return;
    // The panel must change first, because FixWorkWindowZoom finds its window through the current
    // panel.
    content_->SetCurrentPanel(panel);
    FixWorkWindowZoom();
    Invalidate(nullptr);
}

void PhotoPageViewCore::FixWorkWindowZoom()
{
    // The engine's zoom commands see the panel's work window at 1:1.
    if (ImageWindowRecord* window = GetCurrentImageWindow())
        window->zoomCode = 0;
}

void PhotoPageViewCore::ActivateWorkWindow()
{
    if (ImageWindowRecord* window = GetCurrentImageWindow())
        SetActiveImageWindow(window);
}

void PhotoPageViewCore::ChooseTextFont()
{
    ImageWindowRecord* window = GetCurrentImageWindow();
    if (window == nullptr || window->image == nullptr)
        return;
    bool withObject = false;
    {
        // The layer is held only while the selection is read and the style copied; the block
        // releases it before the font choice starts.
        textlayer::LockedLayer layer(window->image, false);
        const int selected = layer ? layer->Selected() : -1;
        withObject = selected >= 0;
        if (g_fontStyleTaken == 0) {
            // Set on the first call even when nothing is selected, in which case the default font
            // is the start. Later calls, from whichever view, leave the default style as it
            // stands.
            g_fontStyleTaken = 1;
            if (selected >= 0)
                textlayer::DefaultTextStyle() = layer->entries[selected];
            else
                textlayer::DefaultTextStyle().SetDefaultFont();
        }
    }
    // A repaint is needed only when a font was chosen and a selected object could have changed
    // with it.
    if (textlayer::ChooseTextFont(window, 1) != 0 && withObject && window->window != nullptr)
        InvalidateRect(window->window, nullptr, TRUE);
}

void PhotoPageViewCore::RebuildPanelMenu(HMENU menuBar)
{
    HMENU popup = FindPopupWithCommand(menuBar, kPageFirstPanel);
    if (popup == nullptr || content_ == nullptr)
        return;
    // Deleting at position 0 works because the remaining items move up each time.
    while (GetMenuItemCount(popup) > 0)
        DeleteMenu(popup, 0, MF_BYPOSITION);
    for (int16_t i = 0; i < content_->GetPanelCount(); ++i) {
        PanelEntry entry;
        content_->GetPanelEntry(i, &entry);
        const std::string name = LoadResourceText(static_cast<UINT>(entry.nameId));
        char text[160];
        // For i = 1 the item reads "&2 name", a tab and "Ctrl+2", and carries command 33217. A
        // long name is cut to fit the buffer.
        std::snprintf(text, sizeof text, "&%d %s\tCtrl+%d", i + 1, name.c_str(), i + 1);
        AppendMenu(popup, MF_STRING, kPageFirstPanel + static_cast<UINT>(i), text);
    }
}
