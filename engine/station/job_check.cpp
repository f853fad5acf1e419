#include "engine/station/job_check.h"

#include <sodium.h>

#include <vector>

#include "platform/regular_file.h"
#include "protocol/load_rom.h"

namespace orv::engine::station {

namespace {

std::string Hex(const Sha256& hash) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : hash) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xF];
    }
    return hex;
}

JobArming Refused(const Job& job, const JobStep& step, ArmingProblem problem, const FlashStep& flash,
                  const std::string& why) {
    return {problem, {job.file, step.line, "firmware file " + flash.file.string() + ": " + why}};
}

JobArming CheckFirmware(const Job& job, const JobStep& step, const FlashStep& flash) {
    RegularFile file(flash.file.string());
    const auto unreadable = [&](FileStatus why) {
        return Refused(job, step, ArmingProblem::FirmwareUnreadable, flash, ReadProblem(file, why));
    };
    if (file.Status() != FileStatus::Ok) return unreadable(file.Status());
    // The loader takes no other size; a larger file is not read into memory.
    if (file.Size() == 0 || file.Size() > kRomFileMaxSize)
        return Refused(job, step, ArmingProblem::FirmwareUnreadable, flash,
                       "it holds " + std::to_string(file.Size()) + " bytes; a firmware file holds 1 to " +
                           std::to_string(kRomFileMaxSize));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
    if (const FileStatus read = file.ReadAll(bytes); read != FileStatus::Ok) return unreadable(read);
    Sha256 hash{};
    crypto_hash_sha256(hash.data(), bytes.data(), bytes.size());
    if (hash != flash.sha256)
        return Refused(job, step, ArmingProblem::FirmwareDiffers, flash,
                       "its SHA-256 is " + Hex(hash) + ", not " + Hex(flash.sha256) + " as the job pins it");
    return {};
}

}  // namespace

JobArming CheckFirmwareFiles(const Job& job) {
    for (const JobStep& step : job.steps) {
        const auto* flash = std::get_if<FlashStep>(&step.what);
        if (!flash) continue;
        if (JobArming check = CheckFirmware(job, step, *flash); !check.Armed()) return check;
    }
    return {};
}

}  // namespace orv::engine::station
