// Small display-list and control tags, each spooled whole at once.
#pragma once

namespace movitra {

class BodySpool;

void WriteShowFrame(BodySpool& spool);
void WriteSetBackgroundColor(BodySpool& spool, int color);  // 0xRRGGBB
// The depth is the frame's bitmap id; the shape placed or removed is depth + 1.
void WritePlaceObject(BodySpool& spool, int depth);
void WritePlaceObject2(BodySpool& spool, int depth);
void WriteRemoveObject(BodySpool& spool, int depth);
// DoAction with the one action Stop: the movie stays on its frame.
void WriteDoActionStop(BodySpool& spool);

}  // namespace movitra
