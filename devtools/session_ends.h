#pragma once
// Where a recorded session ends and how its replay judges that end: the save
// folder a recording does not carry, the recording's last tick, its first
// launch, and the verdict of a replay started from a script's console.

// How this run is driven, as a recording states it: 0 no automation, 1 a
// script's run (its modal screens end by themselves), 2 a run only traced.
int Record_SessionAutomation();
// A recording begins: it states how the session is driven.
void Record_NoteAutomation();
// The save folder is about to be read while recording: the recording notes
// the folder's digest there (with naming, each save's too, as a list shows
// them), so that its replay can say where its own folder differs.
void Record_NoteSaveFolder(int naming);
// A save file is about to be loaded while recording: its digest is noted when
// it lies in the save folder.
void Record_NoteSaveRead(const char* path);
// A replay begins: what the last one said about the save folder is forgotten.
void Record_ForgetSaveReports();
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
// The first-launch test read the save folder: a recording notes it; a
// replay answers as its own folder says (folderSays), its recording's note
// having said where that folder differs from the session's.
int Record_FirstLaunch(int folderSays);
