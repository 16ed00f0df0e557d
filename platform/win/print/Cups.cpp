// The CUPS side of printing. libcups is loaded with dlopen the first time a
// printer is asked for, so the program starts without it and runs where it
// is missing (the file printer alone then). Only CUPS's headers are used at
// build time, for the types and the calls' signatures.
#include "platform/win/print/Cups.h"

#include "platform/win/Locale.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace vl::platform::print {

namespace {

#define VL_CUPS_CALLS(X) \
    X(cupsGetDests2) \
    X(cupsFreeDests) \
    X(cupsCopyDestInfo) \
    X(cupsFreeDestInfo) \
    X(cupsFindDestDefault) \
    X(cupsFindDestSupported) \
    X(cupsGetDestMediaByName) \
    X(cupsGetOption) \
    X(cupsAddOption) \
    X(cupsFreeOptions) \
    X(cupsPrintFile2) \
    X(cupsSetServer) \
    X(cupsLastErrorString) \
    X(ippGetResolution) \
    X(ippGetRange) \
    X(ippGetCount) \
    X(ippGetString) \
    X(ippGetValueTag)

struct CupsCalls {
#define VL_CUPS_FIELD(name) decltype(&::name) name = nullptr;
    VL_CUPS_CALLS(VL_CUPS_FIELD)
#undef VL_CUPS_FIELD
};
CupsCalls g_cups;
bool g_tried = false;

// Whether libcups could be loaded with every call above; tried once.
bool LoadCups()
{
    static const bool loaded = [] {
        g_tried = true;
        void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return false;
        bool all = true;
#define VL_CUPS_RESOLVE(name)                                                       \
    g_cups.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    all = all && g_cups.name != nullptr;
        VL_CUPS_CALLS(VL_CUPS_RESOLVE)
#undef VL_CUPS_RESOLVE
        return all;
    }();
    return loaded;
}

int Clamp(int v, int low, int high) { return std::min(std::max(v, low), high); }

bool UsesLetter()
{
    char measure[8] = {};
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure) <= 0)
        return true;
    return std::strcmp(measure, "1") == 0;
}

// Paper sizes of the device mode, in tenths of a millimetre, matched within
// a millimetre.
struct KnownPaper {
    SHORT code;
    int widthMm10;
    int lengthMm10;
    const char* media; // its name for CUPS
};
constexpr KnownPaper kKnownPapers[] = {
    {DMPAPER_LETTER, 2159, 2794, "na_letter_8.5x11in"},
    {DMPAPER_LEGAL, 2159, 3556, "na_legal_8.5x14in"},
    {DMPAPER_A4, 2100, 2970, "iso_a4_210x297mm"},
};
constexpr SHORT kUserPaper = 256;

void ReadFacts(cups_dest_t* dest, QueueFacts* facts)
{
    cups_dinfo_t* info = g_cups.cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (info == nullptr)
        return;
    if (ipp_attribute_t* res = g_cups.cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
        if (g_cups.ippGetValueTag(res) == IPP_TAG_RESOLUTION) {
            int y = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            int x = g_cups.ippGetResolution(res, 0, &y, &units);
            if (units == IPP_RES_PER_CM) {
                x = static_cast<int>(x * 254LL / 100);
                y = static_cast<int>(y * 254LL / 100);
            }
            facts->dpiX = x;
            facts->dpiY = y;
        }
    }
    // The default paper by its name; only a queue that names one has one
    // (asking for "the default size" answers the locale's paper otherwise).
    cups_size_t size{};
    bool sized = false;
    if (ipp_attribute_t* media = g_cups.cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media")) {
        const char* name = g_cups.ippGetString(media, 0, nullptr);
        sized = name != nullptr && g_cups.cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, name, 0, &size);
    }
    if (sized) {
        facts->widthMm100 = size.width;
        facts->lengthMm100 = size.length;
        facts->media.assign(size.media, strnlen(size.media, sizeof size.media));
    }
    if (ipp_attribute_t* modes = g_cups.cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "print-color-mode")) {
        facts->colorModes = 1;
        for (int i = 0; i < g_cups.ippGetCount(modes); ++i)
            if (const char* mode = g_cups.ippGetString(modes, i, nullptr))
                if (std::strcmp(mode, "monochrome") != 0 && std::strcmp(mode, "auto-monochrome") != 0 &&
                    std::strcmp(mode, "bi-level") != 0 && std::strcmp(mode, "process-monochrome") != 0)
                    facts->colorModes = 2;
    }
    if (ipp_attribute_t* copies = g_cups.cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "copies")) {
        if (g_cups.ippGetValueTag(copies) == IPP_TAG_RANGE) {
            int upper = 0;
            g_cups.ippGetRange(copies, 0, &upper);
            facts->maxCopies = upper;
        }
    }
    g_cups.cupsFreeDestInfo(info);
}

} // namespace

PrinterDevice PrinterOfQueue(const QueueFacts& facts)
{
    PrinterDevice p;
    p.device = facts.name;
    p.queue = facts.name;
    p.driver = "CUPS";
    p.port = "CUPS:";
    p.dpiX = facts.dpiX > 0 ? Clamp(facts.dpiX, 72, 2400) : 300;
    p.dpiY = facts.dpiY > 0 ? Clamp(facts.dpiY, 72, 2400) : p.dpiX;
    p.bitsPerPixel = 24;
    p.color = facts.colorModes != 1;
    p.maxCopies = facts.maxCopies > 0 ? Clamp(facts.maxCopies, 1, 9999) : 9999;
    if (facts.widthMm100 > 0 && facts.lengthMm100 > 0) {
        // Hundredths of a millimetre to tenths, each side 10..2000 mm.
        p.paperWidthMm10 = Clamp((facts.widthMm100 + 5) / 10, 100, 20000);
        p.paperHeightMm10 = Clamp((facts.lengthMm100 + 5) / 10, 100, 20000);
        p.paperSize = kUserPaper;
        for (const KnownPaper& k : kKnownPapers)
            if (std::abs(k.widthMm10 - p.paperWidthMm10) <= 10 && std::abs(k.lengthMm10 - p.paperHeightMm10) <= 10) {
                p.paperSize = k.code;
                p.paperWidthMm10 = k.widthMm10;
                p.paperHeightMm10 = k.lengthMm10;
            }
    } else if (UsesLetter()) {
        p.paperSize = DMPAPER_LETTER;
        p.paperWidthMm10 = 2159;
        p.paperHeightMm10 = 2794;
    } else {
        p.paperSize = DMPAPER_A4;
        p.paperWidthMm10 = 2100;
        p.paperHeightMm10 = 2970;
    }
    return p;
}

std::string MediaOfPaper(int widthMm10, int lengthMm10)
{
    for (const KnownPaper& k : kKnownPapers)
        if (std::abs(k.widthMm10 - widthMm10) <= 10 && std::abs(k.lengthMm10 - lengthMm10) <= 10)
            return k.media;
    return std::string();
}

bool CupsTried() { return g_tried; }

bool ListQueues(std::vector<QueueFacts>* queues)
{
    queues->clear();
    if (!LoadCups())
        return false;
    // Take CUPS_SERVER afresh: libcups keeps the server it found first.
    g_cups.cupsSetServer(nullptr);
    cups_dest_t* dests = nullptr;
    int count = g_cups.cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count && dests != nullptr; ++i) {
        cups_dest_t* dest = &dests[i];
        // Instances are option sets of a queue, not printers of their own.
        if (dest->name == nullptr || dest->instance != nullptr)
            continue;
        QueueFacts facts;
        facts.name = dest->name;
        facts.isDefault = dest->is_default != 0;
        ReadFacts(dest, &facts);
        queues->push_back(std::move(facts));
    }
    if (dests != nullptr)
        g_cups.cupsFreeDests(count, dests);
    return true;
}

int SendFile(const std::string& queue, const std::string& path, const std::string& title, const std::string& format,
             int copies, bool collate, bool landscape, const std::string& media, std::string* error)
{
    if (!LoadCups()) {
        *error = "The printing system is not installed.";
        return 0;
    }
    cups_option_t* options = nullptr;
    int count = 0;
    std::string copyText = std::to_string(Clamp(copies, 1, 9999));
    count = g_cups.cupsAddOption("copies", copyText.c_str(), count, &options);
    // Copies of a document of several pages come page by page unless
    // collated.
    if (copies > 1)
        count = g_cups.cupsAddOption("collate", collate ? "true" : "false", count, &options);
    count = g_cups.cupsAddOption("orientation-requested", landscape ? "4" : "3", count, &options);
    count = g_cups.cupsAddOption("document-format", format.c_str(), count, &options);
    // The paper the pages were drawn for; without it the queue prints them
    // on its own paper, shrunk or cut to fit.
    if (!media.empty())
        count = g_cups.cupsAddOption("media", media.c_str(), count, &options);
    int job = g_cups.cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), path.c_str(), title.c_str(), count, options);
    g_cups.cupsFreeOptions(count, options);
    if (job <= 0) {
        const char* text = g_cups.cupsLastErrorString();
        *error = text != nullptr ? text : "The job was refused.";
        return 0;
    }
    return job;
}

} // namespace vl::platform::print
