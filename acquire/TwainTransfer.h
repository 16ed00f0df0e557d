// The images of an enabled TWAIN source: memory transfers written block by
// block into a new tiled image, and file transfers that the source writes
// into the next download file. The wait loops run inside ProcessTwainEvent
// when the source reports a transfer ready; the single steps are public so
// that other features can install a wait loop of their own.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

// Where a memory transfer stands: 0, 0, the image width and the rows stored
// (for planar data the rows of the last plane, 0 before it).
struct TwainTransferProgress {
    int16_t first = 0;
    int16_t second = 0;
    int16_t width = 0;
    int16_t rows = 0;
};

// The buffer a memory transfer gives the source: whole rows in 64 KB, or the
// source's preferred size when smaller (never less than one row); 0 when a
// row alone is larger than 64 KB.
uint32_t TwainRowBytes(int bitsPerPixel, int32_t width);
uint32_t TwainTransferBufferSize(uint32_t rowBytes, uint32_t preferred);

// Begins the pending image: 0; -3 when the source refuses the set-up or the
// image information; -1 when the image cannot be made (too large, a kind the
// engine does not hold, no memory).
int BeginTwainMemoryTransfer();
// One block from the source: 0 stored, 1 the last block stored, -2 failure.
int ReadTwainMemoryBlock();
// Reads the rest of the image and releases the transfer's buffers.
void FinishTwainMemoryTransfer();
// The image being filled (null before a transfer or after it was handed on).
ImageDescriptorRecord* GetTwainImage();
void GetTwainTransferProgress(TwainTransferProgress* progress);
void FreeTwainImage();
// Finishes, frees the image, ends the transfer and drops the pending ones.
void AbortTwainTransfers();
// Ends the current transfer: true while more are pending.
bool EndTwainTransfer();
void EndAndResetTwainTransfers();
// The transfer state's flag: 0 running, 1 done, -2 failed.
int TwainTransferEnded();
// The resident-page limit a memory transfer lowered, while it is lowered.
bool TwainMemoryLimitLowered();

// The default wait loop: every pending image in memory, each handed to the
// application services. Answers its last status; shows nothing.
int RunTwainMemoryTransfers();
// The file wait loop: every pending image written into the next download
// file and taken into the download collection. Reports its failures.
int RunTwainFileTransfers();
// One file transfer: 0 done, -7 cancelled, -5 no download file, -6 the file
// could not be made, -3 set-up refused, -2 failed.
int TransferTwainFile();

// Two further wait loops: memory transfers handed on one at a time until
// one is accepted, and file transfers that report each failure themselves.
int RunTwainMemoryTransfersUntilAccepted();
int RunTwainFileTransfersReporting();
