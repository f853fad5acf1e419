// A station job: what every unit of a run gets, in order, read from a *.orvjob file
// (TOML; docs/station-jobs.md). The file comes from outside: every problem is a typed
// refusal naming the file, the line and what is wrong, never an exception.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/station/slot_map.h"
#include "engine/utility/parameters.h"
#include "platform/regular_file.h"
#include "protocol/parameter_fields.h"
#include "protocol/sha256.h"

namespace orv::engine::station {

// Larger job files are refused unread.
inline constexpr std::uint64_t kJobFileLimit = 64 * 1024;
// How long enter-download waits for the unit to come back in download mode.
inline constexpr std::chrono::seconds kEnterDownloadTimeout{30};
inline constexpr std::chrono::seconds kEnterDownloadTimeoutMax{600};
// Slot names are short: the station's window shows them on its tiles.
inline constexpr std::size_t kSlotNameMax = 16;

struct EnterDownloadStep {
    std::chrono::seconds timeout = kEnterDownloadTimeout;
};

struct FlashStep {
    std::filesystem::path file;  // a relative path is taken from the job file's folder
    Sha256 sha256{};
};

struct DefaultStep {};

// One field of a parameter block and the value it gets.
template <class B>
struct FieldSetting {
    using Block = B;
    const utility::ParameterField<Block>* field;
    std::uint32_t value;
};

template <class Block>
using BlockSettings = std::vector<FieldSetting<Block>>;

// A touch controller's parameters or an LED controller's zone brightness, never both.
struct ParamsStep {
    std::variant<BlockSettings<utility::TouchParameterBlock>, BlockSettings<utility::ZoneBrightnessBlock>> settings;
};

struct RecordStep {};

struct JobStep {
    int line = 0;  // of its [[step]] header
    std::variant<EnterDownloadStep, FlashStep, DefaultStep, ParamsStep, RecordStep> what;
};

struct Job {
    std::filesystem::path file;
    std::string name;
    std::string customer;     // empty when not given; a record step needs it
    SlotMap slots;            // in the file's order
    std::vector<JobStep> steps;
    Sha256 fileSha256{};  // of the file's bytes as read, for the journal
};

// Why a job file was refused, or a job could not be armed.
struct JobRefusal {
    std::filesystem::path file;
    int line = 0;  // 0: the file as a whole
    std::string problem;

    // "FILE, line N: PROBLEM"
    std::string Text() const;
};

using JobReading = std::variant<Job, JobRefusal>;

// Reads the job file at path (a regular file only, up to kJobFileLimit bytes).
JobReading ReadJobFile(const std::filesystem::path& path);
// The same for text as read from path.
JobReading ParseJob(std::string_view text, const std::filesystem::path& path);

// Why file could not be read, as a refusal says it.
std::string ReadProblem(const RegularFile& file, FileStatus why);

// The step's name as the file writes it ("enter-download").
std::string_view StepName(const JobStep& step);

// Sets the step's fields in block; false, leaving it alone, when the step is for the
// other kind of controller.
bool ApplySettings(const ParamsStep& step, ParameterBlock& block);

}  // namespace orv::engine::station
