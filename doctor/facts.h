// What the doctor looks at, gathered from sysfs, /dev, the udev rule folders,
// /proc, the user's groups, the credential table and the journal.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::doctor {

struct RuleFile {
    std::filesystem::path path;
    std::string text;
};

struct HidrawNode {
    std::string node;           // "/dev/hidraw0"
    std::string vendorProduct;  // "2965:5023", lower case
    bool family = false;        // one of the devices the Orvane rule covers
    bool openable = false;      // this user may open it for reading and writing
};

struct SerialPort {
    std::string node;   // "/dev/ttyUSB0"
    std::string group;  // the node's group
    bool userInGroup = false;
    bool openable = false;
    std::optional<int> latencyTimerMs;  // USB-serial adapters with the attribute
    std::string driver;                 // "ftdi_sio", "cdc_acm", ...
};

struct CredentialFacts {
    enum class State { Missing, Trusted, Untrusted, Unreadable };
    State state = State::Missing;
    std::string path;
    std::string problem;
    std::size_t entries = 0;  // only the count; never an entry
};

struct JournalFacts {
    std::string path;
    bool systemWide = false;
    bool exists = false;
    bool writable = false;  // or, when absent, creatable by this user
    std::string problem;
};

struct Facts {
    std::string user;
    std::vector<RuleFile> rules;  // the effective files, by name, in udev's order
    std::vector<HidrawNode> hidraw;
    std::vector<SerialPort> serial;
    std::vector<std::string> grabbers;  // running ModemManager, brltty
    CredentialFacts credentials;
    JournalFacts journal;
};

}  // namespace orv::doctor
