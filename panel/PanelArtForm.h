// A form of the side panel's pages: made from its dialog template below the
// page's list, in the template's own size, its background one of two
// bitmaps of the resource library (the first on screens of fewer than 16
// bits per pixel, through the engine palette; the second on deeper ones).
// A click on it activates it without taking the focus from the panel.
//
//   class LinksForm : public PanelArtForm {
//   public:
//       LinksForm() : PanelArtForm(1657, 562, 589) {}
//   };
//   form->Create(nullptr, nullptr, WS_CHILD, RECT{0, 147, 162, 399}, panelBar, 0);
#pragma once

#include "platform/framework/FormView.h"

// Where a page's forms and its item list go in the panel bar.
constexpr RECT kPanelSubPageRect = {0, 147, 162, 399};
constexpr RECT kPanelItemListRect = {24, 80, 24 + 128, 80 + 65};

// Places a dialog item of `parent` at (left, top) in `width` x `height`
// pixels; nothing when the item is missing.
void PlacePanelItem(CWnd* parent, UINT id, int left, int top, int width, int height);

class PanelArtForm;

// What keeps a form: told when the form's window goes (the form object goes
// with it), so that it forgets the form.
class PanelFormOwner {
public:
    virtual ~PanelFormOwner() = default;
    virtual void FormGone(PanelArtForm* form) = 0;
};

class PanelArtForm : public CFormView {
    VL_RUNTIME_CLASS(PanelArtForm, CFormView)
public:
    PanelArtForm(UINT templateId, UINT paletteArt, UINT deepArt, PanelFormOwner* owner = nullptr)
        : CFormView(templateId), paletteArt_(paletteArt), deepArt_(deepArt), owner_(owner)
    {
    }
    // The owner goes first: the form no longer reports to it.
    void DetachOwner() { owner_ = nullptr; }
    // At the rectangle's corner in the template's own size.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;

    UINT PaletteArt() const { return paletteArt_; }
    UINT DeepArt() const { return deepArt_; }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message) override;
    // Tells the owner the form is going.
    void OnDestroy() override;

private:
    UINT paletteArt_;
    UINT deepArt_;
    PanelFormOwner* owner_;
};

// An owner's end of a form it keeps: the form no longer reports to it, its
// window is destroyed (which deletes it) and `form` is cleared.
void DestroyPanelForm(PanelArtForm*& form);
