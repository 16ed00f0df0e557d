// Pictures that come in from a scanner or camera ("downloads"): where each
// one goes (its own image window, or a file filed into a collection), the
// names of the download files and of the dated collections made for them,
// and the dialog that asks at each acquisition. The product application
// (ProductApp.h) carries out the steps over this state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"
#include "resources/CommandIds.h"

class CWnd;
class MediaFile;
struct ImageDescriptorRecord;

// The download option and the download choice.
constexpr int32_t kDownloadAsk = 100;         // ask at each acquisition
constexpr int32_t kDownloadOpen = 101;        // open in an image window
constexpr int32_t kDownloadIntoCurrent = 102; // into the download collection, else a new dated one
constexpr int32_t kDownloadIntoOpened = 103;  // into the collection last worked in, else one the user opens

// Menu commands of the download menu that the application leaves enabled
// without an action of its own.
constexpr UINT kCommandsDownloadEnabledOnly[] = {kCommandPanelEnhanceTab, kCommandPanelShareTab,
                                                 kCommandPanelWebLinksTab, kCommandPanelAcquireTab};

// The download choice dialog and what its buttons answer.
constexpr UINT kDownloadChoiceDialog = 646;
constexpr int kDownloadChoiceOpenButton = 1139;
constexpr int kDownloadChoiceCurrentButton = 1714;
constexpr int kDownloadChoiceOpenedButton = 1715;
// No TWAIN source to acquire from.
constexpr UINT kNoTwainSourceString = 7057;
// No new download file could be made in the folder (%s).
constexpr UINT kNoDownloadFileString = 7058;

// PrepareDownloadFile's answers.
constexpr int kDownloadFileMade = 0;
constexpr int kDownloadNoImageFolder = 1;
constexpr int kDownloadNamesUsedUp = 2;
constexpr int kDownloadCannotCreate = 3;

// Names of one day run from 0000 to 9999; dated collections from 00 to 99.
constexpr uint16_t kDownloadNamesPerDay = 10000;
constexpr uint16_t kLastDatedCollectionNumber = 99;
// The save command number downloads are written with.
constexpr int16_t kDownloadSaveCommand = 5004;
// Format options of a download of a new kind: TIFF (0) and JPEG (11).
constexpr int32_t kTiffDownloadOptions = 6;
constexpr int32_t kJpegDownloadOptions = 0x5A0000;

// What the application keeps between downloads.
struct DownloadState {
    uint16_t downloadCounter = 0;   // the number the next download name tries
    uint16_t collectionCounter = 0; // the number the next dated collection name tries
    int32_t choice = 0;             // the download choice of the acquisition under way
    // The kind of the image saved last and the options it was saved with.
    int16_t lastFileType = 0;
    int16_t lastDepth = 0;
    int16_t lastType = 0;
    int32_t lastOptions = 0;
};

// The folder with a '/' at its end (none added to an empty text).
std::string WithFolderSeparator(std::string folder);
// The folder, the month and day ("%m%d"), the counter ("%04u") and the file
// type's extension: "/pictures/03140007.tif".
std::string DownloadFileName(const std::string& folder, const SYSTEMTIME& now, uint16_t counter, int16_t fileType);
// The folder, the date ("%y%m%d"), the counter ("%02u") and ".COL":
// "/collections/26031400.COL".
std::string DatedCollectionName(const std::string& folder, const SYSTEMTIME& now, uint16_t counter);
// The format options a download of a kind not saved just before gets.
int32_t NewKindDownloadOptions(int16_t fileType);
// Where downloads go when the image folder cannot be used: the downloads
// folder of the data folder (made when missing).
std::string FallbackDownloadFolder();

// Runs dialog 646 over the parent: the choice (101, 102 or 103) of the
// button pressed, or IDCANCEL.
int RunDownloadChoiceDialog(CWnd* parent);

// The file layer's calls a download goes through; tests stand in for them
// (null members and a null table go back to the file layer's own).
struct DownloadFileCalls {
    int (*convertForFileType)(ImageDescriptorRecord* image) = nullptr;
    int (*saveImageAs)(ImageDescriptorRecord* image, int16_t fileType, const char* path, int16_t command) = nullptr;
    MediaFile* (*makeEntry)(const char* path) = nullptr;
};
void SetDownloadFileCallsForTests(const DownloadFileCalls* calls);
const DownloadFileCalls& GetDownloadFileCalls();
