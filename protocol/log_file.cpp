/*
 * Converts between the captured log and its file form through the permutation LogFileOrder:
 * encoding scatters bytes unchanged and appends the trailer; decoding gathers them back and
 * bit-reverses each.
 */
#include "protocol/log_file.h"

#include <algorithm>

namespace orv::utility {

LogFileBytes EncodeLogFile(const LogBuffer& captured) {
    LogFileBytes file{};
    for (std::size_t position = 0; position < kLogSize; ++position)
        file[LogFileOrder(position)] = captured[position];
    std::copy(kLogTrailerText.begin(), kLogTrailerText.end(), file.begin() + kLogSize);
    return file;
}

LogBuffer DecodeLogFile(std::span<const std::uint8_t> file) {
    LogBuffer stored{};
    // Bytes past 4096, such as the trailer, are ignored.
    std::copy_n(file.begin(), std::min(file.size(), kLogSize), stored.begin());
    LogBuffer log{};
    for (std::size_t position = 0; position < kLogSize; ++position)
        log[position] = ReverseBits(stored[LogFileOrder(position)]);
    return log;
}

}  // namespace orv::utility
