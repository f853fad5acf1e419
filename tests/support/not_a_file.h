// Things other than a regular file that may stand where a program writes a file, for
// the tests that see them refused and kept.
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace orv::testing {

struct NotAFile {
    const char* kind;                 // as the refusal names it
    int (*make)(const char* path);    // 0 when made
    std::filesystem::file_type type;  // what must still be there afterwards
};

inline constexpr NotAFile kFolderAndFifo[] = {
    {"a folder", [](const char* path) { return ::mkdir(path, 0700); }, std::filesystem::file_type::directory},
    {"a FIFO", [](const char* path) { return ::mkfifo(path, 0600); }, std::filesystem::file_type::fifo},
};

}  // namespace orv::testing
