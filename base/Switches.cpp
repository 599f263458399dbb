/*
 * Maps switch names and library flags to settings through one table. The name lookup, the list of
 * names and both flag functions walk its rows, so a new row reaches them all. Row order is the
 * order in which the names are listed.
 */
#include "base/Switches.h"

#include "base/Ascii.h"
#include "movitra/movitra.h"

namespace movitra {

const SwitchEntry kConversionSwitches[] = {
    {"/C", MOVITRA_TRIM, true, &Switches::trim},
    {"/B", MOVITRA_BORDER, true, &Switches::border},
    {"/G", MOVITRA_BACKGROUND, true, &Switches::background},
    {"/2", MOVITRA_PLACE_OBJECT2, false, &Switches::placeObject2},
    {"/3", MOVITRA_PLACE_OBJECT2, true, &Switches::placeObject2},
    {"/T", MOVITRA_TIMING, true, &Switches::timing},
    {"/L", MOVITRA_LOOP, true, &Switches::loop},
    {"/Z", MOVITRA_SMALLEST, true, &Switches::smallest},
};
const size_t kConversionSwitchCount = sizeof kConversionSwitches / sizeof kConversionSwitches[0];

const SwitchEntry* FindConversionSwitch(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = UpperCaseAscii(c);
  for (const SwitchEntry& entry : kConversionSwitches) {
    // The whole name must match: "/t" finds "/T", but "/TX" finds nothing.
    if (upper == entry.name) return &entry;
  }
  return nullptr;
}

std::string ConversionSwitchNames() {
  std::string names;
  for (const SwitchEntry& entry : kConversionSwitches) names += (names.empty() ? "" : " ") + std::string(entry.name);
  return names;
}

unsigned KnownSwitchFlags() {
  unsigned flags = 0;
  for (const SwitchEntry& entry : kConversionSwitches) flags |= entry.flag;
  return flags;
}

Switches SwitchesOfFlags(unsigned flags) {
  Switches switches;
  for (const SwitchEntry& entry : kConversionSwitches) {
    // The "/2" row is passed over because "/3" has the same flag and field; a clear flag already
    // gives false.
    if (entry.value) switches.*entry.field = (flags & entry.flag) != 0;
  }
  return switches;
}

}  // namespace movitra
