// Moving and copying the file behind a contact-sheet entry so that the
// destination is replaced in one step: it names either the old file or the
// complete new one, never a half-written or a missing file.
#pragma once

// Moves the file: a rename on the same file system; across file systems a
// copy to a temporary name beside the destination, flushed, renamed over
// it, and only then the source removed. 1 when moved; on failure the
// source and any old destination stay as they were.
int MoveEntryFile(const char* source, const char* destination);
// The copying way of MoveEntryFile, which it takes across file systems.
int MoveEntryFileByCopy(const char* source, const char* destination);
// Copies the file over the destination the same way (a temporary copy
// beside it renamed over it). A copy keeps the source's permission bits
// and its access and modification times. Copying a file onto itself is refused. 1
// when copied.
int CopyEntryFile(const char* source, const char* destination);
// Renames the file within the file system; an existing destination is
// never replaced. 1 when renamed.
int RenameEntryFile(const char* source, const char* destination);
// Deletes the companion thumbnail file of the picture at the path, when
// there is one. A companion names its picture only by name, so once that
// name is given up or taken by another file (rename, move, replace,
// delete) the companion would be taken for the wrong picture.
void DropCompanionThumbnail(const char* path);
