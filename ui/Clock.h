// Where the editors read the current local time; tests set a fixed one.
#pragma once

#include <functional>

#include "CalDAV.h"

using TClock = std::function<CalDAV::TDateTime()>;
