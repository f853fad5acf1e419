// Composite hidraw nodes. One node carries every top-level collection of its HID
// interface; each collection is a candidate of its own, named by the node's path and
// the collection's 1-based number in descriptor order: "/dev/hidraw3#2". A handle on a
// candidate has that collection's capabilities, writes only its output report ids and
// reads only its input reports.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/report_descriptor.h"
#include "platform/hid.h"

namespace orv::platform {

std::string CollectionPath(const std::string& node, std::size_t number);

struct CandidatePath {
    std::string node;
    std::size_t collection = 0;  // 1-based; 0 when the path names a whole node
};
CandidatePath SplitCandidatePath(const std::string& path);

// Wraps an open handle of the node (fd is its descriptor, polled and read by the
// wrapper) as collection `number` of `collections`.
std::unique_ptr<HidHandle> MakeCollectionHandle(std::unique_ptr<HidHandle> node, int fd,
                                                const std::vector<HidCollection>& collections,
                                                std::size_t number);

}  // namespace orv::platform
