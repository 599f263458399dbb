// Small display-list and control tags, each spooled whole at once.
#pragma once

void WriteShowFrame();
void WriteSetBackgroundColor(int color);  // 0xRRGGBB
// The depth is the frame's bitmap id; the shape placed or removed is depth + 1.
void WritePlaceObject(int depth);
void WritePlaceObject2(int depth);
void WriteRemoveObject(int depth);
