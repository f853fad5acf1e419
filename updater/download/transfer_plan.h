// TransferPlan: the values of the current transfer that the frames carry or need,
// and the page layout the READY step derives from the device's page length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv {

// Data bytes in a full package; the last package of a page carries the rest.
constexpr std::uint32_t kPackageData = 55;

struct TransferPlan {
    std::uint32_t startAddress = 0;
    std::uint32_t endAddress = 0;
    std::uint32_t pageLength = 0;
    std::uint16_t pageCount = 0;
    std::uint8_t packagesPerPage = 0;
    std::uint16_t totalPackages = 0;
    std::uint8_t scrambleByte = 0;
};

// Sets pageLength, pageCount, packagesPerPage and totalPackages for dataLength bytes.
// A layout that would read beyond the image, needs more than 255 packages a page or
// more than 65,535 in all (or has no page length) is refused: the plan is left alone
// and the text for the operator comes back.
std::optional<std::string> PlanPages(TransferPlan& plan, std::uint32_t dataLength,
                                     std::uint32_t pageLength);

// Data bytes of package `package` of a page: 55, or the rest of the page for the last.
std::uint32_t PackageLength(const TransferPlan& plan, std::uint16_t package);

// Whether package (page, package) lies inside the plan and its bytes inside the image.
bool PackageFits(const TransferPlan& plan, std::uint16_t page, std::uint16_t package);

}  // namespace orv
