// Scanners through SANE behind the source manager. libsane is loaded with
// dlopen the first time anything asks for it (no cost at start-up); each
// SANE device is one data source whose ProductName is the device's model.
//
// Capabilities map to the device's options: ICAP_PIXELTYPE to "mode" (black
// and white is "Lineart", or "Gray" at depth 1), the resolutions to
// "resolution" (or "x-resolution" / "y-resolution"), ICAP_BRIGHTNESS and
// ICAP_CONTRAST to "brightness" and "contrast" where the device has them,
// the frame to "tl-x" .. "br-y", CAP_FEEDERENABLED to a feeder entry of
// "source". SANE's 1-bit data (1 is black) is reported TWPF_VANILLA. The
// sources transfer in memory only. A scan the device ends with an error, or
// a picture it announces that cannot be taken, is told to the user in the
// words of TakeFailureText.
#pragma once

#include "platform/win/TwainSourceManager.h"

namespace vl::platform::twain {

SourceProvider* SaneSourceProvider();

// The library the provider loads ("libsane.so.1"); a test names one that
// does not exist to play a machine without SANE. Null puts back the real
// one. The manager must be closed.
void SetSaneLibraryNameForTests(const char* name);

// The largest image a SANE device may announce; larger ones, and announced
// sizes that do not agree, fail the transfer.
constexpr long kSaneMaxPixels = 32767;
constexpr long kSaneMaxRowBytes = 65535;

} // namespace vl::platform::twain
