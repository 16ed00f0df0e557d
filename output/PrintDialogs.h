// The Print Setup dialog, the product's Print dialog for images and photo
// pages, and the hooks they run the standard dialogs with. Both work on the
// shared PRINTDLG record (PrintJob.h), whose device mode and names are the
// current printer.
#pragma once

#include <cstdint>

#include "model/PrintingCalls.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/WinTypes.h"

// Items of the product's Print dialog.
constexpr int16_t kProductPrintTemplate = 1538;
constexpr int16_t kProductPrintTemplateOld = 307;
constexpr int kOwnResolutionBox = 1316;
constexpr int kCopiesPerPageText = 1305;
constexpr int32_t kPrintSetupHelpTopic = 248;
constexpr int16_t kStatusPrintDialogFailed = -7005;

// The module the print dialogs' templates come from: the dialog kit's
// resource library, else the program's resources.
HINSTANCE PrintDialogResources();

// PrintDlg, and once more after freeing the device mode and names when it
// fails with an extended error: 1 on OK, 0 on Cancel, -7005 (reported)
// when the second try fails too.
int RunPrintDialogWithRetry(PRINTDLG* pd);

// The hook of Print Setup and of the standard Print dialog: centres the
// dialog and answers its help button with the print set-up topic.
UINT_PTR PrintSetupHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The hook of the product's Print dialog.
UINT_PTR ProductPrintHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// 1 for images (kind 1) and photo pages (kind 5): they have the product's
// Print dialog.
int HasOwnPrintDialog(int kind);
// Runs the product's Print dialog for the job on the shared record: 1 after
// OK (the job's resolution mode then follows check box 1316), 0 for other
// kinds, Cancel and failure.
int RunProductPrintDialog(int kind, PrintRequest* job, PRINTDLG* pd);

namespace vl::output {
// The kept state of check box 1316 (for tests: set it back between runs).
int32_t GetOwnResolutionFlag();
void SetOwnResolutionFlag(int32_t flag);
} // namespace vl::output
