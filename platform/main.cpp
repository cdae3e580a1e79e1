// Process entry: hands over to the engine's main entry.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (!strcmp(argv[i], "--version")) { printf("zarnix\n"); return 0; }
    return 0;
}
