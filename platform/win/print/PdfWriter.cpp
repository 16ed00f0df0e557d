/*
 * Writes a PDF strictly front to back, with no seeking. Objects get their numbers first and their
 * byte offsets when they are begun; the offsets come from one running total of bytes written and
 * become the cross-reference table at the end. Opening a file resets that state, each page then
 * adds its own objects and its compressed image, and finishing writes the page tree and the
 * catalog, which must wait until the pages are known. A failed write sticks: later writes are
 * refused until another file is opened.
 */
#include "platform/win/print/PdfWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>

namespace vl::platform::print {

namespace {

// Points of a length in pixels at a resolution, as PDF numbers.
std::string Points(int pixels, int dpi)
{
    char text[32];
    // A PDF point is 1/72 inch: 2550 pixels at 300 dpi are 612 points, 2480 are 595.2. Without a
    // resolution a pixel counts as a point.
    double points = dpi > 0 ? pixels * 72.0 / dpi : pixels;
    std::snprintf(text, sizeof text, "%.4f", points);
    // Trailing zeros and a bare point go.
    std::string s = text;
    // Four decimals are printed, so the stripping stops at the point and zeros of the whole part
    // stay: "600.0000" becomes "600.", then "600".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

} // namespace

PdfWriter::~PdfWriter() { Close(); }

void PdfWriter::Close()
{
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
}

bool PdfWriter::PutBytes(const void* bytes, size_t size)
{
    if (failed_ || file_ == nullptr)
        return false;
    if (size != 0 && std::fwrite(bytes, 1, size, file_) != size) {
        failed_ = true;
        return false;
    }
    // Counts bytes handed to stdio, perhaps still in its buffer; object offsets and the image
    // length are both taken from this total.
    written_ += static_cast<long long>(size);
    return true;
}

bool PdfWriter::Put(const std::string& text) { return PutBytes(text.data(), text.size()); }

int PdfWriter::NewObject()
{
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size()) - 1;
}

bool PdfWriter::BeginObject(int number)
{
    // The offset must be noted before the "obj" line goes out, since the cross reference points at
    // its first digit. The number must come from NewObject, which made the slot.
    offsets_[static_cast<size_t>(number)] = written_;
    return Put(std::to_string(number) + " 0 obj\n");
}

bool PdfWriter::Open(const std::string& path)
{
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr)
        return false;
    // The buffer has to be set before anything is written to the stream.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    written_ = 0;
    failed_ = false;
    // Slot 0 stands for the free entry that heads the table, so NewObject answers 1 first, then 2
    // for the page tree.
    offsets_.assign(1, 0);
    pageObjects_.clear();
    NewObject(); // 1: the catalog, written at the end
    pagesObject_ = NewObject();
    // A binary comment line tells transfer programs the file is binary.
    return Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

bool PdfWriter::AddPage(const Surface& page, int dpiX, int dpiY, const std::function<bool()>& keepGoing)
{
    if (file_ == nullptr || failed_ || page.bitsPerPixel != 24 || page.width <= 0 || page.height <= 0)
        return false;
    const int w = page.width, h = page.height;
    int pageObject = NewObject();
    int contentsObject = NewObject();
    int imageObject = NewObject();
    // The compressed size is known only after the image data is out, so the image's /Length refers
    // to this object, written last.
    int lengthObject = NewObject();
    std::string width = Points(w, dpiX), height = Points(h, dpiY);
    // A PDF image fills a unit square; the matrix stretches it over the whole page.
    std::string contents = "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n";
    bool ok = BeginObject(pageObject) &&
              Put("<< /Type /Page /Parent " + std::to_string(pagesObject_) + " 0 R /MediaBox [0 0 " + width + " " +
                  height + "] /Resources << /XObject << /Im0 " + std::to_string(imageObject) +
                  " 0 R >> >> /Contents " + std::to_string(contentsObject) + " 0 R >>\nendobj\n") &&
              BeginObject(contentsObject) &&
              Put("<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "endstream\nendobj\n") &&
              BeginObject(imageObject) &&
              Put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                  " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                  std::to_string(lengthObject) + " 0 R >>\nstream\n");
    if (!ok)
        return false;

    z_stream z{};
    if (deflateInit(&z, kLevel) != Z_OK) {
        failed_ = true;
        return false;
    }
    // Ends the deflate state on every return below, cancelled and failed ones included.
    std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&z, [](z_stream* s) { deflateEnd(s); });
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    // Rows go through in groups, converted from B, G, R to R, G, B.
    const int group = static_cast<int>(std::max<size_t>(1, (size_t{1} << 18) / rowBytes));
    std::vector<Bytef> in(rowBytes * static_cast<size_t>(group));
    std::vector<Bytef> out(1 << 18);
    long long streamStart = written_;
    for (int y = 0; y < h; y += group) {
        if (keepGoing && !keepGoing())
            return false;
        int rows = std::min(group, h - y);
        for (int r = 0; r < rows; ++r) {
            const BYTE* src = page.Row(y + r);
            Bytef* dst = in.data() + static_cast<size_t>(r) * rowBytes;
            for (int x = 0; x < w; ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(rowBytes * static_cast<size_t>(rows));
        bool last = y + rows >= h;
        int status;
        // A full output buffer may mean more is pending, so deflate is called again; the last
        // group goes on until the stream's end is out. Only Z_STREAM_ERROR counts as failure,
        // because a repeated call with nothing left to do answers Z_BUF_ERROR harmlessly.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR) {
                failed_ = true;
                return false;
            }
            if (!PutBytes(out.data(), out.size() - z.avail_out))
                return false;
        } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    // Taken before the newline ahead of "endstream", which is not part of the data.
    long long length = written_ - streamStart;
    ok = Put("\nendstream\nendobj\n") && BeginObject(lengthObject) && Put(std::to_string(length) + "\nendobj\n");
    // Listed only once complete, so a page broken off never enters the page tree.
    if (ok)
        pageObjects_.push_back(pageObject);
    return ok;
}

bool PdfWriter::Finish()
{
    if (file_ == nullptr)
        return false;
    std::string kids;
    for (int page : pageObjects_)
        kids += (kids.empty() ? "" : " ") + std::to_string(page) + " 0 R";
    bool ok = BeginObject(pagesObject_) &&
              Put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageObjects_.size()) + " >>\nendobj\n") &&
              BeginObject(1) && Put("<< /Type /Catalog /Pages " + std::to_string(pagesObject_) + " 0 R >>\nendobj\n");
    long long xref = written_;
    ok = ok && Put("xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n");
    for (size_t i = 1; ok && i < offsets_.size(); ++i) {
        char entry[24];
        // Each entry must be exactly 20 bytes, space and newline included, as readers find entries
        // by position.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offsets_[i]);
        ok = Put(entry);
    }
    ok = ok && Put("trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R >>\nstartxref\n" +
                   std::to_string(xref) + "\n%%EOF\n");
    ok = ok && std::fflush(file_) == 0;
    // Closed even after a failed write, and a late write error reported here fails the job too.
    if (std::fclose(file_) != 0)
        ok = false;
    file_ = nullptr;
    return ok && !failed_;
}

} // namespace vl::platform::print
