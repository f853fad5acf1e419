/*
 * Turns the dashboard's settings text into DashboardSettings: SettingLines splits it into keyed
 * lines, and each key sets one field. Parsing stops at the first bad line with a "line N: ..."
 * problem. ReadDashboardSettings reads the file first and adds the file name only to problems
 * raised while parsing.
 */
#include "journal/password_mask.h"
#include "journal/settings_file.h"
#include "journal/dashboard/dashboard_source.h"

namespace orv::journal::dashboard {

std::optional<DashboardSettings> ParseDashboardSettings(std::string_view text, std::string& problem) {
    const auto lines = SettingLines(text, problem);
    if (!lines) return std::nullopt;
    DashboardSettings settings;
    const auto fail = [&](const SettingLine& line, const std::string& what) {
        problem = "line " + std::to_string(line.number) + ": " + what;
        return std::nullopt;
    };
    for (const SettingLine& line : *lines) {
        // Once either source is set, any later postgres or sqlite line fails, even the same key
        // repeated.
        const bool source = line.key == "postgres" || line.key == "sqlite";
        if (source && !std::holds_alternative<std::monostate>(settings.source))
            return fail(line, "only one of postgres and sqlite may be set");
        if (source && line.value.empty()) return fail(line, line.key + " needs a value");
        if (line.key == "postgres") {
            settings.source = PostgresSource{line.value};
        } else if (line.key == "sqlite") {
            settings.source = SqliteSource{line.value};
        } else if (line.key == "shifts") {
            std::string why;
            auto shifts = ParseShifts(line.value, why);
            if (!shifts) return fail(line, why);
            settings.shifts = std::move(*shifts);
        } else if (line.key == "listen") {
            settings.listen = line.value;
        } else if (line.key == "token") {
            settings.token = line.value;
        } else {
            // A mistyped line may be a connection string.
            return fail(line, "unknown setting \"" + MaskPassword(line.key, line.line) + "\"");
        }
    }
    return settings;
}

std::optional<DashboardSettings> ReadDashboardSettings(const std::string& file, std::string& problem) {
    bool absent = false;
    // When reading fails, ReadSettingsText's problem is returned without the file name added.
    const auto text = ReadSettingsText(file, problem, absent);
    if (!text) return std::nullopt;
    auto settings = ParseDashboardSettings(*text, problem);
    if (!settings) problem = file + " " + problem;
    return settings;
}

}  // namespace orv::journal::dashboard
