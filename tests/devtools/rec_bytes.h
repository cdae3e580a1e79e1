#pragma once
// Recording files laid out byte by byte for the reader's tests: little-endian
// fields appended in order, and the bytes as an open file read from the start.
#include <cstdio>
#include <vector>
#include "platform/types.h"

namespace recbytes {

struct Bytes {
    std::vector<u8> b;
    Bytes& u8_(u8 v) { b.push_back(v); return *this; }
    Bytes& u16_(u16 v) { return u8_((u8)v).u8_((u8)(v >> 8)); }
    Bytes& u32_(u32 v) { return u16_((u16)v).u16_((u16)(v >> 16)); }
    Bytes& u64_(u64 v) { return u32_((u32)v).u32_((u32)(v >> 32)); }
    Bytes& text(const char* s) { for (; *s; s++) b.push_back((u8)*s); return *this; }
};

// A temporary file holding bytes, at its start; null when none could be made.
inline FILE* MemFile(const std::vector<u8>& bytes) {
    FILE* f = tmpfile();
    if (f && !bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    if (f) rewind(f);
    return f;
}

}  // namespace recbytes
