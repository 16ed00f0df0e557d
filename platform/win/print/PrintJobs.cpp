// Print jobs on printer DCs: pages drawn on a 24-bit raster, encoded into a
// PDF spool file page by page, and sent to CUPS or written to a file when
// the document ends. PASSTHROUGH escapes turn a job into a PostScript job of
// the bytes passed.
#include "platform/win/print/PrintJobs.h"

#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/Printing.h"
#include "platform/win/ReplacingFile.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/print/Cups.h"
#include "platform/win/print/PdfWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vl::platform::print {

namespace {

// StartDoc leads from Idle to Document, StartPage to Page, EndPage back to Document, and Discard
// to Idle from anywhere. The calls check the state first, so one out of order answers SP_ERROR and
// changes nothing.
enum class State { Idle, Document, Page };

// One per printer DC, kept across documents: the printer, geometry and abort procedure stay, while
// StartDoc and Discard reset the rest. A non-empty `postScript` is also the mark of a PostScript
// job.
struct Job {
    HDC dc = nullptr;
    PrinterDevice printer;
    PageGeometry geometry;
    State state = State::Idle;
    ABORTPROC abort = nullptr;
    bool cancelled = false;
    bool failed = false;
    int id = 0;
    std::string title;
    std::string output;      // the file the job goes to; empty: the queue
    std::string spool;       // the PDF being written
    std::unique_ptr<PdfWriter> pdf;
    std::string postScript;  // the PostScript spool, once PASSTHROUGH ran
    FILE* postScriptFile = nullptr;
    HBITMAP page = nullptr;
    HGDIOBJ previous = nullptr;
};

std::map<HDC, std::unique_ptr<Job>>& Jobs()
{
    static std::map<HDC, std::unique_ptr<Job>> jobs;
    return jobs;
}

// Not owned: whoever sets a recorder must keep it alive until it is replaced or set to null, which
// turns recording off.
PrintRecorder*& Recorder()
{
    static PrintRecorder* recorder = nullptr;
    return recorder;
}

void Record(const std::string& call)
{
    if (Recorder() != nullptr)
        Recorder()->Call(call);
}

Job* JobOf(HDC dc)
{
    auto it = Jobs().find(dc);
    return it == Jobs().end() ? nullptr : it->second.get();
}

// Starts at 1 because StartDoc's callers tell success by a positive answer. These ids are the
// program's own, not those of CUPS.
int g_nextJobId = 1;

// A new empty file in the cache folder for a spool; empty on failure.
std::string MakeSpool(const char* suffix)
{
    std::string folder = CacheFolder();
    MakeFolders(folder);
    std::string name = folder + "vlprint-XXXXXX" + suffix;
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkstemps writes the chosen name over the X's, hence the writable copy, and needs the suffix
    // length (4 for ".pdf") to find them. The file now exists, so the name stays taken after the
    // close until the writer opens it.
    int fd = mkstemps(buffer.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0)
        return std::string();
    close(fd);
    return buffer.data();
}

void RemoveFile(const std::string& path)
{
    if (!path.empty())
        std::remove(path.c_str());
}

// Puts the page raster away (selecting back what the DC held).
void DropPage(Job& job)
{
    // With no page open this does nothing, so EndPage and a later Discard may both call it.
    if (job.page == nullptr)
        return;
    // The raster must leave the DC first: a bitmap still selected cannot be deleted.
    SelectObject(job.dc, job.previous);
    DeleteObject(job.page);
    job.page = nullptr;
    job.previous = nullptr;
}

// Ends the job without sending anything.
void Discard(Job& job)
{
    // Also the last step of a successful EndDoc, where a spool already moved away is simply not
    // found. `cancelled` is left alone, as EndDoc reads it afterwards; `abort` stays for the next
    // document.
    DropPage(job);
    if (job.pdf != nullptr)
        job.pdf->Close();
    job.pdf.reset();
    if (job.postScriptFile != nullptr)
        std::fclose(job.postScriptFile);
    job.postScriptFile = nullptr;
    RemoveFile(job.spool);
    RemoveFile(job.postScript);
    job.spool.clear();
    job.postScript.clear();
    job.state = State::Idle;
}

// False once the job is cancelled: by the abort procedure answering FALSE
// now or before.
bool KeepGoing(Job& job)
{
    // Cancelling is final for the document: the procedure is not asked again, and StartDoc alone
    // clears the flag.
    if (job.cancelled)
        return false;
    if (job.abort != nullptr && !job.abort(job.dc, 0)) {
        job.cancelled = true;
        Record("Cancelled");
    }
    return !job.cancelled;
}

// The file name the file printer suggests: the document's name without
// characters a file name cannot hold, with ".pdf".
std::string SuggestedName(const std::string& title)
{
    std::string name;
    for (char c : title)
        name += (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
                 c == '|' || static_cast<unsigned char>(c) < 32)
                    ? '_'
                    : c;
    // The last extension is replaced: "a/b.txt" gives "a_b.pdf". A leading dot is no extension, so
    // ".notes" gives ".notes.pdf".
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    if (name.empty())
        name = "Untitled";
    return name + ".pdf";
}

// Asks where the file printer writes; empty on Cancel.
std::string AskOutputName(const std::string& title)
{
    char file[MAX_PATH] = {};
    // The buffer goes both ways: it offers the suggested name, cut to fit, and receives the chosen
    // path.
    std::snprintf(file, sizeof file, "%s", SuggestedName(title).c_str());
    char folder[MAX_PATH] = {};
    GetCurrentDirectory(sizeof folder, folder);
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    // Pairs of label and pattern, each ended by a NUL; the literal's own terminator adds the
    // second NUL that ends the list.
    ofn.lpstrFilter = "PDF Files (*.pdf)\0*.pdf\0All Files (*.*)\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = "Print to File";
    ofn.lpstrDefExt = "pdf";
    // The overwrite question is asked here, since MoveJobFile later replaces the file without
    // asking. OFN_NOCHANGEDIR keeps browsing from moving the program's current directory.
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileName(&ofn))
        return std::string();
    return file;
}

} // namespace

// Moves a finished spool file to where the job is written. The file gets
// the permissions of the one it replaces, or those of any new file the
// program makes, rather than the spool's private ones. A file on another
// file system is written as a save is: the old file stays whole until the
// new one is complete, and a disk that fills up midway leaves no file cut
// short under the user's name.
bool MoveJobFile(const std::string& from, const std::string& to)
{
    // The mode is set before the rename, which carries it along, so the file never appears under
    // its final name with the spool's mode. Replacing a 0640 file gives 0640 again.
    struct stat old {};
    ::chmod(from.c_str(), ::stat(to.c_str(), &old) == 0 ? (old.st_mode & 0777) : NewFileMode());
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // Only a move across file systems is worth a copy; any other error would stand in its way as
    // well. errno is read before another call can change it.
    if (errno != EXDEV)
        return false;
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    ReplacingFile file;
    bool written = file.Begin(to);
    std::vector<char> buffer(size_t{1} << 16);
    // Leaves with `written` true only at the end of the input; a read error or a failed write
    // makes it false, and an interrupted read is tried again.
    while (written) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            written = got == 0;
            break;
        }
        written = file.WriteAll(buffer.data(), static_cast<size_t>(got));
    }
    ::close(source);
    // The source goes only after the commit. On failure it stays, and EndDoc's Discard removes it.
    if (!written || !file.Commit()) {
        file.Abandon();
        return false;
    }
    RemoveFile(from);
    return true;
}

namespace {

// Runs as the DC deletion hook. Discard may select the old bitmap back into the DC, so the hook
// has to come while the DC still exists. The Job is destroyed here, and pointers from JobOf end
// with it.
void ForgetDc(HDC dc)
{
    auto it = Jobs().find(dc);
    if (it == Jobs().end())
        return;
    if (it->second->state != State::Idle) {
        Record("AbortDoc");
        Discard(*it->second);
    }
    Jobs().erase(it);
}

// Between the drawing calls of a page, the abort procedure is asked.
void AskBetweenDrawing(HDC dc)
{
    // The hook fires for DCs without a job too, and those are passed over. The answer is dropped
    // on purpose: a FALSE sets `cancelled`, the drawing call goes on, and EndPage or EndDoc acts
    // on it.
    Job* job = JobOf(dc);
    if (job != nullptr && job->state == State::Page)
        KeepGoing(*job);
}

} // namespace

void AttachJob(HDC dc, const PrinterDevice& printer, const PageGeometry& geometry)
{
    // The static's initializer installs both hooks once, with the first printer DC.
    static const bool hooked = [] {
        SetDcDeletionHook(ForgetDc);
        gdi::SetDibDrawingHook(AskBetweenDrawing);
        return true;
    }();
    (void)hooked;
    auto job = std::make_unique<Job>();
    job->dc = dc;
    job->printer = printer;
    job->geometry = geometry;
    Jobs()[dc] = std::move(job);
}

} // namespace vl::platform::print

using namespace vl::platform;
using namespace vl::platform::print;

namespace vl::platform {

void SetPrintRecorder(PrintRecorder* recorder) { Recorder() = recorder; }

} // namespace vl::platform

int StartDoc(HDC dc, const DOCINFO* info)
{
    Job* job = JobOf(dc);
    if (job == nullptr || info == nullptr || job->state != State::Idle)
        return SP_ERROR;
    job->title = info->lpszDocName != nullptr && info->lpszDocName[0] != '\0' ? info->lpszDocName : "Untitled";
    job->cancelled = false;
    job->failed = false;
    job->output.clear();
    if (info->lpszOutput != nullptr && info->lpszOutput[0] != '\0') {
        // A file named by the caller wins over the queue. It is made absolute now, so a change of
        // directory before EndDoc does not move the output.
        job->output = AbsolutePath(info->lpszOutput);
        if (job->output.empty())
            return SP_ERROR;
    } else if (job->printer.queue.empty()) {
        // The file printer asks where the file goes.
        job->output = AskOutputName(job->title);
        if (job->output.empty()) {
            Record("StartDoc cancelled");
            return SP_USERABORT;
        }
    }
    // Made after the question, so Cancel leaves no spool behind.
    job->spool = MakeSpool(".pdf");
    job->pdf = std::make_unique<PdfWriter>();
    if (job->spool.empty() || !job->pdf->Open(job->spool)) {
        Discard(*job);
        return SP_OUTOFDISK;
    }
    // Set only when the spool is open: after any failure above the job is still Idle and StartDoc
    // can be tried again.
    job->state = State::Document;
    job->id = g_nextJobId++;
    Record("StartDoc " + job->title);
    return job->id;
}

int StartPage(HDC dc)
{
    Job* job = JobOf(dc);
    if (job == nullptr || job->state != State::Document)
        return SP_ERROR;
    if (!KeepGoing(*job))
        return SP_APPABORT;
    const PageGeometry& g = job->geometry;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = g.widthPx;
    // A negative height makes the DIB top-down, its first row the top of the page.
    bi.bmiHeader.biHeight = -g.heightPx;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP page = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (page == nullptr || bits == nullptr) {
        if (page != nullptr)
            DeleteObject(page);
        // Remembered so that EndDoc discards the document rather than print it with a page
        // missing.
        job->failed = true;
        return SP_OUTOFMEMORY;
    }
    // Paper starts white. DIB rows are padded to four bytes (2550 pixels take 7652, not 7650), so
    // the fill goes by stride.
    std::memset(bits, 0xFF, static_cast<size_t>(Surface::StrideFor(g.widthPx, 24)) * static_cast<size_t>(g.heightPx));
    job->previous = SelectObject(dc, page);
    job->page = page;
    job->state = State::Page;
    Record("StartPage");
    return 1;
}

int EndPage(HDC dc)
{
    Job* job = JobOf(dc);
    if (job == nullptr || job->state != State::Page)
        return SP_ERROR;
    // The recorder sees the raster before it is encoded, and sees it in PostScript jobs too.
    const Surface* page = SurfaceOfDC(dc);
    if (page != nullptr && Recorder() != nullptr)
        Recorder()->Page(*page, job->geometry.dpiX, job->geometry.dpiY);
    int result = 1;
    // A PostScript job is the bytes passed; its rasters are not printed.
    if (job->postScript.empty() && page != nullptr && job->pdf != nullptr) {
        if (!job->pdf->AddPage(*page, job->geometry.dpiX, job->geometry.dpiY, [job] { return KeepGoing(*job); })) {
            // AddPage answers false both for a cancel and for a write error; the flag tells which.
            if (job->cancelled) {
                result = SP_APPABORT;
            } else {
                job->failed = true;
                result = SP_OUTOFDISK;
            }
        }
    }
    // The raster goes and the state returns to Document even after a failure, so the caller still
    // has to end or abort the document.
    DropPage(*job);
    job->state = State::Document;
    Record("EndPage");
    return result;
}

int EndDoc(HDC dc)
{
    Job* job = JobOf(dc);
    if (job == nullptr || job->state == State::Idle)
        return SP_ERROR;
    // A page left open is ended first, so its drawing is not lost.
    if (job->state == State::Page && EndPage(dc) < 0) {
        Record("AbortDoc");
        Discard(*job);
        return job->cancelled ? SP_APPABORT : SP_ERROR;
    }
    // One failed page discards the whole document; nothing is sent in part. Otherwise the abort
    // procedure gets a last say before the job goes out.
    if (job->failed || !KeepGoing(*job)) {
        Record("AbortDoc");
        Discard(*job);
        return job->cancelled ? SP_APPABORT : SP_ERROR;
    }
    // Once bytes were passed through, they are the job, and pages already in the PDF are dropped
    // with its spool.
    bool postScript = !job->postScript.empty();
    std::string file = postScript ? job->postScript : job->spool;
    bool finished;
    if (postScript) {
        finished = job->postScriptFile != nullptr && std::fflush(job->postScriptFile) == 0;
        // The handle is not null here: a spool that failed to open set `failed`, which returned
        // above. Closing can still bring out a late write error.
        if (std::fclose(job->postScriptFile) != 0)
            finished = false;
        job->postScriptFile = nullptr;
    } else {
        // Finish also closes the PDF, which must be complete on disk before it is moved or sent.
        finished = job->pdf != nullptr && job->pdf->Finish();
    }
    // Such a job succeeds with its id, but sends nothing and leaves the chosen output file
    // untouched.
    bool empty = !postScript && job->pdf != nullptr && job->pdf->Pages() == 0;
    int result = job->id;
    if (!finished) {
        result = SP_OUTOFDISK;
    } else if (empty) {
        // Nothing was drawn: there is nothing to print.
    } else if (!job->output.empty()) {
        if (MoveJobFile(file, job->output))
            Record("Written " + job->output);
        else
            result = SP_ERROR;
    } else {
        std::string error;
        // Copies and collation are left to CUPS; the spool holds each page once.
        int copies = job->geometry.copies;
        if (SendFile(job->printer.queue, file, job->title, postScript ? "application/postscript" : "application/pdf",
                     copies, job->geometry.collate, job->geometry.landscape, job->geometry.media, &error) > 0)
            Record("Sent " + job->printer.queue);
        else
            result = SP_ERROR;
    }
    Record("EndDoc");
    // Deletes the spool at once, so SendFile must be done with the file when it returns.
    Discard(*job);
    return result;
}

int AbortDoc(HDC dc)
{
    Job* job = JobOf(dc);
    if (job == nullptr)
        return SP_ERROR;
    // Aborting with no document open is no error.
    if (job->state != State::Idle) {
        Record("AbortDoc");
        Discard(*job);
    }
    return 1;
}

int SetAbortProc(HDC dc, ABORTPROC proc)
{
    Job* job = JobOf(dc);
    if (job == nullptr)
        return SP_ERROR;
    // Stays for later documents on this DC; null removes it.
    job->abort = proc;
    return 1;
}

namespace {

int PassThrough(Job& job, int countIn, LPCSTR in)
{
    if (job.state == State::Idle || in == nullptr || countIn < 2)
        return SP_ERROR;
    if (job.cancelled)
        return SP_APPABORT;
    // A 16-bit count, then the bytes; the count never reaches past the input.
    size_t count = static_cast<unsigned char>(in[0]) | (static_cast<size_t>(static_cast<unsigned char>(in[1])) << 8);
    // Bytes 0x2C 0x01 mean 300, which needs a `countIn` of at least 302; a larger count is refused
    // whole, not cut.
    if (count > static_cast<size_t>(countIn) - 2)
        return SP_ERROR;
    // The first call makes the spool and so turns the job to PostScript for good, even with a
    // count of 0.
    if (job.postScript.empty()) {
        job.postScript = MakeSpool(".ps");
        job.postScriptFile = job.postScript.empty() ? nullptr : std::fopen(job.postScript.c_str(), "wb");
        if (job.postScriptFile == nullptr) {
            job.failed = true;
            return SP_OUTOFDISK;
        }
    }
    if (count != 0 && std::fwrite(in + 2, 1, count, job.postScriptFile) != count) {
        job.failed = true;
        return SP_OUTOFDISK;
    }
    Record("Passthrough " + std::to_string(count));
    return static_cast<int>(count);
}

} // namespace

int Escape(HDC dc, int escape, int countIn, LPCSTR in, LPVOID out)
{
    Job* job = JobOf(dc);
    // Answered before the job check, and 0 for a DC without a job. The number is copied out
    // because `in` need not be aligned for an int.
    if (escape == QUERYESCSUPPORT) {
        if (job == nullptr || in == nullptr || countIn < static_cast<int>(sizeof(int)))
            return 0;
        int asked = 0;
        std::memcpy(&asked, in, sizeof asked);
        for (int known : {QUERYESCSUPPORT, ABORTDOC, NEXTBAND, SETABORTPROC, STARTDOC, ENDDOC, GETPHYSPAGESIZE,
                          GETPRINTINGOFFSET, PASSTHROUGH})
            if (asked == known)
                return 1;
        return 0;
    }
    if (job == nullptr)
        return 0;
    switch (escape) {
    case STARTDOC: {
        std::string name;
        // The name may lack a terminator, so it is read up to `countIn` at most.
        if (in != nullptr && countIn > 0)
            name.assign(in, strnlen(in, static_cast<size_t>(countIn)));
        DOCINFO info{};
        info.cbSize = sizeof info;
        info.lpszDocName = name.c_str();
        return StartDoc(dc, &info);
    }
    // The whole page is a single band. The first call starts a page and gives its full rectangle,
    // say 0, 0, 2550, 3300; the next ends it and gives an empty one, which tells the caller's band
    // loop to stop. STARTDOC must come before.
    case NEXTBAND: {
        auto* band = static_cast<RECT*>(out);
        if (band == nullptr)
            return SP_ERROR;
        if (job->state == State::Page) {
            *band = RECT{0, 0, 0, 0};
            return EndPage(dc);
        }
        int started = StartPage(dc);
        *band = started > 0 ? RECT{0, 0, job->geometry.widthPx, job->geometry.heightPx} : RECT{0, 0, 0, 0};
        return started;
    }
    case PASSTHROUGH: return PassThrough(*job, countIn, in);
    // The procedure's address travels in the input pointer itself, not in memory it points to.
    case SETABORTPROC: return SetAbortProc(dc, reinterpret_cast<ABORTPROC>(const_cast<char*>(in)));
    case ENDDOC: return EndDoc(dc);
    case ABORTDOC: return AbortDoc(dc);
    case GETPHYSPAGESIZE:
        if (out == nullptr)
            return SP_ERROR;
        *static_cast<POINT*>(out) = POINT{job->geometry.widthPx, job->geometry.heightPx};
        return 1;
    // The raster covers the whole sheet, so the printable area starts at its corner.
    case GETPRINTINGOFFSET:
        if (out == nullptr)
            return SP_ERROR;
        *static_cast<POINT*>(out) = POINT{0, 0};
        return 1;
    default: return 0;
    }
}
