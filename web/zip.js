// A zip archive made in the page, with nothing of the page: each file stored
// as it is (no compression: the files are a few hundred bytes, and stored
// entries need no inflater on the reading side), each with its CRC-32, named
// in UTF-8, dated by the time given so that the same project gives the same bytes.

const table = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

// CRC-32 as zip and PNG take it.
export function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = table[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The MS-DOS time and date of a Date, as zip keeps them: local fields, two seconds apart, from 1980.
function dosTime(date) {
  const year = Math.min(Math.max(date.getFullYear(), 1980), 2107);
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    day: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

// The archive of files [{name, bytes}], in their order. Without ZIP64 a
// stored archive holds at most 65,535 files and 4 GiB: beyond that it is refused.
export function zip(files, date = new Date(2026, 0, 1)) {
  if (files.length > 0xffff) throw new RangeError(`a zip holds at most 65,535 files, not ${files.length}`);
  const { time, day } = dosTime(date);
  const encoder = new TextEncoder();
  const entries = files.map(({ name, bytes }) => ({ name: encoder.encode(name), bytes, crc: crc32(bytes) }));
  const size = entries.reduce((n, e) => n + 30 + e.name.length + e.bytes.length + 46 + e.name.length, 22);
  if (size > 0xffffffff) throw new RangeError("a zip without ZIP64 holds at most 4 GiB");
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (v) => (view.setUint16(at, v, true), (at += 2));
  const u32 = (v) => (view.setUint32(at, v >>> 0, true), (at += 4));
  const put = (b) => (out.set(b, at), (at += b.length));
  // Bit 11: the names are UTF-8. Version 2.0, as stored entries in folders need no more.
  const head = (e) => {
    u16(20), u16(0x0800), u16(0), u16(time), u16(day), u32(e.crc), u32(e.bytes.length), u32(e.bytes.length), u16(e.name.length);
  };
  for (const e of entries) {
    e.offset = at;
    u32(0x04034b50);
    head(e);
    u16(0);
    put(e.name);
    put(e.bytes);
  }
  const central = at;
  for (const e of entries) {
    u32(0x02014b50);
    u16(20);
    head(e);
    u16(0), u16(0), u16(0), u16(0), u32(0), u32(e.offset);
    put(e.name);
  }
  const centralSize = at - central;
  u32(0x06054b50);
  u16(0), u16(0), u16(entries.length), u16(entries.length), u32(centralSize), u32(central), u16(0);
  return out;
}
