// Handing pictures to other programs: files sent as attachments of a new
// mail message, the active picture handed to the companion program
// Brisolet as a JPEG file on its command line, and a command line started
// as a program.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class MediaFile;
struct ImageDescriptorRecord;

// Messages of the resource library.
constexpr unsigned kStringCompanionNotStarted = 88;
constexpr unsigned kStringProgramNotStarted = 1186;
constexpr unsigned kStringNoMailSystem = 15020;
constexpr unsigned kStringMailAttachmentFailed = 15021;
constexpr unsigned kStringMailLoginFailed = 15022;
constexpr unsigned kStringMailDiskFull = 15023;
constexpr unsigned kStringMailFailed = 15024;

// The companion's JPEG quality and the prefix of its hand-off files.
constexpr int kHandOffJpegQuality = 95;
constexpr const char* kHandOffPrefix = "VLH";
// Our hand-off files older than this are deleted at the next hand-off.
constexpr long kHandOffKeepSeconds = 24L * 60 * 60;

namespace vl::output {

// Sends the entries' files (their full paths, in order) as attachments of
// a new mail message. Failures are shown in a box; a cancelled message shows
// nothing. 0, or the mail system's failure.
int SendDocumentsByMail(MediaFile* const* entries, int count);
// The box for a result of the mail system's send call (0: none).
unsigned MailFailureMessage(unsigned long result);

// Hands the image of the active image window to the companion program;
// nothing without one. Text still being typed on the window and a shape
// still being drawn there go into the picture first.
void SendImageToBrisolet();
// Writes the image as a hand-off JPEG and starts the companion with it:
// 1 when the companion started; 0 after the box 88 (no companion path, or
// it could not start) or when the JPEG could not be written (the save
// reports that). `jpegPath` receives the JPEG's path when one was written.
int HandImageToBrisolet(const ImageDescriptorRecord* image, std::string* jpegPath = nullptr);
// The companion's path: the value "Path" of the registry key
// Software\Lumivane\Brisolet\Location, else [Brisolet] "Path" of
// LUMIVANE.INI; "" when neither names one.
std::string FindBrisoletPath();
// The folder of hand-off files: "handoff/" in the cache folder (made when
// missing).
std::string HandOffFolder();
// Deletes our hand-off files (VLH*.jpg) in the folder that were last
// written more than a day before `now`; other files stay.
void DeleteOldHandOffFiles(const std::string& folder, std::time_t now);

// Starts the program of a command line (words split at blanks, double
// quotes grouping words, never through a shell): 1, or 0 after box 1186.
int LaunchProgram(const char* commandLine);
// The words of a command line as LaunchProgram splits them.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// Installs SendDocumentsByMail in model/PrintingCalls.h.
void InstallSharingCalls();

} // namespace vl::output
