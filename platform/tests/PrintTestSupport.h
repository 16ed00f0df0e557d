// What the print tests share: a recording printer (the job calls and each
// finished page raster), printer DCs on chosen paper, and the public tools
// that read what a job wrote (Ghostscript, qpdf, pdfinfo).
#pragma once

#include "platform/testsupport/CupsServer.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Printing.h"
#include "platform/win/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace printtest {

struct Recording : vl::platform::PrintRecorder {
    std::vector<std::string> calls;
    std::vector<vl::platform::Surface> pages;
    std::vector<int> dpis;
    Recording() { vl::platform::SetPrintRecorder(this); }
    ~Recording() override { vl::platform::SetPrintRecorder(nullptr); }
    void Call(const std::string& call) override { calls.push_back(call); }
    void Page(const vl::platform::Surface& page, int dpiX, int) override
    {
        pages.push_back(page);
        dpis.push_back(dpiX);
    }
};

// A printer of the given facts (listed alone besides the file printer).
inline vl::platform::PrinterDevice Printer(const std::string& name, int dpi, int widthMm10, int heightMm10)
{
    vl::platform::PrinterDevice p;
    p.device = name;
    p.queue = name;
    p.driver = "CUPS";
    p.port = "CUPS:";
    p.dpiX = p.dpiY = dpi;
    p.paperWidthMm10 = widthMm10;
    p.paperHeightMm10 = heightMm10;
    return p;
}

inline DEVMODE Mode(const vl::platform::PrinterDevice& printer, bool landscape = false)
{
    DEVMODE mode = vl::platform::DefaultDevMode(printer);
    mode.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    return mode;
}

struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes; // R, G, B rows, top-down
};

// The largest difference of one channel between a rendering and a raster
// (the raster's rows hold B, G, R); 256 when their sizes differ.
inline int LargestChannelDifference(const Rgb& rendered, const vl::platform::Surface& raster)
{
    if (rendered.width != raster.width || rendered.height != raster.height)
        return 256;
    int largest = 0;
    for (int y = 0; y < raster.height; ++y) {
        const BYTE* row = raster.Row(y);
        const unsigned char* r = rendered.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(raster.width) * 3;
        for (int x = 0; x < raster.width; ++x)
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(int(r[x * 3 + c]) - int(row[x * 3 + 2 - c])));
    }
    return largest;
}

// A binary PPM (P6, maxval 255) as Ghostscript writes it (comment lines
// may follow the magic number).
inline Rgb ReadPpm(const std::string& path)
{
    Rgb out;
    std::string data = vl::test::ReadAll(path);
    size_t at = 0;
    auto token = [&data, &at]() {
        for (;;) {
            while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at])))
                ++at;
            if (at < data.size() && data[at] == '#') {
                while (at < data.size() && data[at] != '\n')
                    ++at;
                continue;
            }
            break;
        }
        size_t start = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at])))
            ++at;
        return data.substr(start, at - start);
    };
    if (token() != "P6")
        return Rgb{};
    out.width = std::atoi(token().c_str());
    out.height = std::atoi(token().c_str());
    if (token() != "255" || out.width <= 0 || out.height <= 0)
        return Rgb{};
    ++at; // the one white-space character before the pixels
    size_t size = static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3;
    if (data.size() < at + size)
        return Rgb{};
    out.bytes.assign(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size));
    return out;
}

// A page of a PDF or PostScript file rendered by Ghostscript.
inline Rgb Render(const std::string& file, int page, int dpi, const std::string& folder)
{
    std::string ppm = folder + "page" + std::to_string(page) + ".ppm";
    int status = vl::test::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppm" "raw",
                                    "-r" + std::to_string(dpi), "-dInterpolateControl=0",
                                    "-dFirstPage=" + std::to_string(page), "-dLastPage=" + std::to_string(page),
                                    "-sOutputFile=" + ppm, file});
    return status == 0 ? ReadPpm(ppm) : Rgb{};
}

// How many bytes differ between a rendering and a recorded raster.
inline long DifferingBytes(const Rgb& rendered, const vl::platform::Surface& raster)
{
    if (rendered.width != raster.width || rendered.height != raster.height)
        return -1;
    long differing = 0;
    for (int y = 0; y < raster.height; ++y) {
        const BYTE* row = raster.Row(y);
        const unsigned char* r = rendered.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(raster.width) * 3;
        for (int x = 0; x < raster.width; ++x)
            for (int c = 0; c < 3; ++c)
                differing += r[x * 3 + c] != row[x * 3 + 2 - c];
    }
    return differing;
}

// pdfinfo's "Pages:" and the first "Page size:" line.
struct PdfFacts {
    int pages = -1;
    std::string pageSize;
};
inline PdfFacts PdfInfo(const std::string& file)
{
    PdfFacts facts;
    std::string text;
    if (vl::test::RunTool({"pdfinfo", file}, &text) != 0)
        return facts;
    size_t pages = text.find("Pages:");
    if (pages != std::string::npos)
        facts.pages = std::atoi(text.c_str() + pages + 6);
    size_t size = text.find("Page size:");
    if (size != std::string::npos) {
        size_t start = text.find_first_not_of(' ', size + 10);
        facts.pageSize = text.substr(start, text.find('\n', start) - start);
    }
    return facts;
}

// Draws the same things on any DC: DIBs of 1, 8 and 24 bits in both row
// orders, a rectangle, a filled rectangle and a line of text.
inline void DrawSampleContent(HDC dc)
{
    SetStretchBltMode(dc, COLORONCOLOR);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } bi{};
    bi.h.biSize = sizeof(BITMAPINFOHEADER);
    bi.h.biPlanes = 1;
    // 1 bit, bottom-up, 8 x 4 checks.
    bi.h.biWidth = 8;
    bi.h.biHeight = 4;
    bi.h.biBitCount = 1;
    bi.h.biClrUsed = 2;
    bi.colors[0] = RGBQUAD{200, 30, 10, 0};
    bi.colors[1] = RGBQUAD{10, 220, 250, 0};
    const BYTE mono[16] = {0xAA, 0, 0, 0, 0x55, 0, 0, 0, 0xF0, 0, 0, 0, 0x0F, 0, 0, 0};
    StretchDIBits(dc, 20, 20, 160, 80, 0, 0, 8, 4, mono, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, SRCCOPY);
    // 8 bits, top-down, a 16 x 16 ramp through a palette.
    bi.h.biWidth = 16;
    bi.h.biHeight = -16;
    bi.h.biBitCount = 8;
    bi.h.biClrUsed = 256;
    for (int i = 0; i < 256; ++i)
        bi.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>((i * 7) & 255), 0};
    std::vector<BYTE> ramp(16 * 16);
    for (int i = 0; i < 256; ++i)
        ramp[static_cast<size_t>(i)] = static_cast<BYTE>(i);
    StretchDIBits(dc, 200, 20, 96, 96, 0, 0, 16, 16, ramp.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, SRCCOPY);
    // 24 bits, 5 x 3, in both row orders.
    bi.h.biWidth = 5;
    bi.h.biBitCount = 24;
    bi.h.biClrUsed = 0;
    std::vector<BYTE> rgb(16 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<BYTE>(i * 37 + 11);
    bi.h.biHeight = 3;
    StretchDIBits(dc, 320, 20, 100, 60, 0, 0, 5, 3, rgb.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, SRCCOPY);
    bi.h.biHeight = -3;
    StretchDIBits(dc, 320, 100, 50, 30, 0, 0, 5, 3, rgb.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, SRCCOPY);
    // Page primitives: a hollow black frame, a light fill and a caption.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, 10, 10, 440, 140);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    HBRUSH light = CreateSolidBrush(RGB(240, 240, 240));
    RECT band{10, 150, 440, 200};
    FillRect(dc, &band, light);
    DeleteObject(light);
    LOGFONT lf{};
    lf.lfHeight = -36;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 20, 155, "Printed page", 12);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}
// A job of one page of the sample content, written to `out`; the DC is
// deleted at the end.
inline void PrintOneSamplePage(HDC dc, const char* title, const std::string& out)
{
    DOCINFO info{sizeof(DOCINFO), title, out.c_str(), nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    DrawSampleContent(dc);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
}

} // namespace printtest
