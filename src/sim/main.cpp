#include <cstdio>

int main()
{
    std::fputs("kelo-sim: not built yet\n", stderr);
    return 1;
}
