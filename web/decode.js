// A picture file decoded to its RGBA pixels, as the file gives them: straight
// alpha and no colour-space conversion, so that all that makes them one bit is
// the core's. It owns decodePicture, PictureError and the size limits.

// Firefox decodes no picture taller.
const PICTURE_MAX_ROWS = 65535;
// The pixels go to the core whole, 4 bytes each: 1 GiB at most.
const PICTURE_MAX_PIXELS = 2 ** 28;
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
  if (n >= 30 && view.getUint32(0) === 0x52494646 && view.getUint32(8) === 0x57454250) {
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
