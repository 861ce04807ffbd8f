// rvx-remote: the operator's actions on one RVX unit, or a scan, from a shell (see Commands.h).
#include "Commands.h"

int main(int argc, char* argv[])
{
    return Commands::run(argc, argv);
}
