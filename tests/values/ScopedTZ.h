// Kept only for tests/items/RoundTripTest.cpp, which still includes this path;
// the scoped TZ lives in the test kit (tests/support/ScopedEnv.h). Remove this
// file once that include names ScopedEnv.h.
#pragma once

#include "ScopedEnv.h"
