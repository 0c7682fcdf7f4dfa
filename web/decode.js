// The pictures the browser decodes: WebP and AVIF, which the core's
// decode_picture does not read. Every other picture file goes to the core
// whole (picture.js), so that its pixels are the command's; these are the
// browser's, and another browser may decode them a level apart.

// A picture is read in tiles of this size: within every browser's canvas.
const DECODE_TILE = 4096;

// "WebP" or "AVIF" where bytes begin as one does (RIFF ... WEBP; an ISO box
// "ftyp" with the brand avif or avis, major or compatible), else null.
export function browserDecodes(bytes) {
  const text = (from, to) => String.fromCharCode(...bytes.subarray(from, to));
  if (bytes.length >= 12 && text(0, 4) === "RIFF" && text(8, 12) === "WEBP") return "WebP";
  if (bytes.length < 12 || text(4, 8) !== "ftyp") return null;
  const end = Math.min(bytes.length, new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0));
  for (let at = 8; at + 4 <= end; at += at === 8 ? 8 : 4) if (["avif", "avis"].includes(text(at, at + 4))) return "AVIF";
  return null;
}

// Decodes the WebP or AVIF file to {width, height, rgba}: rgba holds width x
// height pixels, rows top first, R G B and a straight alpha, as far as the
// browser's canvas keeps them. Its size is the core's to refuse (refused(width,
// height) answers why, or ""); throws an Error of the reason where it is
// refused or cannot be decoded, in the words the command's messages use.
export async function decodeInBrowser(file, kind, refused) {
  let image;
  try {
    image = await createImageBitmap(file, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
  } catch {
    throw new Error(`this browser cannot decode it as ${kind}`);
  }
  try {
    const { width, height } = image;
    const why = await refused(width, height);
    if (why) throw new Error(why);
    let rgba;
    try {
      rgba = new Uint8Array(4 * width * height);
    } catch {
      throw new Error(`not enough memory for its ${width} x ${height} pixels`);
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
