/*
 * Parses INI text into sections of lines, lets callers look up and edit entries, and writes the
 * text back with comments, blank lines and order kept. Parse puts whatever stands before the first
 * header into a section without one, which lookups by name skip. Find, Keys and Set work on the
 * first section that matches, ignoring the case of ASCII letters, while the delete methods remove
 * repeated matches too. Serialize rebuilds entries from key and value and copies other lines as
 * they were read.
 */
#include "platform/win/IniText.h"

#include <set>
#include <vector>

namespace vl::platform::ini {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Folds ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass through
// unchanged.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = FoldCase(c);
    return out;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Expects trimmed to begin with '['. The name ends at the first ']' or, without one, at the end of
// the line: "[ Main ] ; note" gives "Main". The full line is kept as the header, so Serialize can
// write it back as it was.
Section ParseHeader(std::string_view line, std::string_view trimmed)
{
    Section section;
    std::string_view body = trimmed.substr(1);
    size_t close = body.find(']');
    if (close != std::string_view::npos)
        body = body.substr(0, close);
    section.name = std::string(Trim(body));
    section.header = std::string(line);
    return section;
}

// Index of the line after the last entry or non-blank line of a section, so
// that new keys go before the blank lines that separate sections.
size_t InsertionPoint(const Section& section)
{
    // For an entry followed by two blank lines this goes from 3 down to 1, so the new key lands
    // right below the entry.
    size_t end = section.lines.size();
    while (end > 0 && !section.lines[end - 1].isEntry && Trim(section.lines[end - 1].raw).empty())
        --end;
    return end;
}

} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

// Returns a view into the caller's text, so it is valid only as long as that text. Only spaces and
// tabs are removed.
std::string_view Trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

Document Document::Parse(std::string_view text)
{
    Document doc;
    // Left in place, the mark would become part of the first key or hide a '[' at the start.
    // Serialize puts it back.
    if (text.starts_with(kByteOrderMark)) {
        doc.byteOrderMark = true;
        text.remove_prefix(3);
    }
    Section preamble;
    preamble.hasHeader = false;
    doc.sections.push_back(std::move(preamble));

    bool sawCrLf = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        // A line may end in "\n", "\r\n" or a lone "\r"; the pair is taken as one end, so it does
        // not produce an extra blank line.
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        std::string_view line = text.substr(pos, end - pos);
        if (end < text.size()) {
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
                sawCrLf = true;
                ++end;
            }
            ++end;
        }
        pos = end;

        std::string_view trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            doc.sections.push_back(ParseHeader(line, trimmed));
            continue;
        }
        Line entry;
        // The first '=' splits the line, so "a = b=c" has the key "a" and the value "b=c". Only
        // ';' marks a comment: a line that starts with '#' and has an '=' is an entry.
        size_t equals = line.find('=');
        if (equals != std::string_view::npos && !trimmed.empty() && trimmed.front() != ';') {
            entry.isEntry = true;
            entry.key = std::string(Trim(line.substr(0, equals)));
            entry.value = std::string(Trim(line.substr(equals + 1)));
        }
        entry.raw = std::string(line);
        doc.sections.back().lines.push_back(std::move(entry));
    }
    // A single "\r\n" is enough to choose this ending for the whole document, so mixed line ends
    // come out uniform.
    if (sawCrLf)
        doc.lineEnd = "\r\n";
    return doc;
}

std::string Document::Serialize() const
{
    std::string out;
    if (byteOrderMark)
        out += kByteOrderMark;
    for (const Section& section : sections) {
        if (!byteOrderMark && out.empty() && !section.hasHeader && !section.lines.empty() &&
            section.lines.front().isEntry && section.lines.front().key.starts_with(kByteOrderMark)) {
            // A first key that begins with the bytes of a byte-order mark
            // would lose them to the next reader; a leading blank keeps them
            // (blanks around a key are not part of it).
            out += ' ';
        }
        if (section.hasHeader) {
            // A section added by Set has no header text from a file, so the header is built from
            // its name.
            if (section.header.empty()) {
                out += '[';
                out += section.name;
                out += ']';
            } else {
                out += section.header;
            }
            out += lineEnd;
        }
        for (const Line& line : section.lines) {
            if (line.isEntry) {
                // Blanks around the '=' were dropped in Parse: "a = 1" is written as "a=1".
                out += line.key;
                out += '=';
                out += line.value;
            } else {
                out += line.raw;
            }
            out += lineEnd;
        }
    }
    return out;
}

// The first match wins. The pointer leads into the section list, so adding or deleting sections
// can make it invalid.
Section* Document::FindSection(std::string_view name)
{
    for (Section& section : sections) {
        if (section.hasHeader && EqualsNoCase(section.name, name))
            return &section;
    }
    return nullptr;
}

const Section* Document::FindSection(std::string_view name) const
{
    return const_cast<Document*>(this)->FindSection(name);
}

Line* Document::FindEntry(Section& section, std::string_view key)
{
    for (Line& line : section.lines) {
        if (line.isEntry && EqualsNoCase(line.key, key))
            return &line;
    }
    return nullptr;
}

const Line* Document::FindEntry(const Section& section, std::string_view key)
{
    return FindEntry(const_cast<Section&>(section), key);
}

// Null means that the section or key is missing; a key with nothing after its '=' gives a pointer
// to an empty string.
const std::string* Document::Find(std::string_view section, std::string_view key) const
{
    const Section* found = FindSection(section);
    if (found == nullptr)
        return nullptr;
    const Line* line = FindEntry(*found, key);
    return line == nullptr ? nullptr : &line->value;
}

std::vector<std::string> Document::SectionNames() const
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const Section& section : sections) {
        // Names that differ only in case are listed once, in the spelling and place of the first.
        if (section.hasHeader && seen.insert(Folded(section.name)).second)
            names.push_back(section.name);
    }
    return names;
}

std::vector<std::string> Document::Keys(std::string_view section) const
{
    std::vector<std::string> keys;
    // Only the first section of this name is listed, so the result agrees with what Find can
    // reach.
    const Section* found = FindSection(section);
    if (found == nullptr)
        return keys;
    std::set<std::string> seen;
    for (const Line& line : found->lines) {
        if (line.isEntry && seen.insert(Folded(line.key)).second)
            keys.push_back(line.key);
    }
    return keys;
}

void Document::Set(std::string_view section, std::string_view key, std::string_view value)
{
    Section* found = FindSection(section);
    if (found == nullptr) {
        // Keep one blank line between the last section and the new one.
        if (!sections.empty()) {
            Section& last = sections.back();
            bool emptyPreamble = !last.hasHeader && last.lines.empty();
            // No blank line is added when one is there already, or when the only thing before is
            // an empty preamble, so a new document does not begin with a blank line.
            if (!emptyPreamble &&
                (last.lines.empty() || last.lines.back().isEntry || !Trim(last.lines.back().raw).empty()))
                last.lines.push_back(Line());
        }
        Section added;
        added.name = std::string(section);
        sections.push_back(std::move(added));
        // Taken after the push, since adding an element can move the others.
        found = &sections.back();
    }
    // Changes the first match, the same one Find reads; later duplicates of the key stay as they
    // are.
    if (Line* line = FindEntry(*found, key)) {
        line->value = std::string(value);
        return;
    }
    Line line;
    line.isEntry = true;
    line.key = std::string(key);
    line.value = std::string(value);
    found->lines.insert(found->lines.begin() + static_cast<std::ptrdiff_t>(InsertionPoint(*found)),
                        std::move(line));
}

bool Document::DeleteKey(std::string_view section, std::string_view key)
{
    Section* found = FindSection(section);
    if (found == nullptr)
        return false;
    size_t before = found->lines.size();
    // Removes every duplicate in this section; otherwise the next one would become visible to
    // Find.
    std::erase_if(found->lines, [&](const Line& line) { return line.isEntry && EqualsNoCase(line.key, key); });
    return found->lines.size() != before;
}

bool Document::DeleteSection(std::string_view section)
{
    size_t before = sections.size();
    // Removes each section of this name, together with its comments and blank lines. The lines
    // before the first header are never touched, even for an empty name.
    std::erase_if(sections, [&](const Section& s) { return s.hasHeader && EqualsNoCase(s.name, section); });
    return sections.size() != before;
}

} // namespace vl::platform::ini
