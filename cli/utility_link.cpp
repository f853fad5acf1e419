/*
 * Wraps one Utility controller for a command. UtilityLink builds the HID link, finder, frame port
 * and controller on the given platform, sends notices out as message events, and journals each
 * operation. Connect runs the window's controller search and tells a permission notice, with the
 * doctor's summary, when nothing could be opened. It stores the found identity and addresses,
 * which Finish then uses to describe the device in each journal entry; before a successful
 * Connect, entries carry empty device facts. RunUtilityCommand runs the command on a platform
 * limited to the node that ChooseUtilityNode chose.
 */
#include "cli/utility_link.h"

#include "cli/device_choice.h"
#include "cli/station_journal.h"
#include "engine/station/one_node_platform.h"
#include "engine/utility/connect.h"
#include "journal/device_facts.h"
#include "link/permission_notice.h"
#include "protocol/ini_file.h"
#include "protocol/usb_settings.h"
#include "utility/shell/utility_dialog.h"

namespace orv::cli {


void OutputEvents::Tell(const engine::Notice& notice) {
    using Face = engine::Notice::Face;
    // Plain maps to no icon; any face other than the three named gets Error.
    const MessageIcon icon = notice.face == Face::Plain         ? MessageIcon::None
                             : notice.face == Face::Information ? MessageIcon::Information
                             : notice.face == Face::Warning     ? MessageIcon::Warning
                                                                : MessageIcon::Error;
    out.Message(device, icon, notice.text, notice.caption);
}

// Members are built in declaration order: the link comes before finder and frames, and both come
// before controller, which is given link and frames.
UtilityLink::UtilityLink(platform::Platform& platform_, std::string name_, Output& out)
    : platform(platform_),
      name(std::move(name_)),
      link(platform_.hid(), LinkFlavor::Utility),
      finder(platform_.hid(), link),
      frames(link),
      controller{link, frames},
      events(out, name),
      journal(CommandLineStation().journal, CommandLineStation().station,
              [&clock = platform_.clock()] { return clock.now(); }) {
    // Journal problems become warnings under the device name; they do not fail the command.
    journal.SetNotice([&out, this](const std::string& text) {
        out.Message(name, MessageIcon::Warning, text, journal::kJournalNoticeCaption);
    });
}

std::optional<ResultEvent> UtilityLink::Connect() {
    // The start time is taken before the search so that the Connect entry covers it.
    const auto started = journal.Now();
    const engine::FoundController found = engine::FindUtilityController(finder);
    engine::Result result;
    // Nothing found for lack of permission is told as the window tells it, with the
    // doctor's summary.
    PermissionNotice permission(platform.instances(), [&](const std::string& notice) {
        const std::string summary = CommandLineStation().doctorSummary();
        // The doctor's summary is appended after a blank line when it is not empty. The notice
        // goes both into the result, where ResultOf can use it as text, and to the output.
        const engine::Notice told{summary.empty() ? notice : notice + "\r\n\r\n" + summary, utility::kProgramName,
                                  engine::Notice::Face::Plain};
        result.told.push_back(told);
        events.Tell(told);
    });
    permission.AfterSearches(found.taken, found.permissionDenied);
    // Any controller taken counts as success; otherwise the verdict is NoDevice, whatever the
    // cause.
    result.verdict = found.taken ? engine::Verdict::Success : engine::Verdict::NoDevice;
    result.bytesMoved = link.Tally().bytesMoved;
    if (found.taken) {
        identity = found.identity;
        controller.kind = found.kind;
        controller.frameAddress = found.frameAddress;
        controller.replyAddress = found.replyAddress;
    }
    // Connect is journalled either way, success included.
    ResultEvent event = Finish(journal::operation::Connect, result, started);
    if (found.taken) return std::nullopt;
    // When no notice was told, the event text is replaced with a fixed explanation.
    if (result.told.empty()) event.text = "no controller found";
    return event;
}

void UtilityLink::SetOperator(const std::string& staff, access::OperatorRole role) {
    journal.SetOperator(staff, access::RoleName(role));
}

ResultEvent UtilityLink::Finish(const char* operation, const engine::Result& result,
                                std::chrono::milliseconds started) {
    // A zero vendor id gives empty device facts; otherwise the device is looked up among the
    // platform's instances by catalogue kind and vendor:product.
    const journal::DeviceFacts device =
        identity.vendorId == 0 ? journal::DeviceFacts{}
                               : journal::FindDevice(platform.instances(), engine::CatalogKind(controller.kind),
                                                     identity.vendorId, identity.productId);
    journal.Record(journal::EntryOf(result, operation, device), started);
    return ResultOf(name, result);
}

ResultEvent ResultOf(const std::string& device, const engine::Result& result) {
    return {device, CodeOf(result.verdict), engine::OperatorText(result)};
}

namespace {

const engine::station::DeviceNeed kControllerNeed{
    [](const engine::station::PresentDevice& device) { return !device.InDownloadMode(); }, "in normal mode"};

}  // namespace

std::optional<ResultEvent> ChooseUtilityNode(const std::string& wanted, std::string& node) {
    const auto platform = platform::makeSystemPlatform();
    const UsbSettings settings = ReadUsbSettings(IniFile::Load(kSettingsFileName).file);
    const auto present = engine::station::ListPresentDevices(*platform, settings);
    std::vector<std::string> names;
    if (!wanted.empty()) names.push_back(wanted);
    const auto choice = engine::station::ChooseDevices(present, names, false, kControllerNeed);
    if (auto refused = RefusalOf(choice)) return refused;
    node = choice.devices.front().node;
    return std::nullopt;
}

void RunUtilityCommand(Session& session, const std::string& wanted,
                       const std::function<ResultEvent(platform::Platform& node, const std::string& name)>& run) {
    std::string node;
    ResultEvent result;
    if (auto refused = ChooseUtilityNode(wanted, node)) {
        result = *refused;
    } else {
        const auto all = platform::makeSystemPlatform();
        // The command sees only the chosen node, so its own searches cannot reach another
        // controller.
        engine::station::OneNodePlatform platform(*all, node);
        result = run(platform, node);
    }
    session.Out().Result(result);
    session.exit = result.code;
}

}  // namespace orv::cli
