#include "platform/testsupport/SaneTestConfig.h"

#include "platform/win/SaneSource.h"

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
