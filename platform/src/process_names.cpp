// The pure part of the process layer: names of programs and command lines, the same on every system.
#include <algorithm>
#include <array>

#include "platform/process.h"

namespace meridan::process {

std::string_view fileNameOf(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool isWineLoader(std::string_view fileName) {
    static constexpr std::array<std::string_view, 6> kLoaders = {
        "wine", "wine64", "wine-preloader", "wine64-preloader", "wine-stable", "wine-development"};
    return std::any_of(kLoaders.begin(), kLoaders.end(), [&](std::string_view l) { return l == fileName; });
}

std::vector<std::string> namesOf(std::string_view executable, std::string_view kernelName,
                                 const std::vector<std::string>& arguments) {
    std::vector<std::string> names;
    auto add = [&](std::string_view name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.emplace_back(name);
    };
    add(fileNameOf(executable));
    add(kernelName);
    if (!arguments.empty())
        add(fileNameOf(arguments[0]));
    const bool loader = isWineLoader(fileNameOf(executable)) ||
                        (!arguments.empty() && isWineLoader(fileNameOf(arguments[0])));
    if (loader && arguments.size() > 1)
        add(fileNameOf(arguments[1]));
    return names;
}

std::string windowsCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& argument : argv) {
        if (!line.empty())
            line += ' ';
        if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += argument;
            continue;
        }
        // Quoted: backslashes count only before a quote, where each must be doubled, and the quote escaped.
        line += '"';
        std::size_t backslashes = 0;
        for (char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

}  // namespace meridan::process
