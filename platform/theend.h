#pragma once
// The orderly ends of a run. None of these returns.
#include "platform/types.h"

enum EndReason : int {
    END_FILE_NOT_FOUND = 0,
    END_NO_MEMORY = 1,
    END_NORMAL = 2,
    END_IDENT_NOT_FOUND = 3,
    END_CONTROL_FAILURE = 5,
    END_DAMAGED_DATA = 6,   // a game-data file is there but its content is unusable
};

extern int End_Num;
extern const char* End_Error;

// The higher layers' part of an end, connected at start-up; null: skipped.
struct EndHooks {
    u32 (*fileSize)(const char* path);      // 0 when missing or empty
    // BootFatal's message when nobody reads the terminal: a box, unless the
    // run cannot show one or must not wait on one.
    void (*fatalBox)(const char* message);
    // Before a normal end (TheEnd with END_NORMAL, a closed window): a run
    // that exists to give a verdict may end here with that verdict's status.
    void (*normalEnd)();
    // Before a stopped run's end (a closed window, SIGINT, SIGTERM), ahead of
    // the automated run's failure: a run that exists to give a verdict and
    // already holds a failing one may end here with that verdict's status.
    void (*stoppedEnd)();
    // True when a closed window is the player's own end of the run, not a
    // stop of a batch run: a session a player records in a window, with
    // nothing scripted to run in it.
    bool (*playersOwnEnd)();
    // True when the resource-cache load that failed last could not read its
    // entry (rather than finding no room for it).
    bool (*entryUnreadable)();
    // True when loads from the archive at path met damage (and the last
    // failure there was not a lack of room): its failed load is damage.
    bool (*archiveDamaged)(const char* path);
    // Last, with the exit status, just before the process would end: a harness
    // that runs the engine over many inputs in one process leaves here by an
    // exception and goes on with its next input.
    void (*leaving)(int status);
};
extern EndHooks g_endHooks;

// Ends the process with status, through the leaving hook.
[[noreturn]] void End_Exit(int status);
[[noreturn]] void TheEnd(int reason, const char* text);
// TheEnd with a status of its own (a verdict that is neither 0 nor 1).
[[noreturn]] void TheEndWithStatus(int reason, const char* text, int status);
// After a failed load from path: missing or empty, the file-not-found reason;
// there and damaged as its loads found, damaged game data; else a lack of memory.
[[noreturn]] void TheEndCheckFile(const char* path);
// A file that was read whole but whose content is unusable: the reason names it
// rather than blaming a lack of memory.
[[noreturn]] void TheEndDamagedFile(const char* path);
// A file whose content could not be read: missing or empty, the file-not-found
// reason; there, damaged game data.
[[noreturn]] void TheEndUnreadableFile(const char* path);
// A resource-cache load that failed: damaged data or a missing file when its
// entry could not be read, else a lack of memory (the entry outgrew its cache).
[[noreturn]] void ErrorHQRGet(const char* archive, int index);
[[noreturn]] void BootFatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
