/*
 * Turns findings into a terminal listing, a JSON array and a message-box text, and ranks their
 * levels.
 */
#include "doctor/findings.h"

#include <nlohmann/json.hpp>

#include "journal/text_escape.h"

namespace orv::doctor {

namespace {

// Paths and devices may hold any byte: invalid UTF-8 is escaped as the journal does
// it, and a terminal gets no control character.
std::string Shown(const std::string& text) { return journal::EscapeControls(journal::AsUtf8(text)); }

}  // namespace

const char* LevelText(Level level) {
    switch (level) {
    case Level::Ok: return "ok";
    case Level::Warning: return "warning";
    case Level::Failure: return "failure";
    }
    // Reached only by a value outside the enum, which reads as a failure.
    return "failure";
}

// Relies on the enum's order Ok < Warning < Failure; empty input gives Ok.
Level Worst(const std::vector<Finding>& findings) {
    Level worst = Level::Ok;
    for (const Finding& f : findings)
        if (static_cast<int>(f.level) > static_cast<int>(worst)) worst = f.level;
    return worst;
}

// Prints e.g. "[warning] journal: ..." and, when there is a fix, an indented "fix:" line.
void WriteFindings(std::ostream& out, const std::vector<Finding>& findings) {
    for (const Finding& f : findings) {
        out << '[' << LevelText(f.level) << "] " << Shown(f.check) << ": " << Shown(f.what) << '\n';
        if (!f.fix.empty()) out << "    fix: " << Shown(f.fix) << '\n';
    }
}

// Texts are made valid UTF-8 but keep their control characters, which the JSON writer escapes.
nlohmann::json FindingsJson(const std::vector<Finding>& findings) {
    nlohmann::json all = nlohmann::json::array();
    for (const Finding& f : findings)
        all.push_back({{"check", journal::AsUtf8(f.check)},
                       {"level", LevelText(f.level)},
                       {"what", journal::AsUtf8(f.what)},
                       {"fix", journal::AsUtf8(f.fix)}});
    return all;
}

// Lines end in CRLF; ok findings are left out, so all ok gives an empty string.
std::string Summary(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) {
        if (f.level == Level::Ok) continue;
        text += std::string(f.level == Level::Failure ? "Failure" : "Warning") + " - " + f.check + ": " + f.what +
                "\r\nFix: " + f.fix + "\r\n\r\n";
    }
    return text;
}

}  // namespace orv::doctor
