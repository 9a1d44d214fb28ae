// The pages' blocks as the page build joins them (ui/pages.cmake) against the files of ui/ and the
// owners' list (ui/globals.mjs): a file the build does not join never loads, so its names would
// pass the lint while the page lacks them; a joined script the owners' list does not hold was
// never looked at for the names it shares.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';

// The scripts and style sheets under `uiDir` (paths relative to it, with "/"), and the parts that
// its pages.cmake joins.
export function readBlocks(uiDir) {
  const files = [];
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const p = join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (/\.(js|css)$/.test(e.name)) files.push(relative(uiDir, p).split('\\').join('/'));
    }
  };
  walk(uiDir);
  const list = /set\(QM_UI_JOIN([\s\S]*?)\)/.exec(readFileSync(join(uiDir, 'pages.cmake'), 'utf8'));
  const words = list ? list[1].replace(/#.*$/gm, '').split(/\s+/).filter(Boolean) : [];
  const joined = [];
  for (let i = 0; i + 1 < words.length; i += 2) joined.push(words[i + 1]);
  return { files: files.sort(), joined };
}

// The problems, one text each: a file not joined, a joined part that is not there, a joined
// script missing from the owners' list, an owner the build does not join.
export function blockProblems({ files, joined, owners }) {
  const out = [];
  const have = new Set(files);
  const parts = new Set(joined);
  for (const f of files) if (!parts.has(f)) out.push(`ui/${f} is not joined by the page build (ui/pages.cmake)`);
  for (const f of joined) if (!have.has(f)) out.push(`ui/pages.cmake joins ui/${f}, which is not there`);
  for (const f of joined) {
    if (f.endsWith('.js') && !Object.hasOwn(owners, f)) out.push(`ui/${f} is joined but missing from the owners' list (ui/globals.mjs)`);
  }
  for (const f of Object.keys(owners)) if (!parts.has(f)) out.push(`ui/globals.mjs lists ui/${f}, which the page build does not join`);
  return out;
}
