#include "sim/replay/replay_script.h"

#include <map>

namespace orv::sim::replay {

namespace {

using std::chrono::microseconds;
using platform::record::RecordedEvent;

DeviceIdentity IdentityOf(const RecordedEvent& event) {
    DeviceIdentity identity;
    identity.vendorId = event.vendor.value_or(0);
    identity.productId = event.product.value_or(0);
    identity.usagePage = event.usagePage.value_or(0);
    identity.usage = event.usage.value_or(0);
    identity.inputReportByteLength = event.inputReportLength.value_or(0);
    identity.outputReportByteLength = event.outputReportLength.value_or(0);
    // "USB\VID_xxxx&PID_xxxx\<serial>": the serial is what follows the last backslash.
    const auto slash = event.instance.rfind('\\');
    if (slash != std::string::npos) identity.serial = event.instance.substr(slash + 1);
    identity.name = "replay of " + event.node;
    return identity;
}

// What the script builder knows of a node between its events.
struct NodeState {
    std::size_t index = 0;     // in Script::nodes
    int last = -1;             // its latest request in the current identity; -1: none yet
    std::int64_t lastAt = 0;   // when that request was made, or the node's latest event
    int reads = 0;             // reads ended since that request
    std::int64_t leftAt = -1;  // when the leave after `last` was seen; -1: not left
};

class Builder {
public:
    explicit Builder(Script& script) : script(script) {}

    bool Take(const RecordedEvent& event, std::string& problem) {
        if (event.ev == "device") return Device(event);
        if (event.ev == "serial_write" || event.ev == "serial_read") return Serial(event);
        if (event.node.empty()) return true;  // serial events and kinds this reader does not know
        const auto found = nodes.find(event.node);
        const bool report = event.ev == "write" || event.ev == "set_output" || event.ev == "read";
        if (found == nodes.end()) {
            if (!report) return true;
            problem = "line " + std::to_string(event.line) + ": a report on " + event.node +
                      " with no device line above it";
            return false;
        }
        NodeState& state = found->second;
        const bool gone = event.status == "disconnected";
        if ((event.ev == "write" || event.ev == "set_output") && !gone) {
            Return(state, event.tUs);  // back, if it left, though no listing saw it return
            auto& exchanges = script.nodes[state.index].incarnations.back().exchanges;
            Exchange& exchange = exchanges.emplace_back();
            exchange.number = ++script.exchanges;
            exchange.line = event.line;
            exchange.setOutput = event.ev == "set_output";
            exchange.request = event.bytes.value_or(Report{});
            state = NodeState{state.index, static_cast<int>(exchanges.size()) - 1, event.tUs, 0, -1};
        } else if (event.ev == "read" && !gone) {
            ++state.reads;
            if (Last(state) && state.leftAt < 0 && event.status == "ok" && event.bytes)
                Last(state)->replies.push_back({*event.bytes, microseconds(event.tUs - state.lastAt)});
        } else if (gone || event.ev == "unplug") {
            Leave(state, event.tUs);
        } else if (event.ev == "replug") {
            Return(state, event.tUs);
        }
        return true;
    }

private:
    // A serial port's bytes: written ones cut into frames, read ones the reply of the
    // frame before them.
    bool Serial(const RecordedEvent& event) {
        if (event.status != "ok" || !event.bytes || event.bytes->empty()) return true;
        auto [place, first] = ports.try_emplace(event.path);
        PortState& state = place->second;
        if (first) {
            state.index = script.ports.size();
            script.ports.push_back({event.path, {}});
        }
        auto& exchanges = script.ports[state.index].exchanges;
        if (event.ev == "serial_read") {
            if (exchanges.empty()) return true;  // nothing asked yet: noise before the first frame
            Exchange& last = exchanges.back();
            if (last.replies.empty()) last.replies.push_back({{}, microseconds(event.tUs - state.lastAt)});
            Report& reply = last.replies.front().bytes;
            reply.insert(reply.end(), event.bytes->begin(), event.bytes->end());
            return true;
        }
        state.written.insert(state.written.end(), event.bytes->begin(), event.bytes->end());
        while (state.written.size() >= kSerialFrame) {
            Exchange& exchange = exchanges.emplace_back();
            exchange.number = ++script.exchanges;
            exchange.line = event.line;
            exchange.request.assign(state.written.begin(), state.written.begin() + kSerialFrame);
            state.written.erase(state.written.begin(), state.written.begin() + kSerialFrame);
            state.lastAt = event.tUs;
        }
        return true;
    }

    // The node's latest request in its current identity, if any.
    Exchange* Last(const NodeState& state) {
        if (state.last < 0) return nullptr;
        return &script.nodes[state.index].incarnations.back().exchanges[static_cast<std::size_t>(state.last)];
    }

    bool Device(const RecordedEvent& event) {
        const auto [place, first] = nodes.try_emplace(event.node);
        NodeState& state = place->second;
        if (first) {
            state.index = script.nodes.size();
            script.nodes.push_back({event.node, event.port, {{IdentityOf(event), {}}}});
            return true;
        }
        // The same node as another device: the one before restarted into it.
        Leave(state, event.tUs);
        if (Exchange* last = Last(state); last && last->leave) {
            last->leave->returnsAsNext = true;
            Return(state, event.tUs);
        }
        script.nodes[state.index].incarnations.push_back({IdentityOf(event), {}});
        state = NodeState{state.index, -1, event.tUs, 0, -1};
        return true;
    }

    // The device left after its latest request, once the program had ended its reads.
    void Leave(NodeState& state, std::int64_t at) {
        Exchange* last = Last(state);
        if (!last || state.leftAt >= 0) return;  // one leave a request; none before the first
        last->leave = RecordedLeave{state.reads, std::nullopt, false};
        state.leftAt = at;
    }

    void Return(NodeState& state, std::int64_t at) {
        Exchange* last = Last(state);
        if (!last || !last->leave || last->leave->returnsAfter) return;
        last->leave->returnsAfter = microseconds(at - state.leftAt);
    }

    struct PortState {
        std::size_t index = 0;  // in Script::ports
        Report written;         // bytes of a frame not yet whole
        std::int64_t lastAt = 0;
    };

    Script& script;
    std::map<std::string, NodeState> nodes;
    std::map<std::string, PortState> ports;
};

}  // namespace

std::optional<Script> ReadScript(std::istream& in, std::string& problem) {
    platform::record::RecordingReader reader(in);
    Script script;
    if (!reader.ReadHeader(script.header)) {
        problem = reader.Problem();
        return std::nullopt;
    }
    Builder builder(script);
    RecordedEvent event;
    while (reader.Next(event))
        if (!builder.Take(event, problem)) return std::nullopt;
    if (!reader.Problem().empty()) {
        problem = reader.Problem();
        return std::nullopt;
    }
    return script;
}

}  // namespace orv::sim::replay
