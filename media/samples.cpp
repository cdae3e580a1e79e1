// The game's side of the mixer: archive samples with one-shot parameters and
// detune, positional sounds, the fades that go with palette fades, the audio
// settings and the window-focus hooks.
#include "media/media.h"
#include "data/hqr.h"
#include "data/settings_vars.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "render/palette.h"

// Each play request ends in PlaySample: HQ_MixSample loads the sample from the archive, applies
// the ParmSample globals and scales by the volume setting. The positional calls first turn a world
// point into screen position and distance with Sample_PlacePoint, then into pan and volume with
// GiveBalance. The ParmSample globals hold for one play call and go back to neutral when it
// leaves. The palette fades pause the samples on the way to black and resume them on the way back.
T_HQR_HEADER* HQR_Samples;
int SamplesEnable;
// Neutral is 127, 0 and 0. HQ_MixSample compares with exactly these to see whether an override was
// asked for, so a frequency of 0 cannot be requested.
int ParmSampleVolume = 127, ParmSampleFrequence, ParmSampleDecalage;

namespace {

constexpr int kRainSample = 13;
constexpr u32 kRefused = 0xFFFFFFFF;

// Resets the one-shot parameters however the call leaves.
struct OneShot {
    ~OneShot() { InitParmSample(); }
};

// The rain loop stops with the picture in interiors, and outdoors where the
// story has moved past the storm without rain.
void rain_rule() {
    bool stop = CubeMode == 0 || (Media_GameVar(253) > 1 && !(g_mediaGameHooks.raining && g_mediaGameHooks.raining()));
    if (stop && IsSamplePlaying(kRainSample)) StopOneSample(kRainSample);
}

// One pass of a fade loop: a step of the fixed-step clock under automation,
// else a millisecond of sleep rather than a spin on the clock.
void pace_fade() {
    Timer_FixedDtPump();
    if (!(FixedDtActive && FixedDtTicking) && g_platform.Delay) g_platform.Delay(1);
}

}  // namespace

void InitParmSample() {
    ParmSampleVolume = 127;
    ParmSampleFrequence = 0;
    ParmSampleDecalage = 0;
}

// Returns kRefused when samples are off, the number is -1 or the load fails, 0 when the same
// sample started under 100 ms ago, else what PlaySample gives.
u32 HQ_MixSample(int sample, int pitch, int detune, int repeat, int pan, int volume) {
    OneShot reset;
    if (!SamplesEnable || sample == -1) return kRefused;
    // t is used as a start time: a sample begun at 5000 is turned away up to 5099 and may start
    // again at 5100. The unsigned difference holds across a clock wrap.
    u32 t = IsSamplePlaying((u32)sample);
    if (t != 0 && TimerSystemHR - t <= 99) return 0;

    SaveTimer();
    if (ParmSampleVolume != 127) volume = ParmSampleVolume * volume / 127;
    if (ParmSampleFrequence != 0) pitch = ParmSampleFrequence;
    if (ParmSampleDecalage != 0) detune = ParmSampleDecalage;
    // Spreads the pitch around its centre: 4096 with detune 200 starts from 3996, and a random
    // remainder of 150 gives 4146. The zero test also keeps the modulo from dividing by zero.
    if (detune != 0) pitch = pitch - detune / 2 + Rnd_Next() % detune;

    HQR_HookFn savedError = HQRGetErrorFunc;
    // With the error hook off, a failed load is dealt with here as a null entry. The hook is
    // restored below whether or not the load worked.
    HQRGetErrorFunc = nullptr;
    HQRGetDelFunc = DelBlocHQRSample;
    // A value from 0x1000000 up is a packed handle with the sample number in bits 8 to 23:
    // 0x01000D05 gives 13.
    u32 number = (u32)sample >= 0x1000000 ? ((u32)sample >> 8) & 0xFFFF : (u32)sample;
    u32 size = 0;
    void* entry = HQR_Samples ? HQR_Get(HQR_Samples, (s32)number, &size) : nullptr;
    u32 result;
    if (!entry) {
        // Skipped either way; the line says whether more memory would help.
        if (HQR_Samples && HQR_ArchiveDamaged(HQR_Samples->Name))
            LogPrintf("Can't play sample %d: damaged or absent in %s.\n", (int)number, HQR_Samples->Name);
        else
            LogPrintf("Can't play sample %d: not enough memory.\n", (int)number);
        result = kRefused;
    } else {
        result = PlaySample(entry, (s32)size, number, pitch, repeat, (s32)((s64)SampleVolume * volume / 127), pan);
    }
    HQRGetErrorFunc = savedError;
    HQRGetDelFunc = nullptr;
    RestoreTimer();
    return result;
}

u32 HQ_MixSample11() { return HQ_MixSample(11, 4096, 0, 1, 64, 127); }
u32 HQ_MixSample6() { return HQ_MixSample(6, 4096, 0, 1, 64, 127); }

void DelBlocHQRSample(const char*, int) {
    if (g_mediaGameHooks.restartRain) g_mediaGameHooks.restartRain();
    HQRGetDelFunc = nullptr;
}

// Returns 0 for a point too far off screen or, outdoors, too far away. The volume is then left
// untouched, so a caller must have set it beforehand.
int GiveBalance(int x, int y, int dist, u32* pan, int* volume) {
    const s64 W = ModeDesiredX, H = ModeDesiredY;
    if (y > 2 * H || y < -H || x < -(W / 2) || x >= W + W / 2) return 0;
    const s64 q1 = W / 4, q3 = 3 * W / 4;
    // Pan runs from 0 to 127 over two screen widths. At W = 640, x = -320 gives 0, 160 gives 32,
    // 480 gives 96 and 959 gives 127.
    if (x < q1) *pan = q3 - 1 <= 0 ? 32 : (u32)((W / 2 + x) * 32 / (q3 - 1));
    else if (x > q3) *pan = q3 - 1 <= 0 ? 127 : (u32)((x - q3) * 31 / (q3 - 1) + 96);
    else *pan = W <= 1 ? 96 : (u32)((x - q1) * 64 / (W / 2) + 32);

    // Indoors the distance is in screen pixels: 350 of 700 gives 127 - 63 = 64. Outdoors it is in
    // world units, full up to 5000, so 17500 also gives 64.
    if (CubeMode == 0) {
        *volume = dist <= 0 ? 127 : dist >= 700 ? 0 : 127 - 127 * dist / 700;
        return 1;
    }
    if (dist > 30000) return 0;
    *volume = dist <= 5000 ? 127 : dist == 30000 ? 0 : 127 - 127 * (dist - 5000) / 25000;
    return 1;
}

void Sample_PlacePoint(int x, int y, int z, int* sx, int* sy, int* dist) {
    if (CubeMode) {
        LongRotatePointF(&MatriceWorld, x, y, z);
        LongProjectPoint(X0, Y0, Z0);
        *dist = Distance3D(x, y, z, CameraX, CameraY, CameraZ);
    } else {
        LongProjectPoint(x, y, z);
        *dist = Distance2D((int)ModeDesiredX / 2, (int)ModeDesiredY / 2, Xp, Yp);
    }
    *sx = Xp;
    *sy = Yp;
}

u32 HQ_3D_MixSample(int sample, int pitch, int detune, int repeat, int x, int y, int z) {
    OneShot reset;
    // With repeat 0, a play that is disabled, out of range or too soon after the last returns this
    // value instead of 0; sample 13 gives 0xD00. A kRefused result passes through unchanged.
    const u32 pseudo = (u32)sample << 8;
    u32 pan = 64;
    int volume = 0, sx, sy, dist;
    if (!SamplesEnable) return repeat == 0 ? pseudo : 0;
    Sample_PlacePoint(x, y, z, &sx, &sy, &dist);
    if (!GiveBalance(sx, sy, dist, &pan, &volume)) return repeat == 0 ? pseudo : 0;
    // HQ_MixSample consumes the one-shot parameters of this call.
    u32 r = HQ_MixSample(sample, pitch, detune, repeat, (int)pan, volume);
    return repeat == 0 && r == 0 ? pseudo : r;
}

u32 HQ_3D_MixSample(int sample, int detune, int repeat, int x, int y, int z) {
    return HQ_3D_MixSample(sample, 4096, detune, repeat, x, y, z);
}

void HQ_3D_ChangePanSample(u32 handle, int x, int y, int z) {
    OneShot reset;
    if (!SamplesEnable) return;
    u32 pan = 64;
    int volume = 0, sx, sy, dist;
    Sample_PlacePoint(x, y, z, &sx, &sy, &dist);
    if (!GiveBalance(sx, sy, dist, &pan, &volume)) volume = 0;
    // An inaudible sound is stopped, not left playing at zero.
    if (volume <= 0) {
        StopOneSample(handle);
        return;
    }
    if (ParmSampleVolume != 127) volume = volume * ParmSampleVolume / 127;
    ChangeVolumePanSample(handle, (int)((s64)SampleVolume * volume / 127), (int)pan);
}

void HQ_StopSample() {
    StopSamples();
    FadeInSamples(0);
}

void HQ_PauseSamples() {
    // The sample fade follows real time, so this waits out its 200 ms.
    while (FadeOutSamples(200) > 0) {
        if (FixedDtActive && FixedDtTicking) Timer_FixedDtPump();
        // Sleeps even under the fixed-step clock, unlike pace_fade: stepping the virtual clock
        // does not move a fade that follows real time.
        if (g_platform.Delay) g_platform.Delay(1);
    }
    PauseSamples();
}

void HQ_ResumeSamples() {
    ResumeSamples();
    // The fade-in follows real time as the fade-out does: this waits out its 200 ms.
    while (FadeInSamples(200) < 200) {
        if (FixedDtActive && FixedDtTicking) Timer_FixedDtPump();
        if (g_platform.Delay) g_platform.Delay(1);
    }
}

void FadeToBlackAndSamples(const u8* palette) {
    SaveTimer();
    if (!FlagBlackPal) {
        const u32 end = TimerSystemHR + 200;
        s32 left;
        do {
            pace_fade();
            ManageTime();
            // The signed difference stays right when the clock wraps. The loop leaves only after a
            // pass with nothing left, so the palette has reached level 0 by then.
            left = (s32)(end - TimerSystemHR);
            FadeOutSamples(200);
            FadePal(palette, left > 0 ? left : 0);
        } while (left > 0);
    }
    rain_rule();
    PauseSamples();
    FlagBlackPal = 1;
    RestoreTimer();
}

void FadeToPalAndSamples(const u8* palette) {
    SaveTimer();
    ResumeSamples();
    rain_rule();
    const u32 start = TimerSystemHR;
    u32 e;
    do {
        pace_fade();
        ManageTime();
        e = TimerSystemHR - start;
        FadeInSamples(200);
        FadePal(palette, e < 200 ? (int)e : 200);
    } while (e <= 199);
    FlagBlackPal = 0;
    RestoreTimer();
}

void ApplyReverseStereo(int v) { inverseStereo = v != 0 ? 1 : 0; }

void ApplyMasterVolume(int v) {
    SetMasterVolumeSample(v);
    ChangeVolumeStream((int)((s64)MasterVolume * JingleVolume / 127));
    ChangeVolumeCD((int)((s64)MasterVolume * CDVolume / 127));
}

void ApplyJingleVolume(int v) { ChangeVolumeStream((int)((s64)v * MasterVolume / 127)); }
void ApplyCDVolume(int v) { ChangeVolumeCD((int)((s64)v * MasterVolume / 127)); }

namespace {
// Every volume at once, once the configuration is read.
void PushVolumes() {
    SetMasterVolumeSample(MasterVolume);
    ChangeVolumeStream(MasterVolume * JingleVolume / 127);
    ChangeVolumeCD(MasterVolume * CDVolume / 127);
    ApplyReverseStereo(ReverseStereo);
}
// The comma expression fills the settings callbacks during static initialisation, with no init
// call. Their order must match the fields of g_settingsAudio.
const bool s_settingsHooked = (g_settingsAudio = {ApplyReverseStereo, ApplyMasterVolume, ApplyJingleVolume,
                                                  ApplyCDVolume, PushVolumes},
                               true);
}  // namespace

void FocusLoseAudio() {
    PauseSamples();
    SuspendStreamOutput();
}

// Undoes FocusLoseAudio in reverse order: stream output first, then the samples.
void FocusGainAudio() {
    ResumeStreamOutput();
    ResumeSamples();
}
