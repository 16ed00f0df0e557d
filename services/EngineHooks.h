// The points where the engine asks outside handlers: whether an image window
// is driven from outside, whether command steps are being recorded or played
// back, and notices of certain commands and events. No outside handler exists
// in this program, so every hook gives its fixed empty answer and the engine
// takes its ordinary course; the functions keep these points in place.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// Redirected image windows: none is ever redirected.
int IsWindowRedirected(const void* imageWindow);         // 0
int ForwardRedirectedMouse(UINT message);               // 0
int RunRedirectedCommand(int command, const void* imageWindow, int32_t value); // 0
int NotifyRedirectHost(int eventCode, int32_t first, int32_t second, int32_t third); // -1

// Command-step recording and playback: never recording, never playing.
int IsMacroRecording();                                   // 0
int RecordMacroStep(int command, int byteCount, const void* parameters); // 0
int IsMacroPlaying();                                     // 0
const void* GetMacroStepParameters(int command);          // null
void UndoRecordedHook();
void RedoRecordedHook();

// Notices of commands and events.
int CommandHook5500(int command);                         // 0
int CommandHook5501(int command);                         // 0
void CommandHook5502(int command);
void ImageCommandRangeHook(const void* imageWindow, int command);
void NotifyImageAreaHook(const void* imageWindow, const RECT* area);
void NotifyImageCommandHook(const void* imageWindow, int code, int32_t first, int32_t second);
void ViewMouseHook(const void* view, int event);
int PhotoCdImageHook(const void* imageContext);           // 0
void EngineStartHook();

// The two spare engine hooks: one does nothing, one answers 0.
void SpareEngineHook();
int SpareEngineHookAnswer();
