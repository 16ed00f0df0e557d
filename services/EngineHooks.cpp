/*
 * Answers each hook with a constant or does nothing, reads no argument and keeps no state, so
 * calls may come in any order and null pointers are accepted.
 */
#include "services/EngineHooks.h"

int IsWindowRedirected(const void*) { return 0; }
int ForwardRedirectedMouse(UINT) { return 0; }
int RunRedirectedCommand(int, const void*, int32_t) { return 0; }
// Answers -1 where the other int hooks answer 0, so callers must not test it like them.
int NotifyRedirectHost(int, int32_t, int32_t, int32_t) { return -1; }

int IsMacroRecording() { return 0; }
int RecordMacroStep(int, int, const void*) { return 0; }
int IsMacroPlaying() { return 0; }
const void* GetMacroStepParameters(int) { return nullptr; }
void UndoRecordedHook() {}
void RedoRecordedHook() {}

int CommandHook5500(int) { return 0; }
int CommandHook5501(int) { return 0; }
void CommandHook5502(int) {}
void ImageCommandRangeHook(const void*, int) {}
void NotifyImageAreaHook(const void*, const RECT*) {}
void NotifyImageCommandHook(const void*, int, int32_t, int32_t) {}
void ViewMouseHook(const void*, int) {}
int PhotoCdImageHook(const void*) { return 0; }
void EngineStartHook() {}

void SpareEngineHook() {}
int SpareEngineHookAnswer() { return 0; }
