// The data of a slide-show document: the ordered list of slides with their
// timings and transitions, the show's own ".shw" file and the temporary
// file that receives new slides, adding, pasting, moving and deleting slides
// with one level of undo, the slide options, and saving.
//
// Slides are numbered from 1 in list order. Every edit first commits the
// previous one, so one edit can be undone and redone; an added slide that
// was undone stays in the list hidden (edit kind 3) until the next edit
// destroys it.
//
// The document supplies what the model cannot know (the hooks below): the
// free disk space, the slide position under a drop point, a save path.
//
//   SlideShowModel model;
//   model.CreateTempFile();
//   model.NewShow();
//   SlideDrop drop; drop.picture = image;
//   model.AddSlideFromImage(drop);
//   model.SaveTo("/home/me/trip.shw", 0);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagedoc/DocumentContentBase.h"
#include "slideshow/SlideItem.h"
#include "slideshow/SlideShowContent.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// The most slides a show holds.
constexpr int16_t kSlideShowMaxSlides = 1000;
// Messages (string ids of the resource library).
constexpr UINT kStringSlideFileBad = 13001;
constexpr UINT kStringSlideSaveFailed = 13002;
constexpr UINT kStringSlideNoDiskSpace = 13003;
constexpr UINT kStringSlideNoMemory = 13004;
constexpr UINT kStringSlideLimit = 13006;
constexpr UINT kStringSlideDeleteQuestion = 13007;
constexpr UINT kStringSlideOpenFailed = 13008;
constexpr UINT kStringSlideTooTall = 13009;
constexpr UINT kStringSlideCopyFailed = 750;
// Default sizes of a new show.
constexpr int16_t kShowDefaultSlideWidth = 512;
constexpr int16_t kShowDefaultSlideHeight = 384;
constexpr int16_t kShowDefaultThumbWidth = 96;
constexpr int16_t kShowDefaultThumbHeight = 72;
// The seconds a new slide shows.
constexpr int16_t kNewSlideSeconds = 5;

// What a drop or paste brings: a picture or a slide of another show, where
// it was dropped and the 1-based position the slide went to (kept for the
// next slide of the same drop).
struct SlideDrop {
    ImageDescriptorRecord* picture = nullptr;
    SlideItem* sourceSlide = nullptr;
    POINT point{};
    // 0 for the first slide of a drop, 1, 2, ... for the following ones.
    int index = 0;
    int position = 0;
    // Slides the whole drop adds (for the disk-space check).
    int16_t adding = 1;
};

// The choices of the slide-options dialog.
struct SlideOptionsChoice {
    // Which parts the dialog showed and read.
    int timing = 1;
    int transitionPart = 1;
    // Timing: automatic advance (1) with the seconds, or waiting for a click
    // (0, or the slide's own waiting value when it had one).
    int16_t autoAdvance = 1;
    int16_t seconds = kNewSlideSeconds;
    int32_t loop = 0;
    int allTiming = 0;
    int32_t transition = 1;
    int allTransitions = 0;
};

class SlideShowModel : public DocumentContentBase, public SlideOwner {
public:
    SlideShowModel();
    // Deletes the slides, the show file object and the temporary file
    // (removing it from disk).
    ~SlideShowModel() override;

    // ---- Files ------------------------------------------------------------------------
    // A new named file; string 13001 and null when it is not valid.
    SlideShowContent* CreateNamedFile(int16_t count, const char* path, int16_t width, int16_t height,
                                      int16_t thumbWidth, int16_t thumbHeight);
    // A file opened from disk with its four sizes; string 13001 and null
    // when it is not valid.
    SlideShowContent* OpenFile(const char* path, int16_t* width, int16_t* height, int16_t* thumbWidth,
                               int16_t* thumbHeight);
    // A new temporary file of 1000 entries and the show's sizes, kept as the
    // model's; 1, or 0 (no message) when it is not valid.
    int CreateTempFile();
    void DeleteAllSlides();
    void ReleaseShowFile();
    void ReleaseTempFile();
    SlideShowContent* GetShowFile() const { return showFile_; }
    SlideShowContent* GetTempFile() const { return tempFile_; }

    // ---- Show ------------------------------------------------------------------------
    // A new untitled show of the default sizes.
    int NewShow();
    int OnOpenDocument(const FilePath& path) override;
    int LoadShow(const char* path);
    int EnsureTransitions();
    void GetDefaultSizes(int16_t* width, int16_t* height, int16_t* thumbWidth, int16_t* thumbHeight) const;
    int16_t GetCount() const { return count_; }
    int16_t GetUntitledNumber() const { return untitledNumber_; }
    int32_t GetUndoState() const { return undoState_; }
    const std::vector<int32_t>& GetTransitions() const { return transitions_; }

    // ---- Slides ----------------------------------------------------------------------
    // The n-th shown slide (an undone addition is skipped); null outside
    // 1..count.
    SlideItem* SlideAt(int n) const;
    // The slide's 1-based position among the shown slides; 0 when it is not
    // one of them.
    int PositionOf(const SlideItem* slide) const;
    SlideItem* FirstShown() const;
    int AddSlideFromImage(SlideDrop& drop);
    int DropSlide(SlideDrop& drop);
    int CopySlide(int n);
    int CanPasteSlides() const;
    int PasteSlide(int at);
    int DeleteSlide(int n);
    void MoveSlide(int from, int to);
    void CommitEdits();
    int UndoRedo();
    // Applies the options dialog's choice to slide n (the first slide and
    // every slide for n = 0), remembering the old values for undo.
    void ApplySlideOptions(int n, const SlideOptionsChoice& choice);
    // Runs the options dialog over slide n (kind 0 timing and transition, 1
    // transition only, 2 timing only) and applies what OK gives.
    int SlideOptionsDialog(int n, int kind);
    // Draws the grid cell of slide n (prints it without a display).
    void DrawCell(int n, int x, ImageWindowRecord* display, const RECT& rect);
    // Plays the shown slides full screen; returns when the show ends.
    void PlayShow();
    int32_t GetProperty5Of(int n) const;
    void SetProperty5Of(int n, int32_t value);

    // ---- Saving ----------------------------------------------------------------------
    int SaveShowAs(const char* path, int replace);
    int SaveTo(const char* path, int replace);
    int Save();
    int SaveAsDialog();
    // Enabled when modified and there are slides; when there are slides.
    int CanSave() const { return modified_ != 0 && count_ > 0; }
    int HasSlides() const { return count_ > 0; }

    // ---- Document hooks (the document replaces them) --------------------------------
    // 1 when the path may be written over (the model asks nothing).
    virtual int PrepareSavePath(const char* /*path*/) { return 1; }
    // Bytes free where the slides are stored; the model knows none.
    virtual uint64_t FreeDiskSpace() { return 0; }
    virtual void AfterSave() {}
    // A path chosen by the user; 0 when cancelled.
    virtual int AskSavePath(std::string* /*path*/) { return 0; }
    // The 1-based slide position under a point of the view; without a view
    // the slide goes to the end.
    virtual int SlidePositionAt(POINT /*point*/) { return count_ + 1; }
    // The options dialog; 1 for OK with the choice filled.
    virtual int RunSlideOptions(int kind, int n, SlideOptionsChoice* choice);

    // ---- DocumentContentBase ---------------------------------------------------------
    int IsModified() override { return modified_; }
    void SetModified(int flag) override { modified_ = flag; }

    // ---- SlideOwner ------------------------------------------------------------------
    int16_t GetSlideWidth() override { return slideWidth_; }
    int16_t GetSlideHeight() override { return slideHeight_; }
    int16_t GetThumbnailWidth() override { return thumbWidth_; }
    int16_t GetThumbnailHeight() override { return thumbHeight_; }
    SlideStore* GetTemporaryStore() override { return tempFile_; }
    int GetSlidePosition(const SlideItem* slide) override { return PositionOf(slide); }
    SlideItem* GetFirstSlide() override { return first_; }
    SlideItem* GetLastSlide() override { return last_; }
    void SetFirstSlide(SlideItem* slide) override { first_ = slide; }
    void SetLastSlide(SlideItem* slide) override { last_ = slide; }
    void ChangeSlideCount(int delta) override { count_ = static_cast<int16_t>(count_ + delta); }
    int32_t GetLoop() override { return loop_; }
    void SetLoop(int32_t loop) override { loop_ = loop; }
    void SetDrawnTick(DWORD tick) override { drawnTick_ = tick; }

private:
    void InsertAt(SlideItem* slide, int position);
    void TakeOut(SlideItem* slide);
    void ShowMessage(UINT id, UINT type = 0);
    void ShowNumberMessage(UINT id, int number);

    int32_t startTick_ = 0;
    int32_t running_ = 0;
    int32_t loop_ = 0;
    int16_t count_ = 0;
    SlideItem* current_ = nullptr;
    SlideItem* first_ = nullptr;
    SlideItem* last_ = nullptr;
    int16_t nextTransition_ = 0;
    SlideShowContent* showFile_ = nullptr;
    SlideShowContent* tempFile_ = nullptr;
    int32_t undoState_ = 0;
    int16_t slideWidth_ = kShowDefaultSlideWidth;
    int16_t slideHeight_ = kShowDefaultSlideHeight;
    int16_t thumbWidth_ = kShowDefaultThumbWidth;
    int16_t thumbHeight_ = kShowDefaultThumbHeight;
    int16_t untitledNumber_ = 0;
    // The transitions new slides receive in turn, and how many the options
    // dialog offered (0 until it has run).
    std::vector<int32_t> transitions_;
    int16_t optionsTransitionCount_ = 0;
    int32_t modified_ = 0;
    DWORD drawnTick_ = 0;
};
