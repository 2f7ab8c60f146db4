// The merge after a 412 of an item of a million lines: how long it takes, and
// how soon it returns once the user cancels it.
#pragma once

namespace CalDAVBench {

void RegisterMerge();

}  // namespace CalDAVBench
