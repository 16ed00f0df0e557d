// What the contact-sheet content tests share: the image-document fixture
// (resource library, engine, an application that records message boxes)
// with the codec frame, the manual clock and the catalogs' temporary folder,
// and contents whose source is a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "catalog/CatalogContent.h"
#include "catalog/ContactSheetContent.h"
#include "formats/MediaEntryFactory.h"
#include "formats/codec/CodecFrame.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "platform/win/Clock.h"
#include "services/ProgressWindow.h"

namespace contactsheet_test {

namespace fs = std::filesystem;

// The six source operations over a folder of files (sorted by name), or
// over the result list when the content uses it; searches answer what the
// test scripts.
template <class Base>
class FolderSource : public Base {
public:
    int BeginItems(FilePath& path) override
    {
        names_.clear();
        next_ = 0;
        if (this->GetUsesResultList()) {
            for (CollectionResultNode* node = this->ResultList(); node != nullptr; node = node->next)
                names_.push_back(node->path->GetPath());
        } else {
            const fs::path folder = fs::path(path.GetPath() != nullptr ? path.GetPath() : "").parent_path();
            std::error_code error;
            for (const auto& item : fs::directory_iterator(folder, error))
                if (item.is_regular_file())
                    names_.push_back(item.path().string());
            std::sort(names_.begin(), names_.end());
        }
        return NextItem(path);
    }
    int NextItem(FilePath& path) override
    {
        if (next_ >= names_.size())
            return 0;
        path = FilePath(names_[next_++].c_str());
        return 1;
    }
    void MakePhotoCdItemPath(FilePath& path, int number) override
    {
        path = FilePath((photoCdRoot + "PHOTO_CD/IMAGES/IMG" + std::to_string(number) + ".PCD").c_str());
    }
    MediaFile* MakeItemEntry(const FilePath& path) override
    {
        ++entriesMade;
        if (onMakeEntry)
            onMakeEntry(entriesMade);
        const char* text = path.GetPath();
        if (realEntries)
            if (MediaFile* entry = CreateMediaEntryForPath(text))
                return entry;
        if (text == nullptr || !fs::is_regular_file(text))
            return nullptr;
        auto* entry = new MediaFile;
        entry->SetFileName(text);
        entry->SetKind(kEntryKindImage);
        return entry;
    }
    int SearchFolders() override
    {
        ++searches;
        return Search();
    }
    int SearchCollections() override
    {
        ++searches;
        return Search();
    }

    // What a search finds: folder matches (no collection) or collection
    // matches, added in order; the answer when nothing is listed.
    struct Match {
        std::string path;
        std::string collection;
        int16_t index = -1;
        int32_t changed = 0;
    };
    std::vector<Match> matches;
    int failure = 2;
    // The folder a Photo CD disc's pictures are listed in.
    std::string photoCdRoot = "/cd/";
    // Entries of the file layer where it makes one, else plain ones.
    bool realEntries = false;
    std::function<void(int)> onMakeEntry;
    int entriesMade = 0;
    int searches = 0;

private:
    int Search()
    {
        if (matches.empty())
            return failure;
        int found = 0;
        for (const Match& match : matches)
            found += AddCollectionResult(&this->ResultList(), match.path.c_str(),
                                         match.collection.empty() ? nullptr : match.collection.c_str(), match.index,
                                         match.changed);
        this->SetFoundCount(static_cast<int16_t>(CountCollectionResults(this->ResultList())));
        return found > 0 || CountCollectionResults(this->ResultList()) > 0 ? 0 : failure;
    }

    std::vector<std::string> names_;
    size_t next_ = 0;
};

using FolderContent = FolderSource<ContactSheetContent>;
using FolderCatalogContent = FolderSource<CatalogContent>;

class ContactSheetTest : public imagedoc_test::ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        InstallCodecFrame();
        vl::platform::UseManualClock(100000);
        folder_ = temp_.Path("pictures/");
        fs::create_directories(folder_);
        fs::create_directories(temp_.Path("catalogs/"));
        SetCatalogTempFolder(temp_.Path("catalogs/"));
        RestartOutsideChangeChecks();
    }
    void TearDown() override
    {
        SetCatalogTempFolder("");
        SetContactSheetPhotoCdCalls(nullptr);
        SetContactSheetPageCalls(nullptr);
        ResetProgress();
        vl::platform::UseRealClock();
        ImageDocTest::TearDown();
    }

    // An empty file in the pictures folder; its path.
    std::string Touch(const std::string& name, const std::string& bytes = "x")
    {
        const std::string path = folder_ + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Pattern() const { return folder_ + "*.*"; }

    // The string ids of the message boxes shown so far, and forgets them.
    std::vector<UINT> TakeBoxes()
    {
        std::vector<UINT> ids;
        for (const imagedoc_test::ShownBox& box : app_->boxes)
            ids.push_back(box.helpId);
        app_->boxes.clear();
        return ids;
    }
    // Scripted answers for the next message boxes.
    void Answer(std::initializer_list<int> answers) { app_->answers.assign(answers); }

    // A 24-bit BMP of the size whose pixel (x, y) is pattern(x, y, c).
    std::string WritePicture(const std::string& name, int width, int height,
                             const std::function<uint8_t(int, int, int)>& pattern)
    {
        ImageDescriptorRecord* image = MakePatternImage(width, height, pattern);
        const std::string path = folder_ + name;
        int16_t status = 0;
        vl::test::SaveImageFile(image, path, 0, &status);
        EXPECT_EQ(status, 0) << path;
        FreeImage(image);
        return path;
    }

    std::string folder_;
};

// The paths of a content's items in list order.
inline std::vector<std::string> ItemPaths(ContactSheetContent& content)
{
    std::vector<std::string> paths;
    for (int i = 0; i < content.GetListCount(); ++i) {
        const DynString path = content.GetItemPath(i);
        paths.push_back(path.Text() != nullptr ? path.Text() : "");
    }
    return paths;
}

} // namespace contactsheet_test
