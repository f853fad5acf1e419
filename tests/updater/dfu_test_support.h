// Shared pieces of the download tests: a message recorder and frame helpers.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "protocol/dfu_frame.h"
#include "link/message_sink.h"

namespace orv::test {

// Records every message box, from any thread.
class MessageLog : public MessageSink {
public:
    void Show(const RomMessage& message) override {
        std::lock_guard lock(mutex);
        shown.push_back(message);
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex);
        std::vector<std::string> texts;
        for (const auto& m : shown) texts.push_back(m.text);
        return texts;
    }
    bool Has(const std::string& text) const {
        const auto texts = Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    void Clear() {
        std::lock_guard lock(mutex);
        shown.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<RomMessage> shown;
};

// A sealed reply frame with the given code and parameter bytes from byte 4 on.
inline DfuFrame ReplyFrame(std::uint8_t code, std::vector<std::uint8_t> params = {}) {
    DfuFrame f{};
    f[0] = 5;
    f[1] = 'Q';
    f[2] = 'L';
    f[3] = code;
    std::copy(params.begin(), params.end(), f.begin() + 4);
    SealFrame(f);
    return f;
}

}  // namespace orv::test
