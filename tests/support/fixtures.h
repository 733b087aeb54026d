// Where the test images built by tests/fixtures/ live, and small helpers around them.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fixtures {

inline std::filesystem::path Dir() {
    const char* env = std::getenv("UNDELETE_FIXTURES");
    return env && *env ? std::filesystem::path(env) : std::filesystem::path(UNDELETE_FIXTURES_DEFAULT);
}

inline std::filesystem::path Path(const std::string& name) { return Dir() / name; }

inline bool Exists(const std::string& name) { return std::filesystem::exists(Path(name)); }

// Fails the calling test when the image (or other fixture) `name` is missing: a suite
// that uses images must not pass, or skip, without them. True when it exists.
inline bool Require(const std::string& name) {
    if (Exists(name)) return true;
    ADD_FAILURE() << "fixture missing: " << Path(name).string() << " (build the fixtures first)";
    return false;
}

// The lines of a manifest (IMAGE.deleted, IMAGE.info, IMAGE.fls, IMAGE.chance ...). A
// missing or empty manifest fails the calling test, so that a loop over its lines
// cannot pass by checking nothing.
inline std::vector<std::string> Manifest(const std::string& name) {
    std::vector<std::string> lines;
    std::ifstream in(Path(name));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!in.eof() || lines.empty()) ADD_FAILURE() << "manifest missing or empty: " << Path(name).string();
    return lines;
}

inline std::vector<unsigned char> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's bytes as a string (empty when it cannot be read).
inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fixtures
