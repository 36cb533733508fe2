#pragma once
// The bodies of the shell's page commands, put together from the rooms that own them: the close
// handshake answers close_answer and close_texts, the update service the four update commands,
// update_restart is both (the service's flag, then a close request), and app.info reads
// the record.

#include "app-record/record.hpp"
#include "src/page/catalogue.hpp"

namespace varnex {

catalogue::Bodies page_command_bodies();

// What app.info answers: the running app's {name, id, version}, from the record.
platform::Json app_info(const app_record::Record& record);

}  // namespace varnex
