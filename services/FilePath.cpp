#include "services/FilePath.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kResultSize = MAX_PATH;

// One result buffer per accessor.
char shortenedBuffer[kResultSize];
char driveBuffer[kResultSize];
char folderBuffer[kResultSize];
char folderWithoutDriveBuffer[kResultSize];
char fileNameBuffer[kResultSize];
char extensionBuffer[kResultSize];
char baseNameBuffer[kResultSize];

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// 2 when the text starts with a drive ("C:"), else 0.
size_t DriveLength(const std::string& text)
{
    return text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':' ? 2 : 0;
}

size_t LastSeparator(const std::string& text)
{
    return text.find_last_of("/\\");
}

// The last separator or the drive's colon; npos when there is neither.
size_t LastSeparatorOrDrive(const std::string& text)
{
    size_t separator = LastSeparator(text);
    if (separator != std::string::npos)
        return separator;
    return DriveLength(text) ? 1 : std::string::npos;
}

// New separators follow the path's own style: the one it already uses last,
// else a backslash after a drive and a slash otherwise.
char PreferredSeparator(const std::string& text)
{
    size_t separator = LastSeparator(text);
    if (separator != std::string::npos)
        return text[separator];
    return DriveLength(text) ? '\\' : '/';
}

// Copies into a result buffer, cutting a text too long for it at a character
// boundary.
const char* StoreResult(char* buffer, const std::string& text)
{
    size_t length = text.size();
    if (length > kResultSize - 1) {
        length = kResultSize - 1;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
    return buffer;
}

// The folder rule shared by GetFolder and GetFolderWithoutDrive: `text` is
// the part of the path the folder is taken from, `separator` the one to
// append.
std::string FolderOf(const std::string& text, int flag, char separator)
{
    size_t last = LastSeparator(text);
    std::string folder = last == std::string::npos ? text : text.substr(0, last + 1);
    if (flag == 1) {
        if (LacksTrailingBackslash(folder.c_str()))
            folder += separator;
    } else if (flag == 0) {
        size_t separators = 0;
        for (char c : folder)
            separators += IsSeparator(c) ? 1 : 0;
        // The root keeps its separator.
        if (!folder.empty() && IsSeparator(folder.back()) && separators > 1)
            folder.pop_back();
    }
    return folder;
}

std::string PathText(const DynString& path)
{
    return path.Text() ? std::string(path.Text()) : std::string();
}

// The name part (the whole text without separators) up to its last dot.
std::string BaseNameOf(const std::string& text)
{
    size_t last = LastSeparatorOrDrive(text);
    std::string name = last == std::string::npos ? text : text.substr(last + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::string ExtensionOf(const std::string& text)
{
    size_t dot = text.rfind('.');
    size_t last = LastSeparator(text);
    if (dot == std::string::npos || (last != std::string::npos && dot < last))
        return std::string();
    return text.substr(dot);
}

} // namespace

const char* NextUtf8Char(const char* text)
{
    auto lead = static_cast<unsigned char>(*text);
    if (lead == 0)
        return text;
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    for (int i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return text + 1;
    return text + length;
}

int CountUtf8Chars(const char* text)
{
    int count = 0;
    for (const char* p = text; *p; p = NextUtf8Char(p))
        ++count;
    return count;
}

int LacksTrailingBackslash(const char* text)
{
    if (!text || !*text)
        return 1;
    return IsSeparator(text[std::strlen(text) - 1]) ? 0 : 1;
}

FilePath::FilePath() = default;

FilePath::FilePath(const char* path) : path_(path)
{
}

FilePath::FilePath(const DynString& path) : path_(path)
{
}

FilePath::FilePath(const FileReferenceRecord& reference)
    : fileReference_(std::make_unique<FileReferenceRecord>(reference))
{
}

FilePath::FilePath(const FilePath& other) : path_(other.path_)
{
    if (other.fileReference_)
        fileReference_ = std::make_unique<FileReferenceRecord>(*other.fileReference_);
}

FilePath::~FilePath() = default;

FilePath& FilePath::operator=(const FilePath& other)
{
    if (this == &other)
        return *this;
    if (other.fileReference_)
        SetFileReference(*other.fileReference_);
    path_ = other.path_;
    return *this;
}

void FilePath::SetFileReference(const FileReferenceRecord& reference)
{
    if (!fileReference_)
        fileReference_ = std::make_unique<FileReferenceRecord>();
    *fileReference_ = reference;
}

BOOL FilePath::GetFileReference(FileReferenceRecord* out) const
{
    if (!fileReference_ || !out)
        return FALSE;
    *out = *fileReference_;
    return TRUE;
}

const char* FilePath::GetPath() const
{
    return path_.Text();
}

const char* FilePath::GetDrive() const
{
    std::string text = PathText(path_);
    return StoreResult(driveBuffer, DriveLength(text) ? text.substr(0, 2) : text);
}

const char* FilePath::GetFolder(int flag) const
{
    std::string text = PathText(path_);
    return StoreResult(folderBuffer, FolderOf(text, flag, PreferredSeparator(text)));
}

const char* FilePath::GetFolderWithoutDrive(int flag) const
{
    std::string text = PathText(path_);
    return StoreResult(folderWithoutDriveBuffer,
                       FolderOf(text.substr(DriveLength(text)), flag, PreferredSeparator(text)));
}

const char* FilePath::GetFileName() const
{
    std::string text = PathText(path_);
    size_t last = LastSeparatorOrDrive(text);
    return StoreResult(fileNameBuffer, last == std::string::npos ? std::string() : text.substr(last + 1));
}

const char* FilePath::GetBaseName() const
{
    return StoreResult(baseNameBuffer, BaseNameOf(PathText(path_)));
}

const char* FilePath::GetExtension() const
{
    return StoreResult(extensionBuffer, ExtensionOf(PathText(path_)));
}

const char* FilePath::GetShortenedPath(int maximum) const
{
    std::string text = PathText(path_);
    // Byte offset of every character, and of the end.
    std::vector<size_t> starts;
    for (const char* p = text.c_str(); *p; p = NextUtf8Char(p))
        starts.push_back(static_cast<size_t>(p - text.c_str()));
    const int n = static_cast<int>(starts.size());
    starts.push_back(text.size());

    if (maximum <= 8)
        return StoreResult(shortenedBuffer, std::string());
    if (n < maximum)
        return StoreResult(shortenedBuffer, text);

    const int k = (maximum - 3) / 2;
    auto isSeparatorAt = [&](int index) {
        char c = text[starts[static_cast<size_t>(index)]];
        return IsSeparator(c) || (index == 1 && DriveLength(text));
    };

    // Head: the first k characters up to their last separator.
    int headEnd = 0;
    for (int i = 0; i < k && i < n; ++i)
        if (isSeparatorAt(i))
            headEnd = i + 1;

    // Tail: the last k characters from their first separator on.
    int tailStart = n <= k ? 0 : n - k;
    for (int i = tailStart; i < n; ++i) {
        if (isSeparatorAt(i)) {
            tailStart = i;
            break;
        }
    }

    std::string result = text.substr(0, starts[static_cast<size_t>(headEnd)]);
    result += "...";
    result += text.substr(starts[static_cast<size_t>(tailStart)]);
    return StoreResult(shortenedBuffer, result);
}

int FilePath::IsCompanionFile() const
{
    std::string extension = ExtensionOf(PathText(path_));
    return extension.size() >= 2 && extension[1] == '!' ? 1 : 0;
}

void FilePath::MakeCompanionName()
{
    std::string text = PathText(path_);
    std::string extension = ExtensionOf(text);
    std::string companion;
    if (extension.empty()) {
        companion = ".!";
    } else {
        // '!' takes the second place, the former second character moves to
        // the third, and the characters from the fourth on stay.
        const char* first = extension.c_str() + 1;
        const char* second = NextUtf8Char(first);
        const char* third = NextUtf8Char(second);
        companion = ".!";
        companion.append(first, static_cast<size_t>(second - first));
        companion += third;
    }
    // The folder part with its separator; a bare name has none, so its
    // companion stays beside it.
    size_t last = LastSeparatorOrDrive(text);
    std::string folder = last == std::string::npos ? std::string() : text.substr(0, last + 1);
    path_ = DynString((folder + BaseNameOf(text) + companion).c_str());
}
