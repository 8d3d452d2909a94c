// Writes a small seed corpus for each fuzz target: valid files of every
// accepted kind, so that the fuzzer starts inside the parsers.
#include <cstdio>
#include <filesystem>
#include <string>

#include "seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::filesystem::path root = argv[1];
    for (const auto& [folder, name, bytes] : sormavine::fuzz::seed_files()) {
        std::filesystem::create_directories(root / folder);
        std::FILE* f = std::fopen((root / folder / name).c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
