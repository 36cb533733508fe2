// Build tool: writes the AppStream metainfo (<bundle id>.metainfo.xml) from the application
// record: what software centres show about the application, and how they find its desktop entry.
// write-metainfo OUT RELEASE-DATE
// RELEASE-DATE (YYYY-MM-DD) is the date of the record's version.
#include <string>

#include "app-record/build_tool.hpp"

using app_record::build_tool::xml_escaped;

platform::Result<std::string> metainfo(const app_record::Record& record, const char* release_date) {
    const std::string name = xml_escaped(record.product_name);
    const std::string id = xml_escaped(record.bundle_id);
    // Only a build that names its update server updates itself.
    const std::string updating =
        app_record::updates_configured(record)
            ? "    <p>It updates itself from signed releases, installed when it quits.</p>\n"
            : "";
    // clang-format off
    return std::string(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<component type=\"desktop-application\">\n"
        "  <id>" + id + "</id>\n"
        "  <metadata_license>CC0-1.0</metadata_license>\n"
        "  <project_license>LicenseRef-proprietary</project_license>\n"
        "  <name>" + name + "</name>\n"
        "  <summary>" + xml_escaped(record.summary) + "</summary>\n"
        "  <description>\n"
        "    <p>" + name + " shows the page of its engine, a separately shipped program that does "
        "the real work, in one native window. Around the page it supplies what a page cannot do "
        "alone: a menu bar, native dialogs, a window that keeps its place, one running copy at a "
        "time, a storage key held in the keychain, and an orderly close in which the page is "
        "asked first.</p>\n" + updating +
        "  </description>\n"
        "  <launchable type=\"desktop-id\">" + id + ".desktop</launchable>\n"
        "  <icon type=\"stock\">" + xml_escaped(record.icon_name) + "</icon>\n"
        "  <categories>\n"
        "    <category>Utility</category>\n"
        "  </categories>\n"
        "  <developer_name>" + name + "</developer_name>\n"
        "  <provides>\n"
        "    <binary>" + xml_escaped(record.program_name) + "</binary>\n"
        "  </provides>\n"
        "  <content_rating type=\"oars-1.1\"/>\n"
        "  <releases>\n"
        "    <release version=\"" + xml_escaped(record.version) + "\" date=\"" +
        xml_escaped(release_date) + "\"/>\n"
        "  </releases>\n"
        "</component>\n");
    // clang-format on
}

int main(int argc, char** argv) {
    return app_record::build_tool::run(argc, argv, "write-metainfo", "RELEASE-DATE", metainfo);
}
