/*
 * Arming's firmware check walks a job's steps in order and, for each flash step, opens the named
 * file, bounds its size, reads it whole, hashes it and compares the SHA-256 with the step's pin.
 * Steps of other kinds are passed over. The first flash step that fails ends the walk with a
 * refusal carrying the job file and that step's line.
 */
#include "engine/station/job_check.h"

#include <vector>

#include "platform/regular_file.h"
#include "protocol/load_rom.h"
#include "protocol/sha256.h"

namespace orv::engine::station {

namespace {

// Every refusal text begins with the firmware path, so the message shows which flash step's file
// it concerns.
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
    // The buffer is sized from Size() taken before the read, and any ReadAll status but Ok becomes
    // the same FirmwareUnreadable refusal as a failed open.
    if (const FileStatus read = file.ReadAll(bytes); read != FileStatus::Ok) return unreadable(read);
    const Sha256 hash = Sha256Of(bytes);
    // A hash mismatch is kept apart from FirmwareUnreadable, and both pins are printed in hex.
    if (hash != flash.sha256)
        return Refused(job, step, ArmingProblem::FirmwareDiffers, flash,
                       "its SHA-256 is " + HexOf(hash) + ", not " + HexOf(flash.sha256) + " as the job pins it");
    return {};
}

}  // namespace

JobArming CheckFirmwareFiles(const Job& job) {
    for (const JobStep& step : job.steps) {
        const auto* flash = std::get_if<FlashStep>(&step.what);
        if (!flash) continue;
        // Later flash steps are not read once one fails.
        if (JobArming check = CheckFirmware(job, step, *flash); !check.Armed()) return check;
    }
    return {};
}

}  // namespace orv::engine::station
