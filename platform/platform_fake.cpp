/*
 * Test double for the platform table: installing it swaps g_platform for functions that read and
 * write one static state instead of a window, clock or pad. A test sets values, queued events and
 * failure flags in that state, runs engine code through the table, then inspects call counts and
 * recorded output. Nearly every slot first passes through one helper that counts the call and
 * applies a requested failure. The folder slots that create and remove paths do act on the real
 * disk. Install comes before use, since it resets the state, and restore puts the earlier table
 * back.
 */
#include "platform/platform_fake.h"
#include "platform/frame_convert.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <sys/stat.h>

// The table that was in g_platform before the first install; it has meaning only while s_installed
// is true.
static PlatformApi s_saved;
static bool s_installed;
static PlatformFakeState s_state;
static char s_folderDialogToken;   // the one dialog the fake hands out

// Indexed by slot number, so the order must follow both the PSLOT_ values and the fields of
// PlatformApi. The four capability bytes share one pointer-sized slot, which puts "capabilities"
// at 1 and "Init" at 2.
static const char* const kSlotNames[PSLOT_COUNT] = {
    "name", "capabilities", "Init", "Quit", "SetHeadless", "GetError", "ClearError",
    "Ticks", "Delay", "Counter", "Frequency", "ThreadID", "CPUCount", "RAM", "GetPlatform", "SetLogOutput",
    "InitEvents", "EndEvents", "PumpEvents", "PollEvent",
    "InitWindow", "EndWindow", "IsWindowInitialized", "CreateWindow", "DestroyWindow", "ResizeWindow",
    "WindowSize", "DisplaySize", "PrimaryDisplaySize", "SurfaceCoords", "SetFullscreen", "GetFullscreen",
    "IsFullscreen", "SetVSync", "SetPresentFilter", "SetRelativeMouse", "SetMouseGrab", "Present",
    "KeyboardState", "Keycode", "ScancodeName", "Modifiers", "TextInput", "CursorVisible",
    "InitGamepads", "EndGamepads", "Gamepads", "OpenGamepad", "CloseGamepad", "GamepadName",
    "GamepadButton", "GamepadAxis",
    "GetBasePath", "GetCurrentDirectory", "GetPrefPath", "HomePath", "CreateDirectory", "RemovePath",
    "MessageBox", "BeginFolderDialog", "PollFolderDialog", "EndFolderDialog", "SetClipboardText",
    "GetClipboardText", "Free",
};

const char* PlatformFake_SlotName(int slot) {
    return slot >= 0 && slot < PSLOT_COUNT ? kSlotNames[slot] : "?";
}

// Counts the call; true when the test asked this slot to fail.
static bool failing(int slot) {
    s_state.calls[slot]++;
    // The count above goes up even for a call made to fail, so a test can see that the engine
    // tried. A failing CreateWindow, for example, leaves the error text "fake failure:
    // CreateWindow".
    if (!s_state.fail[slot]) return false;
    s_state.error = std::string("fake failure: ") + kSlotNames[slot];
    return true;
}

// Allocates with malloc because callers hand the result to the Free slot, which uses free. The
// extra byte carries the terminating zero; the result is null when memory runs out.
static char* dup_text(const std::string& s) {
    char* p = (char*)malloc(s.size() + 1);
    if (p) memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// ---- slots -------------------------------------------------------------------

static bool fake_Init() { return !failing(PSLOT_INIT); }
// With nothing to return, the result of failing is dropped: the call is counted, and a requested
// failure shows up as error text alone.
static void fake_Quit() { failing(PSLOT_QUIT); }
static bool fake_SetHeadless() {
    if (failing(PSLOT_SET_HEADLESS)) return false;
    s_state.headless = true;
    return true;
}
// Counts by hand rather than through failing, which could replace the very text being asked for.
// The pointer refers to the stored string, so it holds until the error next changes.
static const char* fake_GetError() {
    s_state.calls[PSLOT_GET_ERROR]++;
    return s_state.error.c_str();
}
static void fake_ClearError() {
    s_state.calls[PSLOT_CLEAR_ERROR]++;
    s_state.error.clear();
}
// Returns the time before stepping it. With ticks 100 and tickStep 16, successive calls give 100,
// 116, 132, so a loop that waits on the clock can end without a real wait.
static u64 fake_Ticks() {
    if (failing(PSLOT_TICKS)) return 0;
    u64 t = s_state.ticks;
    s_state.ticks += s_state.tickStep;
    return t;
}
// Returns at once: the wait is added to the fake clock, and delayed keeps the total so that a test
// can tell slept time from stepped time.
static void fake_Delay(u32 ms) {
    if (failing(PSLOT_DELAY)) return;
    s_state.ticks += ms;
    s_state.delayed += ms;
}
// Runs apart from ticks: a Delay does not move it, just its own counterStep per call.
static u64 fake_Counter() {
    if (failing(PSLOT_COUNTER)) return 0;
    u64 c = s_state.counter;
    s_state.counter += s_state.counterStep;
    return c;
}
static u64 fake_Frequency() { return failing(PSLOT_FREQUENCY) ? 0 : s_state.frequency; }
static u64 fake_ThreadID() { return failing(PSLOT_THREAD_ID) ? 0 : s_state.threadId; }
static int fake_CPUCount() { return failing(PSLOT_CPU_COUNT) ? 0 : s_state.cpuCount; }
static int fake_RAM() { return failing(PSLOT_RAM) ? 0 : s_state.ramMiB; }
static const char* fake_GetPlatform() { return failing(PSLOT_GET_PLATFORM) ? nullptr : "Fake"; }
// Keeps the callback for PlatformFake_EmitLog. A null fn detaches, since EmitLog tests it before
// calling.
static void fake_SetLogOutput(PlatformLogOutputFn fn, void* user) {
    if (failing(PSLOT_SET_LOG_OUTPUT)) return;
    s_state.logOutput = fn;
    s_state.logUser = user;
}

static bool fake_InitEvents() { return !failing(PSLOT_INIT_EVENTS); }
static void fake_EndEvents() { failing(PSLOT_END_EVENTS); }
static void fake_PumpEvents() { failing(PSLOT_PUMP_EVENTS); }
static bool fake_PollEvent(PlatformEvent* out) {
    // A null out or a requested failure returns before the queue is touched, so the waiting event
    // is still there for the next poll.
    if (failing(PSLOT_POLL_EVENT) || !out || s_state.events.empty()) return false;
    *out = s_state.events.front();
    s_state.events.pop_front();
    // Texts wait in a queue of their own, matched to text events by order. The string moves into
    // currentText, which keeps the pointer given out valid until the next text event is polled; an
    // empty text queue yields an empty string.
    if (out->type == PEV_TEXT) {
        s_state.currentText = s_state.eventTexts.empty() ? std::string() : s_state.eventTexts.front();
        if (!s_state.eventTexts.empty()) s_state.eventTexts.pop_front();
        out->text.text = s_state.currentText.c_str();
    }
    return true;
}

static bool fake_InitWindow(const char* title) {
    if (failing(PSLOT_INIT_WINDOW)) return false;
    s_state.title = title;
    s_state.windowInitialized = true;
    return true;
}
// Ends both stages, created and initialized, whereas DestroyWindow clears just the created flag
// and leaves the window system up.
static void fake_EndWindow() {
    if (failing(PSLOT_END_WINDOW)) return;
    s_state.windowCreated = false;
    s_state.windowInitialized = false;
}
static bool fake_IsWindowInitialized() {
    return !failing(PSLOT_IS_WINDOW_INITIALIZED) && s_state.windowInitialized;
}
static bool fake_CreateWindow(u32 width, u32 height, bool fullscreen) {
    if (failing(PSLOT_CREATE_WINDOW)) return false;
    s_state.windowCreated = true;
    s_state.frameW = width;
    s_state.frameH = height;
    // The window starts at the size of the frame, so SurfaceCoords maps one to one until a resize
    // or the test makes them differ.
    s_state.windowW = (int)width;
    s_state.windowH = (int)height;
    // The requested and the actual mode are kept apart, for GetFullscreen and IsFullscreen. The
    // slots set them together; a test can change one to imitate a switch still under way.
    s_state.fullscreenRequested = s_state.fullscreen = fullscreen;
    return true;
}
static void fake_DestroyWindow() {
    if (!failing(PSLOT_DESTROY_WINDOW)) s_state.windowCreated = false;
}
static bool fake_ResizeWindow(u32 width, u32 height, bool keepWindowSize) {
    if (failing(PSLOT_RESIZE_WINDOW)) return false;
    s_state.frameW = width;
    s_state.frameH = height;
    // With keepWindowSize the new frame is stretched over the old window, which changes the scale
    // SurfaceCoords applies.
    if (!keepWindowSize) {
        s_state.windowW = (int)width;
        s_state.windowH = (int)height;
    }
    return true;
}
// Shared by the three size queries. A width or height of zero or less counts as an unknown size:
// the result is false and the outputs stay untouched. Either output pointer may be null.
static bool size_out(int slot, int w, int h, int* ow, int* oh) {
    if (failing(slot) || w <= 0 || h <= 0) return false;
    if (ow) *ow = w;
    if (oh) *oh = h;
    return true;
}
static bool fake_WindowSize(int* w, int* h) {
    return size_out(PSLOT_WINDOW_SIZE, s_state.windowW, s_state.windowH, w, h);
}
static bool fake_DisplaySize(int* w, int* h) {
    return size_out(PSLOT_DISPLAY_SIZE, s_state.displayW, s_state.displayH, w, h);
}
static bool fake_PrimaryDisplaySize(int* w, int* h) {
    return size_out(PSLOT_PRIMARY_DISPLAY_SIZE, s_state.primaryW, s_state.primaryH, w, h);
}
// Window point to frame pixel: the frame stretched over the whole window.
static void fake_SurfaceCoords(int wx, int wy, int* fx, int* fy) {
    // A requested failure is counted and noted but does not stop the conversion, so the outputs
    // are still written.
    failing(PSLOT_SURFACE_COORDS);
    int fw = (int)s_state.frameW, fh = (int)s_state.frameH;
    // A window without a size is taken as 1 by 1, which keeps the divisions below from dividing by
    // zero.
    int ww = s_state.windowW > 0 ? s_state.windowW : 1, wh = s_state.windowH > 0 ? s_state.windowH : 1;
    // Widened before multiplying so that large coordinates cannot overflow an int. For a 640-wide
    // frame in a 1280-wide window, wx 100 gives 100 * 640 / 1280 = 50.
    long long x = fw > 0 ? (long long)wx * fw / ww : 0;
    long long y = fh > 0 ? (long long)wy * fh / wh : 0;
    // Points outside the window land on the nearest edge pixel: in that same example wx 1280 gives
    // 640, clamped to 639, and a negative wx gives 0. Without a frame the result is 0.
    if (fx) *fx = (int)std::clamp<long long>(x, 0, fw > 0 ? fw - 1 : 0);
    if (fy) *fy = (int)std::clamp<long long>(y, 0, fh > 0 ? fh - 1 : 0);
}
static void fake_SetFullscreen(bool on) {
    if (failing(PSLOT_SET_FULLSCREEN)) return;
    s_state.fullscreenRequested = on;
    s_state.fullscreen = on;
}
static bool fake_GetFullscreen() { return !failing(PSLOT_GET_FULLSCREEN) && s_state.fullscreenRequested; }
static bool fake_IsFullscreen() { return !failing(PSLOT_IS_FULLSCREEN) && s_state.fullscreen; }
static void fake_SetVSync(bool on) {
    if (!failing(PSLOT_SET_VSYNC)) s_state.vsync = on;
}
static bool fake_SetPresentFilter(int filter) {
    // Accepts the three filters the table documents, 0 to 2; another value returns false and keeps
    // the current filter.
    if (failing(PSLOT_SET_PRESENT_FILTER) || filter < 0 || filter > 2) return false;
    s_state.presentFilter = filter;
    return true;
}
static void fake_SetRelativeMouse(bool on) {
    if (!failing(PSLOT_SET_RELATIVE_MOUSE)) s_state.relativeMouse = on;
}
static void fake_SetMouseGrab(bool on) {
    if (!failing(PSLOT_SET_MOUSE_GRAB)) s_state.mouseGrab = on;
}
// The convertPresents form of Present: the engine's converter into one
// persistent frame, the changed rectangles alone when the rest is still valid.
static void convert_present(const PresentFrameDesc* frame) {
    const size_t size = (size_t)frame->width * frame->height;
    const u32 dstPitch = frame->width * 4;
    const ConvertRowsFn convert = ConvertIndexedRowsBest();
    u8* dst = reinterpret_cast<u8*>(s_state.frame.data());
    // Partial conversion needs the stored frame to match the source everywhere outside the
    // rectangles: same pixel count, buffer, pitch and palette, and no overlay about to draw. A
    // changed palette alters the colour of untouched pixels, so it forces a full conversion.
    const bool valid = s_state.frame.size() == size && frame->changed && !frame->overlay &&
                       s_state.framePixels == frame->pixels && s_state.framePitch == frame->pitch &&
                       memcmp(s_state.framePalette, frame->palette, 768) == 0;
    if (valid) {
        // A known but empty list converts nothing and leaves the stored frame as it is.
        for (u32 i = 0; i < frame->changedCount; i++) {
            const PresentRect& r = frame->changed[i];
            // Must precede the subtractions below: they are unsigned and would wrap for a
            // rectangle that starts outside the frame.
            if (r.x >= frame->width || r.y >= frame->height || !r.w || !r.h) continue;
            // Trims to the frame: in a 640-wide frame, x 600 with w 100 leaves 40 columns.
            const u32 w = std::min(r.w, frame->width - r.x), h = std::min(r.h, frame->height - r.y);
            // Source pixels take one byte and converted ones four, hence the different column
            // offsets. At x 600, y 2 in a 640-wide frame the target offset is 2 * 2560 + 2400 =
            // 7520.
            convert(frame->pixels + (size_t)r.y * frame->pitch + r.x, frame->pitch,
                    dst + (size_t)r.y * dstPitch + (size_t)r.x * 4, dstPitch, w, h, frame->palette);
        }
        return;
    }
    if (s_state.frame.size() != size) {
        s_state.frame.resize(size);
        // Resizing may move the buffer, so the pointer taken at the top has to be fetched again.
        dst = reinterpret_cast<u8*>(s_state.frame.data());
    }
    convert(frame->pixels, frame->pitch, dst, dstPitch, frame->width, frame->height, frame->palette);
    if (frame->overlay) {
        frame->overlay(s_state.frame.data(), dstPitch, frame->width, frame->height, frame->palette);
        s_state.framePixels = nullptr;   // the overlay is in the frame: the next present converts it all
        return;
    }
    // Remembers what the stored frame was made from, for the check at the next present. The
    // palette is copied because its owner may change it in place.
    s_state.framePixels = frame->pixels;
    s_state.framePitch = frame->pitch;
    memcpy(s_state.framePalette, frame->palette, 768);
}

static bool fake_Present(const PresentFrameDesc* frame) {
    if (failing(PSLOT_PRESENT) || !frame || !frame->pixels || !frame->palette) return false;
    // Dropping wins over converting when both flags are set. Either way the call was already
    // counted by failing.
    if (s_state.dropPresents) return true;
    if (s_state.convertPresents) {
        // An empty frame, or a pitch shorter than a row, is skipped but still reported as
        // presented.
        if (frame->width && frame->height && frame->pitch >= frame->width) convert_present(frame);
        return true;
    }
    PlatformFakePresent rec;
    rec.width = frame->width;
    rec.height = frame->height;
    rec.hadOverlay = frame->overlay != nullptr;
    rec.changedKnown = frame->changed != nullptr;
    // Rectangles, palette and pixels are copied into the record, since the caller is free to reuse
    // its buffers after the call.
    if (frame->changed) rec.changed.assign(frame->changed, frame->changed + frame->changedCount);
    rec.palette.assign(frame->palette, frame->palette + 768);
    const size_t n = (size_t)frame->width * frame->height;
    rec.pixels.reserve(n);
    // Copies row by row to leave out the pitch padding: in the record, pixel (x, y) is at y *
    // width + x.
    for (u32 y = 0; y < frame->height; y++) {
        const u8* row = frame->pixels + (size_t)y * frame->pitch;
        rec.pixels.insert(rec.pixels.end(), row, row + frame->width);
    }
    // Only the last present keeps its 32-bit frame, unless an overlay drew
    // into it: the new one takes over the last one's buffer. A run presents
    // thousands of frames, and a fresh frame-sized buffer for each costs more
    // than the drawing under the sanitizers.
    if (!s_state.presents.empty() && !s_state.presents.back().hadOverlay)
        rec.argb = std::move(s_state.presents.back().argb);
    rec.argb.resize(n);
    // Rewrites each element, so leftovers in a buffer taken over from the last record do not
    // matter. Index 2 reads palette bytes 6 to 8; the colours 16, 32, 48 become 0xFF102030.
    for (size_t i = 0; i < n; i++) {
        const u8* rgb = frame->palette + rec.pixels[i] * 3;
        rec.argb[i] = 0xFF000000u | (u32)rgb[0] << 16 | (u32)rgb[1] << 8 | rgb[2];
    }
    // Runs after the conversion and draws into argb alone, so the record's indexed pixels show the
    // frame without the overlay.
    if (frame->overlay)
        frame->overlay(rec.argb.data(), frame->width * 4, frame->width, frame->height, frame->palette);
    s_state.presents.push_back(std::move(rec));
    return true;
}

static const u8* fake_KeyboardState() { return failing(PSLOT_KEYBOARD_STATE) ? nullptr : s_state.keyboard; }
// A small US layout: letters, digits, Enter, Escape, Backspace, Tab, Space;
// any other key gives its scancode with the scancode bit (1 << 30).
static u32 fake_Keycode(u32 sc, u16 mod) {
    if (failing(PSLOT_KEYCODE)) return 0;
    const u16 shift = 0x0001 | 0x0002;
    // Scancode 6 gives 'c', or 'C' with either shift bit set. Shift has no effect on the digits
    // and other keys below.
    if (sc >= 4 && sc <= 29) return (u32)((mod & shift) ? 'A' : 'a') + (sc - 4);
    if (sc >= 30 && sc <= 38) return '1' + (sc - 30);
    switch (sc) {
    // Zero comes after nine in the scancode order, so it falls outside the '1' to '9' run above.
    case 39: return '0';
    case 40: return '\r';
    case 41: return 27;
    case 42: return '\b';
    case 43: return '\t';
    case 44: return ' ';
    default: return sc | (1u << 30);
    }
}
static const char* fake_ScancodeName(u32 sc) {
    // Static storage starts zeroed and just the first character is written, so name[1] stays the
    // terminator. The next letter looked up overwrites the result.
    static char name[2];
    if (failing(PSLOT_SCANCODE_NAME)) return "";
    if (sc >= 4 && sc <= 29) {
        name[0] = (char)('A' + (sc - 4));
        return name;
    }
    switch (sc) {
    case 40: return "Return";
    case 41: return "Escape";
    case 44: return "Space";
    case 69: return "F12";
    default: return "";
    }
}
static u16 fake_Modifiers() { return failing(PSLOT_MODIFIERS) ? 0 : s_state.modifiers; }
static void fake_TextInput(bool on) {
    if (!failing(PSLOT_TEXT_INPUT)) s_state.textInput = on;
}
static void fake_CursorVisible(bool on) {
    if (!failing(PSLOT_CURSOR_VISIBLE)) s_state.cursorVisible = on;
}

static bool fake_InitGamepads() {
    if (failing(PSLOT_INIT_GAMEPADS)) return false;
    s_state.gamepadsStarted = true;
    return true;
}
static void fake_EndGamepads() {
    if (!failing(PSLOT_END_GAMEPADS)) s_state.gamepadsStarted = false;
}
static u32* fake_Gamepads(int* count) {
    // Cleared first, so that a null result comes with a count of 0.
    if (count) *count = 0;
    if (failing(PSLOT_GAMEPADS)) return nullptr;
    // The extra entry holds a closing 0 and keeps the allocation from being zero bytes when there
    // are no pads. The caller gives the array back through the Free slot.
    u32* ids = (u32*)malloc(sizeof(u32) * (s_state.pads.size() + 1));
    if (!ids) return nullptr;
    for (size_t i = 0; i < s_state.pads.size(); i++) ids[i] = s_state.pads[i].id;
    ids[s_state.pads.size()] = 0;
    if (count) *count = (int)s_state.pads.size();
    return ids;
}
// A handle is the address of an entry in s_state.pads. Comparing addresses without following the
// handle means a null or unknown one simply finds nothing, but a handle is lost if a test changes
// the list so that entries move.
static PlatformFakePad* pad_of(PlatformGamepad h) {
    for (PlatformFakePad& p : s_state.pads)
        if (&p == h) return &p;
    return nullptr;
}
static PlatformGamepad fake_OpenGamepad(u32 id) {
    if (failing(PSLOT_OPEN_GAMEPAD)) return nullptr;
    for (PlatformFakePad& p : s_state.pads) {
        if (p.id == id) {
            // A flag rather than a count: opening a pad twice returns the same handle, and one
            // close clears it.
            p.open = true;
            return &p;
        }
    }
    s_state.error = "fake: no such gamepad";
    return nullptr;
}
static void fake_CloseGamepad(PlatformGamepad h) {
    failing(PSLOT_CLOSE_GAMEPAD);
    if (PlatformFakePad* p = pad_of(h)) p->open = false;
}
static const char* fake_GamepadName(PlatformGamepad h) {
    if (failing(PSLOT_GAMEPAD_NAME)) return nullptr;
    PlatformFakePad* p = pad_of(h);
    return p ? p->name.c_str() : nullptr;
}
static bool fake_GamepadButton(PlatformGamepad h, int button) {
    if (failing(PSLOT_GAMEPAD_BUTTON)) return false;
    PlatformFakePad* p = pad_of(h);
    return p && button >= 0 && button < 15 && p->buttons[button];
}
static s16 fake_GamepadAxis(PlatformGamepad h, int axis) {
    if (failing(PSLOT_GAMEPAD_AXIS)) return 0;
    PlatformFakePad* p = pad_of(h);
    return p && axis >= 0 && axis < 6 ? p->axes[axis] : 0;
}

static const char* fake_GetBasePath() {
    return failing(PSLOT_GET_BASE_PATH) ? nullptr : s_state.basePath.c_str();
}
static char* fake_GetCurrentDirectory() {
    return failing(PSLOT_GET_CURRENT_DIRECTORY) ? nullptr : dup_text(s_state.currentDir);
}
static char* fake_GetPrefPath(const char* org, const char* app) {
    (void)org;
    (void)app;
    return failing(PSLOT_GET_PREF_PATH) ? nullptr : dup_text(s_state.prefPath);
}
static const char* fake_HomePath() { return failing(PSLOT_HOME_PATH) ? nullptr : s_state.homePath.c_str(); }
// Creates a real directory, one level deep, so the parent must exist. A directory already there
// counts as success; a file of that name does not.
static bool fake_CreateDirectory(const char* path) {
    if (failing(PSLOT_CREATE_DIRECTORY) || !path) return false;
    struct stat st;
    if (mkdir(path, 0777) == 0 || (stat(path, &st) == 0 && S_ISDIR(st.st_mode))) return true;
    s_state.error = std::string("fake: cannot create ") + path;
    return false;
}
// Deletes from the real disk, through remove, which takes a file or an empty directory.
static bool fake_RemovePath(const char* path) {
    if (failing(PSLOT_REMOVE_PATH) || !path) return false;
    if (remove(path) == 0) return true;
    s_state.error = std::string("fake: cannot remove ") + path;
    return false;
}

static bool fake_MessageBox(int kind, const char* title, const char* text) {
    if (failing(PSLOT_MESSAGE_BOX)) return false;
    s_state.messages.push_back({kind, title ? title : "", text ? text : ""});
    return true;
}
static FolderDialog* fake_BeginFolderDialog(const char* startFolder) {
    if (failing(PSLOT_BEGIN_FOLDER_DIALOG)) return nullptr;
    s_state.folderDialogStart = startFolder ? startFolder : "";
    // The dialog has no content, so the address of a static byte serves as a handle that is not
    // null and needs no freeing.
    return reinterpret_cast<FolderDialog*>(&s_folderDialogToken);
}
// Gives the preset folderDialogResult at each poll and fills path for result 1 alone. A null
// dialog or a requested failure reports 3, failed.
static int fake_PollFolderDialog(FolderDialog* dlg, const char** path) {
    if (failing(PSLOT_POLL_FOLDER_DIALOG) || !dlg) return 3;
    if (s_state.folderDialogResult == 1 && path) *path = s_state.folderDialogPath.c_str();
    return s_state.folderDialogResult;
}
static void fake_EndFolderDialog(FolderDialog* dlg) {
    (void)dlg;
    failing(PSLOT_END_FOLDER_DIALOG);
}
static bool fake_SetClipboardText(const char* text) {
    if (failing(PSLOT_SET_CLIPBOARD_TEXT) || !text) return false;
    s_state.clipboard = text;
    return true;
}
static char* fake_GetClipboardText() {
    return failing(PSLOT_GET_CLIPBOARD_TEXT) ? nullptr : dup_text(s_state.clipboard);
}
static void fake_Free(void* p) {
    s_state.calls[PSLOT_FREE]++;
    free(p);
}

// Filled by position, so the entries must keep the field order of PlatformApi. Two swapped
// functions with the same signature would still compile and answer for each other. The capability
// bytes say windowed mode is supported and the other three are off.
static const PlatformApi kFakeApi = {
    "fake", 1, 0, 0, 0,
    fake_Init, fake_Quit, fake_SetHeadless, fake_GetError, fake_ClearError,
    fake_Ticks, fake_Delay, fake_Counter, fake_Frequency, fake_ThreadID, fake_CPUCount, fake_RAM,
    fake_GetPlatform, fake_SetLogOutput,
    fake_InitEvents, fake_EndEvents, fake_PumpEvents, fake_PollEvent,
    fake_InitWindow, fake_EndWindow, fake_IsWindowInitialized, fake_CreateWindow, fake_DestroyWindow,
    fake_ResizeWindow, fake_WindowSize, fake_DisplaySize, fake_PrimaryDisplaySize, fake_SurfaceCoords,
    fake_SetFullscreen, fake_GetFullscreen, fake_IsFullscreen, fake_SetVSync, fake_SetPresentFilter,
    fake_SetRelativeMouse, fake_SetMouseGrab, fake_Present,
    fake_KeyboardState, fake_Keycode, fake_ScancodeName, fake_Modifiers, fake_TextInput, fake_CursorVisible,
    fake_InitGamepads, fake_EndGamepads, fake_Gamepads, fake_OpenGamepad, fake_CloseGamepad,
    fake_GamepadName, fake_GamepadButton, fake_GamepadAxis,
    fake_GetBasePath, fake_GetCurrentDirectory, fake_GetPrefPath, fake_HomePath, fake_CreateDirectory,
    fake_RemovePath,
    fake_MessageBox, fake_BeginFolderDialog, fake_PollFolderDialog, fake_EndFolderDialog,
    fake_SetClipboardText, fake_GetClipboardText, fake_Free,
};

// Replaces the whole state, which also drops queued events, failure flags and the log callback,
// then sets values that let start-up code run: a 1920 by 1080 display, a counter frequency of one
// million per second and a folder dialog that reports cancelled.
static void reset_state() {
    s_state = PlatformFakeState{};
    s_state.frequency = 1000000;
    s_state.threadId = 1;
    s_state.cpuCount = 4;
    s_state.ramMiB = 8192;
    s_state.displayW = s_state.primaryW = 1920;
    s_state.displayH = s_state.primaryH = 1080;
    s_state.cursorVisible = true;
    s_state.folderDialogResult = 2;
    // One character each, appended (GCC 12 warns wrongly about assigning literals here).
    for (std::string* path : {&s_state.basePath, &s_state.currentDir, &s_state.homePath, &s_state.prefPath})
        path->assign(1, '/');
}

void PlatformFake_Install() {
    // A second install without a restore must not save again, or the fake's own table would take
    // the place of the saved one. It still resets the state.
    if (!s_installed) s_saved = g_platform;
    s_installed = true;
    reset_state();
    g_platform = kFakeApi;
}

void PlatformFake_Restore() {
    // Without an install s_saved is still zeroed, and copying it would empty the table.
    if (!s_installed) return;
    g_platform = s_saved;
    s_installed = false;
    reset_state();
}

// The reference stays good across install and restore, because a reset assigns to the same static
// object. Pointers to strings or pads inside it do not survive a reset.
PlatformFakeState& PlatformFake_State() { return s_state; }

void PlatformFake_PushEvent(const PlatformEvent& ev) { s_state.events.push_back(ev); }

// The type should be PEV_KEY_DOWN or PEV_KEY_UP, the kinds whose payload is the key member.
// Starting from a zeroed event matches what the real backend promises.
void PlatformFake_PushKey(u32 type, u32 scancode, u16 mod, u8 repeat) {
    PlatformEvent ev{};
    ev.type = type;
    ev.key.scancode = scancode;
    ev.key.mod = mod;
    ev.key.repeat = repeat;
    s_state.events.push_back(ev);
}

// Adds one event and one text together, which keeps the two queues in step for PollEvent. The text
// is copied, and null becomes an empty string.
void PlatformFake_PushText(const char* text) {
    PlatformEvent ev{};
    ev.type = PEV_TEXT;
    s_state.events.push_back(ev);
    s_state.eventTexts.push_back(text ? text : "");
}

// For kinds without a payload, such as PEV_QUIT or the focus events; the payload stays zero.
void PlatformFake_PushSimple(u32 type) {
    PlatformEvent ev{};
    ev.type = type;
    s_state.events.push_back(ev);
}

// Plays the part of the library writing a log line: the callback runs before this returns, with
// the user pointer it was registered with. Nothing happens when no callback is set, as after a
// reset.
void PlatformFake_EmitLog(int level, const char* text) {
    if (s_state.logOutput) s_state.logOutput(s_state.logUser, level, text);
}
