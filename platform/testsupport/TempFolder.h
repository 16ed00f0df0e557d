// A fresh folder of a test's own under $TMPDIR (else /tmp), removed with all
// it holds when the test is done, so that tests never share or leave files.
//
//   vl::test::TempFolder temp("vlfiles.");
//   ASSERT_TRUE(temp.Made());
//   std::string photo = temp.Write("photo.jpg", "jpeg bytes");
#pragma once

#include <string>

namespace vl::test {

class TempFolder {
public:
    // Makes <base><prefix>XXXXXX; `base` (with a trailing '/') defaults to
    // the temporary folder.
    explicit TempFolder(const std::string& prefix = "vltest.", const std::string& base = std::string());
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // False when the folder could not be made; Folder() is empty then.
    bool Made() const { return !folder_.empty(); }
    // The folder with symbolic links resolved (so that it compares equal to
    // the names the layer hands back) and a trailing '/'.
    const std::string& Folder() const { return folder_; }
    // The same without the trailing '/'.
    std::string Root() const;
    // A name inside the folder.
    std::string Path(const std::string& name) const { return folder_ + name; }
    // Makes (or replaces) a file inside the folder; answers its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    // Leaves the folder on disk, for looking at what a test wrote.
    void Keep() { keep_ = true; }

private:
    std::string folder_;
    bool keep_ = false;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadAll(const std::string& path);
// Makes or replaces a file with the bytes.
void WriteAll(const std::string& path, const std::string& bytes);

} // namespace vl::test
