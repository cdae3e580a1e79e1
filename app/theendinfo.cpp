// What every end of a run does once the engine is up: close the voice files,
// stop the music, say why the run ended, and keep the player's settings.
#include "app/theendinfo.h"
#include "data/directories.h"
#include "data/files.h"
#include "devtools/control.h"
#include "platform/log.h"
#include "media/media.h"
#include "data/config_io.h"
#include "world/world.h"
#include "platform/platform.h"
#include "platform/theend.h"
#include <unistd.h>
#include <cstdio>
#include <ctime>

const char* const QUOTES[kQuoteCount] = {
    "The tide always comes back for what it left on the sand.",
    "A lantern is only brave until the wind learns its name.",
    "Nobody counts the steps down; everybody counts the steps up.",
    "I told the gulls everything. They told the whole harbour.",
    "Keep your boots dry and your promises drier.",
    "Even a quiet island hums if you listen long enough.",
    "Maps are just rumours someone bothered to draw.",
    "The ferry waits for no one, except the ferryman.",
    "Old stones remember every foot that ever slipped on them.",
    "If the well answers back, stop asking it questions.",
    "A closed door is a wall with ambitions.",
    "Patience, said the crab, and walked away sideways.",
    "Every storm thinks it is the last one.",
    "Shout into the canyon and it will agree with you.",
    "The lighthouse keeper never sleeps; he just blinks slowly.",
    "Bread tastes better after a long walk uphill.",
    "Don't trust a bridge that creaks in a language you know.",
    "Clouds are only fog that found a better view.",
    "You can't sail a boat you're still carrying.",
    "The smallest key opens the loudest chest.",
    "Some roads only appear when you stop looking at the map.",
    "Sand in your shoes means you went somewhere.",
    "Goodbye is just hello walking backwards.",
};

const char* TheEndInfo_Quote(u32 seconds) {
    return QUOTES[seconds % kQuoteCount];
}

void TheEndInfo_BoxText(char* out, size_t size, int reason, const char* text, const char* logPath) {
    const char* sentence = nullptr;
    switch (reason) {
    case END_FILE_NOT_FOUND: sentence = "Game data is missing or unreadable."; break;
    case END_NO_MEMORY: sentence = "The game ran out of memory."; break;
    case END_IDENT_NOT_FOUND: sentence = "A required game object is missing."; break;
    case END_DAMAGED_DATA: sentence = "Game data is damaged."; break;
    default: break;
    }
    if (!size) return;
    out[0] = 0;
    if (!sentence) return;
    char box[512];
    snprintf(box, sizeof box, "%s\n\n%s\n\nThe game can't continue.\nDetails: %s", sentence, text ? text : "",
             logPath ? logPath : "");
    snprintf(out, size, "%s", box);
}

void TheEndInfo() {
    Voice_CloseAtExit();
    if (!FlagKeepVoice) Voice_RemoveCachedFiles(directoriesResDir);
    StopMusic();

    LogPrintf("\n");
    const char* text = End_Error ? End_Error : "";
    switch (End_Num) {
    case END_FILE_NOT_FOUND:
        // There, but no file the game can read (a named pipe, a device).
        if (const char* kind = Files_NotRegularKind(text))
            LogPrintf("*** ERROR-> Not a regular file: %s is %s\n\n", text, kind);
        else
            LogPrintf("*** ERROR-> File not found: %s\n\n", text);
        break;
    case END_NO_MEMORY: LogPrintf("*** ERROR-> Not Enough Memory: %s (SEE README.TXT)\n\n", text); break;
    case END_IDENT_NOT_FOUND: LogPrintf("*** ERROR-> Critical error: ident name not found: %s\n\n", text); break;
    case END_DAMAGED_DATA: LogPrintf("*** ERROR-> Damaged game data: %s\n\n", text); break;
    case END_NORMAL:
        if (isatty(STDOUT_FILENO)) {
            fprintf(stdout, "    \"%s\"\n", TheEndInfo_Quote((u32)time(nullptr)));
            fflush(stdout);
        }
        if (*text) LogPrintf("%s\n", text);
        LogPrintf("OK.\n");
        break;
    default: break;
    }
    // A file of a mounted disc image is named by the image and its path there:
    // the path above names a folder that may hold no such file at all.
    char image[256], inImage[256];
    if ((End_Num == END_FILE_NOT_FOUND || End_Num == END_DAMAGED_DATA || End_Num == END_NO_MEMORY) &&
        Files_WhereInImage(text, image, sizeof image, inImage, sizeof inImage))
        LogPrintf("*** in the disc image %s: %s\n\n", image, inImage);

    // The details are in the log file this run writes; without one (no user
    // folder), only on standard error.
    char logPath[256], box[512];
    snprintf(logPath, sizeof logPath, "%s", LogName[0] ? LogName : "standard error");
    TheEndInfo_BoxText(box, sizeof box, End_Num, End_Error, logPath);
    if (box[0] && !isatty(STDERR_FILENO) && !s_active && !s_headless && g_platform.MessageBox)
        g_platform.MessageBox(2, "ZARN: cannot start", box);

    // The settings are kept after every end, error or not, once they were read;
    // a failed write is reported by the configuration layer and must not end
    // the run a second time from inside the exit handlers.
    if (g_ownedConfigRead) WriteOwnedConfig();

    Exterior_FreeCaches();
}
