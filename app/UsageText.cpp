/*
 * Holds the help text as one constant string that lists the forms of the command line, the options
 * and the exit codes.
 */
#include "app/UsageText.h"

namespace movitra {

// Adjacent literals join into one string, so each line carries its own \n; the last has none, and
// the text ends without a line end. Codes 0, 5 and 6 are also what ConvertStandardStreams returns,
// so a change there must be made here too.
const char* const kUsageText =
    "Movitra - GIF to SWF converter\n"
    "\n"
    "This application lets you convert your animated or static GIF files\n"
    "to SWF (shockwave format).\n"
    "\n"
    "Usage: movitrax [options] filespec... [options]\n"
    "       movitrax [options] - < in.gif > out.swf\n"
    "       movitrax --help | --version\n"
    "\n"
    "filespec: a GIF file, a pattern such as *.gif, or a folder (the GIFs in it)\n"
    "\n"
    "Where options:\n"
    "/C: optimize canvas size\n"
    "/B: border correction for bug in flash player\n"
    "/G: use GIF background\n"
    "/2: tag version 2.0\n"
    "/3: tag version 3.0\n"
    "/Q: quiet mode\n"
    "/T: keep the GIF's timing\n"
    "/L: keep the GIF's loop count\n"
    "/Z: make the SWF files as small as possible (slower)\n"
    "/S: also convert the GIF files in subfolders\n"
    "/O:DIR: write the SWF files into folder DIR\n"
    "/R:FILE: write a report line (JSON) for every file into FILE (- for standard output)\n"
    "\n"
    "Exit codes: 0 done, 2 no arguments, 3 a filespec matched nothing, 4 bad option,\n"
    "5 a movie or the report could not be written, 6 an input is not a GIF or cannot be read";

}  // namespace movitra
