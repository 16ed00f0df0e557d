// The tag that every journal file carries after its 16-bit header length:
// the file's first 38 bytes are the length, this tag zero-filled to 32
// bytes and the two version words.
#pragma once

constexpr char kJournalTag[] = "$Journal:Tessavinmorrow:Ornello";
// Where the tag lies in the file.
constexpr int kJournalTagOffset = 2;
