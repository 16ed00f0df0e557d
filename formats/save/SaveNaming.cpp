/*
 * Builds the file names of a save by splitting a name at the last dot of its file part and joining
 * the stem to a new extension. The three public setters differ in which old extensions they
 * replace, but all work on a string copy and finish in WriteName, the one place that changes the
 * caller's buffer. A refused name is therefore still intact. Extensions are compared in upper
 * case, and a matching one is put back as the user typed it.
 */
#include "formats/save/SaveNaming.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "formats/OpenImageDialog.h"
#include "model/FileTypeCodes.h"
#include "services/EngineServices.h"

namespace {

constexpr UINT kAlbumExtensionString = 32878;
constexpr UINT kTemplateExtensionString = 32879;
constexpr size_t kNameLimit = kSaveNameBufferSize - 1;

// The album extension of the resource library, else "alb"; lower case.
std::string AlbumExtension()
{
    std::string album = LoadResourceText(kAlbumExtensionString, 4);
    if (album.empty())
        album = "alb";
    // The cast to unsigned char is needed because tolower is undefined for negative char values
    // other than EOF.
    for (char& c : album)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return album;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The position of the extension's dot in the file-name part, or npos.
size_t ExtensionDot(const char* name)
{
    // The search starts at the file part, so a dot in a folder name is not taken for an extension.
    // The result still counts from the start of the whole name.
    const char* file = FindFileNamePart(name);
    const char* dot = std::strrchr(file, '.');
    return dot != nullptr ? static_cast<size_t>(dot - name) : std::string::npos;
}

bool IsOwnExtension(const std::string& extension)
{
    static constexpr const char* kOwn[] = {"BMP", "EPS", "GIF", "JPG", "PCT", "PCX", "PSD", "FPX", "TIF"};
    const std::string upper = Upper(extension);
    for (const char* own : kOwn)
        if (upper == own)
            return true;
    if (upper == Upper(AlbumExtension()))
        return true;
    const std::string templ = LoadResourceText(kTemplateExtensionString, 4);
    // An empty template text is skipped, since it would otherwise equal the empty extension of a
    // name that ends in a dot.
    return !templ.empty() && upper == Upper(templ);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HasUpper(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; });
}

// Writes `stem` followed by a dot and `extension` into the buffer; false,
// with the buffer untouched, when the whole would be longer than 259
// characters.
bool WriteName(char* name, const std::string& stem, const std::string& extension)
{
    const std::string whole = stem + "." + extension;
    // A stem of 255 characters with a dot and three letters makes 259 and fits, and its terminator
    // fills the 260th byte. A stem of 256 is refused.
    if (whole.size() > kNameLimit)
        return false;
    std::memcpy(name, whole.c_str(), whole.size() + 1);
    return true;
}

} // namespace

const char* GetTypeExtension(int16_t fileType)
{
    // Static so that the returned pointer outlives the call. The next request for type 23 may
    // overwrite or move the text, so callers should copy it.
    static std::string album;
    switch (fileType) {
    case kFileTypeTiff: return "tif";
    case kFileTypeImg: return "img";
    case kFileTypePcx: return "pcx";
    case kFileTypeEps: return "eps";
    case kFileTypePict: return "pct";
    case kFileTypePnt: return "pnt";
    case kFileTypeGif: return "gif";
    case kFileTypeBmp: return "bmp";
    case kFileTypeXwd: return "xwd";
    case kFileTypeCt: return "ct";
    case kFileTypeJpeg: return "jpg";
    case 21: return "jnl";
    case 22: return "tpl";
    case 23:
        album = AlbumExtension();
        return album.c_str();
    case kFileTypePsd: return "psd";
    case kFileTypeBmpWallpaper: return "bmp";
    case kFileTypeTga: return "tga";
    case kFileTypeNoCodec27: return "pdf";
    case kFileTypeFlashPix: return "fpx";
    default: return "";
    }
}

// As GIF, "PIC.TIF" becomes "PIC.gif", since TIF is on the own list. As TIFF it splits into "PIC"
// and "TIF" and is joined again unchanged.
bool ApplyTypeExtension(char* name, int16_t fileType)
{
    if (name == nullptr)
        return false;
    std::string stem(name, strnlen(name, kNameLimit));
    std::string extension = GetTypeExtension(fileType);
    const size_t dot = ExtensionDot(stem.c_str());
    if (dot != std::string::npos && IsOwnExtension(stem.substr(dot + 1))) {
        if (Upper(stem.substr(dot + 1)) == Upper(extension))
            extension = stem.substr(dot + 1); // the user's case
        stem.resize(dot);
    }
    return WriteName(name, stem, extension);
}

bool ApplyFileExtension(char* name, const char* extension)
{
    if (name == nullptr || extension == nullptr)
        return false;
    std::string stem(name, strnlen(name, kNameLimit));
    std::string added = extension;
    const size_t dot = ExtensionDot(stem.c_str());
    if (dot != std::string::npos && Upper(stem.substr(dot + 1)) == Upper(extension)) {
        // The old extension must be copied out before the resize cuts it off the stem.
        added = stem.substr(dot + 1);
        stem.resize(dot);
    }
    return WriteName(name, stem, added);
}

bool SetFixedExtension(char* name, FixedExtension kind)
{
    // Indexed by the value of FixedExtension, so the order here must follow the enum.
    static constexpr const char* kFixed[] = {"EPS", "C", "M", "Y", "K", "DCS", "PVW"};
    if (name == nullptr)
        return false;
    std::string stem(name, strnlen(name, kNameLimit));
    std::string extension = kFixed[static_cast<int>(kind)];
    const size_t dot = ExtensionDot(stem.c_str());
    const std::string old = dot != std::string::npos ? stem.substr(dot + 1) : std::string();
    // For the cyan file "PIC.EPS" gives "PIC.C" and "PIC.eps" gives "PIC.c". A name without an
    // extension has an empty old one, which contains no upper case and so also gets "c".
    if (Upper(old) == extension)
        extension = old;
    else if (!HasUpper(old))
        extension = Lower(extension);
    if (dot != std::string::npos)
        stem.resize(dot);
    return WriteName(name, stem, extension);
}
