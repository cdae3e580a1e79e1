#pragma once
// Sound, music and video: what the other subsystems use of media/.
//
// Offers sound, music, speech and movies to world/, game/, ui/, devtools/ and
// app/. May use platform/, data/ and render/; never world/, game/, ui/,
// devtools/ or app/: what it reads of them (game variables, the dialogue, the
// console) comes through g_mediaGameHooks, which they set. It sets data/'s
// g_settingsAudio, through which a changed volume reaches the mixer.
#include <atomic>
#include "platform/types.h"

struct SDL_AudioStream;
struct T_HQR_HEADER;

// ---- What audio and video read of the game, the screens and the console ----
// Connected at start-up by the folder that owns each answer. While a hook is
// null its question gets the answer of a run with no game loaded: game
// variables read 0, nobody speaks, nothing rains, the console is closed.
struct MediaGameHooks {
    int (*gameVar)(int n);                            // a game variable, 0..kMediaGameVars-1
    void (*setGameVar)(int n, int value);
    int (*island)();
    bool (*raining)();                                // the scripts made it rain
    void (*restartRain)();                            // the rain loop is to start again
    bool (*actorPosition)(int obj, int* x, int* y, int* z);
    int (*textCount)();                               // texts of the loaded bank
    int (*dialogueFlags)();                           // the flag byte of the last text
    int (*dialogueSpeaker)();                         // actor that speaks the text
    bool (*consoleOpen)();
};
extern MediaGameHooks g_mediaGameHooks;
constexpr int kMediaGameVars = 256;
// Each hook, or its null answer.
int Media_GameVar(int n);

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

// ---- Sample mixer, game-side samples and speech -------------------------------
// A sample handle is generation << 24 | (sample number & 0xFFFF) << 8 | voice,
// always above 0xFFFFFF. Calls that take a handle also take a bare sample
// number (acting on the lowest-numbered voice playing it); a handle whose sound
// has ended or whose voice was reused matches nothing. Main thread only, but
// for SampleStreamCallback and MixVoices, which run on SDL's playback thread.

// Mixer.
extern SDL_AudioStream* sampleStream;   // the callback stream, null when none
extern int Sample_Driver_Enabled;       // 1 once the stream is open
extern std::atomic<int> samplesPaused;  // pause depth, read by the callback
extern std::atomic<int> inverseStereo;  // left and right swapped
extern std::atomic<int> sfxLogEnabled;  // "[SFX]" diagnostic lines on
extern int sampleVolume;                // master factor: 0, or master volume + 1
extern int SimAudioClock;               // set by recording and replay: answers come from end times
void InitAIL_Subsystem(int noAudio);    // start-up, before the window: the audio subsystem
void InitAIL(int noAudio);              // start-up, after the window: the sample stream
void ClearAIL();                        // exit handler: closes the audio subsystem
void Sample_ClearVoices();
void SampleStreamCallback(void* user, SDL_AudioStream* stream, int additional, int total);
void MixVoices(int frames);             // 1..1024 frames into mixChunkBuf
// Copies and starts a sound; the handle, or 0xFFFFFFFF when refused.
u32 PlaySample(const void* data, s32 size, u32 sample, s32 pitch, s32 repeat, s32 volume, s32 pan);
void StopOneSample(u32 handleOrSample);
void StopSamples();
void PauseSamples();                    // one more pause level
void ResumeSamples();                   // one level less
int GetSamplesPausedCount();
int FadeOutSamples(int delay);          // one step of the 200 ms fade; milliseconds left
int FadeInSamples(int delay);           // 0 cancels a fade; else one step, milliseconds elapsed
u32 IsSamplePlaying(u32 handleOrSample);  // start time (1 when 0), 0 when not playing
void ChangeVolumePanSample(u32 handleOrSample, int volume, int pan);
void ChangePitchbendSample(u32 handleOrSample, int pitch);
void SetMasterVolumeSample(int vol);    // 0..127

// Game-side samples.
extern T_HQR_HEADER* HQR_Samples;       // cache of "samples.hqr"
extern int SamplesEnable;               // game sounds may play
extern int ParmSampleVolume, ParmSampleFrequence, ParmSampleDecalage;  // one-shot, reset by each call
extern int SampleVolume, VoiceVolume, JingleVolume, CDVolume, MasterVolume, ReverseStereo;
void InitParmSample();
u32 HQ_MixSample(int sample, int pitch, int detune, int repeat, int pan, int volume);
u32 HQ_MixSample11();                   // menu sounds: pitch 4096, no detune, once, centred, full
u32 HQ_MixSample6();
// Positional sounds: a handle, sample << 8 for an endless sound that cannot be
// heard (the game loop restarts it from that), or 0.
u32 HQ_3D_MixSample(int sample, int pitch, int detune, int repeat, int x, int y, int z);
u32 HQ_3D_MixSample(int sample, int detune, int repeat, int x, int y, int z);
void HQ_3D_ChangePanSample(u32 handle, int x, int y, int z);
int GiveBalance(int x, int y, int dist, u32* pan, int* volume);
// Screen position and distance of a world point as the positional sounds hear it.
void Sample_PlacePoint(int x, int y, int z, int* sx, int* sy, int* dist);
void HQ_StopSample();
void HQ_PauseSamples();                 // blocking 200 ms fade, then one pause level
void HQ_ResumeSamples();                // one pause level less, then the blocking 200 ms fade-in
void FadeToBlackAndSamples(const u8* palette);
void FadeToPalAndSamples(const u8* palette);
void DelBlocHQRSample(const char* name, int index);
void ApplyReverseStereo(int v);         // apply hooks of the audio settings rows
void ApplyMasterVolume(int v);
void ApplyJingleVolume(int v);
void ApplyCDVolume(int v);
void FocusLoseAudio();                  // window focus hooks
void FocusGainAudio();

// Speech.
constexpr u32 kSpeechSample = 0x1234;
extern int FdNar, MaxVoice, FlagNextVoc, FlagSpeak, FlagKeepVoice, NumObjSpeak, FlagRestoreCD;
void InitVoiceFile();                   // start-up: the voice files present
void AddFileNameOnHD(const char* path, u32 size, u32 time);
// At the end of a run that keeps no voices: deletes the recorded voice files
// that are not empty and do not lie under keepUnder (the game data; "" spares none).
void Voice_RemoveCachedFiles(const char* keepUnder);
void InitSpeak(int bank);               // opens the bank's voice file
void InitFileNar(const char* path);
int Speak(int text);                    // 1 when a voice started
void PlaySpeakVoc(int fd);              // the entry at the file's position
void StopSpeak();
void Voice_CloseAtExit();
// The voice file name of a language (0..5) and text bank; false for banks without voices.
bool Speech_FileName(char* out, int size, int language, int bank);
// ---- end of the sample mixer, game-side samples and speech --------------------

// ---- Full-motion video --------------------------------------------------------
// Movies are Smacker files in the entries of the movie bank PathVmf; the name
// list (ress entry 48, loaded at start-up) gives each name its entry number.
extern char PathVmf[256];                 // empty = no movie bank
extern u8 *ListVmf, *EndListVmf, *PtrVmf; // the name list, its end, the scan cursor
extern SDL_AudioStream* videoStream;      // the playing movie's sound, null when none
extern int videoLogEnabled;               // "[VIDEO]" diagnostics
extern char s_video_capture_path[256];    // PNG of the playing movie's frame 25, empty = none
int GetNumVmf(const char* name);          // entry number of name, -1 when not listed
// Plays a movie by name; MyKey after the closing poll (41 = skipped with
// Escape), 0 when nothing played (unknown name, no bank, already playing).
int PlayVmf(const char* name);
void Video_RequestCapture(const char* path);
// ---- end of full-motion video ---------------------------------------------------
