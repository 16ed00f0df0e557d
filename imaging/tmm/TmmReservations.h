// Space reservations of the tiled memory: before an image plane gets its
// tiled image, the pages it may need on disk are reserved in the image
// handle table (500 entries of 20 bytes, made at engine start), keyed by an
// owner id (an image serial) and a kind, so that the spill files can always
// take every page of every image that exists.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "services/Status.h"

// Reservation kinds.
constexpr uint16_t kReserveFirstPlane = 1;
constexpr uint16_t kReserveSecondPlane = 2;
constexpr uint16_t kReserveScratch = 4;
constexpr uint16_t kReserveNoSerial = 8;

constexpr int kTmmReservationEntries = 500;

// One entry of the table; every field is unsigned 16-bit.
struct TmmReservation {
    uint16_t owner;            // 0: free entry
    uint16_t kind;
    uint16_t channelBits;      // plane-mask bits 0-3
    uint16_t tilesPerRow;      // of the interleaved record
    uint16_t tileRows;
    uint16_t separateBits;     // plane-mask bits 4-7 counted for this entry
    uint16_t separateTilesPerRow;
    uint16_t separateTileRows;
    uint16_t recordBytes;      // record block bytes: records, and page table for every page
    uint16_t pages;            // separate planes' tiles + interleaved tiles + 1 attached page
};
static_assert(sizeof(TmmReservation) == 20, "reservation entries are 20 bytes");

// Checks (and with mode bit 1 or 8 stores) a reservation for an image of the
// rectangle's size. Answers 0 (reserved), 1 (the user chose to go on without
// a reservation), or -7017, -7018, -7036. With `ask` set a shortage is only
// reported (-7049) and refused; with `ask` clear the user is asked (-7050).
int16_t ReserveTmmImageSpace(uint16_t owner, const ShortRect& rect, int depth, uint8_t planeMask, uint16_t kind,
                             int mode, int ask);
// Frees the first entry of the owner.
void ClearTmmReservation(uint16_t owner);
// Frees the entry of the owner and kind.
void ClearTmmReservationOfKind(uint16_t owner, uint16_t kind);
int CountTmmReservations();
// The entry of the owner and kind, null when none (for inspection).
const TmmReservation* FindTmmReservation(uint16_t owner, uint16_t kind);
// KB needed and KB free of the last reservation refused for short space.
void GetLastReservationShortage(uint32_t* neededKB, uint32_t* freeKB);
