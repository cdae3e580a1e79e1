#pragma once
// CD-DA tracks as 44100 Hz 16-bit stereo: raw 2352-byte sectors of the mounted
// disc image or of a raw track file. Tracks stored most significant byte first
// are detected by a loudness probe and swapped.
#include <cstdio>
#include "data/discimage.h"
#include "platform/types.h"

constexpr u32 kCdSectorBytes = 2352;
// Exactly one of iso and file is given; the source takes it over in every case.
bool PlayCdAudio(iso9660* iso, FILE* file, u32 startSector, u32 endSector, int frame, const char* name, u32 t0);
// The probe over the first bytes of 16 windows: true when the samples read least
// significant byte first are loud (a quarter of full scale on average) and more
// than twice as loud as the other reading. windows holds 16 x 8192 bytes.
bool CdAudio_WindowsNeedSwap(const u8* windows);
class MusicSource;
// The probing and positioning steps alone; null only when out of memory.
MusicSource* OpenCdAudioSource(iso9660* iso, FILE* file, u32 startSector, u32 endSector, int frame);
