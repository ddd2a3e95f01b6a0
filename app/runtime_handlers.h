#pragma once

#include "post_window.h"

namespace app {

// Starts the status clock and names the window.
void Created(post::PostWindow& window);

// Writes the local time into the status bar and settles the clock on its half-second period.
void Tick(post::PostWindow& window);

// Everything the application binds to the post window.
post::Handlers RuntimeHandlers();

}  // namespace app
