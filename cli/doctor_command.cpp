#include "cli/doctor_command.h"

#include <iostream>
#include <memory>

#include "doctor/gather.h"

namespace orv::cli {

void RegisterDoctorCommand(CLI::App& app, Session& session) {
    auto json = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand(
        "doctor", "check the station: udev rule, device access, serial ports, latency timers, credential table, journal");
    command->add_flag("--json", *json, "the findings as one JSON array");
    command->callback([json, &session] {
        const auto findings = doctor::ExamineStation();
        if (*json || session.json)
            doctor::WriteFindingsJson(std::cout, findings);
        else
            doctor::WriteFindings(std::cout, findings);
        std::cout.flush();
        // Warnings leave the station usable; a failure stops some operation.
        session.exit = doctor::Worst(findings) == doctor::Level::Failure ? ExitCode::Failed : ExitCode::Success;
    });
}

}  // namespace orv::cli
