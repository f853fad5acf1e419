/*
 * Turns a job file's text into a Job or a JobRefusal. ParseJobSyntax yields either a TOML table or
 * a syntax problem; ReadJob then walks the root keys in file order and hands each [[step]] to
 * ReadStep and its per-kind reader. Every reader stops at the first problem by throwing Refused
 * with a line, and ParseJob alone catches it, so no exception leaves the file. ReadJobFile bounds
 * and reads the file before parsing, and ApplySettings later copies a params step into a parameter
 * block.
 */
#include "engine/station/job.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <tuple>
#include <utility>

#include "engine/station/job_syntax.h"
#include "protocol/record_data.h"

namespace orv::engine::station {

namespace {

using utility::TouchParameterBlock;
using utility::ZoneBrightnessBlock;

// The steps' names in the order of JobStep::what's alternatives.
constexpr std::string_view kStepNames[] = {"enter-download", "flash", "default", "params", "record"};
// StepName and ReadStep's switch both use a step's position in kStepNames as its variant index, so
// an alternative added without a name fails to compile here.
static_assert(std::size(kStepNames) == std::variant_size_v<decltype(JobStep::what)>);

// Thrown inside the reader only; ParseJob turns it into its result.
struct Refused {
    int line;
    std::string problem;
};

// Being noreturn, a call can stand where a reader would otherwise need a return, as TextOf does
// before dereferencing.
[[noreturn]] void Refuse(int line, std::string problem) { throw Refused{line, std::move(problem)}; }

// The line as toml++ counts it, from 1; 0 is kept for refusals of the whole file.
int LineOf(const toml::source_region& where) { return static_cast<int>(where.begin.line); }

// A name from the file for a message: quoted, control characters as \xHH.
std::string Shown(std::string_view text) {
    // A tab in "a<TAB>b" shows as "a\x09b" in quotes: 0x09 >> 4 is 0 and 0x09 & 0xF is 9. Bytes
    // from 0x80 up pass through unchanged.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

// A table's entries in the file's order (the table keeps them by key).
struct Entry {
    int line;
    std::string_view key;
    const toml::node* value;
    std::uint32_t column;
};

// Sorting on line, then column, orders keys that share a line, as in an inline table. Each entry
// points into table, so entries live only as long as it does.
std::vector<Entry> InFileOrder(const toml::table& table) {
    std::vector<Entry> entries;
    for (const auto& [key, value] : table)
        entries.push_back({LineOf(key.source()), key.str(), &value, key.source().begin.column});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return std::tie(a.line, a.column) < std::tie(b.line, b.column); });
    return entries;
}

// The reference is into the TOML node, not a copy; anything but a quoted text is refused at the
// key's line.
const std::string& TextOf(const Entry& entry) {
    const auto* text = entry.value->as_string();
    if (!text) Refuse(entry.line, std::string(entry.key) + " must be a text in quotes");
    return text->get();
}

// Floats and quoted numbers are refused; the caller checks the range.
std::int64_t WholeNumberOf(const Entry& entry) {
    const auto* number = entry.value->as_integer();
    if (!number) Refuse(entry.line, std::string(entry.key) + " must be a whole number");
    return number->get();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A USB port path as udev names the device: bus, a dash, then ports joined by dots.
bool IsPortPath(std::string_view text) {
    const auto dash = text.find('-');
    if (dash == std::string_view::npos || dash == 0 || !std::all_of(text.begin(), text.begin() + dash, IsDigit))
        return false;
    std::string_view ports = text.substr(dash + 1);
    while (true) {
        const auto dot = ports.find('.');
        const std::string_view port = ports.substr(0, dot);
        if (port.empty() || !std::all_of(port.begin(), port.end(), IsDigit)) return false;
        if (dot == std::string_view::npos) return true;
        ports.remove_prefix(dot + 1);
    }
}

// ASCII letters, digits, - and _ only, from 1 to kSlotNameMax bytes.
bool IsSlotName(std::string_view name) {
    return !name.empty() && name.size() <= kSlotNameMax && std::all_of(name.begin(), name.end(), [](char c) {
        return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    });
}

// Each slot is checked for its name, then its port path, then whatever SlotMap::Add refuses, and
// every refusal carries that slot's line. Slots are added in file order.
SlotMap ReadSlots(const Entry& entry) {
    const auto* table = entry.value->as_table();
    if (!table) Refuse(entry.line, "slots must be a [slots] section");
    SlotMap slots;
    for (const Entry& slot : InFileOrder(*table)) {
        if (!IsSlotName(slot.key))
            Refuse(slot.line, "the slot name " + Shown(slot.key) + " is not 1 to " + std::to_string(kSlotNameMax) +
                                  " letters, digits, - or _");
        const std::string& port = TextOf(slot);
        if (!IsPortPath(port))
            Refuse(slot.line, "slot " + std::string(slot.key) + ": " + Shown(port) +
                                  " is no USB port path (bus-port.port..., such as \"1-2.3\")");
        if (const SlotRefusal refusal = slots.Add({std::string(slot.key), port}); refusal.Refused())
            Refuse(slot.line, refusal.text);
    }
    return slots;
}

// Exactly 64 characters, two per byte of the hash. Both characters of a pair are checked before
// from_chars, so each call reads exactly two digits; upper and lower case both pass, and a "0x"
// prefix fails.
std::optional<Sha256> HashOf(std::string_view hex) {
    Sha256 hash{};
    if (hex.size() != hash.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < hash.size(); ++i) {
        const char* pair = hex.data() + 2 * i;
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return std::nullopt;
        std::from_chars(pair, pair + 2, hash[i], 16);
    }
    return hash;
}

// For example: unknown key "x" in a flash step; it takes file and sha256.
[[noreturn]] void RefuseKey(const Entry& entry, std::string_view step, std::string_view takes) {
    Refuse(entry.line, "unknown key " + Shown(entry.key) + " in a " + std::string(step) + " step; it takes " +
                           std::string(takes));
}

// Only timeout is taken; when it is absent, the step keeps kEnterDownloadTimeout. A timeout of 0
// or 601 is refused, while 1 and 600 pass.
EnterDownloadStep ReadEnterDownload(const std::vector<Entry>& keys) {
    EnterDownloadStep step;
    for (const Entry& entry : keys) {
        if (entry.key != "timeout") RefuseKey(entry, "enter-download", "timeout");
        const std::int64_t seconds = WholeNumberOf(entry);
        if (seconds < 1 || seconds > kEnterDownloadTimeoutMax.count())
            Refuse(entry.line, "timeout = " + std::to_string(seconds) + " is out of range: 1 to " +
                                   std::to_string(kEnterDownloadTimeoutMax.count()) + " seconds");
        step.timeout = std::chrono::seconds(seconds);
    }
    return step;
}

// A job at /jobs/a.orvjob with file = "fw.bin" names /jobs/fw.bin; an absolute path is kept as
// written. A missing file or sha256 is refused at the step's header line.
FlashStep ReadFlash(const std::vector<Entry>& keys, int line, const std::filesystem::path& jobFile) {
    std::optional<std::filesystem::path> file;
    std::optional<Sha256> hash;
    for (const Entry& entry : keys) {
        if (entry.key == "file") {
            const std::string& text = TextOf(entry);
            if (text.empty()) Refuse(entry.line, "file must name a firmware file");
            const std::filesystem::path named(text);
            file = named.is_relative() ? jobFile.parent_path() / named : named;
        } else if (entry.key == "sha256") {
            hash = HashOf(TextOf(entry));
            if (!hash) Refuse(entry.line, "sha256 must be 64 hexadecimal digits, the firmware file's SHA-256");
        } else {
            RefuseKey(entry, "flash", "file and sha256");
        }
    }
    if (!file) Refuse(line, "the flash step needs file = \"FIRMWARE\"");
    if (!hash) Refuse(line, "the flash step needs sha256 = \"...\", the firmware file's SHA-256");
    return {*file, *hash};
}

// nullptr when no field of Block has the name.
template <class Block>
const utility::ParameterField<Block>* FieldNamed(std::string_view name) {
    for (const auto& field : utility::FieldsOf(Block{}))
        if (name == field.name) return &field;
    return nullptr;
}

// Negative numbers are refused before FieldValue sees them. The number goes to FieldValue as
// decimal text, and the field's form and items decide whether it fits; the refusal lists
// FieldValues for that field.
template <class Block>
FieldSetting<Block> SettingOf(const Entry& entry, const utility::ParameterField<Block>& field) {
    const std::int64_t number = WholeNumberOf(entry);
    const auto value = number < 0 ? std::nullopt : utility::FieldValue(field.form, field.items, std::to_string(number));
    if (!value)
        Refuse(entry.line, std::string(entry.key) + " = " + std::to_string(number) + " is out of range: it takes " +
                               utility::FieldValues(field.form, field.items));
    return {&field, *value};
}

// Adds the setting to the settings of its block; refused when the step already holds the other block's.
template <class Block, class Settings>
void Add(Settings& settings, const Entry& entry, const utility::ParameterField<Block>& field, bool first) {
    if (first) settings = BlockSettings<Block>{};
    auto* same = std::get_if<BlockSettings<Block>>(&settings);
    if (!same)
        Refuse(entry.line, std::string(entry.key) +
                               ": a params step sets touch parameters or zone brightness, not both (a unit is one "
                               "kind of controller)");
    same->push_back(SettingOf(entry, field));
}

// first stays true only when the step has no key but do. A name that both blocks know resolves to
// the touch field, which is tried first.
ParamsStep ReadParams(const std::vector<Entry>& keys, int line) {
    ParamsStep step;
    bool first = true;
    for (const Entry& entry : keys) {
        if (const auto* touch = FieldNamed<TouchParameterBlock>(entry.key)) {
            Add(step.settings, entry, *touch, first);
        } else if (const auto* zone = FieldNamed<ZoneBrightnessBlock>(entry.key)) {
            Add(step.settings, entry, *zone, first);
        } else {
            Refuse(entry.line, "unknown parameter " + Shown(entry.key) +
                                   " in a params step; it takes the touch parameters' or the zone brightness' names");
        }
        first = false;
    }
    if (first) Refuse(line, "the params step sets nothing");
    return step;
}

// The do key is found and removed, so the readers see only the step's other keys. A do that is not
// quoted text is refused by TextOf. The position of its name in kStepNames picks the reader; a
// name not in the table lies past the last position and reaches default.
JobStep ReadStep(const toml::node& node, const std::filesystem::path& jobFile) {
    const auto* table = node.as_table();
    const int line = LineOf(node.source());
    if (!table) Refuse(line, "a step must be a [[step]] section");
    std::vector<Entry> keys = InFileOrder(*table);
    const auto kind = std::find_if(keys.begin(), keys.end(), [](const Entry& e) { return e.key == "do"; });
    if (kind == keys.end()) Refuse(line, "the step has no do = \"...\" (enter-download, flash, default, params or record)");
    const std::string name = TextOf(*kind);
    const int kindLine = kind->line;
    keys.erase(kind);
    const auto known = std::find(std::begin(kStepNames), std::end(kStepNames), name);
    const auto& others = keys;
    switch (known - std::begin(kStepNames)) {
    case 0: return {line, ReadEnterDownload(others)};
    case 1: return {line, ReadFlash(others, line, jobFile)};
    case 2:
        if (!others.empty()) RefuseKey(others.front(), name, "nothing but do");
        return {line, DefaultStep{}};
    case 3: return {line, ReadParams(others, line)};
    case 4:
        if (!others.empty()) RefuseKey(others.front(), name, "nothing but do");
        return {line, RecordStep{}};
    default: break;
    }
    // Reached only for an unknown step name, and refused at the do key's line rather than the
    // header's.
    Refuse(kindLine, "unknown step " + Shown(name) + "; steps are enter-download, flash, default, params and record");
}

// name must be present and non-empty, and customer must be 1 to kCustomerSize bytes, counted in
// bytes rather than characters. Steps keep their array order. The record step check runs once all
// keys are read, and each offending step is refused at its own header line.
Job ReadJob(const toml::table& root, const std::filesystem::path& path) {
    Job job;
    job.file = path;
    bool named = false;
    for (const Entry& entry : InFileOrder(root)) {
        if (entry.key == "name") {
            job.name = TextOf(entry);
            if (job.name.empty()) Refuse(entry.line, "name must not be empty");
            named = true;
        } else if (entry.key == "customer") {
            job.customer = TextOf(entry);
            if (job.customer.empty() || job.customer.size() > utility::ProductionRecord::kCustomerSize)
                Refuse(entry.line, "customer must be 1 to " + std::to_string(utility::ProductionRecord::kCustomerSize) +
                                       " bytes, as the production record keeps it");
        } else if (entry.key == "slots") {
            job.slots = ReadSlots(entry);
        } else if (entry.key == "step") {
            const auto* steps = entry.value->as_array();
            if (!steps) Refuse(entry.line, "steps must be [[step]] sections");
            for (const toml::node& step : *steps) job.steps.push_back(ReadStep(step, path));
        } else {
            Refuse(entry.line,
                   "unknown key " + Shown(entry.key) + "; a job holds name, customer, [slots] and [[step]] sections");
        }
    }
    if (!named) Refuse(0, "the job has no name = \"...\"");
    if (job.steps.empty()) Refuse(0, "the job has no [[step]] sections");
    for (const JobStep& step : job.steps)
        if (std::holds_alternative<RecordStep>(step.what) && job.customer.empty())
            Refuse(step.line, "a record step needs customer = \"...\" at the top of the job");
    return job;
}

}  // namespace

std::string JobRefusal::Text() const {
    return file.string() + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + problem;
}

// The hash covers text exactly as given, and is taken only once the job reads without refusal.
JobReading ParseJob(std::string_view text, const std::filesystem::path& path) {
    auto syntax = ParseJobSyntax(text);
    if (const auto* problem = std::get_if<SyntaxProblem>(&syntax)) return JobRefusal{path, problem->line, problem->problem};
    try {
        Job job = ReadJob(std::get<toml::table>(syntax), path);
        job.fileSha256 = Sha256Of({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        return job;
    } catch (const Refused& refused) {
        return JobRefusal{path, refused.line, refused.problem};
    }
}

// The status is checked first, then the size: 65 537 bytes is refused unread, while 65 536 bytes
// is read. The buffer takes the whole file in one read, and a failed read is told through
// ReadProblem.
JobReading ReadJobFile(const std::filesystem::path& path) {
    RegularFile file(path.string());
    const auto refused = [&](FileStatus why) { return JobRefusal{path, 0, ReadProblem(file, why)}; };
    if (file.Status() != FileStatus::Ok) return refused(file.Status());
    if (file.Size() > kJobFileLimit) return JobRefusal{path, 0, TooLargeProblem()};
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    if (const FileStatus read = file.ReadAll(bytes); read != FileStatus::Ok) return refused(read);
    return ParseJob(text, path);
}

// Any other status falls back to the file's own error text.
std::string ReadProblem(const RegularFile& file, FileStatus why) {
    switch (why) {
    case FileStatus::NotRegular: return "it is not an ordinary file";
    case FileStatus::Changed: return "it changed while it was read";
    default: return "cannot read it: " + file.Error();
    }
}

std::string_view StepName(const JobStep& step) { return kStepNames[step.what.index()]; }

// Block comes from FieldSetting's alias through the list's value_type. When block holds that kind,
// each setting is written in step order; otherwise block stays untouched and the result is false.
bool ApplySettings(const ParamsStep& step, ParameterBlock& block) {
    return std::visit(
        [&](const auto& settings) {
            using Block = typename std::decay_t<decltype(settings)>::value_type::Block;
            auto* target = std::get_if<Block>(&block);
            if (!target) return false;
            for (const auto& setting : settings) setting.field->set(*target, setting.value);
            return true;
        },
        step.settings);
}

}  // namespace orv::engine::station
