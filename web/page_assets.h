// The dashboard page's own files (HTML, script, style sheet, icon), compiled into the
// program so the page always matches the API it talks to. Chart.js is Debian's
// libjs-chart.js, served from kChartJsFile.
#pragma once

#include <optional>
#include <string_view>

namespace orv::web {

inline constexpr const char* kChartJsFile = "/usr/share/javascript/chart.js/chart.min.js";
inline constexpr const char* kChartJsPath = "/chart.js";

struct PageAsset {
    std::string_view content;
    const char* contentType;
};

// The asset served at a path ("/", "/dashboard.js", "/dashboard.css", "/favicon.svg");
// nothing for others.
std::optional<PageAsset> FindPageAsset(std::string_view path);

}  // namespace orv::web
