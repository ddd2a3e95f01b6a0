#pragma once

#include "post_window.h"

namespace bench {

// One post window for the whole benchmark process, shown and exposed, its clock stopped after the first tick.
post::PostWindow& ShownWindow();

// Destroys that window; called before the application object goes.
void CloseShownWindow();

// Waits (events processed) until the condition holds or the timeout passes; false on timeout.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

}  // namespace bench
