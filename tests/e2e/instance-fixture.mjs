// A prepared instance folder for the instance page tests: worlds with level.dat, icons and nested
// region files, screenshots, options.txt, logs and crash reports; and the record that names it.
import { mkdirSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';

// A real PNG of w x h pixels in one colour.
export function png(w, h, rgb) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body) >>> 0);
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const rows = [];
  for (let y = 0; y < h; y++) {
    rows.push(Buffer.from([0]));
    const line = Buffer.alloc(w * 3);
    for (let x = 0; x < w; x++) {
      line[x * 3] = (rgb[0] + x) & 255;
      line[x * 3 + 1] = (rgb[1] + y) & 255;
      line[x * 3 + 2] = rgb[2];
    }
    rows.push(line);
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

const put = (file, data, secs) => {
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, data);
  if (secs) utimesSync(file, secs, secs);
};

export const OPTIONS_TEXT = 'renderDistance:8\r\ngamma:0.5\r\nunknownKey:abc\r\n';

// Fills the folder of instance `id` in the data folder; returns the folder.
export function prepareInstance(data, id) {
  const dir = join(data, 'instances', id);
  const now = Math.floor(Date.now() / 1000);
  put(join(dir, 'saves', 'My World', 'level.dat'), Buffer.alloc(3000, 1));
  put(join(dir, 'saves', 'My World', 'icon.png'), png(64, 64, [40, 160, 60]));
  put(join(dir, 'saves', 'My World', 'region', 'deep', 'r.0.0.mca'), Buffer.alloc(200_000, 7));
  put(join(dir, 'saves', 'Zweite Welt ü', 'level.dat'), Buffer.alloc(1200, 2));
  utimesSync(join(dir, 'saves', 'Zweite Welt ü'), now - 86400 * 3, now - 86400 * 3);
  put(join(dir, 'screenshots', '2026-01-02_10.00.00.png'), png(320, 180, [200, 80, 40]), now - 100);
  put(join(dir, 'screenshots', 'shot.PNG'), png(320, 180, [30, 90, 200]), now - 5000);
  put(join(dir, 'screenshots', 'notes.txt'), 'not a picture');
  put(join(dir, 'options.txt'), OPTIONS_TEXT);
  const log = ['[10:00:00] [main/INFO]: Loading Minecraft', '[10:00:01] [Render thread/INFO]: Setting user: Steve']
    .concat(Array.from({ length: 200 }, (_, i) => '[10:00:' + String(i % 60).padStart(2, '0') + '] [Render thread/INFO]: line ' + i))
    .concat(['[10:01:00] [main/INFO]: the last line of the log']).join('\n') + '\n';
  put(join(dir, 'logs', 'latest.log'), log, now - 60);
  put(join(dir, 'logs', 'launcher.log'), '[Quillmora] java -jar game.jar --accessToken ***\n\n' + log, now - 120);
  put(join(dir, 'crash-reports', 'crash-2026-01-02_10.00.00-client.txt'),
    '---- Minecraft Crash Report ----\nDescription: Rendering overlay\n\njava.lang.NullPointerException: boom\n', now - 30);
  return dir;
}

// The records of the tests: the prepared instance and a second one without a folder.
export async function addRecords(page, ids) {
  await page.evaluate((ids) => {
    for (const [id, name] of ids) {
      instances.push({ id, name, version: '1.21.4', loader: 'Fabric', ram: 4, args: '', fav: false, hue: 130, mods: [],
        pending: [], last: null, created: Date.now() - 86400000, tags: [], group: 'Tests' });
    }
    selectedId = ids[0][0];
    persist();
    render();
  }, ids);
}
