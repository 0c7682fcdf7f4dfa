// A picture file decoded to its RGBA pixels, as the file gives them: straight
// alpha and no colour-space conversion, so that all that makes them one bit is
// the core's. It owns decodePicture, PictureError and the size limits.

// Firefox decodes no picture taller.
const PICTURE_MAX_ROWS = 65535;
// The pixels go to the core whole, 4 bytes each: 512 MiB at most, as much as
// Chromium and Firefox ESR decode in reasonable time (16,384 x 8,192: 5 to 7 s in each).
const PICTURE_MAX_PIXELS = 2 ** 27;
// A picture is read in tiles of this size: within every browser's canvas.
const DECODE_TILE = 4096;

class PictureError extends Error {
  // kind: "unreadable", "too-tall" or "too-large"; width and height where known.
  constructor(kind, message, width = 0, height = 0) {
    super(message);
    this.kind = kind;
    this.width = width;
    this.height = height;
  }
}

// The width and height a PNG, GIF, BMP, JPEG or WebP file gives in its first
// bytes, or null where they do not say.
function pictureSize(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const n = bytes.length;
  if (n >= 24 && view.getUint32(0) === 0x89504e47) return { width: view.getUint32(16), height: view.getUint32(20) };
  if (n >= 10 && view.getUint32(0) === 0x47494638) return { width: view.getUint16(6, true), height: view.getUint16(8, true) };
  if (n >= 26 && view.getUint16(0) === 0x424d) {
    if (view.getUint32(14, true) === 12) return { width: view.getUint16(18, true), height: view.getUint16(20, true) };
    return { width: Math.abs(view.getInt32(18, true)), height: Math.abs(view.getInt32(22, true)) };
  }
  if (n >= 4 && view.getUint16(0) === 0xffd8) {
    // The first start-of-frame marker: C0 to CF but C4 (Huffman tables), C8 and CC.
    for (let at = 2; at + 9 <= n && bytes[at] === 0xff; at += 2 + view.getUint16(at + 2)) {
      const m = bytes[at + 1];
      if (m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc)
        return { width: view.getUint16(at + 7), height: view.getUint16(at + 5) };
    }
    return null;
  }
  if (n >= 31 && view.getUint32(0) === 0x52494646 && view.getUint32(8) === 0x57454250) {
    const chunk = view.getUint32(12);
    if (chunk === 0x56503858) return { width: 1 + (view.getUint32(24, true) & 0xffffff), height: 1 + (view.getUint32(27, true) & 0xffffff) };
    if (chunk === 0x5650384c) {
      const v = view.getUint32(21, true);
      return { width: 1 + (v & 0x3fff), height: 1 + ((v >>> 14) & 0x3fff) };
    }
    if (chunk === 0x56503820) return { width: view.getUint16(26, true) & 0x3fff, height: view.getUint16(28, true) & 0x3fff };
  }
  return null;
}

const pictureCount = (n) => n.toLocaleString("en");

// A PNG that may hold semi-transparent pixels (an alpha channel, or a palette
// with an alpha between 0 and 255) is decoded here: browsers keep a canvas's
// pixels premultiplied, which Firefox does not undo exactly. Returns
// {width, height, rgba}, or null for a PNG without such alpha (which every
// browser decodes exactly) or one this does not take (damaged, say), which
// the browser then decodes. Chunks of colour space and gamma are not applied,
// as the browser is asked to apply none either.
async function decodePngAlpha(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 33 || view.getUint32(0) !== 0x89504e47 || view.getUint32(4) !== 0x0d0a1a0a) return null;
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (part) => {
    let c = 0xffffffff;
    for (let i = 0; i < part.length; ++i) c = table[(c ^ part[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunks = {};
  const data = [];
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = view.getUint32(at), type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    // A chunk cut short or damaged: the browser's decoding says what it makes of the file.
    if (at + 12 + length > bytes.length || crc(bytes.subarray(at + 4, at + 8 + length)) !== view.getUint32(at + 8 + length)) return null;
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IDAT") data.push(body);
    else chunks[type] ??= body;
    at += 12 + length;
    if (type === "IEND") break;
  }
  const ihdr = chunks.IHDR;
  if (!ihdr || ihdr.length !== 13 || data.length === 0) return null;
  const width = view.getUint32(16), height = view.getUint32(20);
  const [depth, type, compression, filter, interlace] = ihdr.subarray(8);
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
  const depths = { 0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16] }[type];
  if (!channels || !depths.includes(depth) || compression || filter || interlace > 1 || !width || !height) return null;
  const trns = chunks.tRNS;
  if (type === 0 || type === 2 || (type === 3 && !(trns && trns.some((a) => a !== 0 && a !== 255)))) return null;
  if (width * height > PICTURE_MAX_PIXELS) return null;
  let raw;
  try {
    const stream = new Blob(data).stream().pipeThrough(new DecompressionStream("deflate"));
    raw = new Uint8Array(await new Response(stream).arrayBuffer());
  } catch {
    return null;
  }
  const palette = chunks.PLTE;
  if (type === 3 && !palette) return null;
  const bits = depth * channels, bpp = Math.max(1, bits >> 3);
  const rgba = new Uint8Array(4 * width * height);
  // Adam7's passes: [x0, y0, dx, dy]; one pass of every pixel where not interlaced.
  const passes = interlace ? [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]] : [[0, 0, 1, 1]];
  let at = 0;
  for (const [x0, y0, dx, dy] of passes) {
    const w = Math.ceil((width - x0) / dx), h = Math.ceil((height - y0) / dy);
    if (w <= 0 || h <= 0) continue;
    const stride = Math.ceil((w * bits) / 8);
    let prior = new Uint8Array(stride);
    for (let r = 0; r < h; ++r) {
      if (at + 1 + stride > raw.length) return null;
      const kind = raw[at];
      const line = raw.slice(at + 1, at + 1 + stride);
      at += 1 + stride;
      if (kind > 4) return null;
      if (kind === 1) for (let i = bpp; i < stride; ++i) line[i] += line[i - bpp];
      else if (kind === 2) for (let i = 0; i < stride; ++i) line[i] += prior[i];
      else if (kind === 3) for (let i = 0; i < stride; ++i) line[i] += ((i >= bpp ? line[i - bpp] : 0) + prior[i]) >> 1;
      else if (kind === 4)
        for (let i = 0; i < stride; ++i) {
          const a = i >= bpp ? line[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          line[i] += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
      prior = line;
      if (type === 6 && depth === 8 && dx === 1) {
        rgba.set(line, 4 * width * (y0 + r * dy));
        continue;
      }
      // A sample's top 8 bits, a 16-bit sample losing its low byte; below 8 bits, only a palette's index.
      const sample = (n) => {
        if (depth === 16) return line[2 * n];
        if (depth === 8) return line[n];
        return (line[(n * depth) >> 3] >> (8 - depth - ((n * depth) & 7))) & ((1 << depth) - 1);
      };
      for (let x = 0; x < w; ++x) {
        const o = 4 * (width * (y0 + r * dy) + x0 + x * dx), s = x * channels;
        if (type === 3) {
          const v = sample(s);
          if (3 * v + 2 >= palette.length) return null;
          rgba[o] = palette[3 * v], rgba[o + 1] = palette[3 * v + 1], rgba[o + 2] = palette[3 * v + 2];
          rgba[o + 3] = v < trns.length ? trns[v] : 255;
        } else if (type === 4) {
          rgba[o] = rgba[o + 1] = rgba[o + 2] = sample(s);
          rgba[o + 3] = sample(s + 1);
        } else {
          rgba[o] = sample(s), rgba[o + 1] = sample(s + 1), rgba[o + 2] = sample(s + 2), rgba[o + 3] = sample(s + 3);
        }
      }
    }
  }
  return { width, height, rgba };
}

// Decodes file to {width, height, rgba}: rgba holds width x height pixels,
// rows top first, 4 bytes each, R G B and a straight alpha. Throws a
// PictureError where the file is no picture, or one the page cannot take.
async function decodePicture(file) {
  const sized = (w, h) => `${pictureCount(w)} x ${pictureCount(h)} pixels`;
  const limits = (w, h) => {
    if (h > PICTURE_MAX_ROWS)
      throw new PictureError("too-tall", `${file.name} is ${pictureCount(h)} rows high: this page reads pictures of at most ${pictureCount(PICTURE_MAX_ROWS)} rows.`, w, h);
    if (w * h > PICTURE_MAX_PIXELS)
      throw new PictureError("too-large", `${file.name} is ${sized(w, h)}: this page reads pictures of at most ${pictureCount(PICTURE_MAX_PIXELS)} pixels.`, w, h);
  };
  let head;
  try {
    head = new Uint8Array(await file.slice(0, 65536).arrayBuffer());
  } catch (e) {
    throw new PictureError("unreadable", `${file.name} cannot be read: ${e.message}`);
  }
  const size = pictureSize(head);
  if (size) limits(size.width, size.height);
  if (size && head[0] === 0x89) {
    let own = null;
    try {
      own = await decodePngAlpha(new Uint8Array(await file.arrayBuffer()));
    } catch {
      // Read or decoded by the browser below, which says what is wrong.
    }
    if (own) return own;
  }
  let image;
  try {
    image = await createImageBitmap(file, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
  } catch {
    // A picture whose header gives a size beyond a few million pixels may be more than the browser decodes.
    if (size && size.width * size.height > 2 ** 24)
      throw new PictureError("too-large", `${file.name} is ${sized(size.width, size.height)}: this browser could not decode it, as a picture this large can be more than it holds (or the file is damaged).`, size.width, size.height);
    throw new PictureError("unreadable", `${file.name} is no picture this browser can read (PNG, GIF, JPEG, WebP or BMP).`);
  }
  try {
    const { width, height } = image;
    limits(width, height);
    let rgba;
    try {
      rgba = new Uint8Array(4 * width * height);
    } catch {
      throw new PictureError("too-large", `${file.name} is ${sized(width, height)}: this browser has no memory for its pixels.`, width, height);
    }
    const canvas = document.createElement("canvas");
    canvas.width = Math.min(DECODE_TILE, width);
    canvas.height = Math.min(DECODE_TILE, height);
    const g = canvas.getContext("2d", { willReadFrequently: true, colorSpace: "srgb" });
    g.imageSmoothingEnabled = false;
    g.globalCompositeOperation = "copy";
    for (let y = 0; y < height; y += DECODE_TILE)
      for (let x = 0; x < width; x += DECODE_TILE) {
        const w = Math.min(DECODE_TILE, width - x), h = Math.min(DECODE_TILE, height - y);
        g.drawImage(image, x, y, w, h, 0, 0, w, h);
        const tile = g.getImageData(0, 0, w, h, { colorSpace: "srgb" }).data;
        for (let row = 0; row < h; ++row)
          rgba.set(tile.subarray(4 * w * row, 4 * w * (row + 1)), 4 * (width * (y + row) + x));
      }
    return { width, height, rgba };
  } finally {
    image.close();
  }
}
