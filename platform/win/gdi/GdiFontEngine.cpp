// Finding faces with fontconfig, sizing them as LOGFONT asks, and rendering
// glyphs with FreeType into a per-face cache.
#include "platform/win/gdi/GdiFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace vl::platform::gdi {

namespace {

// fontconfig's set-up: not begun, running on the thread, or done.
enum class FontSetUp { NotBegun, OnThread, Done };
std::mutex g_fontSetUpMutex;
FontSetUp g_fontSetUp = FontSetUp::NotBegun;
std::thread g_fontSetUpThread;

} // namespace

// fontconfig's global configuration lives until the program ends.
void InitFontconfig()
{
    std::lock_guard<std::mutex> lock(g_fontSetUpMutex);
    if (g_fontSetUp == FontSetUp::OnThread) {
        g_fontSetUpThread.join();
    } else if (g_fontSetUp == FontSetUp::NotBegun) {
        FcInit();
        std::atexit([] { FcFini(); });
    }
    g_fontSetUp = FontSetUp::Done;
}

} // namespace vl::platform::gdi

namespace vl::platform {

void BeginFontSetUp()
{
    std::lock_guard<std::mutex> lock(gdi::g_fontSetUpMutex);
    if (gdi::g_fontSetUp != gdi::FontSetUp::NotBegun)
        return;
    try {
        gdi::g_fontSetUpThread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        return; // no thread: the first text sets fontconfig up
    }
    gdi::g_fontSetUp = gdi::FontSetUp::OnThread;
    // At exit the thread is waited for (it may still be running when a
    // start-up fails early) before fontconfig is taken down.
    std::atexit([] {
        std::lock_guard<std::mutex> exitLock(gdi::g_fontSetUpMutex);
        if (gdi::g_fontSetUpThread.joinable())
            gdi::g_fontSetUpThread.join();
        gdi::g_fontSetUp = gdi::FontSetUp::Done;
        FcFini();
    });
}

} // namespace vl::platform

namespace vl::platform::gdi {

struct FontFace {
    std::shared_ptr<const std::vector<FT_Byte>> file; // the bytes `face` reads
    FT_Face face = nullptr;
    FontMetrics metrics;
    double angle = 0; // radians, counter-clockwise
    std::unordered_map<char32_t, Glyph> glyphs;
    std::unordered_map<char32_t, int> advances;
    ~FontFace()
    {
        if (face)
            FT_Done_Face(face);
    }
};

namespace {

FT_Library Library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return lib;
}

struct Classic {
    const char* name;
    const char* family;
};

// The classic face names and the metric-compatible faces that stand in for them.
constexpr Classic kClassic[] = {
    {"MS Sans Serif", "Liberation Sans"}, {"MS Shell Dlg", "Liberation Sans"}, {"MS Shell Dlg 2", "Liberation Sans"},
    {"Helv", "Liberation Sans"},          {"Helvetica", "Liberation Sans"},    {"Arial", "Liberation Sans"},
    {"System", "Liberation Sans"},        {"Small Fonts", "Liberation Sans"},  {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},           {"Times New Roman", "Liberation Serif"}, {"Tms Rmn", "Liberation Serif"},
    {"Times", "Liberation Serif"},        {"MS Serif", "Liberation Serif"},    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},       {"Fixedsys", "Liberation Mono"},     {"Terminal", "Liberation Mono"},
    {"Symbol", "DejaVu Sans"},            {"Script", "DejaVu Serif"},
};

const char* GenericFamily(const LOGFONT& lf)
{
    int family = lf.lfPitchAndFamily & 0xF0;
    if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN)
        return "Liberation Mono";
    if (family == FF_ROMAN)
        return "Liberation Serif";
    return "Liberation Sans";
}

struct Resolved {
    std::string file;
    int index = 0;
};

// Asks fontconfig for a family in the given weight class and slant; empty
// when the best match is some other family.
Resolved MatchUncached(const std::string& family, int weightClass, bool italic, bool exactFamily)
{
    InitFontconfig();
    Resolved out;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, weightClass);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    if (match) {
        FcChar8* file = nullptr;
        FcChar8* got = nullptr;
        int index = 0;
        bool sameFamily = FcPatternGetString(match, FC_FAMILY, 0, &got) == FcResultMatch &&
                          strcasecmp(reinterpret_cast<const char*>(got), family.c_str()) == 0;
        if ((!exactFamily || sameFamily) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            out.file = reinterpret_cast<const char*>(file);
            out.index = index;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return out;
}

// fontconfig's answers for one run of the program: every new size or angle
// of a font asks again, and a match costs far more than the face it finds.
// Family names come from documents, so the memory is bounded.
Resolved Match(const std::string& family, int weight, bool italic, bool exactFamily)
{
    const int weightClass = weight >= 800 ? FC_WEIGHT_BLACK : weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    using MatchKey = std::tuple<std::string, int, bool, bool>;
    static std::map<MatchKey, Resolved> answers;
    constexpr size_t kKeptAnswers = 256;
    MatchKey key{family, weightClass, italic, exactFamily};
    auto it = answers.find(key);
    if (it != answers.end())
        return it->second;
    Resolved r = MatchUncached(family, weightClass, italic, exactFamily);
    if (answers.size() >= kKeptAnswers)
        answers.clear();
    answers.emplace(std::move(key), r);
    return r;
}

Resolved Resolve(const LOGFONT& lf)
{
    std::string family = MappedFamily(lf);
    int weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    Resolved r = Match(family, weight, lf.lfItalic != 0, true);
    if (r.file.empty())
        r = Match(GenericFamily(lf), weight, lf.lfItalic != 0, true);
    if (r.file.empty())
        r = Match("DejaVu Sans", weight, lf.lfItalic != 0, false);
    return r;
}

// The font files faces are made from, read once: each new size or angle of
// a font is a new face, and opening and mapping the file again for every one
// cost more than the face itself. Only files fontconfig found are read, so
// their number is that of the fonts installed.
std::shared_ptr<const std::vector<FT_Byte>> FontFileBytes(const std::string& path)
{
    static std::map<std::string, std::shared_ptr<const std::vector<FT_Byte>>> files;
    auto it = files.find(path);
    if (it != files.end())
        return it->second;
    std::shared_ptr<const std::vector<FT_Byte>> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::vector<FT_Byte> data;
        FT_Byte chunk[65536];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            data.insert(data.end(), chunk, chunk + got);
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (!failed && !data.empty())
            bytes = std::make_shared<const std::vector<FT_Byte>>(std::move(data));
    }
    if (bytes)
        files.emplace(path, bytes);
    return bytes;
}

long Round26(long v) { return (v + 32) >> 6; }

std::shared_ptr<FontFace> Build(const LOGFONT& lf)
{
    FT_Library lib = Library();
    if (!lib)
        return nullptr;
    Resolved r = Resolve(lf);
    if (r.file.empty())
        return nullptr;
    auto face = std::make_shared<FontFace>();
    face->file = FontFileBytes(r.file);
    if (!face->file || face->file->empty() ||
        FT_New_Memory_Face(lib, face->file->data(), static_cast<FT_Long>(face->file->size()), r.index, &face->face) != 0) {
        face->face = nullptr;
        return nullptr;
    }
    FT_Face f = face->face;
    double upem = f->units_per_EM ? f->units_per_EM : 2048;
    double winAscent = f->ascender, winDescent = -f->descender;
    double avgWidth = upem / 2;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
        }
        if (os2->xAvgCharWidth > 0)
            avgWidth = os2->xAvgCharWidth;
    }
    // Negative heights give the character (em) height, positive ones the cell height.
    LONG h = lf.lfHeight == 0 ? 16 : lf.lfHeight;
    h = std::clamp<LONG>(h, -2000, 2000);
    double em = h < 0 ? -h : h * upem / (winAscent + winDescent);
    em = std::max(1.0, em);
    double emX = em;
    if (lf.lfWidth > 0)
        emX = std::max(1.0, em * std::min<LONG>(lf.lfWidth, 2000) / (avgWidth * em / upem));
    FT_Set_Char_Size(f, static_cast<FT_F26Dot6>(std::lround(emX * 64)), static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
    FontMetrics& m = face->metrics;
    double scale = em / upem, scaleX = emX / upem;
    m.ascent = static_cast<int>(std::lround(winAscent * scale));
    m.descent = static_cast<int>(std::lround(winDescent * scale));
    m.internalLeading = std::max(0, m.ascent + m.descent - static_cast<int>(std::lround(em)));
    double hheaSpan = f->height; // ascender, descender and line gap of the horizontal header
    m.externalLeading = std::max(0, static_cast<int>(std::lround((hheaSpan - (winAscent + winDescent)) * scale)));
    m.aveCharWidth = std::max(1, static_cast<int>(std::lround(avgWidth * scaleX)));
    m.maxCharWidth = std::max(1, static_cast<int>(std::lround(f->max_advance_width * scaleX)));
    m.fixedPitch = FT_IS_FIXED_WIDTH(f);
    m.underlinePos = std::max(1, static_cast<int>(std::lround(-f->underline_position * scale)));
    m.underlineThick = std::max(1, static_cast<int>(std::lround(f->underline_thickness * scale)));
    face->angle = (lf.lfEscapement % 3600) * M_PI / 1800.0;
    if (lf.lfEscapement % 3600 != 0) {
        FT_Matrix mat;
        mat.xx = static_cast<FT_Fixed>(std::lround(std::cos(face->angle) * 65536));
        mat.xy = static_cast<FT_Fixed>(std::lround(-std::sin(face->angle) * 65536));
        mat.yx = static_cast<FT_Fixed>(std::lround(std::sin(face->angle) * 65536));
        mat.yy = static_cast<FT_Fixed>(std::lround(std::cos(face->angle) * 65536));
        FT_Set_Transform(f, &mat, nullptr);
    }
    return face;
}

// Faces are shared between fonts with the same request.
using Key = std::tuple<std::string, LONG, LONG, LONG, LONG, int, int>;

std::map<Key, std::weak_ptr<FontFace>>& FaceCache()
{
    static std::map<Key, std::weak_ptr<FontFace>> cache;
    return cache;
}

// The faces used last stay loaded when their fonts are deleted: controls
// that make their font for each drawing and delete it afterwards would
// otherwise open, read and close the font file every time.
constexpr size_t kKeptFaces = 16;

void KeepRecent(const std::shared_ptr<FontFace>& face)
{
    static std::vector<std::shared_ptr<FontFace>> recent;
    auto it = std::find(recent.begin(), recent.end(), face);
    if (it != recent.end())
        recent.erase(it);
    recent.insert(recent.begin(), face);
    if (recent.size() > kKeptFaces)
        recent.pop_back();
}

} // namespace

std::string MappedFamily(const LOGFONT& lf)
{
    std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    if (name.empty())
        return GenericFamily(lf);
    for (const Classic& c : kClassic)
        if (strcasecmp(c.name, name.c_str()) == 0)
            return c.family;
    return name;
}

FontFace* FaceOf(FontObject& font)
{
    if (font.face)
        return font.face.get();
    const LOGFONT& lf = font.lf;
    Key key{MappedFamily(lf), lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfWeight, lf.lfItalic ? 1 : 0, lf.lfPitchAndFamily};
    auto& cache = FaceCache();
    auto it = cache.find(key);
    if (it != cache.end())
        font.face = it->second.lock();
    if (!font.face) {
        font.face = Build(lf);
        if (font.face) {
            if (cache.size() > 256)
                std::erase_if(cache, [](const auto& entry) { return entry.second.expired(); });
            cache[key] = font.face;
        }
    }
    if (font.face)
        KeepRecent(font.face);
    return font.face.get();
}

const FontMetrics& MetricsOf(FontFace& face) { return face.metrics; }

const Glyph* GlyphOf(FontFace& face, char32_t ch)
{
    auto it = face.glyphs.find(ch);
    if (it != face.glyphs.end())
        return &it->second;
    Glyph g;
    FT_UInt index = FT_Get_Char_Index(face.face, ch);
    if (FT_Load_Glyph(face.face, index, FT_LOAD_TARGET_MONO) == 0 &&
        FT_Render_Glyph(face.face->glyph, FT_RENDER_MODE_MONO) == 0) {
        FT_GlyphSlot slot = face.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advanceX = slot->advance.x;
        g.advanceY = slot->advance.y;
        g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
        for (int y = 0; y < g.height; ++y) {
            const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            for (int x = 0; x < g.width; ++x) {
                bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
                g.coverage[static_cast<size_t>(y * g.width + x)] = on ? 255 : 0;
            }
        }
    }
    return &face.glyphs.emplace(ch, std::move(g)).first->second;
}

int AdvanceOf(FontFace& face, char32_t ch)
{
    auto it = face.advances.find(ch);
    if (it != face.advances.end())
        return it->second;
    int adv = 0;
    if (face.angle == 0) {
        adv = static_cast<int>(Round26(GlyphOf(face, ch)->advanceX));
    } else {
        // Rotated faces measure along the baseline, as unrotated text would.
        const Glyph* g = GlyphOf(face, ch);
        double len = std::hypot(static_cast<double>(g->advanceX), static_cast<double>(g->advanceY)) / 64.0;
        adv = static_cast<int>(std::lround(len));
    }
    face.advances.emplace(ch, adv);
    return adv;
}

} // namespace vl::platform::gdi

namespace vl::platform {

bool FontFileFor(const LOGFONT& font, char* path, size_t pathSize)
{
    gdi::Resolved r = gdi::Resolve(font);
    if (r.file.empty() || !path || pathSize <= r.file.size())
        return false;
    std::memcpy(path, r.file.c_str(), r.file.size() + 1);
    return true;
}

} // namespace vl::platform
