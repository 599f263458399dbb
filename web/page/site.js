// What goes to the web with the movies: the HTML that plays one on a page
// of one's own, and the folder to host that holds movies, Ruffle's files
// and a page that plays them.

// Where the browser lets no sound start before the visitor has used the
// page (most do), Ruffle waits for a click on its play button; with this
// configuration it plays at once, without the notice about sound (the
// movies have none).
const CONFIGURATION = [
  '<script>',
  '  window.RufflePlayer = window.RufflePlayer || {};',
  '  window.RufflePlayer.config = { autoplay: "on", unmuteOverlay: "hidden" };',
  '</script>',
  '<script src="ruffle/ruffle.js"></script>',
].join('\n');

const attribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
const text = (words) => words.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function embedLine({ name, width, height }) {
  return `<embed src="${attribute(encodeURIComponent(name))}" width="${width}" height="${height}">`;
}

// movie: { name, width, height }.
export function embedHtml(movie) {
  return `${CONFIGURATION}\n${embedLine(movie)}`;
}

// ruffle: the list build-web writes (ruffle-files.json).
function indexHtml(title, movies, ruffle) {
  const licences = ruffle.files.filter((file) => /^LICEN[CS]E/i.test(file.name))
    .map((file) => `<a href="ruffle/${attribute(encodeURIComponent(file.name))}">${text(file.name)}</a>`);
  return [
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>${text(title)}</title>`,
    CONFIGURATION,
    '<style>',
    '  body { font-family: system-ui, sans-serif; margin: 1rem; }',
    '  figure { margin: 0 0 1.5rem; }',
    '  footer { font-size: 0.85rem; }',
    '</style>',
    '</head>',
    '<body>',
    ...movies.map((movie) => `<figure>\n${embedLine(movie)}\n<figcaption>${text(movie.name)}</figcaption>\n</figure>`),
    `<footer>Played by Ruffle ${text(ruffle.version)}, licensed ${text(ruffle.license.replace(/^\((.*)\)$/, '$1'))}: ${licences.join(', ')}.</footer>`,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

// The zip entries of a folder to host, named folder/: index.html, the
// movies ({ name, bytes, width, height }, names unique) and ruffle/ with
// Ruffle's files, their licences among them. Those come as { name, size,
// crc, source } (the page's address of the file, to be fetched as a Blob
// for storeZip).
export function siteEntries(folder, title, movies, ruffle) {
  return [
    { name: `${folder}/index.html`, bytes: new TextEncoder().encode(indexHtml(title, movies, ruffle)) },
    ...movies.map((movie) => ({ name: `${folder}/${movie.name}`, bytes: movie.bytes })),
    ...ruffle.files.map((file) => ({
      name: `${folder}/ruffle/${file.name}`, size: file.bytes, crc: file.crc32, source: `ruffle/${encodeURIComponent(file.name)}`,
    })),
  ];
}
