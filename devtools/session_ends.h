#pragma once
// Where a recorded session ends and how its replay judges that end: the save
// folder a recording does not carry, the recording's last tick, its first
// launch, and the verdict of a replay started from a script's console.

// The save list (loading or saving) or a load of a save file from the save
// folder is about to open while recording: the folder is not part of a
// recording, so the recording stops here and says so, and replays up to here.
void Record_StopBeforeSaveFolder(const char* what);
// A replay whose game left for the in-game menu where its recording holds no
// further tick (all that is left unread is input and the end snapshot) has
// reached its recording's end: it ends as at the end of its stream, with its
// verdict. Nothing happens while ticks remain.
void Record_ReplayEndsIfNoTickLeft();
// The verdict of a replay started from the console during an automated run:
// 2 after a mismatch or a stall, 4 when its recording is damaged, 1 when it
// was cut short, 3 when it checked no tick, else 0. A replay still running is
// judged as far as it came.
int Record_ConsoleReplayVerdict();
// The verdict of a command-line replay of an automated run once its stream
// ended: 2 after a mismatch or a stall, 4 when its recording is damaged, 1
// when it was cut short, 3 when it checked no tick, else 0.
int Record_CommandLineReplayVerdict();
// A replay's answer to the first-launch test: the recording's when it says
// which start it had (saying once how this run's save folder differs), else
// folderSays.
int Record_FirstLaunch(int folderSays);
