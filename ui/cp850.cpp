// UTF-8 texts of the engine itself (menu labels, language names, values typed
// by the user) turned into the code page of the game's font just before drawing.
#include "ui/ui.h"
#include "platform/log.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Code page 850 byte of U+00A0 + i: the page holds every Latin-1 character.
constexpr u8 kLatin1ToCp850[96] = {
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,  // A0
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,  // B0
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,  // C0
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,  // D0
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E0
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,  // F0
};

bool IsContinuation(u8 b) { return (b & 0xC0) == 0x80; }

}  // namespace

u8 UnicodeToCp850(u32 cp) {
    if (cp >= 0xA0 && cp <= 0xFF) return kLatin1ToCp850[cp - 0xA0];
    switch (cp) {
    case 0x0131: return 0xD5;
    case 0x0192: return 0x9F;
    case 0x2013: case 0x2014: return '-';
    case 0x2018: case 0x2019: return '\'';
    case 0x201C: case 0x201D: return '"';
    case 0x2026: return '.';
    default: return '?';
    }
}

void CopyUtf8ToCp850(char* dst, const char* src, size_t size) {
    if (!dst || size == 0) return;
    const u8* s = (const u8*)(src ? src : "");
    size_t n = 0;
    while (*s && n + 1 < size) {
        u8 b0 = s[0];
        u32 cp;
        int len;
        if (b0 < 0x80) {
            cp = b0, len = 1;
        } else if ((b0 & 0xE0) == 0xC0 && IsContinuation(s[1])) {
            cp = ((u32)(b0 & 0x1F) << 6) | (s[1] & 0x3F), len = 2;
        } else if ((b0 & 0xF0) == 0xE0 && IsContinuation(s[1]) && IsContinuation(s[2])) {
            cp = ((u32)(b0 & 0x0F) << 12) | ((u32)(s[1] & 0x3F) << 6) | (s[2] & 0x3F), len = 3;
        } else {
            // Not a sequence we decode: the byte goes through as it is.
            dst[n++] = (char)b0;
            s++;
            continue;
        }
        dst[n++] = (char)(cp >= 0x80 ? UnicodeToCp850(cp) : (u8)cp);
        s += len;
    }
    dst[n] = 0;
}

void FormatUtf8ToCp850(char* dst, size_t size, const char* format, ...) {
    if (!dst || size == 0) return;
    dst[0] = 0;
    char* tmp = (char*)malloc(size);
    if (!tmp) {
        Platform_Log(3, "Unable to allocate UTF-8 conversion buffer");
        return;
    }
    va_list ap;
    va_start(ap, format);
    int r = vsnprintf(tmp, size, format, ap);
    va_end(ap);
    if (r < 0) tmp[0] = 0;
    CopyUtf8ToCp850(dst, tmp, size);
    free(tmp);
}

bool EqualsIgnoringCaseAndEncoding(const char* a, const char* b) {
    const u8* p = (const u8*)a;
    const u8* q = (const u8*)b;
    while (*p) {
        if (!*q) return false;
        if (*p < 0x80 && *q < 0x80) {
            int c = (*p >= 'A' && *p <= 'Z') ? *p + 32 : *p;
            int d = (*q >= 'A' && *q <= 'Z') ? *q + 32 : *q;
            if (c != d) return false;
            p++, q++;
        } else if (*p < 0x80 || *q < 0x80) {
            return false;
        } else {
            // Any run of non-ASCII bytes stands for the same accented letters.
            while (*p >= 0x80) p++;
            while (*q >= 0x80) q++;
        }
    }
    return !*q;
}
