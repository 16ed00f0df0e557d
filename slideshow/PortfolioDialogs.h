// The dialogs of the portfolio export: the save dialog that asks for the
// script's name and shows the space the export needs beside the free space
// of the shown folder's file system, with a button that makes a folder; and
// the choice of a Photo CD transition for a slide.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework/FileDialog.h"

class SlideShowModel;

constexpr int kPortfolioDialogTemplate = 355;
constexpr int kPortfolioNeededText = 291;
constexpr int kPortfolioFreeText = 292;
constexpr int kPortfolioNewFolderButton = 293;

constexpr int kPortfolioTransitionTemplate = 335;
constexpr int kPortfolioTransitionText = 1571;
constexpr int kPortfolioFirstTransition = 1572;
constexpr int kPortfolioLastTransition = 1575;
// The question's format ("%s" the slide's transition, "%d" its number); the
// transitions' names follow it, one per transition id.
constexpr unsigned kPortfolioTransitionString = 701;

// The older-style save dialog of template 355.
class PortfolioExportDialog : public CFileDialog {
public:
    PortfolioExportDialog(uint32_t neededBytes, const char* proposedName, CWnd* parent = nullptr);
    INT_PTR DoModal() override;

    // What the free-space field shows for a folder: the free bytes of its
    // file system rounded down, "Unknown" when there is no such folder or
    // the file system tells no free space.
    static std::string FreeSpaceText(const std::string& folder, char separator);

protected:
    BOOL OnInitDialog() override;
    void OnLBSelChangedNotify(UINT idBox, UINT curSel, UINT code) override;
    const CommandMap* GetCommandMap() const override;

private:
    void OnNewFolder();
    // Measures the shown folder's file system when it is not the one
    // measured last.
    void MeasureShownFolder();
    std::string ShownFolder() const;
    void ShowFolder(const std::string& folder);

    uint32_t needed_;
    char separator_;
    bool measured_ = false;
    std::string lastMount_;
};

// Asks which Photo CD transition slide `index` (from 0) is to get: 1 to 4
// in `choice` and 1 on OK, 0 on Cancel or without such a slide.
int ChoosePortfolioTransition(SlideShowModel& model, int index, int* choice);
