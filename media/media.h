#pragma once
// Sound, music and video: what the other subsystems use.
#include "platform/types.h"

// ---- Music and jingles ----
// Music numbers 0..24 name jingles 2..26 through the edition's track table.
extern int NextMusic;                 // queued music number, -1 none
extern u32 NextMusicTimer;            // game time before which the queued music waits
extern int StopLastMusic;             // a forced music plays; the next unforced request replaces it
extern int cdVolume;                  // recorded CD-audio volume (drives no gain)
extern const u8* PtrTrackCD;          // 25 entries; low 7 bits = jingle number
extern int FirstCDTrack;
extern int musicLogEnabled;           // "[MUSIC]" and "[CD]" diagnostics

void PlayMusic(int num, int playit);  // playit 1 replaces at once; 0 lets another music finish first
void PlayJingle(int n);               // 2..26, nothing when the music volume is 0
int GetNumJingle(const char* path);   // 2..26, 0 when the file is no jingle
void CheckNextMusic();                // once per simulation step
void StopMusic();                     // joins the producer thread before returning
void PauseMusic(int fade);            // park (path and frame kept)
void ResumeMusic(int fade);
void FadeOutVolumeMusic();            // blocking 100 ms of game time; never under LockTimer
void FadeInVolumeMusic();
void ChangeVolumeCD(int vol);
void ChangeVolumeStream(int vol);     // music stream volume 0..127
void StopCD();
void PauseCD();
void ResumeCD();
bool IsStreamPlaying();
void SuspendStreamOutput();           // window focus lost: the music device pauses
void ResumeStreamOutput();            // focus back: resumes unless the game parked the music
void PlayStream(const char* path);    // starts a music file unless it is already the current one
void MusicLogEnable(int on);
int MusicLogIsEnabled();
void Music_ResetAtBoot();             // track table, CD volume, music output reset
// ---- end of music ----
