/*
 * Passes pictures and command lines to other programs: files to the mail system, an image to the
 * companion program, a command line to a new process. The hand-off first removes old files from
 * its cache folder, reserves a fresh name there, saves a changed clone of the image under it, then
 * looks up the companion and starts it with that path. The window's own image record is never the
 * one saved. The user's save folder is shared state that the save changes, so it is read before
 * and put back after. The JPEG stays on disk once the companion has been looked up, and a later
 * hand-off clears it away.
 */
#include "output/Sharing.h"

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/FileFormatCalls.h"
#include "model/FileTypeCodes.h"
#include "model/ImageRecordClone.h"
#include "model/MediaFile.h"
#include "model/PrintingCalls.h"
#include "model/TextObjectLayer.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Folders.h"
#include "platform/win/Mail.h"
#include "platform/win/Profile.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "tools/PendingToolAction.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::output {

namespace {

// The longest companion path the registry value may hold, in bytes.
constexpr DWORD kCompanionPathLimit = 1024;

// Opens the key for reading only and gives an empty text for every failure, so the caller can fall
// back to the INI file without telling the reasons apart.
std::string RegistryCompanionPath()
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    const std::string name = std::string("Software\\") + "Lumivane" + "\\" + "Brisolet" + "\\Location";
    if (RegCreateKeyEx(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return {};
    char value[kCompanionPathLimit] = {};
    DWORD size = sizeof value;
    DWORD type = 0;
    const LONG status = RegQueryValueEx(key, "Path", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    // A value that does not fit, or is not text, names no program.
    if (status != ERROR_SUCCESS || type != REG_SZ || size == 0 || size > sizeof value)
        return {};
    // Registry text may be stored without its final zero. The last byte is forced to zero and
    // strnlen stops at the stored size, so neither a full buffer nor an unterminated value is read
    // past its end.
    value[sizeof value - 1] = '\0';
    return std::string(value, strnlen(value, size));
}

std::string IniCompanionPath()
{
    char folder[1024] = {};
    const UINT length = GetWindowsDirectory(folder, sizeof folder);
    // When the buffer is too small, GetWindowsDirectory returns the length it needs, so a length
    // at or above the buffer size is a failure too.
    if (length == 0 || length >= sizeof folder)
        return {};
    const std::string file = std::string(folder) + "\\LUMIVANE.INI";
    char value[1024] = {};
    GetPrivateProfileString("Brisolet", "Path", "", value, sizeof value, file.c_str());
    return value;
}

bool HasControlCharacters(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A fresh hand-off name VLH??????.jpg in the folder, made as an empty file
// so that nobody else takes it; "" when none can be made.
std::string MakeHandOffFile(const std::string& folder)
{
    std::string name = folder + kHandOffPrefix + "XXXXXX.jpg";
    // The 4 is the length of ".jpg", which mkstemps leaves alone while it replaces the six X's in
    // place. The name must therefore end in exactly those characters, and afterwards it holds the
    // real path.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

} // namespace

// Maps a send result to the message to show. A cancelled message counts as no failure, and results
// without a case of their own get the general text.
unsigned MailFailureMessage(unsigned long result)
{
    switch (result) {
    case SUCCESS_SUCCESS:
    case MAPI_USER_ABORT: return 0;
    case MAPI_E_NO_MAIL_SYSTEM: return kStringNoMailSystem;
    case 3:
    case 5: return kStringMailLoginFailed;
    case 4: return kStringMailDiskFull;
    case MAPI_E_ATTACHMENT_OPEN_FAILURE: return kStringMailAttachmentFailed;
    default: return kStringMailFailed;
    }
}

int SendDocumentsByMail(MediaFile* const* entries, int count)
{
    if (!vl::platform::LoadMailSystem()) {
        AfxMessageBox(kStringNoMailSystem, MB_OK, 0);
        return static_cast<int>(MAPI_E_NO_MAIL_SYSTEM);
    }
    std::vector<std::string> paths;
    // Null entries and entries without a path are skipped in silence, so fewer files than count
    // may be attached. A null array gives an empty list, and the send call is still made.
    for (int i = 0; entries != nullptr && i < count; ++i) {
        if (entries[i] == nullptr)
            continue;
        const char* path = entries[i]->GetPathText();
        if (path != nullptr && path[0] != '\0')
            paths.emplace_back(path);
    }
    const ULONG result = vl::platform::MAPISendDocuments(GetEngineOwnerWindow(), paths);
    if (const unsigned message = MailFailureMessage(result))
        AfxMessageBox(message, MB_OK, 0);
    // A cancel is returned as success, so the caller cannot tell it from a message that was sent.
    return static_cast<int>(result == MAPI_USER_ABORT ? SUCCESS_SUCCESS : result);
}

std::string FindBrisoletPath()
{
    std::string path = RegistryCompanionPath();
    // The INI file is asked only when the registry gives nothing. A registry path refused below
    // for its control characters is not replaced by the INI one.
    if (path.empty())
        path = IniCompanionPath();
    // A path that would break a line is no program's path.
    if (HasControlCharacters(path))
        return {};
    return path;
}

// The result ends in a slash, and callers append file names to it directly. Whether the folder
// could be made is not checked here; a failure shows when a file is created in it.
std::string HandOffFolder()
{
    const std::string folder = vl::platform::CacheFolder() + "handoff/";
    vl::platform::MakeFolders(folder);
    return folder;
}

void DeleteOldHandOffFiles(const std::string& folder, std::time_t now)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const size_t prefix = std::strlen(kHandOffPrefix);
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        // At least one character must stand between prefix and extension: VLH.jpg has 7 characters
        // and is passed over, VLH1.jpg has 8 and qualifies. The prefix must match in case, the
        // extension need not.
        if (name.size() <= prefix + 4 || name.compare(0, prefix, kHandOffPrefix) != 0 ||
            strcasecmp(name.c_str() + name.size() - 4, ".jpg") != 0)
            continue;
        const std::string path = folder + name;
        // lstat looks at a symbolic link itself, so links fail the regular-file test and stay, as
        // do files of other users.
        struct stat facts{};
        if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid())
            continue;
        // A file exactly 86,400 seconds old stays, and so does one dated after now, whose age is
        // negative.
        if (now - facts.st_mtime > kHandOffKeepSeconds)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

int HandImageToBrisolet(const ImageDescriptorRecord* image, std::string* jpegPath)
{
    if (image == nullptr)
        return 0;
    const std::string folder = HandOffFolder();
    DeleteOldHandOffFiles(folder, std::time(nullptr));
    const std::string name = MakeHandOffFile(folder);
    // The name must be shorter than the record's path field to leave room for the closing zero;
    // otherwise snprintf below would cut it and the save would go to another file.
    if (name.empty() || name.size() >= sizeof image->path) {
        // The save never runs, so its message for a file that cannot be
        // made is given here.
        if (!name.empty())
            ::unlink(name.c_str());
        ReportErrorCode(name.empty() ? kStatusCannotOpenTarget : kStatusNameTooLong, 0);
        return 0;
    }

    // The type, path and flags are changed on a clone, so the caller's image keeps its own name
    // and its changed state.
    ImageDescriptorRecord* copy = CloneImageRecord(image);
    if (copy == nullptr) {
        ::unlink(name.c_str());
        return 0;
    }
    copy->fileType = kFileTypeJpeg;
    // The quality goes into the upper 16 bits: 95 << 16 is 6,225,920. The lower half is left 0.
    copy->formatOptions = static_cast<int32_t>(static_cast<uint32_t>(kHandOffJpegQuality) << 16);
    std::snprintf(copy->path, sizeof copy->path, "%s", name.c_str());
    copy->changed = 0;
    copy->untitledNumber = 0;
    // The save remembers the folder it wrote to as the user's save folder;
    // the hand-off folder is not one the user chose.
    const char* folderBefore = GetSaveFolder();
    // The text is copied before the save, so the restore does not depend on what the returned
    // pointer shows afterwards. Without a folder, an empty text is set back.
    const std::string userFolder = folderBefore != nullptr ? folderBefore : "";
    const int16_t written = SaveImageAsDialog(copy, kSaveUnderCurrentName, 1, nullptr);
    SetSaveFolder(userFolder.c_str());
    FreeImage(copy);
    // Only 1 counts as written. On any other result the file reserved earlier is removed, so no
    // empty or partial JPEG is left behind.
    if (written != 1) {
        ::unlink(name.c_str());
        return 0;
    }
    // Set before the companion is started, so the caller gets the path even when the start fails
    // and the result is 0.
    if (jpegPath != nullptr)
        *jpegPath = name;

    const std::string companion = FindBrisoletPath();
    // The companion gets the JPEG as its one argument: a path with blanks
    // stays one program name, and no shell reads either of them.
    if (companion.empty() || vl::platform::LaunchProcess({companion, name}) < 0) {
        AfxMessageBox(kStringCompanionNotStarted, MB_OK, 0);
        return 0;
    }
    return 1;
}

void SendImageToBrisolet()
{
    ImageWindowRecord* window = GetActiveImageWindow();
    if (window == nullptr || window->image == nullptr)
        return;
    // What the window still shows pending (text being typed, a shape with
    // its handles) is part of the picture handed over, as when it is saved
    // or printed.
    if (IsTextEditOpen(window) != 0)
        CommitTextEdit(window);
    FinishToolHelperOnImage(window->image);
    HandImageToBrisolet(window->image);
}

// Quotes switch grouping on and off and are dropped, also inside a word: ab"c d"e gives the one
// word abc de. There is no escape character, and an unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(const char* commandLine)
{
    std::vector<std::string> words;
    if (commandLine == nullptr)
        return words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char* p = commandLine; *p != '\0'; ++p) {
        const char c = *p;
        if (c == '"') {
            quoted = !quoted;
            // Marking the word as begun at the quote itself lets "" produce an empty word, which a
            // test for collected characters would lose.
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// A null or blank command line gives no words and ends in the same box as a program that could not
// be started.
int LaunchProgram(const char* commandLine)
{
    const std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty() || vl::platform::LaunchProcess(words) < 0) {
        AfxMessageBox(kStringProgramNotStarted, MB_OK, 0);
        return 0;
    }
    return 1;
}

void InstallSharingCalls()
{
    PrintingCalls calls;
    calls.sendDocumentsByMail = &SendDocumentsByMail;
    SetPrintingCalls(&calls);
}

} // namespace vl::output
