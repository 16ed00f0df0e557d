/*
 * Makes a uniquely named folder and removes its whole tree on destruction. An empty folder_ marks
 * a failed creation, and both Root and the destructor check for it.
 */
#include "platform/testsupport/TempFolder.h"

#include "platform/win/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vl::test {

TempFolder::TempFolder(const std::string& prefix, const std::string& base)
{
    std::string pattern = (base.empty() ? vl::platform::TempFolder() : base) + prefix + "XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        return;
    // With an error code canonical reports failure without throwing, and the unresolved name is
    // used instead.
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(buffer.data(), ec);
    folder_ = (ec ? std::string(buffer.data()) : real.string()) + "/";
}

TempFolder::~TempFolder()
{
    if (folder_.empty() || keep_)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string TempFolder::Root() const
{
    // "/tmp/vltest.Ab12Cd/" gives "/tmp/vltest.Ab12Cd"; the empty check keeps size() - 1 from
    // wrapping round.
    return folder_.empty() ? folder_ : folder_.substr(0, folder_.size() - 1);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const
{
    std::string path = Path(name);
    WriteAll(path, bytes);
    return path;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace vl::test
