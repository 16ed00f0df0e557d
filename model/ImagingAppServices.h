// The application-services interface: the operations through which the
// engine and the document code ask the application for services (start-up
// and shut-down, the New Image dialog, drag and drop between windows, status
// texts, the splash, the clipboard holder, the Direct Catalog values, units,
// the window positioner, extra file types, the command registry and the
// folder of the texture pictures).
//
// It is the second base of the application class. Its constructor makes the
// object the program's services (GetAppServices); every subsystem reaches the
// application through that pointer. Each operation has a default body, so
// the interface on its own makes a program without registry, splash, drag
// and drop or status texts. The slot number of each operation is noted.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

class CommandRegistry;
class ClipboardContent;
class DynString;
class FilePath;
class ImageOperation;
class MediaFile;
class WindowPositioner;
class WindowPresetList;
struct CollectionQuery;
struct CommandUiState;
struct DragRecord;
struct ImageDescriptorRecord;
struct PRINTDLG;
struct PrintRequest;
struct ImageWindowRecord;
struct ShortRect;

// One extra file type: the extension (upper case, without its dot) and two
// texts of the caller's; made by AddFileType, freed with the list.
struct FileTypeNode {
    DynString* extension;
    DynString* second;
    DynString* third;
    int16_t state; // 0; 1 once matched, 2 once taken
    FileTypeNode* next;
};

class ImagingAppServices {
public:
    ImagingAppServices();
    // Runs the default ShutdownEngine body, which releases what the services
    // own: positioner, file-type list, command registry, folder objects.
    virtual ~ImagingAppServices();
    ImagingAppServices(const ImagingAppServices&) = delete;
    ImagingAppServices& operator=(const ImagingAppServices&) = delete;

    // Start-up and shut-down.
    virtual int InitializeApplication();              // 0
    virtual int ShutdownEngine();                     // 1
    virtual void ReleaseFolderObjects();              // 2
    virtual void ReleaseWindowPositioner();           // 3
    virtual void ReleaseServiceObjects();             // 4
    virtual void ReleaseCommandRegistry();            // 5
    virtual void ReleaseFileTypeList();               // 6
    virtual int OpenPathAsDocument(const FilePath* path, int16_t kind); // 7
    virtual int Spare8(int32_t value);                // 8
    virtual int Spare9();                             // 9
    virtual void Spare10();                           // 10

    // New documents.
    virtual int PrepareNewDocument(int16_t* kind);    // 11
    virtual int NewImageDialog(ImageDescriptorRecord* image); // 12
    virtual int16_t SetSpareWord(int16_t value);      // 13
    virtual int16_t GetSpareWord();                   // 14
    virtual void SetActiveViewKind(int kind);         // 15

    // Drag and drop between windows.
    virtual int DropOutsideTargets(POINT screenPoint, DragRecord* drag); // 16
    virtual int DropOnPageOrSheet(POINT screenPoint, DragRecord* drag);  // 17
    virtual int DropOnPhotoPage(POINT screenPoint, DragRecord* drag);    // 18
    virtual int PerformDrop(DragRecord* drag);                           // 19
    virtual void PerformLayerDrop(DragRecord* drag);                     // 20
    virtual void SetDragCursor(int allowed);                             // 21
    virtual void Spare22();                                              // 22
    virtual void NewJournalDocument();                                   // 23
    virtual int OpenNewImageDocument(ImageDescriptorRecord* image, int32_t ignored); // 24

    // Status texts.
    virtual void ShowStatusMessage(UINT stringId);                      // 25
    virtual void ShowStatusString(const DynString* text);              // 26
    virtual void ShowPointerPosition(const ImageWindowRecord* view, POINT point); // 27
    virtual void ShowPointerColour(const ImageWindowRecord* view, POINT point);   // 28
    virtual void ShowRectangleStatus(const ImageWindowRecord* view, POINT first, POINT second, SIZE size); // 29
    virtual void ShowLineStatus(const ImageWindowRecord* view, POINT first, POINT second, double length,
                                double angle);                         // 30
    virtual void RestoreStatusText();                                   // 31
    virtual void Spare32();                                             // 32
    virtual void Spare33();                                             // 33
    virtual void ShowModifierIndicator(int flag);                       // 34
    virtual void ShowToolStatus(int number);                            // 35
    virtual void ShowStatusIcon(int index);                             // 36
    virtual void Spare37(int32_t value);                                // 37
    virtual void ClearStatusText();                                     // 38

    // Splash and clipboard holder.
    virtual void ShowSplash();                                          // 39
    virtual void RemoveSplash(int force);                               // 40
    virtual int Spare41(int32_t value);                                 // 41
    virtual void SetClipboardContent(ClipboardContent* content);        // 42
    virtual ClipboardContent* GetClipboardContent();                    // 43
    virtual CollectionQuery* GetCollectionQuery();                      // 44

    // Direct Catalog values.
    virtual int RunDirectCatalogDialog();                               // 45
    virtual void SetCatalogFolder(const FilePath& folder);              // 46
    virtual FilePath* GetCatalogFolder();                               // 47
    virtual void SetImageFolder(const FilePath& folder);                // 48
    virtual FilePath* GetImageFolder();                                 // 49
    virtual int16_t SetFileFormat(int16_t code);                        // 50
    virtual int16_t GetFileFormat();                                    // 51
    virtual int32_t SetSaveToCatalog(int32_t value);                    // 52
    virtual int32_t GetSaveToCatalog();                                 // 53
    virtual int32_t SetAutoThumbnail(int32_t value);                    // 54
    virtual int32_t GetAutoThumbnail();                                 // 55
    virtual int PrepareDownloadFile(FilePath* out);                     // 56
    virtual FilePath* GetDownloadFile();                                // 57
    virtual int FormatChooserDialog(const int16_t* codes, int count);   // 58
    virtual MediaFile* MediaEntryForPath(const FilePath& path);         // 59
    virtual MediaFile* CatalogEntryForPath(const char* path);           // 60
    virtual int AllowDocumentStep(int32_t first, int32_t second);       // 61

    // Values of the product's main frame.
    virtual int32_t GetProductValueA();                                 // 62
    virtual int32_t SetProductValueA(int32_t value);                    // 63
    virtual int32_t GetProductValueB();                                 // 64
    virtual int32_t SetProductValueB(int32_t value);                    // 65
    virtual int32_t GetProductValueC();                                 // 66
    virtual int32_t SetProductValueC(int32_t value);                    // 67
    // The print engine asks whether a print kind has the product's own
    // Print dialog, and runs it on the shared PRINTDLG record: 1 after OK.
    virtual int HasOwnPrintDialog(int kind);                            // 68
    virtual int RunProductPrintDialog(int kind, PrintRequest* job, PRINTDLG* pd); // 69
    virtual int HasDefaultPrinter();                                    // 70
    virtual int LocateLowResolutionImage(FilePath* path);               // 71
    virtual int LocateHighResolutionImage(FilePath* path, int mode);    // 72

    // The window positioner's forwarders: without a positioner they answer
    // none, 0 or zeroed rectangles; the "value" they answer otherwise is the
    // positioner.
    virtual void* StepWindowPositionBack(int kind);                     // 73
    virtual WindowPositioner* GetWindowPositioner();                    // 74
    virtual int GetKindRectangle(int kind, ShortRect* out);             // 75
    virtual void* GetCascadeOffsets(int16_t* x, int16_t* y);            // 76
    virtual int GetCascadeMode();                                       // 77
    virtual void CreateWindowPositioner();                              // 78
    virtual int QueryKindCascade(int kind);                             // 79
    virtual int GetCascadeModeForKind17();                              // 80
    virtual int GetCascadeModeForKind7();                               // 81
    virtual int SetCascadeModeAndQuery(int mode, int kind);             // 82
    virtual void* SetCascadeMode(int mode);                             // 83
    virtual void* AttachPositionerValue(WindowPresetList* list);        // 84
    virtual int Spare85();                                              // 85
    virtual void* GetPositionerRectangles(ShortRect* first, ShortRect* second); // 86
    virtual int GetKind19Rectangle(ShortRect* out);                     // 87
    virtual int GetKind19RectangleAgain(ShortRect* out);                // 88
    virtual int GetKind7Rectangle(ShortRect* out);                      // 89
    virtual void* SetPositionerRectangles(const ShortRect& first, const ShortRect& second); // 90
    virtual void* SetKind1Rectangle(const ShortRect& rect);             // 91
    virtual void* SetKind19Rectangle(const ShortRect& rect);            // 92
    virtual void* SetKind7Rectangle(const ShortRect& rect);             // 93

    // Thumbnails and units.
    virtual void SetSaveThumbnails(int16_t value);                      // 94
    virtual int32_t GetSaveThumbnails();                                // 95
    virtual int GetDefaultUnits();                                      // 96
    virtual int GetUnits();                                             // 97
    virtual void SetUnits(int code);                                    // 98
    virtual void UpdateUnitsCommand(CommandUiState* record, int code);  // 99

    // Extra file types and the command registry.
    virtual FileTypeNode* GetMatchedFileType();                         // 100
    virtual FileTypeNode* GetFileTypeList();                            // 101
    virtual void MatchFileType(const char* fileName, int taken);        // 102
    virtual void Spare103(int32_t value);                               // 103
    virtual ImageOperation* FindCommandObject(int32_t id, int* secondIdFlag); // 104
    virtual ImageOperation* GetCommandObject(int32_t id, int* secondIdFlag);  // 105
    virtual int AddFileType(const char* extension, const char* second, const char* third); // 106
    virtual void Spare107();                                            // 107
    virtual void RegisterCommandObjects();                              // 108
    virtual CommandRegistry* GetCommandRegistry();                      // 109
    virtual CommandRegistry* GetCommandRegistryForward();               // 110

    // The folder of the texture pictures ("Bitmaps" / "Textures"), with its
    // trailing slash: by default the TEXTURES folder beside the program.
    virtual std::string GetTexturesFolder();                            // 111
    // The country code the application read at start-up (LOCALE_ICOUNTRY);
    // 1 here and when it was unreadable.
    virtual int32_t GetCountryCode();                                   // 112
    // The folder of the paper grains ("Bitmaps" / "Papers"), with its
    // trailing slash: by default the PAPERS folder beside the program.
    virtual std::string GetPapersFolder();

protected:
    FileTypeNode* matchedFileType_ = nullptr;
    FileTypeNode* fileTypeList_ = nullptr;
    WindowPositioner* windowPositioner_ = nullptr;
    CommandRegistry* commandRegistry_ = nullptr;
    FilePath* downloadFile_ = nullptr;
    int16_t spareWord_ = 0;
    int32_t saveToCatalog_ = 0;
    int32_t autoThumbnail_ = 1;
    int32_t saveThumbnails_ = 0;
    int16_t fileFormat_ = 11; // JPEG
    FilePath* catalogFolder_ = nullptr;
    FilePath* imageFolder_ = nullptr;
    int32_t productValueA_ = 0;
    int32_t productValueB_ = 0;
    int32_t productValueC_ = 0;
};

// The program's services: the object most recently constructed; null before.
ImagingAppServices* GetAppServices();
