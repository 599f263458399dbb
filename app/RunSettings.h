// What the environment sets for a run, read once at start-up (main) and
// handed down; MOVITRA_THREADS is read by the batch that needs it.
#pragma once

#include "platform/Framework.h"

namespace movitra {

struct RunSettings {
  // MOVITRA_PROGRESS_DELAY_MS: how long a run on a terminal goes before its
  // status line appears, in milliseconds (a whole number; 0 at once).
  long progressDelayMs = 1000;
  // MOVITRA_CONSOLE_ALONE (Windows): 1 always ends the run with a prompt
  // and a key wait, 0 never; otherwise only when the console was made for
  // the run alone.
  platform::PauseAtExit pauseAtExit = platform::PauseAtExit::kWhenAlone;
};

RunSettings ReadRunSettings();

}  // namespace movitra
