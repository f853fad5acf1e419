/*
 * Reads a settings file's text through one descriptor that will not follow a final symbolic link
 * or block on a FIFO, refuses anything but a regular file of at most kMaxSettingsBytes, and
 * separately splits text into trimmed KEY = VALUE lines. Both report failure as an empty optional
 * with the reason in problem.
 */
#include "journal/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace orv::journal {

namespace {

// Only spaces, tabs and carriage returns are trimmed, so CRLF files parse like LF ones; an
// all-blank line gives an empty string.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Numbers count every physical line, including blank and comment lines. Only the first '=' splits,
// so "A = b=c" gives key "A" and value "b=c", and "= x" keeps an empty key.
std::optional<std::vector<SettingLine>> SettingLines(std::string_view text, std::string& problem) {
    std::vector<SettingLine> settings;
    int number = 0;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        const auto equals = trimmed.find('=');
        if (equals == std::string::npos) {
            problem = "line " + std::to_string(number) + ": expected KEY = VALUE";
            return std::nullopt;
        }
        // Braced initialisers evaluate left to right, so key and value are cut from trimmed before
        // std::move takes it.
        settings.push_back({number, Trim(std::string_view(trimmed).substr(0, equals)),
                            Trim(std::string_view(trimmed).substr(equals + 1)), std::move(trimmed)});
    }
    return settings;
}

std::optional<std::string> ReadSettingsText(const std::filesystem::path& file, std::string& problem, bool& absent) {
    std::string why;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // absent is taken from errno right after open, before later calls can change it; ELOOP comes
    // from O_NOFOLLOW.
    absent = fd < 0 && errno == ENOENT;
    if (fd < 0) {
        problem = "cannot read " + file.string() + ": " +
                  (errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
        return std::nullopt;
    }
    std::string text;
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        why = "cannot read " + file.string() + ": not a regular file";
    } else {
        char buffer[4096];
        // Reading stops once text passes the limit, so a 70 KiB file stops after 17 reads, at
        // 69632 bytes.
        for (ssize_t got; text.size() <= kMaxSettingsBytes && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                why = "cannot read " + file.string() + ": " + std::strerror(errno);
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        // Exactly kMaxSettingsBytes is still accepted.
        if (why.empty() && text.size() > kMaxSettingsBytes)
            why = "cannot read " + file.string() + ": larger than " + std::to_string(kMaxSettingsBytes / 1024) +
                  " KiB";
    }
    ::close(fd);
    if (!why.empty()) {
        problem = why;
        return std::nullopt;
    }
    return text;
}

}  // namespace orv::journal
