/*
 * Ties each spill file index to one path, built once in the constructor, and turns HFILE_ERROR
 * from the Windows file calls into the interface's own failure values. Open and Delete take the
 * index; transfers take the handle Open gave and run at the position Seek or the previous transfer
 * left.
 */
#include "imaging/tmm/TmmSpillFiles.h"

#include "imaging/tmm/SpillFolders.h"
#include "platform/win/Files.h"

bool TmmSpillFiles::Extend(HFILE file, int64_t length)
{
    const uint8_t zero = 0;
    // A length of 4096 seeks to 4095 and writes one byte; zero or less answers false with the file
    // untouched.
    return length > 0 && Seek(file, length - 1) >= 0 && Write(file, &zero, 1) == 1;
}

TmmFolderSpillFiles::TmmFolderSpillFiles(const std::string* folders, const uint32_t* reserveKB, int count,
                                         const std::string& fileName)
{
    // The arrays hold four folders, so a count of 6 keeps the first four.
    count_ = count < 0 ? 0 : (count > 4 ? 4 : count);
    for (int i = 0; i < count_; ++i) {
        folders_[i] = folders[i];
        reserveKB_[i] = reserveKB ? reserveKB[i] : 0;
        paths_[i] = MakeSpillFilePath(folders_[i], fileName);
    }
}

HFILE TmmFolderSpillFiles::Open(int index)
{
    if (index < 0 || index >= count_)
        return HFILE_ERROR;
    return CreateSpillFile(paths_[index]);
}

int64_t TmmFolderSpillFiles::Seek(HFILE file, int64_t offset)
{
    if (offset < 0)
        return -1;
    return SeekFile64(file, offset, FILE_BEGIN);
}

uint32_t TmmFolderSpillFiles::Read(HFILE file, void* buffer, uint32_t bytes)
{
    UINT got = _lread(file, buffer, bytes);
    // As a UINT, HFILE_ERROR would pass for 4294967295 bytes read.
    return got == static_cast<UINT>(HFILE_ERROR) ? 0 : got;
}

uint32_t TmmFolderSpillFiles::Write(HFILE file, const void* buffer, uint32_t bytes)
{
    UINT put = _lwrite(file, static_cast<LPCSTR>(buffer), bytes);
    return put == static_cast<UINT>(HFILE_ERROR) ? 0 : put;
}

bool TmmFolderSpillFiles::Extend(HFILE file, int64_t length) { return TakeSpillFileSpace(file, length); }

int TmmFolderSpillFiles::Close(HFILE file) { return _lclose(file) == HFILE_ERROR ? -1 : 0; }

void TmmFolderSpillFiles::Delete(int index)
{
    if (index >= 0 && index < count_)
        DeleteUnheldSpillFile(paths_[index]);
}

uint32_t TmmFolderSpillFiles::FreeKB(int index)
{
    if (index < 0 || index >= count_)
        return 0;
    return SpillFolderFreeKB(folders_[index], reserveKB_[index]);
}
