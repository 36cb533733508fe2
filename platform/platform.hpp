#pragma once
// The whole seam at once, one header per subsystem. New code includes only the headers it uses.
// The seam only names the product's record and the updater; this umbrella also brings their
// definitions, for the files written when the seam was one header.

#include "app-record/record.hpp"
#include "platform/app.hpp"
#include "platform/calls.hpp"
#include "platform/dialogs.hpp"
#include "platform/keychain.hpp"
#include "platform/menu.hpp"
#include "platform/records.hpp"
#include "platform/time.hpp"
#include "platform/updater/updater.hpp"
#include "platform/window.hpp"
