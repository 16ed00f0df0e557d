/*
 * Turns script text into tokens, one for each call to Next(), which skips blanks and comments and
 * picks a reader by the first character that is left. The reading position and the line counter
 * are shared by these methods and only move forward, so a token is gone once it is returned. The
 * first fault throws through Fail(), and no method here resumes after it.
 */
#include "platform/win/ResourceScriptLexer.h"

namespace vl::platform::rcscript {

namespace {

// Compares ASCII ranges directly, so the locale has no say and bytes from 0x80 up are not word
// characters.
bool IsWordStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsWordChar(char c)
{
    return IsWordStart(c) || (c >= '0' && c <= '9');
}

// Gives -1 for anything that is not a hexadecimal digit; ReadNumber also uses it for decimal
// digits and compares the result with the base.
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
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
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
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 through 0x82 to 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms (E0 80 80), values above 0x10FFFF (F4 90 80 80) and the surrogate
    // range (ED A0 80).
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

void Lexer::Fail(int line, const std::string& message) const
{
    throw ScriptFailure{ResourceScriptError{file_, line, message}};
}

Token Lexer::Next()
{
    // Must come before the line is taken, so the token gets the line it starts on and not that of
    // the blanks before it.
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

void Lexer::SkipSpaceAndComments()
{
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++pos_;
        } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
            // Stops on the line break without consuming it, so the branch above counts the line.
            while (pos_ < text_.size() && text_[pos_] != '\n')
                ++pos_;
        } else {
            break;
        }
    }
}

Token Lexer::ReadText()
{
    Token t;
    t.kind = Tok::Text;
    t.line = line_;
    ++pos_; // opening quote
    std::string raw; // bytes since the last escape
    // Checks and moves the raw bytes gathered so far, then adds the decoded byte unchecked. "\xE9"
    // is therefore accepted, but a raw multi-byte character must not be cut by an escape.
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
            // Takes exactly two digits: \x414 is the byte 0x41 followed by the character 4.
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
    // The bytes after the last escape have not gone through flush yet.
    CheckUtf8(raw, t.line);
    t.text += raw;
    return t;
}

void Lexer::CheckUtf8(const std::string& raw, int line) const
{
    for (size_t i = 0; i < raw.size();) {
        size_t n = Utf8SequenceLength(raw, i);
        if (n == 0)
            Fail(line, "quoted text is not valid UTF-8");
        i += n;
    }
}

Token Lexer::ReadCharConstant()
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
        // Earlier characters move up, so 'ab' is 0x6162; with at most four characters the value
        // stays within 32 bits.
        value = (value << 8) | static_cast<unsigned char>(c);
    }
    if (count == 0)
        Fail(t.line, "empty character constant");
    t.number = value;
    return t;
}

Token Lexer::ReadNumber()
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
    // Digits are counted from after the sign and prefix, so 0x or - alone is malformed.
    size_t start = pos_;
    int64_t value = 0;
    while (pos_ < text_.size()) {
        int d = HexValue(text_[pos_]);
        if (d < 0 || d >= base)
            break;
        value = value * base + d;
        // Testing after each digit keeps the value far below the int64_t limit, however many
        // digits are written.
        if (value > kMaxNumber + 1)
            Fail(t.line, "number out of range");
        ++pos_;
    }
    if (pos_ == start)
        Fail(t.line, "malformed number");
    // Refuses a number that runs into a word, such as 12ab, instead of splitting it into two
    // tokens.
    if (pos_ < text_.size() && IsWordChar(text_[pos_]))
        Fail(t.line, "malformed number");
    value = negative ? -value : value;
    // The sign decides the range: 4294967295 passes, while -2147483649 gets through the loop and
    // is refused here.
    if (value < kMinNumber || value > kMaxNumber)
        Fail(t.line, "number out of range");
    t.number = value;
    return t;
}

} // namespace vl::platform::rcscript
