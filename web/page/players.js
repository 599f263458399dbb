// Which movies play. Every Ruffle player is a WebGL context, and a browser
// keeps only a few of those at once (it drops the oldest past about 16), so
// at most LIMIT players run: the movies first in the list among those in
// view, and any that was clicked. The others show a still picture of their
// first frame, taken by a player of its own (which counts within LIMIT)
// from a copy of the movie that stops there: the GIF's own first image
// would not do, as the border, the trimming, the background colour and the
// stage change the movie's.
import { openMovie, stoppedOnFirstFrame } from './swf.js';

export const LIMIT = 8;
// A still that takes longer than this is given up (the movie still plays
// when clicked or in view).
const STILL_PATIENCE_MS = 15_000;
// Stills are taken at most this large, in CSS pixels.
const STILL_SIDE = 960;

function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

// A Ruffle player, as it is made, starts listening on the document (for
// the tab's visibility, for touches) and never stops: those listeners
// would keep every player there ever was in memory, with its pictures.
// They are noted here, and removed with the player.
function newPlayer() {
  const ruffle = window.RufflePlayer && window.RufflePlayer.newest && window.RufflePlayer.newest();
  if (!ruffle) return null;
  const lasting = new Set([window, document, document.documentElement]);
  const listeners = [];
  const { addEventListener } = EventTarget.prototype;
  EventTarget.prototype.addEventListener = function noted(...args) {
    if (lasting.has(this)) listeners.push([this, ...args]);
    return addEventListener.apply(this, args);
  };
  let player;
  try {
    player = ruffle.createPlayer();
  } finally {
    EventTarget.prototype.addEventListener = addEventListener;
  }
  player.lastingListeners = listeners;
  return player;
}

// A removed player's WebGL contexts are only freed when they are collected;
// until then they count against the browser's limit. Letting them go now
// keeps the count to the players that run.
function removePlayer(player) {
  const canvases = [...(player.shadowRoot ? player.shadowRoot.querySelectorAll('canvas') : [])];
  player.remove();
  for (const [target, ...listener] of player.lastingListeners) target.removeEventListener(...listener);
  for (const canvas of canvases) {
    const context = canvas.getContext('webgl2') || canvas.getContext('webgl');
    const extension = context && context.getExtension('WEBGL_lose_context');
    if (extension && !context.isContextLost()) extension.loseContext();
  }
}

// Pictures (a GIF, a player, a still) fitted to their column: at most
// MAX_HEIGHT CSS pixels tall whatever size they declare, a small one at the
// largest whole zoom up to MAX_ZOOM that fits, drawn with square pixels.
// The columns' widths come from one observer; a picture put into a column
// already measured is fitted at once.
const MAX_HEIGHT = 480;
const MAX_ZOOM = 8;

function fitInto(element, columnWidth) {
  const width = Math.max(1, element.fitTo.width);
  const height = Math.max(1, element.fitTo.height);
  const zoom = Math.min(MAX_ZOOM, Math.floor(columnWidth / width), Math.floor(MAX_HEIGHT / height));
  const scale = zoom >= 1 ? zoom : Math.min(columnWidth / width, MAX_HEIGHT / height);
  element.style.width = `${width * scale}px`;
  element.style.height = `${height * scale}px`;
  element.classList.toggle('zoomed', scale >= 2);
}

const columns = new ResizeObserver((records) => {
  for (const record of records) {
    const column = record.target;
    // A row not laid out yet (out of view) is measured once it is.
    column.fitWidth = record.contentBoxSize[0].inlineSize || null;
    const picture = column.fittedPicture;
    if (column.fitWidth && picture && picture.parentElement === column) fitInto(picture, column.fitWidth);
  }
});

// element: a child of its column; width, height: its picture's size.
export function fitPicture(element, width, height) {
  const column = element.parentElement;
  element.fitTo = { width, height };
  element.classList.add('fitted');
  column.fittedPicture = element;
  if (column.fitWidth === undefined) {
    column.fitWidth = null;
    columns.observe(column);
  } else if (column.fitWidth) {
    fitInto(element, column.fitWidth);
  }
}

// Once every row is gone: the observer would keep their columns alive.
export function forgetColumns() {
  columns.disconnect();
}

export class Playback {
  // host: an element out of sight where stills are taken.
  constructor(host) {
    this.host = host;
    this.items = [];
    this.live = new Set();
    this.capturing = new Set();
    this.clock = 0;
    this.scheduled = false;
    const watch = (key) => (records) => {
      for (const record of records) {
        const item = record.target.playbackItem;
        if (!item) continue;
        item[key] = record.isIntersecting;
        if (key === 'visible' && !record.isIntersecting) {
          item.pinned = false;
          item.evicted = false;
        }
      }
      this.schedule();
    };
    this.inView = new IntersectionObserver(watch('visible'));
    // Stills are taken a screen ahead, so that scrolling finds them there.
    this.nearView = new IntersectionObserver(watch('near'), { rootMargin: '100% 0px' });
  }

  // item: { stage (element), onFailure(text) }; from now on in the list,
  // after the ones before.
  add(item) {
    Object.assign(item, {
      movie: null, header: null, visible: false, near: false, pinned: false, evicted: false,
      player: null, still: null, stillFailed: false, generation: 0,
    });
    item.stage.playbackItem = item;
    this.items.push(item);
    this.inView.observe(item.stage);
    this.nearView.observe(item.stage);
    this.show(item);
  }

  // Every item goes: its player stops, a still being taken is given up and
  // its picture let go.
  clear() {
    for (const item of this.items) {
      this.setMovie(item, null);
      item.stage.playbackItem = null;
    }
    this.items = [];
    this.inView.disconnect();
    this.nearView.disconnect();
  }

  // movie: the SWF bytes, or null for none (while converting, or failed).
  async setMovie(item, movie) {
    const generation = ++item.generation;
    if (item.player) this.stop(item);
    if (item.abandonStill) item.abandonStill();
    if (item.still) URL.revokeObjectURL(item.still);
    item.still = null;
    item.stillFailed = false;
    item.movie = null;
    item.header = null;
    this.show(item);
    if (!movie) return null;
    const header = await openMovie(movie);
    if (generation !== item.generation) return null;
    if (!header.kind) return header;
    item.movie = movie;
    item.header = header;
    this.show(item);
    this.schedule();
    return header;
  }

  // A click: the movie plays, in place of the one that has played longest.
  play(item) {
    if (!item.movie || item.player) return;
    item.pinned = true;
    item.evicted = false;
    if (this.live.size + this.capturing.size >= LIMIT) {
      let oldest = null;
      for (const other of this.live) if (!oldest || other.since < oldest.since) oldest = other;
      if (oldest) {
        oldest.pinned = false;
        oldest.evicted = true;
      }
    }
    this.schedule();
  }

  schedule() {
    if (this.scheduled) return;
    this.scheduled = true;
    queueMicrotask(() => {
      this.scheduled = false;
      this.arrange();
    });
  }

  busy() {
    return this.live.size + this.capturing.size;
  }

  arrange() {
    const visible = this.items.filter((item) => item.visible && item.movie);
    const eligible = visible.filter((item) => !item.evicted);
    const wanted = [...eligible.filter((item) => item.pinned), ...eligible.filter((item) => !item.pinned)].slice(0, LIMIT);
    const playing = new Set(wanted);
    // A movie in view that will not play needs its still: one place is
    // kept for taking it.
    const stillsInView = visible.filter((item) => !playing.has(item) && !item.still && !item.stillFailed);
    const target = new Set(wanted.slice(0, stillsInView.length > 0 ? LIMIT - 1 : LIMIT));
    for (const item of this.live) if (!target.has(item)) this.stop(item);
    for (const item of target) {
      if (this.busy() >= LIMIT) break;
      if (!item.player) this.start(item);
    }
    const needsStill = (item) => item.movie && !item.player && !item.still && !item.stillFailed && !this.capturing.has(item);
    const candidates = [
      ...stillsInView.filter(needsStill),
      ...this.items.filter((item) => item.near && !item.visible && needsStill(item)),
    ];
    for (const item of candidates) {
      if (this.busy() >= LIMIT) break;
      this.takeStill(item);
    }
  }

  start(item) {
    const player = newPlayer();
    if (!player) {
      item.onFailure('The player could not be loaded; the movie can still be downloaded.');
      item.stillFailed = true;
      return;
    }
    player.classList.add('player');
    item.player = player;
    item.since = ++this.clock;
    this.live.add(item);
    item.stage.replaceChildren(player);
    fitPicture(player, item.header.width, item.header.height);
    player.ruffle().load({ data: item.movie }).catch((failure) => {
      if (item.player === player) item.onFailure(`The player could not show the movie: ${failure.message || failure}`);
    });
  }

  stop(item) {
    const { player } = item;
    item.player = null;
    this.live.delete(item);
    removePlayer(player);
    this.show(item);
    this.schedule();
  }

  // What the stage shows when no player runs there: the still, or a box to
  // click until there is one.
  show(item) {
    if (item.player) return;
    if (!item.movie) {
      item.stage.replaceChildren();
      return;
    }
    const { width, height } = item.header;
    let face;
    if (item.still) {
      face = document.createElement('img');
      face.className = 'still';
      face.src = item.still;
      face.alt = 'The movie\'s first frame: click to play';
    } else {
      face = document.createElement('button');
      face.type = 'button';
      face.className = 'idle';
      face.textContent = 'Play';
    }
    face.title = 'Click to play';
    face.addEventListener('click', () => this.play(item));
    item.stage.replaceChildren(face);
    fitPicture(face, width, height);
  }

  async takeStill(item) {
    const { generation, header } = item;
    const stopped = header.plain ? stoppedOnFirstFrame(header.plain, header.tagsAt) : null;
    const player = newPlayer();
    if (!player) {
      item.stillFailed = true;
      return;
    }
    this.capturing.add(item);
    const scale = Math.min(1, STILL_SIDE / Math.max(header.width, header.height, 1));
    player.style.width = `${Math.max(1, Math.round(header.width * scale))}px`;
    player.style.height = `${Math.max(1, Math.round(header.height * scale))}px`;
    this.host.append(player);
    let still = null;
    let patience;
    try {
      still = await Promise.race([
        this.picture(player, stopped || item.movie, header.frameRate),
        new Promise((resolve) => { patience = setTimeout(resolve, STILL_PATIENCE_MS, null); }),
        // The movie went (converted again, or cleared): its player goes now.
        new Promise((resolve) => { item.abandonStill = () => resolve(null); }),
      ]);
    } catch {
      still = null;
    } finally {
      clearTimeout(patience);
      item.abandonStill = null;
      removePlayer(player);
      this.capturing.delete(item);
    }
    if (generation === item.generation && item.movie) {
      if (still) item.still = URL.createObjectURL(still);
      else item.stillFailed = true;
      this.show(item);
    }
    this.schedule();
  }

  // The player's picture once the movie's first frame is on its stage: the
  // movie stops there, so any time after that first frame shows it. A
  // 2D-canvas player, whose picture can be read at any time (and which
  // takes no WebGL context).
  async picture(player, movie, frameRate) {
    const loaded = new Promise((resolve, reject) => {
      player.addEventListener('loadeddata', resolve, { once: true });
      player.addEventListener('error', () => reject(new Error('the movie cannot be played')), { once: true });
    });
    await player.ruffle().load({ data: movie, preferredRenderer: 'canvas', autoplay: 'on', splashScreen: false });
    await loaded;
    // The first frame is run one frame period after the start, and drawn
    // in the browser's next frame.
    const until = performance.now() + 2500 / Math.max(frameRate, 1);
    for (let frames = 0; frames < 3 || performance.now() < until; ++frames) await nextFrame();
    const canvas = player.shadowRoot && player.shadowRoot.querySelector('canvas');
    if (!canvas) return null;
    return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  }
}
