#include "app/application.h"
#include "app/startup.h"

int main(int argc, char **argv)
{
    VypusknikApplication app(argc, argv);
    return runProgram();
}
