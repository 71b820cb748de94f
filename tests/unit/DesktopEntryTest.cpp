/*
 * Checks the texts and files that tie the program into a Linux desktop: quoted Exec arguments,
 * edits to mimeapps.list, the autostart entry and the file type registration. The first two tests
 * compare pure text functions with tables of input and expected output. The fixture's tests run
 * the real classes on a temporary home, whose folders are handed over in XdgFolders, and then read
 * back what was written. Where the desktop's own tools are installed, they are asked as well
 * whether they accept the result.
 */
#include "platform/DesktopEntry.h"
#include "fakes/Succeeded.h"
#include "platform/linux/XdgDesktop.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Two layers of escaping apply, first the quoting of the Exec argument and then that of the string
// value. A quote thus becomes backslash quote, and then two backslashes and a quote. A percent
// sign is doubled because a single one would start a field code such as %f. In the tab case the
// input holds a real tab and line feed, while the raw string expects backslash letters, which
// keeps the entry on one line.
TEST(DesktopEntryTest, ExecArgumentIsQuotedAndEscapedTwice)
{
    struct Case {
        std::string path, exec;
    };
    const Case cases[] = {
        { "/opt/zintaro/Zintaro", R"("/opt/zintaro/Zintaro")" },
        { "/home/a b/Zintaro", R"("/home/a b/Zintaro")" },
        { "/x/100%/Zintaro", R"("/x/100%%/Zintaro")" },
        // " ` $ take one backslash, which the string value doubles; a backslash becomes four.
        { R"(/x/"q"/$HOME/`id`/Zintaro)", R"("/x/\\"q\\"/\\$HOME/\\`id\\`/Zintaro")" },
        { R"(/x/a\b/Zintaro)", R"("/x/a\\\\b/Zintaro")" },
        { "/x/t\tn\n/Zintaro", R"("/x/t\tn\n/Zintaro")" },
        { "/tmp/Größe/Zintaro", "\"/tmp/Größe/Zintaro\"" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::DesktopExecArgument(c.path), c.exec) << c.path;
    }
}

// The new defaults go directly below the group's heading in the order of `types`, and old lines
// for these types are dropped, also when spaces surround the '='. Lines in other groups stay, even
// if they name the same type. An empty id only removes, and a missing group is appended after a
// blank line.
TEST(DesktopEntryTest, MimeDefaultsReplaceOnlyTheTwoTypes)
{
    const std::vector<std::string> types { platform::kPackageMimeType,
        platform::kPlaylistMimeType };
    struct Case {
        const char* name;
        std::string before, id, after;
    };
    const Case cases[] = {
        { "empty file", "", "zintaro.desktop",
            "[Default Applications]\n"
            "application/x-zintaro-package=zintaro.desktop\n"
            "application/x-zintaro-playlist=zintaro.desktop\n" },
        { "others kept, old defaults go",
            "[Added Associations]\n"
            "application/x-zintaro-package=other.desktop;\n"
            "\n"
            "[Default Applications]\n"
            "text/plain=gedit.desktop\n"
            "application/x-zintaro-playlist = vlc.desktop\n"
            "# a comment\n",
            "zintaro.desktop",
            "[Added Associations]\n"
            "application/x-zintaro-package=other.desktop;\n"
            "\n"
            "[Default Applications]\n"
            "application/x-zintaro-package=zintaro.desktop\n"
            "application/x-zintaro-playlist=zintaro.desktop\n"
            "text/plain=gedit.desktop\n"
            "# a comment\n" },
        { "no group yet, no final line end", "[Added Associations]\nx/y=a.desktop;",
            "zintaro.desktop",
            "[Added Associations]\nx/y=a.desktop;\n\n"
            "[Default Applications]\n"
            "application/x-zintaro-package=zintaro.desktop\n"
            "application/x-zintaro-playlist=zintaro.desktop\n" },
        { "a desktop's own list only loses the defaults",
            "[Default Applications]\n"
            "application/x-zintaro-package=vlc.desktop\n"
            "image/png=eog.desktop\n",
            "", "[Default Applications]\nimage/png=eog.desktop\n" },
        { "nothing to remove", "[Default Applications]\nimage/png=eog.desktop\n", "",
            "[Default Applications]\nimage/png=eog.desktop\n" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::WithMimeDefaults(c.before, types, c.id), c.after) << c.name;
    }
    // Applying it again changes nothing, so the file is not rewritten at the next start.
    const std::string once = platform::WithMimeDefaults(cases[1].before, types, "zintaro.desktop");
    // The input is the case with other entries and old defaults, so a second pass that moved or
    // doubled a line would show here.
    EXPECT_EQ(platform::WithMimeDefaults(once, types, "zintaro.desktop"), once);
}

class XdgDesktopTest : public testing::Test {
protected:
    // Only the paths are set here; the folders below the home do not exist yet, so the code under
    // test has to create what it needs.
    void SetUp() override
    {
        char tmpl[] = "/tmp/zintaro-xdg-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home = tmpl;
        folders.configHome = (home / ".config").string();
        folders.dataHome = (home / ".local/share").string();
    }
    void TearDown() override { fs::remove_all(home); }
    // A file that is missing or cannot be opened reads as an empty string, so a comparison with
    // expected text fails instead of throwing.
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // An ofstream creates no folders, so the parents come first. The temporary stream is closed at
    // the end of its statement, and the text is on file before the next step reads it.
    static void Write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file replaced by renaming another over it gets a different inode, so the same number
    // before and after shows that no such replacement took place. The result is 0 if stat fails.
    static ino_t Inode(const fs::path& path)
    {
        struct stat st { };
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // What xdg-mime says under the test's home, or "" without the tool.
    std::string QueryDefault(const char* type) const
    {
        // env -i drops the caller's environment, and XDG_DATA_DIRS names a folder that does not
        // exist, so the answer comes from the test's home and not from the machine's own settings.
        const std::string command = "env -i PATH=/usr/bin:/bin HOME='" + home.string()
            + "' XDG_CONFIG_HOME='" + folders.configHome + "' XDG_DATA_HOME='" + folders.dataHome
            + "' XDG_DATA_DIRS=/nonexistent xdg-mime query default " + type + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 256> buffer {};
            // fgets takes at most 255 characters at a time; a longer line arrives in pieces, which
            // are joined here.
            while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
                out += buffer.data();
            }
            ::pclose(pipe);
        }
        // The tool ends its answer with a line feed, which would spoil the comparison with the
        // plain file name.
        while (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        return out;
    }

    fs::path home;
    // A test that needs a desktop name sets it here before it builds the object under test.
    platform::XdgFolders folders;
};

TEST_F(XdgDesktopTest, AutostartWritesTheEntryAndRemovesIt)
{
    platform::XdgAutostart autostart(folders);
    // Neither .config nor autostart exists in the fresh home, so Enable has to create both on the
    // way.
    const fs::path entry = home / ".config/autostart/Zintaro.desktop";
    ASSERT_TRUE(fakes::Succeeded(autostart.Enable("/opt/my programs/Zintaro")));
    EXPECT_EQ(Read(entry),
        "[Desktop Entry]\nType=Application\nName=Zintaro\nExec=\"/opt/my programs/Zintaro\"\n"
        "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    autostart.Disable();
    EXPECT_FALSE(fs::exists(entry));
    autostart.Disable(); // nothing there: no error, nothing happens
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(XdgDesktopTest, AutostartThatCannotWriteGivesTheSystemsText)
{
    // With a regular file in the place of .config, no folder can be made below it, and the system
    // answers with the text looked for below.
    Write(home / ".config", "a file where the folder should be");
    platform::XdgAutostart autostart(folders);
    const std::string error = autostart.Enable("/opt/Zintaro").error();
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

TEST_F(XdgDesktopTest, RegisteringMakesZintaroTheDefaultAndKeepsEverythingElse)
{
    // The desktop's name is the prefix of its own list, here xfce-mimeapps.list. That list
    // outranks the general one, so a default left in it would still win over the one written to
    // mimeapps.list.
    folders.desktops = { "xfce" };
    Write(home / ".config/mimeapps.list",
        "[Default Applications]\napplication/x-zintaro-package=vlc.desktop\n"
        "text/plain=gedit.desktop\n");
    Write(home / ".config/xfce-mimeapps.list",
        "[Default Applications]\napplication/x-zintaro-playlist=vlc.desktop\n"
        "image/png=eog.desktop\n");
    platform::XdgFileAssociations associations(folders);
    ASSERT_TRUE(fakes::Succeeded(associations.RegisterFileTypes("/opt/my programs/Zintaro")));

    EXPECT_EQ(Read(home / ".config/mimeapps.list"),
        "[Default Applications]\n"
        "application/x-zintaro-package=zintaro.desktop\n"
        "application/x-zintaro-playlist=zintaro.desktop\n"
        "text/plain=gedit.desktop\n");
    // The desktop's list loses the old playlist default but gains no new one; the general list
    // carries both.
    EXPECT_EQ(Read(home / ".config/xfce-mimeapps.list"),
        "[Default Applications]\nimage/png=eog.desktop\n");
    const std::string entry = Read(home / ".local/share/applications/zintaro.desktop");
    // The %f stands outside the quotes, since a field code inside them would not reliably be
    // replaced by the file to open.
    EXPECT_NE(entry.find("\nExec=\"/opt/my programs/Zintaro\" %f\n"), std::string::npos) << entry;
    // Its own two types and the other programs' playlists it opens; the defaults above name
    // only its own.
    EXPECT_NE(entry.find("\nMimeType=application/x-zintaro-package;application/x-zintaro-playlist;"
                         "audio/x-mpegurl;application/vnd.apple.mpegurl;audio/x-scpls;"
                         "application/xspf+xml;\n"),
        std::string::npos)
        << entry;
    EXPECT_EQ(Read(home / ".local/share/mime/packages/zintaro.xml"), platform::MimePackage());
    EXPECT_FALSE(fs::exists(home / ".config/gnome-mimeapps.list")) << "only lists that exist";

    // These checks need tools that a machine may not have, so each is skipped when its program is
    // not installed.
    if (::access("/usr/bin/update-mime-database", X_OK) == 0) {
        EXPECT_TRUE(fs::exists(home / ".local/share/mime/application/x-zintaro-package.xml"));
    }
    if (::access("/usr/bin/xdg-mime", X_OK) == 0) {
        EXPECT_EQ(QueryDefault(platform::kPackageMimeType), "zintaro.desktop");
        EXPECT_EQ(QueryDefault(platform::kPlaylistMimeType), "zintaro.desktop");
    }

    // A second start finds everything in place and writes nothing.
    const std::vector<fs::path> written { home / ".config/mimeapps.list",
        home / ".config/xfce-mimeapps.list", home / ".local/share/applications/zintaro.desktop",
        home / ".local/share/mime/packages/zintaro.xml" };
    // Holds the numbers in the order of `written`, as the loop after the second registration
    // compares them by index.
    std::vector<ino_t> inodes;
    for (const fs::path& path : written) {
        inodes.push_back(Inode(path));
    }
    // The program path is the same as before; another one would change the Exec line and rightly
    // cause a write.
    ASSERT_TRUE(fakes::Succeeded(associations.RegisterFileTypes("/opt/my programs/Zintaro")));
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(Inode(written[i]), inodes[i]) << written[i];
    }
}

TEST_F(XdgDesktopTest, AFolderThatCannotBeWrittenIsToldAndTheRestStillDone)
{
    // Blocks just the desktop entry. The MIME package and the defaults lie in other folders and
    // must still be written, although the call as a whole reports failure.
    Write(home / ".local/share/applications", "a file where the folder should be");
    platform::XdgFileAssociations associations(folders);
    EXPECT_FALSE(associations.RegisterFileTypes("/opt/Zintaro").ok());
    EXPECT_TRUE(fs::exists(home / ".local/share/mime/packages/zintaro.xml"));
    EXPECT_NE(Read(home / ".config/mimeapps.list").find("=zintaro.desktop"), std::string::npos);
}

} // namespace
