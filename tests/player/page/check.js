// The page's half of the harness: loads a movie into Ruffle, steps it one
// frame at a time, and compares the drawn stage with the picture the
// expected layers give for that frame.
(() => {
  const FOREVER = 0xffffffff;

  function parseModel(buffer) {
    const view = new DataView(buffer);
    let at = 0;
    const u32 = () => { const v = view.getUint32(at, true); at += 4; return v; };
    const i32 = () => { const v = view.getInt32(at, true); at += 4; return v; };
    if (String.fromCharCode(...new Uint8Array(buffer, 0, 4)) !== 'MVXM') throw new Error('not a model file');
    at = 4;
    if (u32() !== 2) throw new Error('unknown model version');
    const model = {
      width: u32(), height: u32(), background: u32(), frameRate: u32() / 256, frameCount: u32(), stops: u32() === 1, layers: [],
    };
    const count = u32();
    for (let i = 0; i < count; ++i) {
      const layer = { x: i32(), y: i32(), width: u32(), height: u32(), first: u32(), end: u32() };
      const bytes = layer.width * layer.height * 4;
      layer.pixels = new Uint32Array(buffer.slice(at, at + bytes));
      at += bytes;
      model.layers.push(layer);
    }
    if (at !== buffer.byteLength) throw new Error('model file has trailing bytes');
    return model;
  }

  // Frame pictures, RGBA in Uint32 words (little-endian: alpha is the top
  // byte). Layers that stay to the end are kept composed in `base`, so a
  // long movie costs one copy per frame and the layers on top.
  class Composer {
    constructor(model) {
      this.model = model;
      const [r, g, b] = [model.background >>> 16 & 255, model.background >>> 8 & 255, model.background & 255];
      this.backgroundWord = (0xff000000 | (b << 16) | (g << 8) | r) >>> 0;
      this.base = null;
      this.baseLayers = [];
    }

    draw(target, layer) {
      const { width: w, height: h } = this.model;
      for (let y = 0; y < layer.height; ++y) {
        const sy = layer.y + y;
        if (sy < 0 || sy >= h) continue;
        for (let x = 0; x < layer.width; ++x) {
          const sx = layer.x + x;
          if (sx < 0 || sx >= w) continue;
          const word = layer.pixels[y * layer.width + x];
          if (word >>> 24 === 255) target[sy * w + sx] = word;
        }
      }
    }

    frame(n) {
      const visible = this.model.layers.filter((l) => l.first <= n && n < l.end);
      let lasting = 0;
      while (lasting < visible.length && visible[lasting].end === FOREVER) ++lasting;
      const kept = this.baseLayers;
      if (!this.base || kept.length > lasting || kept.some((l, i) => visible[i] !== l)) {
        this.base = new Uint32Array(this.model.width * this.model.height).fill(this.backgroundWord);
        this.baseLayers = [];
      }
      for (let i = this.baseLayers.length; i < lasting; ++i) {
        this.draw(this.base, visible[i]);
        this.baseLayers.push(visible[i]);
      }
      const picture = this.base.slice();
      for (let i = lasting; i < visible.length; ++i) this.draw(picture, visible[i]);
      return picture;
    }
  }

  const state = {};

  function hex(word) {
    const b = [word & 255, word >>> 8 & 255, word >>> 16 & 255, word >>> 24 & 255];
    return b.join(',');
  }

  function base64(words) {
    const bytes = new Uint8Array(words.buffer, words.byteOffset, words.byteLength);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  window.movitra = {
    // Loads the model and the movie; resolves when Ruffle has the whole
    // movie, with what it read from the header.
    async open(movieUrl, modelUrl, config) {
      state.model = parseModel(await (await fetch(modelUrl)).arrayBuffer());
      state.composer = new Composer(state.model);
      const player = window.RufflePlayer.newest().createPlayer();
      player.style.cssText = `display: block; width: ${state.model.width}px; height: ${state.model.height}px`;
      document.getElementById('stage').appendChild(player);
      state.player = player;
      const loaded = new Promise((resolve, reject) => {
        player.addEventListener('loadeddata', resolve);
        player.addEventListener('error', () => reject(new Error('Ruffle could not load the movie')));
      });
      await player.ruffle().load({ url: movieUrl, ...config });
      // A movie that cannot be fetched raises no event at all.
      let timer;
      const stalled = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error('Ruffle did not finish loading the movie in 60 s')), 60000);
      });
      await Promise.race([loaded, stalled]).finally(() => clearTimeout(timer));
      const m = player.ruffle().metadata;
      const gl = window.movitraContexts.find((c) => c.canvas.isConnected);
      const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
      return {
        metadata: { width: m.width, height: m.height, frameRate: m.frameRate, numFrames: m.numFrames, swfVersion: m.swfVersion },
        devicePixelRatio: window.devicePixelRatio,
        gl: info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl ? 'unknown' : 'none',
        model: {
          width: state.model.width, height: state.model.height, frameRate: state.model.frameRate,
          frameCount: state.model.frameCount, stops: state.model.stops,
        },
      };
    },

    // Step k hands Ruffle's callbacks the time (k + 0.5) frame periods.
    // Ruffle adds the time since its previous callback to a frame
    // accumulator and runs a frame for every whole period in it. Step 0
    // only sets its clock; every later step is one period on, so the
    // accumulator crosses exactly one frame boundary per step and after
    // step k the stage shows movie frame k (from 1); a slip would show in
    // every case whose consecutive frames differ. The half period
    // keeps the timestamps themselves clear of whole periods, so a player
    // that counted frames from time 0 would step alike.
    step(k) {
      return window.movitraDrain((k + 0.5) * (1000 / state.model.frameRate));
    },

    // Two frames of the browser's own loop: Ruffle draws inside the callback
    // that step() called, but work that follows from it belongs to the
    // browser's frame (layout and the ResizeObserver that sizes Ruffle's
    // canvas, the compositor taking the drawing buffer). After one whole
    // real frame has passed since the step, and a second has begun, all of
    // it is done and the buffer holds what the page shows.
    settle() {
      return new Promise((resolve) => window.movitraRealFrame(() => window.movitraRealFrame(() => resolve())));
    },

    // Compares the drawn stage with expected frame n (from 0). Keeps the
    // first mismatching pair for dump().
    compare(n) {
      const { width: w, height: h } = state.model;
      const gl = window.movitraContexts.find((c) => c.canvas.isConnected);
      if (!gl) return { ok: false, reason: 'no WebGL canvas on the page' };
      if (gl.drawingBufferWidth !== w || gl.drawingBufferHeight !== h) {
        return { ok: false, reason: `canvas is ${gl.drawingBufferWidth}x${gl.drawingBufferHeight}, stage ${w}x${h}` };
      }
      const bottomUp = new Uint32Array(w * h);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(bottomUp.buffer));
      const expected = state.composer.frame(n);
      let count = 0;
      let first = null;
      for (let y = 0; y < h; ++y) {
        const row = (h - 1 - y) * w;
        for (let x = 0; x < w; ++x) {
          const a = bottomUp[row + x];
          const e = expected[y * w + x];
          if (a !== e) {
            if (!first) first = { x, y, expected: hex(e), actual: hex(a) };
            ++count;
          }
        }
      }
      if (count && !state.mismatch) {
        const actual = new Uint32Array(w * h);
        for (let y = 0; y < h; ++y) actual.set(bottomUp.subarray((h - 1 - y) * w, (h - y) * w), y * w);
        state.mismatch = { frame: n, actual, expected };
      }
      return { ok: count === 0, count, first };
    },

    dump() {
      const m = state.mismatch;
      if (!m) return null;
      return { frame: m.frame, width: state.model.width, height: state.model.height, actual: base64(m.actual), expected: base64(m.expected) };
    },
  };
})();
