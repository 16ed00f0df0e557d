// What the Photo CD library tells about a disc and about one image pack on
// it, as the file information dialogs show it. The disc reader fills them;
// Photo CD discs are not read by this program yet, so only callers that
// have the records (and tests) fill them.
#pragma once

#include <cstdint>

struct PhotoCdDiscInfo {
    uint32_t creationTime = 0;  // seconds since 1970
    uint32_t lastWriteTime = 0; // seconds since 1970
    char text[64] = {};         // the disc's serial text, NUL-terminated
    uint16_t imageCount = 0;    // image packs on the disc
    uint8_t version[2] = {};    // format version of the disc, major and minor
    uint8_t sessionCount = 0;   // recording sessions
};

struct PhotoCdImageInfo {
    uint16_t version = 0;          // image pack version, major in the high byte
    uint8_t portrait = 0;          // 1 when the picture stands upright
    uint16_t baseResolution = 0;   // largest resolution of the pack: 512 16*Base, 256 4*Base
    char descriptionFile[260] = {}; // path of the image's description text; empty for none
};
