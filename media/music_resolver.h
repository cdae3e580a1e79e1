#pragma once
// Finds the file behind a requested music path: the WAV itself, an Ogg Vorbis
// replacement, the WAV inside the mounted disc image, a CD-DA track of the disc
// (by position among the missing themes, or by the disc's own numbering), or
// a separate audio file named by a cue sheet. The requested path is always
// what the rest of the music code sees as the current music.
#include "data/cue.h"
#include "platform/types.h"

void PlayStreamInternal(const char* path, int frame);
void Resolver_ClearPathCache();
// The Ogg Vorbis file that replaces path, in out (256); false when none.
bool ResolveOggPath(const char* path, char* out);
// Return codes of the disc-track players.
enum { kTrackNotApplicable = 0, kTrackPlaying = 1, kTrackFailed = 2 };
int PlayRedbookByPosition(const char* path, int frame);
int PlayRedbookByNumber(const char* path, int frame);
int PlayTocTrack(const CueTrack* track, const CueTrack* toc, int count, const char* cueDir, const char* requested,
                 const char* label, int frame);
int LoadDiscToc(const char* path, char* cueDirOut, CueTrack* toc);
bool InstallDirFromMusicPath(const char* path, char* out);
void music_stem(const char* path, char* out);  // out holds 32
extern const char* const THEME_NAMES[25];
extern const char* const CD_TRACK_NAMES[6];
