#include "slideshow/PortfolioScript.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "formats/codec/CodecFrame.h"
#include "formats/save/SaveTargets.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmTypes.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Locale.h"
#include "platform/win/UserConstants.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "slideshow/SlideShowModel.h"

namespace {

constexpr int16_t kFileTypeTiff = 0;

bool WriteAllText(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// One slide-size engine image holding the rows.
ImageDescriptorRecord* MakeSlideImage(int width, int height, const uint8_t* rows)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return nullptr;
    image->depth = 24;
    image->type = kImageTypeRgb;
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->xResolution = image->yResolution = 72;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = 24;
    plane.type = kImageTypeRgb;
    plane.width = image->width;
    plane.height = image->height;
    // The writer takes the resolution of the plane: a TIFF with a zero
    // resolution gives readers that divide by it nothing to go on.
    plane.xResolution = image->xResolution;
    plane.yResolution = image->yResolution;
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0 ||
        TmmPutPixelRect(rows, 0, 0, height, width, 0x07) != kTmmOk) {
        FreeImageDescriptor(image);
        return nullptr;
    }
    return image;
}

} // namespace

uint32_t EstimatePortfolioSize(int slides)
{
    return static_cast<uint32_t>(std::max(0, slides)) * kPortfolioBytesPerSlide + kPortfolioScriptBytes;
}

std::string FormatPortfolioSize(uint64_t bytes, bool roundUp, char separator)
{
    const uint64_t scaled = bytes * 10;
    const uint64_t tenths = roundUp ? (scaled + 1048575) / 1048576 : scaled / 1048576;
    if (tenths > 9) {
        std::string digits = std::to_string(tenths);
        digits.insert(digits.size() - 1, 1, separator);
        return digits + " Mb";
    }
    const uint64_t kb = roundUp ? (bytes + 1023) / 1024 : bytes / 1024;
    return std::to_string(kb) + " Kb";
}

char PortfolioDecimalSeparator()
{
    char text[8] = {};
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, sizeof text) > 0 && text[0] != '\0')
        return text[0];
    return '.';
}

bool SplitPortfolioPath(const std::string& path, PortfolioPathParts* parts)
{
    // The save dialog gives a native path: its folder ends at the last '/',
    // and a colon or backslash after it is part of the name. Only a path
    // without a '/' splits the older way, at a backslash or a drive's colon.
    size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        cut = path.find_last_of("\\:");
    if (cut == std::string::npos)
        return false;
    parts->folder = path.substr(0, cut + 1);
    const std::string fileName = path.substr(cut + 1);
    // The name stands on the script's comment line: a control character
    // would end the line early or hide in it.
    parts->fileName = fileName;
    for (char& c : parts->fileName)
        if (IsControl(c))
            c = '_';
    // The base name is a word of the script (the picture and identifier
    // names) and the pictures' name on disk, so it holds no blank, quote
    // or comment sign, which would cut the word or the line, and no colon
    // or backslash, which the script's reader takes for a drive or folder.
    parts->baseName = fileName.substr(0, fileName.find('.'));
    for (char& c : parts->baseName)
        if (IsControl(c) || c == ' ' || c == '"' || c == '#' || c == ':' || c == '\\')
            c = '_';
    return true;
}

std::string PortfolioPicturePath(const PortfolioPathParts& parts, int n)
{
    // Only the name is lower-cased: a lower-cased folder may not exist.
    return parts.folder + Format("%s.%03d", Lower(parts.baseName).c_str(), n);
}

std::string PortfolioDateOf(const std::tm& day)
{
    // The year's last two digits: years since 1900 would print 126 for 2026.
    const int year = ((day.tm_year + 1900) % 100 + 100) % 100;
    return Format("%02d/%02d/%02d", day.tm_mon + 1, day.tm_mday, year);
}

std::string PortfolioDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return PortfolioDateOf(local);
}

std::string PortfolioScriptText(const PortfolioPathParts& parts, const std::string& date,
                                const std::vector<int>& seconds)
{
    const std::string base = Lower(parts.baseName);
    const char* b = base.c_str();
    std::string text;
    text += Format("#\n# Document Name:\t%s\n# Creation Date:\t%s\n#\nDIRECTIVES\n    VERSION 1.0\nEND\n",
                   parts.fileName.c_str(), date.c_str());
    text += "#---------------------Mount Volumes\n#\nMOUNT LOCAL L00\n    LOC \".\"                  # All files in "
            "script directory\nEND\n";
    text += "#\n#---------------------Graphic & Audio Declarations\n#\n";
    const int count = static_cast<int>(seconds.size());
    for (int n = 1; n <= count; ++n)
        text += Format("PACKIT _%s%03dP\n    USE    L00 \"%s.%03d\"    # Orig. file name: img%d.tif\n    TYPE   "
                       "TIFF\nEND\n\n",
                       b, n, b, n, n);
    text += "#\n#---------------------Start Session\n#\nOUTPUT_PCD_SESSION\n#\nDEST NEW\n#---------------------Start "
            "IPACK Declarations\n#\n";
    for (int n = 1; n <= count; ++n)
        text += Format("IPACK _%s%03dPI\n    USE    _%s%03dP\nEND\n\n", b, n, b, n);
    text += "#\n#---------------------Start PSS\n#\nPSS\n    #-----------------Node <1>\n    SEL N_1\n        PREV "
            "\t\tN_1\t\t\t\t# To: <1>\n        NEXT \t\tN_2\t\t\t\t# To: <2>\n        ERR  \t\tN_1\t\t\t\t# To: "
            "<1>\n        TIME \t\tN_2\t\t\t\t# To: <1>\n";
    for (int n = 1; n <= count; ++n) {
        text += Format("        IMG\n            USE_ATTRS PSS_IMG\n                 DELAY %d.%d TRNS %s RESC Y RES "
                       "BASE\n            END\n            USE  _%s%03dPI\n        END\n",
                       seconds[static_cast<size_t>(n - 1)], 0, "TBWIPE", b, n);
        if (n == 1)
            text += "        N_2\t\t25 12 58 44\t\t# To:   <2>\n    END\n    #-----------------Node <2>\n    PLAY "
                    "N_2\n        BACK    N_1\n        FORW    N_1\n";
    }
    text += "    END # of N_1\nEND # of PSS\nEND # of OUTPUT_SESSION\n";
    return text;
}

int WritePortfolio(SlideShowModel& model, const std::string& scriptPath)
{
    UpdateProgress(kProgressBegin, 0);
    const int fd = ::open(scriptPath.c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        UpdateProgress(kProgressEnd, 0);
        return 0;
    }
    auto fail = [&]() {
        SetProgressSuppressed(0);
        ::close(fd);
        UpdateProgress(kProgressEnd, 0);
        AfxMessageBox(kStringPortfolioFailed, MB_OK | MB_ICONEXCLAMATION);
        return -1;
    };
    PortfolioPathParts parts;
    if (!SplitPortfolioPath(scriptPath, &parts))
        return fail();
    const int count = model.GetCount();
    std::vector<int> seconds;
    for (int n = 1; n <= count; ++n) {
        SlideItem* slide = model.SlideAt(n);
        seconds.push_back(slide != nullptr ? slide->GetSeconds() : 0);
    }
    if (!WriteAllText(fd, PortfolioScriptText(parts, PortfolioDate(), seconds)))
        return fail();

    const int width = model.GetSlideWidth(), height = model.GetSlideHeight();
    std::vector<uint8_t> block;
    if (count > 0)
        block.resize(static_cast<size_t>(width) * height * 3);
    for (int n = 1; n <= count; ++n) {
        SetProgressSuppressed(0);
        const int16_t answer = UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(n * 100 / count));
        SetProgressSuppressed(1);
        if (answer == kStatusAlreadyReported)
            return fail();
        SlideItem* slide = model.SlideAt(n);
        if (slide == nullptr || !slide->RenderInto(block.data()))
            return fail();
        ImageDescriptorRecord* image = MakeSlideImage(width, height, block.data());
        if (image == nullptr)
            return fail();
        const std::string picture = PortfolioPicturePath(parts, n);
        // The export makes the picture file itself, so that a place it
        // cannot write to ends in the export's own message alone.
        const int pictureFd = ::open(picture.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (pictureFd < 0) {
            FreeImageDescriptor(image);
            return fail();
        }
        ::close(pictureFd);
        // Cancel is looked for after every band the writer takes.
        SetCodecSaveBandPoll(PumpProgressMessages);
        const int written = SaveImageAs(image, kFileTypeTiff, picture.c_str(), 0);
        SetCodecSaveBandPoll(nullptr);
        FreeImageDescriptor(image);
        if (!written)
            return fail();
    }
    SetProgressSuppressed(0);
    ::close(fd);
    UpdateProgress(kProgressEnd, 0);
    return 1;
}
