/*
 * Prepares a private folder for station benchmark runs: the constructor points the journal there
 * through the environment and writes a credential table with one super-administrator entry. Job
 * files and a firmware file are written into that folder, and Run starts orvane station as a
 * child, passing the password through a pipe descriptor. TimedOnce measures wall time and
 * children's CPU time of one --once run, and accepts it only when the last JSON line reports every
 * unit passed.
 */
#include "bench/support/station_rig.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "access/credential_table.h"
#include "protocol/sha256.h"

namespace orv::bench {

double CpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    // Converts seconds and microseconds; e.g. 1 s 250000 µs user plus 0 s 500000 µs system gives
    // 1.75.
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

namespace {

constexpr const char* kStaff = "boss";
constexpr const char* kPassword = "boss-secret";

}  // namespace

StationRig::StationRig() {
    // The runs' entries go to a journal of the rig's own, never the account's.
    ::setenv("ORVANE_JOURNAL", (dir + "/journal.sqlite").c_str(), 1);
    using utility::CredentialEntry;
    const utility::CredentialTable table{{CredentialEntry{
        access::kSuperAdministrator, std::nullopt, kStaff, utility::HashPassword(kPassword, utility::HashCost::Minimal)}}};
    std::ofstream(dir + "/credentials") << utility::FormatCredentialTable(table);
    // Mode 0644 lets the owner write and everyone read the table.
    std::filesystem::permissions(dir + "/credentials", std::filesystem::perms(0644));
}

std::string StationRig::WriteFlashJob(std::size_t firmwareBytes) {
    std::vector<std::uint8_t> firmware(firmwareBytes);
    // The bytes follow a fixed index pattern, and the job's sha256 field is computed from these
    // same bytes.
    for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::ofstream(dir + "/firmware.rom", std::ios::binary)
        .write(reinterpret_cast<const char*>(firmware.data()), static_cast<std::streamsize>(firmware.size()));
    return WriteJob("name = \"Flash\"\n\n[[step]]\ndo = \"flash\"\nfile = \"firmware.rom\"\nsha256 = \"" +
                    Sha256Hex(firmware) + "\"\n");
}

std::string StationRig::WriteJob(const std::string& text) {
    const std::string path = dir + "/line.orvjob";
    std::ofstream(path) << text;
    return path;
}

testing::OrvaneRun StationRig::Run(const std::string& jobFile, const std::vector<std::string>& options,
                                   const std::string& devsimSocket, const OnLine& onLine) {
    // The pipe holds the password for the child; its descriptor number goes on the command line,
    // and it lives until RunOrvane returns.
    const testing::PasswordPipe password(kPassword);
    std::vector<std::string> args{"--json", "station", jobFile, "--staff", kStaff, "--password-fd", password.Fd()};
    args.insert(args.end(), options.begin(), options.end());
    return testing::RunOrvane(args, devsimSocket, dir, onLine, dir);
}

StationTimes StationRig::TimedOnce(const std::string& jobFile, int units, const std::string& devsimSocket) {
    // The difference between this reading and the later one gives the CPU time of children waited
    // for in between.
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    const testing::OrvaneRun run = Run(jobFile, {"--once"}, devsimSocket);
    const StationTimes times{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                             CpuSeconds(RUSAGE_CHILDREN) - cpuBefore};
    const nlohmann::json summary =
        run.lines.empty() ? nlohmann::json() : nlohmann::json::parse(run.lines.back(), nullptr, false);
    if (run.exitCode == 0 && summary.is_object() && summary.contains("data") &&
        summary["data"].value("passed", -1) == units)
        return times;
    std::fprintf(stderr, "station on %d units ended %d: %s\n", units, run.exitCode,
                 run.lines.empty() ? "" : run.lines.back().c_str());
    // A default StationTimes keeps wall at -1, marking the run as failed.
    return {};
}

}  // namespace orv::bench
