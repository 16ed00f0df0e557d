// The product picture's window, in two forms from one dialog template: the
// start-up splash (modeless, no frame, topmost, the picture alone) and the
// About box (modal, the picture above its text and OK button).
#pragma once

#include "platform/framework/Dialog.h"

constexpr UINT kSplashTemplate = 106;
// The picture for screens of 16 bits and more, which sets the layout, and
// the one for palette screens.
constexpr UINT kSplashBitmap = 113;
constexpr UINT kSplashPaletteBitmap = 852;
constexpr int kSplashTextItem = 403;
constexpr int kSplashExtraItem = 404;
constexpr int kSplashPictureItem = 407;

class SplashWindow : public CDialog {
public:
    // The splash: the template is given to Create.
    SplashWindow();
    // The About box, run with DoModal.
    explicit SplashWindow(CWnd* parent);

    // Creates the splash modeless from the template.
    BOOL Create(CWnd* parent);
    // The splash's window goes; the About box ends through its OK.
    void Close();

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    bool IsSplash() const { return splash_; }
    // Where the picture is drawn, in client coordinates.
    const RECT& PictureRect() const { return picture_; }

private:
    void PaintPicture(HDC dc);

    bool splash_;
    RECT picture_{};
    SIZE frameSize_{};
};
