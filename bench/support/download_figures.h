// Figures of a download from the times its data packages were acknowledged.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/support/bare_client.h"
#include "protocol/transfer_plan.h"

namespace orv::bench {

// Host gap per package: the time from the first to the last acknowledgement over the
// packages in between, in microseconds.
inline double GapMicros(const std::vector<Instant>& acks) {
    if (acks.size() < 2) return 0;
    return std::chrono::duration<double, std::micro>(acks.back() - acks.front()).count() /
           static_cast<double>(acks.size() - 1);
}

// Payload bytes a second from the first acknowledgement to the last: the bytes of the
// packages after the first, on pages of pageLength bytes.
inline double PayloadRate(const std::vector<Instant>& acks, std::uint32_t imageBytes, std::uint32_t pageLength) {
    TransferPlan plan;
    if (acks.size() < 2 || PlanPages(plan, imageBytes, pageLength)) return 0;
    double bytes = 0;
    for (std::size_t i = 1; i < acks.size(); ++i)
        bytes += PackageLength(plan, static_cast<std::uint16_t>(i % plan.packagesPerPage));
    return bytes / std::chrono::duration<double>(acks.back() - acks.front()).count();
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace orv::bench
