// Builds resources/quillmora.ico from ui/assets/logo.svg: six square PNG pictures (16, 24, 32, 48,
// 64 and 256 pixels, 32 bits per pixel) in one icon file. Run with node from the source folder
// (it draws with Debian's chromium through playwright-core):  node tools/make-program-icon.mjs
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

const root = resolve(import.meta.dirname, '..');
const SIZES = [16, 24, 32, 48, 64, 256];

const { chromium } = await import('playwright-core');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
const svg = readFileSync(join(root, 'ui', 'assets', 'logo.svg'), 'utf8');
const pngs = [];
try {
  const page = await browser.newPage();
  for (const size of SIZES) {
    await page.setViewportSize({ width: size, height: size });
    await page.setContent(`<html><body style="margin:0;background:transparent">` +
      `<img src="data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}" width="${size}" height="${size}" style="display:block"></body></html>`);
    await page.waitForFunction(() => document.images[0].complete);
    pngs.push(await page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: size, height: size } }));
  }
} finally {
  await browser.close();
}

// ICO: a 6-byte header, one 16-byte entry per picture, then the PNG bytes; little-endian.
const head = Buffer.alloc(6 + 16 * pngs.length);
head.writeUInt16LE(0, 0);
head.writeUInt16LE(1, 2);
head.writeUInt16LE(pngs.length, 4);
let offset = head.length;
pngs.forEach((png, i) => {
  const e = 6 + 16 * i;
  const size = SIZES[i];
  head.writeUInt8(size >= 256 ? 0 : size, e);
  head.writeUInt8(size >= 256 ? 0 : size, e + 1);
  head.writeUInt8(0, e + 2);
  head.writeUInt8(0, e + 3);
  head.writeUInt16LE(1, e + 4);
  head.writeUInt16LE(32, e + 6);
  head.writeUInt32LE(png.length, e + 8);
  head.writeUInt32LE(offset, e + 12);
  offset += png.length;
});
const ico = Buffer.concat([head, ...pngs]);
writeFileSync(join(root, 'resources', 'quillmora.ico'), ico);
console.log('resources/quillmora.ico: ' + SIZES.join(', ') + ' px, ' + ico.length + ' bytes');
