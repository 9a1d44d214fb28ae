// A picture of an X display for the window tests: xwd's dump of the root window, turned into a
// PNG file (24- and 32-bit TrueColor displays, as Xvfb makes them).
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { deflateSync, inflateSync } from 'node:zlib';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
// One PNG chunk: length, type, data and its CRC.
export function pngChunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const sum = Buffer.alloc(4);
  sum.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, sum]);
}

// {width, height, rgb(x, y) -> [r, g, b]} of an XWD dump.
export function readXwd(buf) {
  const h = (i) => buf.readUInt32BE(i * 4);
  const headerSize = h(0);
  const width = h(4);
  const height = h(5);
  const byteOrder = h(7); // 0: least significant byte first
  const bitsPerPixel = h(11);
  const bytesPerLine = h(12);
  const [redMask, greenMask, blueMask] = [h(14), h(15), h(16)];
  const ncolors = h(19);
  const start = headerSize + ncolors * 12;
  const bytes = bitsPerPixel / 8;
  if (bytes !== 4 && bytes !== 3) throw new Error('unsupported XWD depth ' + bitsPerPixel);
  const shift = (m) => (m ? 31 - Math.clz32(m & -m) : 0);
  const [rs, gs, bs] = [shift(redMask), shift(greenMask), shift(blueMask)];
  const pixel = (x, y) => {
    const at = start + y * bytesPerLine + x * bytes;
    let v = 0;
    for (let k = 0; k < bytes; k++) v |= buf[at + (byteOrder === 0 ? k : bytes - 1 - k)] << (8 * k);
    v >>>= 0;
    return [(v & redMask) >>> rs, (v & greenMask) >>> gs, (v & blueMask) >>> bs];
  };
  return { width, height, rgb: pixel };
}

// xwd's dump of the whole display.
export function dumpDisplay(display) {
  return execFileSync('xwd', ['-root', '-silent', '-display', display], { maxBuffer: 256 * 1024 * 1024 });
}

// Saves the whole display as a PNG file; returns the picture read from it.
export function captureDisplay(display, file) {
  return savePicture(dumpDisplay(display), file);
}

// Saves an XWD dump as a PNG file; returns the picture read from it.
export function savePicture(dump, file) {
  const pic = readXwd(dump);
  const rows = Buffer.alloc(pic.height * (1 + pic.width * 3));
  for (let y = 0; y < pic.height; y++) {
    const row = y * (1 + pic.width * 3);
    for (let x = 0; x < pic.width; x++) {
      const [r, g, b] = pic.rgb(x, y);
      rows[row + 1 + x * 3] = r;
      rows[row + 2 + x * 3] = g;
      rows[row + 3 + x * 3] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(pic.width, 0);
  ihdr.writeUInt32BE(pic.height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2; // RGB
  writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', ihdr), pngChunk('IDAT', deflateSync(rows)), pngChunk('IEND', Buffer.alloc(0)),
  ]));
  return pic;
}

// {width, height, rgb(x, y) -> [r, g, b]} of a PNG file's bytes (8-bit RGB or RGBA, not
// interlaced: what the toolkit's own PNG writer makes).
export function readPng(buf) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('ascii', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
      if (body[8] !== 8 || ![2, 6].includes(body[9]) || body[12] !== 0) throw new Error('unsupported PNG picture');
      channels = body[9] === 6 ? 4 : 3;
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const v = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? px[y * stride + i - channels] : 0;
      const b = y ? px[(y - 1) * stride + i] : 0;
      const c = i >= channels && y ? px[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c;
      const near = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      px[y * stride + i] = (v + [0, a, b, (a + b) >> 1, near][filter]) & 0xff;
    }
  }
  return { width, height, rgb: (x, y) => [...px.subarray(y * stride + x * channels, y * stride + x * channels + 3)] };
}
