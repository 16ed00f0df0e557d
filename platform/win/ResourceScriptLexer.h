// The tokens of the resource script (ResourceScript.h): words, numbers,
// quoted texts, braces and `|`. The lexer decodes escapes, character
// constants and numbers and checks that texts are UTF-8, so the compiler
// works on finished values and reports its own errors at the token's line.
#pragma once

#include "platform/win/ResourceScript.h"

#include <cstdint>
#include <string>

namespace vl::platform::rcscript {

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

// Numbers a script may write: any 32-bit value, signed or unsigned.
constexpr int64_t kMinNumber = -2147483648LL;
constexpr int64_t kMaxNumber = 4294967295LL;

// Reads one script text; `file` names it in errors. The text must outlive
// the lexer.
class Lexer {
public:
    Lexer(const std::string& text, const std::string& file) : text_(text), file_(file) {}

    // Stops the compilation with an error at `line` of this file.
    [[noreturn]] void Fail(int line, const std::string& message) const;

    // The next token; Tok::End once the text is used up.
    Token Next();

private:
    void SkipSpaceAndComments();
    Token ReadText();
    // Raw text between escapes must be valid UTF-8; bytes written with \x
    // are taken as they are.
    void CheckUtf8(const std::string& raw, int line) const;
    Token ReadCharConstant();
    Token ReadNumber();

    const std::string& text_;
    std::string file_;
    size_t pos_ = 0;
    int line_ = 1;
};

} // namespace vl::platform::rcscript
