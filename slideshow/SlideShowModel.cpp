/*
 * Keeps a slide show as a linked list of slides whose pictures lie in slots of files: a show file
 * for what was opened or saved, and a temporary file that takes slides added since. The editing
 * methods first commit the pending edit, and all but deletion then record their own, so one edit
 * at a time can be undone and redone. Lookups, options and saving go by the shown slides, numbered
 * from 1. A save copies these into a new file, renames it over the target, binds the slides to it
 * and starts a new temporary file.
 */
#include "slideshow/SlideShowModel.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "model/ImagingAppServices.h"
#include "platform/framework/String.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/ReplacingFile.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "slideshow/SlideClipboardContent.h"
#include "slideshow/SlideOptionsDialog.h"
#include "slideshow/SlideShowPlayer.h"

namespace {

// Untitled shows are numbered over the whole program.
int16_t g_nextUntitled = 1;

// Shows the progress display for the life of the object.
class ProgressOn {
public:
    ProgressOn() { UpdateProgress(kProgressBegin, 0); }
    // Ends the display on every way out of a method, so the early returns in loading, copying and
    // saving need no call of their own.
    ~ProgressOn() { UpdateProgress(kProgressEnd, 0); }
    // Not copyable, because a copy's destructor would end the display a second time.
    ProgressOn(const ProgressOn&) = delete;
    ProgressOn& operator=(const ProgressOn&) = delete;
};

std::string ResourceText(UINT id)
{
    CString text;
    text.LoadString(id);
    return std::string(static_cast<LPCSTR>(text));
}

// The string with its "%d" (or "%u", "%i") given the number; the number
// follows the text when it has no place for it.
std::string WithNumber(const std::string& format, int number)
{
    // Scans by hand instead of passing the resource text to printf as a format. "show%d.scr" with
    // 3 gives "show3.scr", "Slides" with 5 gives "Slides 5", and "%%" gives "%". Only the first
    // place is filled; a later "%d" is copied as it stands.
    const std::string value = std::to_string(number);
    std::string out;
    bool placed = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char c = format[i + 1];
            if (!placed && (c == 'd' || c == 'u' || c == 'i')) {
                out += value;
                placed = true;
                ++i;
                continue;
            }
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    if (!placed)
        out += " " + value;
    return out;
}

// A new file beside `path`, in its folder, for a save that replaces the
// path in one rename; false when none can be made. It is recorded, so the
// next start removes it when the program dies before it took its place.
bool MakeSibling(vl::platform::TemporarySibling* sibling, const char* path)
{
    // The target is made absolute first, so that the sibling and the mode lookup below work from
    // the same full path.
    const std::string target = vl::platform::AbsolutePath(path);
    if (target.empty() || !sibling->Make(target))
        return false;
    // The saved show keeps the mode of the file it replaces; a new one
    // follows the umask, as a file made in place would.
    struct stat old {};
    // The mask drops the file type and keeps the mode bits: a regular file's 0100644 becomes 0644,
    // which is what chmod takes.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : vl::platform::NewFileMode();
    ::chmod(sibling->Path().c_str(), mode);
    return true;
}

} // namespace

SlideShowModel::SlideShowModel() = default;

// The slides go before the files, since they are bound to slots in them.
SlideShowModel::~SlideShowModel()
{
    DeleteAllSlides();
    ReleaseShowFile();
    ReleaseTempFile();
}

void SlideShowModel::ShowMessage(UINT id, UINT type) { AfxMessageBox(id, type); }

void SlideShowModel::ShowNumberMessage(UINT id, int number)
{
    // The string's id is also passed as the help context of the box.
    AfxMessageBox(WithNumber(ResourceText(id), number).c_str(), MB_OK, id);
}

// ---- Files
// -------------------------------------------------------------------------------------

SlideShowContent* SlideShowModel::CreateNamedFile(int16_t count, const char* path, int16_t width, int16_t height,
                                                  int16_t thumbWidth, int16_t thumbHeight)
{
    // Returns a file the caller owns, or null after the message has been shown, so callers must
    // not report the same failure again as a bad file. A failed allocation and a failed creation
    // end in the same way, as deleting null does nothing.
    auto* file = new (std::nothrow) SlideShowContent;
    if (file != nullptr && file->CreateNamed(count, path, width, height, thumbWidth, thumbHeight))
        return file;
    delete file;
    ShowMessage(kStringSlideFileBad);
    return nullptr;
}

SlideShowContent* SlideShowModel::OpenFile(const char* path, int16_t* width, int16_t* height, int16_t* thumbWidth,
                                           int16_t* thumbHeight)
{
    auto* file = new (std::nothrow) SlideShowContent;
    if (file != nullptr && file->Open(path, width, height, thumbWidth, thumbHeight))
        return file;
    delete file;
    ShowMessage(kStringSlideFileBad);
    return nullptr;
}

// The new file is complete before the old one is released, so a failure returns 0 and leaves
// tempFile_ as it was. A caller must have no slide still bound to the old file: SaveShowAs binds
// its slides to the show file before it comes here.
int SlideShowModel::CreateTempFile()
{
    auto* file = new (std::nothrow) SlideShowContent;
    if (file == nullptr)
        return 0;
    if (!file->CreateTemporary(kSlideTempCapacity, slideWidth_, slideHeight_, thumbWidth_, thumbHeight_)) {
        delete file;
        return 0;
    }
    ReleaseTempFile();
    tempFile_ = file;
    return 1;
}

// Resets the three list pointers but not count_; a caller that goes on using the model sets that
// itself, as LoadShow does.
void SlideShowModel::DeleteAllSlides()
{
    SlideItem* slide = first_;
    while (slide != nullptr) {
        SlideItem* next = slide->GetNext();
        delete slide;
        slide = next;
    }
    first_ = last_ = current_ = nullptr;
}

void SlideShowModel::ReleaseShowFile()
{
    delete showFile_;
    showFile_ = nullptr;
}

void SlideShowModel::ReleaseTempFile()
{
    if (tempFile_ == nullptr)
        return;
    // Close takes 1 here and in a failed save, where the file is given up, and 0 for the finished
    // show that is about to be renamed into place.
    tempFile_->Close(1);
    delete tempFile_;
    tempFile_ = nullptr;
}

// ---- Show
// ---------------------------------------------------------------------------------------

int SlideShowModel::EnsureTransitions()
{
    // Guarantees at least one entry, because AddSlideFromImage indexes the list without testing
    // for an empty one. A list that already has entries is left alone.
    if (transitions_.empty()) {
        try {
            transitions_.assign(1, 1);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    return 1;
}

void SlideShowModel::GetDefaultSizes(int16_t* width, int16_t* height, int16_t* thumbWidth, int16_t* thumbHeight) const
{
    *width = kShowDefaultSlideWidth;
    *height = kShowDefaultSlideHeight;
    *thumbWidth = kShowDefaultThumbWidth;
    *thumbHeight = kShowDefaultThumbHeight;
}

int SlideShowModel::NewShow()
{
    if (!EnsureTransitions())
        return 0;
    // A number other than 0 marks the show as untitled and makes Save ask for a path.
    untitledNumber_ = g_nextUntitled++;
    UntitledFlag = 1;
    modified_ = 0;
    GetDefaultSizes(&slideWidth_, &slideHeight_, &thumbWidth_, &thumbHeight_);
    // A show without a temporary file still counts as made; adding, dropping and pasting test for
    // the file and refuse without it.
    if (tempFile_ == nullptr)
        CreateTempFile();
    if (tempFile_ != nullptr) {
        tempFile_->SetSlideSize(slideWidth_, slideHeight_);
        tempFile_->SetThumbnailSize(thumbWidth_, thumbHeight_);
    }
    return 1;
}

int SlideShowModel::OnOpenDocument(const FilePath& path)
{
    EnsureTransitions();
    untitledNumber_ = 0;
    UntitledFlag = 0;
    const char* text = path.GetPath();
    if (text == nullptr || !LoadShow(text)) {
        ShowMessage(kStringSlideOpenFailed);
        return 0;
    }
    // The path is taken over only after loading has succeeded, so a failed open does not give the
    // document the name of the file it could not read.
    filePath_ = path;
    modified_ = 0;
    return 1;
}

int SlideShowModel::LoadShow(const char* path)
{
    ProgressOn progress;
    // The old slides and show file are given up only once the new file is open. Slots are then
    // walked in order and each used one becomes a slide at the end of the list, so slot order is
    // show order and gaps are skipped. One bad slide fails the whole load and leaves an empty
    // list.
    SlideShowContent* file = OpenFile(path, &slideWidth_, &slideHeight_, &thumbWidth_, &thumbHeight_);
    if (file == nullptr)
        return 0;
    DeleteAllSlides();
    ReleaseShowFile();
    showFile_ = file;
    if (tempFile_ == nullptr)
        CreateTempFile();
    else {
        // The temporary file holds no slide yet; it takes the show's sizes.
        tempFile_->SetSlideSize(slideWidth_, slideHeight_);
        tempFile_->SetThumbnailSize(thumbWidth_, thumbHeight_);
    }
    const int16_t entries = file->GetCapacity();
    count_ = 0;
    for (int16_t i = 0; i < entries; ++i) {
        if (file->IsSlotUsed(i)) {
            auto* slide = new (std::nothrow) SlideItem(this, file, i);
            if (slide == nullptr || !slide->IsValid()) {
                // The failed slide is unbound from the file before it is deleted, as in
                // PasteSlide; the slides already loaded are deleted next, and the file last.
                if (slide != nullptr)
                    slide->BindToContent(nullptr, -1);
                delete slide;
                DeleteAllSlides();
                count_ = 0;
                ReleaseShowFile();
                return 0;
            }
            // One past the current count finds no slide at that place, so InsertAt appends.
            InsertAt(slide, count_ + 1);
            ++count_;
        }
        // Counts the slot just finished: with 4 entries the display gets 25, 50, 75 and 100.
        UpdateProgress(kProgressUpdate, static_cast<int16_t>((i * 100 + 100) / std::max<int>(1, entries)));
    }
    return 1;
}

// ---- List
// ---------------------------------------------------------------------------------------

// Slides are numbered as the show has them: an addition that was undone
// stays in the list until the next edit but takes no number, so the grid,
// the options, copying and the export never meet it (the next edit would
// destroy it under them).
SlideItem* SlideShowModel::SlideAt(int n) const
{
    // Numbers run from 1 to count_; anything else, 0 included, gives null, which callers use as
    // the test for a bad number.
    if (n < 1 || n > count_)
        return nullptr;
    SlideItem* slide = FirstShown();
    for (int i = 1; slide != nullptr && i < n; ++i)
        slide = slide->NextShown();
    return slide;
}

int SlideShowModel::PositionOf(const SlideItem* slide) const
{
    int position = 1;
    // Walks only shown slides, so an undone addition gives 0, the same as a slide that is not in
    // the list.
    for (SlideItem* s = FirstShown(); s != nullptr; s = s->NextShown(), ++position)
        if (s == slide)
            return position;
    return 0;
}

SlideItem* SlideShowModel::FirstShown() const
{
    SlideItem* slide = first_;
    while (slide != nullptr && slide->GetEditKind() == kSlideEditHidden)
        slide = slide->GetNext();
    return slide;
}

// Counts every linked slide, hidden ones too, unlike SlideAt. Editing methods therefore call
// CommitEdits first, after which both ways of counting agree. A position below 1 or past the end
// appends: in a list of 3, both 0 and 4 put the slide last. count_ is left to the caller.
void SlideShowModel::InsertAt(SlideItem* slide, int position)
{
    SlideItem* at = position >= 1 ? first_ : nullptr;
    for (int i = 1; at != nullptr && i < position; ++i)
        at = at->GetNext();
    if (at != nullptr) {
        slide->InsertBefore(at);
        if (at == first_)
            first_ = slide;
    } else if (last_ != nullptr) {
        slide->InsertAfter(last_);
        last_ = slide;
    } else {
        first_ = last_ = slide;
    }
}

void SlideShowModel::TakeOut(SlideItem* slide)
{
    // The ends are moved while the slide still knows its neighbours; after Unlink they could not
    // be found. The slide itself is not deleted, so MoveSlide can link it in again, and count_ is
    // left to the caller.
    if (first_ == slide)
        first_ = slide->GetNext();
    if (last_ == slide)
        last_ = slide->GetPrevious();
    if (current_ == slide)
        current_ = nullptr;
    slide->Unlink();
}

// ---- Edits
// --------------------------------------------------------------------------------------

void SlideShowModel::CommitEdits()
{
    // Makes the pending edits final, after which they can no longer be undone. The following slide
    // is fetched first because the current one may be deleted. count_ stays as it is, since an
    // undone addition takes no number.
    SlideItem* slide = first_;
    while (slide != nullptr) {
        SlideItem* next = slide->GetNext();
        if (slide->GetEditKind() != kSlideEditNone && slide->DiscardEdit()) {
            // An addition that was undone goes for good.
            TakeOut(slide);
            delete slide;
        }
        slide = next;
    }
    undoState_ = 0;
}

int SlideShowModel::UndoRedo()
{
    // Switches between 1, an edit in place, and 2, an edit undone, so the same call serves undo
    // and redo.
    undoState_ = undoState_ == 1 ? 2 : 1;
    // A move relinks its slide, so the slides are taken in their order
    // before any of them is undone.
    std::vector<SlideItem*> slides;
    for (SlideItem* s = first_; s != nullptr; s = s->GetNext())
        slides.push_back(s);
    int answer = 0;
    // Stays 1 until a slide with an edit is met, so UndoEdit can tell the first slide of the group
    // from the rest. If it is still 1 after the loop, nothing was changed and the show is not
    // marked modified.
    int first = 1;
    for (SlideItem* s : slides) {
        if (!s->HasEdit())
            continue;
        // The answers of all slides are joined by OR, so a bit set by one of them reaches the
        // caller.
        answer |= s->UndoEdit(first);
        first = 0;
    }
    for (SlideItem* s = first_; s != nullptr; s = s->GetNext())
        s->ClearVisited();
    if (!first)
        modified_ = 1;
    return answer;
}

int SlideShowModel::AddSlideFromImage(SlideDrop& drop)
{
    // Everything that can refuse the slide comes before CommitEdits, so a refused addition leaves
    // the list and the pending undo as they were.
    if (count_ >= kSlideShowMaxSlides) {
        ShowNumberMessage(kStringSlideLimit, kSlideShowMaxSlides);
        return 0;
    }
    // A quarter of three bytes for each pixel of picture and thumbnail. With 640 x 480 and 160 x
    // 120 that is (921600 + 57600) / 4 = 244800 bytes, and 734400 when three slides are being
    // added. The widening comes before the multiplication, so large sizes do not overflow an int.
    const uint64_t perSlide = (static_cast<uint64_t>(slideWidth_) * slideHeight_ * 3 +
                               static_cast<uint64_t>(thumbWidth_) * thumbHeight_ * 3) /
                              4;
    if (FreeDiskSpace() < perSlide * static_cast<uint64_t>(std::max<int16_t>(drop.adding, 1))) {
        ShowMessage(kStringSlideNoDiskSpace);
        return 0;
    }
    // A missing picture or temporary file gives null here as well, and is reported as lack of
    // memory.
    auto* slide = drop.picture != nullptr && tempFile_ != nullptr ? new (std::nothrow) SlideItem(this, drop.picture)
                                                                   : nullptr;
    if (slide == nullptr) {
        ShowMessage(kStringSlideNoMemory);
        return 0;
    }
    if (!slide->IsValid()) {
        const int16_t status = slide->GetStatus();
        if (status != kStatusAlreadyReported) {
            // A positive status is itself the id of the message to show; the rest become the
            // no-memory message, which turns into the too-tall one when the slides are higher than
            // the default.
            UINT id = status > 0 ? static_cast<UINT>(status) : kStringSlideNoMemory;
            if (id == kStringSlideNoMemory && slideHeight_ > kShowDefaultSlideHeight)
                id = kStringSlideTooTall;
            ShowMessage(id);
        }
        delete slide;
        return 0;
    }
    CommitEdits();
    slide->SetEditKind(kSlideEditAdded);
    undoState_ = 1;
    // The first picture of a group goes where it was dropped, each later one behind the one
    // before. The place is written back to the drop for that purpose: a first picture at 4 is
    // followed by others at 5 and 6.
    int position = drop.index == 0 ? std::max(1, SlidePositionAt(drop.point)) : drop.position + 1;
    drop.position = position;
    InsertAt(slide, position);
    EnsureTransitions();
    // The index may be left over from a list that was longer, so it is checked before use.
    if (nextTransition_ < 0 || nextTransition_ >= static_cast<int16_t>(transitions_.size()))
        nextTransition_ = 0;
    slide->SetTransition(transitions_[nextTransition_]);
    slide->SetSeconds(kNewSlideSeconds);
    slide->SetAutoAdvance(1);
    // The next slide takes the next transition, round the dialog's list
    // (and never past the end of the list itself).
    ++nextTransition_;
    // With a list of 5 and a dialog count of 3, new slides take the entries 0, 1, 2, 0 and so on;
    // with a dialog count of 0 the whole list is used.
    const int16_t wrap = optionsTransitionCount_ > 0
                             ? std::min<int16_t>(optionsTransitionCount_, static_cast<int16_t>(transitions_.size()))
                             : static_cast<int16_t>(transitions_.size());
    if (nextTransition_ >= wrap)
        nextTransition_ = 0;
    ++count_;
    tempFile_->WriteTable();
    modified_ = 1;
    return 1;
}

int SlideShowModel::DropSlide(SlideDrop& drop)
{
    // Adds a copy of a slide that is dragged in. Unlike AddSlideFromImage it leaves the copy's
    // transition and timing alone and shows no message on failure; the list and the pending undo
    // are then unchanged.
    if (drop.sourceSlide == nullptr || tempFile_ == nullptr)
        return 0;
    const int position = std::max(1, SlidePositionAt(drop.point));
    auto* slide = new (std::nothrow) SlideItem(this, drop.sourceSlide);
    if (slide == nullptr || !slide->IsValid()) {
        delete slide;
        return 0;
    }
    CommitEdits();
    slide->SetEditKind(kSlideEditAdded);
    undoState_ = 1;
    drop.position = position;
    InsertAt(slide, position);
    ++count_;
    tempFile_->WriteTable();
    modified_ = 1;
    return 1;
}

int SlideShowModel::CopySlide(int n)
{
    ProgressOn progress;
    ImagingAppServices* services = GetAppServices();
    SlideItem* slide = SlideAt(n);
    // Room for one slide, with this show's sizes; CanPasteSlides later compares those sizes with
    // the show pasted into.
    auto* content = new (std::nothrow) SlideClipboardContent(1, slideWidth_, slideHeight_, thumbWidth_, thumbHeight_);
    bool ok = content != nullptr && content->Valid() && services != nullptr && slide != nullptr;
    if (!ok) {
        delete content;
        ShowMessage(kStringSlideCopyFailed);
        return 0;
    }
    // Until here a failure deletes the content. From here on it is the current clipboard content,
    // so a failure clears the clipboard instead of deleting it.
    content->MakeCurrent();
    // The slide stays in the show; a copy of it goes into the content's file.
    SlideShowContent* file = content->GetSlideFile();
    const int16_t slot = file->AllocateSlot();
    ok = slot >= 0 && slide->CopyIntoSlot(file, slot) && file->WriteTable();
    if (!ok) {
        services->SetClipboardContent(nullptr);
        ShowMessage(kStringSlideCopyFailed);
        return 0;
    }
    return 1;
}

int SlideShowModel::CanPasteSlides() const
{
    ImagingAppServices* services = GetAppServices();
    ClipboardContent* content = services != nullptr ? services->GetClipboardContent() : nullptr;
    if (content == nullptr || content->GetKind() != kClipboardSlides)
        return 0;
    auto* slides = dynamic_cast<SlideClipboardContent*>(content);
    const SlideShowContent* file = slides != nullptr ? slides->GetSlideFile() : nullptr;
    // All four sizes must agree, so a slide copied from a show with other slide or thumbnail sizes
    // cannot be pasted.
    return file != nullptr && file->GetSlideWidth() == slideWidth_ && file->GetSlideHeight() == slideHeight_ &&
                   file->GetThumbWidth() == thumbWidth_ && file->GetThumbHeight() == thumbHeight_
               ? 1
               : 0;
}

int SlideShowModel::PasteSlide(int at)
{
    if (!CanPasteSlides() || tempFile_ == nullptr)
        return 0;
    ProgressOn progress;
    // CanPasteSlides has just established that the services, the content and its file are there,
    // so none of them is tested again.
    auto* content = dynamic_cast<SlideClipboardContent*>(GetAppServices()->GetClipboardContent());
    SlideShowContent* source = content->GetSlideFile();
    // The slot is reserved before the slide is made, and each failure after this point has to give
    // it back.
    const int16_t slot = tempFile_->AllocateSlot();
    if (slot < 0)
        return 0;
    // Slot 0 is read because the clipboard file is made for a single slide. The item starts out on
    // the clipboard's file and is then copied into the reserved slot of the temporary one.
    auto* slide = new (std::nothrow) SlideItem(this, source, 0);
    if (slide == nullptr || !slide->IsValid() || !slide->CopyToContentAt(tempFile_, slot)) {
        // The clipboard keeps its slide: the failed one lets go of it.
        if (slide != nullptr)
            slide->BindToContent(nullptr, -1);
        delete slide;
        tempFile_->FreeSlot(slot);
        return 0;
    }
    CommitEdits();
    slide->SetEditKind(kSlideEditAdded);
    undoState_ = 1;
    InsertAt(slide, at);
    ++count_;
    tempFile_->WriteTable();
    modified_ = 1;
    return 1;
}

int SlideShowModel::DeleteSlide(int n)
{
    // The question comes before anything changes, so answering No, the default button, keeps the
    // pending undo. Deletion records no edit of its own: CommitEdits has set undoState_ to 0 and
    // it stays there.
    const std::string question = WithNumber(ResourceText(kStringSlideDeleteQuestion), n);
    if (AfxMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, kStringSlideDeleteQuestion) !=
        IDYES)
        return 0;
    // Pending edits go first, so that the slide looked up is not an undone
    // addition that committing would destroy.
    CommitEdits();
    SlideItem* slide = SlideAt(n);
    if (slide == nullptr)
        return 0;
    TakeOut(slide);
    delete slide;
    modified_ = 1;
    --count_;
    return 1;
}

void SlideShowModel::MoveSlide(int from, int to)
{
    // Places the slide before the one that has number `to` while the moving slide is still
    // counted. In A B C D, moving 4 to 2 gives A D B C, and moving 1 to 3 gives B A C D. A `to`
    // without a slide, such as 5 here, moves it to the end.
    CommitEdits();
    SlideItem* slide = SlideAt(from);
    if (slide == nullptr)
        return;
    current_ = slide;
    // The old number is recorded while the slide is still in its old place.
    slide->SaveEdit(kSlideEditMoved, from);
    undoState_ = 1;
    // Looked up before TakeOut, which would shift the numbers of the slides behind.
    SlideItem* target = SlideAt(to);
    if (target == slide) {
        modified_ = 1;
        return;
    }
    TakeOut(slide);
    // Set again because TakeOut clears current_ when it removes that slide.
    current_ = slide;
    if (target != nullptr) {
        slide->InsertBefore(target);
        if (target == first_)
            first_ = slide;
    } else if (last_ != nullptr) {
        slide->InsertAfter(last_);
        last_ = slide;
    } else {
        first_ = last_ = slide;
    }
    modified_ = 1;
}

void SlideShowModel::ApplySlideOptions(int n, const SlideOptionsChoice& c)
{
    // Number 0 means the whole show, with the first shown slide as the pattern: it is changed
    // first and the others then copy from it.
    SlideItem* slide = n == 0 ? FirstShown() : SlideAt(n);
    if (slide == nullptr)
        return;
    // Kept before loop_ changes, so that the record of each slide, even those saved later, holds
    // the loop setting from before the edit.
    const int32_t oldLoop = loop_;
    auto remember = [oldLoop](SlideItem* s) {
        SlideEditState state;
        state.transition = s->GetTransition();
        state.seconds = s->GetSeconds();
        state.autoAdvance = s->GetAutoAdvance();
        state.loop = oldLoop;
        return state;
    };
    const SlideEditState before = remember(slide);
    CommitEdits();
    if (c.timing)
        loop_ = c.loop;
    slide->SaveEditRecord(kSlideEditTiming, before);
    undoState_ = 1;
    if (c.timing) {
        // The seconds are taken only along with automatic advance; otherwise the slide keeps its
        // earlier value.
        if (c.autoAdvance == 1) {
            slide->SetSeconds(c.seconds);
            slide->SetAutoAdvance(1);
        } else {
            slide->SetAutoAdvance(c.autoAdvance);
        }
    }
    if (c.transitionPart)
        slide->SetTransition(c.transition);
    // Each part spreads on its own: with allTiming set and allTransitions not, the other slides
    // take the timing and keep their transitions. A part that is not being edited never spreads,
    // even for number 0.
    const int allTiming = n == 0 || (c.timing && c.allTiming);
    const int allTransitions = n == 0 || (c.transitionPart && c.allTransitions);
    if ((allTiming && c.timing) || (allTransitions && c.transitionPart)) {
        for (SlideItem* s = FirstShown(); s != nullptr; s = s->NextShown()) {
            if (s == slide)
                continue;
            // One record holds transition and timing together, so it is saved once, before either
            // is changed.
            s->SaveEditRecord(kSlideEditTiming, remember(s));
            if (allTransitions && c.transitionPart)
                s->SetTransition(slide->GetTransition());
            if (allTiming && c.timing) {
                s->SetSeconds(slide->GetSeconds());
                s->SetAutoAdvance(slide->GetAutoAdvance());
            }
        }
    }
    modified_ = 1;
}

int SlideShowModel::RunSlideOptions(int kind, int n, SlideOptionsChoice* choice)
{
    return RunSlideOptionsDialog(kind, n == 0 ? 1 : 0, transitions_, choice);
}

int SlideShowModel::SlideOptionsDialog(int n, int kind)
{
    SlideItem* slide = n == 0 ? FirstShown() : SlideAt(n);
    if (slide == nullptr || !EnsureTransitions())
        return 0;
    SlideOptionsChoice choice;
    // Kind 1 leaves out the timing, kind 2 the transition, and any other kind offers both. The
    // choice starts from the slide's present values, and a cancelled dialog changes nothing.
    choice.timing = kind != 1;
    choice.transitionPart = kind != 2;
    choice.autoAdvance = slide->GetAutoAdvance();
    choice.seconds = slide->GetSeconds();
    choice.loop = loop_;
    choice.transition = slide->GetTransition();
    choice.allTiming = choice.allTransitions = n == 0 ? 1 : 0;
    if (!RunSlideOptions(kind, n, &choice))
        return 0;
    // Noted for AddSlideFromImage, which goes round this many transitions when it gives one to a
    // new slide.
    optionsTransitionCount_ = static_cast<int16_t>(transitions_.size());
    ApplySlideOptions(n, choice);
    return 1;
}

void SlideShowModel::DrawCell(int n, int x, ImageWindowRecord* display, const RECT& rect)
{
    if (SlideItem* slide = SlideAt(n))
        slide->DrawCell(x, display, rect);
}

void SlideShowModel::PlayShow()
{
    if (count_ > 0)
        PlaySlideShowDocument(this);
}

int32_t SlideShowModel::GetProperty5Of(int n) const
{
    SlideItem* slide = SlideAt(n);
    // Without such a slide the answer is 1, not 0.
    return slide != nullptr ? slide->GetProperty5() : 1;
}

void SlideShowModel::SetProperty5Of(int n, int32_t value)
{
    if (SlideItem* slide = SlideAt(n))
        slide->SetProperty5(value);
}

// ---- Saving
// ------------------------------------------------------------------------------------

int SlideShowModel::SaveShowAs(const char* path, int replace)
{
    // Writes the shown slides in order, one slot each, into a sibling of the target. The list is
    // bound to the new file only after the rename, so a failed copy leaves the slides on the files
    // they had. Name, modified flag and untitled number are the business of SaveTo.
    if (path == nullptr || path[0] == '\0')
        return 0;
    ProgressOn progress;
    // Undone additions are destroyed first, so count_, which sets the number of slots, matches the
    // slides that get copied.
    CommitEdits();
    if (showFile_ != nullptr && replace && !PrepareSavePath(path))
        return 0;
    // The new show is written beside its place and renamed over it in one
    // step: until then the old file (and every slide's pictures in it) stay
    // as they were, whatever fails.
    vl::platform::TemporarySibling sibling;
    if (!MakeSibling(&sibling, path)) {
        ShowMessage(kStringSlideFileBad);
        return 0;
    }
    SlideShowContent* file = CreateNamedFile(count_, sibling.Path().c_str(), slideWidth_, slideHeight_, thumbWidth_,
                                             thumbHeight_);
    if (file == nullptr)
        return 0;
    auto fail = [&]() {
        file->Close(1);
        delete file;
        return 0;
    };
    int i = 0;
    for (SlideItem* s = FirstShown(); s != nullptr; s = s->NextShown(), ++i) {
        const int16_t slot = file->AllocateSlot();
        // The slot must equal the slide's place, because the loop after the rename binds the
        // slides by counting and not by asking for their slots.
        if (slot != i || !s->CopyIntoSlot(file, slot))
            return fail();
        UpdateProgress(kProgressUpdate, static_cast<int16_t>(i * 100 / std::max<int>(1, count_)));
    }
    if (!file->WriteTable())
        return fail();
    file->Close(0);
    if (!sibling.RenameTo(path))
        return fail();
    // The file object was created under the sibling's name and has to learn the new one before it
    // is opened again below without a path.
    file->SetPath(FilePath(path));
    ReleaseShowFile();
    showFile_ = file;
    i = 0;
    for (SlideItem* s = FirstShown(); s != nullptr; s = s->NextShown(), ++i)
        s->BindToContent(showFile_, static_cast<int16_t>(i));
    showFile_->Open(nullptr);
    // The slides now live in the show's file; the temporary one starts
    // afresh.
    ReleaseTempFile();
    CreateTempFile();
    return 1;
}

int SlideShowModel::SaveTo(const char* path, int replace)
{
    if (!SaveShowAs(path, replace))
        return 0;
    // The document takes its new name from here in the after-save hook.
    filePath_ = FilePath(path);
    // Runs only after a successful save, and before the modified and untitled marks are cleared.
    AfterSave();
    modified_ = 0;
    untitledNumber_ = 0;
    UntitledFlag = 0;
    return 1;
}

int SlideShowModel::Save()
{
    const char* own = filePath_.GetPath();
    if (untitledNumber_ != 0 || own == nullptr || own[0] == '\0')
        return SaveAsDialog();
    // A copy, because SaveTo assigns filePath_ while its path argument is still in use.
    const std::string path = own;
    if (SaveTo(path.c_str(), 1))
        return 1;
    // The show becomes untitled again, so the next Save asks for a path instead of trying the one
    // that failed.
    untitledNumber_ = g_nextUntitled++;
    UntitledFlag = 1;
    ShowMessage(kStringSlideSaveFailed, MB_ICONEXCLAMATION);
    return 0;
}

int SlideShowModel::SaveAsDialog()
{
    std::string path;
    // A cancelled dialog returns 0 without a message, as nothing has gone wrong.
    if (!AskSavePath(&path) || path.empty())
        return 0;
    const char* own = filePath_.GetPath();
    // Names that differ only in case count as the show's own file. The flag decides whether
    // SaveShowAs calls PrepareSavePath; the new file is renamed over the target either way.
    const int replace = own != nullptr && ::strcasecmp(own, path.c_str()) == 0 ? 1 : 0;
    if (SaveTo(path.c_str(), replace))
        return 1;
    ShowMessage(kStringSlideSaveFailed, MB_ICONEXCLAMATION);
    return 0;
}
