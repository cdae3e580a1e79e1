#pragma once
// Handlers of the console's verbs, named cmd_ and the verb; each takes argv[0]
// as the verb. Declared here as they are built, and put into their row of the
// table in commands.cpp.

void cmd_perftrace(int argc, const char** argv);
void cmd_mouse_capture(int argc, const char** argv);
void cmd_lifetrace(int argc, const char** argv);
void cmd_dumpstate(int argc, const char** argv);
void cmd_screenshot(int argc, const char** argv);
// Scenes, saves, the clock and the end of the run.
void cmd_cube(int argc, const char** argv);
void cmd_load(int argc, const char** argv);
void cmd_loadbug(int argc, const char** argv);
void cmd_savebug(int argc, const char** argv);
void cmd_listsaves(int argc, const char** argv);
void cmd_listbugs(int argc, const char** argv);
void cmd_timer(int argc, const char** argv);
void cmd_exit(int argc, const char** argv);
// True in a loaded scene outside videos and the open sea; prints its refusal.
bool Console_AvailInGameScene_FromState();
// Scripted keys for modal screens, the modal skip switch and the scene variables.
void cmd_key(int argc, const char** argv);
void cmd_skipmodals(int argc, const char** argv);
void cmd_varcube(int argc, const char** argv);
