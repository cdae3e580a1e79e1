#pragma once
// A Smacker movie decoded by FFmpeg (the "smk" demuxer, the Smacker video and
// audio decoders and plain PCM, nothing else) from a movie-bank source. The
// movie is read frame by frame: each step gives the frame's 8-bit picture,
// its 256-colour palette and the sound of every audio track in that frame.
// Main thread only.
#include "platform/types.h"

struct Source;
struct Movie;

constexpr int kMovieTracks = 7;

// What the movie's header says, as the player needs it.
struct MovieInfo {
    unsigned long frames;        // frames to show (without the ring frame)
    double usPerFrame;           // microseconds per frame
    u32 width, height;
    u8 trackMask;                // bit t: audio track t is present
    u8 channels[kMovieTracks];   // 1 or 2
    u8 bits[kMovieTracks];       // 8 (unsigned) or 16 (signed little-endian)
    unsigned long rates[kMovieTracks];
};

// Opens the movie held by s and takes s over (it is closed with the movie,
// or at once when the open fails). Null, logged, only when its header cannot
// be read or memory runs out; a movie the decoders refuse opens and then
// fails its first frame (logged).
Movie* Movie_Open(Source* s);
const MovieInfo& Movie_Info(const Movie* m);
// Restarts at frame 0 and decodes it; 0, or -1 (logged) on a decoding error.
int Movie_First(Movie* m);
// Decodes the next frame; 0, or -1 (logged) past the end or on an error.
int Movie_Next(Movie* m);
// The current frame: width * height palette indices.
const u8* Movie_Video(const Movie* m);
// The current palette: 256 RGB triplets, 8 bits per component.
const u8* Movie_Palette(const Movie* m);
// Track t's sound in the current frame (null and 0 bytes when none).
const u8* Movie_Audio(const Movie* m, int track, u32* bytes);
// Closes the decoders and the source.
void Movie_Close(Movie* m);
