// Base of the two controllers that speak addressed command frames: address byte,
// 'Q','L', command code, parameters, Checksum8 of bytes 0-62 in byte 63. Each
// command code has a handler; a frame without a handler, with another address or
// with a bad checksum gets no reply, like the firmware.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "sim/models/device_model.h"
#include "sim/models/record_store.h"

namespace orv::sim {

constexpr std::size_t kFrameLength = 64;
constexpr std::uint8_t kMagicQ = 0x51;
constexpr std::uint8_t kMagicL = 0x4C;

class CommandController : public DeviceModel {
public:
    const DeviceIdentity& identity() const override { return id; }
    std::vector<Report> onOutputReport(std::span<const std::uint8_t> report) override;

    // Every output report received, in order, whether answered or not.
    const std::vector<Report>& received() const { return log; }
    void clearReceived() { log.clear(); }

    // Status byte of every reply; 0 makes the controller refuse what it is asked.
    std::uint8_t replyStatus = 1;

    std::uint8_t frameAddress() const { return address; }
    std::uint8_t replyAddress() const { return replyAddr; }

    // The production record and its commands, answered for both controllers.
    RecordStore record;

protected:
    using Handler = std::function<std::vector<Report>(std::span<const std::uint8_t> frame)>;

    CommandController(DeviceIdentity identity, std::uint8_t frameAddress,
                      std::uint8_t replyAddress);

    void on(std::uint8_t code, Handler handler) { handlers[code] = std::move(handler); }
    // A reply frame: reply address, 'Q','L', status, payload from byte 4, rest zero.
    Report reply(std::uint8_t status, std::span<const std::uint8_t> payload = {}) const;

private:
    std::vector<Report> recordReply(std::span<const std::uint8_t> frame);

    DeviceIdentity id;
    std::uint8_t address;
    std::uint8_t replyAddr;
    std::map<std::uint8_t, Handler> handlers;
    std::vector<Report> log;
};

// Builds a valid command frame; for tests and scripted senders.
Report MakeCommandFrame(std::uint8_t address, std::uint8_t code,
                        std::span<const std::uint8_t> parameters = {});

}  // namespace orv::sim
