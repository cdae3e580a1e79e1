// Scripted runs of the console's screen captures, input schedule and media
// verbs against generated game data, read back through the program's output,
// its log and the files it wrote. PNGs are decoded by ImageMagick, not by us.
#include "tests/blackbox.h"
#include "tests/iso_helpers.h"
#include "tools/fixture/fixture.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

using namespace blackbox;

namespace {

// "W H pixel-signature" of a PNG as ImageMagick decodes it; empty when it cannot.
std::string Decode(const std::string& path) {
    // "%#" is ImageMagick's hash of the decoded pixels, so two files with the same picture give
    // the same text whatever their compression or metadata. The path stands in single quotes for
    // the shell and must hold none itself.
    std::string cmd = "identify -format '%w %h %#' '" + path + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        // A nonzero status means identify could not read the file; partial output is dropped so
        // that callers need only test for an empty string.
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

// The brightest channel value of a rectangle of a PNG (ImageMagick's scale); -1 when it cannot be read.
long Brightest(const std::string& path, int x, int y, int w, int h) {
    // The command, path included, must fit in 512 characters. "%%" leaves one percent sign for
    // ImageMagick, and its geometry puts the size before the offset: x=720, y=0, w=80, h=600
    // becomes "[80x600+720+0]", which reads just that strip.
    char cmd[512];
    snprintf(cmd, sizeof cmd, "identify -format '%%[max]' '%s[%dx%d+%d+%d]' 2>/dev/null", path.c_str(), w, h, x, y);
    std::string out;
    if (FILE* p = popen(cmd, "r")) {
        char buf[64];
        while (fgets(buf, sizeof buf, p)) out += buf;
        if (pclose(p) != 0) return -1;
    }
    // -1 keeps an unreadable picture apart from a black one, which gives 0; the black check of the
    // inventory test relies on that difference.
    return out.empty() ? -1 : std::strtol(out.c_str(), nullptr, 10);
}

// Arguments shared by the runs on generated data, with the test's own appended after them. The
// caller must have made the data in "game" first.
std::vector<std::string> RunArgs(const Sandbox& box, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

// One run takes the captures one after another from a single script at tick 3, so each screen also
// has to leave the program fit for the next. The pictures are then compared with each other: a
// screen that captured its predecessor's picture would decode well and still fail.
TEST(ConsoleMediaBlackBox, EachUiScreenIsCapturedAtTheRenderSize) {
    // Without the tool the test fails instead of being skipped, and the message says how to get
    // it.
    ASSERT_TRUE(isotest::HaveTool("identify")) << "scripts/setup-deps installs imagemagick";
    struct Shot {
        const char* command;   // "%s" is the PNG path
        const char* file;
    };
    // The dialogues come first: the menus select the menu text bank.
    const Shot shots[] = {
        {"ui dialog 11 %s", "dialog.png"},
        {"ui --black-bg dialog 0 %s", "dialog_black.png"},
        {"ui menu-options %s", "options.png"},
        {"ui display %s", "display.png"},
        {"ui menu-advanced %s", "advanced.png"},
        {"ui menu-camera %s", "camera.png"},
        {"ui resolution %s", "resolution.png"},
        {"ui menu-main %s", "main.png"},
        {"ui menu-main-options %s", "main_options.png"},
        {"ui config %s", "config.png"},
        {"ui pcx-message 60 0 %s", "pcx.png"},
        {"ui video INTRO %s", "video.png"},
        {"ui found-object 1 %s", "found.png"},
    };
    Sandbox box;
    box.MakeGameData("game");
    // An absent text writes nothing, and leaves no request behind for the next dialogue.
    std::string script = "ui dialog 499 absent.png;";
    // Each command is itself the printf format, so "ui dialog 11 %s" with "dialog.png" becomes "ui
    // dialog 11 dialog.png;". A literal percent sign in a command would have to be doubled. The
    // file names are relative and are looked up in the sandbox's folder afterwards.
    for (const Shot& s : shots) {
        char line[512];
        snprintf(line, sizeof line, s.command, s.file);
        script += std::string(line) + ";";
    }
    // Names no screen on purpose: the console must answer with its usage line, which is checked
    // below.
    script += "ui --black-bg";
    Result r = box.Run(RunArgs(box, {"--resolution", "800x600", "--tick", "12", "--exec-at", "3", script, "--exit"}));
    // Shows just the last 3000 characters of the error output, where the reason for a failed run
    // stands.
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);

    std::map<std::string, std::string> seen;   // signature -> file
    for (const Shot& s : shots) {
        const std::string decoded = Decode(box.Path(s.file));
        ASSERT_FALSE(decoded.empty()) << s.file << " does not decode\n" << r.out;
        // "800 600 " is eight characters long, so the size is checked by the first eight and the
        // pixel signature is all that follows.
        EXPECT_EQ(decoded.substr(0, 8), "800 600 ") << s.file;
        const std::string sig = decoded.substr(8);
        // The lookup in the message runs only on a failure, when the signature is already in the
        // map, so it adds no empty entry.
        EXPECT_EQ(seen.count(sig), 0u) << s.file << " shows the same picture as " << seen[sig];
        seen[sig] = s.file;
    }
    EXPECT_FALSE(fs::exists(box.Path("absent.png")));
    // The text stops at the equals sign: the line must be printed, but either value of the
    // comparison is accepted here.
    EXPECT_NE(r.out.find("ui menu-options -> options.png (presented_matches_rendered="),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("ui video INTRO -> video.png"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[control] Usage: ui [--black-bg] inventory <path>"), std::string::npos) << r.out;
    // The temporary files of the whole-file replacement are all gone.
    for (const std::string& f : box.Contents(""))
        EXPECT_EQ(f.find(".tmp."), std::string::npos) << f;
}

// Asked for a black background, the inventory's capture shows its window
// and name panel over black, where the plain capture shows the scene.
// Screenshots asked for in one frame and in the next: every file the console
// announces is written and decodes, and shoot/ holds nothing it did not announce.
TEST(ConsoleMediaBlackBox, EveryAnnouncedScreenshotIsWritten) {
    ASSERT_TRUE(isotest::HaveTool("identify")) << "scripts/setup-deps installs imagemagick";
    Sandbox box;
    box.MakeGameData("game");
    // Three requests share tick 1 and a fourth comes at tick 2, which tells requests within one
    // frame from requests in separate frames.
    Result r = box.Run(RunArgs(box, {"--tick", "3", "--exec-at", "1", "screenshot;screenshot;screenshot",
                                     "--exec-at", "2", "screenshot", "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> announced;
    size_t lines = 0;
    // Every announcement is counted, while the set keeps each path once: four lines, but two
    // paths, because the three requests of tick 1 name the same file.
    for (const std::string& l : LinesAfter(r.out, "[control] Screenshot (no console): ")) {
        announced.insert(l);
        lines++;
    }
    EXPECT_EQ(lines, 4u) << r.out;
    EXPECT_EQ(announced.size(), 2u) << r.out;   // one picture per frame
    // The announced path is opened as printed, so the console has to give one that works from the
    // test's own folder.
    for (const std::string& path : announced) EXPECT_NE(Decode(path), "") << path << "\n" << r.out;
    std::set<std::string> written;
    for (const std::string& name : box.Contents("user/save/shoot")) written.insert(box.Path("user/save/shoot/" + name));
    // Comparing the sets both ways catches a file announced but never written as well as one
    // written without a word. Both sides hold full paths, hence box.Path around each name.
    EXPECT_EQ(written, announced) << r.out;
}

// Both captures come from the same tick of the same run, the black one first, so the plain one
// that follows also shows that the option does not stick.
TEST(ConsoleMediaBlackBox, TheInventoryCaptureOnBlackShowsNoScene) {
    ASSERT_TRUE(isotest::HaveTool("identify")) << "scripts/setup-deps installs imagemagick";
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run(RunArgs(box, {"--resolution", "800x600", "--tick", "12", "--exec-at", "3",
                                     "ui --black-bg inventory black.png; ui inventory scene.png", "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // At 800x600 the window spans x 88..711, y 68..531.
    const struct {
        // Strips along the four edges, each stopping 8 pixels short of the window: the left one
        // ends at x 79 where the window starts at 88, and the bottom one starts at y 540 where the
        // window ends at 531. A change of window size or resolution needs new strips.
        int x, y, w, h;
    } outside[] = {{0, 0, 80, 600}, {720, 0, 80, 600}, {0, 0, 800, 60}, {0, 540, 800, 60}};
    long scene = 0;
    for (const auto& o : outside) {
        // An unreadable capture gives -1 and fails here too, so a missing file does not pass for a
        // black one.
        EXPECT_EQ(Brightest(box.Path("black.png"), o.x, o.y, o.w, o.h), 0) << o.x << "," << o.y;
        // The maximum over the strips is enough, as the scene may well be black along some of the
        // edges. An unreadable file leaves it at 0, and the check after the loop fails.
        scene = std::max(scene, Brightest(box.Path("scene.png"), o.x, o.y, o.w, o.h));
    }
    EXPECT_GT(scene, 0) << "the plain capture shows the scene around the window";
}

TEST(ConsoleMediaBlackBox, ScheduledActionBitsReachTheGameAtTheirTicks) {
    // One simulation step per pass, so tick n is pass n; the schedule starts in
    // the pass of tick 2 and the trace shows the bits due in each step.
    struct Case {
        const char* name;
        std::string command;
        std::vector<std::string> masks;   // per traced step, from the schedule's start
    };
    // In the sequence each entry is start:actions:length, with the start counted from the
    // beginning of the schedule and not from the entry before. "1:up:2" sets 0x1 in steps 1 and 2,
    // step 3 is empty, and "4:action+search:2" sets 0x180 in steps 4 and 5. In the hold, right and
    // esquive together give 0x2008 for three steps.
    const Case cases[] = {
        {"sequence", "input seq 1:up:2/4:action+search:2", {"0x0", "0x1", "0x1", "0x0", "0x180", "0x180"}},
        {"hold", "input right,esquive 3", {"0x2008", "0x2008", "0x2008"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeGameData("game");
        // The trace is switched on ahead of the input command in the same script, so that the
        // schedule's first step is traced as well.
        Result r = box.Run(RunArgs(box, {"--fixed-timestep", "0", "--log-level", "debug", "--tick", "14", "--exec-at",
                                         "2", "input trace 1;" + c.command, "--exit"}));
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        const std::string log = r.err + box.Log();
        std::vector<std::string> masks;
        std::set<std::string> ticks;
        for (const std::string& line : LinesAfter(log.substr(0, log.size()), "")) {
            // The marker is searched for within the line, since the log may put something before
            // it, and the numbers are read from that point on.
            const size_t at = line.find("[input] tick ");
            if (at == std::string::npos) continue;
            unsigned tick = 0, frame = 0, mask = 0;
            ASSERT_EQ(sscanf(line.c_str() + at, "[input] tick %u frame %u mask 0x%X", &tick, &frame, &mask), 3) << line;
            // The log reaches both the terminal and the file: count each step once.
            if (!ticks.insert(std::to_string(tick)).second) continue;
            // Printing the number again gives it one form, without leading zeros, so that it
            // compares equal to the text in the table.
            char hex[16];
            snprintf(hex, sizeof hex, "0x%X", mask);
            masks.push_back(hex);
            EXPECT_EQ(frame, tick + 1) << c.name << ": one pass per step";
        }
        // The whole list is compared, so a step too many, one missing or one out of order fails,
        // not just a wrong mask.
        EXPECT_EQ(masks, c.masks) << c.name << "\n" << log;
    }
}

// Covers the media verbs in one script: a movie that exists, a name that does not, and two
// incomplete or unknown "video" subcommands. None of them may keep the "status" of tick 6 from
// running.
TEST(ConsoleMediaBlackBox, AMovieIsPlayedAndTheRunGoesOn) {
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run(RunArgs(box, {"--verbose", "--tick", "8", "--exec-at", "2",
                                     "listvideos;playvideo intro;playvideo NOPE;video log;video fly", "--exec-at", "6",
                                     "status", "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The two names must follow each other directly in the listing. The movie is then asked for as
    // "intro", in lower case, and still plays.
    EXPECT_NE(r.out.find("[control]   INTRO\n[control]   ENDING\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[control] modal: PlayVmf 'intro' -- cutscene, blocks --exit"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[control] Playing video: intro\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[control] playvideo: no video named 'NOPE' (run listvideos for names)"), std::string::npos);
    // Without a value, "video log" reports the current state and its usage.
    EXPECT_NE(r.out.find("[control] Video logging: OFF\n[control] Usage: video log <0|1>"), std::string::npos);
    EXPECT_NE(r.out.find("[control] Unknown video subcommand. Use: video help"), std::string::npos);
    // The scheduled command after the movie still ran.
    EXPECT_NE(r.out.find("[control] Island"), std::string::npos) << r.out;
}

// FFmpeg is loaded with the first movie: where it cannot be, the movie ends
// at its first frame, the log says why once, and the run goes on.
TEST(ConsoleMediaBlackBox, AMovieWithoutItsLibrariesEndsAtOnceAndTheRunGoesOn) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string libs = box.Path("libs");
    fs::create_directories(libs);
    const std::string names[] = {"libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
                                 "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
                                 "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR)};
    // Text files under the libraries' names. LD_LIBRARY_PATH is searched before the system
    // folders, and the loader gives up on a file it cannot read as a library, so an installed
    // FFmpeg does not step in.
    for (const std::string& name : names) std::ofstream(libs + "/" + name) << "not a library";
    // The movie is asked for twice, to show that the second failure adds no second message to the
    // one counted below.
    Result r = box.Run(RunArgs(box, {"--verbose", "--tick", "8", "--exec-at", "2", "playvideo intro;playvideo intro",
                                     "--exec-at", "6", "status", "--exit"}),
                       {"LD_LIBRARY_PATH=" + libs});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string all = r.out + r.err + box.Log();
    EXPECT_EQ(Count(r.err, "Video: cannot load " + names[0]), 1u) << all;
    EXPECT_NE(r.out.find("[control] Playing video: intro\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[control] Island"), std::string::npos) << "the run went on\n" << all;
}

// Two runs share one sandbox: the first chooses an edition, the second must start with it. A new
// sandbox between them would lose the choice.
TEST(ConsoleMediaBlackBox, EditionIsShownAndWrittenForTheNextLaunch) {
    Sandbox box;
    box.MakeGameData("game");
    // After the bare listing come a number past the end, a number with a letter behind it, and a
    // valid name in capitals. Only the last may change anything, and it does so for the next
    // launch.
    Result first = box.Run(RunArgs(box, {"--tick", "2", "--exec", "distrib;distrib 6;distrib 3x;distrib LUMETA", "--exit"}));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::vector<std::string> lines = LinesAfter(first.out, "[control] ");
    const std::vector<std::string> want = {"Available:", "  0  unknown", "  1  veltrane", "  2  veltrane_sud",
                                           "  3  qo", "  4  lumeta", "  5  lumeta_asia", "Out of range: 6 (valid 0-5)",
                                           "Unknown distrib: 3x", "Version 4 (lumeta) (next launch)"};
    // Start-up may print control lines of its own, so the comparison begins at the "Current: "
    // line and takes what follows it in order.
    auto current = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Current: ", 0) == 0; });
    ASSERT_NE(current, lines.end()) << first.out;
    EXPECT_EQ(std::vector<std::string>(current + 1, std::min(lines.end(), current + 1 + (long)want.size())), want);
    // The generated data names no edition.
    EXPECT_EQ(*current, "Current: 0 (unknown)");

    Result second = box.Run(RunArgs(box, {"--tick", "2", "--exec", "distrib;distrib logo 01;distrib logo off", "--exit"}));
    ASSERT_EQ(second.status, 0) << second.err;
    // The edition chosen by name in the first run, now read back by number and name.
    EXPECT_NE(second.out.find("[control] Current: 4 (lumeta)\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("[control] distrib logo: bad arg '01' (use on|off).\n"), std::string::npos);
    EXPECT_NE(second.out.find("[control] Splash OFF (next launch)\n"), std::string::npos);
}

// Builds a real disc image for each case, shapes it as raw or cooked, puts a cue sheet beside it
// or none, and compares what "disc" prints with the expected lines.
TEST(ConsoleMediaBlackBox, DiscReportsTheMountedImageAndItsCue) {
    ASSERT_TRUE(isotest::HaveTool("genisoimage")) << "scripts/setup-deps installs genisoimage";
    struct Case {
        const char* name;
        bool raw;
        size_t appended;   // bytes after the file system
        std::string cue;   // empty: none
        std::vector<std::string> lines;   // expected after "Asset root"; "@" = the image folder
    };
    // The opening of the sheets that describe ZARN.BIN. A TRACK appended without a new FILE line
    // lies in the image itself; one after a FILE line lies in that other file.
    const std::string data = "FILE \"ZARN.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    // Cue times are minutes:seconds:frames with 75 frames to the second, so 00:02:00 is sector
    // 150, 10:00:00 is 45000 and 20:00:00 is 90000. The second sheet leaves out track 3, which
    // must be reported as missing and not shift track 4. The extra 5 bytes of the third case show
    // that the size is rounded down to 3 MB.
    const Case cases[] = {
        {"raw, one external audio file", true, 0,
         data + "FILE \"theme.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n",
         {"Sectors:    @RAW raw, so in-image CD audio can be read", "Cue:        @zarn.cue (2 tracks)",
          "  track 01  data   ZARN.BIN              start 0", "  track 02  audio  theme.wav             start 150",
          "Music:      one external audio file, theme.wav",
          "            any track request that misses everywhere else plays it"}},
        {"raw, audio in the image", true, 0,
         data + "  TRACK 02 AUDIO\n    INDEX 01 10:00:00\n  TRACK 04 AUDIO\n    INDEX 01 20:00:00\n",
         {"Sectors:    @RAW raw, so in-image CD audio can be read", "Cue:        @zarn.cue (3 tracks)",
          "  track 01  data   ZARN.BIN              start 0", "  track 02  audio  ZARN.BIN              start 45000",
          "  track 04  audio  ZARN.BIN              start 90000", "Music:      matched by CD track number",
          "  TADPCM2   track 02  in image at sector 45000", "  TADPCM3   track 03  not in this cue",
          "  TADPCM4   track 04  in image at sector 90000", "  TADPCM5   track 05  not in this cue",
          "  JADPCM01  track 06  not in this cue", "  TADPCM6   track 07  not in this cue"}},
        {"cooked with bytes past the file system", false, 3 * 1048576 + 5, "",
         {"Sectors:    cooked image, and 3 MB past the filesystem this reader",
          "            cannot address. If that is CD audio, convert to bin/cue.",
          "Cue:        none found beside the image",
          "Music:      no audio tracks in the cue; music comes from files"}},
        {"cooked", false, 0, "",
         {"Sectors:    cooked image, no CD audio in it", "Cue:        none found beside the image",
          "Music:      no audio tracks in the cue; music comes from files"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        fs::create_directories(box.Path("disc"));
        const std::string image = box.Path("disc/ZARN.BIN");
        ASSERT_TRUE(isotest::MasterWithTool("genisoimage", ZARN_GAMEDATA, image));
        std::vector<u8> bytes = isotest::ReadFileBytes(image);
        // Wrapping puts each 2048-byte sector into a 2352-byte one, and has to come before the
        // extra bytes are added, which belong to no sector.
        if (c.raw) bytes = isotest::WrapRaw(bytes, isotest::kMode1);
        bytes.resize(bytes.size() + c.appended, 0);
        isotest::WriteImage(image, bytes);
        if (!c.cue.empty()) isotest::WriteFile(box.Path("disc/zarn.cue"), c.cue);

        // The image's own folder is the game folder here, so the program has to find the image by
        // itself; RunArgs would point it at "game".
        Result r = box.Run({"--game-dir", box.Path("disc"), "--headless", "--tick", "1", "--exec", "disc", "--exit"});
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        const std::vector<std::string> lines = LinesAfter(r.out, "[control] ");
        auto head = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Image:", 0) == 0; });
        ASSERT_NE(head, lines.end()) << c.name << "\n" << r.out;
        EXPECT_EQ(*head, "Image:      " + image) << c.name;
        // The layout must be worked out from the image's contents, as ZARN.BIN is the name in both
        // the raw and the cooked cases.
        EXPECT_EQ(head[1], c.raw ? "Layout:     2352-byte sectors, MODE1 raw (data at 16), image starts at byte 0"
                                 : "Layout:     2048-byte sectors, cooked (data at 0), image starts at byte 0")
            << c.name;
        EXPECT_EQ(head[2].rfind("Asset root: /", 0), 0u) << head[2];
        std::vector<std::string> want;
        for (std::string l : c.lines) {
            // "@RAW" has to be replaced before the bare "@", whose search would otherwise hit its
            // first character. It becomes the number of raw sectors, the file's size divided by
            // 2352.
            if (size_t at = l.find("@RAW"); at != std::string::npos) l.replace(at, 4, std::to_string(bytes.size() / 2352));
            if (size_t at = l.find('@'); at != std::string::npos) l.replace(at, 1, box.Path("disc/"));
            want.push_back(l);
        }
        // Skips the image, layout and asset root lines checked above, then takes as many lines as
        // are wanted or as many as are left, so a short answer shows up as a difference and is not
        // read past its end.
        std::vector<std::string> got(head + 3, head + 3 + std::min<long>((long)want.size(), lines.end() - head - 3));
        EXPECT_EQ(got, want) << c.name;
    }

    // An image named with --disc away from the game folder: the sheet beside
    // the image is the one shown, as the music reads it, before one in the
    // game folder.
    {
        Sandbox box;
        box.MakeGameData("game");
        // A decoy: were this sheet shown, the path would differ and the count would be one track,
        // not two.
        isotest::WriteFile(box.Path("game/other.cue"), "FILE \"x.wav\" WAVE\n  TRACK 05 AUDIO\n");
        const std::string image = box.Path("cd/ZARN.ISO");
        ASSERT_TRUE(isotest::MasterWithTool("genisoimage", ZARN_GAMEDATA, image));
        // The sheet names ZARN.BIN while the image is ZARN.ISO: lying beside the image is enough
        // for it to be shown.
        isotest::WriteFile(box.Path("cd/zarn.cue"), data + "FILE \"theme.wav\" WAVE\n  TRACK 02 AUDIO\n");
        Result r = box.Run(RunArgs(box, {"--disc", image, "--tick", "1", "--exec", "disc", "--exit"}));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = LinesAfter(r.out, "[control] ");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Image:      " + image), lines.end()) << r.out;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Cue:        " + box.Path("cd/zarn.cue") + " (2 tracks)"),
                  lines.end())
            << r.out;
    }

    // Loose files and no image: three lines and nothing more.
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run(RunArgs(box, {"--tick", "1", "--exec", "disc;exit"}));
    // The three lines are matched as one piece of text, so nothing may be printed between them.
    EXPECT_NE(r.out.find("[control] No disc image mounted.\n[control] An image in the game folder is picked up "
                         "automatically;\n[control] an install with the files already extracted does not need one.\n"),
              std::string::npos)
        << r.out;
}
