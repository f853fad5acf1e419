// One Orvane Utility controller for a command: the link and its frame buffers, the
// window's Connect search, the notices as message events and the journal each
// operation is written to from its typed result.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "access/roles.h"
#include "cli/command.h"
#include "engine/events.h"
#include "engine/result.h"
#include "engine/utility/controller.h"
#include "journal/operation_journal.h"
#include "link/hid_finder.h"
#include "platform/platform.h"

namespace orv::cli {

// Each notice a message event of the device, with its icon.
class OutputEvents : public engine::Events {
public:
    OutputEvents(Output& out, std::string device) : out(out), device(std::move(device)) {}
    void Tell(const engine::Notice& notice) override;
    void Progress(int, int) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }

private:
    Output& out;
    std::string device;
};

// An operation's typed result as the command's result event: the text of its last
// notice, or the verdict's when nothing was told.
ResultEvent ResultOf(const std::string& device, const engine::Result& result);

class UtilityLink {
public:
    // platform: the one node of the command's device; name: the name its events carry.
    UtilityLink(platform::Platform& platform, std::string name, Output& out);

    // The window's Connect, journalled: a result when no controller was taken.
    std::optional<ResultEvent> Connect();

    utility::Controller& Controller() { return controller; }
    engine::Events& Events() { return events; }
    const std::string& Name() const { return name; }
    std::chrono::milliseconds Now() const { return journal.Now(); }

    // The operator the entries from here on name: the login's staff and role.
    void SetOperator(const std::string& staff, access::OperatorRole role);

    // Journals an operation's result and gives the command's result event (ResultOf).
    ResultEvent Finish(const char* operation, const engine::Result& result, std::chrono::milliseconds started);

private:
    platform::Platform& platform;
    std::string name;
    HidLink link;
    HidFinder finder;
    utility::FramePort frames;
    utility::Controller controller;
    OutputEvents events;
    journal::OperationJournal journal;
    ActiveIdentity identity;
};

// The controller a Utility command works on: --device, or the single device in normal
// mode present; the refusal when the choice is not clear.
std::optional<ResultEvent> ChooseUtilityNode(const std::string& wanted, std::string& node);

// Runs a Utility command on the node of its controller and writes its result.
void RunUtilityCommand(Session& session, const std::string& wanted,
                       const std::function<ResultEvent(platform::Platform& node, const std::string& name)>& run);

}  // namespace orv::cli
