// The source manager's own windows: the source dialog shown when a host
// enables a source with its user interface, the device list of
// MSG_USERSELECT and the progress window of a transfer with its Cancel
// button.
#pragma once

#include "platform/win/TwainSourceManager.h"

#include <string>
#include <vector>

namespace vl::platform::twain {

// A modeless dialog over the open source: pixel type, resolution and scan
// area, with Scan (applies them and reports a transfer ready) and Close
// (asks the host to close the source).
HWND CreateSourceDialog(HWND owner, const std::string& productName);
// Modal list of the sources; the index chosen, -1 for Cancel.
int RunSourceList(HWND owner, const std::vector<std::string>& names, int initial);
// The progress of one image of `rows` rows (0: unknown).
HWND CreateTransferProgress(HWND owner, long rows);
// Moves the bar, handles the window's waiting messages and answers true
// once Cancel was pressed.
bool PumpTransferProgress(HWND progress, long rowsDone);
void DestroyTransferProgress(HWND progress);

// What the source dialog reaches in the manager.
DataSource* OpenDataSource();
void SourceDialogScan();
void SourceDialogClose();

} // namespace vl::platform::twain
