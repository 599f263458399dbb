// The SWF side: the body spool, the tag writers and the movie header.
// Everything outside swf/ writes movies through this header.
#pragma once

#include "swf/BitsLossless.h"
#include "swf/ControlTags.h"
#include "swf/MovieHeader.h"
#include "swf/ShapeTag.h"
#include "swf/Spool.h"
