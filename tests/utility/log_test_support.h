// Helpers for the log tests: decoded logs built from patches, the file a capture of
// such a log gives, and a scratch folder per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "protocol/log_file.h"

namespace orv::utility::test {

using Bytes = std::vector<std::uint8_t>;
using Patch = std::pair<std::size_t, Bytes>;  // decoded log position, bytes

inline LogBuffer LogWith(const std::vector<Patch>& patches) {
    LogBuffer log{};
    for (const auto& [at, bytes] : patches)
        for (std::size_t i = 0; i < bytes.size(); ++i) log.at(at + i) = bytes[i];
    return log;
}

// The log file a capture of this decoded log writes: the controller reverses every byte.
inline LogFileBytes FileOf(const LogBuffer& log) {
    LogBuffer delivered{};
    for (std::size_t i = 0; i < log.size(); ++i) delivered[i] = ReverseBits(log[i]);
    return EncodeLogFile(delivered);
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

template <typename Container>
void WriteBytes(const std::filesystem::path& path, const Container& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder of its own for each test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("orv_log_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};

}  // namespace orv::utility::test
