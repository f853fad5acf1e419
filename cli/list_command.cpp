/*
 * Lists the family devices present and then the serial ports. Each item is described once as a
 * JSON object, printed as a plain line unless the form is JSON, and collected into the single
 * result's data with counts in its text. Device lines are built from the device's JSON object, so
 * both forms carry the same fields. A device flagged permission denied is described by node, kind
 * and port path only.
 */
#include "cli/list_command.h"

#include "engine/station/present_devices.h"
#include "platform/platform.h"
#include "protocol/device_catalog.h"
#include "protocol/ini_file.h"
#include "protocol/usb_settings.h"

namespace orv::cli {

namespace {

// A permission-denied device gets only node, kind, port path and the flag. Line relies on that
// flag, because the other keys are absent.
nlohmann::json Describe(const engine::station::PresentDevice& device) {
    if (device.permissionDenied)
        return {{"node", device.node},
                {"kind", KindName(KindOf(device.kind))},
                {"port_path", device.portPath},
                {"permission_denied", true}};
    return {{"node", device.node},
            {"kind", KindName(KindOf(device.kind))},
            {"port_path", device.portPath},
            {"vendor_product", VendorProductText({device.vendorId, device.productId})},
            {"instance", device.instance},
            {"input_report_length", device.caps.inputReportByteLength},
            {"output_report_length", device.caps.outputReportByteLength},
            {"mode", device.InDownloadMode() ? "download" : "normal"},
            // Only a download device's READY reply tells it, and listing sends nothing.
            {"protocol_version", nullptr},
            {"permission_denied", false}};
}

// Checks permission_denied before reading the other keys, which only a full description has. The
// line is node, kind, vendor:product and mode, then "in N out M", with port and instance appended
// only when not empty.
std::string Line(const nlohmann::json& device) {
    if (device["permission_denied"].get<bool>()) return device["node"].get<std::string>() + " permission denied";
    return device["node"].get<std::string>() + " " + device["kind"].get<std::string>() + " " +
           device["vendor_product"].get<std::string>() + " " + device["mode"].get<std::string>() + " in " +
           std::to_string(device["input_report_length"].get<int>()) + " out " +
           std::to_string(device["output_report_length"].get<int>()) +
           (device["port_path"].get<std::string>().empty() ? "" : " port " + device["port_path"].get<std::string>()) +
           (device["instance"].get<std::string>().empty() ? "" : " " + device["instance"].get<std::string>());
}

// Always carries all four keys, empty or not.
nlohmann::json Describe(const platform::SerialPortInfo& port) {
    return {{"path", port.path}, {"by_id", port.byId}, {"description", port.description}, {"group", port.group}};
}

// Empty by-id, description and group are left out of the line. The group is shown in parentheses.
std::string Line(const platform::SerialPortInfo& port) {
    std::string line = port.path + " serial";
    if (!port.byId.empty()) line += " " + port.byId;
    if (!port.description.empty()) line += " " + port.description;
    if (!port.group.empty()) line += " (group " + port.group + ")";
    return line;
}

// USB settings are read from the settings file first because ListPresentDevices takes them.
void Run(Session& session) {
    const auto platform = platform::makeSystemPlatform();
    const UsbSettings settings = ReadUsbSettings(IniFile::Load(kSettingsFileName).file);
    nlohmann::json devices = nlohmann::json::array();
    // All devices are described before any device line is printed. The serial ports are then
    // described and printed one by one.
    for (const engine::station::PresentDevice& device : engine::station::ListPresentDevices(*platform, settings))
        devices.push_back(Describe(device));
    if (session.Out().Form() != OutputForm::Json)
        for (const auto& device : devices) session.Out().Message("", MessageIcon::None, Line(device), "");
    nlohmann::json serialPorts = nlohmann::json::array();
    for (const platform::SerialPortInfo& port : platform::makeSystemSerialPorts()->List()) {
        serialPorts.push_back(Describe(port));
        if (session.Out().Form() != OutputForm::Json) session.Out().Message("", MessageIcon::None, Line(port), "");
    }
    // The outcome here is Success whatever was found; an empty station reads "0 devices, 0 serial
    // ports".
    session.Out().Result({"", ExitCode::Success,
                          std::to_string(devices.size()) + " devices, " + std::to_string(serialPorts.size()) +
                              " serial ports",
                          {{"devices", devices}, {"serial_ports", serialPorts}}});
}

}  // namespace

// The subcommand has no options of its own; its callback only runs the listing.
void RegisterListCommand(CLI::App& app, Session& session) {
    app.add_subcommand("list",
                       "the devices present, with kind, ids, node, report lengths, mode and USB port, and the serial ports")
        ->callback([&session] { Run(session); });
}

}  // namespace orv::cli
