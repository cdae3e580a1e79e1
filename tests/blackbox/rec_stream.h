#pragma once
// Reading the recordings the built program writes, record by record, for
// the black-box tests of recording and replay: where the stream starts,
// its records, the tick record of a tick, a copy with one digest bit
// flipped, the figures a replay ends with, and the run that records.
#include "platform/types.h"
#include "tests/blackbox.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace recstream {

using blackbox::LinesAfter;
using blackbox::Sandbox;
using blackbox::Slurp;

inline std::vector<std::string> Args(const Sandbox& box, std::vector<std::string> more) {
    std::vector<std::string> a = {"--game-dir", box.Path("game"), "--headless"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// The built program recording a run at 16 ms a step into rec: the script
// (its commands and tick budget), then the run's end.
inline blackbox::Result RecordRun(Sandbox& box, const std::string& rec, const std::vector<std::string>& script,
                                  const std::vector<std::string>& env = {}) {
    std::vector<std::string> a = {"--fixed-dt", "16", "--record", rec};
    a.insert(a.end(), script.begin(), script.end());
    a.push_back("--exit");
    return box.Run(Args(box, a), env);
}

inline void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

inline u32 U32At(const std::string& f, size_t at) {
    const u8* p = (const u8*)f.data() + at;
    return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24;
}

// Offset of the stream's first record: after the header's empty line and the start chunk.
inline size_t StreamStart(const std::string& f) {
    size_t at = f.find("\n\n");
    if (at == std::string::npos) return std::string::npos;
    at += 2;
    if (at < f.size() && f[at] == 'p') at += 13 + U32At(f, at + 1);
    return at;
}

// One record of the stream, walked by its own layout.
struct Record {
    size_t at = 0, size = 0;
    u8 tag = 0;
};

// Every record of the stream up to the end snapshot or the file's end.
inline std::vector<Record> Records(const std::string& f) {
    std::vector<Record> out;
    size_t at = StreamStart(f);
    while (at != std::string::npos && at < f.size()) {
        const u8 tag = (u8)f[at];
        size_t n = 0;
        if (tag < 0x20) {
            n = 1;
            if (tag & 1) n += 1 + (size_t)(u8)f[at + 1] * 3;
            if (tag & 2) n += 4;
            if (tag & 4) n += 20;
            if (tag & 8) n += 4;
            if (tag & 16) n += 1;
        } else if (tag == 0x80) {
            n = 17;
        } else if (tag == 0xC0) {
            n = 13;
        } else if (tag == 'S') {
            n = 21;
        } else if (tag == 'P' || tag == 'Q') {
            n = 7 + 4 * (size_t)((u8)f[at + 5] | (u8)f[at + 6] << 8);
        } else if (tag == 0x60) {
            n = 13;
        } else if (tag == '@') {
            n = 7 + (size_t)((u8)f[at + 5] | (u8)f[at + 6] << 8);
        } else if (tag == 'R') {
            n = 2;
        } else {
            break;   // the end snapshot, or a byte no record opens with
        }
        out.push_back({at, n, tag});
        at += n;
    }
    return out;
}

// Offset of the 64-bit tick record for tick.
inline size_t TickRecordAt(const std::string& f, u32 tick) {
    for (const Record& r : Records(f))
        if (r.tag == 0x80 && U32At(f, r.at + 1) == tick) return r.at;
    return std::string::npos;
}

// The ticks a recording holds (of one being made, up to its last flush: the
// recorder flushes at each sync record).
inline size_t TicksIn(const std::string& f) {
    size_t n = 0;
    for (const Record& r : Records(f)) n += r.tag == 0x80 || r.tag == 0xC0;
    return n;
}

// True when the recording's stream is followed by its end snapshot, which a
// recording stopped inside a game ends in: the recording was stopped.
inline bool EndsInASnapshot(const std::string& f) {
    const std::vector<Record> records = Records(f);
    const size_t at = records.empty() ? StreamStart(f) : records.back().at + records.back().size;
    return at < f.size() && f[at] == 'q';
}

// A copy of rec with one bit of tick's digest flipped, at path; false when that tick has no record.
inline bool WriteFlipped(const std::string& rec, u32 tick, const std::string& path) {
    std::string f = Slurp(rec);
    const size_t at = TickRecordAt(f, tick);
    if (at == std::string::npos) return false;
    f[at + 9] ^= 0x01;
    Write(path, f);
    return true;
}

// The figures of the replay's end report: ticks checked and first mismatch; -2 when absent.
inline std::pair<long, long> Ended(const std::string& err) {
    const std::vector<std::string> lines = LinesAfter(err, "[rec] replay ended at poll ");
    long checked = -2, mismatch = -2, poll = 0;
    if (lines.size() == 1)
        sscanf(lines[0].c_str(), "%ld: %ld ticks checked, first hash mismatch %ld,", &poll, &checked, &mismatch);
    return {checked, mismatch};
}

// A recording of a session that left its game for the main menu at tick
// 60 and ended there, as a window's session records it: made by a script,
// then its header and automation line made a window's and one quiet poll put
// in the menu before the end snapshot. Fails the calling test when the
// script's run did not go as planned.
inline void WriteEndingInTheMenu(Sandbox& box, const std::string& rec) {
    const std::string scripted = rec + ".scripted";
    const blackbox::Result made = RecordRun(box, scripted, {"--exec-at", "60", "key esc 2", "--tick", "300"});
    ASSERT_EQ(LinesAfter(made.err, "[control] the in-game menu opened at tick 60 ").size(), 1u) << made.err;
    std::string file = Slurp(scripted);
    std::remove(scripted.c_str());
    ASSERT_NE(file.find("automation 1"), std::string::npos);
    ASSERT_NE(file.find("\nmode.headless=1\n"), std::string::npos);
    file = blackbox::Replace(file, "automation 1", "automation 0");
    file = blackbox::Replace(file, "\nmode.headless=1\n", "\nmode.headless=0\n");
    const size_t end = file.size() - 13 - U32At(file, file.size() - 8);
    ASSERT_EQ(file[end], 'q');
    file.insert(end, 1, '\0');
    Write(rec, file);
}

}  // namespace recstream
