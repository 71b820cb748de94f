// Songs kept from a stream, into a real folder: only songs received whole, each under its
// title, through a part file; a full disk ends the song being written and keeps the others.
#include "catalogue/SongRecorder.h"
#include "platform/linux/LinuxFileWriter.h"
#include "platform/linux/LinuxFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// The real writer, but the disk is full after `room` bytes.
class FullDisk final : public platform::FileWriter {
public:
    explicit FullDisk(std::size_t room)
        : room_(room)
    {
    }
    Created CreateNew(const std::string& path) override
    {
        Created created = real_.CreateNew(path);
        if (created.file != nullptr) {
            created.file = std::make_unique<Limited>(std::move(created.file), room_);
        }
        return created;
    }

private:
    class Limited final : public platform::WrittenFile {
    public:
        Limited(std::unique_ptr<platform::WrittenFile> file, std::size_t& room)
            : file_(std::move(file))
            , room_(room)
        {
        }
        platform::Result Write(std::string_view bytes) override
        {
            if (bytes.size() > room_) {
                return platform::Result::Failure("No space left on device");
            }
            room_ -= bytes.size();
            return file_->Write(bytes);
        }
        platform::Result Close() override { return file_->Close(); }

    private:
        std::unique_ptr<platform::WrittenFile> file_;
        std::size_t& room_;
    };
    platform::LinuxFileWriter real_;
    std::size_t room_;
};

class SongRecorderTest : public testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder); }

    // The folder's files and what they hold.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            found[entry.path().filename().string()]
                = { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        }
        return found;
    }
    std::string Folder() const { return folder.string() + "/"; }

    fs::path folder = [] {
        char name[] = "/tmp/zintaro-songs-XXXXXX";
        return fs::path(mkdtemp(name));
    }();
    platform::LinuxFiles files;
    platform::LinuxFileWriter writer;
};

TEST_F(SongRecorderTest, KeepsOnlyTheSongsReceivedWhole)
{
    catalogue::SongRecorder songs(files, writer, Folder(), ".mp3");
    // Joined while the first song ran; "One" again is no change.
    ASSERT_TRUE(songs.TitleChanged("Alpha - One", true));
    ASSERT_TRUE(songs.Sound("aaa", true));
    ASSERT_TRUE(songs.TitleChanged("Alpha - One", true));
    ASSERT_TRUE(songs.Sound("aaa", true));
    ASSERT_TRUE(songs.TitleChanged("Beta/Gamma - Two?", true));
    ASSERT_TRUE(songs.Sound("bb", true));
    EXPECT_EQ(
        Files(), (std::map<std::string, std::string> { { "Beta_Gamma - Two_.mp3.part", "bb" } }));
    ASSERT_TRUE(songs.Sound("b", true));
    ASSERT_TRUE(songs.TitleChanged("Delta - Three", true));
    ASSERT_TRUE(songs.Sound("ccc", true));
    songs.Ended(); // "Three" was cut off
    EXPECT_EQ(Files(), (std::map<std::string, std::string> { { "Beta_Gamma - Two_.mp3", "bbb" } }));
    EXPECT_EQ(songs.LastKept(), Folder() + "Beta_Gamma - Two_.mp3");
}

TEST_F(SongRecorderTest, ATakenNameGetsTheNextFreeNumber)
{
    std::ofstream(folder / "A - B.mp3") << "older";
    std::ofstream(folder / "A - B (2).mp3") << "older too";
    catalogue::SongRecorder songs(files, writer, Folder(), ".ogg");
    ASSERT_TRUE(songs.TitleChanged("x", true));
    ASSERT_TRUE(songs.TitleChanged("A - B", true));
    ASSERT_TRUE(songs.Sound("new", true));
    ASSERT_TRUE(songs.TitleChanged("C - D", true));
    ASSERT_TRUE(songs.TitleChanged("A - B", true));
    ASSERT_TRUE(songs.Sound("newer", true));
    ASSERT_TRUE(songs.TitleChanged("E", true));
    songs.Ended();
    const auto found = Files();
    EXPECT_EQ(found.at("A - B.ogg"), "new");
    EXPECT_EQ(found.at("A - B (2).ogg"), "newer");
    EXPECT_EQ(found.at("A - B.mp3"), "older");
    EXPECT_EQ(found.at("C - D.ogg"), "");
    EXPECT_EQ(found.size(), 5u);
}

// Saving switched on in the middle of a song begins with the next; switched off, the song
// being written is dropped. An untitled stretch is no song.
TEST_F(SongRecorderTest, SavingCountsFromTitleChangeToTitleChange)
{
    catalogue::SongRecorder songs(files, writer, Folder(), ".mp3");
    ASSERT_TRUE(songs.TitleChanged("First", false));
    ASSERT_TRUE(songs.TitleChanged("Second", false));
    ASSERT_TRUE(songs.Sound("22", true)); // switched on now
    ASSERT_TRUE(songs.TitleChanged("Third", true));
    ASSERT_TRUE(songs.Sound("33", true));
    ASSERT_TRUE(songs.Sound("33", false)); // switched off
    ASSERT_TRUE(songs.TitleChanged("", true));
    ASSERT_TRUE(songs.Sound("--", true));
    ASSERT_TRUE(songs.TitleChanged("Fifth", true));
    EXPECT_EQ(Files(), (std::map<std::string, std::string> { { "Fifth.mp3.part", "" } }));
    songs.Ended();
    EXPECT_TRUE(Files().empty());
}

TEST_F(SongRecorderTest, AFullDiskDropsTheSongBeingWrittenAndKeepsTheOthers)
{
    FullDisk disk(5);
    catalogue::SongRecorder songs(files, disk, Folder(), ".mp3");
    ASSERT_TRUE(songs.TitleChanged("x", true));
    ASSERT_TRUE(songs.TitleChanged("Kept", true));
    ASSERT_TRUE(songs.Sound("1234", true));
    ASSERT_TRUE(songs.TitleChanged("Too long", true));
    const platform::Result full = songs.Sound("5678", true);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "No space left on device");
    EXPECT_EQ(Files(), (std::map<std::string, std::string> { { "Kept.mp3", "1234" } }));
    // Nothing more is written for the song that did not fit.
    ASSERT_TRUE(songs.Sound("9", true));
    songs.Ended();
    EXPECT_EQ(Files(), (std::map<std::string, std::string> { { "Kept.mp3", "1234" } }));
}

} // namespace
