// The page: takes GIF files, has the worker convert them, shows each GIF
// beside its movie and offers the movies for download.
import { storeZip } from './zip.js';

const worker = new Worker('worker.js');
const results = document.getElementById('results');
const template = document.getElementById('result-template');
const status = document.getElementById('status');
const bulk = document.getElementById('bulk');
const switches = document.querySelector('.switches');

// One entry per listed file, in the order they were added.
const entries = [];
const pending = new Map();  // conversion id -> entry
let nextId = 1;
let coreReady = false;

function formatSize(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

function formatTime(milliseconds) {
  return milliseconds < 1000 ? `${Math.max(1, Math.round(milliseconds))} ms` : `${(milliseconds / 1000).toFixed(2)} s`;
}

// The command line's naming: the last three characters ("gif" in any case)
// become "swf"; other names get the extension added.
function movieName(name) {
  return /gif$/i.test(name) ? `${name.slice(0, -3)}swf` : `${name}.swf`;
}

function currentOptions() {
  const on = (name) => switches.querySelector(`input[name="${name}"]`).checked;
  return {
    optimizeCanvas: on('optimizeCanvas'),
    borderCorrection: on('borderCorrection'),
    useGifBackground: on('useGifBackground'),
    tagVersion: on('placeObject2') ? 3 : 2,
    trueTiming: on('trueTiming'),
    loop: on('loop'),
  };
}

function updateStatus() {
  if (!coreReady) return;
  const waiting = pending.size;
  const done = entries.filter((entry) => entry.movie).length;
  const failed = entries.filter((entry) => entry.failed).length;
  if (waiting > 0) {
    status.textContent = `Converting… ${waiting} file${waiting === 1 ? '' : 's'} left.`;
  } else if (entries.length > 0) {
    const converted = `${done} of ${entries.length} file${entries.length === 1 ? '' : 's'} converted`;
    status.textContent = failed > 0 ? `${converted}; ${failed} could not be.` : `${converted}.`;
  } else {
    status.textContent = 'Ready.';
  }
  bulk.hidden = entries.length === 0;
  document.getElementById('zip').hidden = done < 2;
}

function showMessage(entry, kind, text) {
  const message = entry.element.querySelector('.message');
  message.hidden = !text;
  message.className = `message ${kind}`;
  message.textContent = text;
}

function releaseMovie(entry) {
  if (entry.movieUrl) URL.revokeObjectURL(entry.movieUrl);
  entry.movie = null;
  entry.movieUrl = null;
  entry.element.querySelector('.stage').replaceChildren();
  entry.element.querySelector('.download').hidden = true;
  entry.element.querySelector('.movie figcaption').textContent = '';
}

function convert(entry) {
  releaseMovie(entry);
  entry.failed = false;
  showMessage(entry, '', '');
  entry.element.classList.add('busy');
  entry.element.querySelector('.movie figcaption').textContent = 'converting…';
  const id = nextId++;
  entry.conversion = id;
  pending.set(id, entry);
  // A copy goes over, so that the file can be converted again later.
  worker.postMessage({ id, gif: entry.bytes.slice().buffer, options: currentOptions() });
  updateStatus();
}

// Reads the SWF header's stage size (in pixels), for the player's box.
function stageSize(movie) {
  const bits = movie[8] >> 3;
  let position = 8 * 8 + 5;
  const field = () => {
    let value = 0;
    for (let i = 0; i < bits; ++i, ++position) value = value * 2 + ((movie[position >> 3] >> (7 - (position & 7))) & 1);
    return value;
  };
  const xMin = field(), xMax = field(), yMin = field(), yMax = field();
  return { width: Math.round((xMax - xMin) / 20), height: Math.round((yMax - yMin) / 20) };
}

function showMovie(entry, reply) {
  entry.movie = new Uint8Array(reply.movie);
  entry.movieUrl = URL.createObjectURL(new Blob([entry.movie], { type: 'application/x-shockwave-flash' }));
  const { width, height } = stageSize(entry.movie);
  const stage = entry.element.querySelector('.stage');
  if (window.RufflePlayer && window.RufflePlayer.newest) {
    const player = window.RufflePlayer.newest().createPlayer();
    player.style.width = `${width}px`;
    player.style.aspectRatio = `${width} / ${height}`;
    stage.replaceChildren(player);
    player.ruffle().load({ data: entry.movie }).catch((failure) => {
      showMessage(entry, 'error', `The player could not show the movie: ${failure.message || failure}`);
    });
  } else {
    stage.textContent = 'The player could not be loaded; the movie can still be downloaded.';
  }
  entry.element.querySelector('.movie figcaption').textContent =
    `SWF · ${formatSize(entry.movie.length)} · ${width} × ${height} · converted in ${formatTime(reply.milliseconds)}`;
  const download = entry.element.querySelector('.download');
  download.href = entry.movieUrl;
  download.download = movieName(entry.name);
  download.textContent = `Download ${movieName(entry.name)}`;
  download.hidden = false;
}

worker.onmessage = (event) => {
  const reply = event.data;
  if (reply.type === 'ready') {
    coreReady = true;
    updateStatus();
    return;
  }
  if (reply.type === 'failed') {
    status.textContent = `The converter could not be started: ${reply.error}`;
    return;
  }
  const entry = pending.get(reply.id);
  pending.delete(reply.id);
  // A reply to a conversion that a newer one (or removal) has replaced.
  if (!entry || entry.conversion !== reply.id || !entries.includes(entry)) {
    updateStatus();
    return;
  }
  entry.element.classList.remove('busy');
  if (reply.ok) {
    showMovie(entry, reply);
    // The command line's wording, so the two read alike.
    if (reply.warning) showMessage(entry, 'warning', `Warning: ${entry.name}: ${reply.warning}`);
  } else {
    entry.failed = true;
    entry.element.querySelector('.movie figcaption').textContent = '';
    showMessage(entry, 'error', `Error: cannot convert ${entry.name}: ${reply.error}`);
  }
  updateStatus();
};

worker.onerror = (event) => {
  status.textContent = `The converter failed: ${event.message || 'unknown error'}`;
};

async function addFiles(fileList) {
  for (const file of fileList) {
    const element = template.content.firstElementChild.cloneNode(true);
    const entry = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()), element };
    element.querySelector('.name').textContent = file.name;
    const image = element.querySelector('.gif img');
    entry.gifUrl = URL.createObjectURL(file);
    image.src = entry.gifUrl;
    image.alt = `${file.name} as a GIF`;
    image.addEventListener('load', () => {
      image.width = image.naturalWidth;
      image.height = image.naturalHeight;
      element.querySelector('.gif figcaption').textContent =
        `GIF · ${formatSize(file.size)} · ${image.naturalWidth} × ${image.naturalHeight}`;
    });
    image.addEventListener('error', () => {
      image.hidden = true;
      element.querySelector('.gif figcaption').textContent = `${formatSize(file.size)} · the browser cannot show it as an image`;
    });
    results.append(element);
    entries.push(entry);
    convert(entry);
  }
}

// Names in the zip: each movie's own, numbered where two would be alike.
function zipEntries() {
  const used = new Set();
  const list = [];
  for (const entry of entries) {
    if (!entry.movie) continue;
    let name = movieName(entry.name);
    for (let n = 2; used.has(name.toLowerCase()); ++n) name = movieName(entry.name).replace(/(\.swf)$/i, ` (${n})$1`);
    used.add(name.toLowerCase());
    list.push({ name, bytes: entry.movie });
  }
  return list;
}

document.getElementById('zip').addEventListener('click', () => {
  let blob;
  try {
    blob = storeZip(zipEntries());
  } catch (failure) {
    status.textContent = `No zip file: ${failure.message}`;
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'movies.zip';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
});

document.getElementById('clear').addEventListener('click', () => {
  for (const entry of entries) {
    releaseMovie(entry);
    URL.revokeObjectURL(entry.gifUrl);
    entry.element.remove();
  }
  entries.length = 0;
  updateStatus();
});

switches.addEventListener('change', () => {
  for (const entry of entries) convert(entry);
});

const pick = document.getElementById('pick');
pick.addEventListener('change', () => {
  addFiles([...pick.files]);
  pick.value = '';
});

const drop = document.getElementById('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  addFiles([...event.dataTransfer.files]);
});
// A file dropped beside the target would otherwise replace the page.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());
