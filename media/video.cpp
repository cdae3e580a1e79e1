// Cut scenes: Smacker movies of the movie bank played by name, scaled onto the
// work screen with their palette, their sound pushed one frame ahead on a
// stream of their own after a pre-roll, paced on the game's clock, frozen
// while the console is open or the window has lost focus, skippable.
#include "media/video.h"
#include <SDL3/SDL.h>
#include <strings.h>
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include "data/settings_vars.h"
#include "media/media.h"
#include "media/mixer.h"
#include "media/movie.h"
#include "media/moviebank.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/palette.h"
#include "render/screenshot.h"

// PlayVmf drives a movie from start to finish: it looks the name up in the list text, marks the
// movie as seen, opens it, queues the sound of the first frames, then draws, times and polls frame
// by frame before fading out and bringing the samples back. Video_MixFrameSound mixes a frame's
// sound into the format of the first chosen track, which is also the format videoStream is opened
// with. Now and WaitStep must follow the same clock, and s_playvmf_playing turns away a nested
// call.
char PathVmf[256];
u8 *ListVmf, *EndListVmf, *PtrVmf;
SDL_AudioStream* videoStream;
int videoLogEnabled;
char s_video_capture_path[256];
int s_playvmf_playing;
const char* voiceLang[3] = {"FR", "DE", "EN"};

namespace {

constexpr u32 kEscape = 41;
constexpr u32 kMenusBit = 0x400;
constexpr int kMovieW = 320, kMovieH = 200;
constexpr double kMostUsPerFrame = 1e6;   // one frame a second
constexpr int kSeenFirstVar = 235;

void VideoLog(const char* fmt, ...) ZARN_PRINTF(1, 2);
void VideoLog(const char* fmt, ...) {
    if (!videoLogEnabled) return;
    char line[768];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    Log_Info("%s", line);
}

bool IsSeparator(u8 b) { return b <= 32 || b >= 128; }

// Repeated calls are harmless because the pointer is cleared. PlayVmf relies on that, dropping the
// stream on several exits and once more after the frame loop.
void DestroyStream() {
    if (videoStream) SDL_DestroyAudioStream(videoStream);
    videoStream = nullptr;
}

// The pacing clock: the virtual clock while it runs; while a recording or a
// replay drives the frame clock, that clock, which a replay advances by the
// recorded deltas alone, so each frame ends after the same polls as when it
// was recorded; else the platform's.
u32 Now() {
    if (FixedDtActive && FixedDtTicking) return FixedDtNow;
    if (s_frameClockValid) return s_frameClock;
    return (u32)g_platform.Ticks();
}

// One pass of a wait: the virtual clock steps when it runs, the frame clock
// takes a wait step when it drives the game, else a 1 ms sleep.
void WaitStep() {
    // The cases follow the order in Now: the step has to advance the clock Now reads, or the wait
    // in PlayVmf would not reach its deadline.
    if (FixedDtActive && FixedDtTicking) FixedDtStep();
    else if (s_frameClockValid) Timer_FixedDtPump();
    else g_platform.Delay(1);
}

void ClearAndPresentClipWindow() {
    BoxCls(BoxClipXMin, BoxClipYMin, BoxClipXMax - 1, BoxClipYMax - 1);
    BoxBlit();
}

void PresentWholeScreen() {
    NewBox(&pBoxStaticList, 0, 0, (int)ModeDesiredX, (int)ModeDesiredY);
    BoxBlit();
}

void SetSeenMark(int n) {
    // Sixteen marks share a variable: movie 37 is bit 5 of variable 237. The OR below keeps the
    // other fifteen.
    const int var = kSeenFirstVar + n / 16;
    if (var >= kMediaGameVars) {
        Log_Warn("[VIDEO] movie %d has no seen mark (game variable %d)", n, var);
        return;
    }
    if (g_mediaGameHooks.setGameVar) g_mediaGameHooks.setGameVar(var, (s16)(Media_GameVar(var) | 1 << (n % 16)));
}

// A track's value j as a signed number in the output's range.
int TrackValue(const VideoTrackSound& t, u32 j, int outBits) {
    int v;
    if (t.bits == 16) v = (s16)(t.data[2 * j] | t.data[2 * j + 1] << 8);
    else v = (int)t.data[j] - 128;
    if (outBits == 16 && t.bits != 16) v *= 256;
    if (outBits != 16 && t.bits == 16) v /= 256;
    return v;
}

}  // namespace

// Returns the zero-based position of the name in the list, which PlayVmf uses as the movie's
// number in the bank, or -1. Both sides are compared without case and up to their first dot.
int GetNumVmf(const char* name) {
    if (!ListVmf || !EndListVmf || !name) return -1;
    const char* dot = strchr(name, '.');
    const size_t k = dot ? (size_t)(dot - name) : strlen(name);
    int count = 0;
    for (PtrVmf = ListVmf;;) {
        while (PtrVmf < EndListVmf && IsSeparator(*PtrVmf)) PtrVmf++;
        if (PtrVmf >= EndListVmf) return -1;
        const u8* start = PtrVmf;
        while (PtrVmf < EndListVmf && !IsSeparator(*PtrVmf)) PtrVmf++;
        if (PtrVmf >= EndListVmf) return -1;   // no separator after it
        const size_t length = (size_t)(PtrVmf - start);
        const u8* own = (const u8*)memchr(start, '.', length);
        const size_t key = own ? (size_t)(own - start) : length;
        // Equal key lengths stop INTRO from matching INTRO2. An entry over 22 bytes cannot match
        // but is still counted, so later positions hold.
        if (length <= 22 && key == k && strncasecmp((const char*)start, name, k) == 0) return count;
        count++;
    }
}

void Video_RequestCapture(const char* path) {
    snprintf(s_video_capture_path, sizeof s_video_capture_path, "%s", path ? path : "");
}

VideoPlacement Video_Placement(u32 screenW, u32 screenH, int fullScreen) {
    int w = 2 * kMovieW, h = 2 * kMovieH;
    if (fullScreen) {
        // The smaller ratio keeps the picture's shape: 1024x768 gives min(3.2, 3.84), so 1024x640
        // with 64 rows free above and below.
        const double s = std::min((double)screenW / kMovieW, (double)screenH / kMovieH);
        w = (int)(kMovieW * s + 0.5);
        h = (int)(kMovieH * s + 0.5);
    }
    w = std::min(w, (int)screenW);
    h = std::min(h, (int)screenH);
    return {((int)screenW - w) / 2, ((int)screenH - h) / 2, w, h};
}

void Video_ScaleFrame(const u8* frame, const VideoPlacement& at) {
    for (int y = 0; y < at.height; y++) {
        const u8* row = frame + (size_t)(y * kMovieH / at.height) * kMovieW;
        u8* out = Log + TabOffLine[at.top + y] + at.left;
        // At width 640 acc reaches 640 on every second pixel, so each column is drawn twice. sx
        // stays below 320 for the pixels read and reaches 320 only after the last one.
        int sx = 0, acc = 0;
        for (int x = 0; x < at.width; x++) {
            out[x] = row[sx];
            // The source column moves on each time 320 per pixel fills the width.
            for (acc += kMovieW; acc >= at.width; acc -= at.width) sx++;
        }
    }
}

// Out of line, so that coverage reports name it.
__attribute__((noinline)) unsigned long Video_PrerollFrames(unsigned long frames) {
    if (frames < 9) return 0;
    // The count stays below frames in each case (9 gives 4, 16 gives 15, 31 gives 25, 61 gives
    // 30), so PlayVmf can step past the pre-rolled frames without running off the end.
    return frames >= 61 ? 30 : frames >= 31 ? 25 : frames >= 16 ? 15 : frames / 2;
}

u32 Video_MixFrameSound(const VideoTrackSound* tracks, int count, double usPerFrame, u8* out) {
    if (count <= 0 || tracks[0].rate == 0) return 0;
    const u32 R = tracks[0].rate;
    const int c = tracks[0].channels < 2 ? 1 : 2;
    const int bits = tracks[0].bits == 16 ? 16 : 8;
    const int valueBytes = bits / 8;
    // Bytes in one frame time, used when no track has data so that the stream gets silence of
    // matching length: 66667 us at 22050 Hz, mono, 8-bit is 1470. With no frame time, a thirtieth
    // of a second is used.
    double E = usPerFrame > 0 ? usPerFrame / 1e6 * R * c : (double)R * c / 30;
    if (bits == 16) E *= 2;

    // A mono 22050 Hz voice track under a 22050 Hz scene track is stretched
    // as if it were 11025 Hz.
    auto halfRateVoice = [&](const VideoTrackSound& t) {
        return R == 22050 && t.track >= 1 && t.track <= 3 && t.channels < 2 && t.rate == 22050;
    };
    u64 L = 0;
    bool any = false;
    for (int i = 0; i < count; i++) {
        const VideoTrackSound& t = tracks[i];
        if (!t.data || t.bytes == 0 || t.rate == 0) continue;
        any = true;
        u64 len = t.rate == R ? t.bytes : (u64)t.bytes * R / t.rate;
        if (halfRateVoice(t)) len = (u64)t.bytes * 2;
        L = std::max(L, len);
    }
    if (!any) L = (u64)E;
    // Bounded by s_mix and by the caller's out buffer, which must hold kVideoMixBytes.
    L = std::min<u64>(L, kVideoMixBytes);
    L -= L % (u64)(valueBytes * c);   // whole sample frames only
    if (L == 0) return 0;

    const u32 N = (u32)(L / valueBytes);
    const int lo = bits == 16 ? -32768 : -128, hi = bits == 16 ? 32767 : 127;
    static int s_mix[kVideoMixBytes];
    std::fill(s_mix, s_mix + N, 0);
    int added = 0;
    for (int i = 0; i < count; i++) {
        const VideoTrackSound& t = tracks[i];
        if (!t.data || t.bytes == 0 || t.rate == 0) continue;
        const u32 V = t.bytes / (t.bits == 16 ? 2 : 1);
        if (V == 0) continue;
        added++;
        if (t.rate == R && !halfRateVoice(t)) {
            for (u32 j = 0; j < std::min(N, V); j++) s_mix[j] = std::clamp(s_mix[j] + TrackValue(t, j, bits), lo, hi);
        } else {
            for (u32 j = 0; j < N; j++) {
                // Linear interpolation of V values over N outputs: with V = 735 and N = 1470,
                // output 3 gives 2205, which is value 1 plus half the way to value 2. At the end
                // i1 stays on the last value.
                const u64 num = (u64)j * V;
                const u32 i0 = (u32)(num / N);
                const u32 i1 = std::min(i0 + 1, V - 1);
                const int a = TrackValue(t, std::min(i0, V - 1), bits), b = TrackValue(t, i1, bits);
                const int v = a + (int)((s64)(b - a) * (s64)(num % N) / (s64)N);
                s_mix[j] = std::clamp(s_mix[j] + v, lo, hi);
            }
        }
    }
    for (u32 j = 0; j < N; j++) {
        int v = s_mix[j];
        // Averages the tracks that had data, rounding halves away from zero: a sum of 5 from two
        // tracks gives 3, -5 gives -3. The sum was already clamped after each track was added.
        if (added > 1) v = std::clamp(v >= 0 ? (v + added / 2) / added : (v - added / 2) / added, lo, hi);
        if (bits == 16) {
            out[2 * j] = (u8)v;
            out[2 * j + 1] = (u8)(v >> 8);
        } else {
            out[j] = (u8)(v + 128);
        }
    }
    return (u32)L;
}

void PushCurrentFrameVideoAudio(const Movie* movie, const u8* chosen, int count, const u8* bits, const unsigned long* rates,
                                const u8* channels, double usPerFrame) {
    if (!videoStream || count <= 0) return;
    VideoTrackSound tracks[7];
    // The list is filled by position, while rates, channels and bits are indexed by track number.
    // Order matters: the mixer takes the output format from the first entry.
    for (int i = 0; i < count && i < 7; i++) {
        const u8 t = chosen[i];
        u32 bytes = 0;
        const u8* data = Movie_Audio(movie, t, &bytes);
        tracks[i] = {t, data, bytes, (u32)rates[t], channels[t], bits[t]};
    }
    static u8 s_out[kVideoMixBytes];
    const u32 L = Video_MixFrameSound(tracks, std::min(count, 7), usPerFrame, s_out);
    if (L > 0 && !SDL_PutAudioStreamData(videoStream, s_out, (int)L))
        SDL_LogError(SDL_LOG_CATEGORY_AUDIO, "AIL audio output: %s", SDL_GetError());
}

// Returns 0 when the name is unknown, no bank is set or a movie is already playing. After playback
// the result is a key code, or 0 if no key was seen; a skip by the menus input can also leave 0.
int PlayVmf(const char* name) {
    if (s_playvmf_playing || !name) return 0;
    s_playvmf_playing = 1;
    const int n = GetNumVmf(name);
    if (n < 0) {
        VideoLog("[VIDEO] PlayVmf: video name '%s' not found in VMF list", name);
        s_playvmf_playing = 0;
        return 0;
    }
    // Set before the bank is checked or a frame is shown, so a movie that is skipped, or has no
    // bank to come from, counts as seen too.
    SetSeenMark(n);
    if (!PathVmf[0]) {
        VideoLog("[VIDEO] PlayVmf: no movie bank, skipping '%s'", name);
        s_playvmf_playing = 0;
        return 0;
    }
    StopMusic();
    HQ_PauseSamples();

    Movie* movie = Video_OpenSource(n);
    if (!movie) {
        VideoLog("[VIDEO] PlayVmf: video source failed for index %d", n);
        s_playvmf_playing = 0;
        // A bank that is there and whose movie cannot be opened is damaged.
        TheEndUnreadableFile(PathVmf);
    }

    SetBlackPal();
    BoxReset();
    ClearAndPresentClipWindow();
    WaitNoKey = 1;
    MyKey = 0;
    GetInput(0x6FF);

    const MovieInfo& info = Movie_Info(movie);
    const unsigned long F = info.frames;
    const double usf = info.usPerFrame;
    if (info.width != kMovieW || info.height != kMovieH) {
        Movie_Close(movie);
        s_playvmf_playing = 0;
        TheEnd(END_CONTROL_FAILURE, "Unsupported video format (320x200 only)");
    }

    // Tracks: the scene's sound, and for the intro one narration track in
    // the voice language (tracks 1, 2, 3: French, German, English).
    const unsigned char mask = info.trackMask;
    const u8* channels = info.channels;
    const u8* bits = info.bits;
    const unsigned long* rates = info.rates;
    const bool intro = strncasecmp(name, "INTRO", 5) == 0;
    int voiceMask = 1;
    // Bits select tracks: 3 is tracks 0 and 1, 5 is 0 and 2, 9 is 0 and 3. A LanguageCD other than
    // 1 or 2 gets the English track.
    if (intro && FlagSpeak) voiceMask = LanguageCD == 1 ? 3 : LanguageCD == 2 ? 5 : 9;
    u8 chosen[2];
    int nChosen = 0;
    if (mask & 1) chosen[nChosen++] = 0;
    for (int t = 1; t <= 3; t++)
        if ((mask & 1 << t) && (voiceMask & 1 << t)) {
            chosen[nChosen++] = (u8)t;
            break;
        }

    if (nChosen > 0) {
        DestroyStream();
        const u8 first = chosen[0];
        if (rates[first] > (unsigned long)kMostSoundRate) {
            Log_Error("Video '%s': sound track %d at %lu Hz is beyond the %d Hz the mixer takes; playing it silent",
                      name, first, rates[first], kMostSoundRate);
        } else if (SDL_WasInit(SDL_INIT_AUDIO)) {
            SDL_AudioSpec spec = {bits[first] == 16 ? SDL_AUDIO_S16LE : SDL_AUDIO_U8, channels[first] < 2 ? 1 : 2,
                                  (int)rates[first]};
            // SDL opens the device paused, which lets the pre-roll be queued before
            // SDL_ResumeAudioStreamDevice starts it.
            videoStream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
            if (!videoStream) SDL_Log("SDL AIL: Could not open video audio stream: %s", SDL_GetError());
        }
    }
    const bool sound = videoStream != nullptr;
    if (sound && intro && nChosen == 1)
        VideoLog("[VIDEO] PlayVmf: playing '%s' index %d from %s (LanguageCD=%d, voice=off)", name, n, PathVmf,
                 LanguageCD);
    else if (sound && intro && nChosen == 2)
        VideoLog("[VIDEO] PlayVmf: playing '%s' index %d from %s (LanguageCD=%d, voice=%s track %d)", name, n, PathVmf,
                 LanguageCD, voiceLang[chosen[1] - 1], chosen[1]);
    else
        VideoLog("[VIDEO] PlayVmf: playing '%s' index %d from %s", name, n, PathVmf);

    auto push = [&] { PushCurrentFrameVideoAudio(movie, chosen, nChosen, bits, rates, channels, usf); };
    // Every present track is decoded; only the chosen ones are heard. A
    // frame time beyond a second is a damaged header, not a slow movie: it
    // would hold the game for minutes or hours per frame.
    bool ok = usf <= kMostUsPerFrame;
    if (!ok) Log_Error("Video '%s': frame time of %.0f us is out of range", name, usf);
    ok = ok && Movie_First(movie) >= 0;

    // Whole milliseconds: 66667 us gives 66. A time below 1000 us gives 0 and is replaced by 67,
    // about 15 frames a second.
    u32 t = (u32)(usf / 1000);
    if (t == 0) t = 67;
    unsigned long p = 0;
    if (ok && sound) {
        p = Video_PrerollFrames(F);
        if (p > 0) {
            for (unsigned long i = 0; i < p && ok; i++) {
                push();
                ok = Movie_Next(movie) >= 0;
            }
            // Back to frame 0 for display, since queueing the sound stepped the movie forward. A
            // failure skips the frame loop and goes on to the closing steps.
            ok = ok && Movie_First(movie) >= 0;
        }
        if (ok) SDL_ResumeAudioStreamDevice(videoStream);
    }

    const u32 W = ModeDesiredX, H = ModeDesiredY;
    const VideoPlacement at = Video_Placement(W, H, VideoFullScreen);
    for (u32 y = 0; y < H; y++) memset(Log + TabOffLine[y], 0, W);

    u8 palette[768];
    bool shown = false;
    bool hadFocus = false;
    u32 skipKey = 0;
    u32 T0 = 0;
    for (unsigned long i = 0; ok && i < F;) {
        // Frames below p were queued by the pre-roll, so the sound of each frame goes in once.
        if (sound && i >= p) push();
        Video_ScaleFrame(Movie_Video(movie), at);
        FlagBlackPal = 0;
        // Kept as a copy because the closing fade uses it after Movie_Close.
        memcpy(palette, Movie_Palette(movie), sizeof palette);
        shown = true;
        SetVideoPalette(palette);
        // Captures the first frame past index 24 and ends the movie there. A shorter movie leaves
        // the request waiting for the next one.
        if (s_video_capture_path[0] && i > 24) {
            SavePNG(s_video_capture_path, Log, W, H, palette);
            s_video_capture_path[0] = 0;
            DestroyStream();
            break;
        }
        PresentWholeScreen();
        if (i == 0) T0 = Now();
        // Counted from T0, not from the previous frame, so a late frame does not push the later
        // ones back: with t = 66, frame 9 ends at T0 + 660.
        u32 deadline = T0 + (u32)(i + 1) * t;

        bool skip = false, frozen = false;
        u32 freezeStart = 0;
        for (;;) {
            MyGetInput();
            ManageTime();
            if (MyKey == kEscape || (Input & kMenusBit)) {
                skip = true;
                skipKey = MyKey;
                break;
            }
            // A window that has not yet had focus does not freeze the movie; losing focus after
            // having it does.
            if (AppActive) hadFocus = true;
            if ((g_mediaGameHooks.consoleOpen && g_mediaGameHooks.consoleOpen()) || (!AppActive && hadFocus)) {
                if (!frozen) {
                    frozen = true;
                    if (videoStream) SDL_PauseAudioStreamDevice(videoStream);
                    VideoLog("[VIDEO] frozen (console open or unfocused)");
                    freezeStart = Now();
                }
                PresentWholeScreen();
                if (!(FixedDtActive && FixedDtTicking)) g_platform.Delay(1);
                continue;
            }
            if (frozen) {
                const u32 d = Now() - freezeStart;
                // Both move by the frozen time: T0 for the frames to come, deadline for this one.
                // Without this, a pause of 3000 ms would be followed by a burst of frames shown
                // with no wait.
                T0 += d;
                deadline += d;
                frozen = false;
                if (videoStream) SDL_ResumeAudioStreamDevice(videoStream);
                VideoLog("[VIDEO] resumed (rebased +%u ms)", d);
            }
            // The signed difference survives a clock wrap. The test comes after the poll, so input
            // is read at least once per frame.
            if ((s32)(Now() - deadline) >= 0) break;
            WaitStep();
        }
        if (skip) {
            DestroyStream();
            break;
        }
        i++;
        // i is already the next index here, so nothing more is decoded after the last frame.
        if (i < F && Movie_Next(movie) < 0) {
            Log_Error("Video '%s': unable to read frame %lu", name, i);
            DestroyStream();
            break;
        }
    }
    if (!ok) Log_Error("Video '%s': unable to read initial frames", name);
    DestroyStream();

    // Closing: fade out from what was shown, black screen, sounds back.
    u8 last[768] = {};
    // With no frame shown, the fade starts from the game's normal palette, or from black if there
    // is none.
    if (shown) memcpy(last, palette, sizeof last);
    else if (PtrPalNormal) memcpy(last, PtrPalNormal, sizeof last);
    Movie_Close(movie);
    FadeToBlack(last);
    BoxCls(BoxClipXMin, BoxClipYMin, BoxClipXMax - 1, BoxClipYMax - 1);
    BoxStaticFullflip();
    SetBlackPal();
    // Undoes HQ_PauseSamples once the screen is black; the fade-in is waited out as in
    // HQ_ResumeSamples.
    ResumeSamples();
    while (FadeInSamples(200) < 200) {
        if (FixedDtActive && FixedDtTicking) Timer_FixedDtPump();
        g_platform.Delay(1);
    }
    WaitNoKey = 1;
    MyKey = 0;
    GetInput(kMenusBit);
    s_playvmf_playing = 0;
    // The closing poll leaves MyKey 0 while keys are latched; the key that
    // ended the movie is what the callers look for (41 = skipped).
    return (int)(MyKey ? MyKey : skipKey);
}
