// The product's application object in tests, with its program folder where
// the build put the resource library (or where a test wants it).
#pragma once

#include <cstdlib>
#include <string>
#include <utility>

#include "app/ProductApp.h"

namespace vl::test {

// The build's program folder with a trailing '/'; empty when the tests run
// without VL_BIN_DIR.
inline std::string BinFolder()
{
    const char* bin = std::getenv("VL_BIN_DIR");
    return bin != nullptr ? std::string(bin) + "/" : std::string();
}

class ProgramFolderApp : public CProductApp {
public:
    explicit ProgramFolderApp(std::string folder = BinFolder()) : folder_(std::move(folder)) {}

protected:
    std::string ExecutableFolder() override { return folder_; }

private:
    std::string folder_;
};

} // namespace vl::test
