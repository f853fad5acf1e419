/*
 * Registers `params get` and `params set`, which share one ParamsOptions. Run connects to one
 * controller through a UtilityLink and reads its parameter block once. `get` prints that block.
 * `set` applies each NAME=VALUE to the local copy with Assign, then saves the whole block and
 * journals it as a parameter save. The block is a variant of touch parameters or zone brightness.
 * Print, FieldNamed and Assign work on whichever alternative the read returned, and they look up
 * fields by name through FieldsOf.
 */
#include "cli/params_command.h"

#include <algorithm>
#include <variant>

#include "engine/station/one_node_platform.h"
#include "cli/utility_link.h"
#include "engine/utility/connect.h"
#include "engine/utility/parameters.h"
#include "journal/entry.h"
#include "protocol/parameter_fields.h"

namespace orv::cli {

namespace {

struct ParamsOptions {
    std::string device;
    std::vector<std::string> assignments;  // NAME=VALUE
};

// The block as a JSON object, and one line per parameter.
nlohmann::json Print(const engine::ParameterBlock& block, const std::string& device, Output& out) {
    nlohmann::json printed = nlohmann::json::object();
    std::visit(
        [&](const auto& b) {
            for (const auto& field : utility::FieldsOf(b)) {
                const std::uint32_t value = field.get(b);
                printed[field.name] = value;
                // In JSON form the values reach the output only through the returned object, which
                // becomes the result's data; in other forms each field is also printed as a line
                // such as "gain = 12".
                if (out.Form() != OutputForm::Json)
                    out.Message(device, MessageIcon::None, std::string(field.name) + " = " + std::to_string(value), "");
            }
        },
        block);
    return printed;
}

// A linear search by exact name; it gives null when no field of this block kind has that name.
template <class Block>
const auto* FieldNamed(const Block& block, const std::string& name) {
    const auto fields = utility::FieldsOf(block);
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return name == f.name; });
    return it == fields.end() ? nullptr : &*it;
}

// Takes one NAME=VALUE into block; the refusal's text otherwise.
std::optional<std::string> Assign(engine::ParameterBlock& block, const std::string& assignment) {
    const std::size_t equals = assignment.find('=');
    const std::string name = assignment.substr(0, equals);
    // When the name belongs to the other kind of block, the refusal names the connected kind. For
    // example, a zone brightness name given to a touch controller yields "NAME: the connected
    // touch controller has no such parameter". This happens only when an '=' was present.
    const bool touch = std::holds_alternative<utility::TouchParameterBlock>(block);
    const bool otherKinds = touch ? FieldNamed(utility::ZoneBrightnessBlock{}, name) != nullptr
                                  : FieldNamed(utility::TouchParameterBlock{}, name) != nullptr;
    if (equals != std::string::npos && otherKinds)
        return name + ": the connected " + (touch ? "touch" : "LED") + " controller has no such parameter";
    return std::visit(
        [&](auto& b) -> std::optional<std::string> {
            const auto* field = FieldNamed(b, name);
            // Without '=', find returns npos and name is the whole assignment, so "gain" alone
            // lands here with the generic refusal.
            if (equals == std::string::npos || !field)
                return assignment + ": not NAME=VALUE with a parameter's name (see params get)";
            // The value is everything after the first '=', so "a=b=c" offers "b=c" to FieldValue.
            // A parse failure returns the accepted values described by FieldValues.
            const auto value = utility::FieldValue(field->form, field->items, assignment.substr(equals + 1));
            if (!value) return name + ": " + utility::FieldValues(field->form, field->items);
            // This changes only the local copy; nothing reaches the controller until
            // SaveParameters.
            field->set(b, *value);
            return std::nullopt;
        },
        block);
}

ResultEvent Run(platform::Platform& platform, const std::string& name, const ParamsOptions& options, bool set,
                Output& out) {
    UtilityLink device(platform, name, out);
    if (auto refused = device.Connect()) return *refused;
    // The read the window makes at Connect, journalled with it.
    engine::ParameterResult read = engine::ReadParameters(device.Controller(), device.Events());
    // Without a block read, the read's own result ends the run, and nothing is printed or saved.
    if (!read.block) return ResultOf(name, read.result);
    engine::ParameterBlock block = *read.block;
    if (!set) {
        ResultEvent result{name, ExitCode::Success,
                           std::string(KindName(engine::CatalogKind(device.Controller().kind))) + " parameters read"};
        result.data = {{"parameters", Print(block, name, out)}};
        return result;
    }
    // Every assignment is applied before the save. The first refusal ends the run with a usage
    // code and saves nothing, even when earlier assignments were accepted.
    for (const std::string& assignment : options.assignments)
        if (auto refused = Assign(block, assignment)) return {name, ExitCode::Usage, *refused};
    // The start time is taken just before the save and given to Finish along with the save's
    // outcome.
    const auto started = device.Now();
    const engine::Result saved = engine::SaveParameters(device.Controller(), block, device.Events());
    ResultEvent result = device.Finish(journal::operation::ParameterSave, saved, started);
    // The block printed is the one just sent to the controller, not a fresh read of it.
    result.data = {{"parameters", Print(block, name, out)}};
    return result;
}

}  // namespace

void RegisterParamsCommand(CLI::App& app, Session& session) {
    // Held by shared_ptr so the parsed values stay alive in the callbacks after this function
    // returns; both subcommands write into the same object.
    auto options = std::make_shared<ParamsOptions>();
    CLI::App* params = app.add_subcommand("params", "the controller's parameter block (touch parameters or zone brightness)");
    // Exactly one of get or set must follow params.
    params->require_subcommand(1);
    params->fallthrough();  // its options also after get or set
    params->add_option("--device", options->device, "a device's node or instance identifier");
    // The device name comes from --device; RunUtilityCommand passes each chosen node to Run, with
    // set fixed by which subcommand fired.
    const auto run = [options, &session](bool set) {
        RunUtilityCommand(session, options->device, [&](platform::Platform& platform, const std::string& node) {
            return Run(platform, node, *options, set, session.Out());
        });
    };
    CLI::App* get = params->add_subcommand("get", "read the parameter block and print it by name");
    get->callback([run] { run(false); });
    CLI::App* set = params->add_subcommand("set", "change parameters by name, then Save as the window does");
    set->add_option("NAME=VALUE", options->assignments, "a parameter and its new value")->required();
    set->callback([run] { run(true); });
}

}  // namespace orv::cli
