/*
 * Compiles a resource script, a text naming menus, dialogs, accelerators, strings, bitmaps,
 * cursors and raw data, into a list of typed binary resource items. The two Compile functions at
 * the end create a Compiler, run it over the script and the files it includes, then call Finish,
 * which turns the collected strings into table blocks. Parsing is recursive descent with one token
 * of lookahead: Statement picks the handler, the handler builds a template, an encoder turns that
 * into bytes, and Add stores them. Names, strings and used (type, id) pairs are shared by the
 * included files, so a clash between two files is an error. The first error is thrown as
 * ScriptFailure and caught in the Compile functions, which drop the items and hand back the
 * message.
 */
#include "platform/win/ResourceScript.h"

#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ResourceScriptLexer.h"
#include "platform/win/ResourceTemplates.h"
#include "platform/win/Resources.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/UserConstants.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace vl::platform {

namespace {

using rcscript::kMaxNumber;
using rcscript::kMinNumber;
using rcscript::Lexer;
using rcscript::ScriptFailure;
using rcscript::Tok;
using rcscript::Token;

// --- named constants ----------------------------------------------------------

// A header constant as a script number. The headers give resource types as
// MAKEINTRESOURCE pointers; a script writes them as their ids.
constexpr int64_t ScriptNumber(int64_t value)
{
    return value;
}

// Chosen by overload when a constant is a pointer, as the RT_ types are. RT_BITMAP, for example,
// is MAKEINTRESOURCE(2) and becomes the number 2.
int64_t ScriptNumber(LPCSTR type)
{
    return ResourceName::FromArgument(type).id;
}

// The constants a script may use by name: window and control styles, menu
// flags, dialog command ids, resource types and virtual keys. Names and
// values come from the headers, so the two cannot drift apart.
const std::unordered_map<std::string, int64_t>& ConstantTable()
{
// The # operator takes the name before macro expansion while the argument of ScriptNumber is
// expanded, so the key is the spelling used in the script and the value comes from the header.
#define VL_NAME(name) {#name, ScriptNumber(name)}
    // Built on the first call and kept for the life of the process. Two names for one value, such
    // as WS_TILED and WS_OVERLAPPED, are separate keys.
    static const std::unordered_map<std::string, int64_t> table = {
        // Window styles.
        VL_NAME(WS_OVERLAPPED), VL_NAME(WS_TILED), VL_NAME(WS_POPUP), VL_NAME(WS_CHILD), VL_NAME(WS_CHILDWINDOW),
        VL_NAME(WS_MINIMIZE), VL_NAME(WS_ICONIC), VL_NAME(WS_VISIBLE), VL_NAME(WS_DISABLED), VL_NAME(WS_CLIPSIBLINGS),
        VL_NAME(WS_CLIPCHILDREN), VL_NAME(WS_MAXIMIZE), VL_NAME(WS_CAPTION), VL_NAME(WS_BORDER), VL_NAME(WS_DLGFRAME),
        VL_NAME(WS_VSCROLL), VL_NAME(WS_HSCROLL), VL_NAME(WS_SYSMENU), VL_NAME(WS_THICKFRAME), VL_NAME(WS_SIZEBOX),
        VL_NAME(WS_GROUP), VL_NAME(WS_TABSTOP), VL_NAME(WS_MINIMIZEBOX), VL_NAME(WS_MAXIMIZEBOX),
        VL_NAME(WS_OVERLAPPEDWINDOW), VL_NAME(WS_TILEDWINDOW), VL_NAME(WS_POPUPWINDOW),
        // Extended window styles.
        VL_NAME(WS_EX_DLGMODALFRAME), VL_NAME(WS_EX_NOPARENTNOTIFY), VL_NAME(WS_EX_TOPMOST), VL_NAME(WS_EX_ACCEPTFILES),
        VL_NAME(WS_EX_TRANSPARENT), VL_NAME(WS_EX_MDICHILD), VL_NAME(WS_EX_TOOLWINDOW), VL_NAME(WS_EX_WINDOWEDGE),
        VL_NAME(WS_EX_CLIENTEDGE), VL_NAME(WS_EX_CONTEXTHELP), VL_NAME(WS_EX_RIGHT), VL_NAME(WS_EX_LEFT),
        VL_NAME(WS_EX_RTLREADING), VL_NAME(WS_EX_LTRREADING), VL_NAME(WS_EX_LEFTSCROLLBAR),
        VL_NAME(WS_EX_RIGHTSCROLLBAR), VL_NAME(WS_EX_CONTROLPARENT), VL_NAME(WS_EX_STATICEDGE),
        VL_NAME(WS_EX_APPWINDOW), VL_NAME(WS_EX_OVERLAPPEDWINDOW), VL_NAME(WS_EX_PALETTEWINDOW),
        // Dialog styles.
        VL_NAME(DS_ABSALIGN), VL_NAME(DS_SYSMODAL), VL_NAME(DS_3DLOOK), VL_NAME(DS_FIXEDSYS), VL_NAME(DS_NOFAILCREATE),
        VL_NAME(DS_LOCALEDIT), VL_NAME(DS_SETFONT), VL_NAME(DS_MODALFRAME), VL_NAME(DS_NOIDLEMSG),
        VL_NAME(DS_SETFOREGROUND), VL_NAME(DS_CONTROL), VL_NAME(DS_CENTER), VL_NAME(DS_CENTERMOUSE),
        VL_NAME(DS_CONTEXTHELP),
        // Buttons.
        VL_NAME(BS_PUSHBUTTON), VL_NAME(BS_DEFPUSHBUTTON), VL_NAME(BS_CHECKBOX), VL_NAME(BS_AUTOCHECKBOX),
        VL_NAME(BS_RADIOBUTTON), VL_NAME(BS_3STATE), VL_NAME(BS_AUTO3STATE), VL_NAME(BS_GROUPBOX),
        VL_NAME(BS_USERBUTTON), VL_NAME(BS_AUTORADIOBUTTON), VL_NAME(BS_OWNERDRAW), VL_NAME(BS_LEFTTEXT),
        VL_NAME(BS_RIGHTBUTTON), VL_NAME(BS_TEXT), VL_NAME(BS_ICON), VL_NAME(BS_BITMAP), VL_NAME(BS_LEFT),
        VL_NAME(BS_RIGHT), VL_NAME(BS_CENTER), VL_NAME(BS_TOP), VL_NAME(BS_BOTTOM), VL_NAME(BS_VCENTER),
        VL_NAME(BS_PUSHLIKE), VL_NAME(BS_MULTILINE), VL_NAME(BS_NOTIFY), VL_NAME(BS_FLAT),
        // Edit controls.
        VL_NAME(ES_LEFT), VL_NAME(ES_CENTER), VL_NAME(ES_RIGHT), VL_NAME(ES_MULTILINE), VL_NAME(ES_UPPERCASE),
        VL_NAME(ES_LOWERCASE), VL_NAME(ES_PASSWORD), VL_NAME(ES_AUTOVSCROLL), VL_NAME(ES_AUTOHSCROLL),
        VL_NAME(ES_NOHIDESEL), VL_NAME(ES_OEMCONVERT), VL_NAME(ES_READONLY), VL_NAME(ES_WANTRETURN), VL_NAME(ES_NUMBER),
        // Static controls.
        VL_NAME(SS_LEFT), VL_NAME(SS_CENTER), VL_NAME(SS_RIGHT), VL_NAME(SS_ICON), VL_NAME(SS_BLACKRECT),
        VL_NAME(SS_GRAYRECT), VL_NAME(SS_WHITERECT), VL_NAME(SS_BLACKFRAME), VL_NAME(SS_GRAYFRAME),
        VL_NAME(SS_WHITEFRAME), VL_NAME(SS_USERITEM), VL_NAME(SS_SIMPLE), VL_NAME(SS_LEFTNOWORDWRAP),
        VL_NAME(SS_OWNERDRAW), VL_NAME(SS_BITMAP), VL_NAME(SS_ENHMETAFILE), VL_NAME(SS_ETCHEDHORZ),
        VL_NAME(SS_ETCHEDVERT), VL_NAME(SS_ETCHEDFRAME), VL_NAME(SS_NOPREFIX), VL_NAME(SS_NOTIFY),
        VL_NAME(SS_CENTERIMAGE), VL_NAME(SS_RIGHTJUST), VL_NAME(SS_REALSIZEIMAGE), VL_NAME(SS_SUNKEN),
        VL_NAME(SS_ENDELLIPSIS), VL_NAME(SS_PATHELLIPSIS), VL_NAME(SS_WORDELLIPSIS),
        // List boxes.
        VL_NAME(LBS_NOTIFY), VL_NAME(LBS_SORT), VL_NAME(LBS_NOREDRAW), VL_NAME(LBS_MULTIPLESEL),
        VL_NAME(LBS_OWNERDRAWFIXED), VL_NAME(LBS_OWNERDRAWVARIABLE), VL_NAME(LBS_HASSTRINGS), VL_NAME(LBS_USETABSTOPS),
        VL_NAME(LBS_NOINTEGRALHEIGHT), VL_NAME(LBS_MULTICOLUMN), VL_NAME(LBS_WANTKEYBOARDINPUT),
        VL_NAME(LBS_EXTENDEDSEL), VL_NAME(LBS_DISABLENOSCROLL), VL_NAME(LBS_NODATA), VL_NAME(LBS_NOSEL),
        VL_NAME(LBS_STANDARD),
        // Combo boxes.
        VL_NAME(CBS_SIMPLE), VL_NAME(CBS_DROPDOWN), VL_NAME(CBS_DROPDOWNLIST), VL_NAME(CBS_OWNERDRAWFIXED),
        VL_NAME(CBS_OWNERDRAWVARIABLE), VL_NAME(CBS_AUTOHSCROLL), VL_NAME(CBS_OEMCONVERT), VL_NAME(CBS_SORT),
        VL_NAME(CBS_HASSTRINGS), VL_NAME(CBS_NOINTEGRALHEIGHT), VL_NAME(CBS_DISABLENOSCROLL), VL_NAME(CBS_UPPERCASE),
        VL_NAME(CBS_LOWERCASE),
        // Scroll bars.
        VL_NAME(SBS_HORZ), VL_NAME(SBS_VERT), VL_NAME(SBS_TOPALIGN), VL_NAME(SBS_LEFTALIGN), VL_NAME(SBS_BOTTOMALIGN),
        VL_NAME(SBS_RIGHTALIGN), VL_NAME(SBS_SIZEBOX), VL_NAME(SBS_SIZEGRIP),
        // Track bars (sliders), progress bars, up-down (spin) controls.
        VL_NAME(TBS_HORZ), VL_NAME(TBS_AUTOTICKS), VL_NAME(TBS_VERT), VL_NAME(TBS_TOP), VL_NAME(TBS_LEFT),
        VL_NAME(TBS_BOTTOM), VL_NAME(TBS_RIGHT), VL_NAME(TBS_BOTH), VL_NAME(TBS_NOTICKS), VL_NAME(TBS_ENABLESELRANGE),
        VL_NAME(TBS_FIXEDLENGTH), VL_NAME(TBS_NOTHUMB), VL_NAME(TBS_TOOLTIPS), VL_NAME(PBS_SMOOTH),
        VL_NAME(PBS_VERTICAL), VL_NAME(UDS_WRAP), VL_NAME(UDS_SETBUDDYINT), VL_NAME(UDS_ALIGNRIGHT),
        VL_NAME(UDS_ALIGNLEFT), VL_NAME(UDS_AUTOBUDDY), VL_NAME(UDS_ARROWKEYS), VL_NAME(UDS_HORZ),
        VL_NAME(UDS_NOTHOUSANDS),
        // Menu item flags.
        VL_NAME(MF_STRING), VL_NAME(MF_ENABLED), VL_NAME(MF_UNCHECKED), VL_NAME(MF_GRAYED), VL_NAME(MF_DISABLED),
        VL_NAME(MF_CHECKED), VL_NAME(MF_MENUBARBREAK), VL_NAME(MF_MENUBREAK), VL_NAME(MF_OWNERDRAW),
        VL_NAME(MF_DEFAULT), VL_NAME(MF_HELP), VL_NAME(MF_RIGHTJUSTIFY),
        // Dialog command ids.
        VL_NAME(IDOK), VL_NAME(IDCANCEL), VL_NAME(IDABORT), VL_NAME(IDRETRY), VL_NAME(IDIGNORE), VL_NAME(IDYES),
        VL_NAME(IDNO), VL_NAME(IDCLOSE), VL_NAME(IDHELP), VL_NAME(IDC_STATIC),
        // Resource types.
        VL_NAME(RT_CURSOR), VL_NAME(RT_BITMAP), VL_NAME(RT_ICON), VL_NAME(RT_MENU), VL_NAME(RT_DIALOG),
        VL_NAME(RT_STRING), VL_NAME(RT_FONTDIR), VL_NAME(RT_FONT), VL_NAME(RT_ACCELERATOR), VL_NAME(RT_RCDATA),
        VL_NAME(RT_MESSAGETABLE), VL_NAME(RT_GROUP_CURSOR), VL_NAME(RT_GROUP_ICON), VL_NAME(RT_VERSION),
        // Virtual keys (letters and digits are their upper-case characters: "A", "0").
        VL_NAME(VK_CANCEL), VL_NAME(VK_BACK), VL_NAME(VK_TAB), VL_NAME(VK_CLEAR), VL_NAME(VK_RETURN), VL_NAME(VK_SHIFT),
        VL_NAME(VK_CONTROL), VL_NAME(VK_MENU), VL_NAME(VK_PAUSE), VL_NAME(VK_CAPITAL), VL_NAME(VK_ESCAPE),
        VL_NAME(VK_SPACE), VL_NAME(VK_PRIOR), VL_NAME(VK_NEXT), VL_NAME(VK_END), VL_NAME(VK_HOME), VL_NAME(VK_LEFT),
        VL_NAME(VK_UP), VL_NAME(VK_RIGHT), VL_NAME(VK_DOWN), VL_NAME(VK_SELECT), VL_NAME(VK_PRINT),
        VL_NAME(VK_SNAPSHOT), VL_NAME(VK_INSERT), VL_NAME(VK_DELETE), VL_NAME(VK_HELP), VL_NAME(VK_NUMPAD0),
        VL_NAME(VK_NUMPAD1), VL_NAME(VK_NUMPAD2), VL_NAME(VK_NUMPAD3), VL_NAME(VK_NUMPAD4), VL_NAME(VK_NUMPAD5),
        VL_NAME(VK_NUMPAD6), VL_NAME(VK_NUMPAD7), VL_NAME(VK_NUMPAD8), VL_NAME(VK_NUMPAD9), VL_NAME(VK_MULTIPLY),
        VL_NAME(VK_ADD), VL_NAME(VK_SEPARATOR), VL_NAME(VK_SUBTRACT), VL_NAME(VK_DECIMAL), VL_NAME(VK_DIVIDE),
        VL_NAME(VK_F1), VL_NAME(VK_F2), VL_NAME(VK_F3), VL_NAME(VK_F4), VL_NAME(VK_F5), VL_NAME(VK_F6), VL_NAME(VK_F7),
        VL_NAME(VK_F8), VL_NAME(VK_F9), VL_NAME(VK_F10), VL_NAME(VK_F11), VL_NAME(VK_F12), VL_NAME(VK_NUMLOCK),
        VL_NAME(VK_SCROLL), VL_NAME(VK_OEM_1), VL_NAME(VK_OEM_PLUS), VL_NAME(VK_OEM_COMMA), VL_NAME(VK_OEM_MINUS),
        VL_NAME(VK_OEM_PERIOD), VL_NAME(VK_OEM_2), VL_NAME(VK_OEM_3), VL_NAME(VK_OEM_4), VL_NAME(VK_OEM_5),
        VL_NAME(VK_OEM_6), VL_NAME(VK_OEM_7),
    };
#undef VL_NAME
    return table;
}

// The top script has depth 0, so sixteen nested includes are accepted and the seventeenth is
// refused.
constexpr int kMaxIncludeDepth = 16;

// --- the compiler ---------------------------------------------------------------

std::string FolderOf(const std::string& path)
{
    // The slash stays in the result so that a file name can be appended directly: "ui/main.txt"
    // gives "ui/", and "main.txt" gives an empty folder.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A relative name is taken from the folder of the file that mentions it, not from that of the top
// script: "menus.txt" named in "ui/main.txt" is "ui/menus.txt". The path is not normalized, so
// "./" and "../" stay in it.
std::string Resolve(const std::string& base, const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    return FolderOf(base) + name;
}

// The outcome of one style expression: bits to switch on and bits to switch off, kept apart so
// that they can be applied to a default the expression does not mention.
struct StyleValue {
    int64_t set = 0;
    int64_t clear = 0;
    DWORD Apply(DWORD start) const
    {
        // Clearing comes last, so a bit both set and negated ends up off whatever the order in the
        // script. From a start of WS_CHILD | WS_VISIBLE (0x50000000), "not WS_VISIBLE" leaves
        // 0x40000000.
        return (start | static_cast<DWORD>(set)) & ~static_cast<DWORD>(clear);
    }
};

// Holds the state of one compilation. Parsing methods start with u.tok on the first token of their
// construct and return with it on the first token after, so they can be chained without putting
// tokens back.
class Compiler {
public:
    // Keeps a reference to the reader and the output pointer, so both must outlive the compiler.
    Compiler(const ResourceFileReader& reader, ResourceScriptOutput* output) : reader_(reader), out_(output) {}

    // Reads a script and compiles it in place. fromFile and fromLine locate the include statement
    // that asked for it, where errors about reaching the file are reported; an empty fromFile
    // marks the top script.
    void CompileFile(const std::string& path, int depth, const std::string& fromFile, int fromLine)
    {
        if (depth > kMaxIncludeDepth)
            throw ScriptFailure{{fromFile, fromLine, "includes nest deeper than 16"}};
        // Catches direct and indirect cycles. Paths are compared as text, so a cycle whose path
        // grows on every round, as with "./", is stopped by the depth limit instead.
        if (active_.count(path) != 0)
            throw ScriptFailure{{fromFile, fromLine, "\"" + path + "\" includes itself"}};
        std::vector<BYTE> bytes;
        if (!reader_(path, &bytes)) {
            if (fromFile.empty())
                throw ScriptFailure{{path, 0, "cannot read the script"}};
            throw ScriptFailure{{fromFile, fromLine, "cannot read \"" + path + "\""}};
        }
        // Recorded after a successful read and before compiling, so the list still names this file
        // when its contents turn out to be wrong.
        out_->files.push_back(path);
        CompileText(std::string(bytes.begin(), bytes.end()), path, depth);
    }

    // Compiles text already in memory. The path is not read here; it labels errors, anchors
    // relative names and marks the file as being compiled.
    void CompileText(const std::string& text, const std::string& path, int depth)
    {
        active_.insert(path);
        Lexer lexer(text, path);
        // The unit refers to the local lexer and so must not outlive this call.
        Unit unit{lexer, path, depth, Token{}};
        // Loads the first token; the parsing methods expect one to be present.
        Advance(unit);
        while (unit.tok.kind != Tok::End)
            Statement(unit);
        // The path is active only while its text is being compiled, so a file may be included
        // twice in a row, though its definitions would then clash. A failure skips this line,
        // which is harmless because it ends the whole compilation.
        active_.erase(path);
    }

    // Must run once, after the last file: strings of one block may come from different files, and
    // a block can be encoded only when its texts are complete.
    void Finish()
    {
        // String tables go out in blocks of 16 ids, id / 16 + 1 naming the block.
        std::map<WORD, std::array<std::string, 16>> blocks;
        // String 35 goes to block 35 / 16 + 1 = 3, slot 35 % 16 = 3; string 0 goes to block 1,
        // slot 0. The highest id, 65535, gives block 4096, so the cast loses nothing. Slots
        // without a string stay empty.
        for (const auto& [id, text] : strings_)
            blocks[static_cast<WORD>(id / 16 + 1)][id % 16] = text;
        // These items bypass the duplicate check in Add. They cannot clash, because block numbers
        // are unique in the map and the resource statement refuses the string type.
        for (const auto& [block, texts] : blocks)
            out_->items.push_back(
                ResourceItem{ResourceName::FromArgument(RT_STRING), ResourceName::Id(block), EncodeStringBlock(texts)});
    }

private:
    // The parsing position in one file. An include gets its own unit, so the including file's
    // lookahead token survives while the nested file is compiled.
    struct Unit {
        Lexer& lexer;
        std::string file;
        int depth;
        // The current token: already taken from the lexer, not yet consumed by the parser.
        Token tok;
    };

    // Reports at the line of the current token. Code that has already moved past the faulty token
    // saves its line first and calls the lexer's Fail with it.
    [[noreturn]] void Fail(const Unit& u, const std::string& message) const { u.lexer.Fail(u.tok.line, message); }

    void Advance(Unit& u) { u.tok = u.lexer.Next(); }

    // Tests the kind too, so a quoted "item" is not taken for the keyword.
    bool IsWord(const Unit& u, const char* word) const { return u.tok.kind == Tok::Word && u.tok.text == word; }

    void Expect(Unit& u, Tok kind, const char* what)
    {
        if (u.tok.kind != kind)
            Fail(u, std::string("expected ") + what + Describe(u.tok));
        Advance(u);
    }

    // Builds the tail of an "expected ..." message, with its own leading comma or space, so
    // callers append it directly: "expected {" becomes "expected {, found the number 5".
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
        // The cases above return for the kinds they list; this gives the function a result for a
        // value outside them.
        return {};
    }

    // One or more quoted texts, joined.
    std::string Text(Unit& u, const char* what)
    {
        if (u.tok.kind != Tok::Text)
            Fail(u, std::string("expected ") + what + Describe(u.tok));
        std::string text;
        // Takes every adjacent text, so two separate texts cannot stand side by side in the
        // grammar. Where a text may follow a name, Name reads a single token instead.
        while (u.tok.kind == Tok::Text) {
            text += u.tok.text;
            Advance(u);
        }
        return text;
    }

    // Tells whether an optional value or a list of values goes on here. Words of the grammar end
    // it: in "byte 1 2 word 3", the list of bytes stops at "word". A keyword added to the grammar
    // belongs in this set too, or it would be read as the name of a constant.
    bool AtValue(const Unit& u) const
    {
        static const std::set<std::string> keywords = {
            "include", "constants", "define", "string", "strings", "menu", "popup", "item", "separator", "accelerators",
            "key", "dialog", "control", "caption", "style", "exstyle", "font", "class", "at", "size",
            "bitmap", "cursor", "resource", "byte", "word", "dword", "file"};
        if (u.tok.kind == Tok::Number)
            return true;
        return u.tok.kind == Tok::Word && keywords.count(u.tok.text) == 0;
    }

    // Reads a number or a named constant. Names are looked up when used, so a define or a
    // constants statement must come before its first use.
    int64_t Value(Unit& u, const char* what)
    {
        int64_t v = 0;
        if (u.tok.kind == Tok::Number) {
            v = u.tok.number;
        } else if (u.tok.kind == Tok::Word) {
            // The script's own names are tried first, but the order does not affect the result,
            // because a name from the built-in table cannot be redefined.
            auto d = defines_.find(u.tok.text);
            if (d != defines_.end())
                v = d->second;
            else if (!LookupResourceConstant(u.tok.text, &v))
                Fail(u, "unknown name " + u.tok.text);
        } else {
            Fail(u, std::string("expected ") + what + Describe(u.tok));
        }
        // Advances only after the lookup, so an unknown name is reported at its own line.
        Advance(u);
        return v;
    }

    // Reads a value and checks it against low and high, both included. Callers rely on this check
    // when they cast the result to a narrower type.
    int64_t Ranged(Unit& u, const char* what, int64_t low, int64_t high)
    {
        // Saved because Value moves on to the next token, which may be on a later line.
        int line = u.tok.line;
        int64_t v = Value(u, what);
        if (v < low || v > high)
            u.lexer.Fail(line, std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(low) +
                                   ".." + std::to_string(high));
        return v;
    }

    // Parses terms joined by |, each with an optional "not" that covers that term alone: "A | not
    // B | C" sets A and C and clears B.
    StyleValue Style(Unit& u, const char* what)
    {
        StyleValue s;
        while (true) {
            bool negate = IsWord(u, "not");
            if (negate)
                Advance(u);
            // Cuts the number to 32 bits, the width of a style, so -1 becomes 0xFFFFFFFF instead
            // of carrying sign bits above it.
            int64_t v = Value(u, what) & 0xFFFFFFFF;
            (negate ? s.clear : s.set) |= v;
            if (u.tok.kind != Tok::Pipe)
                return s;
            Advance(u);
        }
    }

    // Reads a resource type or id: a quoted text gives a name; a number or a constant such as
    // RT_RCDATA gives an integer id.
    ResourceName Name(Unit& u, const char* what)
    {
        if (u.tok.kind == Tok::Text) {
            // One quoted text only: a name is often followed by another text.
            int line = u.tok.line;
            std::string name = u.tok.text;
            Advance(u);
            // The limits on names in the resource directory are enforced here, where the script
            // line is still known.
            if (name.empty() || name.size() > kResourceNameMaxLength || name.find('\0') != std::string::npos)
                u.lexer.Fail(line, std::string(what) + " names must be 1 to 255 bytes without NUL");
            return ResourceName::Named(name);
        }
        return ResourceName::Id(static_cast<WORD>(Ranged(u, what, 0, 0xFFFF)));
    }

    // The single way for a parsed resource into the output. The line is that of the statement,
    // since the current token is already past the resource.
    void Add(const Unit& u, int line, ResourceName type, ResourceName id, std::vector<BYTE> data)
    {
        // The set receives copies of type and id, so both can still be moved into the item below.
        // Names that differ only in ASCII case count as the same resource.
        if (!defined_.insert({type, id}).second)
            u.lexer.Fail(line, "resource " + id.ToString() + " of type " + type.ToString() + " is already defined");
        out_->items.push_back(ResourceItem{std::move(type), std::move(id), std::move(data)});
    }

    // Reads a file named by a statement, relative to the script that names it, and adds it to the
    // list of files the result depends on.
    std::vector<BYTE> ReadData(const Unit& u, int line, const std::string& name)
    {
        std::string path = Resolve(u.file, name);
        std::vector<BYTE> bytes;
        if (!reader_(path, &bytes))
            u.lexer.Fail(line, "cannot read \"" + path + "\"");
        out_->files.push_back(path);
        return bytes;
    }

    // Parses one top-level statement. The keyword is consumed here, and the branch consumes the
    // rest.
    void Statement(Unit& u)
    {
        if (u.tok.kind != Tok::Word)
            Fail(u, "expected a statement" + Describe(u.tok));
        // Copied because Advance replaces the token; the line is kept for errors found later in
        // the statement.
        const std::string word = u.tok.text;
        const int line = u.tok.line;
        Advance(u);
        if (word == "include") {
            std::string name = Text(u, "a file name");
            // The nested file is compiled completely before this one goes on, so what it defines
            // is known to the statements that follow. The token after the file name is already
            // loaded, but a name in it is looked up only later.
            CompileFile(Resolve(u.file, name), u.depth + 1, u.file, line);
        } else if (word == "constants") {
            std::string name = Text(u, "a header's file name");
            std::string path = Resolve(u.file, name);
            std::vector<BYTE> bytes;
            if (!reader_(path, &bytes))
                u.lexer.Fail(line, "cannot read \"" + path + "\"");
            out_->files.push_back(path);
            HeaderConstants(std::string(bytes.begin(), bytes.end()), path);
        } else if (word == "define") {
            if (u.tok.kind != Tok::Word)
                Fail(u, "expected a name to define" + Describe(u.tok));
            std::string name = u.tok.text;
            // Needed only as the output argument of the lookup; its value is not used.
            int64_t existing;
            if (defines_.count(name) != 0 || LookupResourceConstant(name, &existing))
                Fail(u, name + " is already defined");
            Advance(u);
            // The value is parsed before the name is entered, so a define that refers to itself
            // fails as an unknown name.
            defines_[name] = Value(u, "a value");
        } else if (word == "string") {
            StringEntry(u);
        } else if (word == "strings") {
            Expect(u, Tok::LBrace, "{");
            while (u.tok.kind != Tok::RBrace) {
                // Names the missing brace at the end of the file; without this test, StringEntry
                // would complain about a missing string id.
                if (u.tok.kind == Tok::End)
                    Fail(u, "expected }" + Describe(u.tok));
                StringEntry(u);
            }
            Advance(u);
        } else if (word == "menu") {
            ResourceName id = Name(u, "menu id");
            MenuTemplate menu;
            // The top level counts as depth 1, and pop-ups add one per level.
            MenuItems(u, &menu.items, 1);
            Add(u, line, ResourceName::FromArgument(RT_MENU), id, EncodeMenu(menu));
        } else if (word == "accelerators") {
            ResourceName id = Name(u, "accelerator table id");
            Add(u, line, ResourceName::FromArgument(RT_ACCELERATOR), id, EncodeAccelerators(Accelerators(u)));
        } else if (word == "dialog") {
            ResourceName id = Name(u, "dialog id");
            // The statement's line goes along for the error about a missing size, which is noticed
            // only at the closing brace.
            Add(u, line, ResourceName::FromArgument(RT_DIALOG), id, EncodeDialog(Dialog(u, line)));
        } else if (word == "bitmap" || word == "cursor") {
            ResourceName id = Name(u, word == "bitmap" ? "bitmap id" : "cursor id");
            // Errors in the picture file are reported where its name stands, which may be below
            // the line of the statement.
            int fileLine = u.tok.line;
            std::vector<BYTE> file = ReadData(u, fileLine, Text(u, "a file name"));
            std::vector<BYTE> resource;
            std::string error;
            // The converters give a bare message; the failure below adds the script's file and
            // line to it.
            bool ok = word == "bitmap" ? DibFromBmpFile(file, &resource, &error)
                                       : CursorFromCurFile(file, &resource, &error);
            if (!ok)
                u.lexer.Fail(fileLine, error);
            Add(u, line, ResourceName::FromArgument(word == "bitmap" ? RT_BITMAP : RT_CURSOR), id, std::move(resource));
        } else if (word == "resource") {
            ResourceName type = Name(u, "resource type");
            // A raw string table could share a block number with one built by Finish, and the
            // duplicate check would not see it.
            if (type == ResourceName::FromArgument(RT_STRING))
                u.lexer.Fail(line, "string tables are written with string and strings");
            ResourceName id = Name(u, "resource id");
            Add(u, line, type, id, Data(u));
        } else {
            u.lexer.Fail(line, "unknown statement " + word);
        }
    }

    // The constants of a C++ header shared with the program: every line
    // `constexpr <type> NAME = <number>;` (a comment may follow) defines
    // NAME; arrays and every other line are passed over.
    void HeaderConstants(const std::string& text, const std::string& path)
    {
        int number = 0;
        size_t at = 0;
        // The test is <= so that the text after the last newline is looked at too. At the end of
        // the text, at becomes size + 1 and the loop stops; a final newline merely yields one more
        // empty line.
        while (at <= text.size()) {
            // Without another newline, find gives npos and min brings it back to the end of the
            // text.
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            ++number;
            std::istringstream words(line);
            std::string first;
            // Only lines whose first word is constexpr count, so blank lines, comments and lines
            // starting with "inline constexpr" are passed over.
            if (!(words >> first) || first != "constexpr")
                continue;
            // The type may take more than one word (unsigned int): the name
            // is the last word before the '='.
            const size_t equals = line.find('=');
            // Tables of values (an array's name has its bracket) are the
            // program's own; the script names single values.
            const size_t bracket = line.find('[');
            // A bracket after the '=', as in a trailing comment, does not make the line a table.
            if (bracket != std::string::npos && (equals == std::string::npos || bracket < equals))
                continue;
            // A constexpr line that is not a table must have its '=' and ';' on the same line;
            // otherwise it is an error, so that a constant split over two lines is not silently
            // lost.
            const size_t semicolon = line.find(';', equals == std::string::npos ? 0 : equals);
            if (equals == std::string::npos || semicolon == std::string::npos)
                throw ScriptFailure{{path, number, "expected constexpr TYPE NAME = NUMBER;"}};
            std::istringstream before(line.substr(0, equals));
            std::string word, name;
            int wordsBefore = 0;
            // In "constexpr unsigned int kOpen = 0x10;" the words before the '=' are constexpr,
            // unsigned, int and kOpen: the last is the name, and four words pass the minimum of
            // three.
            while (before >> word) {
                name = word;
                ++wordsBefore;
            }
            std::string value = line.substr(equals + 1, semicolon - equals - 1);
            // If the value is all blanks, npos makes this erase everything; the next line then
            // erases from npos + 1 = 0 of an empty string, and the empty value is refused below.
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \t") + 1);
            char* stop = nullptr;
            // strtoll sets errno on overflow but does not clear it on success, so an old value
            // would look like an error.
            errno = 0;
            // Base 0 follows the C++ prefixes: 0x10 is 16 and 010 is 8.
            const long long parsed = std::strtoll(value.c_str(), &stop, 0);
            // The whole value must be one number. A suffix as in 5u or an expression such as 1 <<
            // 3 leaves characters at stop and is refused.
            if (wordsBefore < 3 || value.empty() || stop == nullptr || *stop != '\0' || errno != 0)
                throw ScriptFailure{{path, number, "expected constexpr TYPE NAME = NUMBER;"}};
            int64_t existing;
            // Header names share one space with define and the built-in constants, so naming the
            // same header twice fails on its first constant.
            if (defines_.count(name) != 0 || LookupResourceConstant(name, &existing))
                throw ScriptFailure{{path, number, name + " is already defined"}};
            defines_[name] = parsed;
        }
    }

    // Reads an id and its text. The string is only stored here; Finish encodes it with the others
    // of its block.
    void StringEntry(Unit& u)
    {
        int line = u.tok.line;
        WORD id = static_cast<WORD>(Ranged(u, "string id", 0, 0xFFFF));
        std::string text = Text(u, "the string's text");
        // 65535 is the largest length that fits in two bytes.
        if (text.size() > 0xFFFF)
            u.lexer.Fail(line, "string longer than 65535 bytes");
        // emplace leaves an existing entry alone and reports it, so a second string with the same
        // id is refused even when it comes from another file.
        if (!strings_.emplace(id, text).second)
            u.lexer.Fail(line, "string " + std::to_string(id) + " is already defined");
    }

    // Parses one braced level of a menu and calls itself for each pop-up, adding to that pop-up's
    // own items. The closing brace is consumed before returning, so the caller goes on with the
    // next item.
    void MenuItems(Unit& u, std::vector<MenuTemplateItem>* items, int depth)
    {
        // Checked before the level is opened, which also bounds the recursion of this parser.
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
                // The flags are optional; a following keyword such as item or popup means there
                // are none. The pop-up and separator bits are masked out because the keyword, not
                // the flags, decides the kind of item.
                if (AtValue(u) || IsWord(u, "not"))
                    item.flags = Style(u, "menu flags").Apply(0) & ~static_cast<DWORD>(MF_POPUP | MF_SEPARATOR);
            } else if (IsWord(u, "popup")) {
                Advance(u);
                item.text = Text(u, "the pop-up's text");
                if (AtValue(u) || IsWord(u, "not"))
                    item.flags = Style(u, "menu flags").Apply(0) & ~static_cast<DWORD>(MF_SEPARATOR);
                // Set after the flags, so "not MF_POPUP" in the script cannot turn a pop-up into a
                // plain item.
                item.flags |= MF_POPUP;
                MenuItems(u, &item.items, depth + 1);
            } else {
                Fail(u, "expected item, popup, separator or }" + Describe(u.tok));
            }
            // Limits one level to 65535 items; the items of a pop-up are counted separately.
            if (items->size() == 0xFFFF)
                Fail(u, "too many menu items");
            items->push_back(std::move(item));
        }
        Advance(u);
    }

    // Parses a braced table of entries: key, the key itself, a command id, then flags in free
    // order. Whether the key is a character or a virtual key depends on both the quotes and the
    // flags, so that is settled after the last flag.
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
                // A lone "^" has length 1 and is the plain character; only with a second character
                // does it mean Ctrl.
                bool control = keyText.size() == 2 && keyText[0] == '^';
                if (keyText.size() != 1 && !control)
                    u.lexer.Fail(line, "a quoted key is one character, or ^ and a letter");
                if (control) {
                    char c = keyText[1];
                    // Raises a small letter to its capital, so "^c" and "^C" give the same code.
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 'a' + 'A');
                    // The characters '@' to '_' map to the control codes 0 to 31, so the brackets
                    // and a few signs are accepted besides the letters. "^C" gives 67 - 64 = 3.
                    if (c < '@' || c > '_')
                        u.lexer.Fail(line, "^ must be followed by a letter");
                    keyValue = c - '@';
                } else {
                    // Goes through unsigned char so that a byte of 0x80 or more stays positive and
                    // is caught by the test below.
                    keyValue = static_cast<unsigned char>(keyText[0]);
                    if (keyValue >= 0x80)
                        u.lexer.Fail(line, "a quoted key must be an ASCII character");
                }
            } else {
                // Without quotes the key is a number or a constant such as VK_F5.
                keyValue = Ranged(u, "key", 0, 0xFFFF);
            }
            a.cmd = static_cast<WORD>(Ranged(u, "command id", 0, 0xFFFF));
            bool virtFlag = false, asciiFlag = false, modifiers = false;
            // The next key word ends the flags, and so does a token that is not a word; the outer
            // loop then accepts a closing brace or reports the token.
            while (u.tok.kind == Tok::Word && u.tok.text != "key") {
                const std::string& f = u.tok.text;
                if (f == "virtkey") {
                    virtFlag = true;
                } else if (f == "ascii") {
                    asciiFlag = true;
                } else if (f == "shift") {
                    a.fVirt |= FSHIFT;
                    // Remembered for shift and ctrl, which are refused for character keys below.
                    // alt and noinvert do not set it and may go with either kind.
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
            // Without a flag, quotes mean a character and a number means a virtual key. So VK_F5
            // is a virtual key, "a" is the character 97, and "a" with virtkey is the key 'A', 65.
            bool virtKey = virtFlag || (!quoted && !asciiFlag);
            if (virtKey) {
                // Two characters here mean the ^ form, whose value is a control code and not a key
                // on the keyboard.
                if (quoted && keyText.size() == 2)
                    u.lexer.Fail(line, "a ^ key cannot be a virtual key");
                if (quoted && keyValue >= 'a' && keyValue <= 'z')
                    keyValue -= 'a' - 'A'; // a letter's virtual key is its capital
                a.fVirt |= FVIRTKEY;
            } else if (modifiers) {
                // A character key already includes the effect of Shift and Ctrl: "A" or "^C" says
                // it, so separate flags have no place there.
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

    // Negative positions are allowed; the range is that of a SHORT, so the cast keeps the value.
    SHORT Coordinate(Unit& u, const char* what)
    {
        return static_cast<SHORT>(Ranged(u, what, -32768, 32767));
    }

    // Parses the braced body of a dialog. Fields may come in free order; a repeated position, size
    // or text replaces the earlier one, while controls are added in script order.
    DialogTemplate Dialog(Unit& u, int line)
    {
        DialogTemplate d;
        bool sized = false;
        Expect(u, Tok::LBrace, "{");
        while (u.tok.kind != Tok::RBrace) {
            if (u.tok.kind != Tok::Word)
                Fail(u, "expected a dialog field or }" + Describe(u.tok));
            // Copied before Advance replaces the token, since the comparisons below still need it.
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
                // Applied to the style so far, so the template's defaults and earlier style fields
                // stay unless a "not" removes them.
                d.style = Style(u, "style").Apply(d.style);
            } else if (field == "exstyle") {
                d.exStyle = Style(u, "extended style").Apply(d.exStyle);
            } else if (field == "caption") {
                d.caption = LimitedText(u, "the caption");
            } else if (field == "font") {
                d.pointSize = static_cast<WORD>(Ranged(u, "point size", 1, 0xFFFF));
                d.faceName = LimitedText(u, "the font face");
                // DS_SETFONT is the bit by which a dialog template says that it carries a font, so
                // the script need not state it.
                d.style |= DS_SETFONT;
            } else if (field == "class") {
                d.className = LimitedText(u, "the class name");
            } else if (field == "menu") {
                d.menu = Name(u, "menu id");
            } else if (field == "control") {
                // Tested before parsing the next control, which keeps the number of controls
                // within 65535.
                if (d.items.size() == 0xFFFF)
                    Fail(u, "too many controls");
                d.items.push_back(Control(u));
            } else {
                u.lexer.Fail(u.tok.line, "unknown dialog field " + field);
            }
        }
        Advance(u);
        // The closing brace is already consumed, so the error points to the line where the dialog
        // begins.
        if (!sized)
            u.lexer.Fail(line, "the dialog has no size");
        return d;
    }

    // Reads a text whose length must fit in two bytes, reporting at the line where it starts.
    std::string LimitedText(Unit& u, const char* what)
    {
        int line = u.tok.line;
        std::string text = Text(u, what);
        if (text.size() > 0xFFFF)
            u.lexer.Fail(line, std::string(what) + " is longer than 65535 bytes");
        return text;
    }

    // Parses a control in fixed order: class, id, an optional text or resource id, at x y, size w
    // h, then style and exstyle fields as often as wanted.
    DialogItemTemplate Control(Unit& u)
    {
        DialogItemTemplate c;
        // Controls start as visible children, so the script adds only what differs; "style not
        // WS_VISIBLE" makes a hidden one.
        c.style = WS_CHILD | WS_VISIBLE;
        if (u.tok.kind == Tok::Word)
            c.className = u.tok.text, Advance(u);
        else
            c.className = LimitedText(u, "a control class");
        // The range covers both signed and unsigned 32-bit spellings: -1 and 0xFFFFFFFF are
        // accepted and end up as the same id, -1.
        c.id = static_cast<int>(Ranged(u, "control id", -2147483648LL, 0xFFFFFFFFLL));
        // A text is the caption; a number is the id of a resource to show, as for a static control
        // with an icon. If "at" follows directly, the field keeps its default.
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
        // Each field applies to the result of the one before, so several of them add up.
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

    // Parses the body of a raw resource by joining its parts without padding or terminators. A
    // text adds just its own bytes, so a closing NUL has to be written as "byte 0".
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
                // Requires at least one value, so a width keyword with nothing after it is an
                // error instead of adding no bytes.
                if (!AtValue(u))
                    Fail(u, "expected a value" + Describe(u.tok));
                while (AtValue(u)) {
                    // Signed and unsigned spellings are both accepted: a byte takes -128..255 and
                    // a word -32768..65535. A dword uses the script's own number limits.
                    int64_t low = width == 4 ? kMinNumber : -(int64_t{1} << (8 * width - 1));
                    int64_t high = width == 4 ? kMaxNumber : (int64_t{1} << (8 * width)) - 1;
                    // The conversion to unsigned gives negatives their two's complement bits, so
                    // the shifts below are well defined. Low bytes go first: the word 0x1234
                    // becomes 34 12, and -2 becomes FE FF.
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
            // The directory stores a data size in 32 bits. Tested after each part, so an oversized
            // resource stops at the part that crosses the limit.
            if (data.size() > 0xFFFFFFFFu)
                Fail(u, "resource larger than 4 GB");
        }
        Advance(u);
        return data;
    }

    const ResourceFileReader& reader_;
    ResourceScriptOutput* out_;
    // Orders by type, then by id, with the comparison the directory uses. Two pairs are equal for
    // the set when neither is less, which makes names that differ only in ASCII case duplicates.
    struct KeyLess {
        bool operator()(const std::pair<ResourceName, ResourceName>& a,
                        const std::pair<ResourceName, ResourceName>& b) const
        {
            int c = CompareResourceNames(a.first, b.first);
            return c != 0 ? c < 0 : CompareResourceNames(a.second, b.second) < 0;
        }
    };

    // Paths of the files being compiled right now, from the top script down to the current
    // include.
    std::set<std::string> active_;
    // The (type, id) pairs already added, across the included files; string blocks are not in it.
    std::set<std::pair<ResourceName, ResourceName>, KeyLess> defined_;
    // Names from define statements and constants headers. None of them is also in the built-in
    // table, as both places check before adding.
    std::map<std::string, int64_t> defines_;
    // Texts by string id, waiting for Finish to group them into blocks.
    std::map<WORD, std::string> strings_;
};

} // namespace

std::string ResourceScriptError::ToString() const
{
    return file + ":" + std::to_string(line) + ": " + message;
}

// Reads a file from disk, replacing the old contents. An empty file is a success with no bytes.
bool ReadResourceFile(const std::string& path, std::vector<BYTE>* contents)
{
    // Binary mode keeps the bytes as they are; text mode on Windows would change line ends and
    // damage bitmaps and cursors.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Looks in the built-in table alone, not among a script's own names. The match is exact, including
// case, and on a miss the output value is left as it was.
bool LookupResourceConstant(const std::string& name, int64_t* value)
{
    const auto& table = ConstantTable();
    auto it = table.find(name);
    if (it == table.end())
        return false;
    *value = it->second;
    return true;
}

// Compiles a script file and those it includes. The output is reset first, so nothing from an
// earlier run remains in it.
bool CompileResourceScript(const std::string& path, const ResourceFileReader& reader, ResourceScriptOutput* output)
{
    *output = ResourceScriptOutput{};
    try {
        Compiler compiler(reader, output);
        // Depth 0 and an empty origin mark this as the top script.
        compiler.CompileFile(path, 0, std::string(), 0);
        compiler.Finish();
        return true;
    } catch (const ScriptFailure& failure) {
        // A failure can come after some resources were added, so they are dropped to avoid handing
        // out a partial result. The list of files read so far stays. Exceptions other than
        // ScriptFailure pass through to the caller.
        output->items.clear();
        output->error = failure.error;
        return false;
    }
}

// Same as CompileResourceScript, but the top script is given as text. The path need not exist: it
// names the script in messages and gives the folder for the files it refers to, which still go
// through the reader.
bool CompileResourceScriptText(const std::string& text, const std::string& path, const ResourceFileReader& reader,
                               ResourceScriptOutput* output)
{
    *output = ResourceScriptOutput{};
    try {
        Compiler compiler(reader, output);
        // CompileFile would record the path, but it is bypassed here, so the script is listed by
        // hand to give the same list of files.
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
