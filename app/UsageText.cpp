#include "app/UsageText.h"

namespace movitra {

// "quite" and the rest stand as users have always seen them.
const char* const kUsageText =
    "Movitra - GIF to SWF converter\n"
    "\n"
    "This application lets you convert your animated or static GIF files\n"
    "to SWF (shockwave format).\n"
    "\n"
    "Usage: movitrax [filespec] [options]\n"
    "\n"
    "Where options:\n"
    "/C: optimize canvas size\n"
    "/B: border correction for bug in flash player\n"
    "/G: use GIF background\n"
    "/2: tag version 2.0\n"
    "/3: tag version 3.0\n"
    "/Q: quite mode\n"
    "/T: keep the GIF's timing\n"
    "/L: keep the GIF's loop count\n"
    "/O:DIR: write the SWF files into folder DIR";

}  // namespace movitra
