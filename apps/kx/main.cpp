// kx: the command-line client. "kx demo" creates the demo installation and works on it.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "demo") != 0) {
        std::fprintf(stderr, "usage: kx demo [folder]\n");
        return 2;
    }
    std::printf("kx: demo installation not available yet\n");
    return 0;
}
