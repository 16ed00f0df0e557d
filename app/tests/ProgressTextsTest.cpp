// Every progress text the program names is in its resources: a missing one
// leaves the progress window with its general text instead of saying what
// is being done. The ids are read from the program's sources, where each
// is named as a constant, an operation's progress text or a direct call.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/testsupport/ProgramResources.h"
#include "platform/win/Resources.h"

namespace {

namespace fs = std::filesystem;

std::set<unsigned> ProgressTextIdsInSources(const fs::path& root)
{
    static const std::regex named(
        R"((?:ProgressText\w* = |progressTextId = (?:static_cast<int16_t>\()?|SetProgressTextById\()(\d{3,5})\b)");
    std::set<unsigned> ids;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        // Tests and build folders (their names start with "build") are left out.
        const std::string inTree = "/" + fs::relative(path, root).string();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h") ||
            inTree.find("/tests/") != std::string::npos || inTree.rfind("/build", 0) == 0)
            continue;
        std::ifstream in(path);
        const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (std::sregex_iterator it(source.begin(), source.end(), named), end; it != end; ++it)
            ids.insert(static_cast<unsigned>(std::stoul((*it)[1].str())));
    }
    return ids;
}

TEST(ProgressTexts, EveryProgressTextTheProgramNamesIsInItsResources)
{
    const char* source = std::getenv("VL_SOURCE_DIR");
    if (source == nullptr)
        GTEST_SKIP() << "VL_SOURCE_DIR is not set";
    const std::set<unsigned> ids = ProgressTextIdsInSources(source);
    // The sweep finds the texts of the filters, the turns and the floating
    // selection at least; far fewer means the patterns no longer match.
    ASSERT_GE(ids.size(), 30u);
    HMODULE resources = vl::test::LoadProgramResources();
    ASSERT_NE(resources, nullptr);
    std::ostringstream missing;
    for (const unsigned id : ids) {
        char text[256] = {};
        if (LoadString(resources, id, text, sizeof text) <= 0)
            missing << id << ' ';
    }
    EXPECT_EQ(missing.str(), "");
    FreeLibrary(resources);
}

} // namespace
