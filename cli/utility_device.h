// Orvane Utility's dialog logic run for one command on one device: the window's
// dialog on a windowless view, its start-up Connect, the login row filled from the
// command line, and how each step ended, judged as the journal judges a button's
// operation (the face of the last box, the link's replies and failures).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/event_dialog_view.h"
#include "cli/login_options.h"
#include "engine/station/one_node_platform.h"
#include "ui/dialog/message_tap.h"
#include "journal/operation_journal.h"
#include "utility/shell/utility_dialog.h"

namespace orv::cli {

class UtilityDevice {
public:
    // node: the HID interface to work on; empty: every device, as the window sees them.
    // file: what the file chooser answers.
    UtilityDevice(platform::Platform& all, const std::string& node, Output& out, std::string name,
                  const utility::CredentialSource& credentials, std::optional<std::string> file = std::nullopt);

    // The window's start-up, with its Connect; then, when a staff identifier is given,
    // the login. A result when the command cannot go on: no controller, or no login.
    std::optional<ResultEvent> Open(const LoginOptions& login, bool needsDevice);

    // Runs one step of the window and tells how it ended.
    ResultEvent Run(journal::SuccessShown shown, const std::function<void()>& step);
    ResultEvent Refused(ExitCode code, std::string text) const { return {name, code, std::move(text)}; }

    // The boxes of the last step Run ran.
    const journal::ToldOperator& Told() { return tap.Told(); }
    utility::CRID_Edezove_DezereDlg& Dialog() { return dialog; }
    EventDialogView& View() { return view; }
    const std::string& Name() const { return name; }

private:
    std::optional<ResultEvent> LogIn(const LoginOptions& login);

    std::unique_ptr<engine::station::OneNodePlatform> oneNode;  // with a node: that device alone
    platform::Platform& platform;
    std::string name;
    EventDialogView view;
    ui::MessageTap<ui::DialogView> tap;
    utility::CRID_Edezove_DezereDlg dialog;
};

// The device a Utility command works on: --device, or the single device in normal mode
// present; a result when the choice is not clear. Leaves node empty when anyDevice
// and nothing is named (the window's own Connect then chooses).
std::optional<ResultEvent> ChooseUtilityNode(const std::string& wanted, bool anyDevice,
                                             std::string& node);

// Runs a Utility command on its device and writes its result.
void RunUtilityCommand(Session& session, const std::string& wanted, bool anyDevice,
                       const std::function<ResultEvent(platform::Platform& all, const std::string& node)>& run);

}  // namespace orv::cli
