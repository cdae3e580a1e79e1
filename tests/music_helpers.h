#pragma once
// Music test helpers: audio files made by real tools (sox, oggenc), hand-made
// RIFF bytes, reading a music source to the end, and a log captured in a file.
#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "media/music_stream.h"
#include "platform/log.h"
#include "tests/iso_helpers.h"

namespace musictest {

inline bool Shell(const std::string& cmd) { return std::system(("timeout 60 " + cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A sine of freq Hz, rate Hz, the given channels and seconds, as 16-bit PCM WAV.
inline bool MakeSine(const std::string& out, int rate, int channels, double seconds, int freq = 440) {
    return Shell("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 -e signed-integer '" +
               out + "' synth " + std::to_string(seconds) + " sine " + std::to_string(freq) + " vol 0.6");
}

inline void Put16(std::string& s, u32 v) { s += (char)(v & 0xFF); s += (char)(v >> 8 & 0xFF); }
inline void Put32(std::string& s, u32 v) { Put16(s, v & 0xFFFF); Put16(s, v >> 16); }
inline std::string Chunk(const char* id, const std::string& body, bool pad = true) {
    std::string s(id, 4);
    Put32(s, (u32)body.size());
    s += body;
    if (pad && (body.size() & 1)) s += '\0';
    return s;
}
// A WAVEFORMATEX body: tag, channels, rate, block align, bits, then extra bytes.
inline std::string Fmt(u32 tag, u32 channels, u32 rate, u32 blockAlign, u32 bits, const std::string& extra = "") {
    std::string s;
    Put16(s, tag); Put16(s, channels); Put32(s, rate); Put32(s, rate * blockAlign); Put16(s, blockAlign);
    Put16(s, bits);
    if (!extra.empty()) { Put16(s, (u32)extra.size()); s += extra; }
    return s;
}
// A RIFF WAVE file of the given chunks; riffSize < 0 writes the true size.
inline std::string Riff(const std::string& chunks, long riffSize = -1, const char* form = "WAVE") {
    std::string s = "RIFF";
    Put32(s, riffSize < 0 ? (u32)(chunks.size() + 4) : (u32)riffSize);
    return s + std::string(form, 4) + chunks;
}
// 16-bit mono samples 0, 1, 2, ... as little-endian bytes.
inline std::string Ramp(int frames) {
    std::string s;
    for (int i = 0; i < frames; i++) Put16(s, (u32)(i * 7) & 0xFFFF);
    return s;
}

// Everything a source yields, converted to 16-bit samples of its own channels
// and rate. Returns the Read result that ended it (0 end, < 0 error).
inline int ReadAll(MusicSource* src, std::vector<s16>* out, SDL_AudioSpec* specOut = nullptr, size_t maxSamples = 1 << 24) {
    std::vector<u8> raw;
    int r;
    for (;;) {
        const unsigned char* data = nullptr;
        unsigned int bytes = 0;
        r = src->Read(&data, &bytes);
        if (r <= 0) break;
        raw.insert(raw.end(), data, data + bytes);
        if (raw.size() / 2 > maxSamples) break;
    }
    if (specOut) *specOut = src->spec;
    out->clear();
    if (raw.empty()) return r;
    SDL_AudioSpec dst = src->spec;
    dst.format = SDL_AUDIO_S16LE;
    Uint8* conv = nullptr;
    int len = 0;
    if (!SDL_ConvertAudioSamples(&src->spec, raw.data(), (int)raw.size(), &dst, &conv, &len)) {
        ADD_FAILURE() << SDL_GetError();
        return -1;
    }
    out->assign((s16*)conv, (s16*)conv + len / 2);
    SDL_free(conv);
    return r;
}

// Root-mean-square difference over the overlap, relative to full scale.
inline double RmsError(const std::vector<s16>& a, const std::vector<s16>& b, size_t from = 0) {
    size_t n = std::min(a.size(), b.size());
    if (n <= from) return 1.0;
    double sum = 0;
    for (size_t i = from; i < n; i++) {
        double d = (a[i] - b[i]) / 32768.0;
        sum += d * d;
    }
    return std::sqrt(sum / (double)(n - from));
}

// The program log captured in a file for one test.
class LogCapture {
public:
    explicit LogCapture(const std::string& path) : path_(path) {
        Log_Init();
        Log_SetLevel(LOG_DEBUG);
        Log_AddSink(Log_MakeFileSink(path.c_str()));
    }
    ~LogCapture() { Log_Shutdown(); }
    std::string Text() const {
        std::ifstream f(path_);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    bool Has(const std::string& needle) const { return Text().find(needle) != std::string::npos; }
private:
    std::string path_;
};

}  // namespace musictest
