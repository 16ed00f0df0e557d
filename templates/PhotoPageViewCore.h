// The logic of a photo-page view: which panel's screen view and page the
// view shows, where the mouse goes (the page, or the text objects of the
// panel's work image), the tool modes, the panels and their menu, the text
// font command. The view window forwards its messages here.
#pragma once

#include <cstdint>

#include "imagedoc/ViewCoreBase.h"
#include "model/DragRecord.h"
#include "platform/win/WinTypes.h"

class PhotoPageScreenView;
class TemplateContent;
class TemplateDatabase;
class TemplateShape;
struct CommandUiState;
struct ImageWindowRecord;

// Commands of the photo-page view.
constexpr UINT kPageToolSelect = 32982;
constexpr UINT kPageToolPan = 32983;
constexpr UINT kPageToolText = 32984;
constexpr UINT kPageToolRectFrame = 32987;
constexpr UINT kPageToolEllipseFrame = 32988;
constexpr UINT kPageToolBalloon = 32985;
constexpr UINT kPageToolTextOff = 32986;
constexpr UINT kPageToolZoomIn = 32824;
constexpr UINT kPageToolZoomOut = 32826;
constexpr UINT kPageTextFont = 33213;
constexpr UINT kPageFirstPanel = 33216;
constexpr UINT kPageLastPanel = 33219;
constexpr UINT kPageWindowNew = 57648;
// The tool tip of the items under the pointer (and its string).
constexpr UINT kPageItemToolTip = 21046;
// Image mouse modes the text layer is driven in.
constexpr int16_t kPageTextMouseMode = 54;
constexpr int16_t kPageLayerMouseMode = 48;

// The picture drag of tool mode 10, shared by all photo-page views.
struct PhotoPageDragState {
    TemplateShape* item = nullptr;
    int32_t dragging = 0;
    int32_t moved = 0;
    DragRecord drag;
};
PhotoPageDragState& GetPhotoPageDragState();

class PhotoPageViewCore : public ViewCoreBase {
public:
    PhotoPageViewCore() = default;
    ~PhotoPageViewCore() override = default;

    // The page of the current panel; null while the view shows none.
    virtual TemplateDatabase* GetTemplateDatabase() { return GetCurrentDatabase(); }

    void SetContent(TemplateContent* content) { content_ = content; }
    TemplateContent* GetContent() const { return content_; }
    PhotoPageScreenView* GetCurrentScreenView() const;
    ImageWindowRecord* GetCurrentImageWindow() const;
    TemplateDatabase* GetCurrentDatabase() const;

    virtual void OnLButtonDblClk(ShortPoint point);
    virtual void OnLButtonDown(ShortPoint point);
    virtual void OnMouseMove(ShortPoint point);
    virtual void OnLButtonUp(ShortPoint point);

    // The commands of the view and their updates; false for others.
    bool RunCommand(UINT id);
    bool UpdateCommand(UINT id, CommandUiState* state);
    void SelectPanel(int16_t panel);
    void FixWorkWindowZoom();
    void ActivateWorkWindow();
    void ChooseTextFont();
    // Replaces the items of the popup holding the first panel command with
    // one item per panel: "&1 <name>\tCtrl+1" and so on.
    void RebuildPanelMenu(HMENU menuBar);

    void SetClientSize(int16_t width, int16_t height) { client_ = ShortRect(0, 0, width, height); }
    const ShortRect& GetCoreClientRect() const { return client_; }
    void SetLastScreenPoint(ShortPoint point) { lastScreenPoint_ = point; }
    ShortPoint GetLastScreenPoint() const { return lastScreenPoint_; }
    int32_t HasTextCapture() const { return textCapture_; }

protected:
    // Drives the text-object layer of the current work window with a mouse
    // message at the client point, in the image mouse mode.
    int16_t SendToTextLayer(uint16_t message, ShortPoint point, int16_t mouseMode);
    int32_t ToolMode() const;

    ShortRect client_;
    int32_t textCapture_ = 0;
    TemplateContent* content_ = nullptr;
    ShortPoint lastScreenPoint_;
};

