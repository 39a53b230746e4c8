// Noticing that the window's display has gone away, so that the exit handlers leave it alone.
#pragma once

// From now on, losing the connection to the display ends the process with status 1 (through
// the exit handlers) instead of leaving them waiting on a display that no longer answers.
void watch_for_display_loss();

// Whether the connection to the display has been lost; nothing of the window can be released
// then.
bool display_lost() noexcept;
