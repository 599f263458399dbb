// The command line and the batch run over every matching GIF file.
#pragma once

#include "app/RunSettings.h"

namespace movitra {

// Exit codes: 0 done, 1 start-up failed, 2 no arguments, 3 a file
// pattern matches nothing, 4 bad switch, 5 some output could not be
// written, 6 some input could not be converted (5 before 6 before 3).
int RunBatch(int argc, char** argv, const RunSettings& settings);

}  // namespace movitra
