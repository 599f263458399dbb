// The page: takes GIF files, has a pool of workers convert them, shows each
// GIF beside its movie and offers the movies for download, one by one or in
// a zip; an SWF file is shown as it is.
import { optionSwitches } from './movitra/options.js';
import { Playback } from './players.js';
import { WorkerPool } from './pool.js';
import { storeZip } from './zip.js';

const results = document.getElementById('results');
const template = document.getElementById('result-template');
const status = document.getElementById('status');
const bulk = document.getElementById('bulk');
const switches = document.querySelector('.switches');
const playback = new Playback(document.getElementById('still-host'));

// The switches by the package's option names; /T and /L on unless the
// visitor chose otherwise before.
const SWITCHES_KEY = 'movitra.switches';
const DEFAULT_SWITCHES = { trim: false, border: false, background: false, timing: true, loop: true, placeObject2: false };

// One entry per listed file, in the order they were added.
const entries = [];
let nextConversion = 1;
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

function switchBox(name) {
  return switches.querySelector(`input[name="${name}"]`);
}

// Each box shows its switch's name as the library has it.
function nameSwitches() {
  for (const [name, switchName] of Object.entries(optionSwitches)) switchBox(name).nextElementSibling.textContent = switchName;
}

function loadSwitches() {
  let saved = {};
  try {
    saved = JSON.parse(localStorage.getItem(SWITCHES_KEY) || '{}') || {};
  } catch {
    // No storage here (or something else in it): the defaults.
  }
  for (const [name, value] of Object.entries(DEFAULT_SWITCHES)) {
    switchBox(name).checked = typeof saved[name] === 'boolean' ? saved[name] : value;
  }
}

function saveSwitches() {
  try {
    localStorage.setItem(SWITCHES_KEY, JSON.stringify(currentOptions()));
  } catch {
    // Remembering is a convenience.
  }
}

function currentOptions() {
  return Object.fromEntries(Object.keys(DEFAULT_SWITCHES).map((name) => [name, switchBox(name).checked]));
}

const conversions = () => entries.filter((entry) => entry.kind === 'gif');

function updateStatus() {
  if (!coreReady) return;
  const files = conversions();
  const waiting = files.filter((entry) => entry.pending).length;
  const done = files.filter((entry) => entry.movie).length;
  const failed = files.filter((entry) => entry.failed).length;
  if (waiting > 0) {
    status.textContent = `Converting… ${waiting} file${waiting === 1 ? '' : 's'} left.`;
  } else if (files.length > 0) {
    const converted = `${done} of ${files.length} file${files.length === 1 ? '' : 's'} converted`;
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
  playback.setMovie(entry.shown, null);
  entry.element.querySelector('.download').hidden = true;
  entry.element.querySelector('.embed').hidden = true;
  entry.element.querySelector('.movie figcaption').textContent = '';
}

const pool = new WorkerPool({
  url: 'worker.js',
  onReady: () => {
    coreReady = true;
    updateStatus();
  },
  onBroken: (message) => {
    status.textContent = `The converter could not be started: ${message}`;
  },
});

function convert(entry) {
  releaseMovie(entry);
  entry.failed = false;
  entry.pending = true;
  showMessage(entry, '', '');
  entry.element.classList.add('busy');
  entry.element.querySelector('.movie figcaption').textContent = 'converting…';
  const conversion = nextConversion++;
  entry.conversion = conversion;
  pool.submit({
    entry,
    gif: entry.bytes.buffer,
    options: currentOptions(),
    done: (reply) => finished(entry, conversion, reply),
  });
  updateStatus();
}

// The HTML that plays a movie on a page of one's own, with Ruffle's files
// hosted beside it.
function embedHtml(name, width, height) {
  const attribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
  return `<script src="ruffle/ruffle.js"></script>\n<embed src="${attribute(encodeURIComponent(name))}" width="${width}" height="${height}">`;
}

function showEmbed(entry, name, width, height) {
  const embed = entry.element.querySelector('.embed');
  embed.querySelector('code').textContent = embedHtml(name, width, height);
  embed.querySelector('.embed-note').textContent =
    `Put ${name} beside the page, and Ruffle's files beside it too: ruffle.js with the files that come with it, in a folder named ruffle.`;
  embed.hidden = false;
}

// facts: the converter's (stage, frames, rate); a dropped movie's stage is
// read from its header.
async function showMovie(entry, movie, caption, facts = null) {
  entry.movie = movie;
  const header = await playback.setMovie(entry.shown, movie);
  if (entry.movie !== movie) return;
  if (!facts && (!header || !header.kind)) {
    showMessage(entry, 'error', `Error: cannot open ${entry.name}: not an SWF file`);
    entry.movie = null;
    return;
  }
  const { width, height } = facts ?? header;
  const frames = facts ? ` · ${facts.frames} ${facts.frames === 1 ? 'frame' : 'frames'} at ${+facts.rate.toFixed(2)} fps` : '';
  entry.element.querySelector('.movie figcaption').textContent =
    `SWF · ${formatSize(movie.length)} · ${width} × ${height}${frames}${caption}`;
  const name = entry.kind === 'gif' ? movieName(entry.name) : entry.name;
  showEmbed(entry, name, width, height);
  if (entry.kind !== 'gif') return;
  entry.movieUrl = URL.createObjectURL(new Blob([movie], { type: 'application/x-shockwave-flash' }));
  const download = entry.element.querySelector('.download');
  download.href = entry.movieUrl;
  download.download = name;
  download.textContent = `Download ${name}`;
  download.hidden = false;
}

function finished(entry, conversion, reply) {
  // A reply to a conversion that a newer one (or removal) has replaced.
  if (entry.conversion !== conversion || !entries.includes(entry)) return;
  entry.pending = false;
  entry.element.classList.remove('busy');
  if (reply.ok) {
    showMovie(entry, new Uint8Array(reply.movie), ` · converted in ${formatTime(reply.milliseconds)}`, reply.facts);
    // The command line's wording, so the two read alike.
    if (reply.warning) showMessage(entry, 'warning', `Warning: ${entry.name}: ${reply.warning}`);
  } else {
    entry.failed = true;
    entry.element.querySelector('.movie figcaption').textContent = '';
    showMessage(entry, 'error', `Error: cannot convert ${entry.name}: ${reply.error}`);
  }
  updateStatus();
}

function newRow(file, kind) {
  const element = template.content.firstElementChild.cloneNode(true);
  const entry = { kind, name: file.name, element, bytes: null, movie: null };
  // What the player side knows of it.
  entry.shown = { stage: element.querySelector('.stage'), onFailure: (text) => showMessage(entry, 'error', text) };
  element.querySelector('.name').textContent = file.name;
  return entry;
}

function showGif(entry, file) {
  const { element } = entry;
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
}

async function addFiles(fileList) {
  // All read first, so that the rows come in the order of the files.
  const contents = await Promise.all(fileList.map((file) => file.arrayBuffer().then((buffer) => new Uint8Array(buffer), (failure) => failure)));
  for (const [index, file] of fileList.entries()) {
    const kind = /\.swf$/i.test(file.name) ? 'preview' : 'gif';
    const entry = newRow(file, kind);
    const bytes = contents[index];
    results.append(entry.element);
    entries.push(entry);
    playback.add(entry.shown);
    if (bytes instanceof Error) {
      entry.failed = kind === 'gif';
      showMessage(entry, 'error', `Error: cannot ${kind === 'gif' ? 'convert' : 'open'} ${entry.name}: ${bytes.message}`);
    } else if (kind === 'gif') {
      entry.bytes = bytes;
      showGif(entry, file);
      convert(entry);
    } else {
      // A movie to look at: not converted, counted or zipped.
      entry.element.classList.add('preview');
      entry.element.querySelector('.gif').hidden = true;
      showMovie(entry, bytes, ' · preview');
    }
  }
  updateStatus();
}

// Names in the zip: each movie's own, numbered where two would be alike.
function zipEntries() {
  const used = new Set();
  const list = [];
  for (const entry of conversions()) {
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
  pool.drop(() => true);
  for (const entry of entries) {
    if (entry.movieUrl) URL.revokeObjectURL(entry.movieUrl);
    if (entry.gifUrl) URL.revokeObjectURL(entry.gifUrl);
    playback.remove(entry.shown);
    entry.element.remove();
  }
  entries.length = 0;
  updateStatus();
});

results.addEventListener('click', (event) => {
  const copy = event.target.closest('.embed .copy');
  if (!copy) return;
  const code = copy.closest('.embed').querySelector('code').textContent;
  navigator.clipboard.writeText(code).then(() => {
    copy.textContent = 'Copied';
    setTimeout(() => { copy.textContent = 'Copy'; }, 1500);
  }, () => {});
});

nameSwitches();
loadSwitches();
switches.addEventListener('change', () => {
  saveSwitches();
  // Files waiting go again in list order, with the new switches.
  pool.drop(() => true);
  for (const entry of conversions()) convert(entry);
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
