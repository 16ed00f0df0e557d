// The text of an INI file held as sections of lines, so that a file can be
// read, changed in one place and written back with its comments, blank lines
// and order kept. Both the private INI files of the profile calls and the
// registry file are read and written through it.
//
// Reading rules (those of the Windows profile files): a line whose first
// non-blank character is '[' opens a section named by the text up to ']';
// a line holding '=' is an entry whose key and value are the trimmed texts
// before and after the first '='; every other line (comments, blank lines,
// stray text) is kept as it stands. Section and key names compare without
// regard to ASCII case; the first of two equal names is the one found.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vl::platform::ini {

struct Line {
    bool isEntry = false;
    std::string raw;   // the line as read (kept for lines that are not entries)
    std::string key;   // entries only
    std::string value; // entries only: the trimmed text after '='
};

struct Section {
    std::string name;
    std::string header;     // the header line as read; empty for new sections
    bool hasHeader = true;  // false for the lines before the first header
    std::vector<Line> lines;
};

class Document {
public:
    // Never fails: whatever the bytes, the result holds every line that could
    // be read. Lines are split at "\n", "\r\n" and "\r".
    static Document Parse(std::string_view text);
    std::string Serialize() const;

    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    static Line* FindEntry(Section& section, std::string_view key);
    static const Line* FindEntry(const Section& section, std::string_view key);

    // The value of a key, or null when the section or key is missing.
    const std::string* Find(std::string_view section, std::string_view key) const;

    // Names of the sections with a header, in file order, without repeats.
    std::vector<std::string> SectionNames() const;
    // Keys of the named section (the first section of that name), in order.
    std::vector<std::string> Keys(std::string_view section) const;

    // Sets a value, adding the section at the end and the key at the end of
    // its section when they are missing.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // True when something was removed.
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

    std::vector<Section> sections;
    std::string lineEnd = "\n";
    bool byteOrderMark = false;
};

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string_view Trim(std::string_view text);

} // namespace vl::platform::ini
