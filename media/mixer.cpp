// The sample mixer and its voices.
#include "media/mixer.h"
#include "media/media.h"
#include "media/sample_format.h"
#include "platform/crash.h"
#include "platform/log.h"
#include "platform/timer.h"
#include <SDL3/SDL.h>
#include <dlfcn.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Mixes sounds held in a fixed set of voices into 16-bit stereo for SDL. PlaySample decodes or
// copies the caller's data into a voice and returns a handle; SDL's playback thread then pulls
// frames through SampleStreamCallback and MixVoices, which advance the voices and end those that
// have run out. The main-thread calls find a voice by handle or sample number and change it under
// the stream's lock, which SDL also holds around the callback. InitAIL has to open the stream
// before PlaySample accepts anything. Pauses are counted levels, and fades rescale the voice
// volumes one step per call.
SampleVoice voices[kSampleVoices];
s16 mixChunkBuf[kMixFrames * 2];
SDL_AudioStream* sampleStream;
int Sample_Driver_Enabled;
std::atomic<int> samplesPaused;
std::atomic<int> inverseStereo;
std::atomic<int> sfxLogEnabled;
// Starts at 0, which mixes to silence until a master volume is set.
int sampleVolume;
int SimAudioClock;
u8 samplesFade;
u64 fadeStartTime;
// The top byte is the generation. It runs from 0x01 to 0xFF and skips 0, so a handle always
// exceeds 0xFFFFFF and cannot be mistaken for a bare sample number.
u32 nextHandle = 0x01000000;

namespace {

constexpr u32 kFirstGeneration = 0x01000000;
constexpr int kFadeMs = 200;
u64 (*s_fadeClock)() = SDL_GetTicks;

void output_error() {
    SDL_LogError(SDL_LOG_CATEGORY_AUDIO, "AIL audio output: %s", SDL_GetError());
}

// Does nothing without a stream, since no callback can then be running. A failed lock is only
// logged and the caller carries on.
void lock() {
    if (sampleStream && !SDL_LockAudioStream(sampleStream)) output_error();
}

void unlock() {
    if (sampleStream && !SDL_UnlockAudioStream(sampleStream)) output_error();
}

// The arguments are evaluated only while logging is on, so nothing the program depends on may
// happen inside them.
#define SFX_LOG(...)                                  \
    do {                                              \
        if (sfxLogEnabled.load()) SDL_Log(__VA_ARGS__); \
    } while (0)

// Also runs on the playback thread when a sound runs out. It leaves handle and endTime alone,
// because IsSamplePlaying answers from them under the simulated clock even after the voice has
// gone inactive.
void end_voice(SampleVoice& v) {
    free(v.owned);
    v.owned = nullptr;
    v.data = nullptr;
    v.active = 0;
}

int active_count() {
    int n = 0;
    for (const SampleVoice& v : voices) n += v.active;
    return n;
}

u32 sample_of(u32 handle) { return (handle >> 8) & 0xFFFF; }

// The voice a handle-or-sample argument names; -1 when none matches.
int find_voice(u32 h) {
    // The low byte of a handle is the voice index, so one comparison settles it; comparing the
    // whole handle rejects a voice that has since been reused. 0x03000502 is sample 5 in voice 2,
    // generation 3.
    if (h > 0xFFFFFF) {
        u32 i = h & 0xFF;
        return i < kSampleVoices && voices[i].active && voices[i].handle == h ? (int)i : -1;
    }
    for (int i = 0; i < kSampleVoices; i++)
        if (voices[i].active && sample_of(voices[i].handle) == (h & 0xFFFF)) return i;
    return -1;
}

// Unlike find_voice this ignores active, so it also finds sounds that have finished mixing. A
// handle of 0 marks a voice not used since it was cleared, which keeps sample number 0 from
// matching it.
bool matches_any_state(const SampleVoice& v, u32 h) {
    if (h > 0xFFFFFF) return v.handle == h;
    return v.handle != 0 && sample_of(v.handle) == (h & 0xFFFF);
}

// Pitch 4096 is the sound's own speed. A 22050 Hz mono sound advances 0.5 values per output frame,
// and pitch 8192 makes that 1.0. Interleaved sounds advance twice as far because pos counts
// values, not frames.
float step_for(s32 pitch, s32 rate, s32 channels) {
    float ratio = (float)rate / 44100.0f;
    if (channels > 1) ratio *= 2.0f;
    return (float)pitch * ratio / 4096.0f;
}

int clamp_pan(int pan) { return pan < 0 ? 0 : pan > 127 ? 127 : pan; }

// Takes a free voice if there is one, else gives up a playing one: first among sounds played once,
// then among those with a finite repeat, and endless loops last. Within a group the smallest
// handle goes, which is the oldest generation until the counter wraps.
int pick_voice() {
    for (int i = 0; i < kSampleVoices; i++)
        if (!voices[i].active) return i;
    auto smallest = [](auto&& accept) {
        int best = -1;
        for (int i = 0; i < kSampleVoices; i++)
            if (accept(voices[i]) && (best < 0 || voices[i].handle < voices[best].handle)) best = i;
        return best;
    };
    int v = smallest([](const SampleVoice& s) { return s.loops == 1; });
    if (v < 0) v = smallest([](const SampleVoice& s) { return s.loops != 0; });
    if (v < 0) v = smallest([](const SampleVoice&) { return true; });
    return v;
}

// A factor of 128 is full volume and 64 rounds to the nearest step: base 127 with factor 64 gives
// (8128 + 64) >> 7 = 64. Scaling starts from baseVolume each time, so repeated fade steps do not
// compound.
void scale_volumes(int factor) {
    for (SampleVoice& v : voices)
        if (v.active) {
            int vol = (v.baseVolume * factor + 64) >> 7;
            v.volume = vol > 127 ? 127 : vol;
        }
}

void ResampleAndAddToMix(SampleVoice& v, float* left, float* right, int n) {
    const s32 count = v.is8Bit ? v.size : v.size / 2;
    const int pan = v.pan;
    // The right gain rises from 0 at pan 0 to 1 at 64, and the left gain falls from 1 at 64 to 0
    // at 127. Centre therefore plays both sides at full gain.
    const float a = pan < 64 ? (float)pan / 64.0f : 1.0f;
    const float b = pan > 64 ? (float)(127 - pan) / 63.0f : 1.0f;
    const bool swap = inverseStereo.load(std::memory_order_relaxed) != 0;
    const float gl = swap ? a : b, gr = swap ? b : a;
    // 16129 is 127 * 127. Since sampleVolume can reach 128, full volume comes to about 1.008,
    // hence the cap below.
    float g = (float)v.volume * (float)sampleVolume / 16129.0f;
    if (g > 1.0f) g = 1.0f;
    const u8* bytes = v.data;
    auto value = [&](s32 k) -> float {
        // Unsigned 8-bit values are widened to the 16-bit scale: 128 becomes 0, 0 becomes -32768
        // and 255 becomes 32512.
        if (v.is8Bit) return (float)(((int)bytes[k] - 128) * 256);
        return (float)(s16)(bytes[2 * k] | bytes[2 * k + 1] << 8);
    };
    float pos = v.pos;
    for (int f = 0; f < n; f++) {
        s32 i = (s32)pos;
        if (i >= count) {
            // One pass is over. An endless sound (loops 0) skips the count and starts again; a
            // finite one ends once it has made its passes, leaving the rest of the chunk to the
            // other voices.
            if (v.loops != 0 && ++v.loopsDone >= v.loops) {
                end_voice(v);
                return;
            }
            pos = 0.0f;
            i = 0;
            // A 16-bit sound of a single byte holds no whole value, so there is nothing to read.
            if (count <= 0) break;
        }
        float frac = pos - (float)i;
        // The last value is interpolated with itself, which keeps the read inside the block.
        s32 j = i + 1 < count ? i + 1 : i;
        float vi = value(i);
        float s = vi + (value(j) - vi) * frac;
        // The last 63 values of each pass of a finite sound ramp down, from 63/64 to 1/64, so that
        // it does not stop with a click. Endless sounds are left alone, as a dip would be heard at
        // each turn.
        if (v.loops != 0 && count - i <= 63) s *= (float)(count - i) / 64.0f;
        left[f] += gl * g * s;
        right[f] += gr * g * s;
        pos += v.step;
    }
    v.pos = pos;
}

s16 to_s16(float x) {
    if (x > 32767.0f) return 32767;
    if (x < -32768.0f) return -32768;
    return (s16)x;
}

}  // namespace

void Sample_SetFadeClock(u64 (*clock)()) { s_fadeClock = clock ? clock : SDL_GetTicks; }

void Sample_ClearVoices() {
    for (SampleVoice& v : voices) {
        free(v.owned);
        v = SampleVoice{};
    }
}

// Voices are summed as floats and clamped only at the end, so loud voices may exceed the 16-bit
// range on the way and still cancel out.
void MixVoices(int frames) {
    if (frames < 1) return;
    if (frames > kMixFrames) frames = kMixFrames;
    float left[kMixFrames] = {}, right[kMixFrames] = {};
    for (SampleVoice& v : voices)
        if (v.active && v.data) ResampleAndAddToMix(v, left, right, frames);
    for (int f = 0; f < frames; f++) {
        mixChunkBuf[2 * f] = to_s16(left[f]);
        mixChunkBuf[2 * f + 1] = to_s16(right[f]);
    }
}

void SampleStreamCallback(void*, SDL_AudioStream* stream, int additional, int) {
    // Kept per thread, so a playback thread started later prepares itself too.
    static thread_local bool prepared = false;
    if (!prepared) {
        prepared = true;
        Crash_PrepareThread();
    }
    // Supplying nothing leaves the voices where they are, so they continue from the same position
    // after the pause.
    if (samplesPaused.load() > 0) return;
    while (additional > 3) {
        // Four bytes make one stereo frame. A request for 10000 bytes is served as 1024, 1024 and
        // 452 frames; a remainder under four bytes is dropped.
        int frames = additional > 4099 ? kMixFrames : additional / 4;
        MixVoices(frames);
        if (!SDL_PutAudioStreamData(stream, mixChunkBuf, frames * 4)) output_error();
        additional -= frames * 4;
    }
}

namespace {

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// alsa-lib reports its own errors on standard error from inside SDL's device
// probe: without a sound card that is a screenful for every device opened.
// Its handler is process-wide, so the library is loaded here first (SDL's
// later load gets the same copy) and given a silent one; SDL still reports
// the failure itself.
void QuietAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    auto setHandler = (int (*)(Handler))dlsym(lib, "snd_lib_error_set_handler");
    if (setHandler) setHandler(SilentAlsaError);
}

}  // namespace

void InitAIL_Subsystem(int noAudio) {
    if (noAudio) return;
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO)) atexit(ClearAIL);
    else SDL_Log("SDL AIL: Could not init audio: %s", SDL_GetError());
}

void InitAIL(int noAudio) {
    if (noAudio) {
        Log_Info("Audio      disabled (--no-audio)");
        return;
    }
    if (sampleStream) {
        Log_Info("Audio      44100 Hz stereo");
        return;
    }
    // Done before the stream exists, because the callback may read the voices as soon as the
    // device runs.
    Sample_ClearVoices();
    SDL_AudioSpec spec{};
    spec.format = SDL_AUDIO_S16LE;
    spec.channels = 2;
    spec.freq = 44100;
    sampleStream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, SampleStreamCallback, nullptr);
    if (!sampleStream) {
        SDL_Log("SDL AIL: Could not open sample stream: %s", SDL_GetError());
        Log_Warn("Audio      none - running silently");
        // Only the effects and the speech go without: the music and the
        // movies open streams of their own, which may still find a device.
        return;
    }
    // SDL opens the device of such a stream paused, so without this call nothing would be heard.
    if (!SDL_ResumeAudioStreamDevice(sampleStream)) output_error();
    Sample_Driver_Enabled = 1;
    Log_Info("Audio      44100 Hz stereo");
}

void ClearAIL() {
    // Closing the subsystem destroys the stream; the voices' copies go with it.
    sampleStream = nullptr;
    Sample_Driver_Enabled = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Must follow the shutdown above: until the device is closed the callback may still be reading
    // these blocks.
    Sample_ClearVoices();
}

u32 PlaySample(const void* data, s32 size, u32 sample, s32 pitch, s32 repeat, s32 volume, s32 pan) {
    sample &= 0xFFFF;
    if (!Sample_Driver_Enabled || !data || size <= 0) {
        SFX_LOG("[SFX] PlaySample REJECTED user=0x%04X (enabled=%d buf=%p size=%d)", (unsigned)sample,
                Sample_Driver_Enabled, data, (int)size);
        return 0xFFFFFFFF;
    }
    SampleFormat fmt = Sample_Recognise((const u8*)data, size);
    if (pitch <= 0) pitch = 4096;

    lock();
    int vi = -1;
    for (int i = 0; i < kSampleVoices && vi < 0; i++)
        if (!voices[i].active) vi = i;
    if (vi >= 0) {
        SFX_LOG("[SFX] ALLOC voice %d for user=0x%04X repeat=%d vol=%d pan=%d | %d/%d active", vi, (unsigned)sample,
                (int)repeat, (int)volume, (int)pan, active_count(), kSampleVoices);
    } else {
        vi = pick_voice();
        SFX_LOG("[SFX] STEAL voice %d (repeat=%d user=0x%04X) for user=0x%04X repeat=%d | %d/%d active", vi,
                (int)voices[vi].loops, (unsigned)sample_of(voices[vi].handle), (unsigned)sample, (int)repeat,
                active_count(), kSampleVoices);
    }
    SampleVoice& v = voices[vi];
    // A stolen sound ends here, before the new data is known to be usable, so a failure below
    // leaves the voice free. Clearing endTime stops the old handle from counting as playing under
    // the simulated clock.
    end_voice(v);
    v.endTime = 0;

    u8* block = nullptr;
    s32 bytes = 0;
    bool is8 = false;
    if (fmt.kind == SAMPLE_IMA) {
        std::vector<s16> values;
        if (!Sample_DecodeIma((const u8*)data + fmt.offset, fmt.length, fmt.blockAlign, fmt.channels, &values) ||
            values.empty()) {
            unlock();
            return 0xFFFFFFFF;
        }
        bytes = (s32)(values.size() * 2);
        block = (u8*)malloc((size_t)bytes);
        if (block) memcpy(block, values.data(), (size_t)bytes);
    } else {
        bytes = fmt.length;
        is8 = fmt.kind != SAMPLE_PCM16;
        block = bytes > 0 ? (u8*)malloc((size_t)bytes) : nullptr;
        if (block) memcpy(block, (const u8*)data + fmt.offset, (size_t)bytes);
    }
    if (!block) {
        unlock();
        return 0xFFFFFFFF;
    }

    // The voice owns this copy, so the caller's buffer is not needed after the return.
    v.data = v.owned = block;
    v.size = bytes;
    v.is8Bit = is8;
    v.rate = fmt.rate;
    v.channels = fmt.channels;
    v.pos = 0.0f;
    v.loopsDone = 0;
    v.baseVolume = volume > 127 ? 127 : volume;
    // A sound started while faded out begins silent; the fade-in raises it from baseVolume with
    // the others.
    v.volume = samplesFade ? 0 : v.baseVolume;
    v.loops = repeat;
    v.pan = clamp_pan(pan);
    v.step = step_for(pitch, v.rate, v.channels);
    v.handle = sample << 8 | nextHandle | (u32)vi;
    v.startTime = TimerSystemHR;
    if (repeat == 0) {
        v.endTime = 0xFFFFFFFF;
    } else {
        s32 count = v.is8Bit ? v.size : v.size / 2;
        if (count < 1 || v.step <= 0.0f) {
            v.endTime = 0;
        } else {
            // Length in output frames turned into milliseconds and rounded. 22050 values at step
            // 0.5 last 44100 frames, so one pass gives 1000 ms. An end that falls on 0 or
            // 0xFFFFFFFF becomes 1, as those two values have meanings of their own.
            double ms = (double)count / (double)v.step * repeat * 1000.0 / 44100.0 + 0.5;
            u32 end = (u32)(u64)ms + TimerSystemHR;
            v.endTime = end == 0 || end == 0xFFFFFFFF ? 1 : end;
        }
    }
    v.active = 1;
    nextHandle = nextHandle >= 0xFF000000 ? kFirstGeneration : nextHandle + kFirstGeneration;
    u32 handle = v.handle;
    unlock();
    return handle;
}

void StopOneSample(u32 h) {
    SFX_LOG("[SFX] StopOneSample handle=0x%08X", (unsigned)h);
    lock();
    int vi = find_voice(h);
    if (vi >= 0) end_voice(voices[vi]);
    for (SampleVoice& v : voices)
        if (matches_any_state(v, h)) v.endTime = 0;
    unlock();
}

void StopSamples() {
    SFX_LOG("[SFX] StopSamples (all voices)");
    lock();
    for (SampleVoice& v : voices) {
        end_voice(v);
        v.endTime = 0;
    }
    nextHandle = kFirstGeneration;
    // Drops every pause level at once, so the device is resumed below however deep the pauses
    // were.
    samplesPaused = 0;
    unlock();
    if (sampleStream && !SDL_ResumeAudioStreamDevice(sampleStream)) output_error();
}

void PauseSamples() {
    int depth = ++samplesPaused;
    SFX_LOG("[SFX] PauseSamples -> samplesPaused=%d", depth);
    // Only the first level pauses the device and only the last ResumeSamples restarts it, so
    // nested pauses need matching resumes.
    if (depth == 1 && sampleStream && !SDL_PauseAudioStreamDevice(sampleStream)) output_error();
}

void ResumeSamples() {
    int depth = samplesPaused.load();
    if (depth <= 0) {
        SFX_LOG("[SFX] ResumeSamples IGNORED (samplesPaused=%d already 0)", depth);
        return;
    }
    depth = --samplesPaused;
    SFX_LOG("[SFX] ResumeSamples -> samplesPaused=%d", depth);
    if (depth == 0 && sampleStream && !SDL_ResumeAudioStreamDevice(sampleStream)) output_error();
}

int GetSamplesPausedCount() { return samplesPaused.load(); }

int FadeOutSamples(int delay) {
    u64 now = s_fadeClock();
    // The first call starts the clock and later calls measure from it. The flag stays set once the
    // fade reaches 0, until FadeInSamples clears it.
    if (!samplesFade) {
        samplesFade = 1;
        fadeStartTime = now;
        SFX_LOG("[SFX] FadeOutSamples START delay=%d", delay);
    }
    s64 remaining = (s64)(fadeStartTime + kFadeMs) - (s64)now;
    if (remaining < 0) remaining = 0;
    lock();
    // Maps the 200 ms onto factors 128 to 0: 200 left gives 128, 50 left gives 32.
    scale_volumes((int)(remaining * 16 / 25));
    unlock();
    return (int)remaining;
}

int FadeInSamples(int delay) {
    if (delay == 0) {
        if (!samplesFade) return 0;
        SFX_LOG("[SFX] FadeInSamples RESET (delay=0, clearing fade flag)");
        samplesFade = 0;
        lock();
        for (SampleVoice& v : voices)
            if (v.active) v.volume = v.baseVolume;
        unlock();
        return 0;
    }
    u64 now = s_fadeClock();
    s64 elapsed;
    // The first call after a fade-out restarts the clock at silence. With no fade begun recently,
    // elapsed is capped at 200 and the volumes are simply full.
    if (samplesFade) {
        samplesFade = 0;
        fadeStartTime = now;
        SFX_LOG("[SFX] FadeInSamples START delay=%d", delay);
        elapsed = 0;
    } else {
        elapsed = (s64)now - (s64)fadeStartTime;
        elapsed = elapsed < 0 ? 0 : elapsed > kFadeMs ? kFadeMs : elapsed;
    }
    lock();
    scale_volumes((int)(elapsed * 16 / 25));
    unlock();
    return (int)elapsed;
}

u32 IsSamplePlaying(u32 h) {
    lock();
    u32 result = 0;
    if (FixedDtActive || SimAudioClock) {
        for (const SampleVoice& v : voices) {
            // The signed difference survives a wrap of the timer. With an end of 1500, the sound
            // is live at 1499 and over at 1500, whatever the playback thread has reached, so a
            // replay gets the same answers.
            bool live = v.endTime == 0xFFFFFFFF || (v.endTime != 0 && (s32)(v.endTime - TimerSystemHR) > 0);
            if (live && matches_any_state(v, h)) {
                result = v.startTime ? v.startTime : 1;
                break;
            }
        }
    } else {
        int vi = find_voice(h);
        if (vi >= 0) result = voices[vi].startTime ? voices[vi].startTime : 1;
    }
    unlock();
    return result;
}

void ChangeVolumePanSample(u32 h, int volume, int pan) {
    SFX_LOG("[SFX] ChangeVolumePanSample handle=0x%08X vol=%d pan=%d", (unsigned)h, volume, pan);
    lock();
    int vi = find_voice(h);
    if (vi >= 0) {
        // Setting baseVolume as well makes later fade steps scale from the new volume.
        voices[vi].volume = voices[vi].baseVolume = volume > 127 ? 127 : volume;
        voices[vi].pan = clamp_pan(pan);
    }
    unlock();
}

void ChangePitchbendSample(u32 h, int pitch) {
    SFX_LOG("[SFX] ChangePitchbendSample handle=0x%08X pitch=%d", (unsigned)h, pitch);
    // A pitch of 0 or less would stop or reverse the read position; as at the
    // start, it means the sound's own speed.
    if (pitch <= 0) pitch = 4096;
    lock();
    int vi = find_voice(h);
    if (vi >= 0) voices[vi].step = step_for(pitch, voices[vi].rate, voices[vi].channels);
    unlock();
}

void SetMasterVolumeSample(int vol) {
    lock();
    // Adding 1 makes 127 become 128, while 0 stays 0 for true silence.
    sampleVolume = vol == 0 ? 0 : vol + 1;
    unlock();
    SFX_LOG("[SFX] SetMasterVolumeSample vol=%d -> %d", vol, sampleVolume);
}
