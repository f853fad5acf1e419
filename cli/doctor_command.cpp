/*
 * Registers the doctor subcommand. It runs the station checks, prints them as text unless JSON
 * output is chosen, and always ends with one result event carrying a count summary and the
 * findings as JSON.
 */
#include "cli/doctor_command.h"

#include <iostream>

#include "doctor/gather.h"

namespace orv::cli {

namespace {

// "2 warnings, 1 failure" of the findings; "every check ok" when none.
std::string Counts(const std::vector<doctor::Finding>& findings) {
    int warnings = 0;
    int failures = 0;
    for (const doctor::Finding& f : findings) {
        // A bool adds as 0 or 1, so each finding counts toward at most one of the two tallies, and
        // ok findings count toward neither.
        warnings += f.level == doctor::Level::Warning;
        failures += f.level == doctor::Level::Failure;
    }
    if (warnings == 0 && failures == 0) return "every check ok";
    return std::to_string(warnings) + " warnings, " + std::to_string(failures) + " failures";
}

}  // namespace

void RegisterDoctorCommand(CLI::App& app, Session& session) {
    app.add_subcommand(
           "doctor", "check the station: udev rule, device access, serial ports, latency timers, credential table, journal")
        ->callback([&session] {
            const auto findings = doctor::ExamineStation();
            // In JSON form the findings reach the output only inside the result event's data.
            if (session.Out().Form() != OutputForm::Json) {
                doctor::WriteFindings(std::cout, findings);
                std::cout.flush();
            }
            // Warnings leave the station usable; a failure stops some operation.
            session.exit = doctor::Worst(findings) == doctor::Level::Failure ? ExitCode::Failed : ExitCode::Success;
            session.Out().Result({"", session.exit, Counts(findings), {{"findings", doctor::FindingsJson(findings)}}});
        });
}

}  // namespace orv::cli
