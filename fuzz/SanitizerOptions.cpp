// The address sanitizer's defaults for the libFuzzer programs. Its quarantine
// of freed memory is 16 MiB instead of 256: with the larger one, every input
// took fresh pages for its tiles and buffers (page faults and zeroing cost
// more than the reading), while 16 MiB still holds all that one input frees.
// ASAN_OPTIONS given at the command line override these.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
