#include "data/directories.h"

char directoriesUserDir[256];
char directoriesResDir[256];
