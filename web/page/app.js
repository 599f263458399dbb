// The page: takes GIF files, has a pool of workers convert them, shows each
// GIF beside its movie and offers the movies for download, one by one or in
// a zip, and as folders to host with the player; an SWF file is shown as it
// is.
import { optionSwitches } from './movitra/options.js';
import { fitPicture, forgetColumns, Playback } from './players.js';
import { WorkerPool } from './pool.js';
import { embedHtml, siteEntries } from './site.js';
import { storeZip, zipSize } from './zip.js';

const results = document.getElementById('results');
const template = document.getElementById('result-template');
const status = document.getElementById('status');
const bulk = document.getElementById('bulk');
const switches = document.querySelector('.switches');
const playback = new Playback(document.getElementById('still-host'));

// The switches by the package's option names; /T and /L on unless the
// visitor chose otherwise before.
const SWITCHES_KEY = 'movitra.switches';
const DEFAULT_SWITCHES = {
  trim: false, border: false, background: false, timing: true, loop: true, placeObject2: false, smallest: false,
};

// One entry per listed file, in the order they were added.
const entries = [];
let nextConversion = 1;
let coreReady = false;
// Ruffle's files as this page serves them, listed by build-web with their
// sizes and CRCs, for the folders to host; null until known (or when there
// is no list: then no such folder is offered).
let ruffleFiles = null;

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
  const site = document.getElementById('site');
  site.hidden = done < 2 || !ruffleFiles;
  if (!site.hidden) site.textContent = `Download all for the web (${formatSize(zipSize(allForTheWeb()))})`;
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
  entry.stageSize = null;
  playback.setMovie(entry.shown, null);
  entry.element.querySelector('.download').hidden = true;
  entry.element.querySelector('.site').hidden = true;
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

function showEmbed(entry, name, width, height) {
  const embed = entry.element.querySelector('.embed');
  embed.querySelector('code').textContent = embedHtml({ name, width, height });
  embed.querySelector('.embed-note').textContent = entry.kind === 'gif'
    ? `Put ${name} beside the page, and Ruffle's files in a folder named ruffle beside it: "Download for the web" gives both, `
      + 'with a page that plays the movie. For more movies on one page, repeat the embed line alone.'
    : `Put ${name} beside the page, and Ruffle's files in a folder named ruffle beside it (any "Download for the web" holds them).`;
  embed.hidden = false;
}

// The folder to host for one movie, and for all.
const siteName = (movie) => `${movie.replace(/\.swf$/i, '')}-web`;

function oneForTheWeb(entry) {
  const name = movieName(entry.name);
  return siteEntries(siteName(name), name, [{ name, bytes: entry.movie, ...entry.stageSize }], ruffleFiles);
}

function allForTheWeb() {
  return siteEntries('movies-web', 'Movies', zipEntries(), ruffleFiles);
}

function showSiteButton(entry) {
  const button = entry.element.querySelector('.site');
  button.hidden = !(entry.kind === 'gif' && entry.movie && entry.stageSize && ruffleFiles);
  if (!button.hidden) button.textContent = `Download for the web (${formatSize(zipSize(oneForTheWeb(entry)))})`;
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
  entry.stageSize = { width, height };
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
  showSiteButton(entry);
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

// What a dropped file is by its first bytes, as the converter tells a GIF
// ("GIF" and anything after it) and as browsers tell the other pictures
// they show.
function pictureKind(bytes) {
  const startsWith = (signature, at = 0) => [...signature].every((c, i) => bytes[at + i] === c.charCodeAt(0));
  if (startsWith('GIF')) return 'GIF';
  if (startsWith('\x89PNG\r\n\x1a\n')) return 'PNG';
  if (startsWith('\xff\xd8\xff')) return 'JPEG';
  if (startsWith('RIFF') && startsWith('WEBP', 8)) return 'WebP';
  return 'not a GIF';
}

// A browser holds a GIF it shows at 4 bytes a pixel of its screen, however
// little of it the file fills: a damaged file that declares thousands of
// pixels a side is not shown.
const MOST_PIXELS_SHOWN = 2 ** 24;

function showPicture(entry, file) {
  const { element } = entry;
  const image = element.querySelector('.gif img');
  const kind = pictureKind(entry.bytes);
  const caption = element.querySelector('.gif figcaption');
  const [width, height] = [6, 8].map((at) => entry.bytes[at] | (entry.bytes[at + 1] << 8));
  if (kind === 'GIF' && entry.bytes.length >= 10 && width * height > MOST_PIXELS_SHOWN) {
    image.hidden = true;
    caption.textContent = `${kind} · ${formatSize(file.size)} · ${width} × ${height}, too large a screen to show here`;
    return;
  }
  entry.gifUrl = URL.createObjectURL(file);
  image.src = entry.gifUrl;
  image.alt = kind === 'GIF' ? `${file.name} as a GIF` : file.name;
  image.addEventListener('load', () => {
    fitPicture(image, image.naturalWidth, image.naturalHeight);
    caption.textContent = `${kind} · ${formatSize(file.size)} · ${image.naturalWidth} × ${image.naturalHeight}`;
  });
  image.addEventListener('error', () => {
    image.hidden = true;
    caption.textContent = `${kind} · ${formatSize(file.size)} · the browser cannot show it as an image`;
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
      showPicture(entry, file);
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
    list.push({ name, bytes: entry.movie, ...entry.stageSize });
  }
  return list;
}

function save(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

document.getElementById('zip').addEventListener('click', () => {
  try {
    save(storeZip(zipEntries()), 'movies.zip');
  } catch (failure) {
    status.textContent = `No zip file: ${failure.message}`;
  }
});

// Ruffle's files are fetched again (the browser has them at hand) as Blobs,
// which the zip takes as they are.
async function saveSite(button, files) {
  const zipName = `${files[0].name.split('/')[0]}.zip`;
  button.disabled = true;
  try {
    const filled = await Promise.all(files.map(async (file) => {
      if (!file.source) return file;
      const response = await fetch(file.source);
      if (!response.ok) throw new Error(`${file.source}: ${response.status} ${response.statusText}`);
      const blob = await response.blob();
      if (blob.size !== file.size) throw new Error(`${file.source} is not the file this page was built with; reload the page`);
      return { ...file, blob };
    }));
    save(storeZip(filled), zipName);
  } catch (failure) {
    status.textContent = `No ${zipName}: ${failure.message}`;
  } finally {
    button.disabled = false;
  }
}

document.getElementById('site').addEventListener('click', (event) => saveSite(event.currentTarget, allForTheWeb()));

fetch('ruffle-files.json').then((response) => (response.ok ? response.json() : null)).then((list) => {
  ruffleFiles = list;
  for (const entry of entries) showSiteButton(entry);
  updateStatus();
}, () => {});

// What the rows held goes with them: the workers (whose cores only give
// their memory back when they end), the players and stills, the object
// URLs, the files and movies.
document.getElementById('clear').addEventListener('click', () => {
  pool.endAll();
  playback.clear();
  for (const entry of entries) {
    if (entry.movieUrl) URL.revokeObjectURL(entry.movieUrl);
    if (entry.gifUrl) URL.revokeObjectURL(entry.gifUrl);
    entry.element.querySelector('.gif img').removeAttribute('src');
    entry.bytes = null;
    entry.movie = null;
  }
  entries.length = 0;
  results.replaceChildren();
  forgetColumns();
  updateStatus();
});

results.addEventListener('click', (event) => {
  const site = event.target.closest('.site');
  if (site) {
    const entry = entries.find((candidate) => candidate.element.contains(site));
    if (entry && entry.movie) saveSite(site, oneForTheWeb(entry));
    return;
  }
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
