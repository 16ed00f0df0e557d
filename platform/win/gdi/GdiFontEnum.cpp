// EnumFontFamilies over the faces fontconfig knows.
#include "platform/win/gdi/GdiFont.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>

using namespace vl::platform::gdi;

namespace {

// The ordering ignores case, so the map below treats "arial" and "Arial" as one key, and a lookup
// by name succeeds whatever case the caller used.
bool LessNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

// The scalable families fontconfig knows, each with the type Windows would
// report for it: TrueType when one of its files is TrueType or OpenType
// (CFF), otherwise a vector font (0), as Type 1 files are.
std::map<std::string, DWORD, bool (*)(const std::string&, const std::string&)> InstalledFamilies()
{
    // The comparator has to be passed in: the map's comparator type is a plain function pointer,
    // and a default-constructed one would be null.
    std::map<std::string, DWORD, bool (*)(const std::string&, const std::string&)> out(LessNoCase);
    InitFontconfig();
    FcPattern* pat = FcPatternCreate();
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr);
    FcFontSet* fs = FcFontList(nullptr, pat, os);
    for (int i = 0; fs && i < fs->nfont; ++i) {
        FcChar8* fam = nullptr;
        // Index 0 takes the first family name of a face; a face without one is skipped.
        if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch)
            continue;
        FcChar8* format = nullptr;
        // The format string is read only after the lookup has matched, because && stops before
        // strcmp when format is still null.
        const bool trueType = FcPatternGetString(fs->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                              (std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0 ||
                               std::strcmp(reinterpret_cast<const char*>(format), "CFF") == 0);
        // A family usually has several files. operator[] starts a new family at 0 and |= adds the
        // TrueType bit, so one TrueType or CFF file marks the whole family, while a family with
        // none stays listed with 0.
        out[reinterpret_cast<const char*>(fam)] |= trueType ? TRUETYPE_FONTTYPE : 0;
    }
    if (fs)
        FcFontSetDestroy(fs);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return out;
}

// Creates a temporary font for the face, measures it through the DC, then hands the result to the
// callback. The callback's return value is passed back, and 0 tells the caller to stop.
int Report(HDC dc, const std::string& face, LONG weight, BYTE italic, DWORD type, FONTENUMPROC proc, LPARAM data)
{
    LOGFONT lf{};
    lf.lfHeight = -13;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    // The zeroed structure supplies the terminator, since at most LF_FACESIZE - 1 characters are
    // copied.
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // TMPF_FIXED_PITCH is set for variable pitch fonts, the reverse of its name, hence the order
    // of the two results. The upper four bits carry the font family over unchanged.
    lf.lfPitchAndFamily = static_cast<BYTE>((tm.tmPitchAndFamily & 0xF0) | ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? VARIABLE_PITCH : FIXED_PITCH));
    // The old font goes back before the delete; otherwise the temporary one would still count as
    // selected. Both steps come before the callback, which therefore sees the DC as the caller
    // left it.
    SelectObject(dc, old);
    DeleteObject(f);
    return proc(&lf, &tm, type, data);
}

} // namespace

int EnumFontFamilies(HDC hdc, LPCSTR family, FONTENUMPROC proc, LPARAM data)
{
    if (!proc || !GetDc(hdc))
        return 0;
    // Stays 1 when there is nothing to report, so an empty list is not mistaken for a callback
    // that stopped the enumeration.
    int last = 1;
    if (!family || !*family) {
        for (const auto& [f, type] : InstalledFamilies())
            if ((last = Report(hdc, f, FW_NORMAL, 0, type, proc, data)) == 0)
                break;
        return last;
    }
    // The styles of one family: known here when it is installed or is a classic name we map.
    LOGFONT probe{};
    std::strncpy(probe.lfFaceName, family, LF_FACESIZE - 1);
    std::string mapped = MappedFamily(probe);
    auto installed = InstalledFamilies();
    auto found = installed.find(mapped);
    // An unknown family counts as a completed enumeration: the callback is not called and the
    // result is 1.
    if (found == installed.end())
        return 1;
    const struct {
        LONG weight;
        BYTE italic;
    } styles[] = {{FW_NORMAL, 0}, {FW_NORMAL, 1}, {FW_BOLD, 0}, {FW_BOLD, 1}};
    // The styles are reported under the name the caller asked for, while the font type comes from
    // the installed family it maps to.
    for (auto& s : styles)
        if ((last = Report(hdc, family, s.weight, s.italic, found->second, proc, data)) == 0)
            break;
    return last;
}
