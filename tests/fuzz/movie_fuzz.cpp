// Movies: a Smacker file is put into a movie bank twice (stored, and
// LZSS-packed so the bank's stream decodes it on the fly). Each copy is
// opened through the movie decoder and every frame is decoded, twice (as the
// player rewinds after its sound pre-roll): pictures, palettes, and sound,
// stored or packed (the packed sound decoder, DecodeSound). A movie the player
// accepts is then played through to its end from the stored copy (the player
// reads both copies through the same calls, which the decoding has just run
// on each, so a second playback would only repeat it): scaling, palettes, the
// choice of tracks, the sound pre-roll (Video_PrerollFrames) and each frame's
// mix (Video_MixFrameSound) pushed (PushCurrentFrameVideoAudio) into a real
// SDL audio stream on SDL's dummy driver, which takes the samples. Inputs the
// player refuses (no movie, wrong size) are not played, as that refusal ends
// the run by design. The seeds carry packed and stored tracks of 8 and 16 bits,
// mono and stereo, so a 10-minute run covers all four of those functions.
// A run is cheap (about 50 a second on a loaded machine): the screen is small
// (the picture is scaled down to it), the fake clock moves 64 ms a read, so
// that fades and frame waits take a few passes, the packed copy is made by a
// one-pass packer kept out of the coverage instrumentation, and the audio
// device stays open for the process. Most of what is left is the bank's
// stream decoding its first window of a packed entry whole on the first read.
// Input: the Smacker file's bytes.
#include "tests/fuzz/fuzz.h"

#include <cstring>

#include <SDL3/SDL.h>

#include "data/settings_vars.h"
#include "media/media.h"
#include "media/mixer.h"
#include "media/movie.h"
#include "media/moviebank.h"
#include "media/video.h"
#include "platform/events.h"
#include "tests/draw2d_screen.h"
#include "tools/fixture/hqr_writer.h"
#include "tools/fixture/smacker.h"

namespace {

// Named as the intro, so that with voices on a narration track is mixed in.
u8 s_names[] = "INTROSTORED INTROPACKED\x1A";

// The sound fades run on the fake platform's clock, as the movie does.
u64 FakeClock() { return PlatformFake_State().ticks; }

// A method-1 packed stream (flag bytes from the low bit up, set = literal;
// matches of 2 to 17 bytes as (distance - 1) in 12 bits and (length - 2) in
// 4) made in one pass: each place tries the distances 1, a picture row, and
// the last match's. The engine's own compressor, searching its whole window,
// would take most of a run. Neither the packer nor the bank writer is the
// code under test: they are left out of the coverage instrumentation, whose
// comparison hooks on every byte would otherwise cost a third of a run.
#if defined(__clang__)
#define HARNESS_ONLY __attribute__((no_sanitize("coverage")))
#else
#define HARNESS_ONLY
#endif
HARNESS_ONLY std::vector<u8> QuickPack(const u8* src, u32 size) {
    std::vector<u8> out;
    out.reserve(size + size / 8 + 1);
    size_t flags = 0;
    int item = 8;
    u32 last = 2;
    for (u32 pos = 0; pos < size;) {
        if (item == 8) {
            flags = out.size();
            out.push_back(0);
            item = 0;
        }
        u32 bestLen = 0, bestDist = 0;
        const u32 tries[3] = {1u, 320u, last};
        for (int t = 0; t < (last == 1 || last == 320 ? 2 : 3); t++) {
            const u32 dist = tries[t];
            if (dist > pos || dist > 4096) continue;
            u32 len = 0;
            while (len < 17 && pos + len < size && src[pos + len] == src[pos + len - dist]) len++;
            if (len > bestLen) bestLen = len, bestDist = dist;
        }
        if (bestLen >= 2) {
            out.push_back((u8)((bestDist - 1) << 4 | (bestLen - 2)));
            out.push_back((u8)((bestDist - 1) >> 4));
            last = bestDist;
            pos += bestLen;
        } else {
            out[flags] |= (u8)(1u << item);
            out.push_back(src[pos++]);
        }
        item++;
    }
    return out;
}

// The movie bank: the movie stored, then packed, even when packing does not
// shrink it, so that every input goes through the packed stream too.
HARNESS_ONLY std::vector<u8> Bank(const u8* movie, u32 size) {
    const std::vector<u8> packed = QuickPack(movie, size);
    std::vector<u8> out(8);
    auto put32 = [&](size_t at, u32 v) {
        for (int i = 0; i < 4; i++) out[at + i] = (u8)(v >> (8 * i));
    };
    auto entry = [&](int index, const u8* payload, u32 bytes, u8 method) {
        const size_t at = out.size();
        put32((size_t)index * 4, (u32)at);
        out.resize(at + 10);
        put32(at, size);
        put32(at + 4, bytes);
        out[at + 8] = method;
        out.insert(out.end(), payload, payload + bytes);
    };
    entry(0, movie, size, 0);
    entry(1, packed.data(), (u32)packed.size(), 1);
    return out;
}

// Decodes every frame and reads every track; true when the player would
// accept the movie and it is short enough to play on the fake clock.
bool DecodeAll(int entry) {
    Movie* m = Video_OpenSource(entry);
    if (!m) return false;
    const MovieInfo info = Movie_Info(m);
    u32 sum = 0;
    for (int pass = 0; pass < 2; pass++) {
        if (Movie_First(m) < 0) break;
        for (unsigned long f = 0;;) {
            const u8* picture = Movie_Video(m);
            if (info.width && info.height) sum += picture[(size_t)info.width * info.height - 1];
            sum += Movie_Palette(m)[767];
            for (int t = 0; t < kMovieTracks; t++) {
                u32 bytes = 0;
                const u8* sound = Movie_Audio(m, t, &bytes);
                if (bytes) sum += sound[0] + sound[bytes - 1];
            }
            if (++f >= info.frames || Movie_Next(m) < 0) break;
        }
    }
    (void)sum;
    Movie_Close(m);
    return info.width == 320 && info.height == 200 && info.frames <= 64 && info.usPerFrame <= 200000;
}

void Start() {
    // The movie's sound goes to a real stream on the dummy device.
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) fuzz::Fail("no dummy audio device");
    // The device stays open for the process: each movie's stream opens a
    // logical device on it, so a run does not start and join the device's
    // thread (which sleeps a buffer's length on the dummy driver) per movie.
    if (!SDL_OpenAudioDevice(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, nullptr)) fuzz::Fail("no dummy audio device");
}
const bool kStarted = (fuzz::SetStartHook(&Start), true);

// A cheap movie for the seeds: frames of solid blocks (the picture changes
// every frame), a palette on the first, 1 ms a frame.
fixture::SmackerMovie Cheap(int frames, std::vector<fixture::SmackerTrack> tracks) {
    fixture::SmackerMovie m;
    m.width = 320;
    m.height = 200;
    m.frameRate = 1;
    for (int f = 0; f < frames; f++) {
        std::vector<u8> px(320 * 200);
        for (size_t i = 0; i < px.size(); i++) px[i] = (u8)(i / 320 / 8 * 3 + (i % 320) / 16 + f);
        m.frames.push_back(px);
        std::vector<u8> pal;
        if (f == 0)
            for (int i = 0; i < 768; i++) pal.push_back((u8)(i * 7 % 64));
        m.palettes.push_back(pal);
    }
    m.tracks = std::move(tracks);
    return m;
}

// A track of a tone with a few samples a frame.
fixture::SmackerTrack Track(u32 rate, u8 bits, u8 channels, bool packed, int frames, int period) {
    fixture::SmackerTrack t;
    t.rate = rate;
    t.bits = bits;
    t.channels = channels;
    t.packed = packed;
    for (int f = 0; f < frames; f++) {
        std::vector<u8> pcm;
        for (int i = 0; i < 40 * channels; i++) {
            const int v = (f * 40 + i) / period % 2 ? 3000 + i * 37 : -2000 - i * 11;
            if (bits == 8) pcm.push_back((u8)(128 + v / 256));
            else pcm.insert(pcm.end(), {(u8)v, (u8)(v >> 8)});
        }
        t.frames.push_back(pcm);
    }
    return t;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size > (256u << 10)) return 0;
    static TestScreen screen(64, 40);
    VideoFullScreen = 1;   // the picture fits the small screen: 64 x 40
    PlatformFake_State().dropPresents = true;
    PlatformFake_State().tickStep = 64;   // fades and frame pacing wait on the clock
    Sample_SetFadeClock(FakeClock);
    AppActive = 1;
    FlagSpeak = 1;
    LanguageCD = 1;   // the narration of track 1
    const std::string bank = fuzz::ScratchDir() + "/video.hqr";
    std::string err;
    if (!fixture::WriteFileBytes(bank, Bank(data, (u32)size), &err)) fuzz::Fail(err.c_str());
    snprintf(PathVmf, sizeof PathVmf, "%s", bank.c_str());
    ListVmf = s_names;
    EndListVmf = s_names + sizeof s_names - 1;
    const bool stored = DecodeAll(0), packed = DecodeAll(1);
    if (stored != packed) fuzz::Fail("the stored and the packed copy decode differently");
    // The player finds either copy by its name in the list.
    if (GetNumVmf("INTROSTORED") != 0 || GetNumVmf("INTROPACKED") != 1) fuzz::Fail("the movie list is misread");
    if (stored) PlayVmf("INTROSTORED");
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    using fixture::WriteSmacker;
    // Packed and stored sound of 8 and 16 bits, mono and stereo; the scene's
    // track with a narration track at another rate (mixed and stretched); a
    // movie long enough for the sound pre-roll, one too short for it.
    return {
        WriteSmacker(Cheap(6, {Track(22050, 8, 1, true, 6, 7)})),
        WriteSmacker(Cheap(12, {Track(11025, 16, 2, true, 12, 5)})),
        WriteSmacker(Cheap(10, {Track(22050, 16, 1, true, 10, 9), Track(11025, 16, 1, true, 10, 4)})),
        WriteSmacker(Cheap(20, {Track(22050, 8, 2, false, 20, 3), Track(22050, 8, 1, true, 20, 6)})),
        WriteSmacker(Cheap(4, {Track(44100, 16, 2, false, 4, 11)})),
        WriteSmacker(fixture::EndingMovie()),
    };
}
