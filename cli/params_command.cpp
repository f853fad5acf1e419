#include "cli/params_command.h"

#include <algorithm>
#include <charconv>

#include "cli/utility_device.h"
#include "utility/shell/control_ids.h"
#include "protocol/parameter_block.h"

namespace orv::cli {

namespace {

// "1200, 2400, ..., 115200"
std::string BaudList() {
    std::string list;
    for (std::uint32_t baud : kBaudRates) list += (list.empty() ? "" : ", ") + std::to_string(baud);
    return list;
}

namespace id = utility::id;
using utility::ParameterPanel;

// How a parameter's control takes a value.
enum class Control { Edit, Check, IndexCombo, BaudCombo };

struct Parameter {
    const char* name;  // the block's field name
    bool touch;        // in the touch block; otherwise in the zone brightness block
    int control;
    Control kind;
    int items;  // IndexCombo: the list's length
    std::uint32_t (*value)(const ParameterPanel&);
};

// In block order.
constexpr Parameter kParameters[] = {
    {"inBaudRate", true, id::InBaudRate, Control::BaudCombo, 0, [](const ParameterPanel& p) { return p.touchBlock.inBaudRate; }},
    {"inProtocol", true, id::InProtocol, Control::IndexCombo, utility::kProtocolItems,
     [](const ParameterPanel& p) -> std::uint32_t { return p.touchBlock.inProtocol; }},
    {"usbPoints", true, id::UsbPoints, Control::Edit, 0, [](const ParameterPanel& p) -> std::uint32_t { return p.touchBlock.usbPoints; }},
    {"rotation", true, id::Rotation, Control::IndexCombo, utility::kRotationItems,
     [](const ParameterPanel& p) -> std::uint32_t { return p.touchBlock.rotation; }},
    {"xSwap", true, id::XSwap, Control::Check, 0, [](const ParameterPanel& p) -> std::uint32_t { return p.touchBlock.xSwap; }},
    {"ySwap", true, id::YSwap, Control::Check, 0, [](const ParameterPanel& p) -> std::uint32_t { return p.touchBlock.ySwap; }},
    {"usbReportMode", true, id::UsbReportMode, Control::IndexCombo, utility::kReportModeItems,
     [](const ParameterPanel& p) -> std::uint32_t { return p.touchBlock.usbReportMode; }},
    {"mouseRightHold", true, id::MouseRightHold, Control::Edit, 0,
     [](const ParameterPanel& p) -> std::uint32_t { return p.touchBlock.mouseRightHold; }},
    {"comBaudRate", true, id::ComBaudRate, Control::BaudCombo, 0, [](const ParameterPanel& p) { return p.touchBlock.comBaudRate; }},
    {"comProtocol", true, id::ComProtocol, Control::IndexCombo, utility::kProtocolItems,
     [](const ParameterPanel& p) -> std::uint32_t { return p.touchBlock.comProtocol; }},
    {"logOn", true, id::LogOn, Control::Check, 0, [](const ParameterPanel& p) -> std::uint32_t { return p.touchBlock.logOn; }},
    {"leftTop", false, id::LeftTop, Control::Edit, 0, [](const ParameterPanel& p) -> std::uint32_t { return p.zoneBlock.leftTop; }},
    {"leftBottom", false, id::LeftBottom, Control::Edit, 0,
     [](const ParameterPanel& p) -> std::uint32_t { return p.zoneBlock.leftBottom; }},
    {"rightTop", false, id::RightTop, Control::Edit, 0, [](const ParameterPanel& p) -> std::uint32_t { return p.zoneBlock.rightTop; }},
    {"rightBottom", false, id::RightBottom, Control::Edit, 0,
     [](const ParameterPanel& p) -> std::uint32_t { return p.zoneBlock.rightBottom; }},
    {"middleBottom", false, id::MiddleBottom, Control::Edit, 0,
     [](const ParameterPanel& p) -> std::uint32_t { return p.zoneBlock.middleBottom; }},
};

struct ParamsOptions {
    std::string device;
    std::vector<std::string> assignments;  // NAME=VALUE
};

bool TouchConnected(UtilityDevice& device) {
    return device.Dialog().State().deviceKind == utility::kTouchController;
}

// The connected controller's block as a JSON object, and one line per parameter.
nlohmann::json Block(UtilityDevice& device, Output& out) {
    nlohmann::json block = nlohmann::json::object();
    for (const Parameter& parameter : kParameters) {
        if (parameter.touch != TouchConnected(device)) continue;
        const std::uint32_t value = parameter.value(device.Dialog().Parameters());
        block[parameter.name] = value;
        if (out.Form() != OutputForm::Json)
            out.Message(device.Name(), MessageIcon::None, std::string(parameter.name) + " = " + std::to_string(value), "");
    }
    return block;
}

std::optional<std::uint32_t> Number(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Puts one NAME=VALUE into its control as the operator would; the refusal's text otherwise.
std::optional<std::string> Enter(UtilityDevice& device, const std::string& assignment) {
    const std::size_t equals = assignment.find('=');
    const std::string name = assignment.substr(0, equals);
    const auto parameter = std::find_if(std::begin(kParameters), std::end(kParameters),
                                        [&](const Parameter& p) { return name == p.name; });
    if (equals == std::string::npos || parameter == std::end(kParameters))
        return assignment + ": not NAME=VALUE with a parameter's name (see params get)";
    if (parameter->touch != TouchConnected(device))
        return name + ": the connected " + (TouchConnected(device) ? "touch" : "LED") + " controller has no such parameter";
    const std::string text = assignment.substr(equals + 1);
    const std::optional<std::uint32_t> value = Number(text);
    ui::DialogView& view = device.View();
    switch (parameter->kind) {
    case Control::Edit:
        // The framework's exchange checks the text, with the window's prompt.
        view.SetControlText(parameter->control, text);
        return std::nullopt;
    case Control::Check:
        if (!value || *value > 1) return name + ": 0 or 1";
        view.SetChecked(parameter->control, *value == 1);
        return std::nullopt;
    case Control::IndexCombo:
        if (!value || *value >= static_cast<std::uint32_t>(parameter->items))
            return name + ": an item of the list, 0 to " + std::to_string(parameter->items - 1);
        view.SetComboSelection(parameter->control, static_cast<int>(*value));
        return std::nullopt;
    case Control::BaudCombo:
        if (!value || std::find(kBaudRates.begin(), kBaudRates.end(), *value) == kBaudRates.end())
            return name + ": one of " + BaudList();
        view.SetComboSelection(parameter->control, BaudItem(*value));
        return std::nullopt;
    }
    return std::nullopt;
}

ResultEvent Get(UtilityDevice& device, Output& out) {
    ResultEvent result{device.Name(), ExitCode::Success, device.View().Title()};
    result.data = {{"parameters", Block(device, out)}};
    return result;
}

ResultEvent Set(UtilityDevice& device, const std::vector<std::string>& assignments, Output& out) {
    for (const std::string& assignment : assignments)
        if (auto refused = Enter(device, assignment)) return device.Refused(ExitCode::Usage, *refused);
    // The panel's own collection takes the controls into the block, as a click or a
    // spin step does in the window; a text the exchange refused is a usage error.
    device.Run(journal::SuccessShown::Silently, [&] { device.Dialog().Parameters().CollectParameterBlock(); });
    if (const auto& prompts = device.Told().messages; !prompts.empty())
        return device.Refused(ExitCode::Usage, prompts.back().text);
    ResultEvent saved = device.Run(journal::SuccessShown::Message, [&] { device.Dialog().OnClicked(id::Save); });
    saved.data = {{"parameters", Block(device, out)}};
    return saved;
}

void Run(const ParamsOptions& options, Session& session, bool set) {
    RunUtilityCommand(session, options.device, false, [&](platform::Platform& all, const std::string& node) {
        UtilityDevice device(all, node, session.Out(), node, session.credentials);
        if (auto refused = device.Open({}, true)) return *refused;
        return set ? Set(device, options.assignments, session.Out()) : Get(device, session.Out());
    });
}

}  // namespace

void RegisterParamsCommand(CLI::App& app, Session& session) {
    auto options = std::make_shared<ParamsOptions>();
    CLI::App* params = app.add_subcommand("params", "the controller's parameter block (touch parameters or zone brightness)");
    params->require_subcommand(1);
    params->fallthrough();  // its options also after get or set
    params->add_option("--device", options->device, "a device's node or instance identifier");
    CLI::App* get = params->add_subcommand("get", "read the parameter block and print it by name");
    get->callback([options, &session] { Run(*options, session, false); });
    CLI::App* set = params->add_subcommand("set", "change parameters by name, then Save as the window does");
    set->add_option("NAME=VALUE", options->assignments, "a parameter and its new value")->required();
    set->callback([options, &session] { Run(*options, session, true); });
}

}  // namespace orv::cli
