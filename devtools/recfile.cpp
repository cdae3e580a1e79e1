// Recording files: header composition and parsing, record writers and the
// record reader. Layouts are little-endian and carry no padding.
#include "devtools/recfile.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>
#include "data/config_io.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "devtools/digest.h"
#include "data/directories.h"
#include "data/files.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "game/savenames.h"
#include "media/media.h"
#include "platform/events.h"
#include "platform/log.h"
#include "ui/ui.h"
#include "world/frame.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "platform/version.h"
#include "render/palette.h"

namespace {

// Composes and parses the text header of a recording, writes its binary records and reads them
// back. write_mode_lines puts the engine's state into key=value lines, and the RecFmt functions
// look such lines up again. The RecW writers and RecRead_Next must agree field by field: most
// records carry no length, so one field of the wrong size shifts everything behind it.
// RecRead_Scan walks a stream with RecRead_Next and checks markers, tick numbers and the end
// snapshot, to tell a closed recording from a cut or damaged one.
constexpr const char* kBuildFlags = "PLATFORM_BACKEND=sdl3 SOUND_BACKEND=sdl MVIDEO_BACKEND=smacker ENABLE_ASM=OFF";

// The platform and the long double width a recording declares are those of
// the build its format was laid down for, whatever this one runs on: every
// build writes the same values, so headers compare across machines.
constexpr const char* kRecordedPlatform = "windows";
constexpr int kRecordedLongDoubleBits = 64;

// Appends formatted lines to a buffer of kRecHeaderSize bytes. The first line that does not fit
// sets full and stops all later ones, so the text ends with a whole line.
struct Composer {
    char* buf;
    size_t used = 0;
    bool full = false;
    void line(const char* fmt, ...) ZARN_PRINTF(2, 3) {
        if (full) return;
        char tmp[kRecHeaderSize];
        va_list ap;
        va_start(ap, fmt);
        int n = vsnprintf(tmp, sizeof tmp, fmt, ap);
        va_end(ap);
        // The extra byte is for the terminating zero. A line that was cut in tmp fails this test
        // too, so the copy below does not read past tmp.
        if (n < 0 || used + (size_t)n + 1 > (size_t)kRecHeaderSize) {
            full = true;
            return;
        }
        memcpy(buf + used, tmp, (size_t)n + 1);
        // The zero is copied but not counted, so the next line overwrites it.
        used += (size_t)n;
    }
};

// Accepts both separators, whatever the platform. A path that ends in one gives an empty name.
const char* base_name(const char* path) {
    const char* b = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') b = p + 1;
    return b;
}

void settings_table_lines(Composer& c, const T_SETTING* rows, int n) {
    for (int i = 0; rows && i < n; i++) {
        const T_SETTING& r = rows[i];
        // Rows without a key or a variable, and rows marked notRecorded, get no line.
        if (!r.key || r.notRecorded || !r.value) continue;
        c.line("settings.%s=%d\n", r.key, *r.value);
    }
}

}  // namespace

const T_SETTING* RecBootSettings(int* n) { return ConfigFile_SettingTable(CONFIGFILE_TABLE_BOOT, n); }
const T_SETTING* RecMouseSettings(int* n) { return ConfigFile_SettingTable(CONFIGFILE_TABLE_MOUSE, n); }
const T_SETTING* RecGamepadSettings(int* n) { return ConfigFile_SettingTable(CONFIGFILE_TABLE_GAMEPAD, n); }
// The order here is the order of the settings lines in the header.
const T_SETTING* (*const kRecordedTables[6])(int*) = {RecBootSettings, RecMouseSettings, RecGamepadSettings,
                                                       FollowCam_Settings, Audio_Settings, RetailFix_Settings};

const char* RecFmt_MasterName(int master) {
    switch (master) {
        case 1: return "ZARN";
        case 2: return "Kestrava";
        case 3: return "the demo";
        default: return "unrecognised";
    }
}

// The buffer must hold kRecHeaderSize bytes, the only limit Composer knows. Returns 0 when a line
// did not fit; the buffer then holds the lines before it.
int write_mode_lines(char* buf, const RecHeaderContext& ctx) {
    Composer c{buf};
    buf[0] = 0;
    c.line("engine=%s\n", ZarnVersionText);
    c.line("mode.headless=%d\n", s_headless);
    c.line("mode.audio=%d\n", Sample_Driver_Enabled ? 1 : 0);
    c.line("mode.fixed_dt=%u\n", FixedDtActive ? FixedDt : 0u);
    c.line("mode.step_armed_tick=%d\n", s_step_armed_tick);
    c.line("mode.verbose=%d\n", (ctx.verbose || s_record_telemetry) ? 1 : 0);
    c.line("build.flags=%s\n", kBuildFlags);
    c.line("build.platform=%s\n", kRecordedPlatform);
    c.line("numeric.rng=%s\n", Rnd_StreamName());
    c.line("numeric.digest=%d\n", kDigestSetLatest);
    c.line("numeric.long_double_bits=%d\n", kRecordedLongDoubleBits);
    c.line("mode.resolution=%ux%u\n", ModeDesiredX, ModeDesiredY);
    c.line("mode.language=%d\n", Language);
    c.line("input.keyboard=%d\n", LastInputWasKeyboard ? 1 : 0);
    c.line("input.menu_suppressed=%u\n", s_suppressed);
    // Three states packed as 1, 2 and 4: gameplay with the circle suppressed is written as 6.
    c.line("bindings.context=%d\n", (s_modalCircle ? 1 : 0) | (s_gameplay ? 2 : 0) | (s_circleSuppressed ? 4 : 0));
    const char* snap = ctx.snapshot && *ctx.snapshot ? ctx.snapshot : "-";
    // An inline snapshot wins over any path. Otherwise only the file's name is written, without
    // its folders, and "-" stands for none.
    c.line("setup.snapshot=%s\n", ctx.snapInline ? "(inline)" : (!strcmp(snap, "-") ? "-" : base_name(snap)));
    c.line("setup.reloaded=%d\n", ctx.reloaded ? 1 : 0);
    c.line("setup.reload_clock=%u\n", ctx.reloadClock);
    c.line("clock.timer_ref_hr=%u\n", TimerRefHR);
    c.line("clock.sim_carry=%u\n", LastSimRefHR);
    c.line("clock.rng_seed=%u\n", Rnd_LastSeed());
    c.line("data.master=%s\n", RecFmt_MasterName(distribMaster));
    c.line("bindings.digest=%016llx\n", (unsigned long long)Digest_Bindings());
    c.line("mode.fixed_timestep=%d\n", FixedTimestep);
    c.line("mode.vsync=%d\n", DisplayVSync);
    c.line("setup.island=%d\n", (int)Island);
    c.line("setup.cube=%d\n", (int)NumCube);
    c.line("setup.demoslide=%d\n", (int)DemoSlide);
    c.line("data.distrib=%s\n", Distrib_Name(DistribVersion));
    for (const T_SETTING* (*table)(int*) : kRecordedTables) {
        int n = 0;
        const T_SETTING* rows = table(&n);
        settings_table_lines(c, rows, n);
    }
    c.line("state.dial_obj=%u\n", (unsigned)NumObjDial);
    // Through u16, a choice of -1 is written as 65535 and not as a 32-bit number.
    c.line("state.choice=%u\n", (unsigned)(u16)GameChoice);
    c.line("state.choices=%u\n", (unsigned)(u16)GameNbChoices);
    c.line("state.fade=%d\n", (int)FlagFade);
    c.line("state.blackpal=%d\n", FlagBlackPal);
    return c.full ? 0 : 1;
}

// Writes the prefix, the key pairs joined by commas and a line end, as in "1:2,3:4". On 0 the
// buffer may hold part of the line, so the result must be looked at before the text is used.
int RecFmt_WriteBindings(char* buf, size_t size, const T_DEF_KEY* bindings, int count, const char* prefix) {
    if (!buf || size == 0) return 0;
    size_t used = (size_t)snprintf(buf, size, "%s", prefix);
    // snprintf returns the length it wanted, so a value of size or more means the prefix was cut.
    if (used >= size) return 0;
    for (int i = 0; i < count; i++) {
        int n = snprintf(buf + used, size - used, "%s%u:%u", i ? "," : "", (unsigned)bindings[i].key1,
                         (unsigned)bindings[i].key2);
        if (n < 0 || used + (size_t)n >= size) return 0;
        used += (size_t)n;
    }
    // Room for the line end and the terminating zero.
    if (used + 2 > size) return 0;
    buf[used++] = '\n';
    buf[used] = 0;
    return 1;
}

// Matches only at the start of a line. The key should carry its "=": "setup.reload" alone would
// also match "setup.reloaded=1". The pointer returned leads into the header and runs on past the
// end of its line; RecFmt_Value makes the cut.
const char* RecFmt_Find(const char* header, const char* keyEq) {
    if (!header || !keyEq) return nullptr;
    const size_t k = strlen(keyEq);
    for (const char* line = header; *line;) {
        if (!strncmp(line, keyEq, k)) return line + k;
        const char* nl = strchr(line, '\n');
        if (!nl) break;
        line = nl + 1;
    }
    return nullptr;
}

bool RecFmt_Value(const char* header, const char* keyEq, char* out, size_t size) {
    const char* v = RecFmt_Find(header, keyEq);
    if (!v) return false;
    size_t n = strcspn(v, "\r\n");
    // A longer value is cut to fit. The size must be at least 1, for the terminating zero.
    if (n >= size) n = size - 1;
    memcpy(out, v, n);
    out[n] = 0;
    return true;
}

bool RecFmt_Long(const char* header, const char* keyEq, long* out) {
    char text[64];
    if (!RecFmt_Value(header, keyEq, text, sizeof text)) return false;
    char* end;
    long v = strtol(text, &end, 10);
    // strtol leaves end at the start when it finds no digits. Text behind the number is ignored.
    if (end == text) return false;
    *out = v;
    return true;
}

// Needs all kActionCount pairs. They are gathered in tmp first, so a short or malformed list
// returns 0 and leaves the caller's bindings as they were.
int RecFmt_ParseBindings(const char* header, const char* prefix, T_DEF_KEY* out) {
    const char* p = RecFmt_Find(header, prefix);
    if (!p) return 0;
    T_DEF_KEY tmp[kActionCount];
    for (int i = 0; i < kActionCount; i++) {
        if (i > 0) {
            if (*p != ',') return 0;
            p++;
        }
        unsigned a, b;
        int used = 0;
        // %n stores how many characters were read, which moves p to the next comma; sscanf does
        // not count it, hence 2 and not 3.
        if (sscanf(p, "%u:%u%n", &a, &b, &used) != 2) return 0;
        tmp[i] = {(int)a, (int)b};
        p += used;
    }
    memcpy(out, tmp, sizeof tmp);
    return 1;
}

int RecFmt_ReadMagic(FILE* f) {
    char magic[16] = {}, number[32] = {};
    // The widths leave a byte for the zero in each array. Reading stops right behind the number,
    // so its line end is still unread afterwards.
    if (fscanf(f, "%15s %31s", magic, number) != 2 || strcmp(magic, "ZARNREC")) return -1;
    // The number as far as its digits go, and only one an int holds:
    // "4294967297" must not wrap round to 1.
    errno = 0;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so it has to be zero
    // beforehand.
    const long long format = strtoll(number, &end, 10);
    if (end == number || errno == ERANGE || format < 0 || format > INT_MAX) return -1;
    return (int)format;
}

// Reads lines up to the empty one that ends the header and stops right behind it, where binary
// data can follow. The optional flag is set only if that empty line was there, so a file cut
// inside its header can be told apart. The result counts every non-empty line, including those
// that buf had no room for.
int RecFmt_ReadHeader(FILE* f, char* buf, size_t size, bool* complete) {
    size_t used = 0;
    int lines = 0;
    buf[0] = 0;
    if (complete) *complete = false;
    char line[641];
    for (;;) {
        size_t n = 0;
        int c;
        bool any = false;
        while ((c = fgetc(f)) != EOF) {
            any = true;
            if (c == '\n') break;
            // Characters past the 640th are read but dropped, so the next line still begins in the
            // right place.
            if (n < sizeof line - 1) line[n++] = (char)c;
        }
        while (n > 0 && line[n - 1] == '\r') n--;
        line[n] = 0;
        // Carriage returns were trimmed above, so a line holding nothing else ends the header as
        // well.
        if (any && n == 0 && c == '\n' && complete) *complete = true;
        if (!any || n == 0) break;
        lines++;
        // Counts the line end and the zero. A line that does not fit is left out whole, while a
        // shorter one after it may still be kept.
        if (used + n + 2 <= size) {
            memcpy(buf + used, line, n);
            used += n;
            buf[used++] = '\n';
            buf[used] = 0;
        }
        if (c == EOF) break;
    }
    return lines;
}

// ---- writing ----

void RecW_U8(RecWriter& w, u8 v) {
    // Without a file, nothing is written or counted.
    if (!w.f) return;
    // The flag is sticky: no writer here clears it, and the writers after a failure still run.
    if (fputc(v, w.f) == EOF) w.failed = true;
    w.bytes++;
}
void RecW_U16(RecWriter& w, u16 v) {
    RecW_U8(w, (u8)v);
    RecW_U8(w, (u8)(v >> 8));
}
void RecW_U32(RecWriter& w, u32 v) {
    // Low byte first on every machine: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; i++) RecW_U8(w, (u8)(v >> (8 * i)));
}
void RecW_U64(RecWriter& w, u64 v) {
    for (int i = 0; i < 8; i++) RecW_U8(w, (u8)(v >> (8 * i)));
}
void RecW_Bytes(RecWriter& w, const void* p, size_t n) {
    if (!w.f) return;
    // The n test lets an empty block pass without calling fwrite.
    if (n && fwrite(p, 1, n, w.f) != n) w.failed = true;
    w.bytes += (long)n;
}
void RecW_Sync(RecWriter& w, u32 polls, u32 ticks) {
    RecW_U8(w, REC_TAG_SYNC);
    // The reader compares these four letters; if they differ, it has lost its place in the stream.
    RecW_Bytes(w, "CNYS", 4);
    RecW_U32(w, polls);
    RecW_U32(w, ticks);
}
void RecW_Tick(RecWriter& w, u32 tick, u32 gameTime, u64 digest, bool hash32) {
    // The tag alone tells the reader how wide the digest is, so tag and width must change
    // together.
    RecW_U8(w, hash32 ? REC_TAG_TICK32 : REC_TAG_TICK64);
    RecW_U32(w, tick);
    RecW_U32(w, gameTime);
    if (hash32) RecW_U32(w, Digest_To32(digest));
    else RecW_U64(w, digest);
}
void RecW_WorldView(RecWriter& w, u32 tick, u64 world, u64 view) {
    RecW_U8(w, REC_TAG_WORLDVIEW);
    RecW_U32(w, tick);
    RecW_U64(w, world);
    RecW_U64(w, view);
}
void RecW_Values(RecWriter& w, u8 tag, u32 tick, const u32* values, int count) {
    RecW_U8(w, tag);
    RecW_U32(w, tick);
    // The count travels in 16 bits, so it must be between 0 and 65535 to match the values that
    // follow.
    RecW_U16(w, (u16)count);
    for (int i = 0; i < count; i++) RecW_U32(w, values[i]);
}
// Cut at kRecCommandMax, the most RecRead_Next keeps. The length goes in front, and no terminating
// zero is written.
void RecW_Command(RecWriter& w, u32 tick, const char* line) {
    size_t n = strlen(line);
    if (n > (size_t)kRecCommandMax) n = kRecCommandMax;
    RecW_U8(w, REC_TAG_COMMAND);
    RecW_U32(w, tick);
    RecW_U16(w, (u16)n);
    RecW_Bytes(w, line, n);
}
void RecW_Chunk(RecWriter& w, u8 tag, const u8* data, u32 size) {
    RecW_U8(w, tag);
    RecW_U32(w, size);
    RecW_Bytes(w, data, size);
    // The size again and four letters close the chunk. RecRead_ChunkComplete looks for them to
    // know that the data reached its end.
    RecW_U32(w, size);
    RecW_Bytes(w, "PANS", 4);
}

// ---- reading ----

namespace {

bool get8(FILE* f, u8* out) {
    // Kept as an int until tested: narrowed first, a data byte of 0xFF could not be told from EOF.
    int c = fgetc(f);
    if (c == EOF) return false;
    *out = (u8)c;
    return true;
}
bool get16(FILE* f, u16* out) {
    u8 a, b;
    if (!get8(f, &a) || !get8(f, &b)) return false;
    *out = (u16)(a | (b << 8));
    return true;
}

}  // namespace

// Builds the value by shifts, the mirror of RecW_U32, so it does not depend on the machine's byte
// order. A short read leaves the output untouched.
bool get32(FILE* f, u32* out) {
    u32 v = 0;
    for (int i = 0; i < 4; i++) {
        u8 b;
        if (!get8(f, &b)) return false;
        v |= (u32)b << (8 * i);
    }
    *out = v;
    return true;
}

bool get64(FILE* f, u64* out) {
    u64 v = 0;
    for (int i = 0; i < 8; i++) {
        u8 b;
        if (!get8(f, &b)) return false;
        v |= (u64)b << (8 * i);
    }
    *out = v;
    return true;
}

// The tag byte is itself the set of flags, and the fields present follow in the fixed order read
// here. Apart from nChanges, a field whose flag is clear keeps what the record held before, so a
// caller that reuses a record must look at the flags first.
bool RecRead_PollBody(FILE* f, u8 flags, RecRecord* r) {
    r->kind = RK_POLL;
    r->tag = flags;
    if (flags & POLL_KEYS) {
        u8 n;
        if (!get8(f, &n)) return false;
        r->nChanges = n;
        for (int i = 0; i < n; i++)
            if (!get16(f, &r->keyIdx[i]) || !get8(f, &r->keyVal[i])) return false;
    } else {
        r->nChanges = 0;
    }
    if ((flags & POLL_KEY) && !get32(f, &r->key)) return false;
    if (flags & POLL_ANALOG) {
        u16 x, y;
        u32 mx, my;
        if (!get16(f, &x) || !get16(f, &y) || !get32(f, &r->padFirst) || !get32(f, &mx) || !get32(f, &my) ||
            !get32(f, &r->click))
            return false;
        // Signed values travel as plain bits: 0xFFFF comes back as -1.
        r->rsx = (s16)x, r->rsy = (s16)y, r->mdx = (s32)mx, r->mdy = (s32)my;
    }
    if ((flags & POLL_DELTA) && !get32(f, &r->delta)) return false;
    if ((flags & POLL_SAMPLE) && !get8(f, &r->sample)) return false;
    return true;
}

// Puts the file position back before returning, so a walk through the stream can go on from where
// it was.
bool RecRead_ChunkComplete(FILE* f, long dataOffset, u32 size) {
    const long keep = ftell(f);
    bool ok = false;
    u32 again = 0;
    char tail[4];
    // Seeking past the end of a file can succeed, so it is the reads behind it that catch a chunk
    // cut short.
    if (fseek(f, dataOffset + (long)size, SEEK_SET) == 0 && get32(f, &again) && again == size &&
        fread(tail, 1, 4, f) == 4 && !memcmp(tail, "PANS", 4))
        ok = true;
    fseek(f, keep, SEEK_SET);
    return ok;
}

// RK_END means the end of the file or a record cut short. Only the offset where the record began
// tells the two apart, so the caller must note it before the call.
void RecRead_Next(FILE* f, int format, RecRecord* r) {
    r->kind = RK_END;
    u8 tag;
    if (!get8(f, &tag)) return;
    r->tag = tag;
    // The tag's range sorts the records: below 0x20 it is a poll's flags, from 0x80 up a tick, and
    // in between the other kinds.
    if (tag < 0x20) {
        // RecRead_PollBody sets RK_POLL before it reads, so a cut poll has to be turned back into
        // RK_END.
        if (!RecRead_PollBody(f, tag, r)) r->kind = RK_END;
        return;
    }
    if (tag >= 0x80) {
        r->digest32 = tag >= REC_TAG_TICK32;
        u32 d32;
        if (!get32(f, &r->tick) || !get32(f, &r->gameTime)) return;
        if (r->digest32) {
            if (!get32(f, &d32)) return;
            // A 32-bit digest fills only the low half, so it can be compared only with another one
            // reduced by Digest_To32.
            r->digest = d32;
        } else if (!get64(f, &r->digest)) {
            return;
        }
        r->kind = RK_TICK;
        return;
    }
    switch (tag) {
        case REC_TAG_DEVICE:
            if (get8(f, &r->device)) r->kind = RK_DEVICE;
            return;
        case REC_TAG_SYNC: {
            char magic[4];
            if (fread(magic, 1, 4, f) != 4) return;
            r->syncBad = memcmp(magic, "CNYS", 4) != 0;
            // Reported as a sync record with its counts unread, so that the caller can name the
            // damage.
            if (r->syncBad) {
                r->kind = RK_SYNC;
                return;
            }
            if (get32(f, &r->syncPolls) && get32(f, &r->syncTicks)) r->kind = RK_SYNC;
            return;
        }
        case REC_TAG_WORLDVIEW:
            if (get32(f, &r->tick) && get64(f, &r->world) && get64(f, &r->view)) r->kind = RK_WORLDVIEW;
            return;
        case REC_TAG_PROBE:
        case REC_TAG_TELEMETRY: {
            if (!get32(f, &r->tick)) return;
            // A probe below format 12 has no count field and holds 23 values. Telemetry carries
            // its count in every format.
            u16 count = 23;
            if ((tag == REC_TAG_TELEMETRY || format >= 12) && !get16(f, &count)) return;
            r->count = count;
            for (int i = 0; i < count; i++) {
                u32 v;
                if (!get32(f, &v)) return;
                // Values past the kept number are still read, or the next record would start in
                // the wrong place.
                if (i < kRecValuesKept) r->values[i] = v;
            }
            r->kind = tag == REC_TAG_PROBE ? RK_PROBE : RK_TELEMETRY;
            return;
        }
        case REC_TAG_COMMAND: {
            u16 len;
            if (!get32(f, &r->tick) || !get16(f, &len)) return;
            r->len = len;
            for (int i = 0; i < len; i++) {
                u8 c;
                if (!get8(f, &c)) return;
                if (i < kRecCommandMax) r->text[i] = (char)c;
            }
            r->text[len > kRecCommandMax ? kRecCommandMax : len] = 0;
            r->kind = RK_COMMAND;
            return;
        }
        case REC_TAG_START_SNAP:
        case REC_TAG_END_SNAP: {
            if (!get32(f, &r->chunkSize)) return;
            // The data is not loaded. Its offset is kept for later use and the reader skips over
            // it.
            r->chunkData = ftell(f);
            r->kind = RK_CHUNK;
            // A size of zero is refused along with one past the limit. The file then stays right
            // behind the size field, as the claimed length cannot be followed.
            r->chunkTooBig = r->chunkSize == 0 || r->chunkSize > kRecChunkMax;
            if (r->chunkTooBig) return;
            if (fseek(f, (long)r->chunkSize, SEEK_CUR) != 0) {
                r->kind = RK_END;
                return;
            }
            u32 again;
            char tail[4];
            // The tail is only stepped over here; RecRead_ChunkComplete compares it.
            if (!get32(f, &again) || fread(tail, 1, 4, f) != 4) r->kind = RK_END;
            return;
        }
        default:
            r->kind = RK_BAD;
            return;
    }
}

namespace {

void say_damage(RecScan& s, long at, const char* fmt, ...) ZARN_PRINTF(3, 4);
// Setting damageAt is what ends the scan, since its loop runs only while that is negative.
void say_damage(RecScan& s, long at, const char* fmt, ...) {
    s.damageAt = at;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s.damage, sizeof s.damage, fmt, ap);
    va_end(ap);
}

}  // namespace

// The stream must start behind any start snapshot, because one met inside it counts as damage. The
// caller's file position is restored.
RecScan RecRead_Scan(FILE* f, long streamStart, int format) {
    RecScan s;
    const long keep = ftell(f);
    fseek(f, 0, SEEK_END);
    const long end = ftell(f);
    fseek(f, streamStart, SEEK_SET);
    std::unique_ptr<RecRecord> rp(new RecRecord);
    RecRecord& r = *rp;
    // Starting at -1 makes lastTick + 1 the number of ticks so far, 0 before the first. stride is
    // the widest gap seen between two tick records.
    long polls = 0, lastTick = -1, stride = 1;
    // A marker may count ticks that have no record yet (a thinned stream):
    // the next tick record must not number fewer.
    bool pending = false;
    u32 pendingTicks = 0;
    long pendingAt = 0;
    RecKind last = RK_END, beforeLast = RK_END;
    u32 lastSyncPolls = 0;
    bool atEnd = false;
    while (s.damageAt < 0) {
        const long at = ftell(f);
        RecRead_Next(f, format, &r);
        if (r.kind == RK_END) {
            atEnd = at == end;   // elsewhere the file ends inside a record: cut
            break;
        }
        if (r.kind == RK_BAD) {
            say_damage(s, at, "byte 0x%02x opens no record", r.tag);
            break;
        }
        if (r.kind == RK_CHUNK) {
            if (r.chunkTooBig) {
                say_damage(s, at, "a snapshot claims %u bytes", r.chunkSize);
            } else if (r.tag == REC_TAG_START_SNAP) {
                say_damage(s, at, "a start snapshot stands inside the stream");
            } else if (!RecRead_ChunkComplete(f, r.chunkData, r.chunkSize)) {
                say_damage(s, at, "the end snapshot's tail is not a snapshot's");
            } else if (ftell(f) != end) {
                say_damage(s, ftell(f), "%ld byte(s) follow the end snapshot", end - ftell(f));
            } else {
                atEnd = true;
                s.endSnapshot = true;
            }
            break;
        }
        if (r.kind == RK_SYNC) {
            if (r.syncBad) {
                say_damage(s, at, "a sync marker lacks its magic");
            } else if ((long)r.syncPolls != polls) {
                say_damage(s, at, "a sync marker counts %u polls where the stream before it holds %ld", r.syncPolls,
                           polls);
            } else if ((long)r.syncTicks < lastTick + 1) {
                say_damage(s, at, "a sync marker counts %u ticks where the stream before it holds %ld", r.syncTicks,
                           lastTick + 1);
            } else if ((long)r.syncTicks > lastTick + 1) {
                // Judged when the next tick record comes. After tick 10 a marker that counts 15 is
                // waiting: tick 20 settles it, while tick 12 shows it wrong, and the damage is
                // placed at the marker.
                pending = true;
                pendingTicks = r.syncTicks;
                pendingAt = at;
            }
            lastSyncPolls = r.syncPolls;
        } else if (r.kind == RK_TICK) {
            if ((long)r.tick <= lastTick) {
                say_damage(s, at, "a tick record numbers tick %u after tick %ld", r.tick, lastTick);
            } else if (pending && r.tick < pendingTicks) {
                say_damage(s, pendingAt, "a sync marker counts %u ticks where the stream holds %u by its next tick",
                           pendingTicks, r.tick);
            }
            // Allows for thinned streams. With ticks 0, 10 and 20 the stride is 10, so a last
            // marker may count up to 30 ticks; 31 would be damage.
            if (lastTick >= 0 && (long)r.tick - lastTick > stride) stride = (long)r.tick - lastTick;
            lastTick = r.tick;
            pending = false;
        } else if (r.kind == RK_POLL) {
            polls++;
            for (int i = 0; i < r.nChanges && s.damageAt < 0; i++)
                if (r.keyIdx[i] >= kRecKeyBytes)
                    say_damage(s, at, "a poll record changes key %u, past the key table's 0..%d", r.keyIdx[i],
                               kRecKeyBytes - 1);
            if (s.damageAt < 0 && (r.tag & POLL_SAMPLE) && r.sample > 31)
                say_damage(s, at, "a poll record's menu sample %u is past 31", r.sample);
        }
        // The test for a closing marker needs the last two kinds. A snapshot leaves the loop
        // before this point, so they are the records in front of it.
        beforeLast = last;
        last = r.kind;
    }
    // The last marker counts the ticks the session ran, no more than a
    // thinned stream's step past its last tick record.
    if (s.damageAt < 0 && pending && (long)pendingTicks - (lastTick + 1) >= stride)
        say_damage(s, pendingAt, "a sync marker counts %u ticks where the stream holds %ld", pendingTicks, lastTick + 1);
    fseek(f, keep, SEEK_SET);
    // Closed means no damage, and an end that falls exactly on a record boundary or behind a
    // complete end snapshot.
    s.closed = s.damageAt < 0 && atEnd;
    s.endSnapshot = s.endSnapshot && s.closed;
    // A marker right after a poll record on a 64th poll is the regular one:
    // a closing marker would follow it.
    s.closingMarker = s.closed && last == RK_SYNC && (lastSyncPolls % kRecSyncEvery != 0 || beforeLast != RK_POLL);
    return s;
}
