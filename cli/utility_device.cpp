/*
 * Drives the Utility window's dialog for one command without a window. UtilityDevice narrows the
 * system platform to one HID node when a node is given, and passes an event view through a message
 * tap into the dialog. It then runs the dialog's start-up Connect and an optional login. Run wraps
 * any dialog step, comparing the link's tallies and the boxes told before and after, to classify
 * the step as the journal does. ChooseUtilityNode picks the device from those present, and
 * RunUtilityCommand runs the command on a fresh platform and writes the result and exit code.
 */
#include "cli/utility_device.h"

#include "cli/device_choice.h"
#include "cli/station_journal.h"
#include "journal/entry.h"
#include "ui/dialog/wipe_text.h"
#include "protocol/ini_file.h"
#include "protocol/usb_settings.h"
#include "utility/shell/control_ids.h"
#include "access/credential_source.h"
#include "access/credential_table.h"

namespace orv::cli {

namespace id = utility::id;

namespace {

// Only a device that is not in download mode qualifies; the text describes that need.
const engine::station::DeviceNeed kControllerNeed{
    [](const engine::station::PresentDevice& device) { return !device.InDownloadMode(); }, "in normal mode"};

}  // namespace

// Initialisation follows declaration order: oneNode exists before platform binds to it, name
// before the view that is given it, and view, tap and dialog each wrap the one before.
UtilityDevice::UtilityDevice(platform::Platform& all, const std::string& node, Output& out, std::string name_,
                             const utility::CredentialSource& credentials, std::optional<std::string> file)
    : oneNode(node.empty() ? nullptr : std::make_unique<engine::station::OneNodePlatform>(all, node)),
      platform(oneNode ? static_cast<platform::Platform&>(*oneNode) : all),
      name(std::move(name_)),
      view(out, name, std::move(file)),
      tap(view),
      dialog(tap, platform, credentials, CommandLineStation()) {}

std::optional<ResultEvent> UtilityDevice::Open(const LoginOptions& login, bool needsDevice) {
    // Failures are counted before start-up so that a Connect that raised the link's failure count
    // can be told apart from finding no controller.
    const std::uint64_t failures = dialog.Link().Tally().failures;
    dialog.OnInitDialog();
    if (needsDevice && dialog.Link().Tally().failures != failures)
        return Refused(ExitCode::Failed, "the controller did not answer: " + view.Title());
    if (needsDevice && !dialog.Link().IsConnected()) return Refused(ExitCode::NoDevice, view.Title());
    // Without a staff identifier the command goes on without a login.
    if (login.staff.empty()) return std::nullopt;
    return LogIn(login);
}

std::optional<ResultEvent> UtilityDevice::LogIn(const LoginOptions& login) {
    std::string password;
    if (auto refused = ReadLoginPassword(login, name, password)) {
        // The password is wiped on every return path once it has been read.
        ui::WipeText(password);
        return refused;
    }
    // The login then matches the same loaded table, so the role checked here is the
    // role it grants.
    const utility::CredentialTableLoad table = dialog.LoginRow().LoadTable();
    if (auto refused = RefuseFormatAtLogin(
            login, utility::MatchCredentials(table.table, login.customer, login.staff, password), name)) {
        ui::WipeText(password);
        return refused;
    }
    // The row's texts as typed into the window; the login pulls them into its members,
    // wipes the password there and empties the edit, which the view wipes too.
    view.SetControlText(id::Customer, login.customer);
    view.SetControlText(id::Staff, login.staff);
    view.SetControlText(id::Password, password);
    ui::WipeText(password);
    dialog.Login(table);
    // A role of 0 after Login means the dialog refused; its last shown text becomes the refusal.
    if (dialog.State().operatorRole == 0) return Refused(ExitCode::PermissionDenied, view.LastText());
    return std::nullopt;
}

ResultEvent UtilityDevice::Run(journal::SuccessShown shown, const std::function<void()>& step) {
    journal::OperationFacts facts;
    // The told boxes are cleared so that Classify sees only this step's messages.
    tap.Told() = {};
    facts.linkBefore = dialog.Link().Tally();
    step();
    facts.linkAfter = dialog.Link().Tally();
    facts.told = tap.Told();
    const journal::Result result = journal::Classify(facts, shown);
    const auto& told = facts.told.messages;
    // The text is the last box shown, or the verdict's standard text when none was shown.
    return {name, CodeOf(result), told.empty() ? std::string(journal::ResultText(result)) : told.back().text};
}

std::optional<ResultEvent> ChooseUtilityNode(const std::string& wanted, bool anyDevice,
                                             std::string& node) {
    if (wanted.empty() && anyDevice) return std::nullopt;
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

void RunUtilityCommand(Session& session, const std::string& wanted, bool anyDevice,
                       const std::function<ResultEvent(platform::Platform& all, const std::string& node)>& run) {
    std::string node;
    ResultEvent result;
    if (auto refused = ChooseUtilityNode(wanted, anyDevice, node)) {
        result = *refused;
    } else {
        const auto platform = platform::makeSystemPlatform();
        // The command gets a new platform; the one used for listing was released when
        // ChooseUtilityNode returned.
        result = run(*platform, node);
    }
    session.Out().Result(result);
    session.exit = result.code;
}

}  // namespace orv::cli
