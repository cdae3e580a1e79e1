#pragma once
// State and helpers shared by the recorder, the replay and the divergence
// reports. One session at a time; main thread only.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include "devtools/recfile.h"
#include "platform/types.h"

constexpr int kRecPath = 256;

extern FILE* s_f;
extern int s_recording, s_replaying;
extern char s_recPath[kRecPath], s_lastRecorded[kRecPath], s_snapshot[kRecPath];
extern int s_snapInline;
extern long s_polls, s_ticks, s_pollsThisTick, s_maxPollsInTick, s_quietPolls, s_bytesTicks;
extern RecWriter s_w;                      // s_w.bytes counts every byte written
extern long s_cmdsRecorded, s_cmdsReplayed;
extern int s_hash32, s_hashEvery, s_digestVersion;
extern int s_teleWrite, s_teleAsked, s_teleSaid;
extern int s_reloadState, s_reloadForPlay;
extern char s_reloadSave[kRecPath], s_reloadThen[kRecPath], s_returnPoint[kRecPath];
extern u32 s_reloadDt, s_reloadClock;
extern int s_reloadAbort, s_beginAtPoll, s_reloaded, s_atExit;
extern u8 s_prevKeys[kRecKeyBytes];
extern u32 s_prevKey;
extern s64 s_prevSrcDelta;
extern int s_menuSample;
extern int s_teleFullSaid;
extern char s_inlineSnapPath[kRecPath];   // replay's staged start snapshot
extern char s_bootSnapPath[kRecPath];     // start state of a command-line replay
extern int s_bootSnapOwned;

// Name resolution: "~" expansion, bare names in the recordings folder.
void rec_resolve(const char* name, char* out, size_t size, bool forWriting);
// "%s.%s.zrn" in the recordings folder for the active recording's base name.
// False (and out empty) when the path would not fit kRecPath.
bool record_scratch_path_as(char* out, const char* purpose);
int record_write_snapshot_as(char* out, const char* purpose);
void record_register_exit();
void record_release_step();
// The current clock sample: the virtual clock while it runs, else the wall clock.
u32 record_now();
// The menu-direction sample of the live key table (bit 4: console in use).
int record_menu_sample();
bool record_game_running();
void record_hold_context();
void record_give_context();

// Replay (replay.cpp).
int Record_Play(const char* name);
void replay_begin();
void replay_poll_step();
void replay_tick_step();
void replay_run_commands();
void replay_give_back();
// Once per input poll: ends a command-line replay's run whose stream ended
// where no tick of the driver comes.
void replay_poll_after_end();
// Where the stream is damaged (what through what), -1 when it is not.
long replay_damage_at(const char** what);
// The ticks the replay reached: the last tick record it checked, plus one.
long replay_ticks_reached();
long replay_first_mismatch();
// The recording is known cut: it ends inside a record (one whose header
// declared a closing marker: it lacks that marker). Damage is no cut.
bool replay_cut_short();
int replay_command_depth();

// The save folder's digests (recsession.cpp): a save file's bytes (false
// when it is no readable regular file); the save files of a folder, in the
// order the digests take them (names without regard to case); the folder as
// one digest from its saves' names and digests in that order.
bool save_file_digest(const std::string& path, u64* out);
bool save_name_before(const std::string& a, const std::string& b);
std::vector<std::string> save_folder_files(const std::string& folder);
u64 save_folder_digest(const std::vector<std::pair<std::string, u64>>& saves);

// The session's save lines in a replay (recsession.cpp): the session ran
// each where it read its save folder, just before the stream's next input,
// and the replay's game reads it only once it has taken that input. Hold
// keeps a replayed "savedigest" line (false for any other line, or when no
// replay runs); the held lines compare this run's folder at its next
// reading, or at the next input when none comes.
bool Record_HoldSaveLine(const char* line);
void Record_RunHeldSaveLines();

// The replay's own save folder (replaysaves.cpp). Open makes it new in the
// recordings folder, fills it with the player's saves that the session found
// at the start of the recording f (its stream from streamStart) and points
// the save folder at it; false when it could not be made (the replay then
// reads the player's folder and writes nothing). Close points the save
// folder back at the player's and removes it; nothing when none is open.
bool replay_saves_open(FILE* f, long streamStart, int format);
void replay_saves_close();
bool replay_saves_active();
// Removes the save folders that replays of ended runs left behind.
void replay_saves_remove_stale();

// Divergence reports (divergence.cpp).
void replay_report_mode(const char* header);
void replay_report(int mode);
void replay_compare_probe(const RecRecord& r);
void replay_compare_telemetry(const RecRecord& r);
void Record_Report(const char* path);
void divergence_reset();
extern long s_ticksChecked, s_hashMismatchTick, s_refDriftMax, s_refDriftFirstTick, s_syncDriftPoll;
extern long s_splitChecked, s_worldMismatchTick, s_viewMismatchTick, s_stalePeak, s_extentTicks;
extern int s_recVersion, s_endSaid;
