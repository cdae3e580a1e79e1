#include "render/screenshot.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "data/atomicfile.h"
#include "data/files.h"
#include "platform/log.h"
#include "platform/newfile.h"
#include "platform/screen.h"
#include "render/font.h"

// The one definition of the PNG writer in the program.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

char NamePcxSave[256];
const char* const kScreenshotRefusedLine = "Screenshot refused: no picture number is left";
u8 PcxHeader[128];

static void Put16(u8* p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

u32 Pcx_EncodeRow(const u8* row, u32 width, u8* out) {
    u32 o = 0;
    for (u32 x = 0; x < width;) {
        u8 v = row[x];
        u32 n = 1;
        while (x + n < width && row[x + n] == v && n < 63) n++;
        if (n > 1 || v >= 0xC0) out[o++] = (u8)(0xC0 | n);
        out[o++] = v;
        x += n;
    }
    return o;
}

// Writes all n bytes; false on any error or short write.
static bool WriteAll(s32 h, const void* buf, u32 n) {
    const u8* p = (const u8*)buf;
    while (n > 0) {
        s32 w = Write(h, p, n);
        if (w <= 0) return false;
        p += w;
        n -= (u32)w;
    }
    return true;
}

void SavePCX(const u8* buffer, u32 width, u32 height, const u8* palette) {
    memset(PcxHeader, 0, sizeof PcxHeader);
    PcxHeader[0] = 10;
    PcxHeader[1] = 5;
    PcxHeader[2] = 1;
    PcxHeader[3] = 8;
    Put16(PcxHeader + 8, width - 1);
    Put16(PcxHeader + 10, height - 1);
    Put16(PcxHeader + 12, width);
    Put16(PcxHeader + 14, height);
    PcxHeader[65] = 1;
    Put16(PcxHeader + 66, width);

    // A new picture: a link or an old file at its name is removed, never
    // written through; a path that names a device (or links to one) is
    // written in place.
    const bool inPlace = NewFile_WritesInPlace(NamePcxSave);
    s32 h = inPlace ? OpenWrite(NamePcxSave) : OpenWriteNew(NamePcxSave);
    if (!h) return;
    bool ok = WriteAll(h, PcxHeader, sizeof PcxHeader);

    // Rows are encoded into a block that is written whenever the next row might
    // not fit; a row's code is at most twice its width.
    static u8 block[2048];
    u32 used = 0;
    u8* rowCode = (u8*)malloc((size_t)width * 2 + 1);
    if (!rowCode) ok = false;
    for (u32 y = 0; ok && y < height; y++) {
        u32 n = Pcx_EncodeRow(buffer + (size_t)y * ModeDesiredX, width, rowCode);
        for (u32 k = 0; ok && k < n;) {
            u32 take = n - k < sizeof block - used ? n - k : (u32)sizeof block - used;
            memcpy(block + used, rowCode + k, take);
            used += take;
            k += take;
            if (used == sizeof block) {
                ok = WriteAll(h, block, used);
                used = 0;
            }
        }
    }
    free(rowCode);
    if (ok) {
        if (used == sizeof block) {
            ok = WriteAll(h, block, used);
            used = 0;
        }
        block[used++] = 0x0C;
        ok = WriteAll(h, block, used) && WriteAll(h, palette, 768);
    }
    if (Close(h) != 0) ok = false;
    if (!ok) { LogPrintf("Error: Failed to write screenshot %s\n", NamePcxSave); }
}

bool SavePNG(const char* path, const u8* buffer, u32 width, u32 height, const u8* palette) {
    u8* rgb = (u8*)malloc((size_t)width * height * 3);
    if (!rgb) {
        LogPrintf("Error: Failed to allocate memory for screenshot\n");
        return false;
    }
    for (u32 y = 0; y < height; y++) {
        const u8* src = buffer + (size_t)y * ModeDesiredX;
        u8* d = rgb + (size_t)y * width * 3;
        for (u32 x = 0; x < width; x++) memcpy(d + 3 * x, palette + 3 * src[x], 3);
    }
    int len = 0;
    unsigned char* png = stbi_write_png_to_mem(rgb, (int)(width * 3), (int)width, (int)height, 3, &len);
    free(rgb);
    if (!png) {
        LogPrintf("Error: Failed to encode screenshot %s\n", path);
        return false;
    }
    // A file is replaced whole, so a reader never sees half a picture; a path
    // that names something else (a device, a pipe) is written in place, never
    // replaced, even through a link (/dev/stdout). A link to a file or to
    // nothing is replaced itself, never written through.
    const bool inPlace = NewFile_WritesInPlace(path);
    s32 h = inPlace ? OpenWrite(path) : OpenWriteAtomic(path);
    if (!h) {
        STBIW_FREE(png);
        LogPrintf("Error: Failed to save screenshot to %s\n", path);
        return false;
    }
    bool ok;
    if (inPlace) {
        ok = WriteAll(h, png, (u32)len);
        if (Close(h) != 0) ok = false;
    } else {
        ok = WriteFully(h, png, (u32)len);
        if (ok) ok = CommitWriteAtomic(h) == 1;
        else AbortWriteAtomic(h);
    }
    STBIW_FREE(png);
    if (!ok) {
        LogPrintf("Error: Failed to write screenshot %s\n", path);
        return false;
    }
    LogPrintf("Screenshot saved: %s\n", path);
    return true;
}

void PrintScreenshotMessage(int update) {
    constexpr int kLeft = 50, kTop = 8;
    char message[300];
    if (NamePcxSave[0]) snprintf(message, sizeof message, "Saving Screen into %s", NamePcxSave);
    else snprintf(message, sizeof message, "%s", kScreenshotRefusedLine);
    const int width = 8 * (int)strlen(message);
    const int x = std::max(0, std::min(kLeft, (int)ModeDesiredX - 8 - width));
    TextInk = 15;
    TextPaper = 0;
    GraphPrintf(update, (u32)x, kTop, "%s", message);
}
