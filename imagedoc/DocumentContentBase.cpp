/*
 * Neutral defaults for a document content: making, opening and the modified query answer 0,
 * closing answers 1, and the setters without a field do nothing. Just the name and the path are
 * stored, so a derived content overrides the rest as it needs.
 */
#include "imagedoc/DocumentContentBase.h"

int DocumentContentBase::OnNewDocument() { return 0; }
void DocumentContentBase::ReservedA(int32_t) {}
int DocumentContentBase::OnOpenDocument(const FilePath&) { return 0; }
void DocumentContentBase::ReservedB() {}
// By the codes of this call 0 means save, so a content without an override puts no question.
int DocumentContentBase::AskToSave() { return 0; }
void DocumentContentBase::SetModified(int) {}
int DocumentContentBase::IsModified() { return 0; }
int DocumentContentBase::CanClose() { return 1; }
DynString DocumentContentBase::GetName() { return name_; }
void DocumentContentBase::SetName(const char* text) { name_ = DynString(text); }
void DocumentContentBase::SetName(const DynString& name) { name_ = name; }
MediaFile* DocumentContentBase::GetMediaEntry() { return nullptr; }
int DocumentContentBase::ReservedC() { return 0; }
void DocumentContentBase::SetFilePath(const FilePath& path) { filePath_ = path; }
int DocumentContentBase::ReservedD() { return 0; }
