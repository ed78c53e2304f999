// The maker's logo for the About screen, drawn here at build time: a teal
// disc with a white lens ring and a white "B"-like pair of bows, written as a
// PNG with node's own zlib. Each pixel is sampled 4 x 4 times for smooth edges.
import { deflateSync } from "node:zlib";

const TEAL = [0x00, 0x8a, 0x96];
const WHITE = [0xff, 0xff, 0xff];

// Colour at (x, y) in a 0..1 square, or null for transparent.
function shade(x: number, y: number): number[] | null {
  const dx = x - 0.5;
  const dy = y - 0.5;
  const r = Math.hypot(dx, dy);
  if (r > 0.48) return null;
  // Lens ring.
  if (r > 0.36 && r < 0.41) return WHITE;
  // The stem and the two bows of the letter.
  if (x > 0.33 && x < 0.41 && y > 0.27 && y < 0.73) return WHITE;
  const bow = (cy: number, rx: number, ry: number) => {
    const ex = (x - 0.41) / rx;
    const ey = (y - cy) / ry;
    const e = Math.hypot(ex, ey);
    return x >= 0.41 && e < 1 && e > 0.55;
  };
  if (bow(0.385, 0.2, 0.115) || bow(0.615, 0.24, 0.115)) return WHITE;
  return TEAL;
}

function crc32(bytes: Uint8Array): number {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return ~c >>> 0;
}

function chunk(type: string, data: Uint8Array): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export function drawLogoPng(size = 128): Buffer {
  const samples = 4;
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let py = 0; py < size; py++) {
    const row = py * (size * 4 + 1);
    raw[row] = 0; // no filter
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const c = shade((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size);
          if (!c) continue;
          r += c[0]!; g += c[1]!; b += c[2]!; a += 1;
        }
      }
      const o = row + 1 + px * 4;
      if (a > 0) {
        raw[o] = Math.round(r / a);
        raw[o + 1] = Math.round(g / a);
        raw[o + 2] = Math.round(b / a);
      }
      raw[o + 3] = Math.round((255 * a) / (samples * samples));
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bits per channel
  header[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", new Uint8Array()),
  ]);
}
