/*
 * Opens web addresses by one of two routes, chosen by the system's major version. From version 4
 * on, the address is written to a small shortcut file, read back, tested for http or https and
 * given to the default program; earlier systems get a DDE conversation with the browser. Writing,
 * reading and clean-up take the extension and address key from the same resource strings with the
 * same fallbacks, so they must stay in step. Link files are not deleted after use; the next write
 * removes those that have aged.
 */
#include "output/WebLinks.h"

#include "platform/framework/WinApp.h"
#include "platform/win/Dde.h"
#include "platform/win/Folders.h"
#include "platform/win/System.h"
#include "services/EngineServices.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::output {

namespace {

// A link file holds a line or two; anything larger is not ours.
constexpr size_t kLinkFileLimit = 4096;

// An empty resource text counts as missing, so callers always have something to write or compare
// with.
std::string ResourceTextOr(unsigned id, const char* fallback)
{
    std::string text = LoadResourceText(id, 256);
    return text.empty() ? std::string(fallback) : text;
}

std::string LinkExtension() { return ResourceTextOr(kStringLinkExtension, "url"); }

// Something must stand between prefix and suffix: with the extension url, VLN.url has 7 characters
// and is refused, while VLNa1B2c3.url passes. The prefix is compared with case, the extension
// without.
bool IsOurLinkFileName(const std::string& name, const std::string& extension)
{
    const size_t prefix = std::strlen(kLinkFilePrefix);
    const std::string suffix = "." + extension;
    return name.size() > prefix + suffix.size() && name.compare(0, prefix, kLinkFilePrefix) == 0 &&
           strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0;
}

// write may take only part of the text, so the loop goes on from what is done. An interrupted call
// is repeated; a result of 0 counts as failure, which keeps the loop from running forever.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// DdeInitialize needs a callback, but this client only logs what arrives. It returns null for
// every transaction type.
HDDEDATA DdeDiagnostics(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t)
{
    if (type == XTYP_UNREGISTER || type == XTYP_DISCONNECT) {
        OutputDebugString("\n\rXTYP_UNREGISTER or XTYP_DISCONNECT");
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "\n\r Callback wtype = %d", static_cast<int>(type));
        OutputDebugString(text);
    }
    return nullptr;
}

// A null service becomes a null handle, which lets DdeConnect accept any server that offers the
// topic. The string handles are released whether or not the connection is made. The caller owns
// the conversation and must disconnect it before the instance is uninitialized.
HCONV ConnectTopic(DWORD instance, const char* service, const char* topic)
{
    HSZ serviceName = service != nullptr ? DdeCreateStringHandle(instance, service, CP_WINANSI) : nullptr;
    HSZ topicName = DdeCreateStringHandle(instance, topic, CP_WINANSI);
    HCONV conversation = DdeConnect(instance, serviceName, topicName, nullptr);
    DdeFreeStringHandle(instance, topicName);
    if (serviceName != nullptr)
        DdeFreeStringHandle(instance, serviceName);
    return conversation;
}

// Runs one synchronous transaction, with the timeout in milliseconds. A request names its item and
// sends no data; an execute has no item and carries the command as data. Null means that the
// server gave no answer or refused.
HDDEDATA Transact(DWORD instance, HCONV conversation, const char* item, const BYTE* data, DWORD size, UINT type,
                  DWORD timeout)
{
    HSZ itemName = item != nullptr ? DdeCreateStringHandle(instance, item, CP_WINANSI) : nullptr;
    DWORD result = 0;
    HDDEDATA answer = DdeClientTransaction(data, size, conversation, itemName, 1 /* CF_TEXT */, type, timeout, &result);
    if (itemName != nullptr)
        DdeFreeStringHandle(instance, itemName);
    return answer;
}

} // namespace

std::string LinkFolder()
{
    const std::string folder = vl::platform::CacheFolder() + "links/";
    vl::platform::MakeFolders(folder);
    return folder;
}

void DeleteOlderLinkFiles(const std::string& folder, std::time_t now)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const std::string extension = LinkExtension();
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (!IsOurLinkFileName(name, extension))
            continue;
        const std::string path = folder + name;
        struct stat facts{};
        // lstat does not follow symbolic links, so a link with a matching name is left alone, like
        // a file of another user.
        if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid())
            continue;
        // By age alone: a file made a minute before the hour turned is as
        // fresh as one made a minute after.
        const long age = static_cast<long>(now - facts.st_mtime);
        // The limit works both ways: a file 301 seconds old goes, one of exactly 300 stays, and
        // one dated more than 300 seconds ahead goes too, since after a clock change it would
        // otherwise linger.
        if (age > kLinkFileKeepSeconds || age < -kLinkFileKeepSeconds)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

std::string WriteLinkShortcutFile(const char* address)
{
    if (address == nullptr)
        return {};
    const std::string folder = LinkFolder();
    // The extension becomes part of the path, so the test below must come before the name is
    // built; a slash in it would lead to another folder.
    const std::string extension = LinkExtension();
    // The extension comes from the resource library: letters and digits only.
    for (char c : extension)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return {};
    DeleteOlderLinkFiles(folder, std::time(nullptr));
    std::string path = folder + kLinkFilePrefix + "XXXXXX." + extension;
    // The suffix length counts the dot: for url it is 3 + 1 = 4. mkstemps replaces the six X's
    // before it in place and creates the file, so path holds the real name from here on.
    const int fd = ::mkstemps(path.data(), static_cast<int>(extension.size() + 1));
    if (fd < 0)
        return {};
    const std::string text = ResourceTextOr(kStringLinkSection, "[InternetShortcut]") + "\n" +
                             ResourceTextOr(kStringLinkAddressKey, "URL=") + address + "\n";
    const bool written = WriteAll(fd, text);
    // close comes first in the condition so that the descriptor is closed even after a failed
    // write. Its own result counts as well, because some file systems report a write error only
    // then.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

std::string ReadLinkShortcutFile(const std::string& path)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The size
    // and type are then checked on the open descriptor, so they belong to the very file that is
    // read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat facts{};
    std::string text;
    if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && static_cast<size_t>(facts.st_size) <= kLinkFileLimit) {
        // The one byte beyond the limit reveals a file that grew after fstat: 4,097 bytes read
        // means too large, and the text stays empty.
        char buffer[kLinkFileLimit + 1];
        size_t got = 0;
        while (got < sizeof buffer) {
            const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (got <= kLinkFileLimit)
            text.assign(buffer, got);
    }
    ::close(fd);
    const std::string key = ResourceTextOr(kStringLinkAddressKey, "URL=");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Lines ending in carriage return and line feed are accepted too; a return left at the end
        // would make IsWebAddress refuse the address.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= key.size() && strncasecmp(line.c_str(), key.c_str(), key.size()) == 0)
            return line.substr(key.size());
        start = end + 1;
    }
    return {};
}

bool IsWebAddress(const std::string& address)
{
    size_t rest = 0;
    if (strncasecmp(address.c_str(), "https://", 8) == 0)
        rest = 8;
    else if (strncasecmp(address.c_str(), "http://", 7) == 0)
        rest = 7;
    else
        return false;
    if (address.size() <= rest || address[rest] == '/')
        return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

// Accepts either an address or the path of a link file. Whatever is not an address must prove to
// be a link file before it is opened.
int OpenLinkInBrowser(const char* addressOrLinkFile)
{
    if (addressOrLinkFile == nullptr || addressOrLinkFile[0] == '\0')
        return 0;
    std::string address = addressOrLinkFile;
    if (!IsWebAddress(address)) {
        // Only a link file of ours is read back: in our folder, with our name.
        const std::string folder = LinkFolder();
        const char* slash = std::strrchr(addressOrLinkFile, '/');
        const std::string name = slash != nullptr ? slash + 1 : addressOrLinkFile;
        // The path must start with the link folder and have no further slash after it, so a part
        // such as "../" cannot lead out of the folder.
        if (address.compare(0, folder.size(), folder) != 0 || address.find('/', folder.size()) != std::string::npos ||
            !IsOurLinkFileName(name, LinkExtension()))
            return 0;
        address = ReadLinkShortcutFile(address);
    }
    // Tested again because the address may now come from a file. An unreadable file or one without
    // the key gives an empty text, which fails here.
    if (!IsWebAddress(address))
        return 0;
    return vl::platform::OpenWithDefaultProgram(address) >= 0 ? 1 : 0;
}

int OpenUrlByDde(const char* argument)
{
    DWORD instance = 0;
    if (DdeInitialize(&instance, &DdeDiagnostics, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
        return 0;
    // Any server with the topic is tried first, then IEXPLORE by name. From here on, each way out
    // must uninitialize the instance.
    HCONV conversation = ConnectTopic(instance, nullptr, "WWW_OpenURL");
    if (conversation == nullptr)
        conversation = ConnectTopic(instance, "IEXPLORE", "WWW_OpenURL");
    if (conversation == nullptr) {
        DdeUninitialize(instance);
        AfxMessageBox(kStringNoBrowser, MB_OK, 0);
        return 0;
    }
    const std::string text = argument != nullptr ? argument : "";
    // The argument is first sent as the item name of a request. Only when that brings no answer is
    // the same text sent as an execute command, with its closing zero counted in the size.
    if (Transact(instance, conversation, text.c_str(), nullptr, 0, XTYP_REQUEST, 1000) == nullptr) {
        OutputDebugString("\n\r Gotta love Microsoft!");
        Transact(instance, conversation, nullptr, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1), XTYP_EXECUTE, 1000);
    }
    DdeDisconnect(conversation);
    // Activation is an extra: whether it connects or answers does not change the result, which is
    // 1 once the first conversation was opened.
    if (HCONV activate = ConnectTopic(instance, nullptr, "WWW_Activate")) {
        Transact(instance, activate, "0xFFFFFFFF,0x0", nullptr, 0, XTYP_REQUEST, 3000);
        DdeDisconnect(activate);
    }
    DdeUninitialize(instance);
    return 1;
}

int OpenWebAddress(const char* address)
{
    if (address == nullptr)
        return 0;
    // The low byte of GetVersion is the major version.
    if ((GetVersion() & 0xFF) >= 4) {
        const std::string file = WriteLinkShortcutFile(address);
        return file.empty() ? 0 : OpenLinkInBrowser(file.c_str());
    }
    return OpenUrlByDde((std::string("\"") + address + "\"" + kDdeOpenArguments).c_str());
}

} // namespace vl::output
