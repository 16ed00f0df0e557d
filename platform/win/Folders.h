// Where the program keeps its files on this system: the configuration folder
// (registry file and INI files), the cache folder (spill and temporary files),
// the data folder (downloads, catalogs) and the program folder (read-only data
// shipped beside the executable). Every folder name ends with '/'.
#pragma once

#include <string>

namespace vl::platform {

// $VELLUNA_HOME when set, else $XDG_CONFIG_HOME/lumivane/velluna/
// (XDG_CONFIG_HOME defaults to ~/.config). Created on first use.
std::string ConfigFolder();

// Spill and temporary files: $VELLUNA_HOME/cache/ when VELLUNA_HOME is set,
// else $XDG_CACHE_HOME/velluna/ (default ~/.cache). Created on first use.
std::string CacheFolder();

// Downloads and catalogs: $VELLUNA_HOME/data/ when VELLUNA_HOME is set, else
// $XDG_DATA_HOME/velluna/ (default ~/.local/share). Created on first use.
std::string DataFolder();

// $TMPDIR, else /tmp/.
std::string TempFolder();

// The folder of the running executable, from /proc/self/exe.
std::string ProgramFolder();

// Creates the folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& folder);

} // namespace vl::platform
