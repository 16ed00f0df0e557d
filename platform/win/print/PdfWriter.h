// A small PDF writer for print jobs: every page is one RGB image, compressed
// with Flate, filling a page of the raster's size at its resolution (in
// points). Pages are written to the file as they come, so a job holds one
// page raster at a time, whatever its length.
#pragma once

#include "platform/win/Surface.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vl::platform::print {

class PdfWriter {
public:
    PdfWriter() = default;
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Starts the file; false when it cannot be made.
    bool Open(const std::string& path);
    // Appends a page from a 24-bit surface (B, G, R pixels). `keepGoing` is
    // asked every few rows; when it answers false the page is left unfinished
    // and false is answered. False too when the file cannot be written.
    bool AddPage(const Surface& page, int dpiX, int dpiY, const std::function<bool()>& keepGoing = {});
    // Ends the file (page tree, cross references, trailer) and closes it.
    bool Finish();
    // Closes the file without ending it.
    void Close();
    int Pages() const { return static_cast<int>(pageObjects_.size()); }

    // The Flate level of the page images (1 fastest .. 9 smallest).
    static constexpr int kLevel = 1;

private:
    bool Put(const std::string& text);
    bool PutBytes(const void* bytes, size_t size);
    int NewObject(); // reserves a number
    bool BeginObject(int number);

    FILE* file_ = nullptr;
    long long written_ = 0;
    bool failed_ = false;
    std::vector<long long> offsets_{0}; // by object number; 0 unused
    std::vector<int> pageObjects_;
    int pagesObject_ = 0;
};

} // namespace vl::platform::print
