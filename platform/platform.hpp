#pragma once
// The whole seam at once, one header per subsystem. New code includes only the headers it uses.

#include "platform/app.hpp"
#include "platform/calls.hpp"
#include "platform/dialogs.hpp"
#include "platform/keychain.hpp"
#include "platform/menu.hpp"
#include "platform/records.hpp"
#include "platform/time.hpp"
#include "platform/window.hpp"
