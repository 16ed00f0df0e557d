// The edit dialog dressed as a page of the side panel: the dialog window is
// laid over the main window's client area, the panel's art stands at its
// top right, and the push buttons give way to the panel's bitmap buttons
// (up, focus, over, down and disabled pictures of the "rmbutt" set) with
// their labels drawn in the panel's label font. The fix-by-example page and
// the correction pages derive from it.
//
//   page items:  0 OK (1)   1 Cancel (2)   2 Reset (16707)
//                3 label 54   4 label 55   5 label 56   6 label 1664   7 label 56
//
// One page is open at a time; the dialog kit's callbacks reach it through
// the page state below.
#pragma once

#include <cstdint>

#include "operations/editdialog/EditDialog.h"
#include "platform/win/WinTypes.h"

class CWnd;
class EffectPreviewPane;

// The button states of the page (their own numbering).
enum class PageButtonState : int16_t {
    Up = 0,
    Focus = 1,
    Over = 2,
    Down = 3,
    Disabled = 4,
};

constexpr int kPageItemCount = 8;
constexpr int kPageButtonCount = 3;
constexpr int kPageOkIndex = 0;
constexpr int kPageCancelIndex = 1;
constexpr int kPageResetIndex = 2;
// The labels of a correction page's two cells: 1664 and 56.
constexpr int kPageCellBeforeLabelIndex = 6;
constexpr int kPageCellAfterLabelIndex = 7;

// Items of the page windows beside those of the edit dialog.
constexpr int16_t kPageBeforeLabelItem = 54;
constexpr int16_t kPageAfterLabelItem = 55;
constexpr int16_t kPageDetailLabelItem = 56;
constexpr int16_t kPageCorrectionLabelItem = 1664;
constexpr int16_t kPageDetailPaneItem = 16757;
constexpr int16_t kPageSeparatorItem = 1723;

// The content breadth: the fix-by-example page's and the other pages'.
constexpr int kFixPageBreadth = 638;
constexpr int kCorrectionPageBreadth = 639;
// The art whose width places the art origin.
constexpr int kPageMeasureArt = 656;
// The button art of every page button.
constexpr const char* kPageButtonArt = "rmbutt";

// What each page item stands for: its dialog item and its label string.
struct PageItemFacts {
    int16_t dialogItem;
    uint16_t labelString;
};
const PageItemFacts& GetPageItemFacts(int index);

// The content offset for a main window client `clientWidth` wide: the
// content sits `breadth` pixels from the right edge, or at the left edge
// (or further left on a screen narrower than the content) when the client
// is narrower.
int ComputePageContentOffset(int clientWidth, int breadth, int screenWidth);

// Places the page window over the main window's client area, first moving a
// restored main window back inside the screen. Used once, as the progress
// placement hook, then removed.
void PlacePageOverMainWindow(HWND window);

class EditPageDialog : public EditDialog {
public:
    EditPageDialog(ImageDescriptorRecord* image, WindowRef dialog, int breadth);
    ~EditPageDialog() override;

    // Apply and close; the base does nothing.
    void OnOK() override {}
    // Redraws the previews; the base does nothing.
    void Redraw() override {}
    // Makes the label font and the origins; subclasses place their items.
    virtual void LayOut();
    // The picture was turned or mirrored (or changed in place, all zero).
    void OnImageChanged(int mirrorH, int mirrorV, int degrees) override { Reorient(mirrorH, mirrorV, degrees); }
    // Reads the after and detail panes again. A mirror or a turn carries
    // the after pane's sample with the picture (the pane already shows the
    // new picture); a change in place gives the panel the before pane's
    // sample and redraws the previews. The page keeps the mirrors as
    // exclusive-or and the turn modulo 360; the result is the number of
    // whole turns that old and new made together.
    int Reorient(int mirrorH, int mirrorV, int degrees);
    // What Cancel does; the base does nothing.
    virtual void CancelPage() {}
    // A page button went down (its state is Down already).
    virtual void OnPageButtonPressed(int) {}
    // The art of the page: the palette-screen id and the deeper one.
    virtual UINT PageArt() const = 0;
    virtual UINT DeepPageArt() const = 0;

    // Loads the five pictures of a button set: U must load (0 when it does
    // not); F, O and X fall back to U.
    int LoadPageButtonBitmaps(const char* baseName);
    void DrawPageItem(int index);
    void SetPageButtonState(int index, PageButtonState state);
    PageButtonState ButtonState(int index) const { return buttonStates[index]; }
    // The pointer moved in the page: an over button it left goes back up.
    void OnPagePointer(ShortPoint point);
    // The art at its origin and the frame's backdrop left of and below it.
    void PaintPage(HDC dc);

    // The palette-screen art when the engine palette exists, the deep art
    // on screens of more than 15 bits, else the palette-screen art.
    UINT ChosenArt() const;
    int ContentOffset() const { return contentOffset_; }
    POINT ArtOrigin() const { return artOrigin_; }
    HFONT LabelFont() const { return labelFont_; }
    ShortRect ContentRect(int left, int top, int right, int bottom) const;
    ShortRect ArtRect(int left, int top, int right, int bottom) const;
    SIZE ButtonSize() const { return buttonSize_; }

    PageButtonState buttonStates[kPageItemCount] = {};
    const char* buttonBases[kPageButtonCount] = {kPageButtonArt, kPageButtonArt, kPageButtonArt};
    int loadedSet = -1;
    EffectPreviewPane* thirdPane = nullptr;

protected:
    // Draws the panes given, then the panel's cells on the backdrop, with
    // the progress window kept away. Not while a cell is applied or a
    // redraw runs already.
    void RedrawPage(PreviewPane* const* panes, int count);
    // Fills the grid (inside its outline) with the frame's backdrop.
    void EraseGrid(int grow);
    // Draws again the labels that stand inside the grid, after the grid
    // was filled with the backdrop; the base has none.
    virtual void DrawLabelsOnGrid() {}
    // Places the page buttons' items one below the other on the art, the
    // first at (20, 334), each the U picture's size and one pixel apart.
    void PlaceButtonColumn(const int16_t* items, int count);
    // Moves a dialog item the kit knows, or else its window.
    void PlaceItem(int16_t item, const ShortRect& rect);
    // The origins from the main window's client width and the art's width.
    void ComputePageOrigins();
    void MakeLabelFont();

    int breadth_;
    int contentOffset_ = 0;
    POINT artOrigin_{};
    HFONT labelFont_ = nullptr;
    HBITMAP pictures_[5] = {};
    SIZE buttonSize_{};
    bool pageRedrawing_ = false;
};

// The page open now (null when none), and the pointer's button state.
struct OpenPageState {
    EditPageDialog* page = nullptr;
    int overButton = -1;
    RECT overRect{};
    int pressedButton = -1;
};
OpenPageState& OpenPage();

// Runs a page's template modally on the image: a floating selection is
// placed first (when it cannot be, nothing opens and its status is
// answered), the journal marks where the page began, `init` makes the page
// (InstallOpenPage) when the window exists. When the dialog has ended the
// page is deleted. 0 otherwise; nothing happens while a page is open.
int RunPageDialog(ImageDescriptorRecord* image, int16_t templateId, void (*init)());
// Makes the page the open one on the dialog record: the window object is
// attached, the paint, erase and pointer hooks are the page's and the close
// box cancels it. The window object, or null.
CWnd* InstallOpenPage(EditPageDialog* page, DialogRecord* record);

// The dialog-kit callbacks every page shares; each acts on the open page.
void BindPageButton(WindowRef ref, int index);
void BindPageLabel(WindowRef ref, int index);
void PageEraseHook();
void PagePaintHook();
void PageMouseMoveHook(uint32_t keyFlags, ShortPoint point);
// Makes a hidden child of the dialog for each item it lacks, so that the
// kit can bind it; turns the dialog into a captionless page window.
void PreparePageWindow(HWND window, const int16_t* items, int count);
// The framework window object on the open page's dialog window: parent of
// the page's framework controls (the effect list, the panel buttons), to
// which it hands their owner-drawing messages; everything else goes on to
// the dialog kit. Attach when the dialog window exists; detach when the
// page has closed.
CWnd* AttachPageWindow(HWND window);
CWnd* GetPageWindowObject();
void DetachPageWindow();
// Hides the controls the page does not use.
void HidePageControls(HWND window, const int16_t* items, int count);
