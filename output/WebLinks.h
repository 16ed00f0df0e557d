// Opening web addresses in the browser. An address is written into a link
// file of ours (an Internet-shortcut text: string 25, a line break, string
// 26, the address and a line break) in "links/" of the cache folder, read
// back from there and handed to the desktop's default program. Only http
// and https addresses are ever handed over.
#pragma once

#include <ctime>
#include <string>

// Strings of the resource library: the shortcut's section line, the key
// before the address, the link files' extension; no browser reachable.
constexpr unsigned kStringLinkSection = 25;
constexpr unsigned kStringLinkAddressKey = 26;
constexpr unsigned kStringLinkExtension = 27;
constexpr unsigned kStringNoBrowser = 89;
// The prefix of our link files and how long one is kept, in seconds.
constexpr const char* kLinkFilePrefix = "VLN";
constexpr long kLinkFileKeepSeconds = 5L * 60;
// The text that follows the quoted address in the browser's open request.
constexpr const char* kDdeOpenArguments = ",,0xFFFFFFFF,0,,,,";

namespace vl::output {

// The folder of our link files: "links/" in the cache folder (made when
// missing).
std::string LinkFolder();
// Writes a new link file for the address in the link folder after deleting
// our older ones; its path, or "" when it could not be made or written.
std::string WriteLinkShortcutFile(const char* address);
// Deletes our link files (VLN*.<extension>) in the folder that were written
// more than five minutes before (or after) `now`; other files stay.
void DeleteOlderLinkFiles(const std::string& folder, std::time_t now);
// The address of a link file of ours ("" when the file is not one, or
// holds none).
std::string ReadLinkShortcutFile(const std::string& path);
// True for an address the browser may be given: http:// or https://
// followed by a host, without blanks or control characters.
bool IsWebAddress(const std::string& address);
// Opens a link file's address, or an address, in the browser: 1 when the
// browser was started, else 0. Anything but an http or https address opens
// nothing.
int OpenLinkInBrowser(const char* addressOrLinkFile);
// Opens the address by the browser's exchange server; with no server
// reachable (always, here) string 89 is shown and the result is 0.
int OpenUrlByDde(const char* argument);
// Opens an address the way the system's version calls for: through a link
// file, or on systems before version 4 by the browser's exchange server.
// 1 when the browser was reached.
int OpenWebAddress(const char* address);

} // namespace vl::output
