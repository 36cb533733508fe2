#pragma once
// The bodies of the shell's page commands, put together from the rooms that own them: the close
// handshake answers close_answer and close_texts, the update service the four update commands,
// and update_restart is both (the service's flag, then a close request).

#include "src/page/bridge.hpp"

namespace varnex {

bridge::Bodies page_command_bodies();

}  // namespace varnex
