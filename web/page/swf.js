// What the page reads from SWF files: the stage size and frame rate from
// the header, and a copy of a movie that stops on its first frame (to take
// that frame's picture from a player).

// The header of an uncompressed movie (or of a compressed one's first
// bytes unpacked): stage in pixels, frames a second, where the tags start.
function readHeader(movie) {
  if (movie.length < 9) return null;
  const bits = movie[8] >> 3;
  const rectEnd = 8 + Math.ceil((5 + 4 * bits) / 8);
  if (movie.length < rectEnd + 4) return null;
  let position = 8 * 8 + 5;
  const field = () => {
    let value = 0;
    for (let i = 0; i < bits; ++i, ++position) value = value * 2 + ((movie[position >> 3] >> (7 - (position & 7))) & 1);
    return value;
  };
  const xMin = field(), xMax = field(), yMin = field(), yMax = field();
  return {
    width: Math.round((xMax - xMin) / 20),
    height: Math.round((yMax - yMin) / 20),
    frameRate: (movie[rectEnd] / 256) + movie[rectEnd + 1],
    tagsAt: rectEnd + 4,
  };
}

async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// { kind: 'plain' | 'deflated' | 'lzma' | null, ... }: what a file holds,
// and for the first two the movie as an uncompressed one (for the header).
export async function openMovie(bytes) {
  const signature = String.fromCharCode(...bytes.subarray(0, 3));
  const plainMovie = (kind, plain) => {
    const header = readHeader(plain);
    return header ? { kind, plain, ...header } : { kind: null };
  };
  if (signature === 'FWS') return plainMovie('plain', bytes);
  if (signature === 'CWS' && bytes.length > 8) {
    try {
      const body = await inflate(bytes.subarray(8));
      const plain = new Uint8Array(8 + body.length);
      plain.set(bytes.subarray(0, 8));
      plain[0] = 0x46;  // 'F'
      plain.set(body, 8);
      return plainMovie('deflated', plain);
    } catch {
      return { kind: null };
    }
  }
  // LZMA bodies cannot be unpacked here; the player copes, at a stage size
  // of its own.
  if (signature === 'ZWS') return { kind: 'lzma', plain: null, width: 550, height: 400, frameRate: 12 };
  return { kind: null };
}

// The movie with a Stop action in its first frame, so that a player shows
// that frame however long it runs; null where the tags do not parse.
export function stoppedOnFirstFrame(plain, tagsAt) {
  const stop = [0x02, 0x03, 0x07, 0x00];  // DoAction of two bytes: Stop, end of actions
  for (let at = tagsAt; at + 2 <= plain.length;) {
    const codeAndLength = plain[at] | (plain[at + 1] << 8);
    const code = codeAndLength >> 6;
    let length = codeAndLength & 0x3f;
    let header = 2;
    if (length === 0x3f) {
      if (at + 6 > plain.length) return null;
      length = (plain[at + 2] | (plain[at + 3] << 8) | (plain[at + 4] << 16) | (plain[at + 5] << 24)) >>> 0;
      header = 6;
    }
    if (code === 0) return null;
    if (code === 1) {
      const copy = new Uint8Array(plain.length + stop.length);
      copy.set(plain.subarray(0, at));
      copy.set(stop, at);
      copy.set(plain.subarray(at), at + stop.length);
      new DataView(copy.buffer).setUint32(4, copy.length, true);
      return copy;
    }
    at += header + length;
  }
  return null;
}
