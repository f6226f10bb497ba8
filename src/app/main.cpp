#include "app/application.h"
#include "app/startup.h"
#include "prompts/handed_login.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Answered before any window, display or store is touched.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vypusknik %s\n", VYPUSKNIK_VERSION);
        return 0;
    }
    // The launcher's login, read (and its pipe closed) before anything else
    // starts.
    std::optional<HandedLogin> login = readHandedLogin(argc, argv);
    VypusknikApplication app(argc, argv);
    if (login)
        acceptHandedLogin(std::move(*login));
    return runProgram();
}
