#pragma once
// Recording files: the text header, snapshot chunks and the binary record
// stream. Writers count every byte they put; the reader never reads past the
// file and reports a cut record as the end of the stream.
#include <cstdio>
#include "platform/input.h"
#include "platform/types.h"

constexpr int kRecFormat = 17;
constexpr int kRecFormatOldest = 9;
constexpr int kRecHeaderSize = 4096;
constexpr int kRecBindingsLine = 512;
constexpr u32 kRecChunkMax = 16u * 1024u * 1024u;
constexpr int kRecCommandMax = 95;
constexpr int kRecKeyBytes = 384;
constexpr u32 kRecSyncEvery = 64;
// Values of a probe or telemetry record a reader keeps; a record may state
// more (its count is 16 bits), which are read over and dropped.
constexpr int kRecValuesKept = 1700;

enum : u8 {
    REC_TAG_DEVICE = 'R',
    REC_TAG_SYNC = 0x60,
    REC_TAG_TICK64 = 0x80,
    REC_TAG_TICK32 = 0xC0,
    REC_TAG_WORLDVIEW = 'S',
    REC_TAG_PROBE = 'P',
    REC_TAG_TELEMETRY = 'Q',
    REC_TAG_COMMAND = '@',
    REC_TAG_START_SNAP = 'p',
    REC_TAG_END_SNAP = 'q',
};

enum : u8 { POLL_KEYS = 1, POLL_KEY = 2, POLL_ANALOG = 4, POLL_DELTA = 8, POLL_SAMPLE = 16 };

// Values of the header that come from the recorder rather than the game.
struct RecHeaderContext {
    int snapInline;            // the start snapshot travels as a 'p' chunk
    const char* snapshot;      // staged snapshot path, "-" or empty when none
    int reloaded;
    u32 reloadClock;
    int verbose;
};

// The settings tables a recording carries, in header order.
struct T_SETTING;
extern const T_SETTING* (*const kRecordedTables[6])(int*);

// Mode, settings and state lines into buf (kRecHeaderSize bytes); 1 when all fitted.
int write_mode_lines(char* buf, const RecHeaderContext& ctx);
// prefix + "%u:%u" pairs + "\n" into buf (size bytes); 1 when the whole line fitted.
int RecFmt_WriteBindings(char* buf, size_t size, const T_DEF_KEY* bindings, int count, const char* prefix);
// Reads kActionCount pairs after prefix in header text; 1 when all parsed.
int RecFmt_ParseBindings(const char* header, const char* prefix, T_DEF_KEY* out);
// The value text of "key=" (prefix with "=") on a whole line of header, or null.
const char* RecFmt_Find(const char* header, const char* keyEq);
// Copies the value of "key=" up to the end of its line; false when absent.
bool RecFmt_Value(const char* header, const char* keyEq, char* out, size_t size);
bool RecFmt_Long(const char* header, const char* keyEq, long* out);
// The edition name written for distribMaster.
const char* RecFmt_MasterName(int master);

// Magic line check of an open file: the format number, -1 not a recording.
int RecFmt_ReadMagic(FILE* f);
// Reads the header lines (magic included) into buf, "\n"-joined; leaves the
// file at the stream start. Returns the number of lines read.
// complete (when given) tells whether the empty line that ends a header came:
// a file cut inside its header has none.
int RecFmt_ReadHeader(FILE* f, char* buf, size_t size, bool* complete = nullptr);

// ---- writing ----
struct RecWriter {
    FILE* f = nullptr;
    long bytes = 0;
    bool failed = false;
};
void RecW_U8(RecWriter& w, u8 v);
void RecW_U16(RecWriter& w, u16 v);
void RecW_U32(RecWriter& w, u32 v);
void RecW_U64(RecWriter& w, u64 v);
void RecW_Bytes(RecWriter& w, const void* p, size_t n);
void RecW_Sync(RecWriter& w, u32 polls, u32 ticks);
void RecW_Tick(RecWriter& w, u32 tick, u32 gameTime, u64 digest, bool hash32);
void RecW_WorldView(RecWriter& w, u32 tick, u64 world, u64 view);
void RecW_Values(RecWriter& w, u8 tag, u32 tick, const u32* values, int count);
// Line cut to kRecCommandMax bytes.
void RecW_Command(RecWriter& w, u32 tick, const char* line);
// tag, size, data, size, "PANS".
void RecW_Chunk(RecWriter& w, u8 tag, const u8* data, u32 size);

// ---- reading ----
bool get32(FILE* f, u32* out);
bool get64(FILE* f, u64* out);

enum RecKind : int {
    RK_END = 0,        // end of file, or a record cut short
    RK_POLL,
    RK_DEVICE,
    RK_SYNC,
    RK_TICK,
    RK_WORLDVIEW,
    RK_PROBE,
    RK_TELEMETRY,
    RK_COMMAND,
    RK_CHUNK,
    RK_BAD,            // a byte that opens no record
};

struct RecRecord {
    RecKind kind = RK_END;
    u8 tag = 0;
    // poll: parts present by flags (tag)
    int nChanges = 0;
    u16 keyIdx[255] = {};
    u8 keyVal[255] = {};
    u32 key = 0;
    s16 rsx = 0, rsy = 0;
    u32 padFirst = 0;
    s32 mdx = 0, mdy = 0;
    u32 click = 0, delta = 0;
    u8 sample = 0;
    // device
    u8 device = 0;
    // sync
    u32 syncPolls = 0, syncTicks = 0;
    bool syncBad = false;       // the magic after the tag was wrong
    // tick, world/view, probe, telemetry, command
    u32 tick = 0, gameTime = 0;
    u64 digest = 0;
    bool digest32 = false;
    u64 world = 0, view = 0;
    int count = 0;              // values in the record
    u32 values[kRecValuesKept] = {};   // the first kRecValuesKept of them
    int len = 0;                // the command's stored length (text keeps its first kRecCommandMax bytes)
    char text[kRecCommandMax + 1] = {};
    // chunk
    u32 chunkSize = 0;
    long chunkData = 0;         // file offset of the data
    bool chunkTooBig = false;
};

// Reads the record at the file position; format decides the layout of old records.
// A chunk over kRecChunkMax is reported with chunkTooBig and not skipped.
void RecRead_Next(FILE* f, int format, RecRecord* r);
// Reads a poll record whose flags byte was already read.
bool RecRead_PollBody(FILE* f, u8 flags, RecRecord* r);
// Checks a whole chunk at data offset: the data fits the file, size again and "PANS" follow.
bool RecRead_ChunkComplete(FILE* f, long dataOffset, u32 size);

// What a walk over a whole stream finds. A stream is damaged where its bytes
// are not what the recorder writes: a byte that opens no record, a marker
// whose counts are not those of the records before it, a tick number that
// does not grow, a poll of a key past the key table or a menu sample past
// 31, a snapshot inside the stream, bytes after the end snapshot. A file that
// ends inside a record is cut, not damaged; one that ends at a record's end
// with no end snapshot may have been cut there, which nothing in it tells.
struct RecScan {
    bool closed = false;         // undamaged, it reads as whole records to its end (the end snapshot's, if any)
    bool endSnapshot = false;    // a whole end snapshot ends it
    bool closingMarker = false;  // its last record is a marker no 64th poll brought on, as older builds closed with
    long damageAt = -1;          // file offset of the first damaged record, -1 none
    char damage[192] = {};       // what is wrong there
};
RecScan RecRead_Scan(FILE* f, long streamStart, int format);
