// What a replay says about where it stops matching its recording: the header
// comparison at its start, the per-tick notices, the verdict at its end, and
// the status and file reports of the console's "rec".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "devtools/control.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "devtools/digest.h"
#include "devtools/recorder_internal.h"
#include "platform/display_sizes.h"
#include "platform/timer.h"

// Tells how far a replay matches its recording, in notices on stderr and reports on the console.
// replay_report_mode compares the header lines; the two replay_compare functions stay silent until
// s_hashMismatchTick is set, then name the fields that moved, up to three notices each;
// replay_report gives the verdict once. Record_Report shows the live state, or checks a file for
// what a replay would meet. divergence_reset has to run between replays, since the counters and
// notice limits carry over. A tick or poll of -1 means that it has not happened, because 0 counts
// as a real one.
long s_ticksChecked, s_hashMismatchTick = -1, s_refDriftMax, s_refDriftFirstTick = -1, s_syncDriftPoll = -1;
long s_splitChecked, s_worldMismatchTick = -1, s_viewMismatchTick = -1, s_stalePeak, s_extentTicks = -1;
int s_endSaid;
extern int s_recVersion;

// A record keeps every value a telemetry comparison reads.
static_assert(kRecValuesKept >= kTeleMax && kRecValuesKept >= kProbeCount);

namespace {

// Notices printed so far; each kind has its own limit of three, so a long divergence does not
// flood stderr.
int s_kfReported, s_teleReported;

// Matched as prefixes. The closing = makes the key match whole: without it "state.choice" would
// also take in "state.choices=2".
constexpr const char* kModeIgnored[] = {
    "clock.timer_ref_hr=", "clock.sim_carry=",   "clock.rng_seed=",    "mode.step_armed_tick=", "setup.snapshot=",
    "setup.reloaded=",     "setup.reload_clock=", "bindings.keyboard=", "bindings.gamepad=",     "bindings.context=",
    "state.dial_obj=",     "state.choice=",      "state.choices=",     "state.fade=",           "state.blackpal=",
    "mode.verbose=",       "build.platform=",    "input.keyboard=",    "input.menu_suppressed=",
    // How the session began, which chose this run's begin; no mode of it.
    "setup.automated=",
    // The save folder the session found: the replay says itself how this run's differs.
    "setup.first_launch=", "setup.saves=", "setup.current_save=",
    // How older builds said a finished recording ends.
    "setup.closing_marker=",
};

bool ignored(const std::string& line) {
    for (const char* p : kModeIgnored)
        if (line.rfind(p, 0) == 0) return true;
    return false;
}

// Whether the session had a window: the replay takes it as how the session's
// screens were answered, and replays a window's session headless, or a
// headless one in a window, tick for tick.
bool done_without(const std::string& line) { return line.rfind("mode.headless=", 0) == 0; }

// Where the session began: a replay starts there again before it compares.
bool start_line(const std::string& line) {
    for (const char* p : {"setup.island=", "setup.cube=", "setup.demoslide="})
        if (line.rfind(p, 0) == 0) return true;
    return false;
}

// A newline at the end adds no empty line: "a\nb\n" gives a and b, while "a\n\nb" keeps the empty
// one in the middle. Empty text gives no lines.
std::vector<std::string> split_lines(const char* text) {
    std::vector<std::string> out;
    for (const char* p = text; *p;) {
        const char* nl = strchr(p, '\n');
        out.emplace_back(p, nl ? (size_t)(nl - p) : strlen(p));
        if (!nl) break;
        p = nl + 1;
    }
    return out;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// The value of key (with "=") among lines: 0 found, 1 absent or too long.
int value_of(const std::vector<std::string>& lines, const std::string& keyEq, std::string* out) {
    // The first line with the key decides. *out is left alone when the key is absent, but is
    // already filled when the value is over 127 characters and 1 comes back, so callers go by the
    // result.
    for (const std::string& l : lines)
        if (l.rfind(keyEq, 0) == 0) {
            *out = l.substr(keyEq.size());
            return out->size() <= 127 ? 0 : 1;
        }
    return 1;
}

// How a replay from the command line takes a mode line of the recording on
// as its own, where this run differs; null when it does not.
const char* adopted(const std::string& line, const std::vector<std::string>& ours) {
    const size_t eq = line.find('=');
    const std::string keyEq = line.substr(0, eq + 1), value = line.substr(eq + 1);
    std::string live;
    const bool liveKnown = value_of(ours, keyEq, &live) == 0;
    char* end = nullptr;
    if (keyEq == "mode.fixed_dt=") {
        // Its clock steps as the recording's did, unless the run names a step of its own.
        const long step = strtol(value.c_str(), &end, 10);
        // The whole value has to be a positive number: "16" passes, "16ms" stops at the m, and "0"
        // is no step. A live value other than 0 means that this run keeps its own.
        if (end != value.c_str() && !*end && step > 0 && liveKnown && live == "0")
            return "its clock steps as the recording's did, where no --fixed-dt names another step";
        return nullptr;
    }
    if (keyEq == "mode.resolution=") {
        // It opens at the recording's size where this build can open it.
        unsigned w = 0, h = 0;
        // Catches trailing characters: "640x480" fills two fields and goes on to the size check,
        // "640x480i" fills three and is turned down.
        char rest = 0;
        if (!s_have_resolution && sscanf(value.c_str(), "%ux%u%c", &w, &h, &rest) == 2 && Res_IsValidSize(w, h))
            return "it opens at the recording's size, where no --resolution names another";
        return nullptr;
    }
    return nullptr;
}

// buf has to hold kRecHeaderSize characters. A result of 0 from write_mode_lines is taken to mean
// that the header did not fit.
bool compose_live(char* buf) {
    RecHeaderContext ctx{s_snapInline, s_snapshot, s_reloaded, s_reloadClock, s_teleWrite};
    return write_mode_lines(buf, ctx) != 0;
}

void world_view_line() {
    if (s_recVersion >= 16)
        fprintf(stderr, "[rec] world/view: compared on %ld ticks, first world mismatch %ld, first view mismatch %ld\n",
                s_splitChecked, s_worldMismatchTick, s_viewMismatchTick);
    else
        fprintf(stderr, "[rec] world/view: none in this recording (format %d, they start at %d)\n", s_recVersion, 16);
}

// " %s %d/%d" appended while 80 characters stay free of 256.
void collect(std::string& text, const char* name, s32 a, s32 b) {
    // A text of 176 characters still takes one more item, one of 177 does not. The item is then
    // left out silently, so callers count the fields themselves.
    if (text.size() + 80 > 256) return;
    char item[128];
    snprintf(item, sizeof item, " %s %d/%d", name, a, b);
    text += item;
}

}  // namespace

// Clears both notice limits and s_endSaid along with the counters; if they stayed, a second replay
// in the same run could print no field notices and no verdict. s_extentTicks keeps its value.
void divergence_reset() {
    s_ticksChecked = 0;
    s_hashMismatchTick = -1;
    s_refDriftMax = 0;
    s_refDriftFirstTick = -1;
    s_syncDriftPoll = -1;
    s_splitChecked = 0;
    s_worldMismatchTick = s_viewMismatchTick = -1;
    s_stalePeak = 0;
    s_endSaid = 0;
    s_kfReported = s_teleReported = 0;
}

// Works in two passes: first the recording's lines against this run, then this run's keys against
// the recording. A differing value is reported by the first pass, so the second looks only for
// keys that the recording does not give.
void replay_report_mode(const char* header) {
    char live[kRecHeaderSize];
    if (!compose_live(live)) {
        fprintf(stderr, "[rec] this run's header did not fit, so nothing was compared against the recording's\n");
        return;
    }
    const std::vector<std::string> ours = split_lines(live);
    const std::vector<std::string> theirs = split_lines(header);
    int differ = 0, undeclared = 0;
    for (const std::string& line : theirs) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || ignored(line) || done_without(line) || has_line(ours, line)) continue;
        const std::string keyEq = line.substr(0, eq + 1);
        std::string value = "?";
        // The lookup is skipped for a key over 63 characters with its =, which leaves "?" in the
        // notice; "absent" means that this run has no usable value for the key.
        if (keyEq.size() <= 63 && value_of(ours, keyEq, &value) != 0) value = "absent";
        fprintf(stderr, "[rec] mode differs: %s (this run: %s)\n", line.c_str(), value.c_str());
        if (keyEq == "mode.audio=") {
            // The mixer draws from the game's random stream, so sound is part of what is replayed.
            const char* with = line == "mode.audio=1" ? "with" : "without";
            fprintf(stderr,
                    "[rec]   the sound mixer draws from the game's random stream: a recording made %s sound replays "
                    "exactly only %s it\n",
                    with, with);
        }
        differ++;
    }
    for (const std::string& line : ours) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || ignored(line) || done_without(line) || eq + 1 > 63) continue;
        std::string value;
        // A key found here was either equal or already reported above as differing, so it is not
        // counted twice.
        if (value_of(theirs, line.substr(0, eq + 1), &value) == 0) continue;
        fprintf(stderr, "[rec] mode undeclared: %.*s (this run: %s)\n", (int)eq, line.c_str(), line.c_str());
        undeclared++;
    }
    if (differ) fprintf(stderr, "[rec] %d mode line(s) differ; this replay may not reproduce\n", differ);
    if (undeclared) fprintf(stderr, "[rec] %d header trait(s) this recording predates; those were not checked\n", undeclared);
}

void replay_report(int mode) {
    // Modes 1 and 2 are interim reports; they return before s_endSaid is set, so the verdict at
    // the end still comes.
    if (mode == 1 || mode == 2) {
        fprintf(stderr, "[rec] at the %s: %ld ticks checked, clock drift max %ld ms first at tick %ld, stream drift first at poll %ld\n",
                mode == 1 ? "stall" : "menu", s_ticksChecked, s_refDriftMax, s_refDriftFirstTick, s_syncDriftPoll);
        world_view_line();
        return;
    }
    if (s_endSaid) return;
    s_endSaid = 1;
    // A thinned stream checks a tick every few: how far the replay came is
    // the last tick it checked, not how many.
    const long reached = replay_ticks_reached();
    // Partial means that less than half of the extent was reached, or that nothing was checked: of
    // 1000 ticks, reaching 499 is partial and 500 is not. Without a known extent, s_extentTicks is
    // -1 and the branches below decide.
    if (s_extentTicks >= 0 && (s_extentTicks / 2 > reached || s_ticksChecked == 0)) {
        fprintf(stderr,
                "[rec] replay covered only part of the recording: %ld ticks checked of about %ld held, clock drift max "
                "%ld ms first at tick %ld, stream drift first at poll %ld\n",
                s_ticksChecked, s_extentTicks, s_refDriftMax, s_refDriftFirstTick, s_syncDriftPoll);
    } else if (s_ticksChecked == 0) {
        fprintf(stderr,
                "[rec] replay has nothing to be judged on: %ld ticks checked, and the file holds no extent to compare "
                "against, clock drift max %ld ms first at tick %ld, stream drift first at poll %ld\n",
                s_ticksChecked, s_refDriftMax, s_refDriftFirstTick, s_syncDriftPoll);
    } else {
        fprintf(stderr,
                "[rec] replay ended at poll %ld: %ld ticks checked, first hash mismatch %ld, clock drift max %ld ms "
                "first at tick %ld, stream drift first at poll %ld, longest stale run %ld\n",
                s_polls, s_ticksChecked, s_hashMismatchTick, s_refDriftMax, s_refDriftFirstTick, s_syncDriftPoll,
                s_stalePeak);
        world_view_line();
    }
    const char* damage = nullptr;
    // A negative position means that no damage was found. This notice and the two after it are
    // added to the verdict above and do not replace it.
    const long damageAt = replay_damage_at(&damage);
    if (damageAt >= 0)
        fprintf(stderr,
                "[rec] the recording is damaged at byte %ld: %s; %ld ticks checked, but a damaged recording is no "
                "pass\n",
                damageAt, damage, s_ticksChecked);
    if (replay_cut_short())
        fprintf(stderr,
                "[rec] the recording was cut short: %ld ticks checked up to the cut; the rest of its session is not in "
                "it\n",
                s_ticksChecked);
    if (s_ticksChecked == 0) fprintf(stderr, "[rec] the replay checked no tick, so it passes nothing\n");
}

// Reads the live game through Digest_Probe, so it has to be called while the game still stands at
// the record's tick.
void replay_compare_probe(const RecRecord& r) {
    if (s_hashMismatchTick < 0 || s_kfReported >= 3) return;
    s32 live[kProbeCount];
    Digest_Probe(live);
    // A record may hold fewer or more values than kProbeCount; only the leading ones that both
    // sides have are compared.
    const int n = r.count < kProbeCount ? r.count : kProbeCount;
    std::string shown, hidden;
    int nHidden = 0;
    for (int i = 0; i < n; i++) {
        const s32 rec = (s32)r.values[i];
        if (rec == live[i]) continue;
        if (s_kfNames[i].kind >= 3) {
            collect(hidden, s_kfNames[i].label, rec, live[i]);
            nHidden++;
        } else {
            char item[96];
            snprintf(item, sizeof item, " %s %d/%d", s_kfNames[i].label, rec, live[i]);
            shown += item;
        }
    }
    if (!shown.empty() && s_kfReported < 3) {
        fprintf(stderr, "[rec] tick %u differs:%s  (recorded/replayed)\n", r.tick, shown.c_str());
        s_kfReported++;
    }
    // Tested again because the notice above may have been the third and last one.
    if (nHidden && s_kfReported < 3) {
        fprintf(stderr, "[rec] tick %u also differs in %d keyframe field(s) the digest does not compare:%s  (recorded/replayed)\n",
                r.tick, nHidden, hidden.c_str());
        s_kfReported++;
    }
}

// Compares against the vector that the last Digest_Compute left, so that call must belong to the
// same tick and use the recording's digest set; with objects in the list, the other set gives
// another count and ends at the count check.
void replay_compare_telemetry(const RecRecord& r) {
    if (s_hashMismatchTick < 0 || s_teleReported >= 3) return;
    if (s_teleDropped && !s_teleFullSaid) {
        s_teleFullSaid = 1;
        fprintf(stderr,
                "[control] telemetry array full: %d value(s) not collected, so a divergence report will not name every "
                "field that moved\n",
                s_teleDropped);
    }
    // Values are matched by position alone. With digest set 2, one more object shifts what follows
    // by 13 values, so after a different count the names would no longer fit the numbers.
    if (r.count != s_teleN) {
        fprintf(stderr, "[rec] tick %u holds %d values, this run has %d: the actor list differs\n", r.tick, r.count,
                s_teleN);
        s_teleReported++;
        return;
    }
    std::string shown, hidden;
    int nShown = 0, nHidden = 0;
    for (int i = 0; i < r.count && i < kTeleMax; i++) {
        if (r.values[i] == s_tele[i]) continue;
        char name[64];
        const char* label = s_teleName[i] ? s_teleName[i] : "?";
        // Index -1 prints the plain label; "obj.X" with index 3 becomes "obj[3].X", and "var.game"
        // with index 12 becomes "var.game[12]".
        if (s_teleIdx[i] < 0) snprintf(name, sizeof name, "%s", label);
        else if (!strncmp(label, "obj.", 4)) snprintf(name, sizeof name, "obj[%d].%s", s_teleIdx[i], label + 4);
        else snprintf(name, sizeof name, "%s[%d]", label, s_teleIdx[i]);
        // Class 3 and up stays outside the hashes, like rng.draws with its class 4, so it gets a
        // notice of its own and is not mistaken for a hashed difference.
        if (s_teleClass[i] >= 3) {
            if (nHidden < 8) collect(hidden, name, (s32)r.values[i], (s32)s_tele[i]);
            nHidden++;
        } else {
            // Eight differences are named and the rest only counted: 11 of them give eight names
            // and " ... and 3 more".
            if (nShown < 8) {
                char item[128];
                snprintf(item, sizeof item, " %s %d/%d", name, (s32)r.values[i], (s32)s_tele[i]);
                shown += item;
            }
            nShown++;
        }
    }
    if (nShown && s_teleReported < 3) {
        char more[48] = "";
        if (nShown > 8) snprintf(more, sizeof more, " ... and %d more", nShown - 8);
        fprintf(stderr, "[rec] tick %u state differs:%s%s  (recorded/replayed)\n", r.tick, shown.c_str(), more);
        s_teleReported++;
    }
    if (nHidden && s_teleReported < 3) {
        fprintf(stderr, "[rec] tick %u also differs in %d field(s) the digest does not compare:%s  (recorded/replayed)\n",
                r.tick, nHidden, hidden.c_str());
        s_teleReported++;
    }
}

// Without a path it prints the live counters and header lines and returns; with one it reads the
// file but starts no replay.
void Record_Report(const char* path) {
    char live[kRecHeaderSize];
    const bool fitted = compose_live(live);
    (void)fitted;
    if (!path || !*path) {
        Console_Print("rec: %s", s_recording ? "recording" : s_replaying ? "replaying" : "idle");
        if (s_recording || s_replaying)
            Console_Print("rec: %ld polls, %ld ticks, %ld quiet polls, %ld bytes", s_polls, s_ticks, s_quietPolls,
                          s_w.bytes);
        Console_Print("rec: bytes input %ld, bytes hash %ld, max polls in one tick %ld", s_w.bytes - s_bytesTicks,
                      s_bytesTicks, s_maxPollsInTick);
        Console_Print("rec: console commands recorded %ld, replayed %ld, ManageTime samples %ld", s_cmdsRecorded,
                      s_cmdsReplayed, (long)s_mtCalls);
        if (s_replaying) {
            Console_Print("rec: ticks checked %ld, first hash mismatch %ld", s_ticksChecked, s_hashMismatchTick);
            if (s_extentTicks >= 0) Console_Print("rec: of about %ld ticks held", s_extentTicks);
            Console_Print("rec: game-clock drift max %ld ms, first at tick %ld", s_refDriftMax, s_refDriftFirstTick);
        }
        Console_Print("rec: live mode --");
        for (const std::string& l : split_lines(live))
            if (!l.empty()) Console_Print("  %s", l.c_str());
        return;
    }
    char resolved[kRecPath];
    rec_resolve(path, resolved, sizeof resolved, false);
    FILE* f = resolved[0] ? fopen(resolved, "rb") : nullptr;
    if (!f) {
        Console_Print("rec: cannot open %s", path);
        return;
    }
    // Reading one character is how an empty file is told apart; the rewind below gives that
    // character back to the format check.
    if (fgetc(f) == EOF) {
        Console_Print("rec: %s is empty", resolved);
        fclose(f);
        return;
    }
    rewind(f);
    // What a replay of the file would meet, in the replay's own terms: a file
    // it refuses, a damaged or cut stream, and the mode lines it would call
    // different. A scripted run that asked fails on any of them.
    const int format = RecFmt_ReadMagic(f);
    // Below 0 means no recording at all; other values outside kRecFormatOldest to kRecFormat are a
    // recording in a format this build does not read.
    if (format < 0 || format < kRecFormatOldest || format > kRecFormat) {
        if (format < 0) Console_Print("rec: %s is not a recording; a replay refuses it", resolved);
        else
            Console_Print("rec: %s is format %d, this build reads %d..%d; a replay refuses it", resolved, format,
                          kRecFormatOldest, kRecFormat);
        fclose(f);
        Control_NoteFailure("control: rec info found a file a replay refuses");
        return;
    }
    rewind(f);
    // Twice the size of this run's own header buffer, so a longer header can be read here and then
    // cut with a notice in the loop below.
    char header[kRecHeaderSize * 2];
    bool whole = false;
    RecFmt_ReadHeader(f, header, sizeof header, &whole);
    RecScan scan;
    if (whole) {
        // One record is read ahead: if it is a start snapshot that fits, the scan begins behind
        // it, otherwise at the old position, so that the record read here is scanned too.
        long streamStart = ftell(f);
        std::unique_ptr<RecRecord> r(new RecRecord);
        RecRead_Next(f, format, r.get());
        if (r->kind == RK_CHUNK && r->tag == REC_TAG_START_SNAP && !r->chunkTooBig) streamStart = ftell(f);
        scan = RecRead_Scan(f, streamStart, format);
    }
    fclose(f);
    Console_Print("rec: %s header --", resolved);
    const std::vector<std::string> ours = split_lines(live);
    std::vector<std::string> kept;
    size_t keptBytes = 0;
    const std::vector<std::string> lines = split_lines(header);
    for (size_t i = 1; i < lines.size(); i++) {
        const std::string& l = lines[i];
        if (l.rfind("bindings.keyboard=", 0) == 0 || l.rfind("bindings.gamepad=", 0) == 0) continue;
        // The extra 1 stands for the line's newline. The loop stops at the first line that does
        // not fit, so nothing after it is compared, even a shorter line that would.
        if (keptBytes + l.size() + 1 > (size_t)kRecHeaderSize) {
            Console_Print("rec: header longer than this build can compare; the lines after `%s` are not checked",
                          kept.empty() ? "" : kept.back().c_str());
            break;
        }
        Console_Print("  %s", l.c_str());
        kept.push_back(l);
        keptBytes += l.size() + 1;
    }
    // Comes after the loop so that the lines which survived are printed. The scan did not run for
    // such a file, so the code that reads it below must not be reached.
    if (!whole) {
        Console_Print("rec: %s was cut short inside its header; a replay refuses it", resolved);
        Control_NoteFailure("control: rec info found a file a replay refuses");
        return;
    }
    int differ = 0, borrowed = 0;
    for (const std::string& l : kept) {
        // The lines the replay does not compare, and where the session began,
        // which the replay's start puts back itself.
        if (l.empty() || l.find('=') == std::string::npos || ignored(l) || start_line(l) || has_line(ours, l))
            continue;
        // A setting this run has is borrowed by the replay; one it lacks is
        // a difference the replay cannot take away.
        std::string liveValue;
        const std::string keyEq = l.substr(0, l.find('=') + 1);
        if (done_without(l)) {
            Console_Print("rec: a replay does without %s: it replays a window's session headless and a headless one "
                          "in a window alike",
                          l.c_str());
            continue;
        }
        if (const char* how = adopted(l, ours)) {
            Console_Print("rec: a replay from the command line adopts %s: %s", l.c_str(), how);
            continue;
        }
        // Borrowing needs a value of this run's own, so a setting that this run does not have ends
        // as a mismatch, as does each differing setting when s_replay_own_settings is on.
        if (l.rfind("settings.", 0) == 0 && !s_replay_own_settings && value_of(ours, keyEq, &liveValue) == 0) {
            Console_Print("rec: a replay borrows %s", l.c_str());
            borrowed++;
            continue;
        }
        Console_Print("rec: MISMATCH %s", l.c_str());
        differ++;
    }
    long closing = 0;
    // A nonzero value in the header makes the cut test below go by scan.closingMarker; without
    // one, scan.closed decides.
    const bool declared = RecFmt_Long(header, "setup.closing_marker=", &closing) && closing != 0;
    bool fails = differ > 0;
    if (scan.damageAt >= 0) {
        Console_Print("rec: %s is damaged at byte %ld: %s; a replay of it cannot pass", resolved, scan.damageAt,
                      scan.damage);
        fails = true;
    } else if (!(declared ? scan.closingMarker : scan.closed)) {
        Console_Print("rec: %s was cut short; a replay checks it only up to the cut", resolved);
        fails = true;
    } else if (!declared && !scan.endSnapshot) {
        // A notice only: fails stays as it was, and so it does for borrowed settings.
        Console_Print("rec: %s has no end snapshot; a replay cannot say whether it was cut at a record's end",
                      resolved);
    }
    if (borrowed) Console_Print("rec: %d setting(s) differ; a replay borrows them and gives them back", borrowed);
    if (differ) Console_Print("rec: %d mode line(s) differ; replay may not reproduce", differ);
    else Console_Print("rec: live run matches the recording's mode");
    // One failure is noted for the whole file, whether a mode line, damage or a cut caused it; the
    // causes were printed above.
    if (fails) Control_NoteFailure("control: rec info found a recording that would not replay as recorded");
}
