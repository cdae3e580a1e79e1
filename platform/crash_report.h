#pragma once
// Crash report layout: the "CRASH " lines, built by hand into one 512-byte line
// at a time and handed to a write function. Everything here is safe inside a
// fault-signal handler: no heap, no locks, no stdio, no formatted output.
//
// Block, in order:
//   CRASH ==== fatal signal ====
//   CRASH signal <n> <NAME>[ addr=0x.. [access=read|write|execute]] thread=main|other tid=<n>
//   CRASH build <version> <commit> Linux x86_64
//   CRASH reg pc=0x.. fp=0x.. sp=0x..
//   [CRASH state name=v[,v..] name=v ...]       (new line once past 416 characters)
//   [CRASH module <program> base=0x.. id=<build-id>|none]
//   CRASH frame 00 <module>+0x<offset> | 0x<address>   (00..31 as found, the rest from a ring of 16)
//   [CRASH frames skipped <n>]
//   CRASH module <name> base=0x.. id=..          (each other module a frame named)
//   CRASH chain <road>
//   CRASH ==== end ====
#include <elf.h>
#include "platform/types.h"

// One line under construction: at most 511 characters; appends past that are dropped.
struct CrashLine {
    char text[512];
    u32 len;
};

void CrashLine_Begin(CrashLine* line, const char* prefix);
void CrashLine_Str(CrashLine* line, const char* text);
void CrashLine_Hex(CrashLine* line, u64 value);  // "0x" + lowercase digits, no leading zeros
void CrashLine_Dec(CrashLine* line, s64 value);  // '-' for negatives, then the digits
void CrashLine_UDec(CrashLine* line, u64 value);
void CrashLine_Bytes(CrashLine* line, const u8* bytes, u32 count);  // two hex digits per byte

// A registered state variable. `name` is not copied. Sizes 1, 2, 4; anything else reads 8 bytes.
// `continues` is set when the name equals the previous entry's name: such values print
// comma-separated under the previous group's name.
struct CrashStateVar {
    const char* name;
    const void* value;
    u8 size;
    u8 isSigned;
    u8 continues;
};
enum { CRASH_MAX_STATE = 32 };

// Appends one entry to `table` (capacity CRASH_MAX_STATE); ignored when full.
void CrashState_Add(CrashStateVar* table, u32* count, const char* name, const void* value, u8 size,
                    u8 isSigned);

// One loaded image. `base` is the load bias (frame offsets are addresses in the file's own
// numbering), [`start`, `end`) the address range its segments occupy, `id` the build-id.
struct CrashModule {
    u64 base;
    u64 start;
    u64 end;
    char name[64];
    u8 id[32];
    u8 idLen;
};

enum { CRASH_MAX_MODULES = 2048, CRASH_FRAMES_LIVE = 32, CRASH_FRAME_RING = 16 };

typedef void (*CrashWriteFn)(void* user, const char* bytes, u32 len);

// Everything one report writes through: the output, the module table (lives for the
// process) and the per-report marks and frame ring.
struct CrashReport {
    CrashWriteFn write;
    void* user;
    CrashModule modules[CRASH_MAX_MODULES];
    u8 used[CRASH_MAX_MODULES];
    u32 moduleCount;
    u32 frameCount;
    u64 frameTail[CRASH_FRAME_RING];
};

// Adds a newline and hands the line to the report's write function.
void CrashLine_Write(CrashReport* r, CrashLine* line);

// Fills a module record from an image's program headers as mapped in memory (`bias` is the
// load bias). Needs at least one loadable segment; the build-id comes from its notes. Only
// the part of `path` after the last '/' or '\' is kept, at most 63 characters.
bool CrashModule_FromImage(CrashModule* out, u64 bias, const Elf64_Phdr* phdrs, u32 phnum,
                           const char* path);
// Finds the GNU build-id in a block of ELF notes; copies at most 32 bytes. Returns its length, 0 if none.
u32 CrashModule_BuildId(const u8* notes, u64 size, u8* out);

bool CrashReport_AddModule(CrashReport* r, const CrashModule* m);  // false when the table is full
int CrashReport_FindModule(const CrashReport* r, u64 addr);        // first record holding addr, or -1

// Names of the reported signals ("?" for others).
const char* Crash_SignalName(int signo);

enum CrashAccess { CRASH_ACCESS_NONE = -1, CRASH_ACCESS_READ = 0, CRASH_ACCESS_WRITE = 1, CRASH_ACCESS_EXECUTE = 2 };

// The report's lines, in order.
void CrashBlock_Begin(CrashReport* r);  // header line; clears the used marks and the frame count
void CrashBlock_Signal(CrashReport* r, int signo, bool hasAddr, u64 addr, int access, bool mainThread,
                       u32 tid);
void CrashBlock_Build(CrashReport* r, const char* version, const char* commit);
void CrashBlock_Regs(CrashReport* r, u64 pc, u64 fp, u64 sp);
void CrashBlock_State(CrashReport* r, const CrashStateVar* vars, u32 count);  // nothing when count is 0
int CrashBlock_EngineModule(CrashReport* r, u64 ownCode);  // module line of the program; its index or -1
void CrashBlock_Frame(CrashReport* r, u64 addr);  // frames 0..31 written at once, later ones kept
void CrashBlock_EndFrames(CrashReport* r);        // the kept late frames, with a skipped count past 48
void CrashBlock_Modules(CrashReport* r, int engineModule);  // every module a frame named, but the engine
void CrashBlock_Text(CrashReport* r, const char* text);     // one fixed line
void CrashBlock_Chain(CrashReport* r, const char* chain);
void CrashBlock_End(CrashReport* r);

// The text of the build line's last word: this system and processor.
extern const char* const kCrashPlatformText;
