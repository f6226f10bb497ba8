#include "app/application.h"
#include "app/startup.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Answered before any window, display or store is touched.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vypusknik %s\n", VYPUSKNIK_VERSION);
        return 0;
    }
    VypusknikApplication app(argc, argv);
    return runProgram();
}
