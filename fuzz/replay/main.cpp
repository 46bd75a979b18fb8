// Runs fuzz targets on the inputs they were seeded with, without libFuzzer:
// the test build compiles every target into this one program (each entry
// point renamed after its file) so that the targets stay built and their
// seeds keep passing.
//   kelo_fuzz_replay TARGET PATH...
// Each PATH is an input file or a folder of them. Fails when a path holds no
// input; a target that finds a fault aborts, as under libFuzzer.
#include "replay_targets.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::filesystem::path> inputs(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> out;
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                out.push_back(entry.path());
    } else if (std::filesystem::is_regular_file(path)) {
        out.push_back(path);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const kelo::fuzz::ReplayTarget* target = nullptr;
    for (const kelo::fuzz::ReplayTarget& t : kelo::fuzz::REPLAY_TARGETS)
        if (argc > 1 && std::strcmp(t.name, argv[1]) == 0)
            target = &t;
    if (!target || argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET PATH...\ntargets:", argv[0]);
        for (const kelo::fuzz::ReplayTarget& t : kelo::fuzz::REPLAY_TARGETS)
            std::fprintf(stderr, " %s", t.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        const std::vector<std::filesystem::path> files = inputs(argv[i]);
        if (files.empty()) {
            std::fprintf(stderr, "%s: no input\n", argv[i]);
            return 1;
        }
        for (const std::filesystem::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Its own copy, so that a read past the input's end is caught.
            std::vector<uint8_t> data(bytes.begin(), bytes.end());
            target->run(data.data(), data.size());
            ++count;
        }
    }
    std::printf("%s: %d input(s) run\n", target->name, count);
    return 0;
}
