/*
 * Hands the command line to run_kelo, whose result becomes the exit status.
 */
#include "ui/startup.h"

int main(int argc, char** argv)
{
    return kelo::run_kelo(argc, argv);
}
