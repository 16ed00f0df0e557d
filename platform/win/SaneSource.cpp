/*
 * Offers scanners reached through libsane as TWAIN data sources. The provider loads the library at
 * run time into one shared table of entry points, lists the devices and opens one as a
 * SaneDataSource, which turns capabilities and frames into SANE option reads and writes. An image
 * goes through StartImage, then ReadBlock until it answers TWRC_XFERDONE, then NextImagePending;
 * CancelImages ends a scan from whatever point it has reached. Option names are cached until the
 * device says its options changed, and SetCapability and SetFrame refuse while a scan runs.
 */
#include "platform/win/SaneSource.h"

#include "platform/win/Memory.h"

#include <sane/sane.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <vector>

namespace vl::platform::twain {

namespace {

constexpr double kMmPerInch = 25.4;

// The entries of libsane the sources call.
struct SaneLibrary {
    // Doubles as the loaded flag: LoadLibrarySane fills the shared table in one assignment, so a
    // value other than null means the required entries are bound too.
    void* dl = nullptr;
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
    void (*exit)() = nullptr;
    SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool) = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor* (*getOptionDescriptor)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*controlOption)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
    SANE_Status (*getParameters)(SANE_Handle, SANE_Parameters*) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
    // Optional: the text of a status, and the descriptor that tells when
    // data waits.
    SANE_String_Const (*strstatus)(SANE_Status) = nullptr;
    SANE_Status (*getSelectFd)(SANE_Handle, SANE_Int*) = nullptr;
};

const char* const kDefaultLibraryName = "libsane.so.1";

// Read when the library is loaded, so a change takes effect at the next load and not on a table
// already filled.
std::string& LibraryName()
{
    static std::string name = kDefaultLibraryName;
    return name;
}

// The one table that the provider and the open sources call through. Its pointers are null until
// LoadLibrarySane succeeds, so that has to come before other uses.
SaneLibrary& Library()
{
    static SaneLibrary library;
    return library;
}

// The function type is taken from the table's field, so one call both looks up the name and casts
// the address. False means the library lacks the entry.
template <typename F>
bool Bind(void* dl, const char* name, F* out)
{
    *out = reinterpret_cast<F>(dlsym(dl, name));
    return *out != nullptr;
}

// SANE backends stop their reader threads with asynchronous cancellation,
// which may land on any instruction of the reader. The first thread of the
// process that ends (or stops another) has the C library load its unwinder,
// under the loader's lock: a reader stopped right then, as it ends on its
// own after a cancel closed its pipe, leaves that lock held for good, and
// the next library load or unload (sane_exit unloads the backend) waits
// forever. One thread ended here, before any backend runs, does that
// loading once for the life of the process.
void* EndAtOnce(void*) { pthread_exit(nullptr); }

void PrepareThreadEnds()
{
    // The flag is set before the thread is made, so a failed pthread_create is not tried again.
    // The join makes sure the thread has really ended before a backend can start.
    static bool done = false;
    if (done)
        return;
    done = true;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, EndAtOnce, nullptr) == 0)
        pthread_join(thread, nullptr);
}

// Loads libsane once; false when it is missing or lacks an entry.
bool LoadLibrarySane()
{
    SaneLibrary& l = Library();
    if (l.dl != nullptr)
        return true;
    // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a scan;
    // RTLD_LOCAL keeps its symbols from serving other objects.
    void* dl = dlopen(LibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr)
        return false;
    // Filled aside and copied to the shared table at the end. A library that lacks an entry leaves
    // the shared table empty, and a later call tries again from the start.
    SaneLibrary t;
    t.dl = dl;
    bool ok = Bind(dl, "sane_init", &t.init) && Bind(dl, "sane_exit", &t.exit) &&
              Bind(dl, "sane_get_devices", &t.getDevices) && Bind(dl, "sane_open", &t.open) &&
              Bind(dl, "sane_close", &t.close) && Bind(dl, "sane_get_option_descriptor", &t.getOptionDescriptor) &&
              Bind(dl, "sane_control_option", &t.controlOption) && Bind(dl, "sane_get_parameters", &t.getParameters) &&
              Bind(dl, "sane_start", &t.start) && Bind(dl, "sane_read", &t.read) && Bind(dl, "sane_cancel", &t.cancel);
    if (!ok) {
        dlclose(dl);
        return false;
    }
    // A null result is accepted for these two; DeviceFailureText and CancelImages test them before
    // the call.
    t.strstatus = reinterpret_cast<SANE_String_Const (*)(SANE_Status)>(dlsym(dl, "sane_strstatus"));
    t.getSelectFd = reinterpret_cast<SANE_Status (*)(SANE_Handle, SANE_Int*)>(dlsym(dl, "sane_get_select_fd"));
    PrepareThreadEnds();
    l = t;
    return true;
}

// What the user is told when the device ends a scan with `status`.
std::string DeviceFailureText(SANE_Status status)
{
    // In the middle of an image an end of file means too few rows came, which SANE's own wording
    // for the status would not tell the user.
    if (status == SANE_STATUS_EOF)
        return "The scanner stopped before the whole picture came.";
    const char* said = Library().strstatus != nullptr ? Library().strstatus(status) : nullptr;
    // Without a text from the library the number is shown, so that the user still has something to
    // report.
    if (said == nullptr || said[0] == '\0')
        return "The scanner could not scan (SANE status " + std::to_string(static_cast<int>(status)) + ").";
    return std::string("The scanner could not scan: ") + said + ".";
}

// What the user is told when the picture the device announces cannot be
// taken.
std::string AnnouncedPictureText(const SANE_Parameters& p)
{
    // SANE announces -1 lines when the length is not known beforehand, as with hand-fed devices.
    // The transfer needs a fixed row count, so such a picture is refused.
    if (p.lines <= 0)
        return "The scanner does not tell the length of its picture before it scans, so the picture cannot be "
               "taken.";
    return "The scanner's picture is larger than can be taken. Choose a smaller area or a lower resolution.";
}

bool SameText(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

bool IsFeederName(const std::string& name)
{
    // "ADF Front" and "Automatic Document Feeder" count as feeders, "Flatbed" does not. Backends
    // choose their own source names, so a part of the name is looked for and not the whole.
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("adf") != std::string::npos || lower.find("feeder") != std::string::npos;
}

// The bits a pixel type asks of "mode" and "depth".
enum class ModeKind { Lineart, Gray, Color, Other };

// The whole name has to match apart from case: "GRAY" is Gray, while a name with added words such
// as "True Gray" is Other and is not offered as a pixel type.
ModeKind KindOfMode(const std::string& mode)
{
    if (SameText(mode, "Lineart") || SameText(mode, "Binary") || SameText(mode, "Black & White"))
        return ModeKind::Lineart;
    if (SameText(mode, "Gray") || SameText(mode, "Grey") || SameText(mode, "Grayscale"))
        return ModeKind::Gray;
    if (SameText(mode, "Color") || SameText(mode, "Colour"))
        return ModeKind::Color;
    return ModeKind::Other;
}

// One open device and the scan running on it. It is idle, or started with rows still to come, or
// started and done; ReadBlock works in the middle state, and NextImagePending or CancelImages
// leads out of the last two.
class SaneDataSource final : public DataSource {
public:
    SaneDataSource(SANE_Handle handle) : h_(handle) { RememberDefaults(); }
    ~SaneDataSource() override
    {
        // A running scan is cancelled before the handle is closed, since the cancel still needs
        // the handle.
        if (started_)
            CancelImages();
        Library().close(h_);
    }

    TW_UINT16 GetCapability(TW_UINT16 cap, CapabilityValue* value, TW_UINT16* condition) override;
    TW_UINT16 SetCapability(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item, TW_UINT16* condition) override;
    TW_UINT16 ResetCapability(TW_UINT16 cap, TW_UINT16* condition) override;
    FrameInches Frame(bool defaultFrame) override;
    TW_UINT16 SetFrame(const FrameInches& frame, TW_UINT16* condition) override;
    TW_UINT16 StartImage(TW_UINT16* condition) override;
    TW_UINT16 ImageInfo(TW_IMAGEINFO* info, TW_UINT16* condition) override;
    // PixelTypes offers black and white, gray and RGB but no palette type, so there is no palette
    // to fetch.
    TW_UINT16 Palette(TW_PALETTE8*, TW_UINT16* condition) override
    {
        *condition = TWCC_BADPROTOCOL;
        return TWRC_FAILURE;
    }
    void SetupMemoryTransfer(TW_SETUPMEMXFER* setup) override;
    TW_UINT16 ReadBlock(TW_IMAGEMEMXFER* block, const TransferPulse& pulse, TW_UINT16* condition) override;
    TW_UINT16 TransferFile(const TW_SETUPFILEXFER&, TW_UINT16* condition) override
    {
        *condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    TW_UINT16 NextImagePending() override;
    void CancelImages() override;
    // Three-pass colour counts the rows of its three frames: a picture of 1000 lines answers 3000,
    // the same scale on which ReadPlaneBlock reports progress to the pulse.
    long ImageRows() const override { return started_ ? params_.lines * (threePass_ ? 3 : 1) : 0; }
    std::string TakeFailureText() override
    {
        std::string text;
        text.swap(failure_);
        return text;
    }

private:
    // Options by name, found afresh after the device says they changed.
    const SANE_Option_Descriptor* Option(const char* name, SANE_Int* index);
    // An option can exist and yet be inactive because of another setting, such as a depth that
    // applies in some modes. An inactive option is treated like a missing one.
    bool Usable(const SANE_Option_Descriptor* d) const
    {
        return d != nullptr && SANE_OPTION_IS_ACTIVE(d->cap) && d->size >= 1;
    }
    bool GetNumber(const char* name, double* value);
    // SANE_INFO_INEXACT lands in *inexact.
    bool SetNumber(const char* name, double value, bool* inexact);
    bool GetString(const char* name, std::string* value);
    bool SetString(const char* name, const std::string& value);
    std::vector<std::string> Strings(const char* name);
    // After a reload the indexes and descriptors may have changed. Emptying the cache makes the
    // next Option call list them again; descriptors fetched before the set should not be used
    // after it.
    void NoteInfo(SANE_Int info)
    {
        if (info & SANE_INFO_RELOAD_OPTIONS)
            names_.clear();
    }

    void RememberDefaults();
    std::vector<TW_UINT16> PixelTypes();
    bool CurrentPixelType(TW_UINT16* type);
    bool SetPixelType(TW_UINT16 type);
    const char* ResolutionOption(bool vertical);
    TW_UINT16 ResolutionCapability(bool vertical, CapabilityValue* value, TW_UINT16* condition);
    TW_UINT16 LevelCapability(const char* name, double defaultValue, CapabilityValue* value);
    TW_UINT16 SetLevel(const char* name, TW_UINT32 item, TW_UINT16* condition);
    bool FeederEnabled();
    bool SetFeeder(bool enabled);
    double ToInches(const char* name, double value);
    double FromInches(const char* name, double inches);
    bool Range(const char* name, double* min, double* max);
    bool ReadParameters(TW_UINT16* condition);
    bool ParametersAgree(SANE_Parameters* out);
    // Reads `bytes` of the current frame into `to`; the pulse is told the
    // rows of the whole image read so far (`rowsBefore` plus these).
    // TWRC_SUCCESS, else the answer for the caller (the scan cancelled).
    TW_UINT16 ReadFrame(BYTE* to, long bytes, long rowsBefore, const TransferPulse& pulse, TW_UINT16* condition);
    // Reads what is left of a frame after its announced rows, up to SANE's
    // end of file.
    void DrainFrame();
    // Three-pass colour: the planes go out red, green, blue, whatever the
    // order the device scans them in; a frame that comes before its turn is
    // held until then.
    TW_UINT16 ReadPlaneBlock(BYTE* memory, long rows, TW_IMAGEMEMXFER* block, const TransferPulse& pulse,
                             TW_UINT16* condition);
    // Fills in the block's layout for `rows` rows from the current row.
    void DescribeBlock(TW_IMAGEMEMXFER* block, long rows) const;
    // The result is also the index into held_ and is compared with plane_, so the three numbers
    // must stay in the order the planes go out. -1 stands for a frame that carries the whole
    // picture.
    static int FrameColour(SANE_Frame format)
    {
        return format == SANE_FRAME_RED ? 0 : format == SANE_FRAME_GREEN ? 1 : format == SANE_FRAME_BLUE ? 2 : -1;
    }

    // Owned by this object from construction; the destructor closes it.
    SANE_Handle h_;
    // Option names with their indexes. Empty means not listed yet or out of date, which is what
    // makes Option fill it.
    std::vector<std::pair<std::string, SANE_Int>> names_;
    // Values at opening, put back by MSG_RESET.
    std::string defaultMode_, defaultSource_;
    // A value stays 0 when the device did not answer at opening. ResetCapability relies on that
    // for the depth, which it then leaves alone.
    double defaultDepth_ = 0, defaultXRes_ = 0, defaultYRes_ = 0, defaultBrightness_ = 0, defaultContrast_ = 0;
    // True from a successful start until the cancel or the move to the next image.
    bool started_ = false;
    // True once the last row has gone out; ReadBlock then refuses until another image starts.
    bool done_ = false;
    // Why the last image failed, for the user.
    std::string failure_;
    // Checked by ParametersAgree before it is stored. During three-pass colour the format and
    // last_frame follow the current frame, while width, lines and row size stay those of the
    // first.
    SANE_Parameters params_{};
    double xdpi_ = 0, ydpi_ = 0;
    // Whether the running scan has delivered a byte; CancelImages waits for the first one when it
    // has not.
    bool dataSeen_ = false;
    // Rows already handed out, counted within the current plane for three-pass colour and within
    // the whole image otherwise.
    long rowsRead_ = 0;
    // Three-pass colour: the plane going out (0 red .. 2 blue), the colour
    // of the frame the device is sending (-1 between frames), the frames
    // read whole or in part, and the frames held for their turn.
    bool threePass_ = false;
    int plane_ = 0;
    int frameColour_ = -1;
    // Counts the frame being sent as well, so framesBegun_ - 1 frames lie before it.
    int framesBegun_ = 0;
    std::vector<uint8_t> held_[3];
};

const SANE_Option_Descriptor* SaneDataSource::Option(const char* name, SANE_Int* index)
{
    if (names_.empty()) {
        SANE_Int count = 0;
        // Option 0 holds the number of options, itself included, so the named ones run from 1 to
        // count - 1. The clamp bounds the loop when a device answers a nonsensical count.
        const SANE_Option_Descriptor* first = Library().getOptionDescriptor(h_, 0);
        if (first == nullptr || first->type != SANE_TYPE_INT ||
            Library().controlOption(h_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return nullptr;
        count = std::clamp<SANE_Int>(count, 0, 4096);
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = Library().getOptionDescriptor(h_, i);
            if (d != nullptr && d->name != nullptr && d->name[0] != '\0')
                names_.emplace_back(d->name, i);
        }
        if (names_.empty())
            names_.emplace_back("", 0); // a device with no options is asked once
    }
    for (const auto& [n, i] : names_) {
        if (n == name) {
            // The descriptor is fetched anew and its name compared, so an index that has come to
            // mean another option gives null and not a wrong setting.
            const SANE_Option_Descriptor* d = Library().getOptionDescriptor(h_, i);
            if (d == nullptr || d->name == nullptr || std::strcmp(d->name, name) != 0)
                return nullptr;
            if (index != nullptr)
                *index = i;
            return d;
        }
    }
    return nullptr;
}

bool SaneDataSource::GetNumber(const char* name, double* value)
{
    SANE_Int index = 0;
    const SANE_Option_Descriptor* d = Option(name, &index);
    // Covers the checks for a missing, inactive or non-numeric option, so callers can pass a name
    // without knowing whether the device has it. On failure the output keeps the caller's value.
    if (!Usable(d) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) ||
        d->size < static_cast<SANE_Int>(sizeof(SANE_Word)))
        return false;
    // An array option gives its first value.
    std::vector<SANE_Word> words(static_cast<size_t>(d->size) / sizeof(SANE_Word) + 1);
    // SANE writes the option's full size and not one word, so the buffer has room for the whole
    // array. A table of 1024 bytes needs 256 words and gets 257.
    if (Library().controlOption(h_, index, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    *value = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(words[0]) : words[0];
    return true;
}

bool SaneDataSource::SetNumber(const char* name, double value, bool* inexact)
{
    SANE_Int index = 0;
    const SANE_Option_Descriptor* d = Option(name, &index);
    // Unlike GetNumber this insists on exactly one word, because one word is what is passed; an
    // array option would read past it.
    if (!Usable(d) || !SANE_OPTION_IS_SETTABLE(d->cap) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) ||
        d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
        return false;
    // SANE's fixed-point numbers have 16 fraction bits: 25.4 becomes 25.4 * 65536 = 1664614.4,
    // rounded to 1664614. Integer options take the nearest whole number.
    SANE_Word word = d->type == SANE_TYPE_FIXED ? static_cast<SANE_Word>(std::lround(value * 65536.0))
                                                : static_cast<SANE_Word>(std::lround(value));
    SANE_Int info = 0;
    if (Library().controlOption(h_, index, SANE_ACTION_SET_VALUE, &word, &info) != SANE_STATUS_GOOD)
        return false;
    // The flag is set and not cleared, so several calls can share one variable that tells whether
    // some value was rounded by the device.
    if (inexact != nullptr && (info & SANE_INFO_INEXACT))
        *inexact = true;
    NoteInfo(info);
    return true;
}

bool SaneDataSource::GetString(const char* name, std::string* value)
{
    SANE_Int index = 0;
    const SANE_Option_Descriptor* d = Option(name, &index);
    if (!Usable(d) || d->type != SANE_TYPE_STRING || d->size > 4096)
        return false;
    // One byte more than the option's size, and the last byte is set to zero again after the read,
    // so the text ends even when the device fills its whole size without a terminator.
    std::vector<char> text(static_cast<size_t>(d->size) + 1, '\0');
    if (Library().controlOption(h_, index, SANE_ACTION_GET_VALUE, text.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    text.back() = '\0';
    *value = text.data();
    return true;
}

bool SaneDataSource::SetString(const char* name, const std::string& value)
{
    SANE_Int index = 0;
    const SANE_Option_Descriptor* d = Option(name, &index);
    // The value must be shorter than the option's size to leave room for its terminator: an option
    // of size 8 takes at most 7 characters.
    if (!Usable(d) || !SANE_OPTION_IS_SETTABLE(d->cap) || d->type != SANE_TYPE_STRING || d->size > 4096 ||
        value.size() >= static_cast<size_t>(d->size))
        return false;
    // The buffer has the option's full size and not just the text's, since a backend may write the
    // value it actually chose back into it.
    std::vector<char> text(static_cast<size_t>(d->size), '\0');
    std::memcpy(text.data(), value.data(), value.size());
    SANE_Int info = 0;
    if (Library().controlOption(h_, index, SANE_ACTION_SET_VALUE, text.data(), &info) != SANE_STATUS_GOOD)
        return false;
    NoteInfo(info);
    return true;
}

std::vector<std::string> SaneDataSource::Strings(const char* name)
{
    std::vector<std::string> out;
    // Answers copies, because the descriptor's list may be replaced as soon as an option is set. A
    // missing option or one without a string list gives an empty vector.
    const SANE_Option_Descriptor* d = Option(name, nullptr);
    if (!Usable(d) || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST ||
        d->constraint.string_list == nullptr)
        return out;
    // The list ends with a null pointer; the limit of 256 stops the walk if that end does not
    // come.
    for (int i = 0; i < 256 && d->constraint.string_list[i] != nullptr; ++i)
        out.emplace_back(d->constraint.string_list[i]);
    return out;
}

bool SaneDataSource::Range(const char* name, double* min, double* max)
{
    const SANE_Option_Descriptor* d = Option(name, nullptr);
    if (!Usable(d) || d->constraint_type != SANE_CONSTRAINT_RANGE || d->constraint.range == nullptr)
        return false;
    // Range bounds are stored in the option's own type, so fixed-point bounds need the same
    // conversion as fixed-point values.
    bool fixed = d->type == SANE_TYPE_FIXED;
    *min = fixed ? SANE_UNFIX(d->constraint.range->min) : d->constraint.range->min;
    *max = fixed ? SANE_UNFIX(d->constraint.range->max) : d->constraint.range->max;
    // A range whose ends are reversed is reported as no range, which keeps it away from std::clamp
    // in SetFrame, where the lower bound must not exceed the upper.
    return *min <= *max;
}

// Runs from the constructor, before a caller can change a setting. Failed reads are ignored here
// and leave the empty or zero defaults.
void SaneDataSource::RememberDefaults()
{
    GetString("mode", &defaultMode_);
    GetString("source", &defaultSource_);
    GetNumber("depth", &defaultDepth_);
    GetNumber(ResolutionOption(false), &defaultXRes_);
    GetNumber(ResolutionOption(true), &defaultYRes_);
    GetNumber("brightness", &defaultBrightness_);
    GetNumber("contrast", &defaultContrast_);
}

bool DepthOffered(const SANE_Option_Descriptor* d, int depth)
{
    if (d == nullptr || d->type != SANE_TYPE_INT)
        return false;
    // The first word of a SANE word list is its length: the list 3, 1, 8, 16 offers the three
    // depths 1, 8 and 16.
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list != nullptr) {
        SANE_Int n = std::clamp<SANE_Int>(d->constraint.word_list[0], 0, 256);
        for (SANE_Int i = 1; i <= n; ++i)
            if (d->constraint.word_list[i] == depth)
                return true;
        return false;
    }
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr)
        return d->constraint.range->min <= depth && depth <= d->constraint.range->max;
    // Without a constraint there is nothing that vouches for the depth, so it counts as not
    // offered.
    return false;
}

std::vector<TW_UINT16> SaneDataSource::PixelTypes()
{
    bool bw = false, gray = false, rgb = false;
    for (const std::string& mode : Strings("mode")) {
        switch (KindOfMode(mode)) {
        case ModeKind::Lineart: bw = true; break;
        case ModeKind::Gray: gray = true; break;
        case ModeKind::Color: rgb = true; break;
        default: break;
        }
    }
    // Some devices have no line-art mode but scan gray at one bit. SetPixelType makes the same
    // substitution when black and white is chosen.
    if (gray && !bw && DepthOffered(Option("depth", nullptr), 1))
        bw = true;
    std::vector<TW_UINT16> out;
    if (bw)
        out.push_back(TWPT_BW);
    if (gray)
        out.push_back(TWPT_GRAY);
    if (rgb)
        out.push_back(TWPT_RGB);
    return out;
}

bool SaneDataSource::CurrentPixelType(TW_UINT16* type)
{
    std::string mode;
    if (!GetString("mode", &mode))
        return false;
    // 8 bits is assumed when the device has no depth option, so a gray mode alone is reported as
    // gray.
    double depth = 8;
    GetNumber("depth", &depth);
    switch (KindOfMode(mode)) {
    case ModeKind::Lineart: *type = TWPT_BW; return true;
    case ModeKind::Gray: *type = depth == 1 ? TWPT_BW : TWPT_GRAY; return true;
    case ModeKind::Color: *type = TWPT_RGB; return true;
    default: return false;
    }
}

bool SaneDataSource::SetPixelType(TW_UINT16 type)
{
    // find answers pointers into this copy. They remain good after SetString, which can make the
    // device replace its own list.
    std::vector<std::string> modes = Strings("mode");
    auto find = [&](ModeKind kind) -> const std::string* {
        for (const auto& m : modes)
            if (KindOfMode(m) == kind)
                return &m;
        return nullptr;
    };
    const std::string* mode = nullptr;
    int depth = 8;
    if (type == TWPT_BW) {
        mode = find(ModeKind::Lineart);
        // No line-art mode: gray at a depth of 1 is taken, provided the device offers that depth.
        if (mode == nullptr) {
            mode = find(ModeKind::Gray);
            depth = 1;
            if (mode == nullptr || !DepthOffered(Option("depth", nullptr), 1))
                return false;
        }
    } else if (type == TWPT_GRAY) {
        mode = find(ModeKind::Gray);
    } else if (type == TWPT_RGB) {
        mode = find(ModeKind::Color);
    }
    // The mode goes first because it can change which other options are active, the depth among
    // them; the depth is looked up after that.
    if (mode == nullptr || !SetString("mode", *mode))
        return false;
    // Line art fixes its own depth. For gray and colour the depth is set outright, since a 1 left
    // from an earlier black-and-white choice would otherwise remain.
    if (KindOfMode(*mode) != ModeKind::Lineart && Usable(Option("depth", nullptr)))
        return SetNumber("depth", depth, nullptr);
    return true;
}

const char* SaneDataSource::ResolutionOption(bool vertical)
{
    // Devices with separate axes have their own names for them; the others share "resolution", and
    // then setting one axis sets both.
    const char* own = vertical ? "y-resolution" : "x-resolution";
    if (Usable(Option(own, nullptr)))
        return own;
    return "resolution";
}

TW_UINT16 SaneDataSource::ResolutionCapability(bool vertical, CapabilityValue* value, TW_UINT16* condition)
{
    const char* name = ResolutionOption(vertical);
    const SANE_Option_Descriptor* d = Option(name, nullptr);
    double current = 0;
    if (!GetNumber(name, &current)) {
        *condition = TWCC_CAPUNSUPPORTED;
        return TWRC_FAILURE;
    }
    double def = vertical ? defaultYRes_ : defaultXRes_;
    bool fixed = d->type == SANE_TYPE_FIXED;
    // Puts a SANE word into the protocol's fixed-point item, whether the device keeps its
    // resolution in whole or fixed-point numbers.
    auto item = [&](SANE_Word w) { return Fix32ToItem(FloatToFix32(fixed ? SANE_UNFIX(w) : w)); };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
        // A quantum of 0 means the device states no step; 1 dpi is then given as the step of the
        // range.
        SANE_Word quant = d->constraint.range->quant;
        TW_UINT32 step = quant > 0 ? item(quant) : Fix32ToItem(FloatToFix32(1));
        *value = CapabilityValue::Span(TWTY_FIX32, item(d->constraint.range->min), item(d->constraint.range->max), step,
                                       Fix32ToItem(FloatToFix32(def)), Fix32ToItem(FloatToFix32(current)));
        return TWRC_SUCCESS;
    }
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list != nullptr) {
        std::vector<TW_UINT32> items;
        // Positions in the list and not values. They stay at 0, the first entry, when the current
        // or default resolution is not found.
        TW_UINT32 cur = 0, dflt = 0;
        SANE_Int n = std::clamp<SANE_Int>(d->constraint.word_list[0], 0, 1024);
        for (SANE_Int i = 1; i <= n; ++i) {
            // The entries are converted the same way GetNumber converts the current value, so the
            // exact comparison finds a value that came from this list.
            double v = fixed ? SANE_UNFIX(d->constraint.word_list[i]) : d->constraint.word_list[i];
            if (v == current)
                cur = static_cast<TW_UINT32>(items.size());
            if (v == def)
                dflt = static_cast<TW_UINT32>(items.size());
            items.push_back(item(d->constraint.word_list[i]));
        }
        if (!items.empty()) {
            *value = CapabilityValue::List(TWTY_FIX32, items, cur, dflt);
            return TWRC_SUCCESS;
        }
    }
    *value = CapabilityValue::One(TWTY_FIX32, Fix32ToItem(FloatToFix32(current)));
    return TWRC_SUCCESS;
}

// Brightness and contrast run from -1000 to 1000 as the protocol has them,
// spread over the option's range; a device without the option holds 0.
TW_UINT16 SaneDataSource::LevelCapability(const char* name, double defaultValue, CapabilityValue* value)
{
    double min = 0, max = 0, current = 0;
    // A device range of -100 to 100 maps its value 50 to 150 / 200 * 2000 - 1000 = 500. An empty
    // range maps to 0, which avoids a division by zero.
    auto level = [&](double v) { return max > min ? (v - min) / (max - min) * 2000.0 - 1000.0 : 0.0; };
    if (!GetNumber(name, &current) || !Range(name, &min, &max)) {
        *value = CapabilityValue::One(TWTY_FIX32, Fix32ToItem(FloatToFix32(0)));
        return TWRC_SUCCESS;
    }
    *value = CapabilityValue::Span(TWTY_FIX32, Fix32ToItem(FloatToFix32(-1000)), Fix32ToItem(FloatToFix32(1000)),
                                   Fix32ToItem(FloatToFix32(1)), Fix32ToItem(FloatToFix32(level(defaultValue))),
                                   Fix32ToItem(FloatToFix32(level(current))));
    return TWRC_SUCCESS;
}

TW_UINT16 SaneDataSource::SetLevel(const char* name, TW_UINT32 item, TW_UINT16* condition)
{
    double level = Fix32ToFloat(ItemToFix32(item));
    double min = 0, max = 0;
    if (level < -1000 || level > 1000) {
        *condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    if (!Range(name, &min, &max)) {
        // Without the option only the neutral level holds.
        if (level == 0)
            return TWRC_SUCCESS;
        *condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    bool inexact = false;
    // The reverse of the formula in LevelCapability: level 500 on a range of -100 to 100 gives
    // -100 + 1500 / 2000 * 200 = 50.
    if (!SetNumber(name, min + (level + 1000.0) / 2000.0 * (max - min), &inexact)) {
        *condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    // TWRC_CHECKSTATUS tells the caller that the device took a nearby value, so it should read the
    // setting back.
    return inexact ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

bool SaneDataSource::FeederEnabled()
{
    std::string source;
    return GetString("source", &source) && IsFeederName(source);
}

bool SaneDataSource::SetFeeder(bool enabled)
{
    // Takes the first source whose kind fits, so with the feeder sources "ADF Front" and "ADF
    // Duplex" in that order the front side is chosen. False means the device has no source of the
    // wanted kind.
    for (const std::string& s : Strings("source")) {
        if (IsFeederName(s) == enabled)
            return SetString("source", s);
    }
    return false;
}

TW_UINT16 SaneDataSource::GetCapability(TW_UINT16 cap, CapabilityValue* value, TW_UINT16* condition)
{
    switch (cap) {
    case ICAP_XFERMECH: *value = CapabilityValue::List(TWTY_UINT16, {TWSX_MEMORY}, 0, 0); return TWRC_SUCCESS;
    case ICAP_PIXELTYPE: {
        std::vector<TW_UINT16> types = PixelTypes();
        TW_UINT16 current = 0;
        // With no known mode to offer or a current mode that fits none of them, the break leads to
        // the refusal at the end.
        if (types.empty() || !CurrentPixelType(&current))
            break;
        std::vector<TW_UINT32> items(types.begin(), types.end());
        // Both are indexes into the list. The default is worked out from the mode and depth
        // remembered at opening, with gray at one bit again counting as black and white.
        TW_UINT32 cur = 0, dflt = 0;
        for (size_t i = 0; i < types.size(); ++i) {
            if (types[i] == current)
                cur = static_cast<TW_UINT32>(i);
            if (types[i] == (KindOfMode(defaultMode_) == ModeKind::Color  ? TWPT_RGB
                             : KindOfMode(defaultMode_) == ModeKind::Gray ? (defaultDepth_ == 1 ? TWPT_BW : TWPT_GRAY)
                                                                          : TWPT_BW))
                dflt = static_cast<TW_UINT32>(i);
        }
        *value = CapabilityValue::List(TWTY_UINT16, items, cur, dflt);
        return TWRC_SUCCESS;
    }
    case ICAP_PIXELFLAVOR: {
        // Gray stands in when the mode cannot be told, which leads to the chocolate flavour.
        TW_UINT16 type = TWPT_GRAY;
        CurrentPixelType(&type);
        // SANE's 1-bit samples are 1 for black: 0 is the lightest shade.
        *value = CapabilityValue::One(TWTY_UINT16, type == TWPT_BW ? TWPF_VANILLA : TWPF_CHOCOLATE);
        return TWRC_SUCCESS;
    }
    case ICAP_XRESOLUTION: return ResolutionCapability(false, value, condition);
    case ICAP_YRESOLUTION: return ResolutionCapability(true, value, condition);
    case ICAP_BRIGHTNESS: return LevelCapability("brightness", defaultBrightness_, value);
    case ICAP_CONTRAST: return LevelCapability("contrast", defaultContrast_, value);
    case CAP_FEEDERENABLED: *value = CapabilityValue::One(TWTY_BOOL, FeederEnabled() ? 1 : 0); return TWRC_SUCCESS;
    // SANE cannot tell whether paper lies in the feeder: it counts as loaded
    // while the feeder is chosen.
    case CAP_FEEDERLOADED: *value = CapabilityValue::One(TWTY_BOOL, FeederEnabled() ? 1 : 0); return TWRC_SUCCESS;
    default: break;
    }
    *condition = TWCC_CAPUNSUPPORTED;
    return TWRC_FAILURE;
}

TW_UINT16 SaneDataSource::SetCapability(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item, TW_UINT16* condition)
{
    auto refuse = [&](TW_UINT16 code) {
        *condition = code;
        return TWRC_FAILURE;
    };
    // A setting changed now would no longer agree with the parameters announced for the running
    // image.
    if (started_)
        return refuse(TWCC_SEQERROR);
    switch (cap) {
    // Blocks in memory are the one transfer this source makes, so choosing them again succeeds and
    // other mechanisms are refused.
    case ICAP_XFERMECH: return (item & 0xFFFF) == TWSX_MEMORY ? TWRC_SUCCESS : refuse(TWCC_BADVALUE);
    case ICAP_PIXELTYPE: {
        std::vector<TW_UINT16> types = PixelTypes();
        TW_UINT16 type = static_cast<TW_UINT16>(item);
        if (std::find(types.begin(), types.end(), type) == types.end() || !SetPixelType(type))
            return refuse(TWCC_BADVALUE);
        return TWRC_SUCCESS;
    }
    case ICAP_PIXELFLAVOR: {
        TW_UINT16 type = TWPT_GRAY;
        CurrentPixelType(&type);
        TW_UINT16 flavor = type == TWPT_BW ? TWPF_VANILLA : TWPF_CHOCOLATE;
        // The flavour follows from the pixel type and cannot be chosen; asking for the one already
        // in force is accepted.
        return static_cast<TW_UINT16>(item) == flavor ? TWRC_SUCCESS : refuse(TWCC_BADVALUE);
    }
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        if (itemType != TWTY_FIX32)
            return refuse(TWCC_BADVALUE);
        double dpi = Fix32ToFloat(ItemToFix32(item));
        const char* name = ResolutionOption(cap == ICAP_YRESOLUTION);
        double min = 0, max = 0;
        // Values beyond the range are refused here, whereas SetFrame moves them to its ends. A
        // device without a range is asked directly and may refuse by itself.
        if (dpi <= 0 || (Range(name, &min, &max) && (dpi < min || dpi > max)))
            return refuse(TWCC_BADVALUE);
        bool inexact = false;
        if (!SetNumber(name, dpi, &inexact))
            return refuse(TWCC_BADVALUE);
        return inexact ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
    }
    case ICAP_BRIGHTNESS: return SetLevel("brightness", item, condition);
    case ICAP_CONTRAST: return SetLevel("contrast", item, condition);
    case CAP_FEEDERENABLED: return SetFeeder((item & 0xFFFF) != 0) ? TWRC_SUCCESS : refuse(TWCC_BADVALUE);
    // Whether paper is loaded is a state to be read, not a setting.
    case CAP_FEEDERLOADED: return refuse(TWCC_CAPBADOPERATION);
    default: return refuse(TWCC_CAPUNSUPPORTED);
    }
}

TW_UINT16 SaneDataSource::ResetCapability(TW_UINT16 cap, TW_UINT16* condition)
{
    bool ok = true;
    switch (cap) {
    // These three hold no setting of their own, so a reset has nothing to put back.
    case ICAP_XFERMECH:
    case ICAP_PIXELFLAVOR:
    case CAP_FEEDERLOADED: break;
    case ICAP_PIXELTYPE:
        // The mode is restored before the depth, for the same reason as in SetPixelType: it
        // decides whether the depth option is active.
        ok = SetString("mode", defaultMode_);
        if (ok && defaultDepth_ > 0 && Usable(Option("depth", nullptr)))
            ok = SetNumber("depth", defaultDepth_, nullptr);
        break;
    case ICAP_XRESOLUTION: ok = SetNumber(ResolutionOption(false), defaultXRes_, nullptr); break;
    case ICAP_YRESOLUTION: ok = SetNumber(ResolutionOption(true), defaultYRes_, nullptr); break;
    // A device without the option reports the neutral level 0, so its reset counts as done.
    case ICAP_BRIGHTNESS: ok = !Usable(Option("brightness", nullptr)) || SetNumber("brightness", defaultBrightness_, nullptr); break;
    case ICAP_CONTRAST: ok = !Usable(Option("contrast", nullptr)) || SetNumber("contrast", defaultContrast_, nullptr); break;
    case CAP_FEEDERENABLED: ok = defaultSource_.empty() || SetString("source", defaultSource_); break;
    default: *condition = TWCC_CAPUNSUPPORTED; return TWRC_FAILURE;
    }
    if (!ok) {
        *condition = TWCC_BUMMER;
        return TWRC_FAILURE;
    }
    return TWRC_SUCCESS;
}

double SaneDataSource::ToInches(const char* name, double value)
{
    // Devices give their scan area in millimetres or in pixels. 215.9 mm is 215.9 / 25.4 = 8.5
    // inches, and 2550 pixels at 300 dpi are 8.5 inches as well.
    const SANE_Option_Descriptor* d = Option(name, nullptr);
    if (d != nullptr && d->unit == SANE_UNIT_PIXEL) {
        double dpi = 0;
        // The fourth character of "tl-x" or "br-y" is the axis, which selects the resolution to
        // use. Names passed to this method and to FromInches must have that form.
        GetNumber(ResolutionOption(name[3] == 'y'), &dpi);
        return dpi > 0 ? value / dpi : 0;
    }
    return value / kMmPerInch;
}

double SaneDataSource::FromInches(const char* name, double inches)
{
    const SANE_Option_Descriptor* d = Option(name, nullptr);
    if (d != nullptr && d->unit == SANE_UNIT_PIXEL) {
        double dpi = 0;
        GetNumber(ResolutionOption(name[3] == 'y'), &dpi);
        return inches * dpi;
    }
    return inches * kMmPerInch;
}

FrameInches SaneDataSource::Frame(bool defaultFrame)
{
    FrameInches f;
    double v = 0, min = 0, max = 0;
    // The names and the output pointers run in the same order, and the first two are the near
    // corner; the choice between min and max below depends on that.
    const char* names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
    double* out[4] = {&f.left, &f.top, &f.right, &f.bottom};
    for (int i = 0; i < 4; ++i) {
        if (defaultFrame) {
            // The whole bed.
            if (Range(names[i], &min, &max))
                *out[i] = ToInches(names[i], i < 2 ? min : max);
        } else if (GetNumber(names[i], &v)) {
            *out[i] = ToInches(names[i], v);
        }
    }
    return f;
}

TW_UINT16 SaneDataSource::SetFrame(const FrameInches& frame, TW_UINT16* condition)
{
    if (started_) {
        *condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    // Written as a negated test so that a frame holding a NaN is refused as well, since
    // comparisons with it are false.
    if (!(frame.right > frame.left && frame.bottom > frame.top)) {
        *condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    bool clamped = false;
    // Works in the device's own unit, after FromInches. A value outside the range is moved to its
    // end and noted, so the caller learns of it through TWRC_CHECKSTATUS.
    auto fit = [&](const char* name, double value) {
        double min = 0, max = 0;
        if (Range(name, &min, &max) && (value < min || value > max)) {
            clamped = true;
            return std::clamp(value, min, max);
        }
        return value;
    };
    // A frame a hair off whole pixels (the fixed-point fractions of the
    // caller's units) is taken as the whole pixels meant.
    auto snap = [&](double from, double to, bool vertical) {
        double dpi = 0;
        if (!GetNumber(ResolutionOption(vertical), &dpi) || dpi <= 0)
            return to;
        // At 300 dpi a width of 8.49998 inches is 2549.994 pixels, within 0.01 of 2550, and
        // becomes 8.5 inches. A width of 8.499 inches is 2549.7 pixels and is left as it is.
        double pixels = (to - from) * dpi;
        double whole = std::round(pixels);
        return std::fabs(pixels - whole) < 0.01 ? from + whole / dpi : to;
    };
    double left = fit("tl-x", FromInches("tl-x", frame.left));
    double top = fit("tl-y", FromInches("tl-y", frame.top));
    double right = fit("br-x", FromInches("br-x", snap(frame.left, frame.right, false)));
    double bottom = fit("br-y", FromInches("br-y", snap(frame.top, frame.bottom, true)));
    // The far corner is nudged up by a fraction of the fixed-point step so
    // that a whole number of inches gives its whole number of pixels.
    auto nudge = [&](const char* name, double v) {
        // One inch is 25.4 mm, or 1664614.4 fixed-point steps, which would round down to just
        // under an inch. With the half step added it rounds to 1664615. Whole-number options have
        // no such fraction and are left alone.
        const SANE_Option_Descriptor* d = Option(name, nullptr);
        return d != nullptr && d->type == SANE_TYPE_FIXED ? v + 0.5 / 65536.0 : v;
    };
    double min = 0, max = 0;
    bool ok = true, inexact = false;
    // The far corner first goes to the far end, so that no moment has the
    // near corner beyond it.
    if (Range("br-x", &min, &max))
        ok = SetNumber("br-x", max, nullptr) && ok;
    if (Range("br-y", &min, &max))
        ok = SetNumber("br-y", max, nullptr) && ok;
    // The call stands before && so that the remaining corners are still set after one has failed.
    ok = SetNumber("tl-x", left, &inexact) && ok;
    ok = SetNumber("tl-y", top, &inexact) && ok;
    // The minimum keeps the nudge from pushing the corner past the end of the range, where the
    // device could refuse it. Without a range the plain value is used.
    ok = SetNumber("br-x", std::min(nudge("br-x", right), Range("br-x", &min, &max) ? max : right), &inexact) && ok;
    ok = SetNumber("br-y", std::min(nudge("br-y", bottom), Range("br-y", &min, &max) ? max : bottom), &inexact) && ok;
    if (!ok) {
        *condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    return clamped || inexact ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

// Checks what the device announces before a single byte is trusted: a known
// length, a width and a row size that agree, all within the limits.
bool SaneDataSource::ReadParameters(TW_UINT16* condition)
{
    SANE_Parameters p{};
    // Fills failure_ for the user on a disagreement and leaves params_ untouched; stopping the
    // scan is left to StartImage.
    if (!ParametersAgree(&p)) {
        failure_ = AnnouncedPictureText(p);
        *condition = TWCC_OPERATIONERROR;
        return false;
    }
    params_ = p;
    return true;
}

bool SaneDataSource::ParametersAgree(SANE_Parameters* out)
{
    SANE_Parameters p{};
    if (Library().getParameters(h_, &p) != SANE_STATUS_GOOD)
        return false;
    // What disagrees is still shown to the caller, which may tell the user.
    *out = p;
    const bool colourFrame = FrameColour(p.format) >= 0;
    // A colour plane has one sample per pixel like gray. An unknown format gets 0 channels, which
    // the test below refuses.
    int channels = p.format == SANE_FRAME_GRAY || colourFrame ? 1 : p.format == SANE_FRAME_RGB ? 3 : 0;
    // The frames of three-pass colour come as the planes of an 8-bit image.
    bool depthOk = colourFrame ? p.depth == 8 : p.depth == 8 || p.depth == 16 || (p.depth == 1 && channels == 1);
    long width = p.pixels_per_line;
    // Rounds up to whole bytes: 2550 pixels at 1 bit need (2550 + 7) / 8 = 319 bytes, and in 8-bit
    // RGB 7650. A larger row is accepted as padding, a smaller one is refused.
    long needed = (width * p.depth * channels + 7) / 8;
    if (channels == 0 || !depthOk || p.lines <= 0 || p.lines > kSaneMaxPixels || width <= 0 || width > kSaneMaxPixels ||
        p.bytes_per_line < needed || p.bytes_per_line > kSaneMaxRowBytes)
        return false;
    *out = p;
    return true;
}

TW_UINT16 SaneDataSource::StartImage(TW_UINT16* condition)
{
    // NextImagePending may already have started this image from the feeder, so a second start is a
    // success without effect.
    if (started_)
        return TWRC_SUCCESS;
    // What the device announces is checked before it starts (an image it
    // cannot deliver is not begun) and again after.
    failure_.clear();
    SANE_Parameters before{};
    if (!ParametersAgree(&before)) {
        failure_ = AnnouncedPictureText(before);
        *condition = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    // The device answers no option while it scans: the resolution the
    // image information reports is read before.
    xdpi_ = ydpi_ = 0;
    GetNumber(ResolutionOption(false), &xdpi_);
    GetNumber(ResolutionOption(true), &ydpi_);
    // From here on the device must be cancelled on each way out that does not leave the image
    // running.
    SANE_Status status = Library().start(h_);
    if (status != SANE_STATUS_GOOD) {
        Library().cancel(h_);
        // A cancelled scan and an empty feeder are ordinary ends and get no failure text; both are
        // answered with TWRC_CANCEL.
        if (status != SANE_STATUS_CANCELLED && status != SANE_STATUS_NO_DOCS)
            failure_ = DeviceFailureText(status);
        *condition = status == SANE_STATUS_NO_DOCS ? TWCC_BUMMER : TWCC_OPERATIONERROR;
        return status == SANE_STATUS_CANCELLED || status == SANE_STATUS_NO_DOCS ? TWRC_CANCEL : TWRC_FAILURE;
    }
    // Set before the parameters are checked again, because CancelImages lets a scan deliver its
    // first bytes only when it knows that one has started.
    started_ = true;
    done_ = false;
    dataSeen_ = false;
    rowsRead_ = 0;
    plane_ = 0;
    // Planes left from the image before would otherwise be taken as already received.
    for (auto& h : held_)
        h.clear();
    if (!ReadParameters(condition)) {
        CancelImages();
        return TWRC_FAILURE;
    }
    // The first frame decides for the whole image: a red, green or blue one announces three
    // passes, a gray or RGB one a single pass.
    frameColour_ = FrameColour(params_.format);
    threePass_ = frameColour_ >= 0;
    framesBegun_ = 1;
    return TWRC_SUCCESS;
}

TW_UINT16 SaneDataSource::ImageInfo(TW_IMAGEINFO* info, TW_UINT16* condition)
{
    if (!started_) {
        *condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    std::memset(info, 0, sizeof *info);
    info->XResolution = FloatToFix32(xdpi_);
    info->YResolution = FloatToFix32(ydpi_);
    info->ImageWidth = params_.pixels_per_line;
    info->ImageLength = params_.lines;
    info->SamplesPerPixel = params_.format == SANE_FRAME_RGB || threePass_ ? 3 : 1;
    // Sets as many samples as there are channels: 8-bit RGB gives 8, 8, 8 and 24 bits per pixel;
    // the others keep the zeros from memset.
    for (int i = 0; i < info->SamplesPerPixel; ++i)
        info->BitsPerSample[i] = static_cast<TW_INT16>(params_.depth);
    info->BitsPerPixel = static_cast<TW_INT16>(params_.depth * info->SamplesPerPixel);
    // Three-pass colour goes out as separate planes, so Planar is set; RGB frames carry their
    // samples side by side.
    info->Planar = threePass_ ? 1 : 0;
    info->PixelType = params_.format == SANE_FRAME_RGB || threePass_ ? TWPT_RGB
                      : params_.depth == 1                           ? TWPT_BW
                                                                     : TWPT_GRAY;
    info->Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

void SaneDataSource::SetupMemoryTransfer(TW_SETUPMEMXFER* setup)
{
    SANE_Parameters p{};
    // One byte is the fallback when the row size cannot be learned yet; after the start the
    // checked value is used.
    TW_UINT32 row = 1;
    if (started_)
        row = static_cast<TW_UINT32>(params_.bytes_per_line);
    else if (Library().getParameters(h_, &p) == SANE_STATUS_GOOD && p.bytes_per_line > 0 &&
             p.bytes_per_line <= kSaneMaxRowBytes)
        row = static_cast<TW_UINT32>(p.bytes_per_line);
    // A buffer must hold at least one row, since ReadBlock hands out whole rows. With rows of 7650
    // bytes the answers are 7650, 1048576 and 65536.
    setup->MinBufSize = row;
    setup->MaxBufSize = std::max<TW_UINT32>(row, 1u << 20);
    setup->Preferred = std::max<TW_UINT32>(row, 65536);
}

void SaneDataSource::DescribeBlock(TW_IMAGEMEMXFER* block, long rows) const
{
    block->Compression = TWCP_NONE;
    block->BytesPerRow = static_cast<TW_UINT32>(params_.bytes_per_line);
    block->Columns = static_cast<TW_UINT32>(params_.pixels_per_line);
    block->Rows = static_cast<TW_UINT32>(rows);
    block->XOffset = 0;
    // The row the block begins with, so this must run before rowsRead_ is advanced.
    block->YOffset = static_cast<TW_UINT32>(rowsRead_);
    block->BytesWritten = static_cast<TW_UINT32>(rows * params_.bytes_per_line);
}

TW_UINT16 SaneDataSource::ReadFrame(BYTE* to, long bytes, long rowsBefore, const TransferPulse& pulse,
                                     TW_UINT16* condition)
{
    const long rowBytes = params_.bytes_per_line;
    long got = 0;
    while (got < bytes) {
        SANE_Int len = 0;
        // SANE may deliver fewer bytes than asked, hence the loop. The request is limited to what
        // is still missing, so the buffer cannot receive more than `bytes`.
        SANE_Status status = Library().read(h_, to + got, static_cast<SANE_Int>(bytes - got), &len);
        // A length outside the request would put the next write outside the buffer, so it is
        // treated as a device error.
        if (status == SANE_STATUS_GOOD && (len < 0 || len > bytes - got))
            status = SANE_STATUS_IO_ERROR;
        if (status != SANE_STATUS_GOOD) {
            // This also frees the held planes. When ReadPlaneBlock reads into one of them, `to` no
            // longer points to memory after this call.
            CancelImages();
            // The data ended before the rows announced: the image is not whole.
            if (status != SANE_STATUS_CANCELLED)
                failure_ = DeviceFailureText(status);
            *condition = TWCC_OPERATIONERROR;
            return status == SANE_STATUS_CANCELLED ? TWRC_CANCEL : TWRC_FAILURE;
        }
        got += len;
        dataSeen_ = dataSeen_ || len > 0;
        // Called after a read of no bytes as well, so the caller can still stop a device that is
        // slow to deliver. The division leaves out a row that has come in part.
        if (!pulse(rowsBefore + got / rowBytes)) {
            CancelImages();
            return TWRC_CANCEL;
        }
    }
    return TWRC_SUCCESS;
}

void SaneDataSource::DrainFrame()
{
    // The frame ends with SANE's end of file; bytes beyond the announced
    // rows are not ours to keep.
    SANE_Byte scratch[4096];
    // Reads at most 64 * 4096 = 262144 bytes, so a device that does not report its end cannot hold
    // the program here.
    for (int i = 0; i < 64; ++i) {
        SANE_Int len = 0;
        if (Library().read(h_, scratch, sizeof scratch, &len) != SANE_STATUS_GOOD)
            break;
    }
}

TW_UINT16 SaneDataSource::ReadPlaneBlock(BYTE* memory, long rows, TW_IMAGEMEMXFER* block, const TransferPulse& pulse,
                                         TW_UINT16* condition)
{
    const long rowBytes = params_.bytes_per_line;
    const long lines = params_.lines;
    // Multiplied as size_t, since it is used as the size of a held plane.
    const size_t planeBytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(lines);
    auto fail = [&] {
        // Cancelling clears the scan state and the held planes but not failure_, so the text set
        // afterwards reaches the user.
        CancelImages();
        failure_ = "The scanner's three colour passes did not come as it announced them.";
        *condition = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    };
    // Frames the device sends before the plane wanted are held whole.
    while (held_[plane_].empty() && frameColour_ != plane_) {
        // If a device sends blue, green, red while red is wanted, blue and green are stored in two
        // rounds, then the red frame ends the loop. Green and blue later come from held_ and the
        // device is not asked again.
        if (frameColour_ >= 0) {
            std::vector<uint8_t>& hold = held_[frameColour_];
            if (!hold.empty())
                return fail(); // a colour sent twice
            // Memory for a whole plane can be large; running out of it ends the scan with a
            // message instead of an exception passing through the caller.
            try {
                hold.resize(planeBytes);
            } catch (const std::bad_alloc&) {
                return fail();
            }
            TW_UINT16 rc = ReadFrame(hold.data(), static_cast<long>(planeBytes), (framesBegun_ - 1) * lines, pulse,
                                     condition);
            if (rc != TWRC_SUCCESS)
                return rc;
            // The frame has to be read to its end before the next one can be started.
            DrainFrame();
            frameColour_ = -1;
        }
        // Reached between frames with the wanted colour still missing. A last frame already seen,
        // or three frames begun, means it will not come.
        if (params_.last_frame || framesBegun_ >= 3)
            return fail(); // the colour wanted never came
        if (Library().start(h_) != SANE_STATUS_GOOD)
            return fail();
        // Later frames must have the same width, lines and row size as the first, because the held
        // planes and the row arithmetic are laid out for that size.
        SANE_Parameters p{};
        if (!ParametersAgree(&p) || FrameColour(p.format) < 0 || p.pixels_per_line != params_.pixels_per_line ||
            p.lines != lines || p.bytes_per_line != rowBytes)
            return fail();
        params_.format = p.format;
        params_.last_frame = p.last_frame;
        frameColour_ = FrameColour(p.format);
        ++framesBegun_;
    }
    const long wanted = rows * rowBytes;
    // Decided once, before the copy: the same answer is needed at the end of the plane to know
    // what to release.
    const bool fromHold = !held_[plane_].empty();
    if (fromHold) {
        std::memcpy(memory, held_[plane_].data() + static_cast<size_t>(rowsRead_) * static_cast<size_t>(rowBytes),
                    static_cast<size_t>(wanted));
        // A held plane brings no new data from the device, so the progress stays at the frames
        // received so far while the caller can still stop.
        if (!pulse(framesBegun_ * lines)) {
            CancelImages();
            return TWRC_CANCEL;
        }
    } else {
        // The frames before this one count in full: in the second frame of a 1000-line picture,
        // row 200 is reported as 1200.
        TW_UINT16 rc = ReadFrame(memory, wanted, (framesBegun_ - 1) * lines + rowsRead_, pulse, condition);
        if (rc != TWRC_SUCCESS)
            return rc;
    }
    // Each plane counts its rows from its first.
    DescribeBlock(block, rows);
    rowsRead_ += rows;
    if (rowsRead_ < lines)
        return TWRC_SUCCESS;
    if (fromHold) {
        // Swapping with an empty vector gives the memory back at once, whereas clear would keep it
        // reserved.
        std::vector<uint8_t>().swap(held_[plane_]);
    } else {
        DrainFrame();
        // Marks the device as between frames, so the next call starts another frame for the next
        // plane unless that plane is already held.
        frameColour_ = -1;
    }
    rowsRead_ = 0;
    // The end of the red or green plane is still an ordinary success. TWRC_XFERDONE is answered
    // after the blue one.
    if (++plane_ < 3)
        return TWRC_SUCCESS;
    done_ = true;
    return TWRC_XFERDONE;
}

TW_UINT16 SaneDataSource::ReadBlock(TW_IMAGEMEMXFER* block, const TransferPulse& pulse, TW_UINT16* condition)
{
    if (!started_ || done_) {
        *condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    const long rowBytes = params_.bytes_per_line;
    BYTE* memory = static_cast<BYTE*>(block->Memory.TheMem);
    bool locked = false;
    // With this flag TheMem is a global memory handle and not an address, and it has to be locked
    // to get at the bytes. The unlock helper does nothing for plain pointers.
    if ((block->Memory.Flags & TWMF_HANDLE) && memory != nullptr) {
        memory = static_cast<BYTE*>(GlobalLock(static_cast<HGLOBAL>(block->Memory.TheMem)));
        locked = memory != nullptr;
    }
    auto unlock = [&] {
        if (locked)
            GlobalUnlock(static_cast<HGLOBAL>(block->Memory.TheMem));
    };
    // Whole rows that fit, and no more than remain: 65536 bytes hold 8 rows of 7650, and with 3
    // rows left 3 are read. The row size is at least 1 here, as ParametersAgree has checked.
    long rows = std::min<long>(block->Memory.Length / static_cast<TW_UINT32>(rowBytes), params_.lines - rowsRead_);
    // Also reached when the buffer is smaller than one row; nothing has been read then, and the
    // caller can try again with a larger one.
    if (memory == nullptr || rows <= 0) {
        unlock();
        *condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    if (threePass_) {
        TW_UINT16 rc = ReadPlaneBlock(memory, rows, block, pulse, condition);
        unlock();
        return rc;
    }
    const long wanted = rows * rowBytes;
    // The memory is unlocked before the result is looked at, so a failed read does not leave it
    // locked. The block is described after a success alone.
    TW_UINT16 rc = ReadFrame(memory, wanted, rowsRead_, pulse, condition);
    unlock();
    if (rc != TWRC_SUCCESS)
        return rc;
    DescribeBlock(block, rows);
    rowsRead_ += rows;
    if (rowsRead_ < params_.lines)
        return TWRC_SUCCESS;
    // Reading on to the end of the frame lets the device finish it properly before the next page
    // is started or the scan is cancelled.
    DrainFrame();
    done_ = true;
    return TWRC_XFERDONE;
}

TW_UINT16 SaneDataSource::NextImagePending()
{
    bool feeder = FeederEnabled();
    // Cleared first, because StartImage takes a set flag to mean that the image is already running
    // and would return without starting the next page.
    started_ = false;
    if (!feeder) {
        // With the flatbed there is one image, and sane_cancel is also how SANE is told that a
        // finished scan is over.
        Library().cancel(h_);
        return 0;
    }
    // The feeder holds paper until SANE says it has no documents left.
    TW_UINT16 condition = 0;
    // 0xFFFF is the protocol's count for an unknown number of further images. The next page has
    // really been started at this point, so the caller must fetch or cancel it.
    return StartImage(&condition) == TWRC_SUCCESS ? 0xFFFF : 0;
}

void SaneDataSource::CancelImages()
{
    // A scan just begun is let deliver its first bytes before it is
    // cancelled: a device that reads in a thread of its own may otherwise
    // be stopped while that thread still sets itself up.
    if (started_ && !dataSeen_) {
        SANE_Byte scratch[64];
        SANE_Int len = 0;
        // A device whose reads fail at once (an error it reports) gives
        // nothing to wait on that way: where it offers a descriptor that
        // tells when data waits, that is waited on instead, for a second
        // at most.
        SANE_Int fd = -1;
        if (Library().read(h_, scratch, sizeof scratch, &len) != SANE_STATUS_GOOD && Library().getSelectFd != nullptr &&
            Library().getSelectFd(h_, &fd) == SANE_STATUS_GOOD && fd >= 0) {
            pollfd waiting{fd, POLLIN, 0};
            poll(&waiting, 1, 1000);
        }
    }
    // The state goes back to idle, but failure_ is left alone, because several callers set or keep
    // the reason for the user around this call.
    dataSeen_ = false;
    Library().cancel(h_);
    started_ = false;
    done_ = false;
    threePass_ = false;
    frameColour_ = -1;
    for (auto& h : held_)
        std::vector<uint8_t>().swap(h);
}

// Connects the source manager to SANE: Begin has to succeed before Sources or Open is called, and
// End closes what Begin opened.
class SaneProvider final : public SourceProvider {
public:
    // Loads the library but does not initialise it, so asking whether scanners can be used does
    // not yet search for devices.
    bool Available() override { return LoadLibrarySane(); }
    bool Begin() override
    {
        if (!LoadLibrarySane())
            return false;
        // No authorisation callback is passed, so devices that ask for a password cannot obtain
        // one here.
        SANE_Int version = 0;
        return Library().init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    // Leaves libsane loaded with its table filled, so a later Begin goes straight to the
    // initialisation.
    void End() override { Library().exit(); }
    std::vector<SourceEntry> Sources() override
    {
        std::vector<SourceEntry> out;
        const SANE_Device** devices = nullptr;
        // SANE_FALSE asks for network devices as well as local ones. The list belongs to SANE and
        // the next query may replace it, so its texts are copied into the entries.
        if (Library().getDevices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || devices == nullptr)
            return out;
        // The list ends with a null pointer; the limit bounds the walk if that is missing.
        for (int i = 0; i < 1024 && devices[i] != nullptr; ++i) {
            const SANE_Device* d = devices[i];
            if (d->name == nullptr)
                continue;
            SourceEntry e;
            // The device name is shown when there is no model text, so the user has something to
            // choose by.
            e.productName = d->model != nullptr && d->model[0] != '\0' ? d->model : d->name;
            e.manufacturer = d->vendor != nullptr ? d->vendor : "";
            e.productFamily = d->type != nullptr ? d->type : "";
            // The SANE device name is what Open passes back to the library to reach this same
            // device.
            e.path = d->name;
            out.push_back(e);
        }
        return out;
    }
    std::unique_ptr<DataSource> Open(const SourceEntry& entry, TW_UINT16* condition) override
    {
        SANE_Handle handle = nullptr;
        if (Library().open(entry.path.c_str(), &handle) != SANE_STATUS_GOOD || handle == nullptr) {
            *condition = TWCC_NODS;
            return nullptr;
        }
        // The new source takes over the handle and reads the device's current settings as its
        // defaults while it is constructed.
        return std::make_unique<SaneDataSource>(handle);
    }
};

} // namespace

SourceProvider* SaneSourceProvider()
{
    static SaneProvider provider;
    return &provider;
}

void SetSaneLibraryNameForTests(const char* name)
{
    // Null brings back the default library name. The same name again changes nothing and keeps the
    // loaded table.
    std::string wanted = name != nullptr ? name : kDefaultLibraryName;
    if (wanted == LibraryName())
        return;
    // Emptying the table makes the next LoadLibrarySane load the newly named library. No source
    // may be open across this change, as its destructor calls through the table.
    SaneLibrary& l = Library();
    // The library stays mapped: a backend may have left threads or
    // handlers behind that still point into it.
    l = SaneLibrary();
    LibraryName() = wanted;
}

} // namespace vl::platform::twain
