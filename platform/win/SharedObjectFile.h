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

} // namespace vl::platform
