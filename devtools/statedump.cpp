// The JSON state dump and the free capture names under shoot/.
#include "devtools/statedump.h"
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include "data/atomicfile.h"
#include "data/directories.h"
#include "devtools/commands.h"
#include "devtools/control.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "devtools/projcap.h"
#include "platform/events.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "world/camera.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/palette.h"
#include "render/screenshot.h"

// Turns the engine's current state into a JSON document and picks unused file names for dumps and
// screenshots. Control_CollectGameState copies the globals into a StateDumpGame, StateDump_Format
// turns that record and the newest console lines into text, and control_dump_state writes the text
// through an atomic file. The end-of-run path goes through control_capture, with its paths already
// set; the console commands get theirs from unique_shoot_path unless dumpstate is given one. A
// console screenshot is only armed here, through the two variables below, for a later frame to
// write.
char s_screenshot_path[256];
// Non-zero together with a non-empty s_screenshot_path means a picture is waiting; cmd_screenshot
// tests both before it arms another.
int s_screenshot_png;

namespace {

// One call adds at most 1023 bytes. Longer text is cut without notice, which would break the JSON,
// so long lists are built by several calls and console lines go through StateDump_AppendString
// instead.
void appendf(std::string& out, const char* fmt, ...) ZARN_PRINTF(2, 3);
void appendf(std::string& out, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) out.append(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
}

// Length of the valid UTF-8 sequence at s (1..4), or 0: overlong forms,
// surrogates and code points above U+10FFFF are not valid.
int utf8_length(const unsigned char* s) {
    unsigned c = s[0];
    int n;
    unsigned cp, min;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07, min = 0x10000;
    else return 0;
    for (int i = 1; i < n; i++) {
        // A terminating zero fails this test too, so a sequence cut off by the end of the string
        // is not read past its terminator.
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// "%s" before each member of a list: nothing before the first.
const char* sep(bool& first, const char* between) {
    const char* s = first ? "" : between;
    first = false;
    return s;
}

}  // namespace

void StateDump_AppendString(std::string& out, const char* text) {
    out += '"';
    const unsigned char* s = (const unsigned char*)text;
    while (*s) {
        unsigned c = *s;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
            s++;
        } else if (c == '\n') {
            out += "\\n", s++;
        } else if (c == '\t') {
            out += "\\t", s++;
        } else if (c < 0x20) {
            appendf(out, "\\u%04x", c), s++;
        } else if (int n = utf8_length(s)) {
            out.append((const char*)s, (size_t)n);
            s += n;
        } else {
            // A stray byte of a legacy code page: shown as the Latin-1 code
            // point of that byte, so the document stays valid JSON.
            appendf(out, "\\u%04x", c), s++;
        }
    }
    out += '"';
}

void Control_CollectGameState(StateDumpGame* g) {
    *g = StateDumpGame{};
    u32 wall = g_platform.Ticks ? (u32)g_platform.Ticks() : 0;
    // The current hook call is not counted as a finished tick: 5 calls give tick 4, while 0 and 1
    // both give 0.
    g->tick = (s_hook_calls > 1 ? s_hook_calls : 1) - 1;
    g->timerRefHR = TimerRefHR;
    g->wallMs = wall;
    // With a fixed time step this is the simulated clock, so it can differ from wallMs; otherwise
    // the two are the same reading, taken once above.
    g->clockSrcMs = FixedDtActive ? FixedDtNow : wall;
    g->fps = NbFramePerSecond;
    g->actionResets = DbgHeroActionResets;
    g->throws = DbgHeroThrows;
    const T_INPUT_FLOW& f = InputFlow;
    // The order here is the contract with StateDump_Format, which prints f[0] to f[9] under fixed
    // key names. Swapping two entries would mislabel them without any error; the hero, camera and
    // inventory arrays below depend on position in the same way.
    const u32 flow[10] = {f.key_down_events,    f.key_up_events,    f.polled_rises,
                          f.polls,              f.tabkey_rises,     f.input_rises,
                          f.input_rises_masked, f.frames_with_edge, f.frames_with_edge_skipped,
                          f.action_edges_skipped};
    memcpy(g->inputFlow, flow, sizeof flow);
    g->island = Island;
    g->cube = NumCube;
    g->cubeMode = CubeMode;
    // The counts come from scene data: clamp them to the tables they index.
    const s32 nbObjets = NbObjets < 0 ? 0 : NbObjets > kMaxObjets ? kMaxObjets : NbObjets;
    // The unclamped count is reported on purpose of showing what the scene holds, so num_objects
    // can differ from the number of actors listed: with NbObjets at -1 it shows -1 and the list is
    // empty.
    g->numObjects = NbObjets;
    g->numZones = NbZones;
    g->numTracks = NbBrickTrack;
    g->numPatches = NbPatches;
    g->renderW = ModeDesiredX;
    g->renderH = ModeDesiredY;
    // Slot 0 is read whatever NbObjets says, so the hero section is filled even when the actor
    // list is empty.
    const T_OBJET& hero = ListObjet[0];
    const s32 heroFields[16] = {hero.Obj.X,        hero.Obj.Y,           hero.Obj.Z,        hero.Obj.Alpha,
                                hero.Obj.Beta,     hero.Obj.Gamma,       hero.Life,         Comportement,
                                Weapon,            (s32)hero.Obj.Body,   (s32)hero.Obj.Anim, hero.GenAnim,
                                hero.Obj.Frame,    (s32)hero.Obj.NbFrames, hero.Move,        hero.ZoneSce};
    memcpy(g->hero, heroFields, sizeof heroFields);
    g->heroFlags = hero.Flags;
    g->heroWorkFlags = hero.WorkFlags;
    const s32 camera[15] = {BetaCam,    AlphaCam,          GammaCam,          AddBetaCam, VueDistance,
                            VueOffsetX, VueOffsetY,        VueOffsetZ,        FollowCamera, FollowCamHoldAngle,
                            FollowCamBaseDist, VueCamera, CameraZone, FlagCameraForcee, CinemaMode};
    memcpy(g->camera, camera, sizeof camera);
    const s32 inventory[6] = {MagicLevel, MagicPoint, NbGoldPieces, NbZlitosPieces, NbLittleKeys, NbCloverBox};
    memcpy(g->inventory, inventory, sizeof inventory);
    for (s32 i = 0; i < nbObjets; i++) {
        const T_OBJET& o = ListObjet[i];
        // The values are matched to StateDumpActor by position, so a member added or moved there
        // must be added or moved here too.
        g->actors.push_back({o.Obj.X, o.Obj.Y, o.Obj.Z, o.Obj.Beta, o.Life, (s32)o.Obj.Body, (s32)o.Obj.Anim, o.Move,
                             o.Flags, o.Armure, o.NbBonus});
    }
    // The sizes are those of the destination, 512 and 80 bytes, so the engine's tables must be at
    // least that large.
    memcpy(g->varGame, ListVarGame, sizeof g->varGame);
    memcpy(g->varCube, ListVarCube, sizeof g->varCube);
}

// The log section is read from the console's scrollback and not from g, so the same record can
// give different text once the console has printed more.
std::string StateDump_Format(const StateDumpGame& g) {
    std::string o;
    o += "{\n";
    o += "  \"schema\": 1,\n";
    appendf(o, "  \"tick\": %ld,\n", (long)(g.tick > 0 ? g.tick : 0));
    appendf(o, "  \"timer_ref_hr\": %u,\n", g.timerRefHR);
    appendf(o, "  \"wall_ms\": %u,\n", g.wallMs);
    appendf(o, "  \"clock_src_ms\": %u,\n", g.clockSrcMs);
    appendf(o, "  \"fps\": %d,\n", g.fps);
    appendf(o, "  \"throws\": %d,\n", g.throws);
    appendf(o, "  \"action_resets\": %d,\n", g.actionResets);
    const u32* f = g.inputFlow;
    appendf(o,
            "  \"input_flow\": { \"key_down_events\": %u, \"key_up_events\": %u, \"polled_rises\": %u, \"polls\": %u, "
            "\"tabkey_rises\": %u, \"input_rises\": %u, \"input_rises_masked\": %u, \"frames_with_edge\": %u, "
            "\"frames_with_edge_skipped\": %u, \"action_edges_skipped\": %u },\n",
            f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]);
    appendf(o,
            "  \"scene\": { \"island\": %d, \"cube\": %d, \"cube_mode\": \"%s\", \"num_objects\": %d, \"num_zones\": %d, "
            "\"num_tracks\": %d, \"num_patches\": %d, \"render_w\": %u, \"render_h\": %u },\n",
            g.island, g.cube, g.cubeMode == 0 ? "interior" : "exterior", g.numObjects, g.numZones, g.numTracks,
            g.numPatches, g.renderW, g.renderH);
    const s32* h = g.hero;
    appendf(o,
            "  \"hero\": { \"x\": %d, \"y\": %d, \"z\": %d, \"alpha\": %d, \"beta\": %d, \"gamma\": %d, \"life\": %d, "
            "\"behaviour\": %d, \"weapon\": %d, \"body\": %d, \"anim\": %d, \"gen_anim\": %d, \"last_frame\": %d, "
            "\"nb_frames\": %d, \"move\": %d, \"zone_sce\": %d, \"flags\": %u, \"work_flags\": %u },\n",
            h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10], h[11], h[12], h[13], h[14], h[15],
            g.heroFlags, g.heroWorkFlags);
    const s32* c = g.camera;
    appendf(o,
            "  \"camera\": { \"beta\": %d, \"alpha\": %d, \"gamma\": %d, \"add_beta\": %d, \"distance\": %d, "
            "\"offset_x\": %d, \"offset_y\": %d, \"offset_z\": %d, \"follow\": %d, \"hold_angle\": %d, "
            "\"base_dist\": %d, \"view\": %d, \"zone\": %d, \"forced\": %d, \"cine\": %d },\n",
            c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13], c[14]);
    const s32* v = g.inventory;
    appendf(o,
            "  \"inventory\": { \"magic_level\": %d, \"magic_point\": %d, \"gold\": %d, \"zlitos\": %d, \"keys\": %d, "
            "\"clover_boxes\": %d },\n",
            v[0], v[1], v[2], v[3], v[4], v[5]);

    o += "  \"actors\": [";
    bool first = true;
    for (size_t i = 0; i < g.actors.size(); i++) {
        const StateDumpActor& a = g.actors[i];
        appendf(o,
                "%s\n    { \"index\": %d, \"x\": %d, \"y\": %d, \"z\": %d, \"beta\": %d, \"life\": %d, \"body\": %d, "
                "\"anim\": %d, \"move\": %d, \"flags\": %u, \"armure\": %d, \"nb_bonus\": %d }",
                sep(first, ","), (int)i, a.x, a.y, a.z, a.beta, a.life, a.body, a.anim, a.move, a.flags, a.armure,
                a.nbBonus);
    }
    // An empty list closes on the same line as "[]"; otherwise the bracket goes on a line of its
    // own after the last actor.
    appendf(o, "%s],\n", g.actors.empty() ? "" : "\n  ");

    // The count is the size of the table, not the number of entries shown. Zero entries are left
    // out: if only variable 4 is set, to 1, the object reads { "4": 1 }.
    appendf(o, "  \"vars\": { \"count\": %d, \"nonzero\": {", 256);
    first = true;
    for (int i = 0; i < 256; i++)
        if (g.varGame[i]) appendf(o, "%s \"%d\": %d", sep(first, ","), i, g.varGame[i]);
    o += " } },\n";
    appendf(o, "  \"vars_cube\": { \"count\": %d, \"nonzero\": {", 80);
    first = true;
    for (int i = 0; i < 80; i++)
        if (g.varCube[i]) appendf(o, "%s \"%d\": %d", sep(first, ","), i, g.varCube[i]);
    o += " } },\n";

    o += "  \"log\": [";
    int n = s_scrollback_count < 16 ? s_scrollback_count : 16;
    first = true;
    for (int k = 0; k < n; k++) {
        // The head is the slot after the newest line, so k = n - 1 lands on head - 1 and the lines
        // come out oldest first. With head 2, n 16 and k 0 the sum is -14; % keeps the negative
        // sign in C++, so kConsoleLines is added and the remainder taken again.
        int slot = ((s_scrollback_head - n + k) % kConsoleLines + kConsoleLines) % kConsoleLines;
        appendf(o, "%s\n    ", sep(first, ","));
        // The extra byte ends a line that fills its 256 bytes without a terminator.
        char line[257];
        memcpy(line, s_scrollback[slot], 256);
        line[256] = 0;
        StateDump_AppendString(o, line);
    }
    appendf(o, "%s]\n", n > 0 ? "\n  " : "");
    o += "}\n";
    return o;
}

int control_dump_state(const char* path) {
    StateDumpGame g;
    Control_CollectGameState(&g);
    std::string text = StateDump_Format(g);
    // A null or empty path is treated as a failed open, with handle 0 as the failure value. The
    // text is already complete by now, so no file is open while the state is gathered.
    s32 fd = path && *path ? OpenWriteAtomic(path) : 0;
    if (!fd) {
        fprintf(stderr, "[control] dump-state: cannot open %s\n", path ? path : "");
        return 0;
    }
    if (!WriteFully(fd, text.data(), (u32)text.size())) {
        // Gives up the unfinished replacement, so a partial document is not committed under the
        // requested name.
        AbortWriteAtomic(fd);
        fprintf(stderr, "[control] dump-state: writing %s failed\n", path);
        return 0;
    }
    if (!CommitWriteAtomic(fd)) {
        fprintf(stderr, "[control] dump-state: writing %s failed\n", path);
        return 0;
    }
    return 1;
}

// Only the dump decides the result: a screenshot without a frame is reported on standard error but
// still leaves ok at 1. A failed dump does not stop the later steps, so the projection capture is
// still ended.
int control_capture() {
    s_finalized = 1;
    int ok = 1;
    if (s_have_dump) ok = control_dump_state(s_dump_path);
    // Taken before this tick's frame is drawn, so the picture is the last frame.
    if (s_have_shot) {
        // Before any scene palette is chosen the game's default one shows.
        const u8* pal = PtrPal ? PtrPal : PtrPalNormal;
        if (Log && pal) SavePNG(s_shot_path, Log, ModeDesiredX, ModeDesiredY, pal);
        else fprintf(stderr, "[control] screenshot: no frame to take for %s\n", s_shot_path);
    }
    if (s_have_projrec || s_have_projrec_hash) Projrec_EndCapture();
    return ok;
}

namespace {
// A capture's folder, or a name in it: shoot/, or the recordings folder for a
// command a replay runs (nothing a replay writes lands among the player's files).
void capture_path(char* out, const char* name) {
    if (Record_CommandConfined()) GetRecordingsPath(out, name);
    else GetShootPath(out, 256, name);
}
}  // namespace

int unique_shoot_path(const char* prefix, const char* ext, T_CAPTURE_SEQ* seq, char* out) {
    // The folder is made on first use, so that the capture can be written.
    char folder[256];
    capture_path(folder, nullptr);
    if (*folder) AddDirIfNot(folder);
    int now = (int)(u32)time(nullptr);
    // Within one second the search resumes after the last suffix. A first call at second 1000
    // gives shot_1000.png, the next shot_1000_1.png; a new second starts again without a suffix.
    int n = now == seq->second ? seq->count + 1 : 0;
    seq->second = now;
    seq->count = n;
    for (int i = 0; i < 100; i++) {
        char name[64];
        if (n + i == 0) snprintf(name, sizeof name, "%s_%lu.%s", prefix, (unsigned long)(u32)now, ext);
        else snprintf(name, sizeof name, "%s_%lu_%d.%s", prefix, (unsigned long)(u32)now, n + i, ext);
        capture_path(out, name);
        // Whatever stands at a name takes it, a link leading nowhere too: the
        // capture is made new there, and that would remove what stands.
        struct stat st;
        // Only ENOENT counts as free. Another error, such as a denied lookup, says nothing about
        // what stands there, so the name is passed over.
        if (lstat(out, &st) != 0 && errno == ENOENT) {
            // Keeps the suffix really used, not the one first tried: if _1 and _2 already exist,
            // _3 is taken and the next call starts at _4.
            seq->count = n + i;
            return 1;
        }
    }
    // Every name of this second is taken: hand out none rather than overwrite
    // an earlier capture.
    seq->count = n + 99;
    out[0] = 0;
    return 0;
}

void cmd_dumpstate(int argc, const char** argv) {
    static T_CAPTURE_SEQ seq;
    char path[256];
    char confined[256];
    // A path given by the caller is not checked for being free, so an existing file there is
    // replaced; only generated names avoid what already stands.
    if (argc > 1) snprintf(path, sizeof path, "%s", Console_OutputPath(argv[1], confined, sizeof confined));
    else if (!unique_shoot_path("state", "json", &seq, path)) {
        Console_Print("dumpstate: no free name in shoot/ this second");
        return;
    }
    if (control_dump_state(path)) Console_Print("dumpstate: wrote %s", path);
    else Console_Print("dumpstate: failed to write %s", path);
}

void cmd_screenshot(int, const char**) {
    static T_CAPTURE_SEQ seq;
    // One picture is taken per frame: a command given while one waits for the
    // frame names the file that frame writes, rather than a name nothing writes.
    if (s_screenshot_png && s_screenshot_path[0]) {
        Console_Close();
        Console_Print("Screenshot (no console): %s", s_screenshot_path);
        return;
    }
    // The name is built in a local buffer because a failed search empties its output, and the
    // shared path should change only when a picture is armed.
    char path[256];
    if (!unique_shoot_path("shot", "png", &seq, path)) {
        Console_Print("screenshot: no free name in shoot/ this second");
        return;
    }
    // Copies the full 256 bytes, so both buffers must keep the same size. The path is set before
    // the flag, so the flag is not raised over an old name.
    memcpy(s_screenshot_path, path, sizeof s_screenshot_path);
    s_screenshot_png = 1;
    Console_Close();
    Console_Print("Screenshot (no console): %s", path);
}
