// UTF-8 read leniently, and 16-bit Unicode units.
#include "platform/win/TextEncoding.h"

namespace vl::platform {

// The lead byte fixes the length of a sequence, and each following byte must carry the bits
// 10xxxxxx and adds six bits to the code point.
std::u32string DecodeUtf8(const char* text, size_t len)
{
    std::u32string out;
    out.reserve(len);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < len) {
        unsigned char c = p[i];
        // For C3 A9 the lead C3 has the top bits 110, so one byte follows; its low five bits give
        // 3, and (3 << 6) | 0x29 makes U+00E9.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = extra >= 0;
        for (int k = 1; ok && k <= extra; ++k) {
            size_t at = i + static_cast<size_t>(k);
            // The bounds test comes first, so a sequence cut off by the end of the text fails
            // without reading past `len`.
            if (at >= len || (p[at] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[at] & 0x3F);
        }
        if (!ok) {
            // Bytes that are not UTF-8 are taken as Latin-1, as older files hold them.
            out.push_back(c);
            // Just the lead byte is consumed, so the bytes after it are tried afresh: E9 20 gives
            // U+00E9 and then a space.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Each value takes the shortest form that holds it: U+20AC lies below 0x10000 and becomes E2 82
// AC.
std::string EncodeUtf8(const std::u32string& s)
{
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char32_t cp : DecodeUtf8(text.data(), text.size())) {
        // A surrogate pair carries 20 bits, ten in each half: U+1F600 leaves 0xF600, which splits
        // into D83D and DE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            // Encoded surrogates and values past U+10FFFF have no place in UTF-16.
            const bool valid = cp < 0xD800 || (cp > 0xDFFF && cp < 0x10000);
            out += static_cast<char16_t>(valid ? cp : 0xFFFD);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::u32string points;
    points.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high half counts only with a low half right behind it; the length test keeps the
        // look-ahead inside the text.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half is used up here, or the next round would read it as unpaired.
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        points += cp;
    }
    return EncodeUtf8(points);
}

} // namespace vl::platform
