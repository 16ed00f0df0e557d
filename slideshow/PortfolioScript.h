// The Photo CD portfolio export of a slide show: a text script (".scr") that
// an authoring tool reads, and one 24-bit TIFF picture per slide beside it,
// named after the script ("trip.001", "trip.002", ...).
//
//   WritePortfolio(model, "/home/me/PCD/Trip.SCR");
//   -> /home/me/PCD/Trip.SCR, /home/me/PCD/trip.001 ... trip.00n
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class SlideShowModel;

// Bytes a picture and the script need on disk.
constexpr uint32_t kPortfolioBytesPerSlide = 590492;
constexpr uint32_t kPortfolioScriptBytes = 779;
// The message of a failed export (string of the resource library).
constexpr unsigned kStringPortfolioFailed = 16004;

uint32_t EstimatePortfolioSize(int slides);
// "%d Kb" below one tenth of a megabyte, else megabytes with one decimal
// ("1.2 Mb"); the last digit rounded up or down as asked.
std::string FormatPortfolioSize(uint64_t bytes, bool roundUp, char separator);
// The user's decimal separator; '.' when the locale does not say.
char PortfolioDecimalSeparator();

// The parts of a script path: the file name (after the last '/'; in a path
// without one, after the last '\' or ':'), the base name (the file name up
// to its first dot) and the folder (with its separator). False for a path
// without a folder. Both names come out as the script can hold them:
// control characters in them, and blanks, quotes, '#', ':' and '\' in the
// base name, become '_' ("My Trip.scr": "my_trip.001").
struct PortfolioPathParts {
    std::string fileName;
    std::string baseName;
    std::string folder;
};
bool SplitPortfolioPath(const std::string& path, PortfolioPathParts* parts);
// The picture of slide n: folder + lower-case base name + ".%03d".
std::string PortfolioPicturePath(const PortfolioPathParts& parts, int n);
// The script text for slides showing the seconds given; `date` as
// PortfolioDate gives it.
std::string PortfolioScriptText(const PortfolioPathParts& parts, const std::string& date,
                                const std::vector<int>& seconds);
// A date in the script's form, month/day/year with two digits each
// ("12/16/26"); PortfolioDate is today's.
std::string PortfolioDateOf(const std::tm& day);
std::string PortfolioDate();

// Writes the script and the pictures. 1 when done; 0 when the script file
// could not be made (no message); -1 after a failure, reported with string
// 16004 (the files written so far stay).
int WritePortfolio(SlideShowModel& model, const std::string& scriptPath);

