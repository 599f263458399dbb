// A zip archive of files stored as they are (no compression: the movies'
// bitmaps are deflated already, Ruffle's files are for serving as they
// are), with UTF-8 names.

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes) {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// DOS date and time fields of a Date (local time, two-second steps).
function dosDateTime(date) {
  const year = Math.max(1980, date.getFullYear());
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

const LOCAL_HEADER = 30;
const CENTRAL_RECORD = 46;
const END_RECORD = 22;
const TOO_LARGE = 'the files together are too large for one zip file';

// The length of the archive storeZip makes of these entries.
export function zipSize(entries) {
  const encoder = new TextEncoder();
  let total = END_RECORD;
  for (const entry of entries) {
    total += LOCAL_HEADER + CENTRAL_RECORD + 2 * encoder.encode(entry.name).length + (entry.bytes ? entry.bytes.length : entry.size);
  }
  return total;
}

// entries: [{ name, bytes: Uint8Array }] or [{ name, blob, size, crc }]
// (a file the page has as a Blob, its CRC-32 known beforehand, so that it
// need not be read here); names must be unique. Without the 64-bit
// extensions an archive ends at 4 GiB and 65535 entries.
export function storeZip(entries, date = new Date()) {
  const encoder = new TextEncoder();
  const { time, date: day } = dosDateTime(date);
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const crc = entry.bytes ? crc32(entry.bytes) : entry.crc;
    const size = entry.bytes ? entry.bytes.length : entry.size;
    const local = new DataView(new ArrayBuffer(LOCAL_HEADER));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 10, true);       // version needed: stored entries
    local.setUint16(6, 0x0800, true);   // names in UTF-8
    local.setUint16(8, 0, true);        // stored
    local.setUint16(10, time, true);
    local.setUint16(12, day, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, size, true);
    local.setUint32(22, size, true);
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);
    parts.push(local, name, entry.bytes ?? entry.blob);

    const record = new DataView(new ArrayBuffer(CENTRAL_RECORD));
    record.setUint32(0, 0x02014b50, true);
    record.setUint16(4, 0x0314, true);  // made by: version 2.0, Unix
    record.setUint16(6, 10, true);
    record.setUint16(8, 0x0800, true);
    record.setUint16(10, 0, true);
    record.setUint16(12, time, true);
    record.setUint16(14, day, true);
    record.setUint32(16, crc, true);
    record.setUint32(20, size, true);
    record.setUint32(24, size, true);
    record.setUint16(28, name.length, true);
    record.setUint32(38, (0o100644 << 16) >>> 0, true);  // a regular file, rw-r--r--
    record.setUint32(42, offset, true);
    central.push(record, name);

    offset += LOCAL_HEADER + name.length + size;
    if (offset > 0xffffffff) throw new RangeError(TOO_LARGE);
  }
  let centralSize = 0;
  for (const part of central) centralSize += part.byteLength;
  if (entries.length > 0xffff || offset + centralSize > 0xffffffff) throw new RangeError(TOO_LARGE);
  const end = new DataView(new ArrayBuffer(END_RECORD));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: 'application/zip' });
}
