// Replay: feeds a recording back into the running game in place of the live
// input, on the recording's settings and bindings, and compares each tick's
// digests with the recorded ones.
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "data/config_io.h"
#include "data/directories.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "devtools/digest.h"
#include "platform/newfile.h"
#include "devtools/recorder_internal.h"
#include "devtools/session_ends.h"
#include "devtools/statedump.h"
#include "game/game.h"
#include "game/loop.h"
#include "media/media.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "ui/ui.h"
#include "world/frame.h"
#include "platform/platform.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/palette.h"

char s_inlineSnapPath[kRecPath];
char s_bootSnapPath[kRecPath];
int s_bootSnapOwned;
int s_recVersion = kRecFormat;

namespace {

constexpr int kMaxReplayCommands = 512;
constexpr long kStallPolls = 5000;
constexpr int kPollsWithoutTick = 16;
constexpr long kProgressPolls = 20000;   // a progress line at every multiple of this many polls

struct ReplayCommand {
    u32 tick;
    char text[kRecCommandMax + 1];
};

char s_headerBuf[kRecHeaderSize];
s16 s_rsx, s_rsy;
u32 s_padFirst;
s32 s_mdx, s_mdy;
u32 s_click;
int s_device = -1;
u32 s_replaySrc;
int s_pendingBaseline;
u32 s_baseline, s_baselineCarry;
long s_stalePolls;
int s_staleReported;
int s_fromCli;          // this replay came from "--replay"
int s_firstPoll;
int s_exitAfter;        // a command-line replay ends the process when it ends
int s_recSkippedModals; // the recorded session ended its modal screens at once (an automated run)
int s_recHadWindow;     // the recorded session ran in a window
int s_recAutomation = -1;   // how the recorded session was driven, -1 unsaid

ReplayCommand s_cmds[kMaxReplayCommands];
int s_nCmds, s_cmdRead, s_cmdDepth;

T_DEF_KEY s_recDefKeys[kActionCount], s_recGamepadKeys[kActionCount];
int s_haveRecBindings, s_haveRecBindingContext, s_recBindingContext;
u32 s_recMenuSuppression;
T_DEF_KEY s_savedDefKeys[kActionCount], s_savedGamepadKeys[kActionCount];
int s_savedBindingContext;
u32 s_savedMenuSuppression;
int s_bindingsInstalled;
int s_deviceSaved = -1;
s32 s_uncarriedSaved[5];
int s_uncarriedHeld;
int s_havePeekSeed, s_peekDone;
int s_stickInjected;    // the replay has put its right stick into the live input
int s_speechHeld, s_speechSaved;
u32 s_peekSeed;

int s_closeDeclared;    // the replay judges whether its recording was cut
int s_closed;           // the recording ends as a finished one does
long s_damageAt = -1;   // file offset where the stream stops being what the recorder writes, -1 none
char s_damage[192];     // what is wrong there
long s_lastCheckedTick = -1;
int s_consoleVerdict;   // a console replay's failing verdict for an automated run (Record_ConsoleReplayVerdict)
int s_cliVerdict;       // a command-line replay's under automation: 2 mismatch or stall, 1 cut short, 3 checked no tick
int s_pollsAfterEnd;    // 1 + polls since a command-line replay under automation ended; 0 when none did
long s_frameTick = -1;  // the recording's tick this frame is, counted by tick steps and set by each tick record

RecRecord s_r;   // large: kept out of the stack

bool file_exists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The start snapshot a header names: a bare file name, looked up beside the
// recording and nowhere else; empty when there is no such file.
std::string snapshot_beside(const char* recording, const char* named) {
    if (!*named || strchr(named, '/') || strchr(named, '\\') || !strcmp(named, ".") || !strcmp(named, ".."))
        return std::string();
    std::string beside = recording;
    const size_t slash = beside.find_last_of("/\\");
    beside = (slash == std::string::npos ? std::string() : beside.substr(0, slash + 1)) + named;
    return file_exists(beside.c_str()) ? beside : std::string();
}

// Last recording of this run, else the newest ".rec" of the recordings folder.
bool newest_recording(char* out, size_t size) {
    if (s_lastRecorded[0] && file_exists(s_lastRecorded)) {
        snprintf(out, size, "%s", s_lastRecorded);
        return true;
    }
    char folder[kRecPath];
    GetRecordingsPath(folder, nullptr);
    DIR* d = opendir(folder);
    if (!d) return false;
    time_t best = 0;
    std::string bestName;
    while (dirent* e = readdir(d)) {
        const size_t n = strlen(e->d_name);
        if (n < 4 || strcasecmp(e->d_name + n - 4, ".rec")) continue;
        std::string full = std::string(folder) + e->d_name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (bestName.empty() || st.st_mtime > best || (st.st_mtime == best && full > bestName)) {
            best = st.st_mtime;
            bestName = full;
        }
    }
    closedir(d);
    if (bestName.empty()) return false;
    snprintf(out, size, "%s", bestName.c_str());
    return true;
}

void say_snapshot_incomplete() {
    fprintf(stderr,
            "[rec] the snapshot in this recording is incomplete; the session it was made from did not finish "
            "writing it\n");
}

// Writes the chunk at data offset (size bytes) of f to the scratch file for purpose.
bool stage_chunk(FILE* f, long data, u32 size, const char* purpose, char* out) {
    out[0] = 0;
    if (size == 0 || size > kRecChunkMax) {
        fprintf(stderr, "[rec] snapshot in this recording claims %u bytes; refusing it\n", size);
        return false;
    }
    if (!RecRead_ChunkComplete(f, data, size)) {
        say_snapshot_incomplete();
        return false;
    }
    const long keep = ftell(f);
    std::vector<u8> bytes(size);
    fseek(f, data, SEEK_SET);
    const bool read = fread(bytes.data(), 1, size, f) == size;
    fseek(f, keep, SEEK_SET);
    if (!read) return false;
    char path[kRecPath];
    if (!record_scratch_path_as(path, purpose)) {
        fprintf(stderr, "[rec] the snapshot path is too long\n");
        return false;
    }
    FILE* o = NewFile_OpenStream(path, 0666);
    if (!o) {
        fprintf(stderr, "[rec] cannot stage the snapshot at %s\n", path);
        return false;
    }
    const bool ok = fwrite(bytes.data(), 1, size, o) == size;
    if (fclose(o) != 0 || !ok) {
        fprintf(stderr, "[rec] could not write the staged snapshot at %s\n", path);
        remove(path);
        return false;
    }
    snprintf(out, kRecPath, "%s", path);
    return true;
}

// Reads the 'p' chunk right after the header; file left after it, or at the header's end.
void read_start_chunk(FILE* f, bool stage, const char* purpose, char* out) {
    out[0] = 0;
    const long at = ftell(f);
    const int tag = fgetc(f);
    fseek(f, at, SEEK_SET);
    RecRecord& r = s_r;
    RecRead_Next(f, s_recVersion, &r);
    if (r.kind == RK_CHUNK && r.tag == REC_TAG_START_SNAP) {
        if (stage) stage_chunk(f, r.chunkData, r.chunkSize, purpose, out);
        if (!r.chunkTooBig) return;
    } else if (stage && tag == REC_TAG_START_SNAP && r.kind == RK_END) {
        // The file ends inside the chunk: its data is short.
        say_snapshot_incomplete();
    }
    fseek(f, at, SEEK_SET);
}

// Ticks and polls of the last sync marker near the end of the stream.
void find_extent(FILE* f, long streamStart) {
    const long keep = ftell(f);
    fseek(f, 0, SEEK_END);
    long end = ftell(f);
    if (end >= 8 + streamStart) {
        u8 tail[8];
        fseek(f, end - 8, SEEK_SET);
        if (fread(tail, 1, 8, f) == 8 && !memcmp(tail + 4, "PANS", 4)) {
            const u32 size = tail[0] | tail[1] << 8 | tail[2] << 16 | (u32)tail[3] << 24;
            const long start = end - 13 - (long)size;
            if (size <= kRecChunkMax && start >= streamStart) {
                fseek(f, start, SEEK_SET);
                if (fgetc(f) == REC_TAG_END_SNAP) end = start;
            }
        }
    }
    const long len = end - streamStart;
    if (len > 12) {
        const long from = len > 65536 ? end - 65536 : streamStart;
        std::vector<u8> buf((size_t)(end - from));
        fseek(f, from, SEEK_SET);
        const size_t got = fread(buf.data(), 1, buf.size(), f);
        for (size_t i = got >= 13 ? got - 13 + 1 : 0; i-- > 0;) {
            if (buf[i] == REC_TAG_SYNC && !memcmp(&buf[i + 1], "CNYS", 4)) {
                const u8* p = &buf[i + 5];
                const u32 polls = p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24;
                const u32 ticks = p[4] | p[5] << 8 | p[6] << 16 | (u32)p[7] << 24;
                s_extentTicks = ticks;
                fprintf(stderr, "[rec] holds about %ld ticks over %ld polls; give --tick more than that\n",
                        (long)ticks, (long)polls);
                break;
            }
        }
    }
    fseek(f, keep, SEEK_SET);
}

// How the recorded session was driven, from the "automation" line its
// recorder ran at the stream's start (after the start snapshot): 0, 1 or 2
// as Record_SessionAutomation says; -1 when the recording holds none.
int peek_automation(FILE* f, int format) {
    const long keep = ftell(f);
    int found = -1;
    for (int i = 0; i < 16; i++) {
        RecRead_Next(f, format, &s_r);
        const RecRecord& r = s_r;
        if (r.kind == RK_CHUNK && r.tag == REC_TAG_START_SNAP && !r.chunkTooBig) continue;
        if (r.kind != RK_COMMAND) break;
        if (!strncmp(r.text, "automation ", 11) && r.text[11] >= '0' && r.text[11] <= '2' && !r.text[12]) {
            found = r.text[11] - '0';
            break;
        }
    }
    fseek(f, keep, SEEK_SET);
    return found;
}

void install_bindings() {
    if (!s_haveRecBindings || s_bindingsInstalled) return;
    memcpy(s_savedDefKeys, DefKeys, sizeof DefKeys);
    memcpy(s_savedGamepadKeys, GamepadKeys, sizeof GamepadKeys);
    s_savedBindingContext = (s_modalCircle ? 1 : 0) | (s_gameplay ? 2 : 0) | (s_circleSuppressed ? 4 : 0);
    s_savedMenuSuppression = s_suppressed;
    memcpy(DefKeys, s_recDefKeys, sizeof DefKeys);
    memcpy(GamepadKeys, s_recGamepadKeys, sizeof GamepadKeys);
    s_held = s_input = 0;
    s_suppressed = s_recMenuSuppression & 15;
    if (s_haveRecBindingContext == 1) {
        s_modalCircle = s_recBindingContext & 1;
        s_gameplay = (s_recBindingContext >> 1) & 1;
        s_circleSuppressed = (s_recBindingContext >> 2) & 1;
    }
    s_bindingsInstalled = 1;
    InitInput();
}

void bindings_restore() {
    if (!s_bindingsInstalled) return;
    memcpy(DefKeys, s_savedDefKeys, sizeof DefKeys);
    memcpy(GamepadKeys, s_savedGamepadKeys, sizeof GamepadKeys);
    s_held = s_input = 0;
    s_suppressed = s_savedMenuSuppression & 15;
    s_modalCircle = s_savedBindingContext & 1;
    s_gameplay = (s_savedBindingContext >> 1) & 1;
    s_circleSuppressed = (s_savedBindingContext >> 2) & 1;
    s_bindingsInstalled = 0;
    InitInput();
}

void install_state_globals() {
    if (s_uncarriedHeld) return;
    long v[5];
    const char* keys[5] = {"state.dial_obj=", "state.choice=", "state.choices=", "state.fade=", "state.blackpal="};
    for (int i = 0; i < 5; i++) {
        if (!RecFmt_Long(s_headerBuf, keys[i], &v[i])) {
            fprintf(stderr,
                    "[rec] %s predates the `state.` header lines, so the five globals no savegame carries start at "
                    "this run's values; expect a tick 0 difference in them that is the file's age and not a "
                    "divergence\n",
                    s_recPath);
            return;
        }
    }
    s_uncarriedSaved[0] = NumObjDial, s_uncarriedSaved[1] = GameChoice, s_uncarriedSaved[2] = GameNbChoices;
    s_uncarriedSaved[3] = FlagFade, s_uncarriedSaved[4] = FlagBlackPal;
    NumObjDial = (u8)v[0], GameChoice = (u16)v[1], GameNbChoices = (u16)v[2];
    FlagFade = (s32)v[3], FlagBlackPal = (int)v[4];
    s_uncarriedHeld = 1;
}

void borrow_table(const T_SETTING* rows, int n) {
    for (int i = 0; rows && i < n; i++) {
        const T_SETTING* row = &rows[i];
        if (!row->key || row->notRecorded || !row->value) continue;
        char prefix[128];
        snprintf(prefix, sizeof prefix, "settings.%s=", row->key);
        long recorded;
        const int live = *row->value;
        if (RecFmt_Long(s_headerBuf, prefix, &recorded)) {
            const int wanted = Settings_Normalize(row, (int)recorded);
            if (wanted == live) continue;
            if (!Settings_Borrow(row, wanted)) {
                fprintf(stderr, "[rec] could not borrow %s%d; the replay runs on yours (%d)\n", prefix, (int)recorded,
                        live);
                continue;
            }
            fprintf(stderr, "[rec] borrowed for this replay: %s%d (yours: %d, given back when it ends)\n", prefix,
                    wanted, live);
        } else if (row->borrowWhenAbsent) {
            if (!row->hasBefore || !Settings_BorrowAbsent(row)) {
                fprintf(stderr,
                        "[rec] this recording predates %s, but its value from before could not be borrowed; the "
                        "replay runs on yours (%d)\n",
                        row->key, live);
                continue;
            }
            fprintf(stderr,
                    "[rec] this recording predates %s: replaying at its value from before, %d (yours: %d, given back "
                    "when it ends)\n",
                    row->key, *row->value, live);
        }
    }
}

void inject() {
    memcpy(TabKeys, s_prevKeys, kRecKeyBytes);
    s_replaySample = s_menuSample;
    s_firstPressedThisFrame = s_padFirst;
    Key = s_prevKey;
    s_rstickX = s_rsx;
    s_rstickY = s_rsy;
    LibMouseXDep = s_mdx;
    LibMouseYDep = s_mdy;
    Click = (int)s_click;
    // A recorded right stick turns the camera on a machine without a pad too.
    s_virtualPad = (s_rsx != 0 || s_rsy != 0) ? 1 : 0;
    s_stickInjected = 1;
    if (s_device >= 0) LastInputWasKeyboard = s_device;
}

void queue_command(const RecRecord& r) {
    if (s_nCmds >= kMaxReplayCommands) return;
    ReplayCommand& c = s_cmds[s_nCmds++];
    c.tick = r.tick;
    snprintf(c.text, sizeof c.text, "%s", r.text);
    // A stored length of exactly the limit is a whole line; only a longer one lost its end.
    if (r.len > kRecCommandMax)
        fprintf(stderr, "[rec] the command at tick %u was cut to %d characters when recorded; it is not reproducible: %s\n",
                r.tick, kRecCommandMax, c.text);
}

// Marker counts against the run's: the first disagreement is reported; the recording's are adopted.
bool take_sync(const RecRecord& r) {
    if (r.syncBad) return false;
    // A thinned stream's marker counts the ticks after its last tick record too.
    if ((long)r.syncPolls != s_polls || (long)r.syncTicks < s_ticks) {
        if (s_syncDriftPoll < 0) {
            fprintf(stderr,
                    "[rec] stream drifted: this run is at poll %ld tick %ld, the recording was at poll %u tick %u\n",
                    s_polls, s_ticks, r.syncPolls, r.syncTicks);
            s_syncDriftPoll = s_polls;
        }
    }
    s_polls = r.syncPolls;
    s_ticks = r.syncTicks;
    return true;
}

// The next byte of the stream, left to be read again.
int peek_byte() {
    const long at = ftell(s_f);
    const int c = fgetc(s_f);
    fseek(s_f, at, SEEK_SET);
    return c;
}

// Queues the command records at the file position; stops at the first other
// record. A sync marker with a command record right behind it is taken on the
// way: the recorder writes its marker at the end of every 64th poll record,
// and the lines typed into the console run in that poll after it, so their
// records follow the marker. Stopping at it would run them a frame late (a
// scene change one frame later than it was recorded).
void stage_commands() {
    if (!s_f) return;
    for (;;) {
        const long at = ftell(s_f);
        const int c = peek_byte();
        if (c != REC_TAG_COMMAND && c != REC_TAG_SYNC) return;
        RecRead_Next(s_f, s_recVersion, &s_r);
        if (s_r.kind == RK_SYNC && !s_r.syncBad && peek_byte() == REC_TAG_COMMAND && take_sync(s_r)) continue;
        // A command of a later tick waits for it: a thinned stream has no
        // tick record between a poll and the next tick's commands, which ran
        // in that tick's hook (a line typed at a poll carries its own tick).
        if (s_r.kind != RK_COMMAND || (long)s_r.tick > std::max(s_frameTick, 0L)) {
            fseek(s_f, at, SEEK_SET);
            return;
        }
        queue_command(s_r);
    }
}

bool known_tag(int c) {
    return c < 0x20 || c >= 0x80 || c == REC_TAG_COMMAND || c == REC_TAG_PROBE || c == REC_TAG_TELEMETRY ||
           c == REC_TAG_DEVICE || c == REC_TAG_WORLDVIEW || c == REC_TAG_SYNC || c == REC_TAG_START_SNAP;
}

bool replay_failed() { return s_hashMismatchTick >= 0 || s_staleReported; }

// A failing verdict of a command-line replay is the process's status, ahead of
// anything the run itself ends with.
[[noreturn]] void exit_failed_verdict() {
    fflush(stdout);
    fflush(stderr);
    TheEndWithStatus(END_CONTROL_FAILURE, "control: the replay did not match its recording", 2);
}

void replay_end() {
    const bool cli = s_exitAfter;
    const bool failed = replay_failed();
    const bool cut = replay_cut_short();
    const bool damaged = s_damageAt >= 0;
    const bool judgedNothing = s_ticksChecked == 0;
    Record_Stop();
    const int verdict = failed ? 2 : damaged ? 4 : cut ? 1 : judgedNothing ? 3 : 0;
    if (!cli) {
        // A replay a script started from the console judges that script's run.
        if (Control_IsActive() && verdict && s_consoleVerdict != 2) s_consoleVerdict = verdict;
        return;
    }
    if (Control_IsActive()) {
        // The automation driver takes the capture at its next tick and ends
        // the run there with this verdict.
        s_cliVerdict = verdict;
        s_replay_stream_done = 1;
        s_pollsAfterEnd = 1;
        return;
    }
    fflush(stdout);
    fflush(stderr);
    if (failed) exit_failed_verdict();
    if (damaged) TheEnd(END_CONTROL_FAILURE, "control: the recording is damaged");
    if (cut) TheEnd(END_CONTROL_FAILURE, "control: the recording was cut short");
    // Nothing compared is no pass: the report says why.
    if (judgedNothing) TheEnd(END_CONTROL_FAILURE, "control: the replay checked no tick");
    TheEnd(END_NORMAL, "");
}

void apply_poll(const RecRecord& r) {
    const u8 flags = r.tag;
    for (int i = 0; (flags & POLL_KEYS) && i < r.nChanges; i++)
        if (r.keyIdx[i] < kRecKeyBytes) s_prevKeys[r.keyIdx[i]] = r.keyVal[i];
    if (flags & POLL_KEY) s_prevKey = r.key;
    if (flags & POLL_ANALOG) {
        s_rsx = r.rsx, s_rsy = r.rsy, s_padFirst = r.padFirst, s_mdx = r.mdx, s_mdy = r.mdy, s_click = r.click;
    } else if (s_recVersion <= 12) {
        s_rsx = s_rsy = 0, s_padFirst = 0, s_mdx = s_mdy = 0, s_click = 0;
    }
    if (flags & POLL_DELTA) s_prevSrcDelta = r.delta;
    if (flags & POLL_SAMPLE) s_menuSample = r.sample;
}

}  // namespace

long replay_first_mismatch() { return s_hashMismatchTick; }
bool replay_cut_short() { return s_closeDeclared && !s_closed && s_damageAt < 0; }
long replay_damage_at(const char** what) {
    if (what) *what = s_damage;
    return s_damageAt;
}
long replay_ticks_reached() { return std::max(s_ticksChecked, s_lastCheckedTick + 1); }
int replay_command_depth() { return s_cmdDepth; }

int Record_Play(const char* name) {
    s_extentTicks = -1;
    s_damageAt = -1;
    s_damage[0] = 0;
    char chosen[kRecPath];
    if (!name || !*name) {
        if (!newest_recording(chosen, sizeof chosen)) {
            char folder[kRecPath];
            GetRecordingsPath(folder, nullptr);
            Console_Print("rec: no .rec recordings in %s", folder);
            fprintf(stderr, "[rec] no .rec recordings in %s\n", folder);
            return 0;
        }
        name = chosen;
    }
    char path[kRecPath];
    rec_resolve(name, path, sizeof path, false);
    FILE* f = path[0] ? fopen(path, "rb") : nullptr;
    if (!f) {
        Console_Print("rec: cannot open %s", path[0] ? path : name);
        return 0;
    }
    snprintf(s_recPath, sizeof s_recPath, "%s", path);
    const int format = RecFmt_ReadMagic(f);
    auto refuse = [&]() {
        fclose(f);
        s_recPath[0] = 0;
        return 0;
    };
    if (format < 0) {
        Console_Print("rec: %s is not a recording", path);
        fprintf(stderr, "[rec] %s is not a recording\n", path);
        return refuse();
    }
    if (format < kRecFormatOldest || format > kRecFormat) {
        Console_Print("rec: %s is format %d, this build reads %d..%d", path, format, kRecFormatOldest, kRecFormat);
        fprintf(stderr, "[rec] %s is format %d, this build reads %d..%d; re-record it\n", path, format,
                kRecFormatOldest, kRecFormat);
        return refuse();
    }
    s_recVersion = format;
    rewind(f);
    bool headerWhole = false;
    RecFmt_ReadHeader(f, s_headerBuf, sizeof s_headerBuf, &headerWhole);
    if (!headerWhole) {
        Console_Print("rec: %s was cut short inside its header; it holds nothing to replay", path);
        fprintf(stderr, "[rec] %s was cut short inside its header; it holds nothing to replay\n", path);
        return refuse();
    }

    // Bindings and their context.
    char ctxText[64];
    s_haveRecBindingContext = 0;
    if (RecFmt_Value(s_headerBuf, "bindings.context=", ctxText, sizeof ctxText)) {
        char* end;
        const long v = strtol(ctxText, &end, 10);
        const bool digits = ctxText[0] >= '0' && ctxText[0] <= '9';
        s_haveRecBindingContext = (digits && *end == 0 && v <= 7) ? 1 : -1;
        s_recBindingContext = (int)v;
    }
    s_haveRecBindings = RecFmt_ParseBindings(s_headerBuf, "bindings.keyboard=", s_recDefKeys) &&
                        RecFmt_ParseBindings(s_headerBuf, "bindings.gamepad=", s_recGamepadKeys);
    if (s_haveRecBindingContext < 0 || (s_haveRecBindingContext == 1 && !s_haveRecBindings)) {
        Console_Print("rec: %s has invalid or unsupported binding context metadata", path);
        fprintf(stderr, "[rec] %s has invalid or unsupported binding context metadata\n", path);
        return refuse();
    }
    if (!s_haveRecBindings && !s_haveRecBindingContext)
        Console_Print("rec: %s carries no binding table; replaying through this run's own", path);
    if (!s_haveRecBindingContext) {
        Console_Print("rec: %s carries no binding context; keeping this run's controller mode", path);
        fprintf(stderr, "[rec] %s carries no binding context; keeping this run's controller mode\n", path);
    }
    long v;
    s_recMenuSuppression = RecFmt_Long(s_headerBuf, "input.menu_suppressed=", &v) ? (u32)v : 0;

    const bool reloaded = RecFmt_Long(s_headerBuf, "setup.reloaded=", &v) && v != 0;
    read_start_chunk(f, reloaded, "staging", s_inlineSnapPath);
    const long streamStart = ftell(f);

    if (!RecFmt_Long(s_headerBuf, "numeric.digest=", &v)) v = 1;
    if (v > kDigestSetLatest) {
        Console_Print("rec: %s hashes digest set %ld, this build knows up to %d", path, v, kDigestSetLatest);
        fprintf(stderr, "[rec] %s hashes digest set %ld, this build knows up to %d; nothing to compare against\n",
                path, v, kDigestSetLatest);
        return refuse();
    }
    s_digestVersion = v < 1 ? 1 : (int)v;
    s_pendingBaseline = RecFmt_Long(s_headerBuf, "clock.timer_ref_hr=", &v);
    s_baseline = (u32)v;
    s_baselineCarry = RecFmt_Long(s_headerBuf, "clock.sim_carry=", &v) ? (u32)v : LastSimRefHR;
    s_device = RecFmt_Long(s_headerBuf, "input.keyboard=", &v) ? (v ? 1 : 0) : -1;
    s_recAutomation = peek_automation(f, s_recVersion);
    find_extent(f, streamStart);
    // Older recordings of this engine declared a closing marker of their own
    // in the header. A recording holds nothing else that marks its end: one
    // is known cut when it ends inside a record, and one without an end
    // snapshot may have been cut at a record's end, which it cannot tell.
    const bool markerDeclared = RecFmt_Long(s_headerBuf, "setup.closing_marker=", &v) && v != 0;
    const RecScan scan = RecRead_Scan(f, streamStart, s_recVersion);
    s_closeDeclared = 1;
    s_closed = markerDeclared ? scan.closingMarker : scan.closed;
    s_damageAt = scan.damageAt;
    snprintf(s_damage, sizeof s_damage, "%s", scan.damage);
    if (s_damageAt >= 0)
        fprintf(stderr,
                "[rec] %s is damaged at byte %ld: %s; the replay reads past it as best it can, and cannot pass\n",
                path, s_damageAt, s_damage);
    else if (markerDeclared && !s_closed)
        fprintf(stderr,
                "[rec] %s was cut short: it lacks the closing marker every finished recording ends with, so it "
                "replays only up to the cut\n",
                path);
    else if (!s_closed)
        fprintf(stderr,
                "[rec] %s was cut short: it does not read as whole records to its end, so it replays only up to the "
                "cut\n",
                path);
    else if (!markerDeclared && !scan.endSnapshot)
        fprintf(stderr,
                "[rec] %s has no end snapshot: its session ended outside a game, or the file was cut at the end of "
                "a record, and a recording cannot say which; it replays up to its last record\n",
                path);
    // The session's saves, in a folder of the replay's own.
    replay_saves_open(f, streamStart, s_recVersion);
    fseek(f, streamStart, SEEK_SET);
    s_f = f;
    s_fromCli = s_replayFromCli;
    s_replayFromCli = 0;

    if (reloaded) {
        char snap[kRecPath];
        snap[0] = 0;
        if (s_inlineSnapPath[0]) {
            snprintf(snap, sizeof snap, "%s", s_inlineSnapPath);
        } else {
            char named[kRecPath];
            if (RecFmt_Value(s_headerBuf, "setup.snapshot=", named, sizeof named) && strcmp(named, "-") &&
                strcmp(named, "(inline)")) {
                const std::string beside = snapshot_beside(path, named);
                if (!beside.empty()) snprintf(snap, sizeof snap, "%s", beside.c_str());
            }
        }
        if (!snap[0]) {
            Console_Print("rec: %s reloaded a snapshot it does not carry; replaying without it", path);
        } else if (record_game_running()) {
            s_reloadClock = RecFmt_Long(s_headerBuf, "setup.reload_clock=", &v) ? (u32)v : 0;
            if (!s_fromCli && !record_write_snapshot_as(s_returnPoint, "return"))
                Console_Print("rec: could not save your session; playback will not return to it");
            snprintf(s_reloadSave, sizeof s_reloadSave, "%s", snap);
            s_reloadThen[0] = 0;
            s_reloadForPlay = 1;
            s_reloadDt = RecFmt_Long(s_headerBuf, "mode.fixed_dt=", &v) ? (u32)v : 0;
            s_reloadState = 1;
            s_exitAfter = s_fromCli;
            Console_Print("rec: reloading %s; replay starts from the post-load state", snap);
            return 1;
        } else {
            Console_Print("rec: %s replays into a game, and none is in progress", path);
            fprintf(stderr, "[rec] %s replays into a game, and none is in progress\n", path);
            if (s_inlineSnapPath[0]) remove(s_inlineSnapPath);
            s_inlineSnapPath[0] = 0;
            s_f = nullptr;
            replay_saves_close();
            return refuse();
        }
    }
    s_exitAfter = s_fromCli;
    replay_begin();
    return 1;
}

void replay_begin() {
    s_lastCheckedTick = -1;
    s_frameTick = -1;
    memset(s_prevKeys, 0, sizeof s_prevKeys);
    s_prevKey = 0;
    s_rsx = s_rsy = 0, s_padFirst = 0, s_mdx = s_mdy = 0, s_click = 0;
    s_prevSrcDelta = 0;
    s_menuSample = -1;
    SimAudioClock = 1;
    s_replaySrc = record_now();
    divergence_reset();
    s_nCmds = s_cmdRead = 0;
    s_ticks = s_polls = s_pollsThisTick = s_maxPollsInTick = s_quietPolls = s_bytesTicks = 0;
    s_w.bytes = 0;   // a replay writes nothing; the last recording's count goes
    s_cmdsRecorded = s_cmdsReplayed = 0;
    s_stalePolls = s_stalePeak = 0;
    s_staleReported = 0;
    s_mtCalls = 0;
    s_firstPoll = 1;
    record_register_exit();
    {
        long headless = -1, cube = -1;
        const bool headlessKnown = RecFmt_Long(s_headerBuf, "mode.headless=", &headless);
        s_recHadWindow = headlessKnown && headless == 0;
        const bool inGame = RecFmt_Long(s_headerBuf, "setup.cube=", &cube) && cube >= 0;
        // The recording says how its session was driven. One that does not
        // say: a session that began in a game ran under automation or was
        // started from the console; without a window nobody answered its
        // modal screens, which then ended by themselves. In a window its
        // player may have answered them, or a script may have run there, and
        // its keys are taken as a player's.
        s_recSkippedModals = s_recAutomation >= 0 ? s_recAutomation == 1 : inGame && headlessKnown && headless != 0;
        if (s_recAutomation < 0 && inGame && !s_recSkippedModals) {
            fprintf(stderr,
                    "[rec] %s began in a game that may have had a window: whether its modal screens were "
                    "answered by a player or ended by themselves under a script, it cannot say; the replay answers "
                    "them with its recorded keys\n",
                    s_recPath);
        }
    }
    Record_ForgetSaveReports();
    install_bindings();
    if (s_device >= 0 && s_deviceSaved < 0) s_deviceSaved = LastInputWasKeyboard;
    install_state_globals();
    if (!s_replay_own_settings) {
        for (const T_SETTING* (*table)(int*) : kRecordedTables) {
            int n = 0;
            const T_SETTING* rows = table(&n);
            borrow_table(rows, n);
        }
    }
    // Nothing the replay sets, by its commands or its input, outlives it.
    for (const T_SETTING* (*table)(int*) : kRecordedTables) {
        int n = 0;
        const T_SETTING* rows = table(&n);
        if (!Settings_HoldUserValues(rows, n)) fprintf(stderr, "[rec] too many settings to keep; some may be saved\n");
    }
    Config_HoldOwnedValues();
    if (!s_speechHeld) s_speechSaved = FlagSpeak, s_speechHeld = 1;
    Console_EnsureRegistered();
    replay_report_mode(s_headerBuf);
    ConfigWritesHeld = 1;
    s_replaying = 1;
}

namespace {
void say_progress() {
    if (s_polls % kProgressPolls == 0)
        fprintf(stderr, "[rec] ... poll %ld, tick %ld, mismatch %ld\n", s_polls, s_ticks, s_hashMismatchTick);
}

// Out of step: the next sync marker's counts are taken; false when none follows.
bool resync() {
    for (;;) {
        const int b = fgetc(s_f);
        if (b == EOF) return false;
        if (b != REC_TAG_SYNC) continue;
        const long m = ftell(s_f);
        char magic[4];
        if (fread(magic, 1, 4, s_f) == 4 && !memcmp(magic, "CNYS", 4)) {
            u32 polls, ticks;
            if (!get32(s_f, &polls) || !get32(s_f, &ticks)) return false;
            fprintf(stderr, "[rec] resynced at the marker for poll %u, tick %u\n", polls, ticks);
            s_polls = polls;
            s_ticks = ticks;
            return true;
        }
        fseek(s_f, m, SEEK_SET);
    }
}
}  // namespace

void replay_poll_step() {
    if (!s_f) return;
    // The game has taken the last input: a reading of the save folder that
    // it brought has come, or none will.
    Record_RunHeldSaveLines();
    bool ended = false, gotPoll = false, stale = false, resynced = false;
    bool consumed = false;   // a whole record was read in this step
    for (;;) {
        const long at = ftell(s_f);
        const int c = fgetc(s_f);
        if (c == EOF || c == REC_TAG_END_SNAP) {
            ended = true;
            break;
        }
        if (!known_tag(c)) {
            // Right after a whole record, a byte that opens none is the flags
            // of a poll record (bits 5 to 7 carry no part).
            if (consumed) {
                if (!RecRead_PollBody(s_f, (u8)c, &s_r)) ended = true;
                else gotPoll = true;
                break;
            }
            resynced = resync();
            if (!resynced) ended = true;
            break;
        }
        fseek(s_f, at, SEEK_SET);
        RecRead_Next(s_f, s_recVersion, &s_r);
        const RecRecord& r = s_r;
        consumed = true;
        if (r.kind == RK_END) {
            ended = true;
            break;
        }
        if (r.kind == RK_SYNC) {
            if (!take_sync(r)) {
                ended = true;
                break;
            }
            continue;
        }
        if (r.kind == RK_COMMAND) {
            queue_command(r);
            continue;
        }
        if (r.kind == RK_DEVICE) {
            s_device = r.device ? 1 : 0;
            continue;
        }
        if (r.kind == RK_WORLDVIEW || r.kind == RK_PROBE || r.kind == RK_TELEMETRY) continue;
        if (r.kind == RK_CHUNK) {
            if (r.tag == REC_TAG_START_SNAP && !r.chunkTooBig) continue;
            ended = true;
            break;
        }
        if (r.kind == RK_TICK) {
            fseek(s_f, at, SEEK_SET);
            stale = true;
            break;
        }
        if (r.kind == RK_POLL) {
            gotPoll = true;
            break;
        }
        ended = true;
        break;
    }
    if (gotPoll) {
        const RecRecord& r = s_r;
        if ((r.tag & POLL_SAMPLE) && r.sample > 31) {
            fprintf(stderr, "[rec] invalid UI input sample %u\n", r.sample);
            ended = true;
        } else {
            apply_poll(r);
            if (s_firstPoll) {
                s_firstPoll = 0;
                s_frameClock = s_replaySrc;
                s_frameClockValid = 1;
                if (s_pendingBaseline) SetTimerHR(s_baseline);
                s_pendingBaseline = 0;
                LastSimRefHR = s_baselineCarry;
            }
            s_replaySrc += (u32)s_prevSrcDelta;
            s_frameClock = s_replaySrc;
            s_frameClockValid = 1;
            s_waitSteps = 0;
            inject();
            s_stalePolls = 0;
            s_polls++;
            s_pollsThisTick++;
        }
    } else if (stale) {
        inject();
        s_stalePolls++;
        if (s_stalePolls > s_stalePeak) s_stalePeak = s_stalePolls;
    } else if (resynced) {
        inject();
    }
    // The progress line closes every step; an end that ends the process says it first.
    if (ended) {
        say_progress();
        replay_end();
        return;
    }
    stage_commands();
    replay_run_commands();
    if (s_replaying && s_stalePolls >= kStallPolls && !s_staleReported) {
        s_staleReported = 1;
        fprintf(stderr,
                "[rec] replay stalled at poll %ld, tick %ld: %ld polls in a row took no input from the recording. The "
                "run is waiting on input the recording does not contain -- it has diverged into a screen it can only "
                "leave on a key. First hash mismatch %ld.\n",
                s_polls, s_ticks, s_stalePolls, s_hashMismatchTick);
        replay_report(1);
        say_progress();
        replay_end();
        return;
    }
    say_progress();
}

void replay_tick_step() {
    if (!s_f) return;
    s_frameTick++;
    Digest_Compute(s_digestVersion);
    stage_commands();
    for (;;) {
        const long at = ftell(s_f);
        const int c = fgetc(s_f);
        if (c == EOF) return;
        if (c == REC_TAG_SYNC) {
            fseek(s_f, at, SEEK_SET);
            RecRead_Next(s_f, s_recVersion, &s_r);
            if (s_r.kind != RK_SYNC || !take_sync(s_r)) {
                fseek(s_f, at, SEEK_SET);
                return;
            }
            continue;
        }
        fseek(s_f, at, SEEK_SET);
        if (c < 0x80) return;   // the recording polled again first: nothing to compare yet
        break;
    }
    const long at = ftell(s_f);
    RecRead_Next(s_f, s_recVersion, &s_r);
    if (s_r.kind != RK_TICK) {
        fseek(s_f, at, SEEK_SET);
        return;
    }
    const RecRecord& t = s_r;
    s_frameTick = t.tick;
    const long drift = labs((long)(s32)(t.gameTime - TimerRefHR));
    if (drift > s_refDriftMax) s_refDriftMax = drift;
    if (drift && s_refDriftFirstTick < 0) s_refDriftFirstTick = t.tick;
    s_ticksChecked++;
    if (s_pollsThisTick > s_maxPollsInTick) s_maxPollsInTick = s_pollsThisTick;
    s_pollsThisTick = 0;
    const u64 local = t.digest32 ? (u64)Digest_To32(s_h) : s_h;
    if (local != t.digest && s_hashMismatchTick < 0) {
        s_hashMismatchTick = t.tick;
        fprintf(stderr, "[rec] consistency failure at tick %u: recorded %016llx, replayed %016llx\n", t.tick,
                (unsigned long long)t.digest, (unsigned long long)local);
    }
    // The run counts every tick the recording counted: a thinned stream
    // numbers its records a few ticks apart.
    s_ticks = (long)t.tick + 1;
    s_lastCheckedTick = t.tick;
    // The tick's world and view, probe and telemetry records.
    for (u8 want : {REC_TAG_WORLDVIEW, REC_TAG_PROBE, REC_TAG_TELEMETRY}) {
        const long pos = ftell(s_f);
        if (peek_byte() != want) continue;
        RecRead_Next(s_f, s_recVersion, &s_r);
        const RecRecord& r = s_r;
        if (r.kind == RK_END) {
            fseek(s_f, pos, SEEK_SET);
            break;
        }
        if (r.kind == RK_WORLDVIEW && s_recVersion >= 16) {
            s_splitChecked++;
            if (r.world != s_hw && s_worldMismatchTick < 0) {
                s_worldMismatchTick = r.tick;
                fprintf(stderr, "[rec] world hash first differs at tick %u\n", r.tick);
            }
            if (r.view != s_hv && s_viewMismatchTick < 0) {
                s_viewMismatchTick = r.tick;
                fprintf(stderr, "[rec] view hash first differs at tick %u\n", r.tick);
            }
        } else if (r.kind == RK_PROBE) {
            replay_compare_probe(r);
        } else if (r.kind == RK_TELEMETRY) {
            replay_compare_telemetry(r);
        }
    }
    stage_commands();
}

void replay_run_commands() {
    if (s_cmdDepth > 0 || !s_replaying) return;
    s_cmdDepth++;
    while (s_cmdRead < s_nCmds && s_replaying) {
        char line[kRecCommandMax + 1];
        snprintf(line, sizeof line, "%s", s_cmds[s_cmdRead++].text);
        s_cmdsReplayed++;
        if (Record_HoldSaveLine(line)) continue;
        Console_Execute(line);
    }
    s_cmdDepth--;
    s_nCmds = s_cmdRead = 0;
}

void Record_RunReplayedCommands() { replay_run_commands(); }

void replay_poll_after_end() {
    // The driver ends the run at its next tick. A recording that ends in a
    // menu, a pause or any screen that waits on keys without ticking leaves
    // no next tick: the run ends there, once more polls than any tick of the
    // game takes went by without one.
    if (!s_pollsAfterEnd || s_replaying || !s_replay_stream_done) return;
    if (++s_pollsAfterEnd <= kPollsWithoutTick) return;
    s_pollsAfterEnd = 0;
    fprintf(stderr, "[rec] the recording ended on a screen that waits for keys; the run ends there\n");
    Control_EndReplayedRun();
}

int Record_CommandConfined() { return s_replaying && s_cmdDepth > 0; }

void replay_give_back() {
    // A command-line replay is the whole run: nothing after it is the
    // player's to keep, so the configuration stays unwritten to the end.
    ConfigWritesHeld = s_exitAfter ? 1 : 0;
    bindings_restore();
    if (s_deviceSaved >= 0) {
        LastInputWasKeyboard = s_deviceSaved;
        s_deviceSaved = -1;
    }
    if (s_uncarriedHeld) {
        NumObjDial = (u8)s_uncarriedSaved[0], GameChoice = s_uncarriedSaved[1], GameNbChoices = s_uncarriedSaved[2];
        FlagFade = s_uncarriedSaved[3], FlagBlackPal = s_uncarriedSaved[4];
        s_uncarriedHeld = 0;
    }
    // The recorded stick is let go: a machine without a pad has no stick again.
    if (s_stickInjected) {
        s_virtualPad = 0;
        s_rstickX = s_rstickY = 0;
        s_stickInjected = 0;
    }
    Settings_ReturnBorrowed();
    const int textLanguage = Language;
    Config_GiveBackOwnedValues();
    if (Language != textLanguage) ReloadTextLanguage(LastFileInit >= 0 ? LastFileInit : 0);
    if (s_speechHeld) FlagSpeak = s_speechSaved, s_speechHeld = 0;
    // A command-line replay's run ends with it: whatever the game writes on
    // its way out goes into the replay's folder too, which the exit removes.
    if (!s_exitAfter || s_atExit) replay_saves_close();
}

int Record_ReplaySkipsModals() { return s_replaying && s_recSkippedModals; }
int Record_ReplayedSessionHadWindow() { return s_replaying && s_recHadWindow; }

int Record_ModalsAnswered() {
    // A replay answers them as its session did.
    return s_trace_only || (s_replaying && !s_recSkippedModals);
}

namespace {
// Ends a command-line replay now: under automation its verdict then ends the
// run through the driver, which would otherwise wait for a next tick.
void end_command_line_replay() {
    replay_end();
    if (s_replay_stream_done) Control_EndReplayedRun();
}
}  // namespace

void Record_GameQuitDuringReplay() {
    // The game ended before the recording did (the recorded session quit
    // there too): the verdict is still the replay's, and a mismatch must not
    // leave through the game's own clean exit.
    if (!s_replaying || !s_exitAfter) return;
    end_command_line_replay();
}

void Record_ReplayEndsAtMenu() {
    if (!s_replaying) return;
    replay_report(2);
    if (!s_exitAfter || !replay_failed()) return;
    Record_Stop();
    exit_failed_verdict();
}

void Record_ReplayEndsIfNoTickLeft() {
    if (!s_replaying || !s_f) return;
    const long at = ftell(s_f);
    bool tickLeft = false;
    for (;;) {
        RecRead_Next(s_f, s_recVersion, &s_r);
        const RecKind k = s_r.kind;
        if (k == RK_TICK) tickLeft = true;
        if (tickLeft || k == RK_END || k == RK_BAD || (k == RK_CHUNK && (s_r.tag == REC_TAG_END_SNAP || s_r.chunkTooBig)))
            break;
    }
    fseek(s_f, at, SEEK_SET);
    if (tickLeft) return;
    fprintf(stderr, "[rec] the game left for the menu after the recording's last tick: the replay has reached its end\n");
    replay_end();
}

int Record_ConsoleReplayVerdict() {
    if (s_replaying && !s_exitAfter && replay_failed()) return 2;
    return s_consoleVerdict;
}

int Record_CommandLineReplayVerdict() { return s_cliVerdict; }

namespace {
// A stop asked from outside (a closed window, SIGINT, SIGTERM): a replay that
// has already failed ends with its verdict, not with the stop's own failure.
void stopped_during_replay() {
    if (!s_replaying || !s_exitAfter || !replay_failed()) return;
    end_command_line_replay();
}

// Every end of a command-line replay (the game's quit, a replayed "exit", a
// closed window or a stop signal, the tick budget) ends with the replay's
// verdict: 2 after any mismatch.
const bool s_endHooked = (g_endHooks.normalEnd = Record_GameQuitDuringReplay,
                          g_endHooks.stoppedEnd = stopped_during_replay, true);
}  // namespace

namespace {
// The recording armed from the command line, opened with its header read;
// null when none is armed or it is not a recording this build reads.
FILE* open_armed_recording(char* path, char* header, int* format) {
    if (s_armed != 2 || !s_armReplay[0]) return nullptr;
    rec_resolve(s_armReplay, path, kRecPath, false);
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    *format = RecFmt_ReadMagic(f);
    if (*format < kRecFormatOldest || *format > kRecFormat) {
        fclose(f);
        return nullptr;
    }
    rewind(f);
    bool whole = false;
    RecFmt_ReadHeader(f, header, kRecHeaderSize, &whole);
    // Cut inside its header: the replay's start refuses it and says so.
    if (!whole) {
        fclose(f);
        return nullptr;
    }
    return f;
}

// The header of the recording armed from the command line; false when none is readable.
bool armed_header(char* header) {
    char path[kRecPath];
    int format = 0;
    FILE* f = open_armed_recording(path, header, &format);
    if (!f) return false;
    fclose(f);
    return true;
}
}  // namespace

int Record_ArmedReplayAutomated() {
    char header[kRecHeaderSize], path[kRecPath];
    int format = 0;
    FILE* f = open_armed_recording(path, header, &format);
    if (!f) return 0;
    const int automation = peek_automation(f, format);
    fclose(f);
    // A session under automation, or one that began inside a game, began
    // where only the automated begin puts the game again (a new game, or the
    // game it carries as its start): the front end would meet the recorded
    // game's input with its logos and menu.
    if (automation > 0) return 1;
    long cube = -1;
    return RecFmt_Long(header, "setup.cube=", &cube) && cube >= 0;
}

int Record_ArmedReplayResolution(u32* width, u32* height) {
    char header[kRecHeaderSize], text[64];
    if (!armed_header(header) || !RecFmt_Value(header, "mode.resolution=", text, sizeof text)) return 0;
    unsigned w = 0, h = 0;
    char rest = 0;
    if (sscanf(text, "%ux%u%c", &w, &h, &rest) != 2) return 0;
    *width = w;
    *height = h;
    return 1;
}

long Record_ArmedReplayFixedDt() {
    char header[kRecHeaderSize];
    if (!armed_header(header)) return 0;
    long step = 0;
    return RecFmt_Long(header, "mode.fixed_dt=", &step) && step > 0 ? step : 0;
}

int Record_ArmedReplayLoad(char* out, size_t size) {
    out[0] = 0;
    if (s_armed != 2 || !s_armReplay[0]) return 0;
    if (s_bootSnapPath[0] && file_exists(s_bootSnapPath)) {
        snprintf(out, size, "%s", s_bootSnapPath);
        return 1;
    }
    char path[kRecPath], header[kRecHeaderSize];
    int format = 0;
    FILE* f = open_armed_recording(path, header, &format);
    if (!f) return 0;
    long cube;
    if (RecFmt_Long(header, "setup.cube=", &cube) && cube < 0) {
        fclose(f);
        return 0;
    }
    const int keepVersion = s_recVersion;
    s_recVersion = format;
    // Scratch names follow the recording's own name.
    char keepPath[kRecPath];
    snprintf(keepPath, sizeof keepPath, "%s", s_recPath);
    snprintf(s_recPath, sizeof s_recPath, "%s", path);
    char staged[kRecPath];
    read_start_chunk(f, true, "boot", staged);
    snprintf(s_recPath, sizeof s_recPath, "%s", keepPath);
    s_recVersion = keepVersion;
    fclose(f);
    if (staged[0]) {
        snprintf(s_bootSnapPath, sizeof s_bootSnapPath, "%s", staged);
        s_bootSnapOwned = 1;
        record_register_exit();
        snprintf(out, size, "%s", staged);
        return 1;
    }
    char named[kRecPath];
    if (RecFmt_Value(header, "setup.snapshot=", named, sizeof named) && strcmp(named, "-") &&
        strcmp(named, "(inline)")) {
        const std::string beside = snapshot_beside(path, named);
        if (!beside.empty()) {
            snprintf(out, size, "%s", beside.c_str());
            return 1;
        }
    }
    return -1;
}

bool Record_SeedHook(u32* seed) {
    if (s_peekDone || s_armed != 2 || !s_armReplay[0]) return false;
    s_peekDone = 1;
    char path[kRecPath];
    rec_resolve(s_armReplay, path, sizeof path, false);
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    char head[2048];
    const size_t n = fread(head, 1, sizeof head - 1, f);
    fclose(f);
    head[n] = 0;
    const char* v = strstr(head, "\nclock.rng_seed=");
    if (!v) return false;
    s_peekSeed = (u32)strtoul(v + 16, nullptr, 10);
    s_havePeekSeed = 1;
    *seed = s_peekSeed;
    return true;
}

int Record_FirstLaunch(int folderSays) {
    // The test read the folder: a recording notes what it held. A replay
    // takes the word of its own folder, which began as the session's; the
    // note its recording holds here has said, just before, where that
    // folder differs from the session's.
    Record_NoteSaveFolder(0);
    return folderSays;
}
