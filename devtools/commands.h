#pragma once
// Handlers of the console's verbs, named cmd_ and the verb; each takes argv[0]
// as the verb. Declared here as they are built, and put into their row of the
// table in commands.cpp.

void cmd_perftrace(int argc, const char** argv);
void cmd_mouse_capture(int argc, const char** argv);
void cmd_lifetrace(int argc, const char** argv);
void cmd_dumpstate(int argc, const char** argv);
void cmd_screenshot(int argc, const char** argv);
