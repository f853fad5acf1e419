// The touch controller: vendor id 0x2965 (any product id) or 0x8765 with 0x4321,
// 64-byte reports, frames addressed 0x76 and answered from 0x76.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/models/command_controller.h"
#include "sim/models/updater_devices.h"
#include "protocol/log_file.h"

namespace orv::sim {

using TouchBlock = std::array<std::uint8_t, 22>;  // the TouchParameterBlock bytes

// One event log record: 0x55 0xAA, endpoint, 16-bit length, payload, 0x55 0xAA.
struct LogRecord {
    std::uint8_t endpoint = 0;
    std::vector<std::uint8_t> payload;
};

// Command 16 or the fallback report restarts it as a download device (BootSwitch).
class TouchController : public CommandController, public BootSwitch {
public:
    explicit TouchController(std::uint16_t vendorId = 0x2965, std::uint16_t productId = 0x5023,
                             std::uint16_t reportLength = 64);

    std::vector<Report> onOutputReport(std::span<const std::uint8_t> report) override;

    static const TouchBlock kShippedBlock;    // the current block of a new controller
    static const TouchBlock kFactoryBlock;    // its defaults
    TouchBlock defaultBlock = kFactoryBlock;  // answered to 0x6E
    TouchBlock currentBlock = kShippedBlock;  // answered to 0x6C, replaced by 0x6B
    int switches = 0;                         // switch commands taken

    // The records a fresh controller holds: every endpoint 0-15, lengths 0 to 250.
    static std::vector<LogRecord> SampleLogRecords();
    // The records one after the other from byte 0, zero after the last.
    static utility::LogBuffer BuildEventLog(const std::vector<LogRecord>& records);

    // The event log in log order; 0x0C pieces deliver it bit-reversed, the clear frame
    // zeroes it.
    utility::LogBuffer eventLog = BuildEventLog(SampleLogRecords());
    int logBlocksAnswered = 4;  // pieces of later blocks get no reply
    int logClears = 0;          // clear frames taken

private:
    std::vector<Report> logPiece(std::span<const std::uint8_t> frame);
};

}  // namespace orv::sim
