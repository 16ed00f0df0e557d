// The description and the sound annotation of a catalog.
#include "catalog/CatalogFile.h"

#include <vector>

#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Memory.h"
#include "platform/win/Sound.h"

namespace {

// One set of calls shared by all catalogs; each pointer is tested before it is used.
CatalogSoundCalls g_soundCalls;

} // namespace

// ---- Description and sound ---------------------------------------------------------------

void CatalogFile::GetDescription(DynString& out) { out = DynString(header_.description); }

void CatalogFile::SetDescription(const DynString& text)
{
    const CatalogHeader before = header_;
    CopyCatalogText(header_.description, sizeof header_.description, text.Text());
    // Without a loaded, valid catalog the new text is kept in memory only.
    if (loaded_ == Loaded::No || !valid_)
        return;
    const bool wasOpen = open_;
    if (!EnsureOpen())
        return;
    bool written = false;
    {
        // The change ends with this block, before the file may be closed below. It is committed
        // only when both steps succeeded, and the header is not written if CutTail fails.
        Change change(*this);
        written = CutTail() && WriteCatalogHeader();
        if (written)
            change.Commit();
    }
    // The description stays what the file holds.
    if (!written)
        header_ = before;
    if (!wasOpen)
        CloseCatalog(0);
}

// Also answers 0 when the machine has no wave output device, even if the file holds a sound.
int CatalogFile::HasSoundAnnotation()
{
    return waveOutGetNumDevs() != 0 && HasSoundArea() && header_.soundLength != 0 ? 1 : 0;
}

bool CatalogFile::ReadSoundAnnotation(std::vector<uint8_t>* bytes)
{
    const bool wasOpen = open_;
    if (!OpenForReading())
        return false;
    // A failed read leaves the vector at this size, so its contents count only when the answer is
    // true.
    bytes->resize(static_cast<size_t>(header_.soundLength));
    const bool read = ReadAt(kCatalogSoundAreaOffset, bytes->data(), header_.soundLength);
    if (!wasOpen)
        CloseCatalog(0);
    return read;
}

int CatalogFile::PlaySoundAnnotation()
{
    if (!HasSoundAnnotation() || loaded_ == Loaded::No)
        return 0;
    // A movable block is only a handle; GlobalLock gives the address, and both steps can fail.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(header_.soundLength));
    auto* bytes = block != nullptr ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (bytes == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return 0;
    }
    const bool wasOpen = open_;
    bool read = OpenForReading() && ReadAt(kCatalogSoundAreaOffset, bytes, header_.soundLength);
    // Closed before playing, so a file opened just for this is not held while the sound runs.
    if (!wasOpen)
        CloseCatalog(0);
    if (read && g_soundCalls.playWave != nullptr)
        g_soundCalls.playWave(bytes, static_cast<size_t>(header_.soundLength));
    // The block is freed as soon as playWave returns, so that call must have finished with the
    // bytes or copied them.
    GlobalUnlock(block);
    GlobalFree(block);
    // 1 means there was a sound to play and memory for it; a failed read gives 1 too.
    return 1;
}

bool CatalogFile::WriteSoundAnnotation(const uint8_t* bytes, int32_t length)
{
    // Length 0 is accepted and leaves the catalog without an annotation, since HasSoundAnnotation
    // tests for a length other than 0.
    if (!HasSoundArea() || length < 0 || length > kCatalogSoundLimit || loaded_ == Loaded::No)
        return false;
    const bool wasOpen = open_;
    if (!EnsureOpen())
        return false;
    bool written = false;
    {
        Change change(*this);
        header_.soundLength = length;
        // The length goes with the bytes at once, so the two never differ.
        written = CutTail() && WriteAt(kCatalogSoundAreaOffset, bytes, length) && WriteCatalogHeader();
        if (written)
            change.Commit();
    }
    if (!wasOpen)
        CloseCatalog(0);
    return written;
}

int CatalogFile::LoadSoundAnnotation()
{
    if (waveOutGetNumDevs() == 0 || !HasSoundArea() || loaded_ == Loaded::No || !valid_)
        return 0;
    std::string recorded;
    // Without a recording call this counts as a cancelled dialog.
    const int answer = g_soundCalls.recordAnnotation != nullptr ? g_soundCalls.recordAnnotation(&recorded) : IDCANCEL;
    if (answer != IDOK)
        return 1;
    CFileStream file;
    file.SetPath(FilePath(recorded.c_str()));
    if (file.Open(kEntryOpenRead)) {
        const LONG length = file.GetEndPosition();
        if (length >= 0 && length <= kCatalogSoundLimit) {
            std::vector<uint8_t> bytes(static_cast<size_t>(length));
            // An empty recording skips the read, because an empty vector may have no address to
            // read into.
            if (file.SeekToStart() == 0 &&
                (length == 0 || file.Read(bytes.data(), static_cast<UINT>(length)) == static_cast<UINT>(length)))
                WriteSoundAnnotation(bytes.data(), static_cast<int32_t>(length));
        } else {
            AfxMessageBox(kCatalogSoundTooLongMessage, MB_OK);
        }
        file.Close();
    }
    // The recording is a temporary file: it is removed once closed, whether or not it was stored.
    file.RemoveFile();
    return 1;
}

// The set is copied, so the caller's struct need not outlive the call. Null puts the default set
// back.
void SetCatalogSoundCalls(const CatalogSoundCalls* calls)
{
    g_soundCalls = calls != nullptr ? *calls : CatalogSoundCalls{};
}
