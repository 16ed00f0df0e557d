// The layer's text encoding: UTF-8 everywhere, read leniently. Bytes that are
// not UTF-8 are taken as Latin-1, as older files hold them, so that what is
// drawn, copied as Unicode text or handed to the desktop is the same reading
// of the same bytes. 16-bit units are the form of the clipboard's Unicode
// text and of wide dropped-file lists; unpaired surrogates in them read as
// U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl::platform {

std::u32string DecodeUtf8(const char* text, size_t len);
std::string EncodeUtf8(const std::u32string& s);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace vl::platform
