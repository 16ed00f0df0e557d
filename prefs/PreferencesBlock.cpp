/*
 * Keeps the program's one preferences block and one output-settings record in static storage, and
 * converts the block to and from its packed 1537-byte form. The block starts as zeros;
 * ApplyLayoutDefaults gives it the magic and its starting values, and the accessors then work on
 * it in place. Loading and merging go through ScratchBlock, which reads and checks a file block
 * into a local copy, so a refused file leaves the global block as it was. The pack and unpack
 * routines must name the fields in the same order, and the print part has its own pair of helpers
 * so that it can also travel alone.
 */
#include "prefs/PreferencesBlock.h"

#include <cstdio>

#include "platform/win/BoundedReader.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"

#include <cassert>
#include <cstring>

namespace {

// Little-endian cursor over the byte form. Every member is moved by one of
// these calls, in the order of the form, so the offsets follow from the
// widths alone and the golden test pins them down.
class ByteWriter {
public:
    // The buffer must have room for the whole form being written, because the cursor does not know
    // its size; the asserts in the pack functions compare the final offset afterwards.
    explicit ByteWriter(uint8_t* out) : out_(out) {}
    void U8(uint8_t v) { out_[at_++] = v; }
    void U16(uint16_t v)
    {
        // Low byte first: version 272 is 0x0110 and becomes 0x10, 0x01. The cast drops the high
        // bits, so no mask is needed.
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    // The cast keeps the two's complement bits, so a midtoneAdjust of -40 becomes 0xFFD8 and is
    // stored as D8 FF.
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Bytes(const void* data, size_t size)
    {
        std::memcpy(out_ + at_, data, size);
        at_ += size;
    }
    size_t Offset() const { return at_; }

private:
    uint8_t* out_;
    size_t at_ = 0;
};

// The print part (1363..1478), shared by the whole block and by the copy kept
// in the settings file.
void WritePrint(ByteWriter& w, const PreferencesBlock& b)
{
    // The 44 curve bytes are single bytes with no byte order, so they go out as one run, cyan's
    // eleven points first. That puts printSwitches at 1363 + 44 = 1407 in the block and at 44 in
    // the separate copy.
    w.Bytes(b.transferCurves, sizeof b.transferCurves);
    w.U32(b.printSwitches);
    w.I16(b.screenOption);
    for (int16_t v : b.screenAngles)
        w.I16(v);
    for (int16_t v : b.screenFrequencies)
        w.I16(v);
    w.I16(b.blackGenerationLevel);
    w.I16(b.maxBlackPercent);
    w.I16(b.totalInkPercent);
    w.I16(b.inkSetIndex);
    w.I16(b.midtoneAdjust);
    for (int16_t v : b.inkImpurity)
        w.I16(v);
    for (uint32_t v : b.postScriptOptions)
        w.U32(v);
    w.I16(b.outputDpiX);
    w.I16(b.outputDpiY);
}

// Must mirror WritePrint line by line. The offset asserts check total width only, so swapping two
// fields of equal width, such as maxBlackPercent and totalInkPercent, would pass them and silently
// exchange the values.
void ReadPrint(vl::platform::BoundedReader& r, PreferencesBlock& b)
{
    r.Bytes(b.transferCurves, sizeof b.transferCurves);
    b.printSwitches = r.U32();
    b.screenOption = r.I16();
    for (int16_t& v : b.screenAngles)
        v = r.I16();
    for (int16_t& v : b.screenFrequencies)
        v = r.I16();
    b.blackGenerationLevel = r.I16();
    b.maxBlackPercent = r.I16();
    b.totalInkPercent = r.I16();
    b.inkSetIndex = r.I16();
    b.midtoneAdjust = r.I16();
    for (int16_t& v : b.inkImpurity)
        v = r.I16();
    for (uint32_t& v : b.postScriptOptions)
        v = r.U32();
    b.outputDpiX = r.I16();
    b.outputDpiY = r.I16();
}

// Zero until ApplyLayoutDefaults or a successful load fills it. Later changes assign into this
// same object, so pointers handed out by the getters stay valid.
PreferencesBlock g_preferences {};
// Starts with the member initialisers of OutputSettings, independently of the preferences block.
OutputSettings g_outputSettings {};

} // namespace

// Writes field by field rather than copying the struct, because the form has no padding: unitsWord
// is at offset 6 there, while a 32-bit member is normally aligned to offset 8 in memory. A new or
// resized field shifts everything after it and breaks files already written.
void PackPreferences(const PreferencesBlock& b, uint8_t out[kPreferencesBlockSize])
{
    ByteWriter w(out);
    w.Bytes(b.magic, sizeof b.magic);
    w.U16(b.version);
    w.U32(b.unitsWord);
    w.I32(b.toolBoxX);
    w.I32(b.toolBoxY);
    w.U32(b.windowSwitches);
    for (int32_t v : b.layout1)
        w.I32(v);
    w.I32(b.colorPaletteX);
    w.I32(b.colorPaletteY);
    w.I32(b.brushPaletteX);
    w.I32(b.brushPaletteY);
    for (int32_t v : b.layout2)
        w.I32(v);
    w.U32(b.selectionWord);
    w.Bytes(b.viewOptions, sizeof b.viewOptions);
    w.U8(b.spare77);
    w.I32(b.spillFile1Min);
    w.I32(b.spillFile2Min);
    w.I32(b.spillFile1Reserve);
    w.I32(b.spillFile2Reserve);
    w.I32(b.minSysMemory);
    w.I32(b.maxSysMemory);
    w.Bytes(b.foreground, 4);
    w.Bytes(b.background, 4);
    w.Bytes(b.foregroundCmyk, 4);
    w.Bytes(b.backgroundCmyk, 4);
    w.U8(b.foregroundIndex);
    w.U8(b.backgroundIndex);
    w.U32(b.fillPaintBits);
    w.U8(b.fillPaintValue);
    w.U32(b.toolOption1);
    w.U16(b.toolOption2);
    w.U32(b.toolOption3);
    w.U32(b.toolOption4);
    w.U32(b.toolOption5);
    w.Bytes(b.toolArea, sizeof b.toolArea);
    for (uint32_t v : b.toolWords1)
        w.U32(v);
    w.U16(b.toolWord411);
    for (uint32_t v : b.toolWords2)
        w.U32(v);
    w.Bytes(b.spare433, sizeof b.spare433);
    w.U32(b.toolWord437);
    w.Bytes(b.spare441, sizeof b.spare441);
    w.U32(b.paintEngineOptions);
    w.U8(b.reserved449);
    for (uint32_t v : b.optionWords)
        w.U32(v);
    // The three texts lie next to each other, so one copy of 3 * 127 = 381 bytes covers 458 to 838
    // and spillFolder1 follows at 839.
    w.Bytes(b.texts, sizeof b.texts);
    w.Bytes(b.spillFolder1, sizeof b.spillFolder1);
    w.Bytes(b.spillFolder2, sizeof b.spillFolder2);
    w.U16(b.machineValue1093);
    w.U32(b.machineOptions);
    w.Bytes(b.machineText1, sizeof b.machineText1);
    w.U32(b.machineOption1226);
    w.Bytes(b.machineText2, sizeof b.machineText2);
    w.U32(b.option1357);
    w.U16(b.toolDialogValue);
    // Catches a width change in the fields above before the print part is written, since its bytes
    // must begin at 1363 in the form.
    assert(w.Offset() == kPrintPreferencesOffset);
    WritePrint(w, b);
    w.U16(b.displayGamma);
    w.U16(b.machineValue1481);
    w.U16(b.selectionOutline);
    w.U16(b.reserved1485);
    w.Bytes(b.tail, sizeof b.tail);
    assert(w.Offset() == kPreferencesBlockSize);
}

// Reads in exactly the order PackPreferences writes. It does not look at the magic or version;
// ReadAccepted checks them afterwards.
void UnpackPreferences(const uint8_t in[kPreferencesBlockSize], PreferencesBlock& b)
{
    vl::platform::BoundedReader r(in, kPreferencesBlockSize);
    r.Bytes(b.magic, sizeof b.magic);
    b.version = r.U16();
    b.unitsWord = r.U32();
    b.toolBoxX = r.I32();
    b.toolBoxY = r.I32();
    b.windowSwitches = r.U32();
    for (int32_t& v : b.layout1)
        v = r.I32();
    b.colorPaletteX = r.I32();
    b.colorPaletteY = r.I32();
    b.brushPaletteX = r.I32();
    b.brushPaletteY = r.I32();
    for (int32_t& v : b.layout2)
        v = r.I32();
    b.selectionWord = r.U32();
    r.Bytes(b.viewOptions, sizeof b.viewOptions);
    b.spare77 = r.U8();
    b.spillFile1Min = r.I32();
    b.spillFile2Min = r.I32();
    b.spillFile1Reserve = r.I32();
    b.spillFile2Reserve = r.I32();
    b.minSysMemory = r.I32();
    b.maxSysMemory = r.I32();
    r.Bytes(b.foreground, 4);
    r.Bytes(b.background, 4);
    r.Bytes(b.foregroundCmyk, 4);
    r.Bytes(b.backgroundCmyk, 4);
    b.foregroundIndex = r.U8();
    b.backgroundIndex = r.U8();
    b.fillPaintBits = r.U32();
    b.fillPaintValue = r.U8();
    b.toolOption1 = r.U32();
    b.toolOption2 = r.U16();
    b.toolOption3 = r.U32();
    b.toolOption4 = r.U32();
    b.toolOption5 = r.U32();
    r.Bytes(b.toolArea, sizeof b.toolArea);
    for (uint32_t& v : b.toolWords1)
        v = r.U32();
    b.toolWord411 = r.U16();
    for (uint32_t& v : b.toolWords2)
        v = r.U32();
    r.Bytes(b.spare433, sizeof b.spare433);
    b.toolWord437 = r.U32();
    r.Bytes(b.spare441, sizeof b.spare441);
    b.paintEngineOptions = r.U32();
    b.reserved449 = r.U8();
    for (uint32_t& v : b.optionWords)
        v = r.U32();
    r.Bytes(b.texts, sizeof b.texts);
    r.Bytes(b.spillFolder1, sizeof b.spillFolder1);
    r.Bytes(b.spillFolder2, sizeof b.spillFolder2);
    b.machineValue1093 = r.U16();
    b.machineOptions = r.U32();
    r.Bytes(b.machineText1, sizeof b.machineText1);
    b.machineOption1226 = r.U32();
    r.Bytes(b.machineText2, sizeof b.machineText2);
    b.option1357 = r.U32();
    b.toolDialogValue = r.U16();
    ReadPrint(r, b);
    b.displayGamma = r.U16();
    b.machineValue1481 = r.U16();
    b.selectionOutline = r.U16();
    b.reserved1485 = r.U16();
    r.Bytes(b.tail, sizeof b.tail);
    assert(r.offset() == kPreferencesBlockSize);
}

// Produces the same 116 bytes that PackPreferences puts at 1363, so an offset in this copy is the
// block offset less 1363; outputDpiX, at 1475, is at 112 here.
void PackPrintPreferences(const PreferencesBlock& block, uint8_t out[kPrintPreferencesSize])
{
    ByteWriter w(out);
    WritePrint(w, block);
    assert(w.Offset() == kPrintPreferencesSize);
}

// Changes just the print members of the block, so the caller must already have filled in the rest.
void UnpackPrintPreferences(const uint8_t in[kPrintPreferencesSize], PreferencesBlock& block)
{
    vl::platform::BoundedReader r(in, kPrintPreferencesSize);
    ReadPrint(r, block);
    assert(r.offset() == kPrintPreferencesSize);
}

namespace {

// The positions of the floating windows for the screen layout, chosen once.
struct ScreenLayout {
    int32_t toolBoxX = 566, toolBoxY = 32;
    int32_t layout1[4] = {8, 266, 440, 375};
    int32_t colorPaletteX = 200, colorPaletteY = 400;
    int32_t brushPaletteX = 272, brushPaletteY = 274;
    int32_t layout2[4] = {504, 375, 376, 375};
};

// Has the same values from the start as ApplyLayoutDefaults assigns, so SetPreferenceDefaults
// gives valid window positions even when it runs first.
ScreenLayout g_layout;
bool g_layoutChosen = false;

void CopyText(char (&field)[kPreferenceTextSize], const char* text)
{
    // Clearing first keeps the last byte zero, since strncpy copies at most 126 characters here
    // and adds no terminator when the text fills them. It also leaves no old characters behind the
    // text to be packed into the file.
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

} // namespace

// Does not write magic, spare77, toolArea, spare433, spare441 or tail. A new block must therefore
// be zeroed before the call, as ReadAccepted does, and the magic has to come from elsewhere.
void SetPreferenceDefaults(PreferencesBlock* b)
{
    const ScreenLayout& layout = g_layout;
    b->version = kPreferencesVersion;
    // Units code 0 in bits 0-2, with the option in bit 3 switched on.
    b->unitsWord = 8;
    b->toolBoxX = layout.toolBoxX;
    b->toolBoxY = layout.toolBoxY;
    b->windowSwitches = 59; // bits 0, 1, 3, 4, 5
    std::memcpy(b->layout1, layout.layout1, sizeof b->layout1);
    b->colorPaletteX = layout.colorPaletteX;
    b->colorPaletteY = layout.colorPaletteY;
    b->brushPaletteX = layout.brushPaletteX;
    b->brushPaletteY = layout.brushPaletteY;
    std::memcpy(b->layout2, layout.layout2, sizeof b->layout2);
    b->selectionWord = 0;
    b->viewOptions[0] = 128;
    b->viewOptions[1] = 0;
    b->viewOptions[2] = 0;
    b->spillFile1Min = 1024;
    b->spillFile2Min = 1024;
    b->spillFile1Reserve = 4096;
    b->spillFile2Reserve = 4096;
    b->minSysMemory = 1024;
    b->maxSysMemory = 4096;
    // The same two colours are given in both forms: black is zero light in RGB but full black ink,
    // 255, in CMYK, and white is full light but no ink. The fourth RGB byte is a spare and stays
    // 0.
    const uint8_t black[4] = {0, 0, 0, 0}, white[4] = {255, 255, 255, 0};
    const uint8_t blackInk[4] = {0, 0, 0, 255}, noInk[4] = {0, 0, 0, 0};
    std::memcpy(b->foreground, black, 4);
    std::memcpy(b->background, white, 4);
    std::memcpy(b->foregroundCmyk, blackInk, 4);
    std::memcpy(b->backgroundCmyk, noInk, 4);
    b->foregroundIndex = 0;
    b->backgroundIndex = 255;
    b->fillPaintBits = 0x81; // bits 0 and 7
    b->fillPaintValue = 50;
    b->toolOption1 = 0;
    b->toolOption2 = 0;
    b->toolOption3 = 0;
    b->toolOption4 = 0;
    b->toolOption5 = 0;
    b->toolWords1[0] = 0x4081;   // bits 0, 7, 14
    b->toolWords1[1] = 0x6407;   // bits 0, 1, 2, 10, 13, 14
    b->toolWords1[2] = 0x000D;   // bits 0, 2, 3
    b->toolWord411 = 10;
    b->toolWords2[0] = 0x00E19038; // bits 3, 4, 5, 12, 15, 16, 21, 22, 23
    b->toolWords2[1] = 0x01902C32; // bits 1, 4, 5, 10, 11, 13, 20, 23, 24
    b->toolWords2[2] = 0x0000640B; // bits 0, 1, 3, 10, 13, 14
    b->toolWords2[3] = 0x00C81C00; // bits 10, 11, 12, 19, 22, 23
    b->toolWords2[4] = 0x0000010B; // bits 0, 1, 3, 8
    b->toolWord437 = 0x58;          // bits 3, 4, 6
    b->paintEngineOptions = 0xE080; // bits 7, 13, 14, 15
    b->reserved449 = 0;
    b->optionWords[0] = 0x81110921; // bits 0, 5, 8, 11, 16, 20, 24, 31
    b->optionWords[1] = 0x0FC0;     // bits 6..11
    for (auto& text : b->texts)
        CopyText(text, "");
    CopyText(b->spillFolder1, "");
    CopyText(b->spillFolder2, "");
    b->machineValue1093 = 0;
    b->machineOptions = 12; // bits 2, 3
    CopyText(b->machineText1, "");
    b->machineOption1226 = 0;
    CopyText(b->machineText2, "");
    b->option1357 = 0;
    b->toolDialogValue = 5300;
    // A straight line through the eleven points: index 3 stands for 30 % input and gives 30 %
    // output, so the curves change nothing until edited.
    for (auto& curve : b->transferCurves)
        for (int i = 0; i < 11; ++i)
            curve[i] = static_cast<uint8_t>(i * 10);
    b->printSwitches = 0;
    b->screenOption = 0;
    // Hundredths: 1843 is 18.43 degrees and 13387 is 133.87 lines per inch. These and the other
    // print defaults repeat the initial values in OutputSettings, so change both places together
    // or the two records will start out different.
    const int16_t angles[4] = {1843, 7157, 0, 4500};
    const int16_t frequencies[4] = {13387, 13387, 12700, 11974};
    std::memcpy(b->screenAngles, angles, sizeof angles);
    std::memcpy(b->screenFrequencies, frequencies, sizeof frequencies);
    b->blackGenerationLevel = 2;
    b->maxBlackPercent = 100;
    b->totalInkPercent = 300;
    b->inkSetIndex = 2;
    b->midtoneAdjust = 0;
    const int16_t impurity[6] = {10, 0, 33, 5, 45, 10};
    std::memcpy(b->inkImpurity, impurity, sizeof impurity);
    const uint32_t switches[6] = {1, 1, 1, 1, 0, 0};
    std::memcpy(b->postScriptOptions, switches, sizeof switches);
    b->outputDpiX = 2540;
    b->outputDpiY = 2540;
    // In hundredths, so a gamma of 1.40.
    b->displayGamma = 140;
    b->machineValue1481 = 0;
    b->selectionOutline = 1;
    b->reserved1485 = 0;
}

// Calling this again discards loaded or edited values in the fields that have defaults, so it
// belongs before LoadPreferencesBlock, not after.
int ApplyLayoutDefaults()
{
    if (!g_layoutChosen) {
        // One layout serves every screen of this system (1024 x 768).
        g_layout = ScreenLayout {};
        g_layoutChosen = true;
    }
    // SetPreferenceDefaults leaves the magic alone, so it is written here; ReadAccepted would
    // refuse a saved block without it. The length 4 leaves out the string's terminator.
    std::memcpy(g_preferences.magic, "PCFG", 4);
    SetPreferenceDefaults(&g_preferences);
    return 0;
}

PreferencesBlock* GetPreferences()
{
    return &g_preferences;
}

OutputSettings* GetOutputSettings()
{
    return &g_outputSettings;
}

// Points into the global block: writing through it changes the preferences, and a later load or
// merge changes the bytes seen through it.
BYTE* GetForegroundColor() { return g_preferences.foreground; }
BYTE* GetBackgroundColor() { return g_preferences.background; }
BYTE* GetForegroundCmyk() { return g_preferences.foregroundCmyk; }
BYTE* GetBackgroundCmyk() { return g_preferences.backgroundCmyk; }
BYTE GetForegroundIndex() { return g_preferences.foregroundIndex; }
BYTE GetBackgroundIndex() { return g_preferences.backgroundIndex; }
// Each setter changes one form of the colour. RGB, CMYK and index are separate fields and nothing
// here converts between them, so a caller that wants them to agree must set all three.
void SetForegroundColor(const BYTE color[4]) { std::memcpy(g_preferences.foreground, color, 4); }
void SetBackgroundColor(const BYTE color[4]) { std::memcpy(g_preferences.background, color, 4); }
void SetForegroundCmyk(const BYTE color[4]) { std::memcpy(g_preferences.foregroundCmyk, color, 4); }
void SetBackgroundCmyk(const BYTE color[4]) { std::memcpy(g_preferences.backgroundCmyk, color, 4); }
void SetForegroundIndex(BYTE index) { g_preferences.foregroundIndex = index; }
void SetBackgroundIndex(BYTE index) { g_preferences.backgroundIndex = index; }

int GetSelectionDisplayFlags()
{
    // Joins two separate fields into one value, with any non-zero outline word counting as set.
    // The defaults, selectionWord 0 and selectionOutline 1, give 2.
    return static_cast<int>(g_preferences.selectionWord & 1) | (g_preferences.selectionOutline != 0 ? 2 : 0);
}

void SetSelectionDisplayFlags(int flags)
{
    // Replaces bit 0 and keeps the other 31 bits of the word; bits of flags above bit 1 are
    // ignored.
    g_preferences.selectionWord = (g_preferences.selectionWord & ~1u) | static_cast<uint32_t>(flags & 1);
    g_preferences.selectionOutline = (flags & 2) ? 1 : 0;
}

uint32_t GetPreferredOverlayColor()
{
    // The bytes are widened to unsigned before shifting, because a plain byte becomes a signed int
    // and a fourth byte of 128 or more would reach its sign bit. Red 128 with the other bytes 0
    // gives 0x00000080.
    return static_cast<uint32_t>(g_preferences.viewOptions[0]) | static_cast<uint32_t>(g_preferences.viewOptions[1]) << 8 |
           static_cast<uint32_t>(g_preferences.viewOptions[2]) << 16 | static_cast<uint32_t>(g_preferences.spare77) << 24;
}

void SetPreferredOverlayColor(uint32_t color)
{
    g_preferences.viewOptions[0] = static_cast<uint8_t>(color);
    g_preferences.viewOptions[1] = static_cast<uint8_t>(color >> 8);
    g_preferences.viewOptions[2] = static_cast<uint8_t>(color >> 16);
    g_preferences.spare77 = static_cast<uint8_t>(color >> 24);
}

int GetPreferenceUnits()
{
    return static_cast<int>(g_preferences.unitsWord & 7);
}

void SetPreferenceUnits(int code)
{
    // Only the low three bits of the code are used, so 9 is stored as 1. With the default word 8,
    // code 2 gives 10 and the option in bit 3 survives.
    g_preferences.unitsWord = (g_preferences.unitsWord & ~7u) | (static_cast<uint32_t>(code) & 7);
}

int16_t GetBuildVariant() { return 0; }
// Both tests derive from GetBuildVariant, so that one number decides them: 2 would satisfy this
// test and 8 the next one.
int IsBuildVariant2() { return GetBuildVariant() == 2 ? 1 : 0; }
int IsBuildVariantBit3Set() { return (GetBuildVariant() >> 3) & 1; }
int SpareAccessor1() { return 0; }
int SpareAccessor2() { return 0; }
int SpareAccessor3() { return 0; }

namespace {

// A scratch block of the file form in moveable memory, filled with the
// defaults and then with 1537 bytes read from the file. Answers false when
// there is no memory, no file, a short read, or a block this program cannot
// take (wrong magic, newer version).
class ScratchBlock {
public:
    // Moveable memory yields a handle, not an address, so the bytes can be used only after
    // GlobalLock. A failed allocation is noticed in ReadAccepted.
    ScratchBlock() : handle_(GlobalAlloc(GMEM_MOVEABLE, kPreferencesBlockSize)) {}
    ~ScratchBlock()
    {
        // A non-null pointer means the lock succeeded; it is released before the handle is freed.
        if (bytes_ != nullptr)
            GlobalUnlock(handle_);
        if (handle_ != nullptr)
            GlobalFree(handle_);
    }
    // A copy would hold the same handle and free it a second time.
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;

    // Call it once per object, because each call takes a lock and the destructor releases one. It
    // reads from the current file position. The result in out counts only when the answer is true,
    // so callers pass a local block and not the global one.
    bool ReadAccepted(HFILE file, PreferencesBlock& out)
    {
        if (handle_ == nullptr)
            return false;
        bytes_ = static_cast<uint8_t*>(GlobalLock(handle_));
        if (bytes_ == nullptr)
            return false;
        PreferencesBlock defaults {};
        SetPreferenceDefaults(&defaults);
        PackPreferences(defaults, bytes_);
        if (file < 0)
            return false; // without a file the magic is missing
        // A file that ends early is not a preferences block.
        if (_lread(file, bytes_, kPreferencesBlockSize) != kPreferencesBlockSize)
            return false;
        // Unpacked before it is checked, so a block with the wrong magic or version has already
        // been written to out when false is returned.
        UnpackPreferences(bytes_, out);
        // Versions up to and including 272 pass and 273 is refused. An older block is read with
        // the same field layout, without conversion.
        return std::memcmp(out.magic, "PCFG", 4) == 0 && out.version <= kPreferencesVersion;
    }

private:
    HGLOBAL handle_;
    uint8_t* bytes_ = nullptr;
};

// Writes at the current file position in a single call and counts a partial write as failure.
bool WriteBlock(HFILE file, const PreferencesBlock& block)
{
    uint8_t bytes[kPreferencesBlockSize];
    PackPreferences(block, bytes);
    return _lwrite(file, reinterpret_cast<LPCSTR>(bytes), kPreferencesBlockSize) == kPreferencesBlockSize;
}

void KeepText(char (&to)[kPreferenceTextSize], const char (&from)[kPreferenceTextSize])
{
    // Copies the whole field, including whatever follows the terminator; the array reference types
    // let only fields of exactly 127 bytes be passed.
    std::memcpy(to, from, kPreferenceTextSize);
}

} // namespace

int LoadPreferencesBlock(HFILE file)
{
    ScratchBlock scratch;
    PreferencesBlock loaded {};
    if (!scratch.ReadAccepted(file, loaded))
        return -1;
    // Replaced in one assignment after the block was accepted, so a failed load never leaves a
    // mixture of old and new values.
    g_preferences = loaded;
    return 0;
}

int SavePreferencesBlock(HFILE file)
{
    if (file < 0)
        return -1;
    // An accepted file may have left an older version number in the global block, while WriteBlock
    // writes the current form, so the number is renewed. The magic is written as it stands and
    // must already be in the block.
    g_preferences.version = kPreferencesVersion;
    return WriteBlock(file, g_preferences) ? 0 : -1;
}

int MergePreferencesBlock(HFILE file)
{
    if (file < 0)
        return -1;
    // The merged block goes back where the file's block began, so that it
    // replaces that block rather than following it.
    const LONG start = _llseek(file, 0, FILE_CURRENT);
    if (start < 0)
        return -1;
    ScratchBlock scratch;
    PreferencesBlock merged {};
    if (!scratch.ReadAccepted(file, merged))
        return -1;

    // The machine's own settings stay as this program has them.
    const PreferencesBlock& current = g_preferences;
    // Only the units code is the machine's; bit 3 comes from the file. A file word of 3 and a
    // current word of 9 give 1.
    merged.unitsWord = (merged.unitsWord & ~7u) | (current.unitsWord & 7u);
    // Keeps selection display flag 1 alone; flag 2, in selectionOutline, comes from the file.
    merged.selectionWord = (merged.selectionWord & ~1u) | (current.selectionWord & 1u);
    // The 28 bytes from 74: view options and memory sizes.
    std::memcpy(merged.viewOptions, current.viewOptions, sizeof merged.viewOptions);
    merged.spare77 = current.spare77;
    merged.spillFile1Min = current.spillFile1Min;
    merged.spillFile2Min = current.spillFile2Min;
    merged.spillFile1Reserve = current.spillFile1Reserve;
    merged.spillFile2Reserve = current.spillFile2Reserve;
    merged.minSysMemory = current.minSysMemory;
    merged.maxSysMemory = current.maxSysMemory;
    KeepText(merged.spillFolder1, current.spillFolder1);
    KeepText(merged.spillFolder2, current.spillFolder2);
    merged.machineValue1093 = current.machineValue1093;
    // The low four bits are kept and the rest come from the file: 0x35 in the file and 0x0C here
    // give 0x3C.
    merged.machineOptions = (merged.machineOptions & ~0xFu) | (current.machineOptions & 0xFu);
    KeepText(merged.machineText1, current.machineText1);
    KeepText(merged.machineText2, current.machineText2);
    merged.machineOption1226 = (merged.machineOption1226 & ~1u) | (current.machineOption1226 & 1u);
    merged.option1357 = (merged.option1357 & ~1u) | (current.option1357 & 1u);
    merged.toolDialogValue = current.toolDialogValue;
    merged.displayGamma = current.displayGamma;
    merged.machineValue1481 = current.machineValue1481;

    // Memory is updated before the file, so -1 from the steps below means that the file was not
    // rewritten, while the merged preferences are already in force.
    g_preferences = merged;
    // Reading moved the position on by 1537 bytes, for example from 100 to 1637, so it must return
    // to 100 before writing.
    if (_llseek(file, start, FILE_BEGIN) != start)
        return -1;
    return WriteBlock(file, merged) ? 0 : -1;
}

uint32_t GetSaveOptionWord() { return g_preferences.optionWords[1]; }

// Replaces the entire word, so a caller changing one choice should start from GetSaveOptionWord
// and keep the other bits.
void SetSaveOptionWord(uint32_t word) { g_preferences.optionWords[1] = word; }

namespace {
char g_saveFolder[260] = "";
} // namespace

// Points at the one static buffer, whose text changes with the next SetSaveFolder; copy it if it
// must last longer.
const char* GetSaveFolder() { return g_saveFolder; }

void SetSaveFolder(const char* folder)
{
    // Cuts a longer path at 259 characters and always terminates it; null stores an empty text.
    // The "%s" format keeps percent signs in a folder name literal. Do not pass the pointer from
    // GetSaveFolder, since source and target would overlap.
    std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", folder != nullptr ? folder : "");
}
