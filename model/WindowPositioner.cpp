/*
 * Chooses where new windows open, by two routes that share one cascade rectangle and one pair of
 * steps. PlaceWindow keeps the size its caller asks for and sets the position, stepping on from
 * the last placed window while that is still open. The TakeKindRectangle calls hand out a stored
 * rectangle by kind number and, for kinds 1, 17 and 7, then move it on through NextRectangle,
 * which follows the preset list or the cascade mode; StepBack moves the other way. Reset returns
 * the steps and the cascade position to their start.
 */
#include "model/WindowPositioner.h"

#include "model/DocumentTemplates.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Frame.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"

namespace {

constexpr int16_t kDefaultStep = 20;
constexpr int32_t kColumnStep = 50;

} // namespace

WindowPositioner::WindowPositioner() { Reset(); }

// The positioner owns the attached preset list and deletes it here, so whoever attached it must
// not.
WindowPositioner::~WindowPositioner() { delete presetList_; }

void WindowPositioner::ReleasePresetList()
{
    delete presetList_;
    presetList_ = nullptr;
}

// Hands out the member itself, so a caller that writes through the pointer moves the stored
// rectangle. Kinds 1 and 17 share the cascade rectangle; an unknown kind gives null.
ShortRect* WindowPositioner::RectangleOfKind(int kind)
{
    switch (kind) {
    case 1:
    case 17: return &cascadeRect_;
    case 7: return &kind7Rect_;
    case 16: return &kind16Rect_;
    case 19: return &kind19Rect_;
    default: return nullptr;
    }
}

void WindowPositioner::StepBack(int kind)
{
    ShortRect* rect = RectangleOfKind(kind);
    if (rect == nullptr)
        return;
    // Kind 7 never takes its rectangle from the preset list.
    WindowPresetList* list = kind == 7 ? nullptr : presetList_;
    if (list != nullptr && list->Count() > 0) {
        // Entries are numbered from 1, so stepping back from the first wraps to the last: with
        // three entries, counter 1 becomes 0 and then 3.
        presetCounter_ = static_cast<int16_t>(presetCounter_ - 1);
        if (presetCounter_ < 1 || presetCounter_ > list->Count())
            presetCounter_ = list->Count();
        *rect = list->EntryAt(presetCounter_);
        return;
    }
    if (rect->top == 0)
        return;
    // With both steps zero the rectangle moves up and left by its own width and height instead.
    if (stepX_ == 0 && stepY_ == 0)
        rect->Offset(static_cast<int16_t>(-(rect->right - rect->left)), static_cast<int16_t>(-(rect->bottom - rect->top)));
    else
        rect->Offset(static_cast<int16_t>(-stepX_), static_cast<int16_t>(-stepY_));
}

void WindowPositioner::GetPairedRectangles(ShortRect* kind16, ShortRect* paired) const
{
    if (kind16 != nullptr)
        *kind16 = kind16Rect_;
    if (paired != nullptr)
        *paired = pairedRect_;
}

void WindowPositioner::GetCascadeRectangle(ShortRect* out) const
{
    if (out != nullptr)
        *out = cascadeRect_;
}

void WindowPositioner::GetKind7Rectangle(ShortRect* out) const
{
    if (out != nullptr)
        *out = kind7Rect_;
}

void WindowPositioner::GetKind19Rectangle(ShortRect* out) const
{
    if (out != nullptr)
        *out = kind19Rect_;
}

int32_t WindowPositioner::GetCascadeMode() const { return cascadeMode_; }

void WindowPositioner::PlaceWindow(RECT* rect, CFrameWnd* window)
{
    // Asked first: it starts the positioner afresh when no other image
    // window is open, so the inner step need not.
    const bool lastPlacedOpen = IsLastPlacedOpen(window) != 0;
    // The main window as it is now: it may have changed size since the
    // first placement (the program places a picture named on its command
    // line before it takes its saved place, and the user resizes it).
    RECT mainClient{0, 0, 0, 0};
    CWnd* main = AfxGetMainWnd();
    if (main != nullptr && main->m_hWnd != nullptr)
        main->GetClientRect(&mainClient);
    PlaceWindow(rect, mainClient, true, lastPlacedOpen);
    // Kept only to be compared with the frames found open later; it is never followed, so the
    // window may be gone by then.
    lastPlaced_ = window;
}

// Walks the views of every image document looking for the frame placed last. The window being
// placed is skipped, as it may already belong to a document. Finding no other view at all resets
// the positioner.
int WindowPositioner::IsLastPlacedOpen(CFrameWnd* window)
{
    // Returning here also skips the Reset below, so steps chosen through SetCascadeMode survive
    // until the first placement.
    if (lastPlaced_ == nullptr)
        return 0;
    int16_t others = 0;
    if (CDocTemplate* images = GetDocumentTemplates().image) {
        for (POSITION docAt = images->GetFirstDocPosition(); docAt != nullptr;) {
            CDocument* document = images->GetNextDoc(docAt);
            if (document == nullptr)
                continue;
            for (POSITION viewAt = document->GetFirstViewPosition(); viewAt != nullptr;) {
                CView* view = document->GetNextView(viewAt);
                CFrameWnd* frame = view != nullptr ? view->GetParentFrame() : nullptr;
                if (frame == window)
                    continue;
                others = static_cast<int16_t>(others + 1);
                if (frame == lastPlaced_)
                    return 1;
            }
        }
    }
    if (others == 0)
        Reset();
    return 0;
}

void WindowPositioner::PlaceWindow(RECT* rect, const RECT& mainClient, bool otherWindowsOpen, bool lastPlacedOpen)
{
    // Starting afresh is for a positioner that has placed windows: before
    // the first placement the cascade mode's steps stand.
    if (!otherWindowsOpen && started_ != 0)
        Reset();
    const bool open = otherWindowsOpen && lastPlacedOpen;
    RECT panel {0, 0, 0, 0};
    // A new column starts at the bottom of the main window as it is now,
    // not as it was when the first window was placed.
    mainClient_ = mainClient;
    if (started_ == 0) {
        if (HasSidePanel() != 0) {
            GetSidePanelRect(&panel);
            sidePanelApplied_ = 1;
            const int16_t width = static_cast<int16_t>(mainClient_.right - mainClient_.left);
            cascadeRect_.left = static_cast<int16_t>(cascadeRect_.left + panel.right - panel.left + 2);
            if (width <= 640)
                cascadeRect_.left = static_cast<int16_t>((width + 1) / 2);
            cascadeRect_.top = 0;
            columnStart_ = cascadeRect_.left;
        }
        started_ = 1;
    } else if (sidePanelApplied_ == 0 && HasSidePanel() != 0) {
        GetSidePanelRect(&panel);
        sidePanelApplied_ = 1;
        cascadeRect_.top = 0;
        cascadeRect_.left = static_cast<int16_t>(cascadeRect_.left - panel.left + panel.right + 2);
        columnStart_ = cascadeRect_.left;
    } else if (open) {
        // When the last placed window has been closed while others stay open, no step is taken and
        // the new window gets the position that one had.
        cascadeRect_.Offset(stepX_, stepY_);
    }
    // The position has already moved on by now, so a null rectangle still uses up a step.
    if (rect == nullptr)
        return;
    const LONG width = rect->right - rect->left;
    const LONG height = rect->bottom - rect->top;
    // Only the bottom edge is tested. With steps of 20, a height of 300 and a client bottom of
    // 400, tops run from 0 to 100; the next, 120, would end at 420, so the window goes to top 0
    // and left 50. A window taller than the client area starts a new column each time.
    if (cascadeRect_.top + height > mainClient_.bottom) {
        cascadeRect_.top = 0;
        columnStart_ += kColumnStep;
        cascadeRect_.left = static_cast<int16_t>(columnStart_);
    }
    *rect = RECT{cascadeRect_.left, cascadeRect_.top, cascadeRect_.left + width, cascadeRect_.top + height};
}

// Copies the rectangle out before advancing it, so the caller gets the current one and the next
// call the following one. Kinds 16 and 19 stay put.
bool WindowPositioner::Take(int kind, ShortRect* out, bool keepPresets)
{
    switch (kind) {
    case 1:
    case 17:
        GetCascadeRectangle(out);
        NextRectangle(&cascadeRect_);
        return true;
    case 7: {
        WindowPresetList* saved = presetList_;
        // Hiding the list for the length of the call makes NextRectangle go by the cascade mode;
        // the pointer is put back afterwards.
        if (!keepPresets)
            presetList_ = nullptr;
        if (out != nullptr)
            *out = kind7Rect_;
        NextRectangle(&kind7Rect_);
        presetList_ = saved;
        return true;
    }
    case 16:
        if (out != nullptr)
            *out = kind16Rect_;
        return true;
    case 19:
        if (out != nullptr)
            *out = kind19Rect_;
        return true;
    default: return false;
    }
}

bool WindowPositioner::TakeKindRectangle(int kind, ShortRect* out) { return Take(kind, out, false); }

bool WindowPositioner::TakeKindRectangleWithPresets(int kind, ShortRect* out) { return Take(kind, out, true); }

void WindowPositioner::GetSteps(int16_t* x, int16_t* y) const
{
    if (x != nullptr)
        *x = stepX_;
    if (y != nullptr)
        *y = stepY_;
}

void WindowPositioner::SetPairedRectangles(const ShortRect& kind16, const ShortRect& paired)
{
    kind16Rect_ = kind16;
    pairedRect_ = paired;
}

void WindowPositioner::SetCascadeRectangle(const ShortRect& rect) { cascadeRect_ = rect; }

void WindowPositioner::SetKind7Rectangle(const ShortRect& rect) { kind7Rect_ = rect; }

void WindowPositioner::SetKind19Rectangle(const ShortRect& rect) { kind19Rect_ = rect; }

void WindowPositioner::SetCascadeMode(int32_t mode)
{
    switch (mode) {
    case 2: SetSteps(kDefaultStep, 0); break;
    case 3: SetSteps(0, kDefaultStep); break;
    case 4: SetSteps(0, 0); break;
    default: SetSteps(kDefaultStep, kDefaultStep); break;
    }
    // The mode is stored even when it is unknown; NextRectangle then leaves the rectangle where it
    // is.
    cascadeMode_ = mode;
}

void WindowPositioner::SetSteps(int16_t x, int16_t y)
{
    stepX_ = x;
    stepY_ = y;
}

// Takes ownership of the list and deletes the one held before, so the same list must not be
// attached twice.
void WindowPositioner::AttachPresetList(WindowPresetList* list)
{
    ReleasePresetList();
    presetCounter_ = 1;
    presetList_ = list;
}

void WindowPositioner::NextRectangle(ShortRect* rect)
{
    if (rect == nullptr)
        return;
    if (presetList_ != nullptr && presetList_->Count() > 0) {
        // The counter moves before the entry is read, so after attaching a list of several entries
        // the first one given is entry 2; entry 1 comes after the last.
        presetCounter_ = static_cast<int16_t>(presetCounter_ + 1);
        if (presetCounter_ < 1 || presetCounter_ > presetList_->Count())
            presetCounter_ = 1;
        *rect = presetList_->EntryAt(presetCounter_);
        return;
    }
    if (cascadeMode_ >= 0 && cascadeMode_ <= 3) {
        rect->Offset(stepX_, stepY_);
        return;
    }
    if (cascadeMode_ == 4) {
        // In mode 4 the steps are a phase that walks four offsets in turn.
        if (stepX_ == 0 && stepY_ == 0) {
            SetSteps(1, 0);
        } else if (stepX_ == 0 && stepY_ == 1) {
            rect->Offset(20, 0);
            SetSteps(1, 0);
        } else if (stepX_ == 1 && stepY_ == 0) {
            rect->Offset(0, 20);
            SetSteps(1, 1);
        } else if (stepX_ == 1 && stepY_ == 1) {
            rect->Offset(20, 20);
            SetSteps(0, 0);
        }
        return;
    }
    SetSteps(kDefaultStep, kDefaultStep);
}

// Clearing started_ makes the next PlaceWindow use the origin without stepping. The cascade mode,
// the preset list and the other kinds' rectangles are kept.
void WindowPositioner::Reset()
{
    SetSteps(kDefaultStep, kDefaultStep);
    cascadeRect_.left = 0;
    cascadeRect_.top = 0;
    columnStart_ = 0;
    started_ = 0;
    sidePanelApplied_ = 0;
}

// While this answers 0, PlaceWindow skips both panel adjustments and columns start from the left
// edge.
int WindowPositioner::HasSidePanel() const { return 0; }

void WindowPositioner::GetSidePanelRect(RECT*) const {}
