// Build tool: writes the bundle's Contents/Info.plist from the application record.
// write-plist OUT EXECUTABLE-NAME
#include <string>

#include "app-record/build_tool.hpp"

using app_record::build_tool::xml_escaped;

// CFBundleExecutable comes from the tool's argument, not from record.program_name. The record's
// one version fills both version keys. This function returns no failure of its own.
platform::Result<std::string> info_plist(const app_record::Record& record, const char* executable) {
    // Only the value is escaped, since the keys are literals here: a product name "A & B" is
    // written as "A &amp; B".
    auto entry = [](const char* key, const std::string& value) {
        return std::string("\t<key>") + key + "</key>\n\t<string>" + xml_escaped(value) +
               "</string>\n";
    };
    return std::string(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n" +
        entry("CFBundleName", record.product_name) + entry("CFBundleIdentifier", record.bundle_id) +
        entry("CFBundleExecutable", executable) +
        entry("CFBundleShortVersionString", record.version) +
        entry("CFBundleVersion", record.version) + entry("CFBundlePackageType", "APPL") +
        "</dict>\n</plist>\n");
}

// run() checks the argument count and builds the record before it calls info_plist with the second
// argument.
int main(int argc, char** argv) {
    return app_record::build_tool::run(argc, argv, "write-plist", "EXECUTABLE-NAME", info_plist);
}
