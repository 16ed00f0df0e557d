// A look at a shared object's file before it is handed to dlopen. dlopen
// maps the object's segments straight from the file; a segment that reaches
// past the end of a cut file (a broken copy, a full disk during an update)
// maps pages with nothing behind them, and the first touch kills the process
// with SIGBUS inside the loader. So the ELF header and every segment's place
// in the file are checked against the file's size first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl::platform {

// True when `head` (the first bytes of a file of `fileSize` bytes) starts an
// ELF shared object of this machine's word size and byte order whose program
// headers lie in `head` and whose segments all lie inside the file.
bool SharedObjectFitsFile(const uint8_t* head, size_t headSize, uint64_t fileSize);

// The same for the file at `path`; false when it cannot be read.
bool SharedObjectFileIsWhole(const std::string& path);

// Finds the object `symbol` among the dynamic symbols of a whole shared
// object's bytes (its section table's dynamic symbol table and that table's
// names) and the place of its bytes in the file, through the loadable
// segment that holds its address. Runs nothing of the object. False unless
// the file fits (SharedObjectFitsFile) and every table, name and the
// symbol's bytes lie inside it.
bool FindSharedObjectExport(const uint8_t* file, size_t fileSize, const char* symbol, const uint8_t** data,
                            size_t* size);

} // namespace vl::platform
