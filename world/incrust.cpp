// Overlays over the scene: started by game code, aged and drawn by the scene
// frame. Every slot is a fixed record; nothing is allocated per frame.
#include "world/incrust.h"
#include "world/frame.h"
#include "data/hqr.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "game/savefile.h"
#include "media/media.h"
#include "platform/log.h"
#include "world/camera.h"
#include "world/rain.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/math3d.h"
#include "render/palette.h"
#include "render/services.h"
#include "render/sprite.h"
#include "world/texanim.h"
#include "world/extra_display.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

T_INCRUST_DISP ListIncrustDisp[kMaxIncrustDisp];
IncrustTextHooks g_incrustTextHooks;

namespace {
constexpr int kVarChapter = 253;
constexpr int kSampleRain = 13;
constexpr int kCounterColour = 155;
constexpr s32 kObjFrame = 60;   // side of the turning object's frame
constexpr s16 kFree = -1;

// Static memory starts as zeros, and a zero Num marks a slot in use that shows sprite 0. This
// object frees the table at start-up, so that a frame drawn before an explicit clear finds no
// display.
struct Initialiser {
    Initialiser() { ClearIncrustDisp(); }
} s_init;

bool IsObjectKind(u8 type) { return type == INCRUST_OBJ || type == INCRUST_INVOBJ; }

// Clip rectangle = the box inside the clip window; false when nothing is left.
bool ClipBox(s32 l, s32 t, s32 r, s32 b) {
    // All four edges are inclusive, so a box one pixel wide still passes. The clip globals are
    // written even when the result is false.
    ClipXMin = std::max(l, ClipWindowXMin);
    ClipYMin = std::max(t, ClipWindowYMin);
    ClipXMax = std::min(r, ClipWindowXMax);
    ClipYMax = std::min(b, ClipWindowYMax);
    return ClipXMin <= ClipXMax && ClipYMin <= ClipYMax;
}

void QueueClip() {
    if (ClipXMin <= ClipXMax && ClipYMin <= ClipYMax) BoxMovingAdd(ClipXMin, ClipYMin, ClipXMax, ClipYMax);
}

// The sprite's zone record: screen offsets dx, dy.
bool ZoneOffsets(const u8* table, u32 size, s32 sprite, s32* dx, s32* dy) {
    // Records are 16 bytes long, so sprite 3 needs a table of at least 64 bytes.
    if (!table || sprite < 0 || u64(sprite + 1) * 16 > size) return false;
    // Each offset is a little-endian pair, sign-extended by the cast: bytes F0 FF give -16.
    const u8* r = table + 16 * sprite;
    *dx = s16(r[0] | r[1] << 8);
    *dy = s16(r[2] | r[3] << 8);
    return true;
}

// Follows an actor: the display sits over the top of its box.
void FollowActor(T_INCRUST_DISP& d, s32 a) {
    if (a >= std::min<s32>(NbObjets, kMaxObjets)) {
        Log_Debug("Overlay follows actor %d, which the scene lacks", a);
        return;
    }
    const T_OBJET& o = ListObjet[a];
    // When the projection fails, X and Y are left alone and the display stays where it last was.
    if (PtrProjectPoint(o.Obj.X, o.Obj.Y + o.YMax, o.Obj.Z)) d.X = s16(Xp), d.Y = s16(Yp);
}

// Num selects the bank: below 100 it is an entry of HQRPtrSpriteRaw, from 100 up one of
// HQRPtrSprite, each with its own drawing call and zone table. A missing picture or zone record
// draws nothing.
void DrawSprite(const T_INCRUST_DISP& d, s32 t) {
    s32 dx = 0, dy = 0;
    const u8* bank;
    if (d.Num < 100) {
        bank = World_Entry(HQRPtrSpriteRaw, d.Num);
        if (!bank || !ZoneOffsets(PtrZvExtraRaw, SizeOfZvExtraRaw, d.Num, &dx, &dy)) return;
        ScaleSprite(d.X + dx, d.Y + dy + t, 0x10000, 0x10000, bank);
    } else {
        bank = World_Entry(HQRPtrSprite, d.Num);
        if (!bank || !ZoneOffsets(PtrZvExtra, SizeOfZvExtra, d.Num, &dx, &dy)) return;
        // Inverted extents describe an empty area: if the drawing leaves them so, ClipBox fails
        // below and no box is queued.
        ScreenXMin = ScreenYMin = 32000;
        ScreenXMax = ScreenYMax = -32000;
        AffGraph(0, d.X + dx, d.Y + dy + t, bank);
    }
    // The sprite's extents are known only after it is drawn, so here ClipBox merely trims the box
    // to be queued.
    if (ClipBox(ScreenXMin, ScreenYMin, ScreenXMax, ScreenYMax)) QueueClip();
}

void DrawNumber(const T_INCRUST_DISP& d, s32 t) {
    char text[16];
    snprintf(text, sizeof text, "%d", d.Num);
    const s32 w = SizeFont(text);
    // Centres the text on the point: with X at 320 and a width of 30 it starts at 305, and its 48
    // pixels of height begin 24 above Y.
    const s32 left = d.X - w / 2, top = t + d.Y - 24;
    if (!ClipBox(left, top, left + w, top + 48)) return;
    ColMask = u8(d.Info);
    Font(left, top, text);
    QueueClip();
}

// Counter value: Num for the first part, then a slide to Info over two
// seconds, and Info for the last second.
s32 CounterValue(const T_INCRUST_DISP& d) {
    // The signed cast makes an end already passed negative, which gives Info. With Num 10, Info 50
    // and 2000 ms left, r is 1000 and the value is 50 + (10 - 50) * 1000 / 2000 = 30. A display
    // started for less than three seconds begins part of the way through the slide.
    const s32 r = s32(d.TimerEnd - TimerRefHR) - 1000;
    if (r >= 2000) return d.Num;
    if (r <= 0) return d.Info;
    return d.Info + (d.Num - d.Info) * r / 2000;
}

void DrawCounter(T_INCRUST_DISP& d, s32 t) {
    // Y holds the value and not a row, so the text is placed from t alone. While FlagAnimWhoSpeak
    // is set, the last value stays.
    if (!FlagAnimWhoSpeak) d.Y = s16(CounterValue(d));
    char text[16];
    snprintf(text, sizeof text, "%d", d.Y);
    const s32 top = t - 4;
    if (!ClipBox(d.X, top, d.X + SizeFont(text), t + 44)) return;
    ColMask = kCounterColour;
    Font(d.X, top, text);
    QueueClip();
}

void DrawObject(const T_INCRUST_DISP& d, s32 t) {
    if (!ClipBox(d.X, t + d.Y, d.X + kObjFrame - 1, t + d.Y + kObjFrame - 1)) return;
    const s32 l = ClipXMin, tp = ClipYMin, r = ClipXMax, b = ClipYMax;
    BackupAngles(l, tp, r, b);
    Box(l, tp, r, b, 0);
    const u8* body = World_Entry(HQR_ObjFix, d.Num);
    if (!g_saveKept.AnimateTexture) DoTextureAnimation();
    // View offsets, camera and light are globals shared with the scene, so they are saved before
    // the object's own small view replaces them.
    const s32 vx = VueOffsetX, vy = VueOffsetY, vz = VueOffsetZ;
    const s32 ca = AlphaCam, cb = BetaCam, cg = GammaCam, dist = VueDistance;
    const int la = AlphaLight, lb = BetaLight;
    SetProjection(l + 30, tp + 30, 128, 200, 200);
    SetLightVector(la, lb);
    SetPosCamera(0, 0, 0);
    SetAngleCamera(240, 0, 0);
    SetFollowCamera(16000);
    // The angle gains 4 per millisecond and wraps at 4096, one cycle in 1024 ms. The product is
    // 64-bit because a 32-bit one would overflow after about 15 hours of game time and make the
    // object jump. Without a body the frame is still drawn, empty.
    if (body) BodyDisplay(0, 0, 0, 0, s32((u64(TimerRefHR) * 80 / 20) & 4095), 0, body);
    ClipXMin = l, ClipYMin = tp, ClipXMax = r, ClipYMax = b;
    DrawCadre(l, tp, r, b, 0);
    RestoreAngles(l, tp, r, b);
    // The box's right and bottom are exclusive: the border's last column and row are in.
    NewBox(&pBoxMovingList, std::max(l, 0), std::max(tp, 0), std::min(r + 1, s32(ModeDesiredX)),
           std::min(b + 1, s32(ModeDesiredY)));
    PtrInit3DView();
    if (CubeMode == 0) CameraCenter(0);
    // These go back after PtrInit3DView and CameraCenter, so that whatever those two set cannot
    // replace the saved values.
    VueOffsetX = vx, VueOffsetY = vy, VueOffsetZ = vz;
    AlphaCam = ca, BetaCam = cb, GammaCam = cg, VueDistance = dist;
    AlphaLight = la, BetaLight = lb;
    SetLightVector(la, lb);
}

// Text with a dark shadow two pixels right and four down.
void ShadowedText(s32 left, s32 top, const char* text, u8 colour) {
    ColMask = 0;
    Font(left + 2, top + 4, text);
    ColMask = colour;
    Font(left, top, text);
}

void DrawDialogue(const T_INCRUST_DISP& d) {
    if (!FlagDisplayText) {
        if (g_incrustTextHooks.drawBubble) g_incrustTextHooks.drawBubble(d.Info & 255);
        return;
    }
    if (!g_incrustTextHooks.getMultiText) return;
    static char text[1024];
    text[0] = 0;
    g_incrustTextHooks.getMultiText(d.Num, text);
    const s32 w = SizeFont(text);
    const s32 left = d.X - (w + 1) / 2, top = std::max<s32>(ClipWindowYMin, d.Y - 24);
    if (!ClipBox(left, top, left + w + 1, top + 48)) return;
    // Info packs two values: 0x0403 means actor 3 and colour 4 * 16 + 14 = 78.
    ShadowedText(left, top, text, u8((d.Info >> 8) * 16 + 14));
    QueueClip();
}

void DrawSysText(const T_INCRUST_DISP& d) {
    if (d.Num < 0 || d.Num >= 4) {
        Log_Debug("Overlay shows system text %d, which does not exist", d.Num);
        return;
    }
    const char* text = DefSysText[d.Num];
    if (!ClipBox(d.X, d.Y, d.X + 1 + SizeFont(text), d.Y + 48)) return;
    ShadowedText(d.X, d.Y, text, u8(d.Info));
    QueueClip();
}
}  // namespace

void ClearIncrustDisp() {
    for (T_INCRUST_DISP& d : ListIncrustDisp) {
        d = T_INCRUST_DISP{};
        d.Num = kFree;
    }
}

s32 InitIncrustDisp(s16 kind, s16 num, s32 x, s32 y, s16 info, s16 move, s32 duration) {
    const u8 type = u8(kind);
    if (type == INCRUST_INVOBJ) {
        // The object's picture depends on how it is held.
        const s32 h = num >= 0 && num < kNbInvObjs ? TabInv[num].Holding : -1;
        // The picture number is read from byte 18 + h of the inventory record, so h must keep that
        // read inside the structure.
        if (h < 0 || 18 + h >= s32(sizeof(T_INV_OBJ))) {
            Log_Warn("Overlay of inventory object %d (holding %d) cannot be shown", num, h);
            return -1;
        }
        num = reinterpret_cast<const u8*>(&TabInv[num])[18 + h];
    }
    s32 n = 0;
    for (; n < kMaxIncrustDisp; ++n) {
        const T_INCRUST_DISP& d = ListIncrustDisp[n];
        // The search stops at the first slot that is free or already shows the same number with
        // the same kind word; starting such a display again renews its time instead of adding a
        // second one.
        if (d.Num == kFree || (d.Num == num && u16(d.Type | d.TypeFlags << 8) == u16(kind))) break;
    }
    if (n == kMaxIncrustDisp) return -1;
    T_INCRUST_DISP& d = ListIncrustDisp[n];
    // A renewed display keeps its position, which may have moved since it started. The test must
    // come before Num and Type are overwritten.
    if (d.Num == kFree || u16(d.Type | d.TypeFlags << 8) != u16(kind)) d.X = s16(x), d.Y = s16(y);
    d.Info = info;
    d.Move = u8(move), d.MoveActor = u8(u16(move) >> 8);
    d.Num = num;
    d.TimerEnd = TimerRefHR + u32(duration) * 1000u;
    // A counter's Y starts as the number to show, so the y argument is not used, and its flags are
    // forced to 1.
    if (type == INCRUST_CMPT) {
        d.Y = num;
        d.Type = INCRUST_CMPT, d.TypeFlags = 1;
        return n;
    }
    d.Type = type, d.TypeFlags = u8(u16(kind) >> 8);
    if (IsObjectKind(type)) {
        s32 others = 0;
        for (s32 i = 0; i < kMaxIncrustDisp; ++i)
            if (i != n && ListIncrustDisp[i].Num != kFree && IsObjectKind(ListIncrustDisp[i].Type)) ++others;
        // Frames stand in a row by the number of other object displays: X is 10, then 80, then
        // 150. A step of 70 leaves 10 pixels between frames 60 wide.
        d.X = s16(10 + 70 * others), d.Y = 10;
    }
    return n;
}

const u8* AffIncrustDisp() {
    const u8* palette = nullptr;
    for (T_INCRUST_DISP& d : ListIncrustDisp) {
        if (d.Num == kFree) continue;
        // While FlagAnimWhoSpeak is set no display ends or counts down, though followers still
        // track their actor.
        const bool frozen = FlagAnimWhoSpeak != 0;
        if (d.Move == 1) {
            FollowActor(d, d.Info & 255);
            if (!frozen && d.TimerEnd < TimerRefHR) {
                d.Num = kFree;
                continue;
            }
        } else if (d.Move == 2) {
            FollowActor(d, d.MoveActor);
            if (!frozen && d.TimerEnd <= TimerRefHR) {
                // Num 2 is followed by 1 and 0 at one-second steps, and the next step makes it -1,
                // which is the free mark, so the slot frees itself.
                --d.Num;
                d.TimerEnd = TimerRefHR + 1000;
                continue;
            }
        } else if (!frozen && d.TimerEnd < TimerRefHR) {
            // A non-zero Info means the flash palette was the last one chosen, so the normal one
            // must be returned before the slot goes.
            if (d.Type == INCRUST_ECLAIR && d.Info) palette = PtrPal;
            if (d.Type == INCRUST_RAIN_END) {
                FlagRain = 0;
                if ((CubeMode == 0 || ListVarGame[kVarChapter] > 1) && IsSamplePlaying(kSampleRain))
                    StopOneSample(kSampleRain);
            }
            d.Num = kFree;
            continue;
        }
        UnsetClip();
        if (d.Type > INCRUST_ECLAIR) continue;
        const s32 t = (d.TypeFlags & 1) ? ClipWindowYMin : 0;
        switch (d.Type) {
        case INCRUST_SPRITE: DrawSprite(d, t); break;
        case INCRUST_NUM: DrawNumber(d, t); break;
        case INCRUST_CMPT: DrawCounter(d, t); break;
        case INCRUST_OBJ:
        case INCRUST_INVOBJ: DrawObject(d, t); break;
        case INCRUST_TEXT: DrawDialogue(d); break;
        case INCRUST_SYSTEXT: DrawSysText(d); break;
        case INCRUST_ECLAIR:
            if (frozen) {
                palette = PtrPal;
            } else if ((TimerRefHR & 255) > 100) {
                palette = d.Info == 0 ? PtrPalEclair : PtrPal;
                d.Info = !d.Info;
            }
            break;
        default: break;
        }
        UnsetClip();
    }
    return palette;
}

void Incrust_FollowOrigin(s32 dx, s32 dy) {
    // Numbers with a flag set are placed relative to the clip window and do not belong to a place
    // in the world, so they stay put.
    for (T_INCRUST_DISP& d : ListIncrustDisp)
        if (d.Num != kFree && d.Type == INCRUST_NUM && d.TypeFlags == 0) d.X = s16(d.X + dx), d.Y = s16(d.Y + dy);
}
