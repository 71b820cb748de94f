// Other programs' playlists read into the program's own playlist lines, and opened as playlists.
#include "catalogue/ForeignPlaylist.h"
#include "catalogue/PlaybackPage.h"
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using catalogue::PlaylistFormat;
using Strings = std::vector<std::string>;

// The files that exist for every case; the playlists live in /lists/sub/.
const std::set<std::string> kExisting
    = { "/lists/sub/a.mp3", "/lists/b.mp3", "/music/c d.ogg", "/lists/sub/\xC3\xBC.flac" };

// One playlist as it would lie on disk, with the program's own lines expected from it.
struct ReadCase {
    const char* what;
    // The extension selects the format and the folder is the base for relative entries; the
    // playlist itself is not looked up.
    std::string path;
    // Raw bytes, so a row can carry a byte order mark, mixed line ends or text that is not UTF-8.
    std::string bytes;
    // Empty where the whole playlist is refused.
    Strings lines;
};

// An entry in the program's own format takes three lines: "0" with the title, "#U" with the
// address and "#T1". Local files are expected as file URIs here, however the foreign playlist
// spelled them.
Strings Entry(const std::string& title, const std::string& address)
{
    return { "0" + title, "#U" + address, "#T1" };
}

// Puts the three-line entries one after another, so the order of the arguments is the order the
// reader has to produce.
Strings Join(std::initializer_list<Strings> entries)
{
    Strings out;
    for (const Strings& e : entries) {
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// A dropped entry takes its title along: after "Gone", whose file is not in kExisting, "../b.mp3"
// is titled "b.mp3". The comma that starts an M3U title is the first one outside quotes, so "News,
// World" stays an attribute. A title made from an address loses the query, as in "stream.mp3", and
// falls back to host and port when the path is empty. PLS entries are sorted by number: File1
// comes out first although file2 stands above it. "%2E%2E/b.mp3" is decoded before it is resolved,
// giving /lists/b.mp3. A track that is never closed yields nothing.
const ReadCase kReadCases[] = {
    { "extended M3U: BOM, CR LF, blank lines, attributes holding commas, a title's own commas, "
      "relative and absolute paths, a percent-encoded file URI, entries that are no stream",
        "/lists/sub/Mixed.m3u8",
        "\xEF\xBB\xBF#EXTM3U\r\n\r\n"
        "#EXTINF:-1 tvg-name=\"a,b\" group-title=\"News, World\",Radio One, live\r\n"
        "http://radio.example/one\r\n\r\n"
        "#EXTINF:123,Local song\r\na.mp3\r\n"
        "#EXTINF:5,Gone\r\nnot-here.mp3\r\n"
        "../b.mp3\r\n"
        "#extinf:0,  Spaced\tout  \r\nfile:///music/c%20d.ogg\r\n"
        "#EXTGRP:group\r\n  /lists/b.mp3  \r\n"
        "C:\\Music\\x.mp3\r\nmailto:x@example.org\r\n",
        Join({ Entry("Radio One, live", "http://radio.example/one"),
            Entry("Local song", "file:///lists/sub/a.mp3"), Entry("b.mp3", "file:///lists/b.mp3"),
            Entry("Spaced out", "file:///music/c%20d.ogg"),
            Entry("b.mp3", "file:///lists/b.mp3") }) },
    { "plain M3U: titles from the address's last part; file URIs of this host only",
        "/lists/sub/plain.M3U",
        "http://h.example/path/stream.mp3?x=1\n"
        "http://host.example:8000/\n"
        "file://localhost/lists/sub/%C3%BC.flac\n"
        "file://elsewhere/lists/b.mp3\n"
        "file:/lists/b.mp3\n",
        Join({ Entry("stream.mp3", "http://h.example/path/stream.mp3?x=1"),
            Entry("host.example:8000", "http://host.example:8000/"),
            Entry("\xC3\xBC.flac", "file:///lists/sub/%C3%BC.flac"),
            Entry("b.mp3", "file:///lists/b.mp3") }) },
    { "M3U in Windows-1252", "/lists/sub/old.m3u", "#EXTINF:1,Caf\xE9\nhttp://c/1\n",
        Entry("Caf\xC3\xA9", "http://c/1") },
    { "PLS: entries by number, keys in any case, titles with commas, other sections ignored",
        "/lists/sub/radio.pls",
        "[Playlist]\r\nnumberofentries=4\r\n"
        "file2=http://two.example/live\r\ntitle2=Second, really\r\n"
        "File1=a.mp3\r\nTitle1=First\r\nLength1=-1\r\n"
        "FILE3=missing.mp3\r\nTitle3=Missing\r\n"
        "file4 = file:///music/c%20d.ogg \r\n"
        "[other]\r\nfile5=http://ignored.example/\r\nVersion=2\r\n",
        Join({ Entry("First", "file:///lists/sub/a.mp3"),
            Entry("Second, really", "http://two.example/live"),
            Entry("c d.ogg", "file:///music/c%20d.ogg") }) },
    { "PLS: BOM, blank lines, the section name in capitals", "/lists/sub/caps.Pls",
        "\xEF\xBB\xBF\n\n[PLAYLIST]\n\nFILE1=http://x.example/y.aac\n",
        Entry("y.aac", "http://x.example/y.aac") },
    { "XSPF: namespaced, BOM, CR LF, character references, relative percent-encoded locations, "
      "the first usable location of a track; titles outside a track ignored",
        "/lists/sub/list.XSPF",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\r\n"
        "  <title>The list</title>\r\n"
        "  <trackList>\r\n"
        "    <track><title>Tom &amp; Jerry, &#x263A;</title>"
        "<location> http://t.example/1 </location></track>\r\n"
        "    <track><location>missing.ogg</location>"
        "<location>%2E%2E/b.mp3</location></track>\r\n"
        "    <track><location>file:///music/c%20d.ogg</location>"
        "<extension application=\"x\"><title>Not this</title></extension></track>\r\n"
        "    <track><title>No location</title></track>\r\n"
        "  </trackList>\r\n</playlist>\r\n",
        Join({ Entry("Tom & Jerry, \xE2\x98\xBA", "http://t.example/1"),
            Entry("b.mp3", "file:///lists/b.mp3"), Entry("c d.ogg", "file:///music/c%20d.ogg") }) },
    { "XSPF in another encoding, with a prefix", "/lists/sub/latin.xspf",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
        "<x:playlist xmlns:x=\"http://xspf.org/ns/0/\"><x:trackList><x:track>"
        "<x:title>Caf\xE9</x:title><x:location>http://c/1</x:location>"
        "</x:track></x:trackList></x:playlist>",
        Entry("Caf\xC3\xA9", "http://c/1") },
    { "XSPF cut short: the whole tracks before the fault stay", "/lists/sub/cut.xspf",
        "<playlist><trackList><track><location>http://one/</location></track>"
        "<track><location>http://two/",
        Entry("one", "http://one/") },
    { "XSPF declaring entities: refused", "/lists/sub/entities.xspf",
        "<?xml version=\"1.0\"?><!DOCTYPE playlist [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<playlist><trackList><track><title>&b;</title><location>http://x/</location>"
        "</track></trackList></playlist>",
        {} },
};

TEST(ForeignPlaylistTest, ReadsEachFormatIntoTheProgramsPlaylistLines)
{
    for (const ReadCase& c : kReadCases) {
        const catalogue::EntryContext context { catalogue::FolderOf(c.path),
            [](const std::string& path) { return kExisting.count(path) != 0; } };
        const PlaylistFormat format = catalogue::PlaylistFormatOf(c.path);
        // The reader is meant for foreign formats only, so a path taken for the program's own
        // format ends the test before the bytes are read.
        ASSERT_NE(format, PlaylistFormat::Own) << c.what;
        EXPECT_EQ(catalogue::ReadForeignPlaylist(format, c.bytes, context), c.lines) << c.what;
    }
}

TEST(ForeignPlaylistTest, FormatByExtensionInAnyCase)
{
    // Only the last extension of the file name counts: "x.m3u.tpl" is the program's own, and so is
    // "/a.m3u/list", where the dot belongs to a folder. A name without an extension is also Own.
    const std::pair<const char*, PlaylistFormat> cases[] = {
        { "/a/x.M3U", PlaylistFormat::M3u },
        { "/a/x.m3u8", PlaylistFormat::M3u },
        { "/a/x.Pls", PlaylistFormat::Pls },
        { "/a/x.XSPF", PlaylistFormat::Xspf },
        { "/a/x.tpl", PlaylistFormat::Own },
        { "/a/x.m3u.tpl", PlaylistFormat::Own },
        { "/a.m3u/list", PlaylistFormat::Own },
        { "list", PlaylistFormat::Own },
    };
    for (const auto& [path, format] : cases) {
        EXPECT_EQ(catalogue::PlaylistFormatOf(path), format) << path;
    }
}

// Runs the conversion through the main window, with the fixture's fake files in place of the disk.
class ForeignPlaylistProgramTest : public fakes::MainWindowFixture { };

TEST_F(ForeignPlaylistProgramTest, CommandLineOpensItAsAPlaylistAndPlaysTheFirstEntry)
{
    const std::string list = "/lists/sub/Radio.M3U";
    // Three entries, of which two survive: "not-a-file" has no counterpart among the fake files,
    // while "../b.mp3" resolves from /lists/sub to /lists/b.mp3.
    seams.files.files[list]
        = "#EXTM3U\r\n#EXTINF:-1,One\r\nhttp://one.example/\r\nnot-a-file\r\n../b.mp3\r\n";
    // Empty contents will do, since the entry only needs the file to exist. Both files have to be
    // in place before the window is created with the list.
    seams.files.files["/lists/b.mp3"] = "";
    Create({ list });
    form->Show();
    EXPECT_EQ(form->SLcaption.Caption(), "Playlist: Radio.M3U");
    EXPECT_EQ(Captions(nullptr), (Strings { "One", "b.mp3" }));
    EXPECT_EQ(Icons(nullptr), (std::vector<int> { 0, 0 }));
    EXPECT_EQ(form->CurrentUrl, "http://one.example/");
    // The same 1 as in the "#T1" line of a converted entry.
    EXPECT_EQ(form->CurrentType, 1);
    // Exactly one page: starting the list must not load the first entry twice.
    ASSERT_EQ(seams.browser.pages.size(), 1u);
    EXPECT_EQ(seams.browser.pages.back(), *catalogue::BuildPlaybackPage(1, "http://one.example/"));
    EXPECT_EQ(form->Streamcaption.Caption(), "One");
    EXPECT_TRUE(form->StreamTimer.Enabled()) << "the auto-advance runs";
    // Entry 0 is playing, so the auto-advance is to go on with index 1, which is b.mp3.
    EXPECT_EQ(form->NextIndex, 1);
    // find returns the end when the list's path is not among the writes, so the foreign file is
    // left as it was.
    EXPECT_EQ(seams.files.writes.end(),
        std::find(seams.files.writes.begin(), seams.files.writes.end(), list))
        << "never written";

    // Row 1 is b.mp3 because the dropped entry takes up no row.
    Open(form->List.Root(1));
    EXPECT_EQ(form->CurrentUrl, "file:///lists/b.mp3") << "selection finds the converted entry";
}

} // namespace
