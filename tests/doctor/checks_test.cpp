// The doctor's checks over made-up facts: every finding, with its level and fix.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "doctor/checks.h"
#include "protocol/device_catalog.h"
#include "journal/text_escape.h"

namespace orv::doctor {
namespace {

// Reads the rule file that ORV_PACKAGED_RULE names; if the file cannot be read the text is empty,
// which the family test asserts against.
std::string PackagedRule() {
    std::ifstream in(ORV_PACKAGED_RULE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A station where everything is right.
Facts HealthyStation() {
    // Every check passes on these facts: the packaged rule at the system udev path, and one family
    // hidraw node that can be opened next to a foreign one that cannot. They also hold one serial
    // port in group dialout with a 1 ms latency timer, a trusted table of three entries, and a
    // journal that can be written.
    Facts f;
    f.user = "op";
    f.rules = {{"/usr/lib/udev/rules.d/70-orvane.rules", PackagedRule()}};
    f.hidraw = {{"/dev/hidraw0", "2965:5023", true, true}, {"/dev/hidraw1", "046d:c52b", false, false}};
    f.serial = {{"/dev/ttyUSB0", "dialout", true, true, 1, "ftdi_sio"}};
    f.credentials = {CredentialFacts::State::Trusted, "/etc/orvane/credentials", "", 3};
    f.journal = {"/var/lib/orvane/journal.sqlite", true, true, true, ""};
    return f;
}

TEST(RuleCovers, FollowsThePackagedRule) {
    const std::vector<RuleFile> rules{{"70-orvane.rules", PackagedRule()}};
    // Each identity is run through RuleCovers with the packaged rule as the only file, so this
    // table pins the rule's text as much as the matcher.
    const std::pair<const char*, bool> cases[] = {
        {"2965:5023", true},  {"2965:8888", false}, {"8765:4321", true},  {"8765:0001", false},
        {"126c:4352", true},  {"1234:5678", true},  {"1234:0001", false}, {"df50:0001", true},
        {"df55:0001", false}, {"df59:0100", true},  {"1aad:f8ff", true},  {"05ac:f8ff", true},
        {"05ac:1234", false}, {"046d:c52b", false},
    };
    for (const auto& [identity, covered] : cases) EXPECT_EQ(RuleCovers(rules, identity), covered) << identity;
}

// The packaged rule grants exactly the catalog's family: every vendor id with a product
// id neither names; then each vendor id either names or grants with every product id
// either names and the one never granted.
TEST(RuleCovers, PackagedRuleGrantsTheCatalogsFamilyExactly) {
    const std::string rule = PackagedRule();
    ASSERT_FALSE(rule.empty());
    const std::vector<RuleFile> rules{{"70-orvane.rules", rule}};
    int mismatches = 0;
    // Counts every disagreement between the rule and the catalog but reports only the first ten.
    // It returns true when either one grants, which is how the sweep below collects vendor ids.
    const auto agree = [&](UsbId id) {
        const bool granted = RuleCovers(rules, VendorProductText(id));
        if (granted != InFamily(id) && ++mismatches <= 10)
            ADD_FAILURE() << VendorProductText(id) << (granted ? " granted by the rule, not in the catalog"
                                                               : " in the catalog, not granted by the rule");
        return granted || InFamily(id);
    };
    std::set<std::uint16_t> vendors, products{0x0001, kNeverFamilyProduct};
    // The counter is 32-bit because a 16-bit one can never exceed 0xFFFF, so the loop would not
    // end; all 65536 vendor ids are tried with product 0x0001.
    for (std::uint32_t vendor = 0; vendor <= 0xFFFF; ++vendor)
        if (agree({static_cast<std::uint16_t>(vendor), 0x0001})) vendors.insert(static_cast<std::uint16_t>(vendor));
    // Vendor and product ids named by the catalog are added whether or not product 0x0001 found
    // them.
    for (const FamilyId& id : FamilyIds()) {
        vendors.insert(id.vendorId);
        if (id.productId) products.insert(*id.productId);
    }
    // Captures Vendor or Product and the four hex digits of each literal the rule matches on. The
    // pattern admits only four hex digits, so ParseHex4's result is dereferenced without a check.
    const std::regex literal(R"re(ATTRS\{id(Vendor|Product)\}=="([0-9a-fA-F]{4})")re");
    for (auto it = std::sregex_iterator(rule.begin(), rule.end(), literal); it != std::sregex_iterator(); ++it)
        ((*it)[1] == "Vendor" ? vendors : products).insert(*ParseHex4((*it)[2].str()));
    // Every collected vendor is paired with every collected product, so an id named only in the
    // rule or only in the catalog is still tested against the other side.
    for (std::uint16_t vendor : vendors)
        for (std::uint16_t product : products) agree({vendor, product});
    EXPECT_EQ(mismatches, 0);
}

TEST(RuleCovers, ReadsFilesInOrderAndGrantsByModeOrGroup) {
    // Expected results: abcd is covered by MODE 0666, bbbb by a group on one of its alternatives,
    // beef with MODE 0600 is not covered, and cccc is named by no file.
    const std::vector<RuleFile> rules{
        {"60-other.rules", "KERNEL==\"ttyUSB*\", GROUP=\"dialout\"\n"},
        {"61-mode.rules", "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"abcd\", MODE=\"0666\"\n"},
        {"62-private.rules", "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"beef\", MODE=\"0600\"\n"},
        {"63-alternatives.rules", "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"aaaa|bbbb\", GROUP=\"plugdev\"\n"},
    };
    EXPECT_TRUE(RuleCovers(rules, "abcd:0001"));
    EXPECT_FALSE(RuleCovers(rules, "beef:0001"));
    EXPECT_TRUE(RuleCovers(rules, "bbbb:0001"));
    EXPECT_FALSE(RuleCovers(rules, "cccc:0001"));
}

// One change to the healthy station and the finding it must produce: the check's name and level,
// and text that appears in the finding's what or fix.
struct CheckCase {
    const char* name;
    std::function<void(Facts&)> change;
    const char* check;
    Level level;
    const char* inFinding;  // part of what or fix
};

TEST(Checks, EachFindingWithItsFix) {
    const CheckCase cases[] = {
        {"healthy rule", [](Facts&) {}, "udev rule", Level::Ok, "matches every attached"},
        {"no rule", [](Facts& f) { f.rules.clear(); }, "udev rule", Level::Failure, "udevadm control --reload-rules"},
        {"rule misses a device", [](Facts& f) { f.hidraw.push_back({"/dev/hidraw5", "1234:0002", true, true}); },
         "udev rule", Level::Warning, "1234:0002 (/dev/hidraw5)"},
        {"node openable", [](Facts&) {}, "hidraw access", Level::Ok, "/dev/hidraw0 (2965:5023) can be opened"},
        {"node refused", [](Facts& f) { f.hidraw[0].openable = false; }, "hidraw access", Level::Failure,
         "cannot be opened by op"},
        {"no family device", [](Facts& f) { f.hidraw.erase(f.hidraw.begin()); }, "hidraw access", Level::Warning,
         "no Orvane device is attached"},
        {"port fine", [](Facts&) {}, "serial port", Level::Ok, "group dialout"},
        {"not in the group", [](Facts& f) { f.serial[0] = {"/dev/ttyACM0", "dialout", false, false, {}, "cdc_acm"}; },
         "serial port", Level::Failure, "sudo usermod -aG dialout op"},
        {"group not active yet", [](Facts& f) { f.serial[0].openable = false; }, "serial port", Level::Failure,
         "Log out and in again"},
        {"no ports", [](Facts& f) { f.serial.clear(); }, "serial port", Level::Ok, "no serial port"},
        {"ModemManager", [](Facts& f) { f.grabbers = {"ModemManager"}; }, "serial grabbers", Level::Warning,
         "ID_MM_DEVICE_IGNORE"},
        {"brltty", [](Facts& f) { f.grabbers = {"brltty"}; }, "serial grabbers", Level::Warning, "apt remove brltty"},
        {"no grabbers", [](Facts&) {}, "serial grabbers", Level::Ok, "neither"},
        {"16 ms timer", [](Facts& f) { f.serial[0].latencyTimerMs = 16; }, "latency timer", Level::Warning,
         "ATTR{latency_timer}=\"1\""},
        {"1 ms timer", [](Facts&) {}, "latency timer", Level::Ok, "1 ms"},
        {"table trusted", [](Facts&) {}, "credential table", Level::Ok, "trusted, 3 entries"},
        {"table missing", [](Facts& f) { f.credentials.state = CredentialFacts::State::Missing; }, "credential table",
         Level::Warning, "nobody can log in"},
        {"table untrusted",
         [](Facts& f) { f.credentials = {CredentialFacts::State::Untrusted, "/etc/orvane/credentials", "writable by others", 0}; },
         "credential table", Level::Failure, "writable by others"},
        {"journal writable", [](Facts&) {}, "journal", Level::Ok, "(system-wide) is writable"},
        {"journal refused",
         [](Facts& f) { f.journal = {"/var/lib/orvane/journal.sqlite", true, true, false, "read-only"}; }, "journal",
         Level::Failure, "chmod 2775 /var/lib/orvane"},
        {"journal not made yet",
         [](Facts& f) { f.journal = {"/home/op/.local/state/orvane/journal.sqlite", false, false, true, ""}; },
         "journal", Level::Ok, "(per-user) does not exist yet; this user may create it"},
    };
    for (const CheckCase& c : cases) {
        // Each case starts from fresh healthy facts, so no change carries over to the next case.
        Facts facts = HealthyStation();
        c.change(facts);
        const auto findings = RunChecks(facts);
        bool found = false;
        for (const Finding& f : findings) {
            if (f.check != c.check || f.level != c.level) continue;
            // The what and fix texts are joined with a space, so the expected text may come from
            // either.
            if ((f.what + " " + f.fix).find(c.inFinding) == std::string::npos) continue;
            found = true;
            // Each matching finding must have a fix exactly when its level is not Ok.
            EXPECT_EQ(f.fix.empty(), f.level == Level::Ok) << c.name;
        }
        std::ostringstream all;
        WriteFindings(all, findings);
        // On a miss, every finding is printed as WriteFindings writes it.
        EXPECT_TRUE(found) << c.name << "\n" << all.str();
    }
}

TEST(Findings, SummaryHoldsOnlyWhatNeedsFixingAndJsonIsEscaped) {
    Facts facts = HealthyStation();
    // One node that cannot be opened makes the worst level Failure. The summary names that check
    // and leaves out checks that are Ok, such as the credential table.
    facts.hidraw[0].openable = false;
    const auto findings = RunChecks(facts);
    EXPECT_EQ(Worst(findings), Level::Failure);
    const std::string summary = Summary(findings);
    EXPECT_NE(summary.find("Failure - hidraw access"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("credential table"), std::string::npos) << summary;
    // A hand-built finding shows the quote and the backslash escaped in the JSON and the level
    // written in lower case.
    const std::string json = FindingsJson({{"udev rule", Level::Warning, "a \"quoted\" \\ path", "x"}}).dump();
    EXPECT_NE(json.find(R"("what":"a \"quoted\" \\ path")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("level":"warning")"), std::string::npos);
}

// A journal or rule path may hold any byte: the JSON stays valid UTF-8 JSON with the
// journal's escaped form, and the text reaches a terminal without control characters.
TEST(Findings, HostilePathsStayValidJsonAndInertText) {
    // The paths hold bytes that are not valid UTF-8, raw control bytes, a truncated sequence, and
    // a quote and backslash.
    const std::string hostile[] = {"/tmp/fw\xFF.sqlite", "/tmp/\x1b]0;owned\x07\x1b[2J", "/tmp/\xC2\x9B" "31m",
                                   "/tmp/\"q\"\\", "/tmp/\xC3"};
    for (const std::string& path : hostile) {
        Facts facts = HealthyStation();
        // Only CheckJournal runs, with the hostile text as the journal's path and a reason for
        // refusing it.
        facts.journal = {path, false, true, false, "this user may not write it"};
        const std::vector<Finding> findings{CheckJournal(facts)};
        std::ostringstream text;
        WriteFindings(text, findings);
        const auto parsed = nlohmann::json::parse(FindingsJson(findings).dump());  // throws on invalid UTF-8
        ASSERT_EQ(parsed.size(), 1u);
        // The what text must begin with the path in the journal's escaped form, not with its raw
        // bytes.
        EXPECT_TRUE(parsed[0]["what"].get<std::string>().starts_with(journal::AsUtf8(path))) << parsed[0]["what"];
        const std::string shown = text.str();
        EXPECT_TRUE(journal::IsValidUtf8(shown)) << shown;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto c = static_cast<unsigned char>(shown[i]);
            if (c == '\n') continue;
            // Besides C0 controls other than newline, and DEL, the byte pairs C2 80 to C2 9F are
            // refused because they encode C1 controls; C2 A0 is allowed. At the last byte, shown[i
            // + 1] is the string's terminating zero, so a trailing C2 is refused too.
            EXPECT_FALSE(c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(shown[i + 1]) < 0xA0))
                << "byte " << i << " of " << shown;
        }
    }
}

}  // namespace
}  // namespace orv::doctor
