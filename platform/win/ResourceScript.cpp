#include "platform/win/ResourceScript.h"

#include "platform/win/ResourceTemplates.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

namespace vl::platform {

namespace {

// --- named constants ----------------------------------------------------------

struct NamedValue {
    const char* name;
    int64_t value;
};

// The constants a script may use by name: window and control styles, menu
// flags, dialog command ids, resource types and virtual keys.
constexpr NamedValue kConstants[] = {
    // Window styles.
    {"WS_OVERLAPPED", 0x00000000}, {"WS_TILED", 0x00000000}, {"WS_POPUP", 0x80000000},
    {"WS_CHILD", 0x40000000}, {"WS_CHILDWINDOW", 0x40000000}, {"WS_MINIMIZE", 0x20000000},
    {"WS_ICONIC", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
    {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
    {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
    {"WS_THICKFRAME", 0x00040000}, {"WS_SIZEBOX", 0x00040000}, {"WS_GROUP", 0x00020000},
    {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_TILEDWINDOW", 0x00CF0000}, {"WS_POPUPWINDOW", 0x80880000},
    // Extended window styles.
    {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_NOPARENTNOTIFY", 0x00000004}, {"WS_EX_TOPMOST", 0x00000008},
    {"WS_EX_ACCEPTFILES", 0x00000010}, {"WS_EX_TRANSPARENT", 0x00000020}, {"WS_EX_MDICHILD", 0x00000040},
    {"WS_EX_TOOLWINDOW", 0x00000080}, {"WS_EX_WINDOWEDGE", 0x00000100}, {"WS_EX_CLIENTEDGE", 0x00000200},
    {"WS_EX_CONTEXTHELP", 0x00000400}, {"WS_EX_RIGHT", 0x00001000}, {"WS_EX_LEFT", 0x00000000},
    {"WS_EX_RTLREADING", 0x00002000}, {"WS_EX_LTRREADING", 0x00000000}, {"WS_EX_LEFTSCROLLBAR", 0x00004000},
    {"WS_EX_RIGHTSCROLLBAR", 0x00000000}, {"WS_EX_CONTROLPARENT", 0x00010000}, {"WS_EX_STATICEDGE", 0x00020000},
    {"WS_EX_APPWINDOW", 0x00040000}, {"WS_EX_OVERLAPPEDWINDOW", 0x00000300}, {"WS_EX_PALETTEWINDOW", 0x00000188},
    // Dialog styles.
    {"DS_ABSALIGN", 0x0001}, {"DS_SYSMODAL", 0x0002}, {"DS_3DLOOK", 0x0004}, {"DS_FIXEDSYS", 0x0008},
    {"DS_NOFAILCREATE", 0x0010}, {"DS_LOCALEDIT", 0x0020}, {"DS_SETFONT", 0x0040}, {"DS_MODALFRAME", 0x0080},
    {"DS_NOIDLEMSG", 0x0100}, {"DS_SETFOREGROUND", 0x0200}, {"DS_CONTROL", 0x0400}, {"DS_CENTER", 0x0800},
    {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000},
    // Buttons.
    {"BS_PUSHBUTTON", 0x0000}, {"BS_DEFPUSHBUTTON", 0x0001}, {"BS_CHECKBOX", 0x0002}, {"BS_AUTOCHECKBOX", 0x0003},
    {"BS_RADIOBUTTON", 0x0004}, {"BS_3STATE", 0x0005}, {"BS_AUTO3STATE", 0x0006}, {"BS_GROUPBOX", 0x0007},
    {"BS_USERBUTTON", 0x0008}, {"BS_AUTORADIOBUTTON", 0x0009}, {"BS_OWNERDRAW", 0x000B}, {"BS_LEFTTEXT", 0x0020},
    {"BS_RIGHTBUTTON", 0x0020}, {"BS_TEXT", 0x0000}, {"BS_ICON", 0x0040}, {"BS_BITMAP", 0x0080},
    {"BS_LEFT", 0x0100}, {"BS_RIGHT", 0x0200}, {"BS_CENTER", 0x0300}, {"BS_TOP", 0x0400}, {"BS_BOTTOM", 0x0800},
    {"BS_VCENTER", 0x0C00}, {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000},
    {"BS_FLAT", 0x8000},
    // Edit controls.
    {"ES_LEFT", 0x0000}, {"ES_CENTER", 0x0001}, {"ES_RIGHT", 0x0002}, {"ES_MULTILINE", 0x0004},
    {"ES_UPPERCASE", 0x0008}, {"ES_LOWERCASE", 0x0010}, {"ES_PASSWORD", 0x0020}, {"ES_AUTOVSCROLL", 0x0040},
    {"ES_AUTOHSCROLL", 0x0080}, {"ES_NOHIDESEL", 0x0100}, {"ES_OEMCONVERT", 0x0400}, {"ES_READONLY", 0x0800},
    {"ES_WANTRETURN", 0x1000}, {"ES_NUMBER", 0x2000},
    // Static controls.
    {"SS_LEFT", 0x0000}, {"SS_CENTER", 0x0001}, {"SS_RIGHT", 0x0002}, {"SS_ICON", 0x0003},
    {"SS_BLACKRECT", 0x0004}, {"SS_GRAYRECT", 0x0005}, {"SS_WHITERECT", 0x0006}, {"SS_BLACKFRAME", 0x0007},
    {"SS_GRAYFRAME", 0x0008}, {"SS_WHITEFRAME", 0x0009}, {"SS_USERITEM", 0x000A}, {"SS_SIMPLE", 0x000B},
    {"SS_LEFTNOWORDWRAP", 0x000C}, {"SS_OWNERDRAW", 0x000D}, {"SS_BITMAP", 0x000E}, {"SS_ENHMETAFILE", 0x000F},
    {"SS_ETCHEDHORZ", 0x0010}, {"SS_ETCHEDVERT", 0x0011}, {"SS_ETCHEDFRAME", 0x0012}, {"SS_NOPREFIX", 0x0080},
    {"SS_NOTIFY", 0x0100}, {"SS_CENTERIMAGE", 0x0200}, {"SS_RIGHTJUST", 0x0400}, {"SS_REALSIZEIMAGE", 0x0800},
    {"SS_SUNKEN", 0x1000}, {"SS_ENDELLIPSIS", 0x4000}, {"SS_PATHELLIPSIS", 0x8000}, {"SS_WORDELLIPSIS", 0xC000},
    // List boxes.
    {"LBS_NOTIFY", 0x0001}, {"LBS_SORT", 0x0002}, {"LBS_NOREDRAW", 0x0004}, {"LBS_MULTIPLESEL", 0x0008},
    {"LBS_OWNERDRAWFIXED", 0x0010}, {"LBS_OWNERDRAWVARIABLE", 0x0020}, {"LBS_HASSTRINGS", 0x0040},
    {"LBS_USETABSTOPS", 0x0080}, {"LBS_NOINTEGRALHEIGHT", 0x0100}, {"LBS_MULTICOLUMN", 0x0200},
    {"LBS_WANTKEYBOARDINPUT", 0x0400}, {"LBS_EXTENDEDSEL", 0x0800}, {"LBS_DISABLENOSCROLL", 0x1000},
    {"LBS_NODATA", 0x2000}, {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0x00A00003},
    // Combo boxes.
    {"CBS_SIMPLE", 0x0001}, {"CBS_DROPDOWN", 0x0002}, {"CBS_DROPDOWNLIST", 0x0003},
    {"CBS_OWNERDRAWFIXED", 0x0010}, {"CBS_OWNERDRAWVARIABLE", 0x0020}, {"CBS_AUTOHSCROLL", 0x0040},
    {"CBS_OEMCONVERT", 0x0080}, {"CBS_SORT", 0x0100}, {"CBS_HASSTRINGS", 0x0200},
    {"CBS_NOINTEGRALHEIGHT", 0x0400}, {"CBS_DISABLENOSCROLL", 0x0800}, {"CBS_UPPERCASE", 0x2000},
    {"CBS_LOWERCASE", 0x4000},
    // Scroll bars.
    {"SBS_HORZ", 0x0000}, {"SBS_VERT", 0x0001}, {"SBS_TOPALIGN", 0x0002}, {"SBS_LEFTALIGN", 0x0002},
    {"SBS_BOTTOMALIGN", 0x0004}, {"SBS_RIGHTALIGN", 0x0004}, {"SBS_SIZEBOX", 0x0008}, {"SBS_SIZEGRIP", 0x0010},
    // Track bars (sliders), progress bars, up-down (spin) controls.
    {"TBS_HORZ", 0x0000}, {"TBS_AUTOTICKS", 0x0001}, {"TBS_VERT", 0x0002}, {"TBS_TOP", 0x0004},
    {"TBS_LEFT", 0x0004}, {"TBS_BOTTOM", 0x0000}, {"TBS_RIGHT", 0x0000}, {"TBS_BOTH", 0x0008},
    {"TBS_NOTICKS", 0x0010}, {"TBS_ENABLESELRANGE", 0x0020}, {"TBS_FIXEDLENGTH", 0x0040},
    {"TBS_NOTHUMB", 0x0080}, {"TBS_TOOLTIPS", 0x0100},
    {"PBS_SMOOTH", 0x0001}, {"PBS_VERTICAL", 0x0004},
    {"UDS_WRAP", 0x0001}, {"UDS_SETBUDDYINT", 0x0002}, {"UDS_ALIGNRIGHT", 0x0004}, {"UDS_ALIGNLEFT", 0x0008},
    {"UDS_AUTOBUDDY", 0x0010}, {"UDS_ARROWKEYS", 0x0020}, {"UDS_HORZ", 0x0040}, {"UDS_NOTHOUSANDS", 0x0080},
    // Menu item flags.
    {"MF_STRING", MF_STRING}, {"MF_ENABLED", MF_ENABLED}, {"MF_UNCHECKED", MF_UNCHECKED},
    {"MF_GRAYED", MF_GRAYED}, {"MF_DISABLED", MF_DISABLED}, {"MF_CHECKED", MF_CHECKED},
    {"MF_MENUBARBREAK", MF_MENUBARBREAK}, {"MF_MENUBREAK", MF_MENUBREAK}, {"MF_OWNERDRAW", MF_OWNERDRAW},
    {"MF_DEFAULT", MF_DEFAULT}, {"MF_HELP", MF_HELP}, {"MF_RIGHTJUSTIFY", MF_RIGHTJUSTIFY},
    // Dialog command ids.
    {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6},
    {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9}, {"IDC_STATIC", -1},
    // Resource types.
    {"RT_CURSOR", 1}, {"RT_BITMAP", 2}, {"RT_ICON", 3}, {"RT_MENU", 4}, {"RT_DIALOG", 5}, {"RT_STRING", 6},
    {"RT_FONTDIR", 7}, {"RT_FONT", 8}, {"RT_ACCELERATOR", 9}, {"RT_RCDATA", 10}, {"RT_MESSAGETABLE", 11},
    {"RT_GROUP_CURSOR", 12}, {"RT_GROUP_ICON", 14}, {"RT_VERSION", 16},
    // Virtual keys (letters and digits are their upper-case characters: "A", "0").
    {"VK_CANCEL", 0x03}, {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_CLEAR", 0x0C}, {"VK_RETURN", 0x0D},
    {"VK_SHIFT", 0x10}, {"VK_CONTROL", 0x11}, {"VK_MENU", 0x12}, {"VK_PAUSE", 0x13}, {"VK_CAPITAL", 0x14},
    {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21}, {"VK_NEXT", 0x22}, {"VK_END", 0x23},
    {"VK_HOME", 0x24}, {"VK_LEFT", 0x25}, {"VK_UP", 0x26}, {"VK_RIGHT", 0x27}, {"VK_DOWN", 0x28},
    {"VK_SELECT", 0x29}, {"VK_PRINT", 0x2A}, {"VK_SNAPSHOT", 0x2C}, {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E},
    {"VK_HELP", 0x2F}, {"VK_NUMPAD0", 0x60}, {"VK_NUMPAD1", 0x61}, {"VK_NUMPAD2", 0x62}, {"VK_NUMPAD3", 0x63},
    {"VK_NUMPAD4", 0x64}, {"VK_NUMPAD5", 0x65}, {"VK_NUMPAD6", 0x66}, {"VK_NUMPAD7", 0x67},
    {"VK_NUMPAD8", 0x68}, {"VK_NUMPAD9", 0x69}, {"VK_MULTIPLY", 0x6A}, {"VK_ADD", 0x6B},
    {"VK_SEPARATOR", 0x6C}, {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E}, {"VK_DIVIDE", 0x6F},
    {"VK_F1", 0x70}, {"VK_F2", 0x71}, {"VK_F3", 0x72}, {"VK_F4", 0x73}, {"VK_F5", 0x74}, {"VK_F6", 0x75},
    {"VK_F7", 0x76}, {"VK_F8", 0x77}, {"VK_F9", 0x78}, {"VK_F10", 0x79}, {"VK_F11", 0x7A}, {"VK_F12", 0x7B},
    {"VK_NUMLOCK", 0x90}, {"VK_SCROLL", 0x91}, {"VK_OEM_1", 0xBA}, {"VK_OEM_PLUS", 0xBB},
    {"VK_OEM_COMMA", 0xBC}, {"VK_OEM_MINUS", 0xBD}, {"VK_OEM_PERIOD", 0xBE}, {"VK_OEM_2", 0xBF},
    {"VK_OEM_3", 0xC0}, {"VK_OEM_4", 0xDB}, {"VK_OEM_5", 0xDC}, {"VK_OEM_6", 0xDD}, {"VK_OEM_7", 0xDE},
};

const std::unordered_map<std::string, int64_t>& ConstantTable()
{
    static const std::unordered_map<std::string, int64_t> table = [] {
        std::unordered_map<std::string, int64_t> t;
        for (const NamedValue& nv : kConstants)
            t.emplace(nv.name, nv.value);
        return t;
    }();
    return table;
}

// --- tokens -------------------------------------------------------------------

enum class Tok { End, Word, Number, Text, LBrace, RBrace, Pipe };

struct Token {
    Tok kind = Tok::End;
    std::string text; // word, or the decoded bytes of a quoted text
    int64_t number = 0;
    int line = 0;
};

// Thrown inside the compiler only, caught at its entry points.
struct ScriptFailure {
    ResourceScriptError error;
};

constexpr int kMaxIncludeDepth = 16;
constexpr int64_t kMinNumber = -2147483648LL;
constexpr int64_t kMaxNumber = 4294967295LL;

bool IsWordStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsWordChar(char c)
{
    return IsWordStart(c) || (c >= '0' && c <= '9');
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t Utf8SequenceLength(const std::string& s, size_t i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

class Lexer {
public:
    Lexer(const std::string& text, const std::string& file) : text_(text), file_(file) {}

    [[noreturn]] void Fail(int line, const std::string& message) const
    {
        throw ScriptFailure{ResourceScriptError{file_, line, message}};
    }

    Token Next()
    {
        SkipSpaceAndComments();
        Token t;
        t.line = line_;
        if (pos_ >= text_.size())
            return t;
        char c = text_[pos_];
        if (c == '{' || c == '}' || c == '|') {
            ++pos_;
            t.kind = c == '{' ? Tok::LBrace : c == '}' ? Tok::RBrace : Tok::Pipe;
            return t;
        }
        if (c == '"')
            return ReadText();
        if (c == '\'')
            return ReadCharConstant();
        if (c == '-' || (c >= '0' && c <= '9'))
            return ReadNumber();
        if (IsWordStart(c)) {
            size_t start = pos_;
            while (pos_ < text_.size() && IsWordChar(text_[pos_]))
                ++pos_;
            t.kind = Tok::Word;
            t.text = text_.substr(start, pos_ - start);
            return t;
        }
        if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)
            Fail(line_, std::string("unexpected character '") + c + "'");
        Fail(line_, "unexpected byte outside a quoted text");
    }

private:
    void SkipSpaceAndComments()
    {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    Token ReadText()
    {
        Token t;
        t.kind = Tok::Text;
        t.line = line_;
        ++pos_; // opening quote
        std::string raw; // bytes since the last escape
        auto flush = [&](char escaped) {
            CheckUtf8(raw, t.line);
            t.text += raw;
            raw.clear();
            t.text += escaped;
        };
        while (true) {
            if (pos_ >= text_.size() || text_[pos_] == '\n')
                Fail(t.line, "unterminated quoted text");
            char c = text_[pos_++];
            if (c == '"')
                break;
            if (c != '\\') {
                raw += c;
                continue;
            }
            if (pos_ >= text_.size())
                Fail(t.line, "unterminated quoted text");
            char e = text_[pos_++];
            switch (e) {
            case 'n': flush('\n'); break;
            case 't': flush('\t'); break;
            case 'r': flush('\r'); break;
            case '0': flush('\0'); break;
            case '\\': flush('\\'); break;
            case '"': flush('"'); break;
            case 'x': {
                int hi = pos_ < text_.size() ? HexValue(text_[pos_]) : -1;
                int lo = pos_ + 1 < text_.size() ? HexValue(text_[pos_ + 1]) : -1;
                if (hi < 0 || lo < 0)
                    Fail(t.line, "\\x needs two hexadecimal digits");
                pos_ += 2;
                flush(static_cast<char>(hi * 16 + lo));
                break;
            }
            default:
                Fail(t.line, std::string("unknown escape \\") + e);
            }
        }
        CheckUtf8(raw, t.line);
        t.text += raw;
        return t;
    }

    // Raw text between escapes must be valid UTF-8; bytes written with \x
    // are taken as they are.
    void CheckUtf8(const std::string& raw, int line) const
    {
        for (size_t i = 0; i < raw.size();) {
            size_t n = Utf8SequenceLength(raw, i);
            if (n == 0)
                Fail(line, "quoted text is not valid UTF-8");
            i += n;
        }
    }

    Token ReadCharConstant()
    {
        Token t;
        t.kind = Tok::Number;
        t.line = line_;
        ++pos_;
        int count = 0;
        int64_t value = 0;
        while (true) {
            if (pos_ >= text_.size() || text_[pos_] == '\n')
                Fail(t.line, "unterminated character constant");
            char c = text_[pos_++];
            if (c == '\'')
                break;
            if (c == '\\') {
                if (pos_ >= text_.size() || (text_[pos_] != '\\' && text_[pos_] != '\''))
                    Fail(t.line, "character constants allow only the escapes \\\\ and \\'");
                c = text_[pos_++];
            }
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                Fail(t.line, "character constants hold printable ASCII only");
            if (++count > 4)
                Fail(t.line, "character constant longer than 4 characters");
            value = (value << 8) | static_cast<unsigned char>(c);
        }
        if (count == 0)
            Fail(t.line, "empty character constant");
        t.number = value;
        return t;
    }

    Token ReadNumber()
    {
        Token t;
        t.kind = Tok::Number;
        t.line = line_;
        bool negative = false;
        if (text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        int base = 10;
        if (pos_ + 1 < text_.size() && text_[pos_] == '0' && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
            base = 16;
            pos_ += 2;
        }
        size_t start = pos_;
        int64_t value = 0;
        while (pos_ < text_.size()) {
            int d = HexValue(text_[pos_]);
            if (d < 0 || d >= base)
                break;
            value = value * base + d;
            if (value > kMaxNumber + 1)
                Fail(t.line, "number out of range");
            ++pos_;
        }
        if (pos_ == start)
            Fail(t.line, "malformed number");
        if (pos_ < text_.size() && IsWordChar(text_[pos_]))
            Fail(t.line, "malformed number");
        value = negative ? -value : value;
        if (value < kMinNumber || value > kMaxNumber)
            Fail(t.line, "number out of range");
        t.number = value;
        return t;
    }

    const std::string& text_;
    std::string file_;
    size_t pos_ = 0;
    int line_ = 1;
};

// --- the compiler ---------------------------------------------------------------

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Resolve(const std::string& base, const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    return FolderOf(base) + name;
}

struct StyleValue {
    int64_t set = 0;
    int64_t clear = 0;
    DWORD Apply(DWORD start) const
    {
        return (start | static_cast<DWORD>(set)) & ~static_cast<DWORD>(clear);
    }
};

class Compiler {
public:
    Compiler(const ResourceFileReader& reader, ResourceScriptOutput* output) : reader_(reader), out_(output) {}

    void CompileFile(const std::string& path, int depth, const std::string& fromFile, int fromLine)
    {
        if (depth > kMaxIncludeDepth)
            throw ScriptFailure{{fromFile, fromLine, "includes nest deeper than 16"}};
        if (active_.count(path) != 0)
            throw ScriptFailure{{fromFile, fromLine, "\"" + path + "\" includes itself"}};
        std::vector<BYTE> bytes;
        if (!reader_(path, &bytes)) {
            if (fromFile.empty())
                throw ScriptFailure{{path, 0, "cannot read the script"}};
            throw ScriptFailure{{fromFile, fromLine, "cannot read \"" + path + "\""}};
        }
        out_->files.push_back(path);
        CompileText(std::string(bytes.begin(), bytes.end()), path, depth);
    }

    void CompileText(const std::string& text, const std::string& path, int depth)
    {
        active_.insert(path);
        Lexer lexer(text, path);
        Unit unit{lexer, path, depth, Token{}};
        Advance(unit);
        while (unit.tok.kind != Tok::End)
            Statement(unit);
        active_.erase(path);
    }

    void Finish()
    {
        // String tables go out in blocks of 16 ids, id / 16 + 1 naming the block.
        std::map<WORD, std::array<std::string, 16>> blocks;
        for (const auto& [id, text] : strings_)
            blocks[static_cast<WORD>(id / 16 + 1)][id % 16] = text;
        for (const auto& [block, texts] : blocks)
            out_->items.push_back(ResourceItem{ResourceName::Id(6), ResourceName::Id(block), EncodeStringBlock(texts)});
    }

private:
    struct Unit {
        Lexer& lexer;
        std::string file;
        int depth;
        Token tok;
    };

    [[noreturn]] void Fail(const Unit& u, const std::string& message) const { u.lexer.Fail(u.tok.line, message); }

    void Advance(Unit& u) { u.tok = u.lexer.Next(); }

    bool IsWord(const Unit& u, const char* word) const { return u.tok.kind == Tok::Word && u.tok.text == word; }

    void Expect(Unit& u, Tok kind, const char* what)
    {
        if (u.tok.kind != kind)
            Fail(u, std::string("expected ") + what + Describe(u.tok));
        Advance(u);
    }

    static std::string Describe(const Token& t)
    {
        switch (t.kind) {
        case Tok::End: return " before the end of the file";
        case Tok::Word: return ", found " + t.text;
        case Tok::Number: return ", found the number " + std::to_string(t.number);
        case Tok::Text: return ", found a quoted text";
        case Tok::LBrace: return ", found {";
        case Tok::RBrace: return ", found }";
        case Tok::Pipe: return ", found |";
        }
        return {};
    }

    // One or more quoted texts, joined.
    std::string Text(Unit& u, const char* what)
    {
        if (u.tok.kind != Tok::Text)
            Fail(u, std::string("expected ") + what + Describe(u.tok));
        std::string text;
        while (u.tok.kind == Tok::Text) {
            text += u.tok.text;
            Advance(u);
        }
        return text;
    }

    bool AtValue(const Unit& u) const
    {
        static const std::set<std::string> keywords = {
            "include", "define", "string", "strings", "menu", "popup", "item", "separator", "accelerators",
            "key", "dialog", "control", "caption", "style", "exstyle", "font", "class", "at", "size",
            "bitmap", "cursor", "resource", "byte", "word", "dword", "file"};
        if (u.tok.kind == Tok::Number)
            return true;
        return u.tok.kind == Tok::Word && keywords.count(u.tok.text) == 0;
    }

    int64_t Value(Unit& u, const char* what)
    {
        int64_t v = 0;
        if (u.tok.kind == Tok::Number) {
            v = u.tok.number;
        } else if (u.tok.kind == Tok::Word) {
            auto d = defines_.find(u.tok.text);
            if (d != defines_.end())
                v = d->second;
            else if (!LookupResourceConstant(u.tok.text, &v))
                Fail(u, "unknown name " + u.tok.text);
        } else {
            Fail(u, std::string("expected ") + what + Describe(u.tok));
        }
        Advance(u);
        return v;
    }

    int64_t Ranged(Unit& u, const char* what, int64_t low, int64_t high)
    {
        int line = u.tok.line;
        int64_t v = Value(u, what);
        if (v < low || v > high)
            u.lexer.Fail(line, std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(low) +
                                   ".." + std::to_string(high));
        return v;
    }

    StyleValue Style(Unit& u, const char* what)
    {
        StyleValue s;
        while (true) {
            bool negate = IsWord(u, "not");
            if (negate)
                Advance(u);
            int64_t v = Value(u, what) & 0xFFFFFFFF;
            (negate ? s.clear : s.set) |= v;
            if (u.tok.kind != Tok::Pipe)
                return s;
            Advance(u);
        }
    }

    ResourceName Name(Unit& u, const char* what)
    {
        if (u.tok.kind == Tok::Text) {
            // One quoted text only: a name is often followed by another text.
            int line = u.tok.line;
            std::string name = u.tok.text;
            Advance(u);
            if (name.empty() || name.size() > kResourceNameMaxLength || name.find('\0') != std::string::npos)
                u.lexer.Fail(line, std::string(what) + " names must be 1 to 255 bytes without NUL");
            return ResourceName::Named(name);
        }
        return ResourceName::Id(static_cast<WORD>(Ranged(u, what, 0, 0xFFFF)));
    }

    void Add(const Unit& u, int line, ResourceName type, ResourceName id, std::vector<BYTE> data)
    {
        if (!defined_.insert({type, id}).second)
            u.lexer.Fail(line, "resource " + id.ToString() + " of type " + type.ToString() + " is already defined");
        out_->items.push_back(ResourceItem{std::move(type), std::move(id), std::move(data)});
    }

    std::vector<BYTE> ReadData(const Unit& u, int line, const std::string& name)
    {
        std::string path = Resolve(u.file, name);
        std::vector<BYTE> bytes;
        if (!reader_(path, &bytes))
            u.lexer.Fail(line, "cannot read \"" + path + "\"");
        out_->files.push_back(path);
        return bytes;
    }

    void Statement(Unit& u)
    {
        if (u.tok.kind != Tok::Word)
            Fail(u, "expected a statement" + Describe(u.tok));
        const std::string word = u.tok.text;
        const int line = u.tok.line;
        Advance(u);
        if (word == "include") {
            std::string name = Text(u, "a file name");
            CompileFile(Resolve(u.file, name), u.depth + 1, u.file, line);
        } else if (word == "define") {
            if (u.tok.kind != Tok::Word)
                Fail(u, "expected a name to define" + Describe(u.tok));
            std::string name = u.tok.text;
            int64_t existing;
            if (defines_.count(name) != 0 || LookupResourceConstant(name, &existing))
                Fail(u, name + " is already defined");
            Advance(u);
            defines_[name] = Value(u, "a value");
        } else if (word == "string") {
            StringEntry(u);
        } else if (word == "strings") {
            Expect(u, Tok::LBrace, "{");
            while (u.tok.kind != Tok::RBrace) {
                if (u.tok.kind == Tok::End)
                    Fail(u, "expected }" + Describe(u.tok));
                StringEntry(u);
            }
            Advance(u);
        } else if (word == "menu") {
            ResourceName id = Name(u, "menu id");
            MenuTemplate menu;
            MenuItems(u, &menu.items, 1);
            Add(u, line, ResourceName::Id(4), id, EncodeMenu(menu));
        } else if (word == "accelerators") {
            ResourceName id = Name(u, "accelerator table id");
            Add(u, line, ResourceName::Id(9), id, EncodeAccelerators(Accelerators(u)));
        } else if (word == "dialog") {
            ResourceName id = Name(u, "dialog id");
            Add(u, line, ResourceName::Id(5), id, EncodeDialog(Dialog(u, line)));
        } else if (word == "bitmap" || word == "cursor") {
            ResourceName id = Name(u, word == "bitmap" ? "bitmap id" : "cursor id");
            int fileLine = u.tok.line;
            std::vector<BYTE> file = ReadData(u, fileLine, Text(u, "a file name"));
            std::vector<BYTE> resource;
            std::string error;
            bool ok = word == "bitmap" ? DibFromBmpFile(file, &resource, &error)
                                       : CursorFromCurFile(file, &resource, &error);
            if (!ok)
                u.lexer.Fail(fileLine, error);
            Add(u, line, ResourceName::Id(word == "bitmap" ? 2 : 1), id, std::move(resource));
        } else if (word == "resource") {
            ResourceName type = Name(u, "resource type");
            if (type.isId && type.id == 6)
                u.lexer.Fail(line, "string tables are written with string and strings");
            ResourceName id = Name(u, "resource id");
            Add(u, line, type, id, Data(u));
        } else {
            u.lexer.Fail(line, "unknown statement " + word);
        }
    }

    void StringEntry(Unit& u)
    {
        int line = u.tok.line;
        WORD id = static_cast<WORD>(Ranged(u, "string id", 0, 0xFFFF));
        std::string text = Text(u, "the string's text");
        if (text.size() > 0xFFFF)
            u.lexer.Fail(line, "string longer than 65535 bytes");
        if (!strings_.emplace(id, text).second)
            u.lexer.Fail(line, "string " + std::to_string(id) + " is already defined");
    }

    void MenuItems(Unit& u, std::vector<MenuTemplateItem>* items, int depth)
    {
        if (depth > kMenuMaxDepth)
            Fail(u, "pop-up menus nest deeper than 16");
        Expect(u, Tok::LBrace, "{");
        while (u.tok.kind != Tok::RBrace) {
            MenuTemplateItem item;
            if (IsWord(u, "separator")) {
                Advance(u);
                item.flags = MF_SEPARATOR;
            } else if (IsWord(u, "item")) {
                Advance(u);
                item.text = Text(u, "the item's text");
                item.id = static_cast<UINT>(Ranged(u, "command id", 0, 0xFFFF));
                if (AtValue(u) || IsWord(u, "not"))
                    item.flags = Style(u, "menu flags").Apply(0) & ~static_cast<DWORD>(MF_POPUP | MF_SEPARATOR);
            } else if (IsWord(u, "popup")) {
                Advance(u);
                item.text = Text(u, "the pop-up's text");
                if (AtValue(u) || IsWord(u, "not"))
                    item.flags = Style(u, "menu flags").Apply(0) & ~static_cast<DWORD>(MF_SEPARATOR);
                item.flags |= MF_POPUP;
                MenuItems(u, &item.items, depth + 1);
            } else {
                Fail(u, "expected item, popup, separator or }" + Describe(u.tok));
            }
            if (items->size() == 0xFFFF)
                Fail(u, "too many menu items");
            items->push_back(std::move(item));
        }
        Advance(u);
    }

    std::vector<ACCEL> Accelerators(Unit& u)
    {
        std::vector<ACCEL> table;
        Expect(u, Tok::LBrace, "{");
        while (u.tok.kind != Tok::RBrace) {
            if (!IsWord(u, "key"))
                Fail(u, "expected key or }" + Describe(u.tok));
            int line = u.tok.line;
            Advance(u);
            ACCEL a{0, 0, 0};
            bool quoted = u.tok.kind == Tok::Text;
            std::string keyText;
            int64_t keyValue = 0;
            if (quoted) {
                keyText = Text(u, "a key");
                bool control = keyText.size() == 2 && keyText[0] == '^';
                if (keyText.size() != 1 && !control)
                    u.lexer.Fail(line, "a quoted key is one character, or ^ and a letter");
                if (control) {
                    char c = keyText[1];
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 'a' + 'A');
                    if (c < '@' || c > '_')
                        u.lexer.Fail(line, "^ must be followed by a letter");
                    keyValue = c - '@';
                } else {
                    keyValue = static_cast<unsigned char>(keyText[0]);
                    if (keyValue >= 0x80)
                        u.lexer.Fail(line, "a quoted key must be an ASCII character");
                }
            } else {
                keyValue = Ranged(u, "key", 0, 0xFFFF);
            }
            a.cmd = static_cast<WORD>(Ranged(u, "command id", 0, 0xFFFF));
            bool virtFlag = false, asciiFlag = false, modifiers = false;
            while (u.tok.kind == Tok::Word && u.tok.text != "key") {
                const std::string& f = u.tok.text;
                if (f == "virtkey") {
                    virtFlag = true;
                } else if (f == "ascii") {
                    asciiFlag = true;
                } else if (f == "shift") {
                    a.fVirt |= FSHIFT;
                    modifiers = true;
                } else if (f == "ctrl") {
                    a.fVirt |= FCONTROL;
                    modifiers = true;
                } else if (f == "alt") {
                    a.fVirt |= FALT;
                } else if (f == "noinvert") {
                    a.fVirt |= FNOINVERT;
                } else {
                    Fail(u, "unknown accelerator flag " + f);
                }
                Advance(u);
            }
            if (virtFlag && asciiFlag)
                u.lexer.Fail(line, "an accelerator is either virtkey or ascii");
            bool virtKey = virtFlag || (!quoted && !asciiFlag);
            if (virtKey) {
                if (quoted && keyText.size() == 2)
                    u.lexer.Fail(line, "a ^ key cannot be a virtual key");
                if (quoted && keyValue >= 'a' && keyValue <= 'z')
                    keyValue -= 'a' - 'A'; // a letter's virtual key is its capital
                a.fVirt |= FVIRTKEY;
            } else if (modifiers) {
                u.lexer.Fail(line, "shift and ctrl need a virtual key");
            }
            a.key = static_cast<WORD>(keyValue);
            if (table.size() == 0xFFFF)
                u.lexer.Fail(line, "too many accelerators");
            table.push_back(a);
        }
        Advance(u);
        return table;
    }

    SHORT Coordinate(Unit& u, const char* what)
    {
        return static_cast<SHORT>(Ranged(u, what, -32768, 32767));
    }

    DialogTemplate Dialog(Unit& u, int line)
    {
        DialogTemplate d;
        bool sized = false;
        Expect(u, Tok::LBrace, "{");
        while (u.tok.kind != Tok::RBrace) {
            if (u.tok.kind != Tok::Word)
                Fail(u, "expected a dialog field or }" + Describe(u.tok));
            std::string field = u.tok.text;
            Advance(u);
            if (field == "at") {
                d.x = Coordinate(u, "x");
                d.y = Coordinate(u, "y");
            } else if (field == "size") {
                d.cx = Coordinate(u, "width");
                d.cy = Coordinate(u, "height");
                sized = true;
            } else if (field == "style") {
                d.style = Style(u, "style").Apply(d.style);
            } else if (field == "exstyle") {
                d.exStyle = Style(u, "extended style").Apply(d.exStyle);
            } else if (field == "caption") {
                d.caption = LimitedText(u, "the caption");
            } else if (field == "font") {
                d.pointSize = static_cast<WORD>(Ranged(u, "point size", 1, 0xFFFF));
                d.faceName = LimitedText(u, "the font face");
                d.style |= 0x40; // DS_SETFONT
            } else if (field == "class") {
                d.className = LimitedText(u, "the class name");
            } else if (field == "menu") {
                d.menu = Name(u, "menu id");
            } else if (field == "control") {
                if (d.items.size() == 0xFFFF)
                    Fail(u, "too many controls");
                d.items.push_back(Control(u));
            } else {
                u.lexer.Fail(u.tok.line, "unknown dialog field " + field);
            }
        }
        Advance(u);
        if (!sized)
            u.lexer.Fail(line, "the dialog has no size");
        return d;
    }

    std::string LimitedText(Unit& u, const char* what)
    {
        int line = u.tok.line;
        std::string text = Text(u, what);
        if (text.size() > 0xFFFF)
            u.lexer.Fail(line, std::string(what) + " is longer than 65535 bytes");
        return text;
    }

    DialogItemTemplate Control(Unit& u)
    {
        DialogItemTemplate c;
        c.style = 0x40000000 | 0x10000000; // WS_CHILD | WS_VISIBLE
        if (u.tok.kind == Tok::Word)
            c.className = u.tok.text, Advance(u);
        else
            c.className = LimitedText(u, "a control class");
        c.id = static_cast<int>(Ranged(u, "control id", -2147483648LL, 0xFFFFFFFFLL));
        if (u.tok.kind == Tok::Text)
            c.text = ResourceName::Named(LimitedText(u, "the control's text"));
        else if (!IsWord(u, "at"))
            c.text = ResourceName::Id(static_cast<WORD>(Ranged(u, "the control's resource id", 0, 0xFFFF)));
        if (!IsWord(u, "at"))
            Fail(u, "expected at" + Describe(u.tok));
        Advance(u);
        c.x = Coordinate(u, "x");
        c.y = Coordinate(u, "y");
        if (!IsWord(u, "size"))
            Fail(u, "expected size" + Describe(u.tok));
        Advance(u);
        c.cx = Coordinate(u, "width");
        c.cy = Coordinate(u, "height");
        while (IsWord(u, "style") || IsWord(u, "exstyle")) {
            bool ex = u.tok.text == "exstyle";
            Advance(u);
            if (ex)
                c.exStyle = Style(u, "extended style").Apply(c.exStyle);
            else
                c.style = Style(u, "style").Apply(c.style);
        }
        return c;
    }

    std::vector<BYTE> Data(Unit& u)
    {
        std::vector<BYTE> data;
        Expect(u, Tok::LBrace, "{");
        while (u.tok.kind != Tok::RBrace) {
            if (u.tok.kind == Tok::Text) {
                std::string text = Text(u, "a text");
                data.insert(data.end(), text.begin(), text.end());
            } else if (IsWord(u, "byte") || IsWord(u, "word") || IsWord(u, "dword")) {
                int width = u.tok.text == "byte" ? 1 : u.tok.text == "word" ? 2 : 4;
                Advance(u);
                if (!AtValue(u))
                    Fail(u, "expected a value" + Describe(u.tok));
                while (AtValue(u)) {
                    int64_t low = width == 4 ? kMinNumber : -(int64_t{1} << (8 * width - 1));
                    int64_t high = width == 4 ? kMaxNumber : (int64_t{1} << (8 * width)) - 1;
                    uint64_t v = static_cast<uint64_t>(Ranged(u, "value", low, high));
                    for (int i = 0; i < width; ++i)
                        data.push_back(static_cast<BYTE>((v >> (8 * i)) & 0xFF));
                }
            } else if (IsWord(u, "file")) {
                Advance(u);
                int line = u.tok.line;
                std::vector<BYTE> bytes = ReadData(u, line, Text(u, "a file name"));
                data.insert(data.end(), bytes.begin(), bytes.end());
            } else {
                Fail(u, "expected a text, byte, word, dword, file or }" + Describe(u.tok));
            }
            if (data.size() > 0xFFFFFFFFu)
                Fail(u, "resource larger than 4 GB");
        }
        Advance(u);
        return data;
    }

    const ResourceFileReader& reader_;
    ResourceScriptOutput* out_;
    struct KeyLess {
        bool operator()(const std::pair<ResourceName, ResourceName>& a,
                        const std::pair<ResourceName, ResourceName>& b) const
        {
            int c = CompareResourceNames(a.first, b.first);
            return c != 0 ? c < 0 : CompareResourceNames(a.second, b.second) < 0;
        }
    };

    std::set<std::string> active_;
    std::set<std::pair<ResourceName, ResourceName>, KeyLess> defined_;
    std::map<std::string, int64_t> defines_;
    std::map<WORD, std::string> strings_;
};

} // namespace

std::string ResourceScriptError::ToString() const
{
    return file + ":" + std::to_string(line) + ": " + message;
}

bool ReadResourceFile(const std::string& path, std::vector<BYTE>* contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool LookupResourceConstant(const std::string& name, int64_t* value)
{
    const auto& table = ConstantTable();
    auto it = table.find(name);
    if (it == table.end())
        return false;
    *value = it->second;
    return true;
}

bool CompileResourceScript(const std::string& path, const ResourceFileReader& reader, ResourceScriptOutput* output)
{
    *output = ResourceScriptOutput{};
    try {
        Compiler compiler(reader, output);
        compiler.CompileFile(path, 0, std::string(), 0);
        compiler.Finish();
        return true;
    } catch (const ScriptFailure& failure) {
        output->items.clear();
        output->error = failure.error;
        return false;
    }
}

bool CompileResourceScriptText(const std::string& text, const std::string& path, const ResourceFileReader& reader,
                               ResourceScriptOutput* output)
{
    *output = ResourceScriptOutput{};
    try {
        Compiler compiler(reader, output);
        output->files.push_back(path);
        compiler.CompileText(text, path, 0);
        compiler.Finish();
        return true;
    } catch (const ScriptFailure& failure) {
        output->items.clear();
        output->error = failure.error;
        return false;
    }
}

} // namespace vl::platform
