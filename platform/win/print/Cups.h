// Inside the print layer: the CUPS queues as printers and the sending of a
// finished spool file, through libcups loaded on first use.
#pragma once

#include "platform/win/CommonDialogs.h"

#include <string>
#include <vector>

namespace vl::platform::print {

// What a queue tells of itself; zero (or empty) when it tells nothing.
struct QueueFacts {
    std::string name;
    bool isDefault = false;
    int dpiX = 0;
    int dpiY = 0;
    int widthMm100 = 0; // paper, hundredths of a millimetre
    int lengthMm100 = 0;
    std::string media;  // the paper's name ("na_letter_8.5x11in", ...)
    int colorModes = 0; // 0: not told, 1: monochrome only, 2: colour offered
    int maxCopies = 0;
};

// The printer of a queue's facts, every value held to a sane range
// (72..2400 dpi, paper 10..2000 mm on each side, 1..9999 copies); what the
// queue does not tell is 300 dpi, colour, and letter or A4 by the locale's
// measurement system.
PrinterDevice PrinterOfQueue(const QueueFacts& facts);

// The queues of the CUPS server (CUPS_SERVER, else the system's); false, with
// none, when libcups cannot be loaded. The default queue is marked.
bool ListQueues(std::vector<QueueFacts>* queues);

// Sends a file as one job of `copies` copies (collated or not), on the
// paper named by `media` (empty: the queue's own); the CUPS job id (> 0), or
// 0 with `error` set.
int SendFile(const std::string& queue, const std::string& path, const std::string& title, const std::string& format,
             int copies, bool collate, bool landscape, const std::string& media, std::string* error);

// The CUPS name of a paper of these sides (portrait, tenths of a
// millimetre, within a millimetre): letter, legal or A4; empty for others.
std::string MediaOfPaper(int widthMm10, int lengthMm10);

// Whether loading libcups has been tried.
bool CupsTried();

} // namespace vl::platform::print
