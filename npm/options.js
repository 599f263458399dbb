// The package's options by name, each the command line's switch of that
// name; its flag is the library's (library.js), so that only the names are
// the package's own.
import { switchFlags } from './library.js';

export const optionSwitches = Object.freeze({
  trim: '/C',
  border: '/B',
  background: '/G',
  placeObject2: '/3',
  timing: '/T',
  loop: '/L',
  smallest: '/Z',
});

export const optionFlags = new Map(Object.entries(optionSwitches).map(([option, name]) => [option, switchFlags[name]]));
