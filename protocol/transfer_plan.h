// TransferPlan: the values of the current transfer that the frames carry or need,
// and the page layout the READY step derives from the device's page length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/rom_image.h"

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
// Every page goes out whole; where the last one reaches past the image, PageByte pads
// it with 0xFF, as the image itself is padded. A layout that needs more than 255
// packages a page or more than 65,535 in all, has no page length, or data beyond the
// image is refused: the plan is left alone and the text for the operator comes back.
std::optional<std::string> PlanPages(TransferPlan& plan, std::uint32_t dataLength,
                                     std::uint32_t pageLength);

// Data bytes of package `package` of a page: 55, or the rest of the page for the last.
std::uint32_t PackageLength(const TransferPlan& plan, std::uint16_t package);

// Whether package (page, package) lies inside the plan with 1 to 55 data bytes.
bool PackageFits(const TransferPlan& plan, std::uint16_t page, std::uint16_t package);

// The byte of a page at offset from the image's start: 0xFF past the image's end.
std::uint8_t PageByte(const RomImage& rom, std::size_t offset);

}  // namespace orv
