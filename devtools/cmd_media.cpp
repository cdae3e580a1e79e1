// Console verbs for sound, music and video, the credits and the publisher
// slides, and the installation's disc image and edition. They keep no state:
// what they change lives in the modules they call. The full-screen ones close
// the console and put the screens back afterwards, so the game underneath
// carries on as it was.
#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "data/config_io.h"
#include "data/cue.h"
#include "data/directories.h"
#include "data/discimage.h"
#include "devtools/commands.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "media/media.h"
#include "media/music_resolver.h"
#include "platform/input.h"
#include "data/settings_vars.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/palette.h"
#include "ui/ui.h"

namespace {

// One picture the "slide" verb can show: the name the player types, matched without regard to
// case, and the number handed to ShowLogo. A new slide needs just a new row in the table, since
// both the listing and the lookup walk the whole of it.
struct Slide {
    const char* name;
    int picture;   // entry of "screen.hqr"; its palette is the next entry
};
constexpr Slide s_slideTable[] = {{"veltrane", 72}, {"qo", 74}, {"lumeta", 76}, {"bumper", 2}};

// Any value other than 0 reads as ON, so it suits flags that are not held strictly to 0 and 1.
const char* OnOff(int v) { return v ? "ON" : "OFF"; }

// A 0|1 argument at index i: 1 when its number is not 0, def when absent.
int Switch(int argc, const char** argv, int i, int def) {
    // Without this default an absent argument would read past argc. "2" gives 1 as well, so
    // callers can store the result as a clean flag.
    return argc > i ? Console_ParseNumber(argv[i]) != 0 : def;
}

// The sample arguments from index i on: num [freq] [decal] [repeat] [volume] [pan].
void PlaySampleArgs(int argc, const char** argv, int i) {
    // Every argument may be left out from the right, and each gets its own default. With i = 3,
    // "audio sample play 12 4096" gives num 12 and freq 4096, then decal 0, repeat 1, volume 127
    // and pan 64.
    auto arg = [&](int k, s32 def) { return argc > i + k ? Console_ParseNumber(argv[i + k]) : def; };
    const s32 num = arg(0, 0), freq = arg(1, 0x1000), decal = arg(2, 0), repeat = arg(3, 1), volume = arg(4, 127),
              pan = arg(5, 64);
    // The mixer takes pan before volume, while the command line has volume before pan. Keep the
    // swap here when either order changes, or the two values trade places without an error.
    HQ_MixSample(num, freq, decal, repeat, pan, volume);
    Console_Print("Sample %d (freq=%d decal=%d repeat=%d vol=%d pan=%d)", num, freq, decal, repeat, volume, pan);
}

// Each line goes through "%s", so a percent sign in a help text is printed and not read as a
// format.
void PrintLines(std::initializer_list<const char*> lines) {
    for (const char* l : lines) Console_Print("%s", l);
}

void AudioSample(int argc, const char** argv) {
    const char* sub = argc > 2 ? argv[2] : "";
    // "play" without an id fails the argc test and falls through to the help below, as an unknown
    // word does.
    if (!strcmp(sub, "play") && argc > 3) return PlaySampleArgs(argc, argv, 3);
    if (!strcmp(sub, "stop_all")) {
        HQ_StopSample();
        Console_Print("All samples stopped");
        return;
    }
    PrintLines({"audio sample commands:", "  audio sample play <id> [freq] [decal] [repeat] [volume] [pan]",
                "  audio sample stop_all"});
}

void AudioMusic(int argc, const char** argv) {
    const char* sub = argc > 2 ? argv[2] : "";
    if (!strcmp(sub, "play") && argc > 3) {
        const s32 track = Console_ParseNumber(argv[3]);
        // An absent loop argument means looping, whereas the fades of pause and resume below are
        // off unless asked for.
        const int loop = Switch(argc, argv, 4, 1);
        PlayMusic(track, loop);
        Console_Print("Music %d (loop=%d)", track, loop);
    } else if (!strcmp(sub, "stop")) {
        StopMusic();
        Console_Print("Music stopped");
    } else if (!strcmp(sub, "pause")) {
        const int fade = Switch(argc, argv, 3, 0);
        PauseMusic(fade);
        Console_Print("Music paused (fade=%d)", fade);
    } else if (!strcmp(sub, "resume")) {
        const int fade = Switch(argc, argv, 3, 0);
        ResumeMusic(fade);
        Console_Print("Music resumed (fade=%d)", fade);
    } else {
        PrintLines({"audio music commands:", "  audio music play <track> [loop 0|1]", "  audio music stop",
                    "  audio music pause [fade 0|1]", "  audio music resume [fade 0|1]"});
    }
}

void AudioGlobal(int argc, const char** argv) {
    const char* sub = argc > 2 ? argv[2] : "";
    if (!strcmp(sub, "pause")) {
        // This and the matching resume act on samples alone; music has its own pause under "audio
        // music".
        HQ_PauseSamples();
        Console_Print("Audio paused (samples)");
    } else if (!strcmp(sub, "resume")) {
        ResumeSamples();
        // The fade-in runs to its end before the command returns.
        while (FadeInSamples(200) < 200) SDL_Delay(1);
        Console_Print("Audio resumed (samples)");
    } else if (!strcmp(sub, "stop_all")) {
        // Music keeps playing here; "reset" below is the one that stops both.
        HQ_StopSample();
        Console_Print("All samples stopped");
    } else if (!strcmp(sub, "reset")) {
        HQ_StopSample();
        StopMusic();
        // The mixer's flag is derived again from the setting and squeezed to 0 or 1, so a
        // ReverseStereo of any other non-zero value still gives 1.
        inverseStereo = ReverseStereo != 0 ? 1 : 0;
        Console_Print("Audio reset (samples stopped, music stopped, stereo reapplied)");
    } else if (!strcmp(sub, "reverse_stereo")) {
        if (argc < 4) {
            Console_Print("Usage: audio global reverse_stereo <0|1>");
            return;
        }
        // The setting and the flag derived from it change together. Setting one alone would let a
        // later "audio global reset", which copies the setting over the flag, undo the change.
        // Nothing is written to the configuration here.
        ReverseStereo = Switch(argc, argv, 3, 0);
        inverseStereo = ReverseStereo;
        Console_Print("Reverse stereo: %s", OnOff(ReverseStereo));
    } else if (!strcmp(sub, "status")) {
        // load() gives a plain value, which is what a variadic print can take.
        Console_Print("samplesPaused=%d  Sample_Driver_Enabled=%d", samplesPaused.load(), Sample_Driver_Enabled);
        Console_Print("Audio backend logging: %s", OnOff(sfxLogEnabled));
    } else if (!strcmp(sub, "log")) {
        if (argc < 4) {
            Console_Print("Audio backend logging: %s", OnOff(sfxLogEnabled));
            Console_Print("Usage: audio global log <0|1>");
            return;
        }
        // One switch drives both the sample log and the music log. The status lines report
        // sfxLogEnabled for the pair, so they hold true as long as the two are set together.
        const int on = Switch(argc, argv, 3, 0);
        sfxLogEnabled = on;
        musicLogEnabled = on;
        SDL_Log("[MUSIC] logging %s", OnOff(on));
        SDL_Log("[Audio] backend logging %s", OnOff(on));
        Console_Print("Audio backend logging: %s", OnOff(on));
    } else {
        PrintLines({"audio global commands:", "  audio global pause", "  audio global resume",
                    "  audio global stop_all", "  audio global reset", "  audio global reverse_stereo <0|1>",
                    "  audio global log <0|1>", "  audio global status"});
    }
}

// A screen copy of the render size, or empty when the screen or the memory is missing.
std::vector<u8> CopyOf(const u8* screen) {
    // An empty vector stands for "no copy", and PutBack then leaves the screen as it finds it. A
    // caller that cannot go on without a copy has to test for empty itself, as cmd_playvideo does.
    std::vector<u8> copy;
    if (!screen) return copy;
    try {
        // One byte per pixel: 640x480 takes 307200 bytes. The cast comes first so that the product
        // is worked out in size_t.
        copy.assign(screen, screen + (size_t)ModeDesiredX * ModeDesiredY);
    } catch (const std::bad_alloc&) {
        copy.clear();
    }
    return copy;
}

void PutBack(u8* screen, const std::vector<u8>& copy) {
    // The length comes from the copy, not from the present render size, so no more is read than
    // was saved.
    if (screen && !copy.empty()) memcpy(screen, copy.data(), copy.size());
}

}  // namespace

void cmd_playsample(int argc, const char** argv) {
    if (argc < 2) {
        PrintLines({"Usage: playsample <num> [freq] [decal] [repeat] [volume] [pan]",
                    "  freq: pitchbend (default 0x1000)", "  decal: random pitch range (default 0)",
                    "  repeat: 0=loop, >0 repeat count (default 1)", "  volume: 0-127 (default 127)",
                    "  pan: 0-127 (default 64)"});
        return;
    }
    // The arguments start at 1 here and at 3 in "audio sample play"; the rest of the handling is
    // shared.
    PlaySampleArgs(argc, argv, 1);
}

void cmd_audio(int argc, const char** argv) {
    // The handlers get argv unshifted, so they find their subcommand at argv[2] and its arguments
    // from argv[3] on. A missing or unknown group ends in the list below.
    const char* group = argc > 1 ? argv[1] : "";
    if (!strcmp(group, "sample")) return AudioSample(argc, argv);
    if (!strcmp(group, "music")) return AudioMusic(argc, argv);
    if (!strcmp(group, "global")) return AudioGlobal(argc, argv);
    PrintLines({"audio commands:", "  audio sample play <id> [freq] [decal] [repeat] [volume] [pan]",
                "  audio sample stop_all", "  audio music  play <track> [loop 0|1]", "  audio music  stop",
                "  audio music  pause [fade 0|1]", "  audio music  resume [fade 0|1]", "  audio global pause",
                "  audio global resume", "  audio global stop_all", "  audio global reset",
                "  audio global reverse_stereo <0|1>", "  audio global log <0|1>"});
}

void cmd_playjingle(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: playjingle <1-26>");
        return;
    }
    const s32 n = Console_ParseNumber(argv[1]);
    PlayJingle(n);
    Console_Print("Jingle %d", n);
}

void cmd_playmusic(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: playmusic <num> [loop 0|1]");
        return;
    }
    const s32 num = Console_ParseNumber(argv[1]);
    // Same calls as "audio music play", with the loop flag two places earlier on the line.
    const int loop = Switch(argc, argv, 2, 1);
    PlayMusic(num, loop);
    Console_Print("Music %d (loop=%d)", num, loop);
}

void cmd_video(int argc, const char** argv) {
    // No subcommand counts as "help", which keeps it apart from an unknown word, answered at the
    // end.
    const char* sub = argc > 1 ? argv[1] : "help";
    if (!strcmp(sub, "help")) {
        PrintLines({"video commands:", "  video log <0|1>"});
    } else if (!strcmp(sub, "log")) {
        if (argc < 3) {
            Console_Print("Video logging: %s", OnOff(videoLogEnabled));
            Console_Print("Usage: video log <0|1>");
            return;
        }
        // The flag is stored as 0 or 1 and lasts for this run; nothing here writes it to the
        // configuration.
        videoLogEnabled = Switch(argc, argv, 2, 0);
        Console_Print("Video logging: %s", OnOff(videoLogEnabled));
    } else {
        Console_Print("Unknown video subcommand. Use: video help");
    }
}

void cmd_listvideos(int, const char**) {
    // Both ends of the list are needed, since it is walked by pointer up to EndListVmf and not to
    // a terminating zero.
    if (!ListVmf || !EndListVmf) return;
    // The rule of the name lookup: a name is a run of bytes 33..127 that a
    // separator closes inside the list; longer names than it matches are left out.
    auto sep = [](u8 b) { return b <= 32 || b >= 128; };
    // Each pass skips separators, then takes one name. In "INTRO", newline, "DARK", newline, the
    // first pass stops p at index 5 with length 5, and the second starts at index 6.
    for (const u8* p = ListVmf; p < EndListVmf;) {
        while (p < EndListVmf && sep(*p)) p++;
        const u8* start = p;
        while (p < EndListVmf && !sep(*p)) p++;
        // Reaching the end here means either that just separators were left or that the last name
        // has no separator to close it; neither is listed.
        if (p >= EndListVmf) break;
        const size_t length = (size_t)(p - start);
        // 22 characters are still listed, 23 are not. The continue is sure to make progress
        // because p already stands behind the name.
        if (length > 22) continue;
        char name[136];
        // The precision bounds the copy, because a name inside the list is followed by a separator
        // and not by a zero byte.
        snprintf(name, sizeof name, "%.*s", (int)length, (const char*)start);
        Console_Print("  %s", name);
    }
}

void cmd_playvideo(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: playvideo <name>  (a video name -- see listvideos)");
        return;
    }
    const char* name = argv[1];
    // All three refusals come before the console is closed, so a failed command leaves both the
    // console and the screen alone.
    if (GetNumVmf(name) == -1) {
        Console_Print("playvideo: no video named '%s' (run listvideos for names)", name);
        return;
    }
    if (!Log) {
        Console_Print("playvideo: no framebuffer");
        return;
    }
    std::vector<u8> copy = CopyOf(Log);
    // Without a copy the game's picture could not be put back after the video, so the command
    // stops here. Credits and slides go on in that case and leave the screen unrestored.
    if (copy.empty()) {
        Console_Print("playvideo: out of memory for screen snapshot");
        return;
    }
    if (Console_IsOpen()) Console_Close();
    if (s_verbose) fprintf(stderr, "[control] modal: PlayVmf '%s' -- cutscene, blocks --exit\n", name);
    PlayVmf(name);
    // The pixels go back before the fade, so the palette comes up on the game's picture and not on
    // the last frame of the video.
    PutBack(Log, copy);
    FadeToPal(PtrPal);
    Console_Print("Playing video: %s", name);
}

void cmd_credits(int argc, const char** argv) {
    const s32 mode = argc > 1 ? Console_ParseNumber(argv[1]) : 0;
    if (Console_IsOpen()) Console_Close();
    // The flag is held across Credits, so whatever the credits do to it does not reach the game
    // that carries on afterwards.
    const int inProgress = GameInProgress;
    // Log and Screen are copied separately because either can be missing; an empty copy skips its
    // own restore and not the other's.
    std::vector<u8> log = CopyOf(Log), screen = CopyOf(Screen);
    Credits(mode);
    GameInProgress = inProgress;
    PutBack(Log, log);
    PutBack(Screen, screen);
    // Mode 0, which is also the default, returns to the normal palette, both on the display and in
    // PtrPal. Other modes leave the palette as Credits left it.
    if (mode == 0) {
        FadeToPal(PtrPalNormal);
        PtrPal = PtrPalNormal;
    }
    BoxStaticFullflip();
    Console_Print("Credits done (mode=%d)", mode);
}

void cmd_slide(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Available slides:");
        for (const Slide& s : s_slideTable) Console_Print("  %s", s.name);
        return;
    }
    const Slide* slide = nullptr;
    // slide stays null when no name matches, which is how an unknown slide is told apart.
    for (const Slide& s : s_slideTable)
        if (!strcasecmp(argv[1], s.name)) slide = &s;
    if (!slide) {
        Console_Print("Unknown slide: %s", argv[1]);
        return;
    }
    if (Console_IsOpen()) Console_Close();
    std::vector<u8> log = CopyOf(Log), screen = CopyOf(Screen);
    // The palette needs two saves: the pointer to the current one and the 768 bytes of PalettePcx
    // (256 colours of 3 bytes). If PtrPal points at PalettePcx, restoring the pointer alone would
    // bring back the slide's colours.
    u8* palette = PtrPal;
    u8 pcx[768];
    memcpy(pcx, PalettePcx, sizeof pcx);
    // Paired with RestoreTimer below, so the slide, the fade and the input read all lie between
    // the two. A return added in between would leave the pair open.
    SaveTimer();
    ShowLogo(slide->picture, 5);
    PutBack(Log, log);
    PutBack(Screen, screen);
    // The bytes have to be back before FadeToPal reads through PtrPal.
    memcpy(PalettePcx, pcx, sizeof pcx);
    PtrPal = palette;
    FadeToPal(PtrPal);
    BoxStaticFullflip();
    WaitNoKey = 1;
    MyKey = 0;
    GetInput(0x7F0);
    RestoreTimer();
    Console_Print("Slide done: %s", argv[1]);
}

void cmd_disc(int, const char**) {
    if (!g_iso) {
        PrintLines({"No disc image mounted.", "An image in the game folder is picked up automatically;",
                    "an install with the files already extracted does not need one."});
        return;
    }
    const s32 sectorSize = g_iso->sectorSize, dataOffset = g_iso->dataOffset;
    const long baseOffset = (long)g_iso->baseOffset;
    const long fileSize = (long)g_iso->imageSize;
    // 2352 bytes is a full raw CD sector. Only whole ones count: 235300 bytes from base 0 give
    // 100. The result stays 0 for other sector sizes, which selects the cooked wording further
    // down.
    const long raw = sectorSize == 2352 && fileSize > baseOffset ? (fileSize - baseOffset) / 2352 : 0;

    // Bytes the file system does not reach (a cooked image with audio appended).
    long past = 0;
    {
        u8 pvd[2048];
        long sectors = 0;
        // Sector 16 holds the ISO 9660 primary volume descriptor, with the volume's sector count
        // at byte 80, low byte first. The bytes 00 10 00 00 give 4096 sectors.
        if (iso_pread(g_iso, 16, sizeof pvd, 0, pvd, sizeof pvd) == (s64)sizeof pvd)
            sectors = (long)((u32)pvd[80] | (u32)pvd[81] << 8 | (u32)pvd[82] << 16 | (u32)pvd[83] << 24);
        // With 4096 sectors of 2048 bytes from base 0 the file system ends at 8388608. An image of
        // 12000000 bytes then has 3611392 past it, printed below as 3 MB because the division
        // drops the rest.
        const long end = baseOffset + sectors * sectorSize;
        if (end < fileSize) past = fileSize - end;
    }

    Console_Print("Image:      %.255s", g_imagePath);
    // In a raw sector the user data follows 12 sync and 4 header bytes in MODE1, so it starts at
    // 16; MODE2 adds an 8-byte subheader, which makes it 24.
    Console_Print("Layout:     %d-byte sectors, %s (data at %d), image starts at byte %ld", sectorSize,
                  sectorSize == 2352 ? (dataOffset == 24 ? "MODE2 raw" : "MODE1 raw") : "cooked", dataOffset,
                  baseOffset);
    Console_Print("Asset root: /%.255s   (%d files)", g_assetRoot, g_fileCount);
    // The raw case is tested first, so bytes past the file system are reported for cooked images
    // alone.
    if (raw > 0) {
        Console_Print("Sectors:    %u raw, so in-image CD audio can be read", (unsigned)raw);
    } else if (past > 0) {
        Console_Print("Sectors:    cooked image, and %ld MB past the filesystem this reader", past / 1048576);
        Console_Print("            cannot address. If that is CD audio, convert to bin/cue.");
    } else {
        Console_Print("Sectors:    cooked image, no CD audio in it");
    }

    // Static storage keeps the table off the stack. Entries from an earlier call can remain in it,
    // so nothing past the first n may be read.
    static CueTrack tracks[kCueMaxTracks];
    char sheet[256] = "";
    char cueDir[256];
    const int n = Cue_ReadDiscToc(directoriesResDir, cueDir, sheet, tracks);
    if (n == 0) {
        Console_Print("Cue:        none found beside the image");
        Console_Print("Music:      no audio tracks in the cue; music comes from files");
        return;
    }
    Console_Print("Cue:        %s (%d tracks)", sheet, n);
    int audio = 0;
    const CueTrack* external = nullptr;
    for (int i = 0; i < n; i++) {
        const CueTrack& t = tracks[i];
        Console_Print("  track %02d  %-5s  %-20s  start %u", t.number, t.audio ? "audio" : "data", t.file,
                      (unsigned)t.start);
        if (!t.audio) continue;
        audio++;
        // The last audio track that lives in a file of its own wins. It matters below when the cue
        // has a single audio track.
        if (!t.binary) external = &t;
    }
    // With two or more audio tracks the numbers tell them apart, so each game track is looked up
    // by its CD number.
    if (audio > 1) {
        Console_Print("Music:      matched by CD track number");
        for (int number = 2; number <= 7; number++) {
            // The names start at track 2, so track 2 reads index 0 and track 7 index 5. The loop's
            // bounds and that table have to change together.
            const char* name = CD_TRACK_NAMES[number - 2];
            const CueTrack* hit = nullptr;
            // The search ends at the first hit, so of two audio tracks with one number the earlier
            // is shown.
            for (int i = 0; i < n && !hit; i++)
                if (tracks[i].number == number && tracks[i].audio) hit = &tracks[i];
            if (!hit) Console_Print("  %-9s track %02d  not in this cue", name, number);
            else if (hit->binary)
                Console_Print("  %-9s track %02d  in image at sector %u", name, number, (unsigned)hit->start);
            else Console_Print("  %-9s track %02d  file %s", name, number, hit->file);
        }
    } else if (external) {
        Console_Print("Music:      one external audio file, %s", external->file);
        Console_Print("            any track request that misses everywhere else plays it");
    } else {
        Console_Print("Music:      no audio tracks in the cue; music comes from files");
    }
}

void cmd_distrib(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Current: %d (%s)", DistribVersion, Distrib_Name(DistribVersion));
        Console_Print("Available:");
        for (int i = 0; i < 6; i++) Console_Print("  %d  %s", i, Distrib_Name(i));
        return;
    }
    // Tested before numbers and names, so "logo" is not looked up as an edition.
    if (!strcasecmp(argv[1], "logo")) {
        if (argc < 3) {
            // This shows the value the program is running with. The write below goes to the
            // configuration alone, so after "distrib logo off" this line still reports the old
            // state until the next launch.
            Console_Print("Splash: %s (this run)", OnOff(distribShowSplash));
            Console_Print("Usage: distrib logo <on|off>");
            return;
        }
        const char* v = argv[2];
        int on;
        if (!strcasecmp(v, "on") || !strcmp(v, "1")) on = 1;
        else if (!strcasecmp(v, "off") || !strcmp(v, "0")) on = 0;
        else {
            Console_Print("distrib logo: bad arg '%s' (use on|off).", v);
            return;
        }
        if (WriteConfigValue("ShowDistribLogo", on)) Console_Print("Splash %s (next launch)", OnOff(on));
        else Console_Print("Failed to write cfg");
        return;
    }
    s32 number;
    // A whole number is judged by range alone and never tried as a name; other text has to match
    // an edition's name, in any case.
    if (Console_WholeNumber(argv[1], &number)) {
        if (number < 0 || number > 5) {
            Console_Print("Out of range: %ld (valid 0-5)", (long)number);
            return;
        }
    } else {
        // -1 lies outside the valid 0 to 5, so it marks that no name matched.
        number = -1;
        for (int i = 0; i < 6; i++)
            if (!strcasecmp(argv[1], Distrib_Name(i))) number = i;
        if (number < 0) {
            Console_Print("Unknown distrib: %s", argv[1]);
            return;
        }
    }
    // DistribVersion itself is not touched, which is why the message speaks of the next launch.
    if (WriteConfigValue("Version", number)) Console_Print("Version %d (%s) (next launch)", number, Distrib_Name(number));
    else Console_Print("Failed to write cfg");
}
