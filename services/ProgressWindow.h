// Progress of long engine operations. Every long operation reports through
// UpdateProgress: the innermost percentage shows beside a text in the first
// pane of the main status bar, and when the operation has run for three
// seconds and the status bar cannot show it (it is hidden, or stages are
// nested) a small window appears with a title, a status line, a bar of the
// overall progress and a Cancel button. Updates pump messages so that Cancel
// and Escape work; an update that finds the operation cancelled answers
// -12345, which every caller passes up.
//
//   UpdateProgress(1, 0);                       // begin
//   for (...) if (UpdateProgress(3, percent) == kStatusAlreadyReported) break;
//   UpdateProgress(0, 0);                       // end
//
// Nested operations divide their share of the bar into equal parts:
//
//   int16_t outer = PushProgressStage(4);       // four equal parts
//   for (int16_t i = 0; i < 4; ++i) {
//       SetProgressStageDone(outer, i);
//       RunInnerOperation();                    // reports 0..100 of its part
//   }
//   SetProgressDepth(outer);
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"
#include "services/Status.h"

// The progress window: dialog 129 of the resource library.
constexpr int kProgressDialogId = 129;
constexpr int kProgressTitleItem = 1000;
constexpr int kProgressStatusItem = 1001;
constexpr int kProgressBarItem = 1002;
// The status text shown when none is given, and its stand-in when the
// resource library lacks it.
constexpr unsigned kProgressDefaultTextString = 153;
constexpr const char* kProgressDefaultText = "Working...";

// Modes of UpdateProgress.
constexpr int16_t kProgressEnd = 0;
constexpr int16_t kProgressBegin = 1;
constexpr int16_t kProgressUpdate = 2;
constexpr int16_t kProgressUpdateCancellable = 3;

constexpr int kProgressStageLimit = 24;
constexpr int kProgressTextSize = 128;
// The window waits this long after the start of an operation.
constexpr uint32_t kProgressWindowDelayMs = 3000;
// Without the window the keyboard is looked at for Escape at most this often.
constexpr uint32_t kProgressEscapePollMs = 100;

// ---- Updates -----------------------------------------------------------------

// Mode 0 ends an operation, 1 begins one, 2 reports `value` percent of the
// innermost stage, 3 does the same and lets waiting messages through.
// Answers -12345 in mode 3 when the operation is to stop, else 0.
int16_t UpdateProgress(int16_t mode, int16_t value);

// The window's percentage for an innermost stage at `inner` percent: each
// open stage adds its parts done, the inner value fills the current part.
// Clamped to 0..100.
int16_t OverallProgressPercent(int16_t inner);
// Moves the window's bar when the percentage changed.
void SetProgressPercent(int16_t percent);

// Lets waiting messages through: with the window those of the window (all
// of them with the pass-all flag), without it, at most every 100 ms, one
// waiting key of the focus window, which cancels when it is Escape. 1 when
// the operation is to stop.
int PumpProgressMessages();

// ---- Texts and window --------------------------------------------------------

// Only at level 0 (the value PushProgressStage answers for the outermost
// operation): the title becomes string `stringId` (string 153, else
// "Working...", when that is empty), the status text is emptied, and the
// window comes up at once and stays until EndProgressTitle.
void BeginProgress(int16_t level, unsigned stringId);
void SetProgressTitle(const char* text);
// The window's title line, showing the window first.
void SetProgressTitleText(const char* text);
// Lets the window go at the end of the operation again, and removes it now.
void EndProgressTitle();
// The status line and the status-bar text; an empty text without a title
// shows string 153 (else "Working...").
void SetProgressText(const char* text);
// String `id` as the status text (0: empty); string 153 or "Working..."
// when it cannot be loaded.
void SetProgressTextById(unsigned id);
// The Cancel button's caption while the window is up.
void SetProgressCancelText(const char* text);
// The window's first line (item 1000) while the window is up: what a long
// walk is looking at now, such as the folder being searched.
void SetProgressDetailText(const char* text);
void CreateProgressWindow();
void DestroyProgressWindow();

// 0 forbids the window (1 at the start).
void SetProgressWindowAllowed(int32_t flag);
// While set every update answers 0 at once.
void SetProgressSuppressed(int32_t flag);
// While set the pump dispatches every waiting message, and the window lets
// task-switch commands through.
void SetProgressPassAllMessages(int32_t flag);
// Places the progress window (and every window given to
// CenterOverMainWindow) instead of the centring; null restores it.
using ProgressPlacementHook = void (*)(HWND window);
void SetProgressPlacementHook(ProgressPlacementHook hook);
// While set, every update goes to the callback with its value instead.
using ProgressCallback = void (*)(int16_t value);
void SetProgressCallback(ProgressCallback callback);

// A further hook point of the progress service; it does nothing.
void ProgressHookDoesNothing(int32_t first, int32_t second);

INT_PTR ProgressDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Stages ------------------------------------------------------------------

// Opens a stage of `parts` equal parts (fewer than 1 counts as 1), none done,
// and answers the depth before it. With 24 stages open nothing more is
// opened and the depth is answered unchanged, so that handing it back to
// SetProgressDepth keeps the count right. While a stage is open the window's
// wait runs from the start of the outermost job, however often inner
// operations begin and end.
int16_t PushProgressStage(int16_t parts);
// Restores the depth PushProgressStage answered (held to 0..24).
void SetProgressDepth(int16_t depth);
int16_t GetProgressDepth();
// Parts done of stage `index`; ignored unless 0 <= index < depth.
void SetProgressStageDone(int16_t index, int16_t done);

// ---- Status bar --------------------------------------------------------------

// The main status bar's size handler gives its window and (0, 0, width,
// height); the progress text and bar are drawn in that window's first pane.
void SetStatusProgressArea(HWND window, const ShortRect& area);
HWND GetStatusProgressWindow();
// The text (with a blank either side) in pane 0 and a bar of at most 150
// pixels right of it showing `percent`. With `relayout` the bar is made
// again when the text's width moved it.
void DrawStatusProgress(const char* text, int relayout, int16_t percent);
// The current status text at 0 percent.
void RedrawStatusProgress();
// Fills the area, draws its sunken frame and the progress text on `dc`.
void DrawStatusProgressFrame(HDC dc);
// The font of the status-bar text; the caller deletes it.
HFONT CreateProgressFont();

// Centres the window over the engine owner window (over the screen when
// there is none) and moves it back inside the screen, so that a window
// larger than the screen sits flush with its right and bottom edges. An
// installed placement hook places it instead.
void CenterOverMainWindow(HWND window);

// ---- State, for the engine's stop and for tests ------------------------------

HWND GetProgressWindow();
// The status-bar control, null when none is made.
HWND GetStatusProgressControl();
const char* GetProgressStatusText();
const char* GetProgressTitle();
int32_t IsProgressCancelled();
// True from an operation's begin (or first update) to its end.
bool IsProgressRunning();
// Removes the window and the status-bar control and puts every setting back
// to its start.
void ResetProgress();
// While set no status-bar control can be made and the text and bar are
// drawn directly, as when the system is out of window resources.
void SetStatusProgressControlRefused(int32_t flag);
