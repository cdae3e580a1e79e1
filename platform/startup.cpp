// Start-up from the platform onwards: for now it only reports that it was reached.
#include "platform/zarnmain.h"
#include "platform/log.h"

int Startup_Run(int argc, char** argv) {
    (void)argv;
    Log_Info("start-up not available yet (%d arguments)", argc);
    return 0;
}
