// Music and jingle control: music numbers become jingles through the edition's
// track table; a request replaces, queues or leaves alone what is heard; pause,
// resume and the two blocking volume fades. Main thread only.
#include "media/media.h"
#include "media/music_resolver.h"
#include "media/music_stream.h"
#include "data/config_io.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/settings_vars.h"
#include "platform/timer.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Row 0 is empty; jingle n uses row n - 1.
const char kListJingle[26][9] = {"",         "TADPCM1",  "TADPCM2",  "TADPCM3",  "TADPCM4",  "TADPCM5",  "JADPCM01",
                                 "TADPCM6",  "JADPCM02", "JADPCM03", "JADPCM04", "JADPCM05", "JADPCM06", "JADPCM07",
                                 "JADPCM08", "JADPCM09", "JADPCM10", "JADPCM11", "JADPCM12", "JADPCM13", "JADPCM14",
                                 "JADPCM15", "JADPCM16", "JADPCM17", "JADPCM18", "LOGADPCM"};

// Music n gives jingle n + 2 in both tables; the high bit is carried, never read.
const u8 kTrackCD[25] = {0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E,
                         0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A};
const u8 kTrackCDUS[25] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E,
                           0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A};
constexpr int kMusicCount = 25;
constexpr u32 kNextMusicDelay = 2000;
constexpr s32 kFadeMs = 100;

char s_jinglePath[256];

// The music folder in the spelling found on disk; empty when the path would
// pass 255 characters (then no jingle can be named).
const char* JinglePath() {
    if (!s_jinglePath[0]) {
        char spelled[256];
        std::string path = directoriesResDir;
        path += Discover(spelled, sizeof spelled, directoriesResDir, "music/") ? spelled : "music/";
        if (path.size() <= 255) memcpy(s_jinglePath, path.c_str(), path.size() + 1);
    }
    return s_jinglePath;
}

int CurrentJingle() { return streamPathName[0] ? GetNumJingle(streamPathName) : 0; }

void SetStreamVolumeLogged(int vol) {
    streamVolume = vol;
    if (stream) {
        ApplyStreamGain(vol);
        MusicLog("[MUSIC] ChangeVolumeStream vol=%d gain=%.3f", vol, (double)MusicGain(vol));
    }
}

s32 FadeElapsed(u32 t0) { return (s32)(TimerRefHR - t0); }

// One wait of a fade; *waits counts them. On the wall clock the loop sleeps
// instead of spinning. A clock that does not move (the virtual clock before its
// first step, a held game clock) would hold a fade for ever, so a fade also
// ends after kFadeMaxWaits waits. The bound counts waits, not real time: a
// moving clock ends the fade well within it however slow each wait is, so a
// loaded machine does not cut a fade short, and the same steps happen under
// every clock.
constexpr int kFadeMaxWaits = 1000;
bool FadeWait(int* waits) {
    if (!FixedDtActive && !s_frameClockValid) SDL_Delay(1);
    return ++*waits < kFadeMaxWaits;
}

}  // namespace

int NextMusic = -1;
u32 NextMusicTimer;
int StopLastMusic;
int cdVolume = 127;
const u8* PtrTrackCD = kTrackCD;
int FirstCDTrack = 6;
int musicLogEnabled;

void MusicLogEnable(int on) { musicLogEnabled = on != 0; }
int MusicLogIsEnabled() { return musicLogEnabled; }

int GetNumJingle(const char* path) {
    if (!path) return 0;
    const char* sep = nullptr;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') sep = p;
    if (!sep) return 0;
    const char* name = sep + 1;
    const char* dot = strrchr(name, '.');
    size_t len = dot ? (size_t)(dot - name) : strlen(name);
    if (len > 255) len = 255;
    char stem[256];
    memcpy(stem, name, len);
    stem[len] = 0;
    for (int i = 1; i <= 25; i++)
        if (!strcasecmp(stem, kListJingle[i])) return i + 1;
    return 0;
}

void PlayJingle(int n) {
    if (n < 2 || n > 26 || JingleVolume <= 0) return;
    LockTimer();
    char name[16];
    snprintf(name, sizeof name, "%s.WAV", kListJingle[n - 1]);
    const char* dir = JinglePath();
    if (!dir[0]) {
        UnlockTimer();
        return;
    }
    char spelled[256], path[512];
    if (Discover(spelled, sizeof spelled, dir, name)) snprintf(path, sizeof path, "%s%s", dir, spelled);
    else snprintf(path, sizeof path, "%s%s", dir, name);
    if (strlen(path) <= 255) PlayStream(path);
    UnlockTimer();
}

void PlayMusic(int num, int playit) {
    MusicLog("[MUSIC] PlayMusic num=%d playit=%d", num, playit);
    NextMusic = -1;
    if (num == -1) return;
    if (num < 0 || num >= kMusicCount) {
        // The console passes any number through; only the table's rows mean music.
        MusicLog("[MUSIC] PlayMusic num=%d is outside the track table", num);
        return;
    }
    LockTimer();
    const int current = CurrentJingle();
    const int jingle = PtrTrackCD[num] & 0x7F;
    bool replace;
    if (playit) {
        StopLastMusic = 1;
        replace = jingle != current;
    } else if (StopLastMusic) {
        StopLastMusic = 0;
        replace = true;
    } else if (current == 0) {
        replace = true;
    } else {
        replace = false;
        if (jingle != current) NextMusic = num;
    }
    if (replace) {
        StopMusic();
        if (jingle >= 2 && jingle <= 26 && JingleVolume > 0) PlayJingle(jingle);
    }
    NextMusicTimer = TimerRefHR + kNextMusicDelay;
    UnlockTimer();
}

void CheckNextMusic() {
    if (NextMusic != -1 && NextMusicTimer < TimerRefHR && !IsStreamPlaying()) PlayMusic(NextMusic, 0);
}

void StopCD() {
    MusicLog("[CD] StopCD");
    StopStream();
}

void PauseCD() {
    MusicLog("[CD] PauseCD");
    PauseStream();
}

void ResumeCD() {
    MusicLog("[CD] ResumeCD");
    ResumeStream();
}

void StopMusic() {
    MusicLog("[MUSIC] StopMusic");
    StopCD();
    StopStream();
}

void ChangeVolumeCD(int vol) {
    cdVolume = vol;
    MusicLog("[CD] ChangeVolumeCD vol=%d cdPlaying=%d", vol, 0);
}

void PauseMusic(int fade) {
    MusicLog("[MUSIC] PauseMusic fade=%d", fade);
    SaveTimer();
    if (fade) FadeOutVolumeMusic();
    PauseCD();
    PauseStream();
    if (fade) {
        ChangeVolumeCD(MasterVolume * CDVolume / 127);
        SetStreamVolumeLogged(MasterVolume * JingleVolume / 127);
    }
    RestoreTimer();
}

void ResumeMusic(int fade) {
    MusicLog("[MUSIC] ResumeMusic fade=%d", fade);
    SaveTimer();
    if (fade) {
        ChangeVolumeCD(0);
        streamVolume = 0;
        ApplyStreamGain(0);
    }
    ResumeCD();
    ResumeStream();
    if (fade) FadeInVolumeMusic();
    StopLastMusic = 0;
    RestoreTimer();
}

void FadeOutVolumeMusic() {
    ManageTime();
    SaveTimer();
    const u32 t0 = TimerRefHR;
    int waits = 0;
    const int s0 = streamVolume, c0 = cdVolume;
    if (s0 > 0 || c0 > 0) {
        int prevS = s0, prevC = c0;
        for (;;) {
            Timer_FixedDtPump();
            ManageTime();
            const s32 dt = FadeElapsed(t0);
            const int s = dt <= 0 ? s0 : dt >= kFadeMs ? 0 : s0 - s0 * dt / kFadeMs;
            const int c = dt <= 0 ? c0 : dt >= kFadeMs ? 0 : c0 - c0 * dt / kFadeMs;
            if (c != prevC) ChangeVolumeCD(MasterVolume * c / 127);
            if (s != prevS) SetStreamVolumeLogged(s);
            prevS = s;
            prevC = c;
            if (s == 0 && c == 0) break;
            if (!FadeWait(&waits)) break;
        }
    }
    ChangeVolumeCD(0);
    SetStreamVolumeLogged(0);
    RestoreTimer();
}

void FadeInVolumeMusic() {
    ManageTime();
    SaveTimer();
    const u32 t0 = TimerRefHR;
    int waits = 0;
    // streamVolume and cdVolume hold what is heard, the master volume already
    // applied: the fade rises from there to the heard level of the settings,
    // and each step is heard as it is (scaling it again would first drop the
    // music below where it was).
    const int s0 = streamVolume, c0 = cdVolume;
    const int sGoal = MasterVolume * JingleVolume / 127, cGoal = MasterVolume * CDVolume / 127;
    int prevS = s0, prevC = c0;
    while (sGoal > prevS || cGoal > prevC) {
        Timer_FixedDtPump();
        ManageTime();
        const s32 dt = FadeElapsed(t0);
        const int c = dt <= 0 ? c0 : dt >= kFadeMs ? cGoal : c0 + (cGoal - c0) * dt / kFadeMs;
        if (c != prevC) ChangeVolumeCD(c);
        const int s = dt <= 0 ? s0 : dt >= kFadeMs ? sGoal : s0 + (sGoal - s0) * dt / kFadeMs;
        if (s != prevS) SetStreamVolumeLogged(s);
        prevS = s;
        prevC = c;
        if (dt >= kFadeMs || !FadeWait(&waits)) break;
    }
    ChangeVolumeCD(cGoal);
    SetStreamVolumeLogged(sGoal);
    RestoreTimer();
}

void Music_ResetAtBoot() {
    s_jinglePath[0] = 0;  // found again under the game-data folder of this run
    const bool home = DistribVersion == 0 || DistribVersion == 3;
    PtrTrackCD = home ? kTrackCD : kTrackCDUS;
    FirstCDTrack = home ? 6 : 0;
    cdVolume = 127;
    ChangeVolumeCD(MasterVolume * CDVolume / 127);
    OpenStream();
    ChangeVolumeStream(MasterVolume * JingleVolume / 127);
}
