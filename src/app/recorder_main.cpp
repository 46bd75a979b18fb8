// kelo-recorder: the key reader of macro recording on Linux, started by the window through pkexec. It takes no
// arguments; what it does is described with run_linux_recorder().

#include "ui/macro_recorder/linux_keystroke_recorder.h"

#include <cstdio>

int main(int argc, char**)
{
    if (argc != 1) {
        std::fputs("kelo-recorder takes no arguments; Kelo starts it to record a macro\n", stderr);
        return 2;
    }
    return kelo::run_linux_recorder();
}
