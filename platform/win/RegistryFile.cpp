/*
 * Converts between registry text and a tree of keys, and replays single changes on such a tree.
 * Reading goes through the INI reader: each section name is split into a root and the key names
 * below it, then each entry is unescaped and decoded into a value of that key. Writing walks the
 * tree recursively with the matching encoders, so an encoder and its decoder must be changed
 * together or stored data no longer reads back. Input that cannot be decoded raises no exception;
 * it is skipped and reported through one flag while the rest is still read. No state is kept
 * between calls: the tree handed in or answered holds everything.
 */
#include "platform/win/RegistryFile.h"

#include <optional>
#include <string>

namespace vl::platform::registry {

namespace {

using vl::platform::ini::Trim;

// ---------------------------------------------------------------------------
// Text escapes

const char kHex[] = "0123456789abcdef";

// The byte must be unsigned: a negative char shifted right would index before the start of kHex.
void AppendHexByte(std::string& out, unsigned char byte)
{
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// Answers -1 for anything that is not a hex digit. Both cases are accepted because values are
// written with lower-case digits and key names with upper-case ones.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Escapes a value name or a text value so that the INI reader gives it back
// unchanged: no line breaks, no blanks at the ends, and for names no '=' and
// no first character that would start a comment or a section.
std::string EscapeText(std::string_view text, bool isName)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A text of one character is at both ends, so a lone blank is written as "\x20".
        bool atEnd = i == 0 || i + 1 == text.size();
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t' && !atEnd) {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f || (atEnd && (c == ' ' || c == '\t')) ||
                   (isName && (c == '=' || (i == 0 && (c == ';' || c == '[' || c == '@'))))) {
            // A name that starts with '@' becomes "\x40...", which keeps a value really named "@"
            // apart from the bare "@" that stands for the default value. Bytes from 0x80 up are
            // not escaped.
            out += "\\x";
            AppendHexByte(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Works from left to right and takes each escape as a unit, so an escaped backslash followed by
// 'n' gives a backslash and an 'n', not a line break. A backslash at the very end is kept as it
// is.
std::string UnescapeText(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char next = text[i + 1];
        if (next == '\\') {
            out += '\\';
            ++i;
        } else if (next == 'n') {
            out += '\n';
            ++i;
        } else if (next == 'r') {
            out += '\r';
            ++i;
        } else if (next == 't') {
            out += '\t';
            ++i;
        } else if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            out += c; // an unknown escape stands for itself
        }
    }
    return out;
}

// Uses '%' instead of a backslash because SplitPath cuts the section name at backslashes before
// names are unescaped. A backslash inside a name is written as "%5C" and so survives the split.
std::string EscapeKeyName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool atEnd = i == 0 || i + 1 == name.size();
        if (c < 0x20 || c == 0x7f || c == '%' || c == '[' || c == ']' || c == ';' || c == '=' || c == '\\' ||
            (atEnd && (c == ' ' || c == '\t'))) {
            static const char upper[] = "0123456789ABCDEF";
            out += '%';
            out += upper[c >> 4];
            out += upper[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A '%' without two hex digits after it is kept literally.
std::string UnescapeKeyName(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The short forms are used only when they lose nothing. Text without its terminating zero goes out
// as "hex(1):" and a REG_DWORD that is not four bytes long as "hex(4):", so the exact bytes come
// back. The zero dropped from "sz:" is put back by DecodeValue.
std::string EncodeValue(const Value& value)
{
    if (value.type == REG_SZ && !value.data.empty() && value.data.back() == '\0')
        return "sz:" + EscapeText(std::string_view(value.data).substr(0, value.data.size() - 1), false);
    if (value.type == REG_DWORD && value.data.size() == 4) {
        // The data is little-endian, so the loop starts at the highest byte: 01 02 00 00 becomes
        // 0x0201 and is written as "dword:513".
        DWORD v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(value.data[static_cast<size_t>(i)]);
        return "dword:" + std::to_string(v);
    }
    std::string out = value.type == REG_BINARY ? "hex:" : "hex(" + std::to_string(value.type) + "):";
    for (char c : value.data)
        AppendHexByte(out, static_cast<unsigned char>(c));
    return out;
}

// Empty text is valid and gives empty data; an odd number of digits or a character that is no hex
// digit gives nullopt.
std::optional<std::string> DecodeHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]);
        int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// The limit of ten digits keeps the sum far inside 64 bits, so the range check at the end is
// reliable: 4294967295 passes, 4294967296 does not. Signs and blanks are refused.
std::optional<DWORD> DecodeDecimal(std::string_view text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xffffffffull)
        return std::nullopt;
    return static_cast<DWORD>(v);
}

// Fills in type and data only; the caller sets the name. Text after "sz:" cannot fail to decode.
std::optional<Value> DecodeValue(std::string_view encoded)
{
    Value value;
    if (encoded.starts_with("sz:")) {
        value.type = REG_SZ;
        value.data = UnescapeText(encoded.substr(3));
        value.data += '\0';
        return value;
    }
    if (encoded.starts_with("dword:")) {
        auto v = DecodeDecimal(encoded.substr(6));
        if (!v)
            return std::nullopt;
        value.type = REG_DWORD;
        for (int i = 0; i < 4; ++i)
            value.data += static_cast<char>((*v >> (8 * i)) & 0xff);
        return value;
    }
    std::string_view bytes;
    if (encoded.starts_with("hex:")) {
        value.type = REG_BINARY;
        bytes = encoded.substr(4);
    } else if (encoded.starts_with("hex(")) {
        // For "hex(7):610000" the ")" is at 5, so the type is "7" and the bytes start at 7, giving
        // 61 00 00.
        size_t close = encoded.find("):");
        if (close == std::string_view::npos)
            return std::nullopt;
        auto type = DecodeDecimal(encoded.substr(4, close - 4));
        if (!type)
            return std::nullopt;
        value.type = *type;
        bytes = encoded.substr(close + 2);
    } else {
        return std::nullopt;
    }
    auto data = DecodeHex(bytes);
    if (!data)
        return std::nullopt;
    value.data = std::move(*data);
    return value;
}

} // namespace

std::string Fold(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// ---------------------------------------------------------------------------
// Reading and writing the whole tree

std::vector<std::string> SplitPath(std::string_view path)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    // Reaching the end sets pos to one past the size, which ends the loop. "\A\\B\" gives A and B.
    while (pos <= path.size()) {
        size_t next = path.find('\\', pos);
        if (next == std::string_view::npos)
            next = path.size();
        if (next > pos)
            parts.emplace_back(path.substr(pos, next - pos));
        pos = next + 1;
    }
    return parts;
}

// The map holds the folded name while the key keeps the spelling it was first made with. Name
// length and depth are not checked here, so callers that create keys must do so first.
Key* Child(Key& parent, std::string_view name, bool create)
{
    std::string folded = Fold(name);
    auto it = parent.children.find(folded);
    if (it != parent.children.end())
        return it->second.get();
    if (!create)
        return nullptr;
    auto key = std::make_unique<Key>();
    key->name = std::string(name);
    Key* raw = key.get();
    parent.children.emplace(std::move(folded), std::move(key));
    return raw;
}

void ApplyChange(Tree& tree, const Change& change)
{
    if (change.root >= tree.roots.size())
        return;
    const bool create = change.kind == Change::Kind::SetValue || change.kind == Change::Kind::CreateKey;
    const bool toParent = change.kind == Change::Kind::DeleteKey;
    // A root cannot be deleted, and without this test the size minus one below would wrap around
    // for an empty path.
    if (toParent && change.path.empty())
        return;
    Key* key = tree.roots[change.root].get();
    // For the path A\B\C a deletion stops at B, whose map owns C; the other kinds walk on to C
    // itself.
    const size_t depth = toParent ? change.path.size() - 1 : change.path.size();
    for (size_t i = 0; key != nullptr && i < depth; ++i)
        key = Child(*key, change.path[i], create);
    if (key == nullptr)
        return;
    switch (change.kind) {
    case Change::Kind::SetValue:
        // An existing value is changed in place, so it keeps its position and the spelling of its
        // name.
        if (Value* value = key->FindValue(change.value.name)) {
            value->type = change.value.type;
            value->data = change.value.data;
        } else {
            key->AddValue(change.value);
        }
        break;
    case Change::Kind::DeleteValue: key->RemoveValue(change.value.name); break;
    case Change::Kind::CreateKey: break;
    case Change::Kind::DeleteKey: key->children.erase(Fold(change.path.back())); break;
    case Change::Kind::ClearKey: key->Clear(); break;
    }
}

Tree ParseTree(std::string_view text, bool* damaged)
{
    Tree tree;
    bool bad = false;
    vl::platform::ini::Document doc = vl::platform::ini::Document::Parse(text);
    for (const auto& section : doc.sections) {
        Key* key = nullptr;
        if (section.hasHeader) {
            // Blanks around a name are not part of it (names that have them
            // are written with escapes); blank names are skipped like empty ones.
            std::vector<std::string> parts;
            for (const std::string& raw : SplitPath(section.name)) {
                std::string_view trimmed = Trim(raw);
                // The root name is taken as written because FormatTree writes it without escapes.
                // Trimming comes before unescaping, so a blank written as "%20" stays part of its
                // name.
                if (!trimmed.empty())
                    parts.push_back(parts.empty() ? std::string(trimmed) : UnescapeKeyName(trimmed));
            }
            // The first part is the root and does not count towards the depth.
            bool usable = !parts.empty() && parts.size() - 1 <= kMaxDepth;
            for (size_t i = 1; usable && i < parts.size(); ++i)
                usable = parts[i].size() <= VL_REG_MAX_KEY_NAME;
            // Keys are made only after the whole path has passed, so a refused header leaves no
            // partial path in the tree. A section without entries still makes its key, and a
            // repeated header finds the key made earlier.
            if (usable) {
                key = tree.Root(parts[0], true);
                for (size_t i = 1; i < parts.size(); ++i)
                    key = Child(*key, parts[i], true);
            }
        }
        for (const auto& line : section.lines) {
            if (!line.isEntry) {
                std::string_view trimmed = Trim(line.raw);
                if (!trimmed.empty() && trimmed.front() != ';')
                    bad = true;
                continue;
            }
            if (key == nullptr) {
                bad = true;
                continue;
            }
            // The test for "@" must come before unescaping, or a name written as "\x40" would turn
            // into the default value.
            std::string name = line.key == "@" ? std::string() : UnescapeText(line.key);
            std::optional<Value> value = DecodeValue(line.value);
            if (!value || name.size() > VL_REG_MAX_VALUE_NAME) {
                bad = true;
                continue;
            }
            if (key->FindValue(name) != nullptr) {
                bad = true; // the first of two equal names holds; the other is left in the copy
                continue;
            }
            value->name = std::move(name);
            key->AddValue(std::move(*value));
        }
        // Reports an unusable header even when no entry follows it.
        if (section.hasHeader && key == nullptr)
            bad = true;
    }
    if (damaged != nullptr)
        *damaged = bad;
    return tree;
}

namespace {

// A key with sub-keys but no values gets no section: if A holds only B, just the path ending in
// \A\B is written. A root with neither values nor sub-keys is left out.
void WriteKey(std::string& out, const Key& key, const std::string& path, bool isRoot)
{
    if (!key.values.empty() || (key.children.empty() && !isRoot)) {
        out += '[';
        out += path;
        out += "]\n";
        for (const Value& value : key.values) {
            out += value.name.empty() ? std::string("@") : EscapeText(value.name, true);
            out += '=';
            out += EncodeValue(value);
            out += '\n';
        }
        out += '\n';
    }
    for (const auto& [folded, child] : key.children)
        WriteKey(out, *child, path + "\\" + EscapeKeyName(child->name), false);
}

} // namespace

// The heading lines start with ';', so ParseTree passes over them without setting its flag. Other
// comments from a file that was read are not part of the tree and do not reappear.
std::string FormatTree(const Tree& tree)
{
    std::string out = "; Velluna registry. One section per key; values are name=type:data with the\n"
                      "; types sz (text), dword (decimal), hex (bytes) and hex(N) (bytes of type N).\n\n";
    for (const auto& root : tree.roots)
        WriteKey(out, *root, root->name, true);
    return out;
}

} // namespace vl::platform::registry

namespace vl::platform {

// Lines that could not be decoded are absent from the answer.
std::string ReformatRegistryText(std::string_view text, bool* damaged)
{
    return registry::FormatTree(registry::ParseTree(text, damaged));
}

} // namespace vl::platform
