#pragma once
// Cue sheets: the track table of a ripped CD, and the image file a sheet names.
// Only the first 8192 bytes of a sheet are read. Sheets are the files whose
// extension is ".cue" or ".dat" (any case).
#include <cstddef>
#include "platform/types.h"

constexpr int kCueMaxTracks = 99;
constexpr size_t kCueMaxSheetBytes = 8192;

struct CueTrack {
    s32 number;      // as written after TRACK, 0 when missing
    s32 audio;       // the TRACK line says AUDIO
    s32 binary;      // the FILE in force is raw CD data (BINARY or MOTOROLA)
    s32 start;       // INDEX 01 in CD frames (75 per second), 0 when missing
    char file[256];  // the FILE name in force, as written between the quotes
};

// Parses a sheet's text into at most 99 rows of tracks; returns the row count.
int Cue_ParseToc(const char* text, size_t length, CueTrack* tracks);
// out (256) = the sheet's folder + the first raw-data file it names. The file's
// existence is not checked.
bool Cue_ImageForSheet(const char* sheetPath, char* out);
// The first sheet in dir (listing order) that yields a track: its rows in
// tracks (99) and its path in sheetOut (256, may be null). 0 when none.
int Cue_ReadTocInDir(const char* dir, char* sheetOut, CueTrack* tracks);
// The disc's track table: the first sheet that yields a track in the folder
// of the mounted image (a sheet lies beside its image), else in gameDir (not
// looked in when empty). cueDirOut (256) = the folder the sheet was read from,
// gameDir when none was found; sheetOut (256, may be null) = its path.
int Cue_ReadDiscToc(const char* gameDir, char* cueDirOut, char* sheetOut, CueTrack* tracks);
// out (256) = dir + the file of the first separate audio track of a sheet in
// dir that can be opened on disk (not inside the mounted image: the music
// player streams it from disk); false when no sheet has one.
bool Cue_ResolveInDir(const char* dir, char* out);
