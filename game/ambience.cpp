// The scene's own sounds: the four ambience slots of the scene header (the
// endless ones restarted by the game loop, the counted ones played at random
// moments by the simulation step), the rain loop, and the looping sounds that
// actors carry with them.
#include "game/loop.h"
#include "media/media.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "world/rain.h"

u32 TimerNextAmbiance;
u8 SamplePlayed = 14;

namespace {

void PlayAmbianceSlot(int slot, int repeat, int pan) {
    ParmSampleVolume = 127;
    ParmSampleDecalage = 0;
    ParmSampleFrequence = 0;
    HQ_MixSample(SampleAmbiance[slot], SampleFreq[slot], SampleRnd[slot], repeat, pan, SampleVol[slot]);
}

}  // namespace

void RestartSceneLoops() {
    if (!RestartRainSample) return;
    if (!SamplesEnable) {
        RestartRainSample = 0;
        return;
    }
    if (ItRains()) StartRainSample();
    RestartRainSample = 0;
    for (int slot = 0; slot < 4; slot++)
        if (SampleRepeat[slot] == 0 && SampleAmbiance[slot] != -1 && !IsSamplePlaying((u32)(u16)SampleAmbiance[slot]))
            PlayAmbianceSlot(slot, 0, 64);
}

void GereAmbiance() {
    if (!SamplesEnable) return;
    const u32 now = TimerRefHR;
    if (SecondMin < 0) {
        // This scene has no random ambience: look again much later.
        TimerNextAmbiance = now + 200000;
        return;
    }
    if (TimerNextAmbiance > now) return;
    const int r = Rnd_Next() & 3;
    for (int k = 0; k < 4; k++) {
        const int slot = (r + k) & 3;
        if (SamplePlayed & (1u << slot)) continue;
        SamplePlayed |= (u8)(1u << slot);
        if (SamplePlayed == 15) SamplePlayed = 0;   // every slot had its turn: a new round
        if (SampleRepeat[slot] == 0 || SampleAmbiance[slot] == -1) continue;
        if (!IsSamplePlaying((u32)(u16)SampleAmbiance[slot])) PlayAmbianceSlot(slot, SampleRepeat[slot], Rnd_Next() % 127);
        break;
    }
    const s32 spread = SecondEcart != 0 ? Rnd_Next() % SecondEcart : 0;
    TimerNextAmbiance = now + (u32)((SecondMin + spread) * 1000);
}

void RefreshActorSample(T_OBJET* o) {
    if (StepSampleRefresh == 0 || o->SampleHandle == 0) return;
    ParmSampleVolume = o->SampleVolume;
    const u32 handle = (u32)o->SampleHandle;
    if (handle > 0xFFFFFF && IsSamplePlaying(handle)) {
        HQ_3D_ChangePanSample(handle, o->Obj.X, o->Obj.Y, o->Obj.Z);
    } else {
        // Out of earshot or ended: started again from the sample it carries.
        o->SampleHandle = (s32)HQ_3D_MixSample((int)((handle >> 8) & 0xFFFF), 4096, 0, 0, o->Obj.X, o->Obj.Y, o->Obj.Z);
    }
}
