// Movie and sound entries: their kinds, and no file identified as either
// while the movie-file library is not loaded.
#include "slideshow/MediaFileEntries.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testsupport/TempFolder.h"

namespace {

TEST(MediaFileEntriesTest, MoviesAndSoundsHaveTheirKindsAndIdentifyNothing)
{
    vl::test::TempFolder folder("vlslides.");
    ASSERT_TRUE(folder.Made());
    const std::string path = folder.Path("clip.avi");
    std::ofstream(path) << "RIFF";
    MovieFileEntry movie(path.c_str());
    SoundFileEntry sound(path.c_str());
    EXPECT_EQ(movie.GetKind(), kEntryKindMovie);
    EXPECT_EQ(sound.GetKind(), kEntryKindSound);
    EXPECT_EQ(movie.IdentifyFile(), 0);
    EXPECT_EQ(sound.IdentifyFile(), 0);
    // The file itself is there and readable through the entry.
    EXPECT_EQ(movie.FileExists(), TRUE);
    EXPECT_EQ(movie.GetFileSize(), 4u);
}

} // namespace
