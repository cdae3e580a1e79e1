/*
 * Checks how a requested music path becomes something playable, from the name helpers up to the
 * full search through WAV files, Ogg files, a mounted disc image and cue sheets. The larger tests
 * build a small game folder for each case, call OpenStream to forget earlier lookups, make the
 * request with PlayStreamInternal and compare the log, the global stream and streamPathName with
 * what is expected. Those globals and the mounted image outlive a case, so each one stops the
 * stream, and unmounts where it may have mounted, before the next begins. Audio comes from sox and
 * oggenc, and tests that need them are skipped without them.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <SDL3/SDL.h>
#include <cstring>
#include <functional>
#include "data/cue.h"
#include "data/discimage.h"
#include "data/files.h"
#include "media/media.h"
#include "media/music_resolver.h"
#include "media/music_stream.h"
#include "tests/music_helpers.h"
#include "tools/fixture/isoimage.h"

using namespace musictest;

namespace {

// Built from a byte range, so zero bytes inside the audio survive, and the result can be joined
// with + or passed on as file content.
std::string ReadText(const std::string& path) {
    std::vector<u8> b = isotest::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

// A raw CD-DA track of a loud-enough tone: 44100 Hz 16-bit stereo PCM.
std::string RawTone(const std::string& dir, double seconds) {
    // The name is appended directly, so dir has to end in a separator. An empty result stands for
    // a failed sox run, which the caller must check.
    const std::string raw = dir + "tone.raw";
    if (!Shell("sox -n -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw + "' synth " + std::to_string(seconds) +
             " sine 500 vol 0.3"))
        return "";
    std::string s = ReadText(raw);
    // Rounds up to whole 2352-byte sectors with zeros, which are silence in signed PCM: 2353 bytes
    // would become 4704. One second is 176400 bytes, exactly 75 sectors, and needs no padding.
    s.resize((s.size() + 2351) / 2352 * 2352, '\0');
    return s;
}

// Set by WriteRawImage and read by SearchOrder afterwards to fill in the sector numbers of the
// expected log lines.
u32 s_dataSectors;

// Cue times are minutes, seconds and frames, with 75 sectors to a second and 4500 to a minute.
// Sector 5000 gives 01:06:50, since 66 * 75 + 50 = 5000.
std::string CueTime(u32 sector) {
    char t[16];
    snprintf(t, sizeof t, "%02u:%02u:%02u", sector / 4500, sector / 75 % 60, sector % 75);
    return t;
}

// A raw-sector disc image: the data track, then two audio tracks of the given
// raw audio, with a cue sheet naming them as tracks 2 and 3. badStart > 0 moves
// track 3 to that sector, inside the data track. The image is mounted.
void WriteRawImage(const std::string& g, const std::string& audio, u32 badStart) {
    std::vector<u8> plain = fixture::BuildIsoImage({{"ZARN.HQR", "marker"}});
    // The count is taken while sectors are still 2048 bytes; wrapping makes each one 2352 bytes
    // but keeps their number, so it is also the sector where the first audio track starts.
    s_dataSectors = (u32)(plain.size() / 2048);
    std::vector<u8> image = isotest::WrapRaw(plain, isotest::kMode1);
    // The tone already consists of whole raw sectors, so it is added after the wrapping and not
    // through it. Tracks 2 and 3 carry the same audio; only the sectors reported can tell them
    // apart.
    image.insert(image.end(), audio.begin(), audio.end());
    image.insert(image.end(), audio.begin(), audio.end());
    isotest::WriteImage(g + "game.bin", image);
    const u32 rawSectors = (u32)(audio.size() / 2352);
    isotest::WriteFile(g + "game.cue", "FILE \"game.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                                       " TRACK 02 AUDIO\n  INDEX 01 " + CueTime(s_dataSectors) + "\n"
                                       " TRACK 03 AUDIO\n  INDEX 01 " +
                                           CueTime(badStart ? badStart : s_dataSectors + rawSectors) + "\n");
    // The marker file in the image is the name by which the mount recognises it.
    DiscImage_Mount(g.c_str(), "ZARN.HQR");
    // A failed ASSERT here leaves only this helper; the case that called it goes on and then fails
    // its own checks.
    ASSERT_NE(g_iso, nullptr);
    ASSERT_EQ(g_iso->sectorSize, 2352);
}

}  // namespace

TEST(MusicResolver, PathHelpers) {
    const struct {
        const char* path;
        // Upper case, without the folder, and cut at the first dot: Track4.ogg.wav gives TRACK4.
        const char* stem;
        // Everything before the music folder, with its separator kept as written, slash or
        // backslash. A path with nothing in front of music, or without that folder, has none.
        const char* install;  // null: none
    } cases[] = {
        {"/g/music/tadpcm3.wav", "TADPCM3", "/g/"},
        {"C:\\G\\MUSIC\\JADPCM01.WAV", "JADPCM01", "C:\\G\\"},
        {"/g\\music/Track4.ogg.wav", "TRACK4", "/g\\"},
        {"music/LOGADPCM", "LOGADPCM", nullptr},
        {"/TADPCM1.WAV", "TADPCM1", nullptr},
        {"NOSEPARATOR", "NOSEPARATOR", nullptr},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.path);
        char stem[32], install[256] = "";
        music_stem(c.path, stem);
        EXPECT_STREQ(stem, c.stem);
        EXPECT_EQ(InstallDirFromMusicPath(c.path, install), c.install != nullptr);
        if (c.install) {
            EXPECT_STREQ(install, c.install);
        }
    }
    char stem[32];
    // Forty letters go into a 32-byte buffer: the stem is cut to 31 characters and its terminator.
    music_stem(("/m/" + std::string(40, 'a')).c_str(), stem);
    EXPECT_EQ(strlen(stem), 31u);
}

// A theme whose name ends in a number 1 to 99 may be replaced by the Ogg file
// of the CD track of that number, in either spelling; other numbers have no
// track file.
TEST(MusicResolver, NumberedThemesFallBackToTheirTrackFile) {
    isotest::TempDir tmp;
    const std::string m = tmp / "music/";
    // track0.ogg and track100.ogg are there on purpose: JADPCM00 and JADPCM100 must find nothing
    // even though a file with their number exists. The content is just three letters, because
    // finding a file does not decode it.
    for (const char* f : {"track0.ogg", "track1.ogg", "Track7.ogg", "track99.ogg", "track100.ogg", "track3.ogg"})
        isotest::WriteFile(m + f, "ogg");
    const struct {
        const char* request;
        const char* found;   // in the music folder; null: none
    } cases[] = {
        {"JADPCM01.WAV", "track1.ogg"}, {"JADPCM07.WAV", "Track7.ogg"}, {"JADPCM99.WAV", "track99.ogg"},
        {"JADPCM100.WAV", nullptr},     {"JADPCM00.WAV", nullptr},      {"LOGADPCM.WAV", nullptr},
        {"JADPCM5.WAV", nullptr},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.request);
        char out[256] = "";
        // The result and the expected name must agree both ways: a request without a track file
        // has to return false, not merely leave the buffer empty.
        EXPECT_EQ(ResolveOggPath((m + c.request).c_str(), out), c.found != nullptr);
        if (c.found) {
            EXPECT_EQ(std::string(out), m + c.found);
        }
    }
}

// Which source plays a request, and what is then recorded as the current music.
TEST(MusicResolver, SearchOrder) {
    if (!isotest::HaveTool("sox") || !isotest::HaveTool("oggenc")) GTEST_SKIP() << "sox or oggenc is not installed";
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    isotest::TempDir tmp;
    const std::string tone = tmp / "tone.wav";
    ASSERT_TRUE(MakeSine(tone, 22050, 2, 1.0));
    const std::string toneOgg = tmp / "tone.ogg";
    ASSERT_TRUE(Shell("oggenc -Q -o '" + toneOgg + "' '" + tone + "'"));
    const std::string wav = ReadText(tone), ogg = ReadText(toneOgg);
    const std::string raw = RawTone(tmp.path(), 1.0);
    ASSERT_FALSE(raw.empty());
    const u32 rawSectors = (u32)(raw.size() / 2352);

    // Every theme but the requested ones present as WAV files, for the position mapping.
    auto allThemesBut = [&](const std::string& g, std::initializer_list<const char*> missing) {
        for (const char* t : THEME_NAMES) {
            bool skip = false;
            for (const char* m : missing) skip |= !strcmp(m, t);
            if (!skip) isotest::WriteFile(g + "music/" + t + ".WAV", "not read");
        }
    };
    struct Case {
        const char* name;
        const char* request;  // file in the music folder
        // Run later, inside the loop, with the case's own folder; the lambdas refer to the audio
        // strings above, which live until the test ends.
        std::function<void(const std::string&)> layout;
        const char* logLine;  // expected in the log, with %G for the game folder
        bool plays;
    };
    // Sector numbers appear as placeholders because they depend on the length of the tone and, for
    // the raw image, on a size that is known only after layout has run.
    const Case cases[] = {
        {"WAV found", "TADPCM3.WAV", [&](const std::string& g) { isotest::WriteFile(g + "music/TADPCM3.WAV", wav); },
         "[MUSIC] PlayStream start WAV: %Gmusic/TADPCM3.WAV", true},
        {"Ogg replacement", "TADPCM3.WAV", [&](const std::string& g) { isotest::WriteFile(g + "music/TADPCM3.ogg", ogg); },
         "[MUSIC] PlayStream start OGG: %Gmusic/TADPCM3.ogg (from %Gmusic/TADPCM3.WAV)", true},
        {"Ogg in lower case", "TADPCM3.WAV",
         [&](const std::string& g) { isotest::WriteFile(g + "music/tadpcm3.OGG", ogg); },
         "start OGG: %Gmusic/tadpcm3.OGG", true},
        {"Ogg by track number", "TADPCM3.WAV",
         [&](const std::string& g) { isotest::WriteFile(g + "music/Track3.ogg", ogg); },
         "start OGG: %Gmusic/Track3.ogg", true},
        {"WAV preferred over Ogg", "TADPCM3.WAV",
         [&](const std::string& g) {
             isotest::WriteFile(g + "music/TADPCM3.WAV", wav);
             isotest::WriteFile(g + "music/TADPCM3.ogg", ogg);
         },
         "start WAV: %Gmusic/TADPCM3.WAV", true},
        {"broken WAV ends the search", "TADPCM3.WAV",
         [&](const std::string& g) {
             // The file exists but its format tag is one the WAV reader refuses. The good Ogg file
             // beside it must stay unused: an existing WAV that cannot be played is an error, not
             // a reason to look further.
             isotest::WriteFile(g + "music/TADPCM3.WAV", Riff(Chunk("fmt ", Fmt(0x55, 1, 8000, 2, 16)) + Chunk("data", "ab")));
             isotest::WriteFile(g + "music/TADPCM3.ogg", ogg);
         },
         "SDL AIL: could not stream WAV '%Gmusic/TADPCM3.WAV': Unsupported streamed music WAV encoding", false},
        {"inside a mounted image", "TADPCM3.WAV",
         [&](const std::string& g) {
             // The music folder on disk is empty, so only the image can supply the file. The log
             // line still shows the requested path, marked with (disc).
             std::string err;
             ASSERT_TRUE(fixture::WriteBytes(
                 g + "game.iso", fixture::BuildIsoImage({{"ZARN.HQR", "marker"}, {"MUSIC/TADPCM3.WAV", wav}}), &err));
             DiscImage_Mount(g.c_str(), "ZARN.HQR");
             ASSERT_NE(g_iso, nullptr);
         },
         "[MUSIC] PlayStream start WAV (disc): %Gmusic/TADPCM3.WAV", true},
        {"CD track by the disc's numbering", "TADPCM3.WAV",
         [&](const std::string& g) {
             // The 3 in TADPCM3 selects track 3. Each track has a file of its own, so its sectors
             // count from 0 to the length of the tone.
             isotest::WriteFile(g + "track02.bin", raw);
             isotest::WriteFile(g + "track03.bin", raw);
             isotest::WriteFile(g + "game.cue",
                                "FILE \"track02.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                "FILE \"track03.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:00:00\r\n");
         },
         "[MUSIC] PlayStream start CD-DA track 3: sectors 0..%R of track03.bin (from %Gmusic/TADPCM3.WAV)", true},
        {"CD track by position among the missing themes", "TADPCM3.WAV",
         [&](const std::string& g) {
             // With the other themes present, TADPCM3 is the second of two missing ones and gets
             // the second of the two audio tracks. Its start at 00:02:00 is sector 150, and as the
             // last track it runs to the end of the file, three tones long.
             allThemesBut(g, {"TADPCM2", "TADPCM3"});
             isotest::WriteFile(g + "disc.bin", raw + raw + raw);
             isotest::WriteFile(g + "disc.cue",
                                "FILE \"disc.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                                " TRACK 02 AUDIO\n  INDEX 01 00:01:00\n TRACK 03 AUDIO\n  INDEX 01 00:02:00\n");
         },
         "[MUSIC] PlayStream start CD-DA track 3 (2 of 2 pressed): sectors 150..%T of disc.bin", true},
        {"CD track inside the mounted image", "TADPCM3.WAV",
         [&](const std::string& g) { WriteRawImage(g, raw, 0); },
         "[MUSIC] PlayStream start CD-DA track 3: sectors %D..%E (from %Gmusic/TADPCM3.WAV)", true},
        {"cue puts the track inside the data track", "TADPCM3.WAV",
         [&](const std::string& g) { WriteRawImage(g, raw, 5); },
         "SDL AIL: cue puts CD track 3 at sector 5, inside the data track", false},
        {"disc numbering without the track", "TADPCM5.WAV",
         [&](const std::string& g) {
             // Tracks 2 and 3 are numbered like the themes, so a request for 5 is reported as not
             // listed instead of falling to some other track.
             isotest::WriteFile(g + "track02.bin", raw);
             isotest::WriteFile(g + "track03.bin", raw);
             isotest::WriteFile(g + "game.cue",
                                "FILE \"track02.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n"
                                "FILE \"track03.bin\" BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n");
         },
         "SDL AIL: '%Gmusic/TADPCM5.WAV' is CD track 5, which this disc's cue does not list", false},
        {"a data track is not played for its number", "TADPCM3.WAV",
         [&](const std::string& g) {
             // Track 3 exists but holds data. The request must fail and not slide on to track 4,
             // the next audio track.
             isotest::WriteFile(g + "track02.bin", raw);
             isotest::WriteFile(g + "track03.bin", raw);
             isotest::WriteFile(g + "track04.bin", raw);
             isotest::WriteFile(g + "game.cue",
                                "FILE \"track02.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n"
                                "FILE \"track03.bin\" BINARY\n TRACK 03 MODE1/2352\n  INDEX 01 00:00:00\n"
                                "FILE \"track04.bin\" BINARY\n TRACK 04 AUDIO\n  INDEX 01 00:00:00\n");
         },
         "SDL AIL: '%Gmusic/TADPCM3.WAV' is CD track 3, which this disc's cue does not list", false},
        {"one audio track is no disc numbering: it is the cue's audio", "TADPCM3.WAV",
         [&](const std::string& g) {
             // A single audio track does not count as the disc's numbering, so the missing track 3
             // is no error here and the file the cue names is played instead.
             isotest::WriteFile(g + "theme.ogg", ogg);
             isotest::WriteFile(g + "music.cue", "FILE \"theme.ogg\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
         },
         "[MUSIC] PlayStream start cue-audio: %Gtheme.ogg (from %Gmusic/TADPCM3.WAV)", true},
        {"cue audio file", "TADPCM1.WAV",
         [&](const std::string& g) {
             isotest::WriteFile(g + "theme.ogg", ogg);
             isotest::WriteFile(g + "music.cue", "FILE \"theme.ogg\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
         },
         "[MUSIC] PlayStream start cue-audio: %Gtheme.ogg (from %Gmusic/TADPCM1.WAV)", true},
        {"cue audio only inside the image is not found", "TADPCM1.WAV",
         [&](const std::string& g) {
             // The Ogg file exists only inside the image, while the cue lies in the game folder.
             // The name in the cue is looked up on disk, not in the mounted image, so nothing is
             // found.
             isotest::WriteImage(g + "game.iso",
                                 fixture::BuildIsoImage({{"ZARN.HQR", "marker"}, {"THEME.OGG", ogg}}));
             isotest::WriteFile(g + "music.cue", "FILE \"theme.ogg\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
             DiscImage_Mount(g.c_str(), "ZARN.HQR");
             ASSERT_NE(g_iso, nullptr);
         },
         "SDL AIL: Could not find '%Gmusic/TADPCM1.WAV'", false},
        {"cue audio is for themes and tracks only", "LOGADPCM.WAV",
         [&](const std::string& g) {
             // The same layout plays for TADPCM1 above; here the requested name alone makes the
             // difference.
             isotest::WriteFile(g + "theme.ogg", ogg);
             isotest::WriteFile(g + "music.cue", "FILE \"theme.ogg\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
         },
         "SDL AIL: Could not find '%Gmusic/LOGADPCM.WAV' (filesystem, OGG fallback, disc image, cue audio, or the "
         "disc's own audio track)",
         false},
        {"nothing found", "JADPCM07.WAV", [&](const std::string&) {},
         "SDL AIL: Could not find '%Gmusic/JADPCM07.WAV'", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the files of one layout from answering the request of
        // the next.
        const std::string g = tmp / ("g" + std::to_string(n++) + "/");
        std::filesystem::create_directories(g + "music");
        OpenStream();  // fresh caches: each case is a different installation
        // Capture starts before layout, so the log shown on a failure also holds what mounting an
        // image wrote.
        LogCapture log(g + "log.txt");
        musicLogEnabled = 1;
        c.layout(g);
        const std::string request = g + "music/" + c.request;
        PlayStreamInternal(request.c_str(), 0);
        std::string want = c.logLine;
        // Runs until no %G is left, since lines for a replacement name the game folder twice: once
        // for the file played and once for the request.
        for (size_t at; (at = want.find("%G")) != std::string::npos;) want.replace(at, 2, g);
        if (size_t at = want.find("%R"); at != std::string::npos) want.replace(at, 2, std::to_string(rawSectors));
        // Track 3 of the raw image follows the data track and one tone, and %E lies one tone
        // further on. s_dataSectors is current here because layout has already built the image.
        if (size_t at = want.find("%D"); at != std::string::npos) want.replace(at, 2, std::to_string(s_dataSectors + rawSectors));
        if (size_t at = want.find("%E"); at != std::string::npos) want.replace(at, 2, std::to_string(s_dataSectors + 2 * rawSectors));
        if (size_t at = want.find("%T"); at != std::string::npos) want.replace(at, 2, std::to_string(3 * rawSectors));
        EXPECT_TRUE(log.Has(want)) << want << "\n" << log.Text();
        EXPECT_EQ(stream != nullptr, c.plays);
        // The recorded name is the path requested, not the Ogg file or track that really plays,
        // and it is empty when nothing could be started.
        EXPECT_EQ(std::string(streamPathName), c.plays ? request : "");
        // The stream goes first, because in some cases it plays from the image that is unmounted
        // next.
        StopStreamInternal();
        DiscImage_Unmount();
        musicLogEnabled = 0;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The Ogg replacement found once is remembered for the requested path: the
// second request goes straight to the remembered file without a new search.
TEST(MusicResolver, OggReplacementIsRemembered) {
    if (!isotest::HaveTool("sox") || !isotest::HaveTool("oggenc")) GTEST_SKIP() << "sox or oggenc is not installed";
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    isotest::TempDir tmp;
    const std::string g = tmp.path(), request = g + "music/TADPCM3.WAV";
    ASSERT_TRUE(MakeSine(g + "tone.wav", 22050, 1, 0.5));
    std::filesystem::create_directories(g + "music");
    ASSERT_TRUE(Shell("oggenc -Q -o '" + g + "music/TADPCM3.ogg' '" + g + "tone.wav'"));
    // Starts with nothing remembered, so the first request has to search the folder and the second
    // can only use what that search found.
    OpenStream();
    LogCapture log(g + "log.txt");
    PlayStreamInternal(request.c_str(), 0);
    EXPECT_STREQ(streamPathName, request.c_str());
    // The file moves away; a fresh search would find the numbered track instead.
    std::filesystem::rename(g + "music/TADPCM3.ogg", g + "music/track3.ogg");
    PlayStreamInternal(request.c_str(), 0);
    // The message names the file that has moved away, which shows that the second request tried
    // the remembered path.
    EXPECT_TRUE(log.Has("SDL AIL: Failed to decode '" + g + "music/TADPCM3.ogg'"));
    EXPECT_STREQ(streamPathName, "");
    char out[256];
    // Asked directly, the search does find the renamed file through its number, so the failure
    // above was not for lack of a playable file.
    ASSERT_TRUE(ResolveOggPath(request.c_str(), out));
    EXPECT_EQ(std::string(out), g + "music/track3.ogg");
    // These two have no number from 1 to 99 in their names, so track3.ogg must not be offered to
    // them.
    EXPECT_FALSE(ResolveOggPath((g + "music/LOGADPCM.WAV").c_str(), out));
    EXPECT_FALSE(ResolveOggPath((g + "music/JADPCM100.WAV").c_str(), out));
    StopStreamInternal();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A music or cue file that is a named pipe or a device is never opened: the
// open would wait for a writer that never comes (or read without end), and
// the game would freeze. The request is answered as for a missing file.
TEST(MusicResolver, PipesAndDevicesAreNotMusic) {
    isotest::TempDir tmp;
    const std::string fifo = tmp / "pipe.ogg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        // With a writer present a blocking open would succeed at once: the
        // pipe is still refused, for being no regular file.
        const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        FILE* f = Files_OpenStream(fifo.c_str());
        const s32 h = OpenRead(fifo.c_str());
        // Everything is closed before the asserts, because a failing ASSERT leaves the test at
        // once and would keep the handles open.
        if (f) fclose(f);
        if (h) Close(h);
        close(writer);
        ASSERT_EQ(f, nullptr);
        ASSERT_EQ(h, 0);
    }
    EXPECT_EQ(Files_OpenStream(fifo.c_str()), nullptr);   // nobody writes: still no wait
    EXPECT_EQ(OpenRead(fifo.c_str()), 0);
    // Opening this device would not block, so the refusal has to come from the kind of file and
    // not from a wait.
    EXPECT_EQ(Files_OpenStream("/dev/null"), nullptr);
    EXPECT_EQ(iso_open_ex(fifo.c_str(), true), nullptr);

    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    // Hides the system's pipe() inside this test. A failing ASSERT returns from the lambda only,
    // and the message names the path.
    auto pipe = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; };
    struct Case {
        const char* name;
        const char* request;   // file in the music folder
        std::function<void(const std::string&)> layout;
        const char* logLine;   // expected in the log, with %G for the game folder; null: none asked
    };
    const Case cases[] = {
        {"the requested WAV is a pipe", "TADPCM3.WAV", [&](const std::string& g) { pipe(g + "music/TADPCM3.WAV"); },
         "SDL AIL: Could not find '%Gmusic/TADPCM3.WAV'"},
        {"the Ogg replacement is a pipe", "TADPCM3.WAV", [&](const std::string& g) { pipe(g + "music/TADPCM3.ogg"); },
         "SDL AIL: Could not find '%Gmusic/TADPCM3.WAV'"},
        {"the cue's track file is a pipe", "TADPCM3.WAV",
         [&](const std::string& g) {
             // Both tracks are listed and TADPCM3 maps to track 3, so the search gets as far as
             // the track's file. No log line is asked for, only that nothing plays.
             pipe(g + "track02.bin");
             pipe(g + "track03.bin");
             isotest::WriteFile(g + "game.cue", "FILE \"track02.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n"
                                                "FILE \"track03.bin\" BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n");
         },
         nullptr},
        {"the cue's audio file is a pipe", "TADPCM1.WAV",
         [&](const std::string& g) {
             pipe(g + "theme.ogg");
             isotest::WriteFile(g + "music.cue", "FILE \"theme.ogg\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
         },
         "SDL AIL: Could not find '%Gmusic/TADPCM1.WAV'"},
        {"the cue's audio file is a device", "TADPCM1.WAV",
         [&](const std::string& g) {
             // Unlike a pipe, this device opens at once but delivers zeros without end, so reading
             // it whole would never finish.
             std::filesystem::create_symlink("/dev/zero", g + "theme.ogg");
             isotest::WriteFile(g + "music.cue", "FILE \"theme.ogg\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
         },
         "SDL AIL: Could not find '%Gmusic/TADPCM1.WAV'"},
        {"the cue sheet is a pipe", "TADPCM1.WAV",
         [&](const std::string& g) {
             // The audio file is an ordinary one this time; the sheet that would name it is the
             // pipe, so the name is never learned and the request ends as not found.
             isotest::WriteFile(g + "theme.ogg", "not read");
             pipe(g + "music.cue");
         },
         "SDL AIL: Could not find '%Gmusic/TADPCM1.WAV'"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string g = tmp / ("g" + std::to_string(n++) + "/");
        std::filesystem::create_directories(g + "music");
        OpenStream();
        LogCapture log(g + "log.txt");
        musicLogEnabled = 1;
        c.layout(g);
        char resolved[256] = "";
        // Called directly as well, because it is the step that would open the cue and its audio
        // file. It must return false in every case, including those without a cue sheet.
        EXPECT_FALSE(Cue_ResolveInDir(g.c_str(), resolved)) << resolved;
        const std::string request = g + "music/" + c.request;
        PlayStreamInternal(request.c_str(), 0);
        if (c.logLine) {
            std::string want = c.logLine;
            for (size_t at; (at = want.find("%G")) != std::string::npos;) want.replace(at, 2, g);
            EXPECT_TRUE(log.Has(want)) << want << "\n" << log.Text();
        }
        // Checked for every case, also the one without an expected log line: no stream is left and
        // no name recorded, just as for a missing file.
        EXPECT_EQ(stream, nullptr);
        EXPECT_STREQ(streamPathName, "");
        StopStreamInternal();
        musicLogEnabled = 0;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
