// The image document's commands that move the image to or from files,
// printers and mail: revert, print and print look, mail, file information,
// saving the selection as a file of its own, and loading and saving the
// colour palette (File Save and Save As are the document data's own). The
// rows are in ImageDocumentCommands.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"
#include "resources/CommandIds.h"

class FilePath;
struct DragRecord;
class MediaFile;
class ImageDocumentData;
class OvImageMFCDoc;
struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;
struct ImageWindowRecord;
struct PrintRequest;

// Strings of the resource library.
constexpr UINT kStringNoMemory = 7001;
constexpr UINT kStringPaletteNotLoaded = 7027;
constexpr UINT kStringPaletteNotSaved = 7028;
constexpr UINT kStringSaveBeforeMail = 9105;
constexpr UINT kStringPrintReplayFailed = 10009;
constexpr UINT kStringSaveBeforePlacing = 14012;
constexpr UINT kStringSaveBeforeCollecting = 14013;
constexpr UINT kStringPaletteFilter = 17000;

// Flags of the palette file dialogs: open (explorer style, the path must
// exist, no read-only box) and save (the path must exist, no read-only
// box, overwriting asks first).
constexpr DWORD kPaletteOpenFlags = 0x80804;
constexpr DWORD kPaletteSaveFlags = 0x806;

// What the commands call in the revert and file-information dialogs, which
// connect themselves when the program starts. A call not connected does
// nothing.
struct ImageFileCommandCalls {
    void (*showRevertDialog)(ImageWindowRecord* window) = nullptr;
    void (*fileInfoDialog)(MediaFile* entry, ImagePlaneDescriptor* plane) = nullptr;
};
void SetImageFileCommandCalls(const ImageFileCommandCalls* calls);
const ImageFileCommandCalls& GetImageFileCommandCalls();

// Prints the document's image (mode 0 through the Print dialog, 4 at once)
// with a copy of the request when one is given. A request for more
// resolution than the image has, while the image's journal records, prints
// a copy replayed at that resolution instead.
void PrintImageDocument(OvImageMFCDoc& document, int mode, const PrintRequest* request);
// Save As for an untitled image about to leave the program: 1 when the
// image has a file afterwards.
int SaveAsForTransfer(ImageDocumentData& document);
// A picture dragged from an image window onto a photo page: the page keeps
// the picture's file (its journal names it), not its pixels, so changes the
// file does not hold yet would be gone once the page is saved and opened
// again. They are saved first when the user agrees, and the record takes
// the document's journal document and image again. 1 to go on, 0 to leave
// the picture off the page. A collection keeps the file too; it asks with
// its own question.
int SaveChangesBeforePlacing(DragRecord* drag, UINT question = kStringSaveBeforePlacing);
// The palette file dialogs: the chosen path, answering 1; 0 when nothing
// was chosen.
int ChoosePaletteFileToLoad(FilePath* path);
int ChoosePaletteFileToSave(FilePath* path);
// The name the palette dialogs start with: the palette folder's "*.pal".
std::string PaletteDialogInitialName(const char* paletteFolder);

// Test hook: replays the print copy of the journal in place of
// JournalDocument::LoadImageAndReplay; null gives it back.
class JournalDocument;
struct ImageSizeRequest;
using PrintReplayRunner = int16_t (*)(JournalDocument* copy, const ImageSizeRequest* request);
void SetPrintReplayRunnerForTests(PrintReplayRunner runner);
