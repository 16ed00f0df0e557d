#include "platform/testsupport/SaneTestConfig.h"

#include "platform/win/SaneSource.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>

namespace vl::test {

namespace {

// The test backend's own defaults, with room for a letter page (the
// packaged bed is 200 mm) and an unquantised frame so that whole inches
// give whole pixels.
const SaneTestConfig::Settings kDefaults = {
    {"number_of_devices", "2"},
    {"mode", "Gray"},
    {"depth", "8"},
    {"hand-scanner", "false"},
    {"three-pass", "false"},
    {"three-pass-order", "RGB"},
    {"resolution_min", "1.0"},
    {"resolution_max", "1200.0"},
    {"resolution_quant", "1.0"},
    {"resolution", "50.0"},
    {"test-picture", "\"Solid black\""},
    {"invert-endianess", "false"},
    {"read-limit", "false"},
    {"read-limit-size", "1"},
    {"read-delay", "false"},
    {"read-delay-duration", "1000"},
    {"read-status-code", "\"Default\""},
    {"fuzzy-parameters", "false"},
    {"ppl-loss", "0"},
    {"non-blocking", "false"},
    {"select-fd", "false"},
    {"enable-test-options", "false"},
    {"geometry_min", "0.0"},
    {"geometry_max", "300.0"},
    {"geometry_quant", "0.0"},
    {"tl_x", "0.0"},
    {"tl_y", "0.0"},
    {"br_x", "80.0"},
    {"br_y", "100.0"},
};

// SANE's test backend keeps a little memory it never frees and is unloaded
// at every sane_exit, which leaves the leak checker of the sanitizer builds
// with nameless stacks. The backend is kept mapped for the life of the test
// process, so that its allocations are named and the leak checker's
// suppressions (beside the presenter's) pass over them.
void KeepTestBackendMapped()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    void* sane = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    void* entry = sane != nullptr ? dlsym(sane, "sane_init") : nullptr;
    Dl_info info{};
    if (entry == nullptr || dladdr(entry, &info) == 0 || info.dli_fname == nullptr)
        return;
    std::string library = info.dli_fname;
    std::string backend = library.substr(0, library.rfind('/') + 1) + "sane/libsane-test.so.1";
    dlopen(backend.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

} // namespace

SaneTestConfig::SaneTestConfig(std::initializer_list<std::pair<std::string, std::string>> settings,
                               const std::string& backends)
{
    Settings all = kDefaults;
    for (const auto& [key, value] : settings) {
        bool replaced = false;
        for (auto& [k, v] : all) {
            if (k == key) {
                v = value;
                replaced = true;
            }
        }
        if (!replaced)
            all.emplace_back(key, value);
    }
    std::string conf;
    for (const auto& [k, v] : all)
        conf += k + " " + v + "\n";
    Shared().Write("test.conf", conf);
    Shared().Write("dll.conf", backends.empty() ? std::string() : backends + "\n");
    env_.Set("SANE_CONFIG_DIR", Shared().Root().c_str());
    KeepTestBackendMapped();
}

bool ScanimagePicture(const std::string& args, ScanimagePnm* out)
{
    // scanimage can hang on its way out, the picture already written (its
    // backends are unloaded after a cancelled reader thread may have held
    // the loader's lock): it gets a minute, and a run ended by the timeout
    // counts only when the whole picture came.
    const std::string command = "timeout -k 5 60 scanimage -d test --format=pnm " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string bytes;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        bytes.append(buffer, n);
    const int status = pclose(pipe);
    const bool timedOut = WIFEXITED(status) && WEXITSTATUS(status) == 124;
    if ((status != 0 && !timedOut) || bytes.size() < 2 || bytes[0] != 'P')
        return false;
    // Magic, then width, height and (but for bitmaps) the largest value,
    // with comments between; one blank ends the header.
    const bool bitmap = bytes[1] == '4';
    int numbers[3] = {0, 0, 0};
    size_t at = 2;
    for (int i = 0; i < (bitmap ? 2 : 3); ++i) {
        while (at < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                at = bytes.find('\n', at);
            else
                ++at;
        }
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
            numbers[i] = numbers[i] * 10 + (bytes[at++] - '0');
    }
    if (at >= bytes.size())
        return false;
    out->width = numbers[0];
    out->height = numbers[1];
    out->data = bytes.substr(at + 1);
    if (timedOut) {
        const size_t samples = bytes[1] == '6' ? 3 : 1;
        const size_t sampleBytes = !bitmap && numbers[2] > 255 ? 2 : 1;
        const size_t rowBytes = bitmap ? (static_cast<size_t>(numbers[0]) + 7) / 8
                                       : static_cast<size_t>(numbers[0]) * samples * sampleBytes;
        return out->data.size() == rowBytes * static_cast<size_t>(numbers[1]);
    }
    return true;
}

bool ScanimagePresent() { return std::system("command -v scanimage >/dev/null 2>&1") == 0; }

std::string ScanimageComparisonMissing()
{
    if (!SaneTestConfig::LibraryPresent())
        return "libsane is not installed";
    if (!ScanimagePresent())
        return "scanimage is not installed";
    return std::string();
}

const TempFolder& SaneTestConfig::Shared()
{
    static TempFolder folder("vlsane.");
    return folder;
}

bool SaneTestConfig::LibraryPresent()
{
    return vl::platform::twain::SaneSourceProvider()->Available();
}

} // namespace vl::test
