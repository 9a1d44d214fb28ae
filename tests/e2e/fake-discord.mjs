// A fake Discord client on the local socket "discord-ipc-0" in `folder`: answers the handshake and
// every request, and keeps each request's activity (null for a clear) in order. `close` ends the
// connections too, so the program finds no Discord afterwards.
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';

export function fakeDiscord(folder) {
  mkdirSync(folder, { recursive: true });
  const activities = [];
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    let buf = Buffer.alloc(0);
    socket.on('data', (d) => {
      buf = Buffer.concat([buf, d]);
      while (buf.length >= 8 && buf.length >= 8 + buf.readUInt32LE(4)) {
        const op = buf.readUInt32LE(0);
        const body = JSON.parse(buf.subarray(8, 8 + buf.readUInt32LE(4)).toString('utf8'));
        buf = buf.subarray(8 + buf.readUInt32LE(4));
        if (op === 1) activities.push(body.args.activity);
        const reply = Buffer.from(JSON.stringify(op === 0 ? { cmd: 'DISPATCH', evt: 'READY' } : { cmd: 'SET_ACTIVITY', data: { name: 'Quillmora' } }));
        const head = Buffer.alloc(8);
        head.writeUInt32LE(1, 0);
        head.writeUInt32LE(reply.length, 4);
        socket.write(Buffer.concat([head, reply]));
      }
    });
    socket.on('error', () => {});
  });
  const listening = new Promise((r) => server.listen(join(folder, 'discord-ipc-0'), r));
  return {
    activities,
    listening,
    close: () => {
      for (const s of sockets) s.destroy();
      return new Promise((r) => server.close(r));
    },
  };
}
