// The folder chooser of the open dialogs: the user picks a folder, and the
// caller gets it back in its path buffer followed by the name pattern it
// asked with.
#pragma once

#include <cstdint>

// Answers of BrowseForFolder.
constexpr int16_t kFolderChooserCancelled = 0;
constexpr int16_t kFolderChosen = 1;

// `path` is a 260-character buffer holding the folder to start in followed
// by a name pattern ("/photos/*.*"; a text without a separator is a pattern
// alone, started in the working folder). On OK it holds the chosen folder,
// a '/' and the same pattern ("*.*" when none was given) and 1 is answered;
// 0 when cancelled (the buffer is left alone). The mode selects the
// chooser's variant for the callers that have one; the plain chooser answers
// every mode the same way.
int16_t BrowseForFolder(char* path, int16_t mode);

// The template of the next chooser ("CollectionNew" for the new-collection
// variant); null for the plain one. Kept for the next call only.
void SetBrowseTemplateName(const char* name);
