/*
 * Embeds the page's four files into read-only data at build time with .incbin and serves them by
 * exact path. Each ORV_WEB_ASSET wraps one file in hidden global begin and end labels. The extern
 * "C" arrays name those labels, and FindPageAsset returns a view between a pair of them with the
 * matching content type, so no file is read at run time. ORV_WEB_ASSET_DIR must be defined when
 * this file is compiled.
 */
#include "web/page_assets.h"

// Each asset sits in read-only data between a begin and an end label.
#define ORV_WEB_ASSET(name, file)                                               \
    __asm__(".section .rodata\n"                                                \
            ".hidden " #name "_begin\n.globl " #name "_begin\n" #name "_begin:\n" \
            ".incbin \"" ORV_WEB_ASSET_DIR "/" file "\"\n"                      \
            ".hidden " #name "_end\n.globl " #name "_end\n" #name "_end:\n"      \
            ".previous\n")

// Each path is relative to ORV_WEB_ASSET_DIR; a missing file fails the assembly step, not the run.
ORV_WEB_ASSET(orv_web_index, "index.html");
ORV_WEB_ASSET(orv_web_script, "dashboard.js");
ORV_WEB_ASSET(orv_web_style, "dashboard.css");
ORV_WEB_ASSET(orv_web_icon, "favicon.svg");

// These names must match the labels the macro builds from each asset's first argument plus _begin
// and _end.
extern "C" const char orv_web_index_begin[], orv_web_index_end[];
extern "C" const char orv_web_script_begin[], orv_web_script_end[];
extern "C" const char orv_web_style_begin[], orv_web_style_end[];
extern "C" const char orv_web_icon_begin[], orv_web_icon_end[];

namespace orv::web {

namespace {

std::string_view Between(const char* begin, const char* end) {
    // The length is the distance between the labels; no terminating NUL is added, so the view's
    // size is all that bounds the content.
    return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::optional<PageAsset> FindPageAsset(std::string_view path) {
    if (path == "/" || path == "/index.html")
        return PageAsset{Between(orv_web_index_begin, orv_web_index_end), "text/html; charset=utf-8"};
    if (path == "/dashboard.js")
        return PageAsset{Between(orv_web_script_begin, orv_web_script_end), "text/javascript; charset=utf-8"};
    if (path == "/dashboard.css")
        return PageAsset{Between(orv_web_style_begin, orv_web_style_end), "text/css; charset=utf-8"};
    if (path == "/favicon.svg") return PageAsset{Between(orv_web_icon_begin, orv_web_icon_end), "image/svg+xml"};
    return std::nullopt;
}

}  // namespace orv::web
