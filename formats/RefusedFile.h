// Why a file was refused: when no entry can be made for a file the user
// chose, the message says why in plain words. The file's first bytes tell
// whether it is a format the program does not read (named where it is
// known), a variant of a format it reads that its readers do not take
// (named: a TIFF compression, a BMP coding, a JPEG process...), a picture
// larger than the program opens, or a damaged or incomplete file.
//
// Every number comes from the file and is checked against what was read
// before it is used; nothing is allocated from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum class RefusalKind {
    NotAFormatWeRead, // `name` names it when it is known
    Variant,          // `name` says which variant
    TooLarge,         // `width` x `height`
    Damaged,
};

struct FileRefusal {
    RefusalKind kind = RefusalKind::NotAFormatWeRead;
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Reads up to `n` bytes at `offset` into `out`; answers how many it read.
using RefusedFileReader = std::function<size_t(uint64_t offset, uint8_t* out, size_t n)>;

// The reason for a file of `fileSize` bytes read through `read`.
FileRefusal ExplainRefusal(uint64_t fileSize, const RefusedFileReader& read);
// The same for a file on disk; an empty or unreadable file is damaged.
FileRefusal ExplainRefusedFile(const char* path);

// Strings of the resource library the message is made of (each takes the
// file's name first).
constexpr unsigned kRefusedOtherFormatString = 7080; // %s, format name
constexpr unsigned kRefusedVariantString = 7081;     // %s, variant
constexpr unsigned kRefusedDamagedString = 7082;     // %s
constexpr unsigned kRefusedTooLargeString = 7083;    // %s, width, height, limit
constexpr unsigned kRefusedUnknownString = 7084;     // %s

// The one message a refused file gets: its name and the reason.
std::string RefusedFileMessage(const char* path);
