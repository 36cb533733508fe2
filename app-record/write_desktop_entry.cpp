// Build tool: writes the desktop entry (<bundle id>.desktop) from the application record.
// write-desktop-entry OUT PROGRAM
// PROGRAM is what the entry's Exec line starts: the bundle's executable in the build folder, or
// PREFIX/bin/varnex once installed. Either way a packaged run, since both reach the executable
// that has varnex-engine beside it.
#include <optional>
#include <string>
#include <string_view>

#include "app-record/build_tool.hpp"

namespace {

// The characters that the desktop entry format reserves in an Exec argument.
bool reserved(char c) {
    return std::string_view(" \t\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// One Exec argument: quoted when it holds a reserved character, with '"', '`', '$' and '\'
// escaped by a backslash inside the quotes. A reader undoes the string value's own escapes
// first, so each of those backslashes is written twice (a literal backslash takes four). A
// percent sign is written twice so it is not taken for a field code.
std::optional<std::string> exec_argument(const std::string& argument) {
    bool quote = false;
    for (unsigned char c : argument) {
        if (c < 0x20 || c == 0x7f) return std::nullopt;  // no way to write a control character
        quote = quote || reserved(static_cast<char>(c));
    }
    std::string out = quote ? "\"" : "";
    for (char c : argument) {
        if (c == '%') out += "%%";
        else if (quote && (c == '"' || c == '`' || c == '$')) out += std::string("\\\\") + c;
        else if (c == '\\') out += "\\\\\\\\";
        else out += c;
    }
    if (quote) out += '"';
    return out;
}

}  // namespace

platform::Result<std::string> desktop_entry(const app_record::Record& record, const char* program) {
    auto exec = exec_argument(program);
    if (!exec) return platform::fail("the program path holds a control character");
    // StartupWMClass is the X11 class GTK derives from the program name, the product name.
    // clang-format off
    return std::string("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.4\n"
                       "Name=" + record.product_name + "\n"
                       "Comment=" + record.summary + "\n"
                       "Exec=" + *exec + "\n"
                       "Icon=" + record.icon_name + "\n"
                       "Terminal=false\n"
                       "Categories=Utility;\n"
                       "StartupNotify=true\n"
                       "StartupWMClass=" + record.product_name + "\n");
    // clang-format on
}

int main(int argc, char** argv) {
    return app_record::build_tool::run(argc, argv, "write-desktop-entry", "PROGRAM", desktop_entry);
}
