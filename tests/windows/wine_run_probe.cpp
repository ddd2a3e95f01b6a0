// A program for the test of wine-run.sh: says it started, waits until the file named by its argument exists, says
// it ends and returns 3.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wine_run_probe <file to wait for>\n");
        return 2;
    }
    std::printf("started\n");
    std::fflush(stdout);
    while (GetFileAttributesA(argv[1]) == INVALID_FILE_ATTRIBUTES)
        Sleep(20);
    std::printf("ending\n");
    std::fflush(stdout);
    return 3;
}
