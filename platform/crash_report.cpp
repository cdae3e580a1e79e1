// Crash report lines. Runs inside fault-signal handlers: only plain loops over static
// or caller-owned memory, nothing that allocates, locks or buffers.
#include "platform/crash_report.h"
#include <csignal>

#if defined(__x86_64__)
const char* const kCrashPlatformText = "Linux x86_64";
#elif defined(__aarch64__)
const char* const kCrashPlatformText = "Linux aarch64";
#else
const char* const kCrashPlatformText = "Linux";
#endif

static const char kHexDigits[] = "0123456789abcdef";

// The terminator is written only here. Later appends do not renew it, so len alone tells where the
// text ends.
void CrashLine_Begin(CrashLine* line, const char* prefix) {
    line->len = 0;
    line->text[0] = 0;
    CrashLine_Str(line, prefix);
}

// Stops one byte short of the buffer, which keeps room for the newline of CrashLine_Write.
// Characters beyond that are dropped silently.
static void line_char(CrashLine* line, char c) {
    if (line->len < sizeof line->text - 1) line->text[line->len++] = c;
}

void CrashLine_Str(CrashLine* line, const char* text) {
    if (!text) return;
    while (*text && line->len < sizeof line->text - 1) line->text[line->len++] = *text++;
}

// Digits are produced lowest first and written out in reverse: 0x1f yields 'f', '1' and prints
// "0x1f". The do-while makes zero print as "0x0", and 16 digits cover every u64.
void CrashLine_Hex(CrashLine* line, u64 value) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = kHexDigits[value & 15];
        value >>= 4;
    } while (value);
    line_char(line, '0');
    line_char(line, 'x');
    while (n) line_char(line, digits[--n]);
}

void CrashLine_UDec(CrashLine* line, u64 value) {
    // The largest u64, 18446744073709551615, has exactly 20 digits.
    char digits[20];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) line_char(line, digits[--n]);
}

void CrashLine_Dec(CrashLine* line, s64 value) {
    if (value < 0) {
        line_char(line, '-');
        // Negate in unsigned arithmetic so the most negative value has a magnitude too.
        CrashLine_UDec(line, 0 - (u64)value);
    } else {
        CrashLine_UDec(line, (u64)value);
    }
}

// Two digits per byte with leading zeros kept and no 0x: the bytes 0a ff print as "0aff".
void CrashLine_Bytes(CrashLine* line, const u8* bytes, u32 count) {
    for (u32 i = 0; i < count; i++) {
        line_char(line, kHexDigits[bytes[i] >> 4]);
        line_char(line, kHexDigits[bytes[i] & 15]);
    }
}

void CrashLine_Write(CrashReport* r, CrashLine* line) {
    // Uses the byte the appenders leave free, so even a full line ends in a newline. len itself is
    // not changed.
    line->text[line->len] = '\n';
    if (r->write) r->write(r->user, line->text, line->len + 1);
}

static bool same_text(const char* a, const char* b) {
    if (!a || !b) return a == b;
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}

// Entries past the table's end are ignored. Only the pointers are stored, so name and value must
// stay valid until a report reads them.
void CrashState_Add(CrashStateVar* table, u32* count, const char* name, const void* value, u8 size,
                    u8 isSigned) {
    if (*count >= CRASH_MAX_STATE) return;
    CrashStateVar* v = &table[*count];
    v->name = name;
    v->value = value;
    v->size = size;
    v->isSigned = isSigned;
    // Compares with the entry just before, so the members of a group must be registered one after
    // another. The first entry never continues anything.
    v->continues = *count > 0 && same_text(table[*count - 1].name, name);
    ++*count;
}

// ---- modules --------------------------------------------------------------------------

u32 CrashModule_BuildId(const u8* notes, u64 size, u8* out) {
    u64 pos = 0;
    while (pos + sizeof(Elf64_Nhdr) <= size) {
        Elf64_Nhdr h;
        const u8* p = notes + pos;
        // Assembled byte by byte as little-endian, so the notes need no particular alignment.
        h.n_namesz = (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
        h.n_descsz = (u32)p[4] | (u32)p[5] << 8 | (u32)p[6] << 16 | (u32)p[7] << 24;
        h.n_type = (u32)p[8] | (u32)p[9] << 8 | (u32)p[10] << 16 | (u32)p[11] << 24;
        u64 nameAt = pos + sizeof(Elf64_Nhdr);
        // Name and descriptor are each padded to 4 bytes. For a note at 0 with a 4-byte name and a
        // 20-byte id, the name is at 12, the id at 16 and the next note at 36.
        u64 descAt = nameAt + (((u64)h.n_namesz + 3) & ~(u64)3);
        u64 next = descAt + (((u64)h.n_descsz + 3) & ~(u64)3);
        // The sums are 64-bit, so huge 32-bit sizes cannot wrap past this check. It also covers
        // the name bytes read below, which lie before descAt.
        if (descAt + h.n_descsz > size) return 0;
        if (h.n_type == NT_GNU_BUILD_ID && h.n_namesz == 4 && notes[nameAt] == 'G' &&
            notes[nameAt + 1] == 'N' && notes[nameAt + 2] == 'U' && notes[nameAt + 3] == 0) {
            // Longer ids are cut to 32 bytes; out must have room for that many.
            u32 n = h.n_descsz < 32 ? h.n_descsz : 32;
            for (u32 i = 0; i < n; i++) out[i] = notes[descAt + i];
            return n;
        }
        pos = next;
    }
    return 0;
}

bool CrashModule_FromImage(CrashModule* out, u64 bias, const Elf64_Phdr* phdrs, u32 phnum,
                           const char* path) {
    // Cleared by a plain loop, in keeping with the rule above. The id search below relies on idLen
    // starting at 0.
    u8* raw = (u8*)out;
    for (u32 i = 0; i < sizeof *out; i++) raw[i] = 0;
    u64 lo = ~(u64)0, hi = 0;
    for (u32 i = 0; i < phnum; i++) {
        if (phdrs[i].p_type != PT_LOAD) continue;
        if (phdrs[i].p_vaddr < lo) lo = phdrs[i].p_vaddr;
        if (phdrs[i].p_vaddr + phdrs[i].p_memsz > hi) hi = phdrs[i].p_vaddr + phdrs[i].p_memsz;
    }
    // Also catches an image with no PT_LOAD segment, where lo and hi keep their starting values.
    if (hi <= lo) return false;
    // The load bias, not the lowest mapped address: subtracting it from a pc gives the address as
    // the ELF file states it.
    out->base = bias;
    out->start = bias + lo;
    out->end = bias + hi;
    // Stops at the first note segment that yields an id. The notes are read from memory at their
    // loaded address, so the image must be mapped.
    for (u32 i = 0; i < phnum && !out->idLen; i++)
        if (phdrs[i].p_type == PT_NOTE)
            out->idLen = (u8)CrashModule_BuildId((const u8*)(uintptr_t)(bias + phdrs[i].p_vaddr),
                                                 phdrs[i].p_filesz, out->id);
    const char* name = path ? path : "";
    // Keeps what follows the last separator: "/usr/lib/libc.so.6" becomes "libc.so.6".
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    u32 n = 0;
    while (name[n] && n < sizeof out->name - 1) out->name[n] = name[n], n++;
    out->name[n] = 0;
    return true;
}

bool CrashReport_AddModule(CrashReport* r, const CrashModule* m) {
    if (r->moduleCount >= CRASH_MAX_MODULES) return false;
    r->modules[r->moduleCount++] = *m;
    return true;
}

// The end is exclusive, so an address equal to one module's end can still match a neighbour that
// starts there.
int CrashReport_FindModule(const CrashReport* r, u64 addr) {
    for (u32 i = 0; i < r->moduleCount; i++)
        if (addr >= r->modules[i].start && addr < r->modules[i].end) return (int)i;
    return -1;
}

// ---- the block --------------------------------------------------------------------------

const char* Crash_SignalName(int signo) {
    switch (signo) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

void CrashBlock_Text(CrashReport* r, const char* text) {
    CrashLine line;
    CrashLine_Begin(&line, text);
    CrashLine_Write(r, &line);
}

void CrashBlock_Begin(CrashReport* r) {
    // Only the per-report marks are reset; the module table stays, since it is filled before any
    // crash.
    for (u32 i = 0; i < CRASH_MAX_MODULES; i++) r->used[i] = 0;
    r->frameCount = 0;
    CrashBlock_Text(r, "CRASH ==== fatal signal ====");
}

void CrashBlock_Signal(CrashReport* r, int signo, bool hasAddr, u64 addr, int access, bool mainThread,
                       u32 tid) {
    CrashLine line;
    CrashLine_Begin(&line, "CRASH signal ");
    CrashLine_Dec(&line, signo);
    CrashLine_Str(&line, " ");
    CrashLine_Str(&line, Crash_SignalName(signo));
    if (hasAddr) {
        CrashLine_Str(&line, " addr=");
        CrashLine_Hex(&line, addr);
        if (access != CRASH_ACCESS_NONE) {
            CrashLine_Str(&line, " access=");
            CrashLine_Str(&line, access == CRASH_ACCESS_READ    ? "read"
                                 : access == CRASH_ACCESS_WRITE ? "write"
                                                                : "execute");
        }
    }
    CrashLine_Str(&line, mainThread ? " thread=main tid=" : " thread=other tid=");
    CrashLine_UDec(&line, tid);
    CrashLine_Write(r, &line);
}

void CrashBlock_Build(CrashReport* r, const char* version, const char* commit) {
    CrashLine line;
    CrashLine_Begin(&line, "CRASH build ");
    CrashLine_Str(&line, version);
    CrashLine_Str(&line, " ");
    CrashLine_Str(&line, commit);
    CrashLine_Str(&line, " ");
    CrashLine_Str(&line, kCrashPlatformText);
    CrashLine_Write(r, &line);
}

void CrashBlock_Regs(CrashReport* r, u64 pc, u64 fp, u64 sp) {
    CrashLine line;
    CrashLine_Begin(&line, "CRASH reg pc=");
    CrashLine_Hex(&line, pc);
    CrashLine_Str(&line, " fp=");
    CrashLine_Hex(&line, fp);
    CrashLine_Str(&line, " sp=");
    CrashLine_Hex(&line, sp);
    CrashLine_Write(r, &line);
}

// Values are read when the report is written, through volatile pointers. Unsigned 8-byte values
// print in hex, all other kinds in decimal.
static void state_value(CrashLine* line, const CrashStateVar* v) {
    switch (v->size) {
    case 1:
        if (v->isSigned) CrashLine_Dec(line, *(const volatile s8*)v->value);
        else CrashLine_UDec(line, *(const volatile u8*)v->value);
        break;
    case 2:
        if (v->isSigned) CrashLine_Dec(line, *(const volatile s16*)v->value);
        else CrashLine_UDec(line, *(const volatile u16*)v->value);
        break;
    case 4:
        if (v->isSigned) CrashLine_Dec(line, *(const volatile s32*)v->value);
        else CrashLine_UDec(line, *(const volatile u32*)v->value);
        break;
    default:
        if (v->isSigned) CrashLine_Dec(line, *(const volatile s64*)v->value);
        else CrashLine_Hex(line, *(const volatile u64*)v->value);
        break;
    }
}

void CrashBlock_State(CrashReport* r, const CrashStateVar* vars, u32 count) {
    if (!count) return;
    CrashLine line;
    // No trailing space here, because the first group adds its own. The restarted line below
    // carries the space in its prefix instead.
    CrashLine_Begin(&line, "CRASH state");
    for (u32 i = 0; i < count; i++) {
        const CrashStateVar* v = &vars[i];
        if (!v->continues) {
            // A group starts a new line only once the current one is long; a group
            // itself is never split.
            if (line.len > 416) {
                CrashLine_Write(r, &line);
                CrashLine_Begin(&line, "CRASH state ");
            } else {
                CrashLine_Str(&line, " ");
            }
            CrashLine_Str(&line, v->name);
            CrashLine_Str(&line, "=");
        } else {
            CrashLine_Str(&line, ",");
        }
        state_value(&line, v);
    }
    CrashLine_Write(r, &line);
}

static void module_line(CrashReport* r, const CrashModule* m) {
    CrashLine line;
    CrashLine_Begin(&line, "CRASH module ");
    CrashLine_Str(&line, m->name[0] ? m->name : "?");
    CrashLine_Str(&line, " base=");
    CrashLine_Hex(&line, m->base);
    CrashLine_Str(&line, " id=");
    if (m->idLen) CrashLine_Bytes(&line, m->id, m->idLen);
    else CrashLine_Str(&line, "none");
    CrashLine_Write(r, &line);
}

// Writes the engine's module line ahead of the frames. The returned index lets CrashBlock_Modules
// leave it out later; with -1 nothing is left out.
int CrashBlock_EngineModule(CrashReport* r, u64 ownCode) {
    int i = CrashReport_FindModule(r, ownCode);
    if (i < 0) return -1;
    r->used[i] = 1;
    module_line(r, &r->modules[i]);
    return i;
}

static void frame_line(CrashReport* r, u32 number, u64 addr) {
    CrashLine line;
    CrashLine_Begin(&line, "CRASH frame ");
    if (number < 10) CrashLine_Str(&line, "0");
    CrashLine_UDec(&line, number);
    CrashLine_Str(&line, " ");
    int m = CrashReport_FindModule(r, addr);
    if (m >= 0) {
        // Marks the module so that CrashBlock_Modules lists it with its base and id.
        r->used[m] = 1;
        CrashLine_Str(&line, r->modules[m].name);
        CrashLine_Str(&line, "+");
        // With base 0x5000, address 0x5123 prints as the name followed by "+0x123".
        CrashLine_Hex(&line, addr - r->modules[m].base);
    } else {
        CrashLine_Hex(&line, addr);
    }
    CrashLine_Write(r, &line);
}

// The first frames are written at once, so they are in the log even if the walk faults later.
// Further ones go into a ring that overwrites its oldest entry, which bounds the memory for a
// runaway recursion.
void CrashBlock_Frame(CrashReport* r, u64 addr) {
    if (r->frameCount < CRASH_FRAMES_LIVE) frame_line(r, r->frameCount, addr);
    else r->frameTail[r->frameCount % CRASH_FRAME_RING] = addr;
    r->frameCount++;
}

void CrashBlock_EndFrames(CrashReport* r) {
    u32 n = r->frameCount;
    if (n <= CRASH_FRAMES_LIVE) return;
    // If the live count were 4 and the ring 3, ten frames would print 0 to 3 live, report 3
    // skipped, then print 7 to 9.
    u32 first = CRASH_FRAMES_LIVE;
    if (n > CRASH_FRAMES_LIVE + CRASH_FRAME_RING) {
        CrashLine line;
        CrashLine_Begin(&line, "CRASH frames skipped ");
        CrashLine_UDec(&line, n - (CRASH_FRAMES_LIVE + CRASH_FRAME_RING));
        CrashLine_Write(r, &line);
        first = n - CRASH_FRAME_RING;
    }
    // Slots are chosen by absolute frame number, so the same modulo finds each frame again and the
    // printed numbers stay true after a skip.
    for (u32 k = first; k < n; k++) frame_line(r, k, r->frameTail[k % CRASH_FRAME_RING]);
}

// Must run after CrashBlock_EndFrames, since printing the ring's frames can mark further modules
// as used.
void CrashBlock_Modules(CrashReport* r, int engineModule) {
    for (u32 i = 0; i < r->moduleCount; i++)
        if (r->used[i] && (int)i != engineModule) module_line(r, &r->modules[i]);
}

void CrashBlock_Chain(CrashReport* r, const char* chain) {
    CrashLine line;
    CrashLine_Begin(&line, "CRASH chain ");
    CrashLine_Str(&line, chain);
    CrashLine_Write(r, &line);
}

// A report without this line was cut short, for instance by a fault inside the report itself.
void CrashBlock_End(CrashReport* r) { CrashBlock_Text(r, "CRASH ==== end ===="); }
