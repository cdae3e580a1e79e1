// The recorder: writes every input poll, every console command and each game
// tick's digests of the running game into a recording, and owns the reload
// that makes a console-started session begin from a freshly loaded save. The
// replay shares this state, the reload and the stop.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>
#include "data/config_io.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "devtools/digest.h"
#include "devtools/recorder_internal.h"
#include "devtools/session_ends.h"
#include "game/game.h"
#include "game/savefile.h"
#include "media/media.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/newfile.h"
#include "platform/platform.h"
#include "platform/theend.h"
#include "platform/timer.h"

// Turns a running session into a stream of records: a poll hook writes what changed in the input,
// a control step writes each finished tick's digests, and console lines go in between. A recording
// asked for in a running game first saves a snapshot, loads it back through reload_step, and opens
// its file at the next poll, so both sides start from the same loaded state. One file handle and
// one set of counters and flags serve recording and replay alike, so each start and stop must
// leave them consistent. Record_Stop and the exit handler undo whatever stage was reached: a
// pending reload, an unbegun file, a borrowed player name or a pinned clock.
FILE* s_f;
int s_recording, s_replaying;
char s_recPath[kRecPath], s_lastRecorded[kRecPath], s_snapshot[kRecPath] = "-";
int s_snapInline;
long s_polls, s_ticks, s_pollsThisTick, s_maxPollsInTick, s_quietPolls, s_bytesTicks;
// Wraps s_f for the RecW_ calls and must be reset together with it. Its byte count is kept when
// the file closes; its failed flag is what record_flush looks at besides the stream's own result.
RecWriter s_w;
long s_cmdsRecorded, s_cmdsReplayed;
int s_hash32, s_hashEvery = 1, s_digestVersion = kDigestSetLatest;
int s_teleWrite, s_teleAsked, s_teleSaid, s_teleFullSaid;
// s_reloadState is 0 when idle, 1 when a reload is asked for and 2 while the save loads.
// s_reloadForPlay tells what the reload is for: 0 to start a recording, 1 to start a replay, 2 to
// go back to the player's own game.
int s_reloadState, s_reloadForPlay;
char s_reloadSave[kRecPath], s_reloadThen[kRecPath], s_returnPoint[kRecPath];
u32 s_reloadDt, s_reloadClock;
// s_beginAtPoll is 1 when a recording and 2 when a replay is to begin at the next poll.
// s_reloadAbort asks a load already under way to end without beginning anything.
int s_reloadAbort, s_beginAtPoll, s_reloaded, s_atExit;
u8 s_prevKeys[kRecKeyBytes];
u32 s_prevKey;
// Wider than the 32-bit deltas it is compared with, so -1 equals none of them and the first poll
// has to write its delta.
s64 s_prevSrcDelta = -1;
int s_menuSample = -1;

namespace {

// The analog values of the last poll, in the order of the live array in record_poll.
s32 s_prevAnalog[6];
int s_prevDevice;
u32 s_prevSrc;
int s_exitRegistered;
// Set when arm_reload_clock itself switched the fixed step on, so that record_release_step leaves
// alone a step pinned by something else.
int s_recArmedDt;
// While set, s_ctxName, s_ctxPath and s_ctxVersion hold the player's real name, save path and
// version, and the globals may hold the recorder's.
int s_ctxHeld;
char s_ctxName[sizeof PlayerName], s_ctxPath[256];
u8 s_ctxVersion;

bool file_exists(const char* path) {
    struct stat st;
    // A null or empty path, a folder, a pipe or a device all count as no file.
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

const char* base_of(const char* path) {
    const char* b = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') b = p + 1;
    // A path that ends in a separator gives an empty name; one without a separator comes back
    // whole.
    return b;
}

void recordings_folder(char* out) {
    GetRecordingsPath(out, nullptr);
    AddDirIfNot(out);
}

// "session-<time>.rec", or the first free "-2".."-99"; 0 when all are taken.
int choose_name(char* out, size_t size) {
    char stamp[64];
    const time_t now = time(nullptr);
    struct tm tmv;
    if (!localtime_r(&now, &tmv) || !strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmv))
        snprintf(stamp, sizeof stamp, "%lu", (unsigned long)now);
    char folder[kRecPath], path[kRecPath * 2];
    recordings_folder(folder);
    // The caller gets the bare name; the path with the folder serves the existence test.
    // rec_resolve later puts a bare name into the same folder.
    snprintf(out, size, "session-%s.rec", stamp);
    snprintf(path, sizeof path, "%s%s", folder, out);
    for (int n = 2; file_exists(path); n++) {
        if (n > 100) return 0;   // never overwrite a recording
        snprintf(out, size, "session-%s-%d.rec", stamp, n);
        snprintf(path, sizeof path, "%s%s", folder, out);
    }
    return 1;
}

// Appends the file at path as a snapshot chunk and deletes it.
void record_write_chunk(u8 tag, const char* path) {
    FILE* in = fopen(path, "rb");
    if (!in) {
        fprintf(stderr, "[rec] cannot read the snapshot at %s; it is not in the recording\n", path);
        return;
    }
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    // Refuses an empty file, a failed ftell (-1) and a size over what the reader accepts as a
    // chunk.
    if (size < 1 || size > (long)kRecChunkMax) {
        fprintf(stderr, "[rec] snapshot at %s is %ld bytes; not carrying it\n", path, size);
        fclose(in);
        return;
    }
    std::vector<u8> data((size_t)size);
    const size_t got = fread(data.data(), 1, data.size(), in);
    fclose(in);
    if (got != data.size()) {
        fprintf(stderr, "[rec] snapshot at %s read short; not carrying it\n", path);
        return;
    }
    // Remembers an earlier failure, so that a chunk that fails here is told apart from stream
    // records that were lost before it.
    const bool failedBefore = s_w.failed;
    RecW_Chunk(s_w, tag, data.data(), (u32)size);
    // Flushed before the staged copy is removed, so the copy goes only after the stream has
    // accepted the data.
    if (fflush(s_f) != 0 || (s_w.failed && !failedBefore)) {
        fprintf(stderr, "[rec] could not write the snapshot into the recording; the staged copy is at %s\n", path);
        s_w.failed = failedBefore;   // reported here; the stream's own writes are judged on their own
        clearerr(s_f);
        return;
    }
    remove(path);
}

// A recording that lost bytes cannot be replayed from that point on: it is
// closed and the recorder stops, and a scripted run ends on the failure
// instead of passing with a useless file.
void record_write_failed(int err) {
    fprintf(stderr, "[rec] cannot write the recording %s: %s; recording stopped\n", s_recPath, strerror(err));
    Console_Print("rec: cannot write %s; recording stopped", s_recPath);
    // The messages above need s_recPath, so it is cleared after them. Closing the file and
    // resetting the state here makes the later hooks skip the recording.
    if (s_f) fclose(s_f);
    s_f = nullptr;
    s_w = RecWriter{.bytes = s_w.bytes};
    s_recording = 0;
    s_teleWrite = 0;
    s_snapInline = 0;
    s_recPath[0] = 0;
    record_release_step();
    Control_NoteFailure("control: the recording could not be written");
}

// Pushes the buffered records to the file; false (after stopping the
// recorder) when they could not all be written.
bool record_flush() {
    // The failed flag may come from an earlier write while this flush succeeds, in which case
    // errno stays 0 and EIO stands in as the reason.
    errno = 0;
    if (fflush(s_f) == 0 && !s_w.failed) return true;
    record_write_failed(errno ? errno : EIO);
    return false;
}

// A recording aimed at a pipe that nobody reads: said on standard error,
// naming the pipe, and an automated run fails with the same words.
void record_no_reader(const char* pipe) {
    // Static and filled once: the text outlives the call, and a later call does not change it
    // under anyone who kept the pointer.
    static char why[kRecPath + 64];
    fprintf(stderr, "[rec] no reader at the pipe %s; nothing is recorded\n", pipe);
    if (!why[0]) snprintf(why, sizeof why, "control: no reader at the pipe %s; nothing was recorded", pipe);
    Control_NoteFailure(why);
}

void write_header() {
    char buf[kRecHeaderSize];
    // s_snapInline, s_snapshot, s_reloaded, s_reloadClock and s_teleWrite must be settled before
    // this point, since the header states them.
    RecHeaderContext ctx{s_snapInline, s_snapshot, s_reloaded, s_reloadClock, s_teleWrite};
    if (!write_mode_lines(buf, ctx))
        fprintf(stderr, "[rec] header did not fit; the mode lines at the end of it are missing\n");
    // Eleven bytes with the newline. The 17 is kRecFormat written out, so the two must change
    // together.
    RecW_Bytes(s_w, "ZARNREC 17\n", 11);
    RecW_Bytes(s_w, buf, strlen(buf));
    // Sets the baseline for device records: the first poll writes one only if the input device
    // changed after the header.
    s_prevDevice = LastInputWasKeyboard ? 1 : 0;
    char line[kRecBindingsLine];
    if (RecFmt_WriteBindings(line, sizeof line, DefKeys, kActionCount, "bindings.keyboard="))
        RecW_Bytes(s_w, line, strlen(line));
    if (RecFmt_WriteBindings(line, sizeof line, GamepadKeys, kActionCount, "bindings.gamepad="))
        RecW_Bytes(s_w, line, strlen(line));
    // The empty line that ends the header; the record stream starts right after it.
    RecW_U8(s_w, '\n');
}

// Opens the file, writes the header and start snapshot, and resets the stream's counters and
// baselines. Returns 1 once recording is on, 0 when the file could not be opened or the header not
// written. A caller that passes snapshotStaged as 1 must have set s_snapshot already.
int record_begin(const char* path, int snapshotStaged) {
    char resolved[kRecPath];
    rec_resolve(path, resolved, sizeof resolved, true);
    // Made new: a link or an old file at the name is removed, never written
    // through; a path that names a device or a pipe is written in place, as a
    // screenshot's is, also through a link such as /dev/stdout. A pipe that
    // nobody reads is said at once and not recorded to: its open never waits.
    const bool inPlace = resolved[0] && NewFile_WritesInPlace(resolved);
    FILE* f = !resolved[0] ? nullptr
              : inPlace    ? NewFile_OpenAsNamed(resolved, false)
                           : NewFile_OpenStream(resolved, 0666);
    if (!f) {
        // Taken before the console call, which may change errno.
        const int err = errno;
        if (resolved[0]) Console_Print("rec: cannot write %s: %s", resolved, NewFile_Why(err));
        else Console_Print("rec: cannot write %s", path);
        // ENXIO is what opening a pipe for writing without waiting gives when nobody has it open
        // for reading.
        if (resolved[0] && err == ENXIO) record_no_reader(resolved);
        s_teleAsked = 0;
        return 0;
    }
    s_f = f;
    s_w = RecWriter{f};
    snprintf(s_recPath, sizeof s_recPath, "%s", resolved);
    snprintf(s_lastRecorded, sizeof s_lastRecorded, "%s", resolved);
    if (!snapshotStaged && record_game_running()) {
        char snap[kRecPath];
        record_write_snapshot_as(snap, "staging");
        snprintf(s_snapshot, sizeof s_snapshot, "%s", snap[0] ? snap : "-");
        snapshotStaged = 1;
    } else if (!snapshotStaged) {
        snprintf(s_snapshot, sizeof s_snapshot, "-");
    }
    s_snapInline = snapshotStaged;
    record_register_exit();
    // One sample serves both the header's game time and the first poll's
    // delta: writing the header and the start snapshot takes time, and a
    // second sample would let those milliseconds into the game unrecorded.
    const u32 begunAt = record_now();
    s_frameClock = begunAt;
    s_frameClockValid = 1;
    s_waitSteps = 0;
    ManageTime();
    s_teleWrite = (s_teleAsked || s_record_telemetry) ? 1 : 0;
    s_teleAsked = 0;
    s_teleSaid = 0;
    write_header();
    // The header goes out at once: a run that is killed, or a disk that is
    // full, shows here and not as an empty file found later.
    if (!record_flush()) return 0;
    // A snapshot path of "-" means there is none, and no chunk is written.
    if (s_snapInline && strcmp(s_snapshot, "-")) record_write_chunk(REC_TAG_START_SNAP, s_snapshot);
    // The baselines are set to nothing pressed, so keys already held when the recording begins
    // appear as changes in its first poll.
    memset(s_prevKeys, 0, sizeof s_prevKeys);
    memset(s_prevAnalog, 0, sizeof s_prevAnalog);
    s_prevKey = 0;
    s_menuSample = -1;
    s_prevSrcDelta = -1;
    // The first delta counts from the header's sample: begun at 1000 and first polled at 1040, the
    // poll writes 40.
    s_prevSrc = begunAt;
    if (!FixedDtActive)
        Console_Print(
            "rec: warning, the simulation step is not pinned, so this recording will not replay exactly. Relaunch "
            "with --fixed-dt 16.");
    FixedDtPaced = s_no_pace ? 0 : 1;
    PaceAnchor = g_platform.Ticks ? (u32)g_platform.Ticks() : 0;
    PaceSteps = 0;
    s_quietPolls = s_ticks = s_polls = s_pollsThisTick = s_maxPollsInTick = s_bytesTicks = 0;
    // Restarts the count after the header and the start snapshot, so it covers the records that
    // follow them.
    s_w.bytes = 0;
    s_cmdsRecorded = s_cmdsReplayed = 0;
    s_mtCalls = 0;
    s_frameClockValid = 0;
    // The variable's presence is enough; its value is not looked at.
    s_hash32 = getenv("ZARN_REC_HASH32") != nullptr;
    const char* every = getenv("ZARN_REC_HASH_EVERY");
    s_hashEvery = every ? atoi(every) : 1;
    // atoi gives 0 for text that is no number, so such a value, zero and negatives all mean a
    // digest every tick.
    if (s_hashEvery < 1) s_hashEvery = 1;
    s_digestVersion = kDigestSetLatest;
    SimAudioClock = 1;
    s_recording = 1;
    // How the session is driven, and the save folder as it found it: a
    // replay begins as it did, and says at once where its own folder differs.
    Record_NoteAutomation();
    Record_NoteSaveFolder(0);
    return 1;
}

// Writes one poll as differences from the poll before it. A part whose flag is off means the value
// has not changed, so the s_prev variables must end up equal to this poll's values.
void record_poll() {
    const u32 now = record_now();
    // Subtracted in 32 bits, so a clock that wraps still gives the time passed: from 0xFFFFFFF0 to
    // 0x10 is 32.
    const s64 delta = (s64)(u32)(now - s_prevSrc);
    const int sample = record_menu_sample();
    s_frameClock = now;
    s_frameClockValid = 1;
    s_waitSteps = 0;

    u8 keys[kRecKeyBytes] = {};
    u32 key = 0;
    s32 analog[6] = {};
    // With the console open the arrays stay zero, so keys held at that moment are recorded as
    // released and typing does not reach the recording as game input.
    if (!Console_IsOpen()) {
        memcpy(keys, TabKeys, sizeof keys);
        key = Key;
        const s32 live[6] = {s_rstickX, s_rstickY, (s32)s_firstPressedThisFrame, LibMouseXDep, LibMouseYDep, Click};
        memcpy(analog, live, sizeof analog);
    }
    u16 changed[kRecKeyBytes];
    int nChanged = 0;
    for (int i = 0; i < kRecKeyBytes; i++)
        if (keys[i] != s_prevKeys[i]) changed[nChanged++] = (u16)i;
    u8 flags = 0;
    if (nChanged) flags |= POLL_KEYS;
    if (key != s_prevKey) flags |= POLL_KEY;
    if (memcmp(analog, s_prevAnalog, sizeof analog)) flags |= POLL_ANALOG;
    // A steady poll rate writes its delta once; polls 16 apart stay silent about it until the
    // spacing changes.
    if (delta != s_prevSrcDelta) flags |= POLL_DELTA;
    if (sample != s_menuSample) flags |= POLL_SAMPLE;

    const int device = LastInputWasKeyboard ? 1 : 0;
    // A record of its own, written before the flags byte so that it does not split the poll
    // record.
    if (device != s_prevDevice) {
        RecW_U8(s_w, REC_TAG_DEVICE);
        RecW_U8(s_w, (u8)device);
        s_prevDevice = device;
    }
    // The five flags add up to at most 31, below each record tag, so the first byte alone tells a
    // poll from other records. A poll without changes is this single zero byte.
    RecW_U8(s_w, flags);
    if (flags & POLL_KEYS) {
        // The count is stored in one byte, while kRecKeyBytes allows up to 384 changes.
        if (nChanged > 255) {
            fprintf(stderr, "[rec] warning: %u key changes in one poll, truncated\n", (unsigned)nChanged);
            nChanged = 255;
        }
        RecW_U8(s_w, (u8)nChanged);
        for (int i = 0; i < nChanged; i++) {
            RecW_U16(s_w, changed[i]);
            RecW_U8(s_w, keys[changed[i]]);
        }
    }
    if (flags & POLL_KEY) RecW_U32(s_w, key);
    if (flags & POLL_ANALOG) {
        // The two stick values are stored in 16 bits and the other four in 32, matching the
        // reader's field widths.
        RecW_U16(s_w, (u16)analog[0]);
        RecW_U16(s_w, (u16)analog[1]);
        for (int i = 2; i < 6; i++) RecW_U32(s_w, (u32)analog[i]);
    }
    if (flags & POLL_DELTA) RecW_U32(s_w, (u32)delta);
    if (flags & POLL_SAMPLE) RecW_U8(s_w, (u8)sample);

    s_menuSample = sample;
    memcpy(s_prevKeys, keys, sizeof keys);
    s_prevKey = key;
    memcpy(s_prevAnalog, analog, sizeof analog);
    s_prevSrcDelta = delta;
    s_prevSrc = now;
    if (!flags) s_quietPolls++;
    s_pollsThisTick++;
    s_polls++;
    // The count already includes this poll, so the 64th poll is followed by a marker that says 64
    // polls and the ticks finished so far.
    if (s_polls % kRecSyncEvery == 0) {
        RecW_Sync(s_w, (u32)s_polls, (u32)s_ticks);
        record_flush();   // a killed run leaves a file readable up to here
    }
}

void record_tick() {
    Digest_Compute(kDigestSetLatest);
    // Skipped ticks still count, so tick numbers stay true: with s_hashEvery at 4, ticks 0, 4 and
    // 8 are written under those numbers.
    if (s_hashEvery > 1 && s_ticks % s_hashEvery != 0) {
        s_ticks++;
        s_pollsThisTick = 0;
        return;
    }
    const long before = s_w.bytes;
    const u32 tick = (u32)s_ticks;
    RecW_Tick(s_w, tick, TimerRefHR, s_h, s_hash32 != 0);
    RecW_WorldView(s_w, tick, s_hw, s_hv);
    // Reached only by ticks that passed the test above, so both spacings apply: with s_hashEvery
    // at 3, ticks 32 and 64 are skipped and the probes come at 0, 96 and so on.
    if (s_ticks % 32 == 0) {
        s32 probe[kProbeCount];
        Digest_Probe(probe);
        u32 values[kProbeCount];
        for (int i = 0; i < kProbeCount; i++) values[i] = (u32)probe[i];
        RecW_Values(s_w, REC_TAG_PROBE, tick, values, kProbeCount);
    }
    if (s_teleWrite) {
        if (s_teleDropped && !s_teleFullSaid) {
            s_teleFullSaid = 1;
            fprintf(stderr,
                    "[control] telemetry array full: %d value(s) not collected, so a divergence report will not name "
                    "every field that moved\n",
                    s_teleDropped);
        }
        RecW_Values(s_w, REC_TAG_TELEMETRY, tick, s_tele, s_teleN);
        if (!s_teleSaid) {
            s_teleSaid = 1;
            fprintf(stderr, "[rec] verbose telemetry: %d values a tick\n", s_teleN);
        }
    }
    // Counts the tick, world/view, probe and telemetry bytes; polls, markers and commands stay
    // out.
    s_bytesTicks += s_w.bytes - before;
    if (!record_flush()) return;
    if (s_pollsThisTick > s_maxPollsInTick) s_maxPollsInTick = s_pollsThisTick;
    s_ticks++;
    s_pollsThisTick = 0;
}

// A recording stopped before it began: the snapshot staged for its start
// would never go into a file, and nothing else removes it.
void drop_unbegun_recording() {
    // Call this only when the reload was for a recording. For a return, s_reloadSave names the
    // player's own saved point, which must not be deleted here.
    if (s_reloadSave[0]) remove(s_reloadSave);
    s_reloadSave[0] = s_reloadThen[0] = 0;
    snprintf(s_snapshot, sizeof s_snapshot, "-");
    s_recPath[0] = 0;
}

// Pins the simulation step for a session begun by a reload. A step that is already pinned keeps
// its size and clock, and s_recArmedDt stays 0.
void arm_reload_clock() {
    if (FixedDtActive) return;
    FixedDtActive = 1;
    FixedDtSkipPresent = FixedDtOverlayPresent = 0;
    FixedDtPaced = 0;
    // Record_Start leaves s_reloadDt at 0, which becomes a step of 16.
    FixedDt = s_reloadDt < 1 ? 16 : s_reloadDt;
    s_recArmedDt = 1;
    LastTime = FixedDtNow = TimerSystemHR;
    TimerRefHR = 0;
    FixedDtTicking = 0;
    if (s_step_armed_tick == -1) s_step_armed_tick = s_hook_calls;
}

// Queues a load of the player's game as it was. Mode 2 arms no clock and begins no session
// afterwards; the load itself starts at the next control step.
void schedule_return() {
    snprintf(s_reloadSave, sizeof s_reloadSave, "%s", s_returnPoint);
    s_reloadThen[0] = 0;
    s_reloadForPlay = 2;
    s_reloadDt = 0;
    s_reloadState = 1;
    Console_Print("rec: returning to your game");
}

// Runs in two parts over several control steps. State 1 starts the load and moves to state 2;
// state 2 waits until NewCube is back at -1, then cleans up and either begins, aborts or just
// ends.
void reload_step() {
    if (s_reloadState == 1) {
        if (s_reloadForPlay != 2) {
            arm_reload_clock();
            // A replay takes over the clock value in s_reloadClock, while a recording notes the
            // current one for its header. That is 0 if the step was pinned just now, or the
            // running timer if it was pinned before.
            if (s_reloadForPlay == 1) SetTimerHR(s_reloadClock);
            else s_reloadClock = TimerRefHR;
        }
        // Must come before GamePathname is overwritten, or the player's own path would be lost.
        record_hold_context();
        if (s_reloadSave[0]) {
            snprintf(GamePathname, sizeof GamePathname, "%s", s_reloadSave);
            FlagLoadGame = 1;
            if (!LoadGameNumCube()) fprintf(stderr, "[rec] cannot load %s\n", s_reloadSave);
        }
        s_reloadState = 2;
        return;
    }
    if (s_reloadState != 2 || NewCube != -1) return;
    FlagLoadGame = 0;
    record_give_context();
    // An unpacked snapshot is no longer needed once loaded. The path comparison keeps other saves
    // from being deleted.
    if (s_inlineSnapPath[0] && !strcmp(s_inlineSnapPath, s_reloadSave)) {
        remove(s_inlineSnapPath);
        s_inlineSnapPath[0] = 0;
    }
    // Back at the return point: clearing it also keeps a later stop from scheduling the same
    // return again.
    if (s_returnPoint[0] && !strcmp(s_returnPoint, s_reloadSave)) {
        remove(s_returnPoint);
        s_returnPoint[0] = 0;
    }
    // The stop came while the save was loading, so it is carried out now that the load has ended.
    if (s_reloadAbort) {
        s_reloadAbort = 0;
        s_reloadState = 0;
        if (s_reloadForPlay == 0) drop_unbegun_recording();
        if (s_returnPoint[0] && !s_atExit) schedule_return();
        return;
    }
    s_reloadState = 0;
    // The begin waits for the next poll, so that the first poll and the start of the session fall
    // in the same hook call.
    if (s_reloadForPlay == 0) s_beginAtPoll = 1;
    else if (s_reloadForPlay == 1) s_beginAtPoll = 2;
}

void record_flush_at_exit() {
    // Set first, so that Record_Stop does not schedule a reload that would have no control step
    // left to run it.
    s_atExit = 1;
    const int wasReplaying = s_replaying;
    // A recording whose start reload is under way at the end never begins.
    const bool unbegun = s_reloadState == 2 && s_reloadForPlay == 0;
    Record_Stop();
    if (unbegun) drop_unbegun_recording();
    replay_give_back();
    // A reload cut off by the end has loaded a save under the recorder's own
    // name: the player's name and save go back before the configuration keeps them.
    record_give_context();
    // The end's configuration write comes after this handler: a run that
    // ends inside a replay keeps its file as the replay found it.
    if (wasReplaying) ConfigWritesHeld = 1;
    if (s_inlineSnapPath[0]) remove(s_inlineSnapPath);
    if (s_bootSnapOwned && s_bootSnapPath[0]) remove(s_bootSnapPath);
    if (s_returnPoint[0]) remove(s_returnPoint);
}

void print_arm_outcome(int ok, const char* doing, const char* failing, const char* name) {
    if (ok) fprintf(stderr, "[rec] %s %s\n", doing, s_recPath);
    else fprintf(stderr, "[rec] %s %s\n", failing, name && *name ? name : "(no name given)");
}

}  // namespace

// ---- shared helpers ----

u32 record_now() {
    // With a pinned step, time comes from the simulated clock, so deltas follow the steps and not
    // the machine's speed. Without one it is the platform's counter, or 0 when there is none.
    if (FixedDtActive) return FixedDtNow;
    return g_platform.Ticks ? (u32)g_platform.Ticks() : 0;
}

// Packs the menu input into 5 bits: one bit for each row of kDirs and 16 for the console. Codes 82
// and 92 held together give 1 + 4 = 5; the largest value is 31.
int record_menu_sample() {
    static constexpr u32 kDirs[4][4] = {
        {82, 96, 1035, 1039}, {81, 90, 1036, 1040}, {80, 92, 1037, 1041}, {79, 94, 1038, 1042}};
    int sample = 0;
    const u32 toggle = (u32)Console_GetToggleScancode();
    for (int d = 0; d < 4; d++)
        for (u32 code : kDirs[d])
            if (code != toggle && Input_CodeDown(code)) sample |= 1 << d;
    if (Console_IsOpen() || s_just_closed) sample |= 16;
    return sample;
}

bool record_game_running() { return NumCube >= 0 && NbObjets > 0; }

void record_hold_context() {
    // The first hold wins. A second one could take the recorder's temporary name and path for the
    // player's.
    if (s_ctxHeld) return;
    snprintf(s_ctxName, sizeof s_ctxName, "%s", PlayerName);
    snprintf(s_ctxPath, sizeof s_ctxPath, "%s", GamePathname);
    s_ctxVersion = NumVersion;
    s_ctxHeld = 1;
}

void record_give_context() {
    if (!s_ctxHeld) return;
    snprintf(PlayerName, sizeof PlayerName, "%s", s_ctxName);
    snprintf(GamePathname, sizeof GamePathname, "%s", s_ctxPath);
    NumVersion = s_ctxVersion;
    s_ctxHeld = 0;
}

void rec_resolve(const char* name, char* out, size_t size, bool forWriting) {
    // An empty result means that no name was given; record_begin tests for it.
    out[0] = 0;
    if (!name || !*name) return;
    char expanded[kRecPath * 2];
    const char* home = getenv("HOME");
    // Expands "~" and "~/..." when HOME is set; a form such as "~name/x" is left as it is.
    if (name[0] == '~' && (name[1] == 0 || name[1] == '/') && home && *home)
        snprintf(expanded, sizeof expanded, "%s%s", home, name + 1);
    else
        snprintf(expanded, sizeof expanded, "%s", name);
    // A name with a separator is used as a path of its own; a bare one belongs to the recordings
    // folder.
    if (strchr(expanded, '/') || strchr(expanded, '\\')) {
        snprintf(out, size, "%s", expanded);
        return;
    }
    char folder[kRecPath];
    recordings_folder(folder);
    char joined[kRecPath * 3];
    snprintf(joined, sizeof joined, "%s%s", folder, expanded);
    // For reading, a bare name missing from the recordings folder may be found in the working
    // directory. The folder wins when both have it, and writing does not look elsewhere.
    if (!forWriting && !file_exists(joined) && file_exists(expanded)) snprintf(out, size, "%s", expanded);
    else snprintf(out, size, "%s", joined);
}

bool record_scratch_path_as(char* out, const char* purpose) {
    char folder[kRecPath];
    recordings_folder(folder);
    // Scratch files are named after the recording, so s_recPath must still be set when a snapshot
    // is wanted; "a.rec" with purpose "staging" gives "a.rec.staging.zrn".
    const char* base = s_recPath[0] ? base_of(s_recPath) : "rec";
    char name[kRecPath];
    char path[kRecPath * 2];
    out[0] = 0;
    // A cut name would name some other file: such a snapshot is not written.
    if (snprintf(name, sizeof name, "%s.%s.zrn", base, purpose) >= (int)sizeof name) return false;
    DiscoverEndingAndAppend(path, folder, name);
    // out must have room for kRecPath bytes, terminator included.
    if (strlen(path) >= kRecPath) return false;
    memcpy(out, path, strlen(path) + 1);
    return true;
}

int record_write_snapshot_as(char* out, const char* purpose) {
    char path[kRecPath];
    out[0] = 0;
    if (!record_scratch_path_as(path, purpose)) {
        fprintf(stderr, "[rec] the snapshot path is too long\n");
        return 0;
    }
    // Clears an old file away, so that the existence test after SaveGame speaks of the new one.
    remove(path);
    // Inside a reload the hold belongs to reload_step: the saved values are then copied back but
    // stay held. Otherwise this call ends the hold it began.
    const int heldBefore = s_ctxHeld;
    record_hold_context();
    snprintf(GamePathname, sizeof GamePathname, "%s", path);
    memset(PlayerName, 0, sizeof PlayerName);
    snprintf(PlayerName, sizeof PlayerName, "rec");
    NumVersion = 0xA4;
    SaveGame(1);
    if (heldBefore) {
        snprintf(PlayerName, sizeof PlayerName, "%s", s_ctxName);
        snprintf(GamePathname, sizeof GamePathname, "%s", s_ctxPath);
        NumVersion = s_ctxVersion;
    } else {
        record_give_context();
    }
    if (!file_exists(path)) {
        fprintf(stderr, "[rec] could not write the snapshot at %s\n", path);
        return 0;
    }
    snprintf(out, kRecPath, "%s", path);
    return 1;
}

void record_register_exit() {
    if (s_exitRegistered) return;
    // Registered once, as atexit runs a handler once for each registration.
    s_exitRegistered = 1;
    atexit(record_flush_at_exit);
}

void record_release_step() {
    s_frameClockValid = 0;
    SimAudioClock = 0;
    FixedDtPaced = 0;
    PaceSteps = 0;
    PaceAnchor = g_platform.Ticks ? (u32)g_platform.Ticks() : 0;
    // Undoes the pinned step only if the recorder switched it on. The simulated and real clocks
    // may have drifted apart, so the frame times restart from the platform's counter.
    if (s_recArmedDt) {
        s_recArmedDt = 0;
        if (FixedDtActive) {
            FixedDtActive = FixedDtTicking = FixedDtSkipPresent = FixedDtOverlayPresent = 0;
            FixedDtPaced = 0;
            LastTime = LastEvaluate = g_platform.Ticks ? (u32)g_platform.Ticks() : 0;
            CmptFrame = 0;
        }
    }
}

// ---- public ----

namespace {
// A focus loss holds no game time while a session is recorded or replayed.
const bool s_focusHooked = (g_clockRunsUnfocused = [] { return Record_Busy() != 0; }, true);
}  // namespace

int Record_IsRecording() { return s_recording; }
// Also true while a session is merely armed, reloading or about to begin, when no file need be
// open yet.
int Record_Busy() { return s_recording || s_replaying || s_armed || s_reloadState || s_beginAtPoll; }
int Record_IsReplaying() { return s_replaying; }
int Record_ReplayArmed() { return s_armed == 2; }
const char* Record_Path() { return s_recPath; }

// Only stores the request; the next Record_PollHook acts on it. The latest of the two arm calls
// wins.
void Record_ArmRecord(const char* name) {
    snprintf(s_armRecord, sizeof s_armRecord, "%s", name ? name : "");
    s_armReplay[0] = 0;
    s_recordFromCli = 1;
    s_armed = 1;
}

void Record_ArmReplay(const char* name) {
    snprintf(s_armReplay, sizeof s_armReplay, "%s", name ? name : "");
    s_armRecord[0] = 0;
    s_replayFromCli = 1;
    s_armed = 2;
}

// Returns 1 when a recording has begun or when its start reload is scheduled; in the second case
// the file is opened later, by Record_PollHook.
int Record_Start(const char* name, int verbose) {
    s_teleAsked = verbose ? 1 : 0;
    char chosen[kRecPath];
    if (!name || !*name) {
        if (!choose_name(chosen, sizeof chosen)) {
            Console_Print("rec: every session name of this second is taken; not recording");
            fprintf(stderr, "[rec] every session name of this second is taken; not recording\n");
            s_teleAsked = 0;
            return 0;
        }
        name = chosen;
    }
    // With no running game, or when armed from the command line, recording begins at once without
    // a reload.
    if (s_recordFromCli || !record_game_running()) {
        s_recordFromCli = 0;
        s_reloaded = 0;
        if (s_recording || s_replaying) return 0;
        return record_begin(name, 0);
    }
    // Set before the snapshot is written, because the snapshot's name is built from it.
    rec_resolve(name, s_recPath, sizeof s_recPath, true);
    char snap[kRecPath];
    if (!record_write_snapshot_as(snap, "staging")) {
        Console_Print("rec: cannot write the starting snapshot; not recording");
        s_recPath[0] = 0;
        s_teleAsked = 0;
        return 0;
    }
    snprintf(s_snapshot, sizeof s_snapshot, "%s", snap);
    snprintf(s_reloadSave, sizeof s_reloadSave, "%s", snap);
    snprintf(s_reloadThen, sizeof s_reloadThen, "%s", s_recPath);
    s_reloadForPlay = 0;
    s_reloadDt = 0;
    s_reloadState = 1;
    Console_Print("rec: reloading %s; recording starts from the post-load state", snap);
    return 1;
}

void Record_PollHook() {
    replay_poll_after_end();
    if (s_armed) {
        const int arm = s_armed;
        // Cleared before the start is tried, so a failed start is not repeated at each poll.
        s_armed = 0;
        if (arm == 1 && !s_recording && !s_replaying && !s_reloadState) {
            const int ok = Record_Start(s_armRecord, 0);
            print_arm_outcome(ok, "recording to", "cannot record to", s_armRecord);
        } else if (arm == 2 && !s_recording && !s_replaying) {
            const int ok = Record_Play(s_armReplay);
            print_arm_outcome(ok, "replaying", "cannot open", s_armReplay);
            // A command-line replay exists to judge the run: one that cannot
            // start must not let an ordinary game pass for a clean replay.
            if (!ok) {
                fflush(stdout);
                fflush(stderr);
                TheEnd(END_CONTROL_FAILURE, "control: the replay could not start");
            }
        }
    }
    if (s_beginAtPoll) {
        const int begin = s_beginAtPoll;
        s_beginAtPoll = 0;
        // Set before record_begin, whose header carries it, and taken back if the recording cannot
        // begin.
        s_reloaded = 1;
        if (begin == 2) {
            replay_begin();
        } else if (s_recording || s_replaying || !record_begin(s_reloadThen, 1)) {
            s_reloaded = 0;
            fprintf(stderr, "[rec] cannot record to %s\n", s_reloadThen);
        }
    }
    // Comes last, so a session that began above handles this very poll as its first.
    if (s_recording) record_poll();
    else if (s_replaying) replay_poll_step();
}

void Record_ControlStep() {
    if (s_reloadState) reload_step();
    // Ticks that run during a reload are not recorded. On the step that completes one, a new
    // session is not on yet either, as it begins at the next poll.
    if (s_reloadState == 0 && s_recording) record_tick();
    else if (s_reloadState == 0 && s_replaying) replay_tick_step();
}

void Record_CommandHook(const char* line) {
    if (!s_recording || !s_f || !line || !line[0]) return;
    // The recorder's own commands stay out: "rec" and "rec stop" are skipped, while "recall" would
    // be recorded.
    if (!strncmp(line, "rec", 3) && (line[3] == 0 || line[3] == ' ')) return;
    if (strlen(line) > (size_t)kRecCommandMax)
        fprintf(stderr, "[rec] command longer than %d characters recorded cut short; a replay cannot reproduce it: %.40s...\n",
                kRecCommandMax, line);
    // A command is filed under the last finished tick: with 10 ticks done it gets number 9, and
    // before the first tick it gets 0.
    RecW_Command(s_w, (u32)(s_ticks > 0 ? s_ticks - 1 : 0), line);
    s_cmdsRecorded++;
}

int Record_Stop() {
    bool cancelled = false;
    // A load under way cannot be taken back, so reload_step finishes it and then drops the
    // session. In state 1 nothing has been loaded and the request is simply cleared.
    if (s_reloadState == 2) {
        s_reloadAbort = 1;
        cancelled = true;
    } else if (s_reloadState == 1) {
        s_reloadState = 0;
        if (s_reloadForPlay == 0) drop_unbegun_recording();
        cancelled = true;
    }
    if (s_beginAtPoll) {
        if (s_beginAtPoll == 1) drop_unbegun_recording();
        s_beginAtPoll = 0;
        cancelled = true;
    }
    if (!s_f) {
        if (!s_recording && !s_replaying) {
            record_release_step();
            return cancelled ? 1 : 0;
        }
    }
    if (s_replaying) {
        Record_RunHeldSaveLines();
        replay_report(0);
    }
    // Must precede the closing of the file and the clearing of s_recPath: the end snapshot goes in
    // as the last record and takes its name from that path.
    if (s_recording && s_f && record_game_running()) {
        fflush(s_f);
        char snap[kRecPath];
        if (record_write_snapshot_as(snap, "staging")) record_write_chunk(REC_TAG_END_SNAP, snap);
    }
    if (s_f) {
        errno = 0;
        // errno is saved here because fclose may change it. The file is closed even when bytes
        // were already lost, and the first reason is the one reported.
        const bool lost = s_recording && (fflush(s_f) != 0 || s_w.failed);
        const int err = errno ? errno : EIO;
        if (fclose(s_f) != 0 || lost) {
            if (s_recording) {
                fprintf(stderr, "[rec] cannot write the recording %s: %s; its end is missing\n", s_recPath,
                        strerror(lost ? err : errno));
                Control_NoteFailure("control: the recording could not be written");
            }
        }
    }
    s_f = nullptr;
    // The file goes; its byte count stays for the status report, which tells
    // the session that ended apart from its tick bytes.
    s_w = RecWriter{.bytes = s_w.bytes};
    s_recording = s_replaying = 0;
    s_teleWrite = 0;
    s_snapInline = 0;
    s_recPath[0] = 0;
    s_replaySample = -1;
    replay_give_back();
    record_release_step();
    // With an aborted load still running, s_reloadState is 2 and reload_step schedules the return
    // itself once that load ends.
    if (s_returnPoint[0] && !s_reloadState && !s_atExit) schedule_return();
    return 1;
}
