/*
 * Serves two program files, linked into the binary's read-only data, to resource lookups by type
 * and id. Each ORV_EMBED block makes the assembler copy a file's bytes between a begin and an end
 * symbol. The extern declarations give C++ those symbols, and find turns a matching pair into a
 * span. Any other type or id gives an empty span.
 */
#include "resources/embed/embedded_programs.h"

// Each program file sits in read-only data between a begin and an end label.
#define ORV_EMBED(name, file)                                                  \
    __asm__(".section .rodata\n"                                               \
            ".balign 16\n"                                                     \
            ".hidden " #name "_begin\n.globl " #name "_begin\n" #name "_begin:\n" \
            ".incbin \"" ORV_EMBED_DIR "/" file "\"\n"                         \
            ".hidden " #name "_end\n.globl " #name "_end\n" #name "_end:\n"     \
            ".previous\n")

ORV_EMBED(orv_flashwick, "flashwick.bin");
ORV_EMBED(orv_touchprobe, "touchprobe.bin");

extern "C" const std::uint8_t orv_flashwick_begin[], orv_flashwick_end[];
extern "C" const std::uint8_t orv_touchprobe_begin[], orv_touchprobe_end[];

namespace orv::resources {

// The span runs from the begin label up to, but not including, the end label, so its size is the
// file's byte count.
std::span<const std::uint8_t> EmbeddedPrograms::find(std::string_view type, int id) {
    if (type != platform::kProgramResourceType) return {};
    if (id == platform::kFlashwickResource) return {orv_flashwick_begin, orv_flashwick_end};
    if (id == platform::kTouchprobeResource) return {orv_touchprobe_begin, orv_touchprobe_end};
    return {};
}

}  // namespace orv::resources
