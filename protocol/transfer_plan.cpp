/*
 * Works out how a firmware transfer splits into pages and 55-byte packages. PlanPages checks the
 * device page length and stores the layout. PackageLength and PackageFits answer for single
 * packages of a page. PageByte reads the image with 0xFF beyond its end.
 */
#include "protocol/transfer_plan.h"

#include "protocol/rom_image.h"

namespace orv {

namespace {
// Divides a by b and rounds up. b must not be 0, which PlanPages ensures before each call.
std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) { return a / b + (a % b != 0 ? 1 : 0); }
}  // namespace

std::optional<std::string> PlanPages(TransferPlan& plan, std::uint32_t dataLength,
                                     std::uint32_t pageLength) {
    const std::string refused = "The device page length " + std::to_string(pageLength) +
                                " does not fit this firmware!!!\r\n \r\n Please use other DFU tools...";
    // Limiting pageLength to 255 × 55 = 14,025 keeps packagesPerPage within a byte.
    if (pageLength == 0 || pageLength > 255 * kPackageData || dataLength > kRomImageSize) return refused;
    // For example, dataLength 1000 and pageLength 256 give 4 pages, ceil(256/55) = 5 packages a
    // page, and 20 in all. The last package of a page carries 256 − 4 × 55 = 36 bytes.
    const std::uint64_t pages = CeilDiv(dataLength, pageLength);
    const std::uint64_t perPage = CeilDiv(pageLength, kPackageData);
    // The product is taken in 64 bits, so the test itself cannot wrap.
    if (pages * perPage > 0xFFFF) return refused;
    plan.pageLength = pageLength;
    plan.pageCount = static_cast<std::uint16_t>(pages);
    plan.packagesPerPage = static_cast<std::uint8_t>(perPage);
    plan.totalPackages = static_cast<std::uint16_t>(pages * perPage);
    return std::nullopt;
}

std::uint32_t PackageLength(const TransferPlan& plan, std::uint16_t package) {
    // Packages are counted from 0, so package packagesPerPage − 1 gets the rest of the page.
    if (package + 1 == plan.packagesPerPage) return plan.pageLength - kPackageData * package;
    return kPackageData;
}

bool PackageFits(const TransferPlan& plan, std::uint16_t page, std::uint16_t package) {
    if (page >= plan.pageCount || package >= plan.packagesPerPage) return false;
    const std::uint32_t length = PackageLength(plan, package);
    return length >= 1 && length <= kPackageData;
}

std::uint8_t PageByte(const RomImage& rom, std::size_t offset) {
    return offset < rom.image.size() ? rom.image[offset] : 0xFF;
}

}  // namespace orv
