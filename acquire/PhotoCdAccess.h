// Photo CD discs as the program meets them: the entries a contact sheet
// makes for a disc's images (thumbnails from the disc's overview), the
// calls the contact sheets and journals use to open a disc and know it
// again, the disc chooser that finds the drive holding a wanted disc or
// lets the user pick one, and the two picture-source dialogs.
//
// Drives are the mount points of the system; CD drives are the mounts of
// iso9660 and udf file systems.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ImageEntry.h"

// Dialogs and strings of the resource library.
constexpr int16_t kPhotoCdKindDialog = 324;
constexpr int16_t kPictureSourceDialog = 363;
constexpr int16_t kPhotoCdDiscChoiceDialog = 370;
constexpr int kPhotoCdDiscList = 1571;
constexpr UINT kStringNoCdDrive = 16001;
constexpr UINT kStringNoPhotoCdFound = 16002;
// Radio buttons of the two picture-source dialogs.
constexpr int16_t kPhotoCdKindFirstButton = 1571;
constexpr int16_t kPhotoCdKindSecondButton = 1572;
constexpr int16_t kPhotoCdKindThirdButton = 1574;
constexpr int16_t kSourcePhotoCdButton = 499;
constexpr int16_t kSourceFolderButton = 500;
constexpr int16_t kSourceTemplateButton = 501;

// The entry of one image of an open disc: its thumbnail comes from the
// disc's overview while the entry knows the overview and the image number.
class PhotoCdImageEntry : public ImageEntry {
public:
    explicit PhotoCdImageEntry(const char* path);
    HGLOBAL GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth) override;

    int32_t GetOverviewHandle() const { return overview_; }
    int16_t GetImageNumber() const { return imageNumber_; }
    void SetOverview(int32_t handle, int16_t number)
    {
        overview_ = handle;
        imageNumber_ = number;
    }

private:
    int32_t overview_ = 0;
    int16_t imageNumber_ = 0;
};

// Finds the disc a journal or a contact sheet wants, or lets the user pick
// a disc when `identity` is null or empty. On success 1, and *path moves
// onto the chosen drive: the picture's place on that disc with a wanted
// identity, "<drive>/*.PCD" without one. 0 when there is no such disc or
// the user cancels; the boxes 16001 (no CD drive) and 16002 (no Photo CD,
// Retry and Cancel) and dialog 370 (several discs) are shown on the way.
int PhotoCdDiscChooser(std::string* path, const char* identity);

// The picture-source dialogs, which no command opens. 324 asks a kind
// (7, 5 or 1; 7 at first): 1 and the kind stored on OK, 0 on Cancel. 363
// asks for a Photo CD disc, a folder or a photo-page template and runs
// the chooser of the choice, whose answer it gives; *path takes its result.
int RunPhotoCdKindDialog();
int GetPhotoCdKind();
int RunPictureSourceDialog(std::string* path);
int GetPictureSourceChoice();

// Installs the contact sheet's Photo CD calls and the disc calls of the
// file layer.
void InstallPhotoCdAccess();
