/*
 * Drives the LED strips through the frame port. Every effect first paints stripRun, which holds
 * one 3-byte colour per LED, and then sends the affected strips as numbered packets. Handlers take
 * the port's lock before touching stripRun, positions or state, so they never interleave with a
 * chase step, which ChaseWorker runs on its thread under the same lock. Any fill stops the chase,
 * and Chase Pattern starts it again. Settings and edits only update DeviceState. SET sends them as
 * a series of bare frames, or in debug mode as one drive-mode frame.
 */
#include "utility/ledbench/led_bench.h"

#include <algorithm>
#include <chrono>

#include "access/roles.h"
#include "protocol/command_frame.h"
#include "utility/shell/control_ids.h"

namespace orv::utility {

namespace {

// Packets of one strip: the first byte of the strip each starts at, and how many.
struct Packet {
    std::size_t first;
    std::uint8_t count;
};
// Each packet carries at most 61 bytes. 61 + 61 + 22 covers a side strip's 144 bytes, and 61 + 35
// covers the bottom strip's 96.
constexpr Packet kSideStripPackets[] = {{0, 61}, {61, 61}, {122, 22}};
constexpr Packet kBottomStripPackets[] = {{0, 61}, {61, 35}};

constexpr Colour kBlack{0x00, 0x00, 0x00};
constexpr Colour kWhite{0xFF, 0xFF, 0xFF};
constexpr Colour kRed{0xFF, 0x00, 0x00};
constexpr Colour kGreen{0x00, 0xFF, 0x00};
constexpr Colour kBlue{0x00, 0x00, 0xFF};

// Indexed by the PWM Percent item: item 2 gives 75.
constexpr std::uint8_t kPwmPercentByItem[] = {25, 50, 75, 100};

// A Delay edit outside 1 to 60000 ms leaves the chase delay as it was.
constexpr std::uint32_t kDelayLowest = 1;
constexpr std::uint32_t kDelayHighest = 60000;

constexpr std::uint8_t kResetCode = 0x6F;
constexpr std::chrono::milliseconds kResetPause{1000};

constexpr std::uint8_t kDriveModeCode = 0x72;
constexpr std::chrono::milliseconds kSettingPause{1};
constexpr std::size_t kFillerBytes = 58;

// The strips, as LEDs of the whole run.
struct Strip {
    std::uint8_t code;
    std::size_t firstLed;
    std::size_t leds;
};
// firstLed is the strip's byte offset in stripRun divided by 3: 144 / 3 = 48 and 288 / 3 = 96.
constexpr Strip kStrips[] = {{kLeftStrip, 0, 48}, {kRightStrip, 48, 48}, {kBottomStrip, 96, 32}};

// The LEDs a Move button works on, by strip selection; the chase takes rows 1 to 3
// by chaseStrip.
constexpr LedRow kRows[] = {
    {&Positions::all, 0, 128}, {&Positions::left, 0, 48}, {&Positions::right, 48, 48}, {&Positions::bottom, 96, 32}};

}  // namespace

LedBench::LedBench(ui::DialogView& view_, FramePort& frames_, DeviceState& state_, DialogMembers& members_,
                   platform::Clock& clock_, std::function<bool(bool)> updateData_,
                   std::unique_ptr<ChaseWaiter> waiter_)
    : view(view_),
      frames(frames_),
      state(state_),
      members(members_),
      clock(clock_),
      updateData(std::move(updateData_)),
      waiter(std::move(waiter_)),
      worker(frames_, *waiter) {}

bool LedBench::SendStrip(std::uint8_t code, std::span<const std::uint8_t> strip) {
    std::span<const Packet> packets;
    // Only the three strip codes have a packet table. Any other code returns false without
    // touching the command frame.
    if (code == kLeftStrip || code == kRightStrip)
        packets = kSideStripPackets;
    else if (code == kBottomStrip)
        packets = kBottomStripPackets;
    else
        return false;

    bool sent = false;
    std::uint8_t number = 1;
    for (const Packet& packet : packets) {
        Frame& frame = frames.commandFrame;
        // Each frame holds the strip code, the packet number counting from 1 and the byte count,
        // with the data from byte 3. Zeroing first sends every byte the strip does not cover as 0.
        frame.fill(0);
        frame[0] = code;
        frame[1] = number++;
        frame[2] = packet.count;
        // A shorter buffer sends its zero padding rather than reading past its end.
        if (packet.first < strip.size()) {
            // Example: with a 100-byte buffer, side packet 2 (first 61) copies min(61, 39) = 39
            // bytes, and packet 3 (first 122) copies none.
            const std::size_t available = std::min<std::size_t>(packet.count, strip.size() - packet.first);
            std::copy_n(strip.begin() + static_cast<long>(packet.first), available, frame.begin() + 3);
        }
        // A failed packet does not stop the later ones.
        sent = frames.SendFrame();
    }
    return sent;
}

void LedBench::ClearChaseRunning() {
    // With the flag cleared, the next chase step to get the lock returns nothing. Stop wakes a
    // sleeping worker so that it ends at once.
    state.chaseRunning = 0;
    worker.Stop();
}

void LedBench::Fill(const Colour& colour) {
    ClearChaseRunning();
    const auto paint = [&colour](std::span<std::uint8_t> strip) {
        // Only whole 3-byte groups are painted; every strip's size is a multiple of 3.
        for (std::size_t at = 0; at + 3 <= strip.size(); at += 3)
            std::copy(colour.begin(), colour.end(), strip.begin() + static_cast<long>(at));
    };
    // Selection 0 sends all three strips, and 1, 2 and 3 send left, right and bottom. Any other
    // value paints and sends nothing.
    const std::uint8_t chosen = state.stripSelection;
    if (chosen == 0 || chosen == 1) {
        paint(LeftStrip());
        SendStrip(kLeftStrip, LeftStrip());
    }
    if (chosen == 0 || chosen == 2) {
        paint(RightStrip());
        SendStrip(kRightStrip, RightStrip());
    }
    if (chosen == 0 || chosen == 3) {
        paint(BottomStrip());
        SendStrip(kBottomStrip, BottomStrip());
    }
}

void LedBench::FillAfterAllOff(const Colour& colour) {
    // The all-off frames go out before the colour, so the strips pass through black.
    Fill(kBlack);
    Fill(colour);
}

void LedBench::SingleColour() {
    Fill(kBlack);
    // singleColourStep cycles 0 red, 1 green, 2 blue, and wraps to 0 once it is advanced past 2.
    const Colour& colour = state.singleColourStep == 0 ? kRed : state.singleColourStep == 1 ? kGreen : kBlue;
    FillAfterAllOff(colour);
    state.singleColourStep = static_cast<std::uint8_t>(state.singleColourStep + 1);
    if (state.singleColourStep >= 3) state.singleColourStep = 0;
}

void LedBench::OnBasicTest(int id) {
    // The lock is held across the whole fill, so a chase step cannot send between the off frames
    // and the colour frames.
    auto lock = frames.Exclusive();
    switch (id) {
    case id::AllOff: Fill(kBlack); break;
    case id::AllOn: Fill(kWhite); break;
    case id::RedOn: FillAfterAllOff(kRed); break;
    case id::GreenOn: FillAfterAllOff(kGreen); break;
    case id::BlueOn: FillAfterAllOff(kBlue); break;
    case id::SingleColour: SingleColour(); break;
    default: break;
    }
}

// Clears the row's LEDs, lights the one at index in colour.
void LedBench::LightSingle(const LedRow& row, std::size_t index, const Colour& colour) {
    // The row's byte range in stripRun. For the bottom row, LEDs 96 to 127 are bytes 288 to 383.
    const auto bytes = std::span(stripRun).subspan(row.firstLed * 3, row.leds * 3);
    std::fill(bytes.begin(), bytes.end(), 0);
    std::copy(colour.begin(), colour.end(), bytes.begin() + static_cast<long>(index * 3));
}

// Sends every strip of the row, left, right, bottom.
void LedBench::SendRow(const LedRow& row) {
    // A strip is sent when its first LED lies inside the row. Row 0 sends all three strips, and a
    // strip row sends only itself.
    for (const Strip& strip : kStrips)
        if (strip.firstLed >= row.firstLed && strip.firstLed < row.firstLed + row.leds)
            SendStrip(strip.code, std::span(stripRun).subspan(strip.firstLed * 3, strip.leds * 3));
}

void LedBench::OnMove(int id) {
    int step = 0;
    switch (id) {
    case id::MoveMinus10: step = -10; break;
    case id::MoveMinus1: step = -1; break;
    case id::MovePlus1: step = 1; break;
    case id::MovePlus10: step = 10; break;
    default: return;
    }
    auto lock = frames.Exclusive();
    ClearChaseRunning();
    // A selection past the four rows only stops the chase.
    if (state.stripSelection >= std::size(kRows)) return;
    const LedRow& row = kRows[state.stripSelection];
    const auto limit = static_cast<int>(row.leds);
    // Each row keeps its own position field, reached through the member pointer.
    int position = positions.*row.position;
    // Past either end the position lands on the far end, not on the remainder.
    if (step < 0) {
        // A minus step moves before lighting. From 3, a step of -10 gives -7, which lands on the
        // last LED, 47 on a side strip.
        position += step;
        if (position < 0) position = limit - 1;
    }
    // Every stored position goes back to 0, so the other rows start again from LED 0. The current
    // row's value is written back below.
    positions = {};
    LightSingle(row, static_cast<std::size_t>(position), kWhite);
    SendRow(row);
    // A plus step lights first and then stores the next LED. From 45 on a side strip, +10 gives
    // 55, which wraps to 0.
    if (step > 0) {
        position += step;
        if (position >= limit) position = 0;
    }
    positions.*row.position = static_cast<std::int16_t>(position);
}

void LedBench::OnReset() {
    auto lock = frames.Exclusive();
    // Positions and the chase are cleared before all off. The one-second pause runs with the lock
    // held, and then the addressed reset frame goes to state.frameAddress.
    positions = {};
    ClearChaseRunning();
    Fill(kBlack);
    clock.sleep(kResetPause);
    BuildAddressedFrame(frames.commandFrame, state.frameAddress, kResetCode);
    frames.SendFrame();
}

void LedBench::OnRandomColour() {
    // Each channel is the low byte of one draw from the generator.
    const Colour colour{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                        static_cast<std::uint8_t>(random())};
    members.red = colour[0];
    members.green = colour[1];
    members.blue = colour[2];
    // The three members are pushed into the Red, Green and Blue edits before the lock is taken.
    updateData(false);
    auto lock = frames.Exclusive();
    state.currentColour = colour;
    // A running chase only takes the new colour at its next step.
    if (!state.chaseRunning) Fill(colour);
}

void LedBench::OnChasePattern() {
    {
        auto lock = frames.Exclusive();
        // The chase walks the whole run, so the selection is set to all and everything goes dark
        // first. Fill clears chaseRunning, so the flag is set only after it.
        state.stripSelection = 0;
        Fill(kBlack);
        state.chaseRunning = 1;
        // The chase starts on the left strip at whatever positions.left holds.
        chaseStrip = 1;
    }
    // This runs after the lock is released. Start takes the port's lock itself and then joins the
    // previous worker, which needs that lock to end.
    worker.Start([this] { return ChaseStep(); });
}

void LedBench::StopChase() {
    auto lock = frames.Exclusive();
    ClearChaseRunning();
}

// One step: light the next LED of chaseStrip in the current colour; at the strip's
// end turn it dark and go on with the next strip from its first LED.
std::optional<std::chrono::milliseconds> LedBench::ChaseStep() {
    // Returning nothing ends the worker's loop, which ClearChaseRunning brings about at the next
    // step.
    if (!state.chaseRunning) return std::nullopt;
    if (chaseStrip >= 1 && chaseStrip <= 3) {
        const LedRow& row = kRows[chaseStrip];
        std::int16_t& position = positions.*row.position;
        LightSingle(row, static_cast<std::size_t>(position), state.currentColour);
        SendRow(row);
        // After the row's last LED (47 on a side strip, 31 on the bottom), the row is blanked and
        // sent dark. chaseStrip then goes from 1 to 2, 2 to 3 and 3 back to 1, and the next strip
        // starts at LED 0.
        if (++position >= static_cast<int>(row.leds)) {
            position = 0;
            const auto bytes = std::span(stripRun).subspan(row.firstLed * 3, row.leds * 3);
            std::fill(bytes.begin(), bytes.end(), 0);
            SendRow(row);
            chaseStrip = static_cast<std::uint8_t>(chaseStrip % 3 + 1);
            positions.*kRows[chaseStrip].position = 0;
        }
    }
    // The next sleep is the current delay, so a Delay edit takes effect from the next step.
    return std::chrono::milliseconds(state.chaseDelay);
}

void LedBench::OnStripSettingChanged(int id) {
    const int item = view.ComboSelection(id);
    if (item < 0) return;  // no selection: keep the setting
    const auto index = static_cast<std::uint8_t>(item);
    switch (id) {
    case id::BoardId: state.boardSelection = index; break;
    case id::StripId: state.stripSelection = index; break;
    case id::PwmPercent:
        // PWM items past the four known ones leave pwmPercent unchanged.
        if (item < 4) state.pwmPercent = kPwmPercentByItem[item];
        break;
    case id::DriveMode: state.driveMode = index; break;
    default: break;
    }
}

void LedBench::CopyEditToState(int id) {
    // The lock is needed because a chase step reads chaseDelay and currentColour.
    auto lock = frames.Exclusive();
    switch (id) {
    case id::Delay:
        if (members.delay >= kDelayLowest && members.delay <= kDelayHighest)
            state.chaseDelay = members.delay;
        break;
    // The colour members are bytes, always within 0..255.
    case id::Red: state.currentColour[0] = members.red; break;
    case id::Green: state.currentColour[1] = members.green; break;
    case id::Blue: state.currentColour[2] = members.blue; break;
    default: break;
    }
}

void LedBench::OnEditUpdate(int id) {
    // The controls are pulled into the members before the member is copied into the state.
    // OnEditChanged instead pushes the members into the controls first.
    updateData(true);
    CopyEditToState(id);
}

void LedBench::OnEditChanged(int id) {
    updateData(false);
    CopyEditToState(id);
}

void LedBench::OnDebugClicked() { updateData(true); }

bool LedBench::SendBare(std::initializer_list<std::uint8_t> bytes) {
    // Bytes past the given ones go out as 0, and every bare frame is followed by the 1 ms setting
    // pause.
    frames.commandFrame.fill(0);
    std::copy(bytes.begin(), bytes.end(), frames.commandFrame.begin());
    const bool sent = frames.SendFrame();
    clock.sleep(kSettingPause);
    return sent;
}

bool LedBench::SendSetting(bool addressed) {
    if (!addressed) return SendBare({kDriveModeCode, state.driveMode});
    // The first parameter is the drive mode, followed by 58 bytes drawn from the generator.
    std::array<std::uint8_t, 1 + kFillerBytes> parameters{state.driveMode};
    for (std::size_t i = 1; i < parameters.size(); ++i) parameters[i] = static_cast<std::uint8_t>(random());
    BuildAddressedFrame(frames.commandFrame, kLedAddress, kDriveModeCode, parameters);
    const bool sent = frames.SendFrame();
    clock.sleep(kSettingPause);
    return sent;
}

engine::Result LedBench::OnSet() {
    auto lock = frames.Exclusive();
    using engine::Verdict;
    // The frames expect no reply: SET succeeded when every one of them went out.
    engine::Result result{Verdict::Success, {}, {}, 0, 0};
    // A failed frame turns the result to Failed, but the later frames are still sent.
    const auto send = [&](bool sent) {
        if (!sent) result = {Verdict::Failed, "set", {}, 0, 0};
    };
    if (members.debug) {
        // In debug mode SET sends the drive mode alone, and only for a logged-in operator.
        if (state.operatorRole == 0) return {Verdict::Permission, "login", {}, 0, 0};
        // access::AddressedSet decides from the role whether the addressed or the bare drive-mode
        // frame goes out.
        send(SendSetting(access::AddressedSet(state.operatorRole)));
        return result;
    }
    const std::uint8_t p = state.pwmPercent;
    const std::uint8_t m = state.driveMode;
    // p is the PWM percent and m the drive mode. The frames go out in this order whatever happened
    // to the earlier ones.
    send(SendBare({0x67, p, 0x00, 0x00, 0x64}));
    send(SendBare({0x67, p, p, 0x00, 0x64}));
    send(SendBare({0x67, p, p, p, 0x64}));
    send(SendBare({0x71, 0x00}));
    send(SendBare({0x71, 0x01}));
    send(SendBare({kDriveModeCode, m}));
    send(SendBare({0x6B, 0xE7, 0x07, 0x14, 0x01, 0x00, 0x00, 0xFF, 0x20, 0x0F, 0x00, 0x0F, 0x00, 0x00, 0x00,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xC4}));
    send(SendBare({0x71, 0x00}));
    return result;
}

}  // namespace orv::utility
