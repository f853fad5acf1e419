// The LED bench: strip frames, the Basic Test fills, the pattern engine (Move, Reset,
// Random Color, Chase Pattern on its worker), and the strip settings of the
// "Board ID/Strip ID" and "Advance Test" groups with the SET button.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <span>

#include "engine/result.h"
#include "platform/clock.h"
#include "ui/dialog/dialog_view.h"
#include "utility/ledbench/chase_worker.h"
#include "engine/utility/frame_port.h"
#include "utility/shell/device_state.h"
#include "utility/shell/dialog_members.h"

namespace orv::utility {

inline constexpr std::uint8_t kLeftStrip = 0x62;
inline constexpr std::uint8_t kRightStrip = 0x63;
inline constexpr std::uint8_t kBottomStrip = 0x64;

inline constexpr std::size_t kLeftStripBytes = 144;
inline constexpr std::size_t kRightStripBytes = 144;
inline constexpr std::size_t kBottomStripBytes = 96;
inline constexpr std::size_t kStripRunBytes = kLeftStripBytes + kRightStripBytes + kBottomStripBytes;

using Colour = std::array<std::uint8_t, 3>;  // red, green, blue

// Random Color's generator and SET's filler; never seeded, so every run draws the
// same sequence.
using ColourGenerator = std::minstd_rand;

// The lit LED of the Move buttons and where the chase stands, as LED indexes.
struct Positions {
    std::int16_t left = 0;    // posLeft, 0-47
    std::int16_t right = 0;   // posRight, 0-47
    std::int16_t bottom = 0;  // posBottom, 0-31
    std::int16_t all = 0;     // posAll, 0-127 over the whole run
    bool operator==(const Positions&) const = default;
};

// A run of LEDs that the Move buttons or the chase work on, with its position.
struct LedRow {
    std::int16_t Positions::*position;
    std::size_t firstLed;
    std::size_t leds;
};

class LedBench {
public:
    // updateData(true) pulls every member-bound control into its member with the
    // prompts, updateData(false) pushes every member into its control. waiter: the
    // chase worker's sleep.
    LedBench(ui::DialogView& view, FramePort& frames, DeviceState& state, DialogMembers& members,
             platform::Clock& clock, std::function<bool(bool)> updateData,
             std::unique_ptr<ChaseWaiter> waiter = std::make_unique<ConditionWaiter>());

    // Sends one strip's packets; the result of the last one. Other codes send nothing.
    // Callers hold the port's lock while a chase may run.
    bool SendStrip(std::uint8_t code, std::span<const std::uint8_t> strip);

    // Basic Test buttons: All LEDs Off/On, Red, Green, Blue LEDs On, Single LED Color.
    void OnBasicTest(int id);
    // Move -10, -1, +1, +10 by the strip selection.
    void OnMove(int id);
    void OnReset();
    void OnRandomColour();
    void OnChasePattern();
    // Exit: the worker takes no further step; it is not waited for.
    void StopChase();

    // Selection change of Board ID, Strip ID, PWM Percent or Drive Mode.
    void OnStripSettingChanged(int id);
    // Delay, Red, Green or Blue edit: text about to be shown, and text changed.
    void OnEditUpdate(int id);
    void OnEditChanged(int id);
    void OnDebugClicked();
    // SET: success when every frame went out.
    engine::Result OnSet();

    std::span<std::uint8_t, kLeftStripBytes> LeftStrip() { return std::span(stripRun).first<kLeftStripBytes>(); }
    std::span<std::uint8_t, kRightStripBytes> RightStrip() {
        return std::span(stripRun).subspan<kLeftStripBytes, kRightStripBytes>();
    }
    std::span<std::uint8_t, kBottomStripBytes> BottomStrip() { return std::span(stripRun).last<kBottomStripBytes>(); }

    // Left, right and bottom strip one after the other: LED n starts at byte 3n.
    std::array<std::uint8_t, kStripRunBytes> stripRun{};
    ColourGenerator random;
    Positions positions;
    std::uint8_t chaseStrip = 1;  // 1 left, 2 right, 3 bottom

private:
    // These run with the port's lock held.
    void ClearChaseRunning();
    void Fill(const Colour& colour);
    void FillAfterAllOff(const Colour& colour);
    void SingleColour();
    void LightSingle(const LedRow& row, std::size_t index, const Colour& colour);
    void SendRow(const LedRow& row);
    std::optional<std::chrono::milliseconds> ChaseStep();
    void CopyEditToState(int id);
    // Each false when its frame did not go out.
    bool SendSetting(bool addressed);
    bool SendBare(std::initializer_list<std::uint8_t> bytes);

    ui::DialogView& view;
    FramePort& frames;
    DeviceState& state;
    DialogMembers& members;
    platform::Clock& clock;
    std::function<bool(bool)> updateData;
    std::unique_ptr<ChaseWaiter> waiter;
    ChaseWorker worker;  // last: it ends before the state its thread uses goes away
};

}  // namespace orv::utility
