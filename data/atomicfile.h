#pragma once
// Whole-file replacement that never leaves a half-written target: the content
// goes to a temporary file beside the target ("<target>.tmp.<pid>.<n>"), which is
// flushed to disk and then renamed over the target; the folder is flushed after
// the rename. A crash or a full disk leaves either the old file or the new one.
// The new file keeps the permission bits of the file it replaces (never its
// set-id or sticky bits); a file system that refuses them leaves the new file
// private. A link at the path is replaced itself (a link planted where a dump
// goes never leads the write elsewhere), and the new file takes nothing of
// what it led to; the ThroughLink forms, for files a player may keep elsewhere
// and link in (the configuration), follow a link to a regular file instead:
// that file is replaced and the link stays. A pipe, a device or a folder at
// the path, or for the ThroughLink forms a link to one of them or to nothing,
// is never written over: the open or commit fails, and that is the one thing
// logged here, naming the path.
//
// Calling order: OpenWriteAtomic, WriteFully for all the content, then exactly one
// of CommitWriteAtomic or AbortWriteAtomic. A writer that could not write all its
// bytes aborts. At most four replacements are open at once. Apart from a refused
// target, nothing is logged here; callers report failures in their own words.
// Main thread only.
#include "platform/types.h"

constexpr int kAtomicWriteSlots = 4;
constexpr int kAtomicCreateAttempts = 64;

// What a replacement of path writes over, into out (256): path itself when it
// is a regular file, nothing yet, or a link not followed; with throughLink,
// the file a link at path leads to when that is a regular file. False (with a
// warning naming path) for anything else, a path longer than 255 characters
// among them.
bool AtomicFile_Target(const char* path, char* out, bool throughLink);

// Takes a free slot and creates the temporary file; the descriptor, or 0.
s32 OpenWriteAtomic(const char* path);
s32 OpenWriteAtomicThroughLink(const char* path);
// Flushes, closes and renames over the target: 1 replaced, 0 failed. On failure
// the temporary file is removed and the target keeps its old content. A
// descriptor that did not come from OpenWriteAtomic gives 0 and stays open.
int CommitWriteAtomic(s32 fd);
// Closes the descriptor and removes its temporary file; the target is untouched.
void AbortWriteAtomic(s32 fd);
// Commits a temporary file that another writer filled and closed: flush, rename
// over target. 1 replaced; 0 failed, and then temp is removed. A temp that is
// a link or no regular file is never followed nor moved: a link is removed, a
// pipe, a device or a folder is left as it is.
int CommitFileAtomic(const char* temp, const char* target);
int CommitFileAtomicThroughLink(const char* temp, const char* target);

// True for a name of the temporary-file shape "<target>.tmp.<pid>.<n>"; *pid
// (when given) receives the writer's process id.
bool IsAtomicTempName(const char* name, int* pid);
// Removes the temporary files that writers which no longer run left in
// folder (a save killed between write and rename); the count removed.
int RemoveStaleAtomicTemps(const char* folder);

// Writes all n bytes or reports failure; a short write counts as a failure.
bool WriteFully(s32 fd, const void* buf, u32 n);

// The write call behind WriteFully (the file module's Write). Tests replace it to
// simulate a full disk and must restore it.
extern s32 (*g_atomicWrite)(s32 handle, const void* buf, u32 n);
// The rename that puts the new file in place; tests replace it to interrupt a save.
extern int (*g_atomicRename)(const char* from, const char* to);
// The call that gives the new file the replaced one's permission bits (fchmod);
// tests replace it to stand for a file system that refuses it.
extern int (*g_atomicChmod)(int fd, unsigned mode);
