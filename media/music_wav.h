#pragma once
// Streamed WAV music: any encoding SDL decodes (PCM, IEEE float, A-law, mu-law,
// MS ADPCM, IMA ADPCM), read in runs of whole blocks that are each wrapped into
// a small RIFF file in memory and decoded by SDL_LoadWAV_IO.
#include "platform/types.h"

class MusicSource;

// True when the music started, or when frame lies at or past the end. On false,
// *decodeFailed tells a WAV that cannot be played (SDL's error text says why)
// from a file that is absent or no WAV at all. fromImage reads path inside the
// mounted disc image.
bool PlayWavFile(const char* path, bool fromImage, int frame, bool* decodeFailed);
// The opening and positioning steps alone: the source, or null as above.
MusicSource* OpenWavSource(const char* path, bool fromImage, int frame, bool* decodeFailed);
