// Crash handler on Linux: fault signals on a per-thread signal stack, one report per
// process, a stack walk that survives faults of its own, then death by the original signal.
//
// Everything reachable from the signal handler is async-signal-safe: static tables, one
// line buffer on the stack, write(2), clock_gettime, nanosleep, sigaction, raise. The
// unwinder and _dl_find_object are warmed up at install so that neither initialises
// anything (or binds a symbol) at fault time.
#include "platform/crash.h"
#include "platform/crash_report.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#if !defined(__x86_64__)
#error "the crash handler reads x86-64 registers from the signal context"
#endif

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const size_t kReserveBytes = 32768;   // signal stack of each prepared thread
const u32 kWaitReportMs = 5000;       // other faulting threads wait this long for the report
const u32 kWaitGuardMs = 1000;        // the report's walk waits this long for the walk guard
const u32 kMaxFrames = 0x100000;

enum { GUARD_FAULTED = 1, GUARD_NOT_RUN = 4 };

struct WalkContext {
    u64 pc, sp, fp;
};

bool s_installed;
int s_log = -1;
char s_version[64] = "unknown";
char s_commit[64] = "unknown";
u32 s_mainThread;
pthread_key_t s_prepareSlot;
bool s_haveSlot;
size_t s_reserveSize;

std::atomic<u32> s_reporter{0};
std::atomic<u32> s_reportDone{0};
std::atomic<u32> s_walkOwner{0};
std::atomic<u32> s_walking{0};
std::atomic<u32> s_walkFaulted{0};
WalkContext s_walkContext;
sigjmp_buf s_resume;

CrashStateVar s_state[CRASH_MAX_STATE];
u32 s_stateCount;
CrashReport s_report;

struct WalkState {
    u64 prevSp;
    u32 frames;
    bool started;
};
WalkState s_walk;

// Bounds of the thread's own stack, recorded when it is prepared (0 = unknown).
thread_local u64 t_stackLo __attribute__((tls_model("initial-exec")));
thread_local u64 t_stackHi __attribute__((tls_model("initial-exec")));

u32 current_tid() { return (u32)gettid(); }

u64 now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000;
}

void sleep_1ms() {
    timespec ts = {0, 1000000};
    nanosleep(&ts, nullptr);
}

void copy_text(char* dst, const char* src) {
    u32 n = 0;
    if (src)
        while (src[n] && n < 63) dst[n] = src[n], n++;
    dst[n] = 0;
}

void sys_write(void*, const char* bytes, u32 len) {
    int fd = s_log >= 0 ? s_log : STDERR_FILENO;
    while (len) {
        ssize_t n = write(fd, bytes, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        len -= (u32)n;
    }
}

// ---- modules --------------------------------------------------------------------------

int add_loaded_image(dl_phdr_info* info, size_t, void* data) {
    const char* path = info->dlpi_name;
    // The program itself comes first and has no name here.
    if ((!path || !path[0]) && !s_report.moduleCount) path = (const char*)data;
    CrashModule m;
    if (CrashModule_FromImage(&m, info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum, path))
        CrashReport_AddModule(&s_report, &m);
    return 0;
}

// A frame in code loaded after install: record its image now (under the walk guard, so an
// unreadable header only ends the walk).
void add_image_at(u64 pc) {
    if (CrashReport_FindModule(&s_report, pc) >= 0) return;
    dl_find_object found;
    if (_dl_find_object((void*)(uintptr_t)pc, &found) != 0 || !found.dlfo_link_map) return;
    const Elf64_Ehdr* eh = (const Elf64_Ehdr*)found.dlfo_map_start;
    if (eh->e_ident[EI_MAG0] != ELFMAG0 || eh->e_ident[EI_MAG1] != ELFMAG1 ||
        eh->e_ident[EI_MAG2] != ELFMAG2 || eh->e_ident[EI_MAG3] != ELFMAG3 ||
        eh->e_ident[EI_CLASS] != ELFCLASS64 || eh->e_phentsize != sizeof(Elf64_Phdr))
        return;
    const Elf64_Phdr* ph = (const Elf64_Phdr*)((const u8*)eh + eh->e_phoff);
    CrashModule m;
    if (CrashModule_FromImage(&m, found.dlfo_link_map->l_addr, ph, eh->e_phnum,
                              found.dlfo_link_map->l_name))
        CrashReport_AddModule(&s_report, &m);
}

// ---- guarded stack walk ---------------------------------------------------------------

// Runs fn with ctx in s_walkContext. A SIGSEGV or SIGBUS inside fn on this thread jumps
// back here (see on_fault) and the result carries GUARD_FAULTED.
u32 run_guarded(const WalkContext& ctx, void (*fn)(), bool waitForGuard) {
    const u32 self = current_tid();
    u32 expected = 0;
    if (!s_walkOwner.compare_exchange_strong(expected, self)) {
        if (!waitForGuard || expected == self) return GUARD_NOT_RUN;
        const u64 t0 = now_ms();
        for (;;) {
            sleep_1ms();
            expected = 0;
            if (s_walkOwner.compare_exchange_strong(expected, self)) break;
            if (now_ms() - t0 >= kWaitGuardMs) return GUARD_NOT_RUN;
        }
    }
    s_walkContext = ctx;
    s_walkFaulted.store(0);
    if (sigsetjmp(s_resume, 1) == 0) {
        s_walking.store(1);
        fn();
        s_walking.store(0);
    }
    const u32 result = s_walkFaulted.load() ? GUARD_FAULTED : 0;
    s_walkOwner.exchange(0);
    return result;
}

// Called for every frame from the handler's own down to the outermost. Frames above the
// interrupted one (the handler and the signal trampoline) are skipped: the walk starts at
// the frame whose address is the context's pc. Each later frame's stack pointer must grow
// and stay inside the thread's stack.
_Unwind_Reason_Code walk_frame(_Unwind_Context* uc, void*) {
    int beforeInsn = 0;
    const u64 pc = _Unwind_GetIPInfo(uc, &beforeInsn);
    WalkState& w = s_walk;
    if (!w.started) {
        if (pc != s_walkContext.pc) return _URC_NO_REASON;
        w.started = true;
        w.prevSp = s_walkContext.sp;
        add_image_at(pc);
        CrashBlock_Frame(&s_report, pc);
        w.frames = 1;
        return _URC_NO_REASON;
    }
    if (pc == 0) return _URC_END_OF_STACK;
    const u64 sp = _Unwind_GetCFA(uc);
    if (sp <= w.prevSp) return _URC_END_OF_STACK;
    if (t_stackHi && (sp < t_stackLo || sp > t_stackHi)) return _URC_END_OF_STACK;
    w.prevSp = sp;
    add_image_at(pc);
    CrashBlock_Frame(&s_report, pc);
    if (++w.frames >= kMaxFrames) return _URC_END_OF_STACK;
    return _URC_NO_REASON;
}

void walk_unwind() {
    s_walk = WalkState{};
    _Unwind_Backtrace(walk_frame, nullptr);
}

_Unwind_Reason_Code warm_frame(_Unwind_Context*, void*) { return _URC_END_OF_STACK; }

// ---- the report -----------------------------------------------------------------------

void write_rest_of_block(const WalkContext& ctx, const char* chain) {
    CrashBlock_Build(&s_report, s_version, s_commit);
    CrashBlock_Regs(&s_report, ctx.pc, ctx.fp, ctx.sp);
    CrashBlock_State(&s_report, s_state, s_stateCount);
    const int engine = CrashBlock_EngineModule(&s_report, (u64)(uintptr_t)&write_rest_of_block);
    const u32 guard = run_guarded(ctx, walk_unwind, true);
    // The walk never reached the interrupted frame (or did not run): show at least its pc.
    if (!s_report.frameCount) CrashBlock_Frame(&s_report, ctx.pc);
    if (guard & GUARD_NOT_RUN) CrashBlock_Text(&s_report, "CRASH unwind not run, another thread held it");
    if (guard & GUARD_FAULTED) CrashBlock_Text(&s_report, "CRASH nested SIGSEGV recovered in unwind");
    CrashBlock_EndFrames(&s_report);
    CrashBlock_Modules(&s_report, engine);
    CrashBlock_Chain(&s_report, chain);
    CrashBlock_End(&s_report);
    s_reportDone.store(1, std::memory_order_release);
}

void write_signal_block(int sig, const siginfo_t* info, const ucontext_t* uc) {
    const greg_t* g = uc->uc_mcontext.gregs;
    const WalkContext ctx = {(u64)g[REG_RIP], (u64)g[REG_RSP], (u64)g[REG_RBP]};
    bool hasAddr = sig != SIGABRT;
    u64 addr = ctx.pc;
    int access = CRASH_ACCESS_NONE;
    const bool fromFault = info && info->si_code > 0;  // raised by the processor, not sent
    if (hasAddr && fromFault) {
        addr = (u64)(uintptr_t)info->si_addr;
        // Page faults carry the processor's error code: bit 1 write, bit 4 instruction fetch.
        if ((sig == SIGSEGV || sig == SIGBUS) && g[REG_TRAPNO] == 14) {
            const u64 err = (u64)g[REG_ERR];
            access = (err & 16) ? CRASH_ACCESS_EXECUTE : (err & 2) ? CRASH_ACCESS_WRITE : CRASH_ACCESS_READ;
        }
    }
    const u32 tid = current_tid();
    CrashBlock_Begin(&s_report);
    CrashBlock_Signal(&s_report, sig, hasAddr, addr, access, tid == s_mainThread, tid);
    write_rest_of_block(ctx, sig == SIGABRT ? "return" : "filter");
}

void wait_for_report() {
    const u64 t0 = now_ms();
    while (!s_reportDone.load(std::memory_order_acquire) && now_ms() - t0 < kWaitReportMs) sleep_1ms();
}

// Hands the signal back to the system: default action, unblocked, raised again. A fault
// that raise() does not end re-executes the faulting instruction on return and ends there.
void die_of(int sig) {
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void on_fault(int sig, siginfo_t* info, void* ucv) {
    const int savedErrno = errno;
    const u32 self = current_tid();
    // A memory fault inside this thread's guarded walk ends the walk, not the report.
    if ((sig == SIGSEGV || sig == SIGBUS) && s_walking.load() && s_walkOwner.load() == self) {
        s_walking.store(0);
        s_walkFaulted.store(1);
        siglongjmp(s_resume, 1);
    }
    u32 owner = 0;
    if (s_reporter.compare_exchange_strong(owner, self)) write_signal_block(sig, info, (const ucontext_t*)ucv);
    else if (owner != self) wait_for_report();
    // owner == self: a fault inside our own report; it stays incomplete.
    die_of(sig);
    errno = savedErrno;
}

void release_thread_stack(void* mem) {
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    stack_t cur;
    if (sigaltstack(nullptr, &cur) == 0 && (u8*)cur.ss_sp >= (u8*)mem &&
        (u8*)cur.ss_sp < (u8*)mem + s_reserveSize + (size_t)getpagesize())
        sigaltstack(&off, nullptr);
    munmap(mem, s_reserveSize + (size_t)getpagesize());
}

}  // namespace

void Crash_PrepareThread() {
    if (!s_haveSlot || pthread_getspecific(s_prepareSlot)) return;
    const size_t page = (size_t)getpagesize();
    // One guard page below the signal stack, so a handler that overruns it faults cleanly.
    void* mem = mmap(nullptr, s_reserveSize + page, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED) return;
    mprotect(mem, page, PROT_NONE);
    stack_t ss = {};
    ss.ss_sp = (u8*)mem + page;
    ss.ss_size = s_reserveSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(mem, s_reserveSize + page);
        return;
    }
    pthread_setspecific(s_prepareSlot, mem);
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) {
            t_stackLo = (u64)(uintptr_t)addr;
            t_stackHi = t_stackLo + size;
        }
        pthread_attr_destroy(&attr);
    }
}

void Crash_AddState(const char* name, const void* value, u8 size, u8 isSigned) {
    CrashState_Add(s_state, &s_stateCount, name, value, size, isSigned);
}

void Crash_Install(const char* logPath, const char* version, const char* commit) {
    if (s_installed) return;
    s_installed = true;
    copy_text(s_version, version);
    copy_text(s_commit, commit);
    // The report goes into the log this run made; a link put in its place is
    // not followed, and a pipe put there is not waited on for a reader.
    if (logPath && logPath[0])
        s_log = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    s_mainThread = current_tid();
    s_report.write = sys_write;

    static char exePath[256];
    const ssize_t n = readlink("/proc/self/exe", exePath, sizeof exePath - 1);
    exePath[n > 0 ? n : 0] = 0;
    dl_iterate_phdr(add_loaded_image, exePath);

    const long sysMin = sysconf(_SC_SIGSTKSZ);
    s_reserveSize = kReserveBytes;
    if (sysMin > 0 && (size_t)sysMin > s_reserveSize) s_reserveSize = (size_t)sysMin;
    const size_t page = (size_t)getpagesize();
    s_reserveSize = (s_reserveSize + page - 1) & ~(page - 1);
    s_haveSlot = pthread_key_create(&s_prepareSlot, release_thread_stack) == 0;
    Crash_PrepareThread();

    // First use of the unwinder, the object lookup and the clocks happens here, not in a handler.
    _Unwind_Backtrace(warm_frame, nullptr);
    dl_find_object found;
    _dl_find_object((void*)(uintptr_t)&Crash_Install, &found);
    now_ms();

    struct sigaction sa = {};
    sa.sa_sigaction = on_fault;
    sigemptyset(&sa.sa_mask);
    // SA_NODEFER: a fault inside the handler's own walk must reach the handler again.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}
