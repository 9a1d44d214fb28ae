// Style rules that go wrong page-wide, checked on every rule of the loaded pages:
// - a class the whole page carries on its body (the start screen's "splash", high contrast, the
//   looks' switches...) is matched by no rule written for a component of the page: such a rule
//   lays the whole page out as that component (the start screen once made the page a centred
//   column with the title bar as an island in it);
// - no container query: the window's engine measures containers in zoomed pixels, so a container
//   rule misses at every interface size but 100 % (the viewport's own rules and units keep the zoom).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import { openApp } from './app.mjs';
import { root } from './support.mjs';

// The classes the pages' scripts put on the body by name (document.body.classList, or a local
// `body`/`cls` that holds it), read from the sources.
function scriptedBodyClasses() {
  const out = new Set();
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const p = join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.endsWith('.js')) {
        const text = readFileSync(p, 'utf8');
        for (const m of text.matchAll(/\b(?:document\.body\.classList|body\.classList|body|cls)\.(?:add|toggle)\(\s*'([\w-]+)'/g)) out.add(m[1]);
      }
    }
  };
  walk(join(root, 'ui'));
  return [...out];
}

// In the page: "class: selector" for each rule that matches the body only because it carries a
// page-wide class, without naming the body; and every container rule.
function pageWideFaults(scripted) {
  const rules = [];
  const containers = [];
  const walk = (list) => {
    for (const r of list) {
      if (r.constructor.name === 'CSSContainerRule') containers.push('@container ' + r.conditionText);
      if (r.selectorText !== undefined) rules.push(r);
      if (r.cssRules) walk(r.cssRules);
    }
  };
  for (const s of document.styleSheets) walk(s.cssRules);
  // A selector list split at its top-level commas.
  const split = (text) => {
    const out = [];
    let depth = 0;
    let cur = '';
    for (const c of text) {
      if (c === '(' || c === '[') depth++;
      if (c === ')' || c === ']') depth--;
      if (c === ',' && depth === 0) {
        out.push(cur.trim());
        cur = '';
      } else cur += c;
    }
    out.push(cur.trim());
    return out;
  };
  const classes = new Set(scripted);
  for (const r of rules) {
    for (const m of r.selectorText.matchAll(/(?:^|[\s>+~(,])body((?:\.[\w-]+|:not\(\.[\w-]+\))+)/g)) {
      for (const c of m[1].matchAll(/\.([\w-]+)/g)) classes.add(c[1]);
    }
  }
  const body = document.body;
  const had = new Set(body.classList);
  const faults = [];
  for (const sel of rules.flatMap((r) => split(r.selectorText))) {
    if (/(^|[\s>+~(,])(body|html)\b|:root/.test(sel)) continue;
    // As the body stands, pointer and focus states aside and without pseudo-elements.
    const plain = sel.replace(/::?(before|after|placeholder|selection|marker|backdrop|-webkit-[\w-]+)(\([^)]*\))?/g, '')
      .replace(/:(hover|active|focus|focus-visible|focus-within)\b/g, '');
    if (!plain.trim()) continue;
    const matches = () => {
      try {
        return body.matches(plain);
      } catch (e) {
        return false;
      }
    };
    for (const c of classes) {
      body.classList.remove(c);
      const without = matches();
      body.classList.add(c);
      const withIt = matches();
      if (!had.has(c)) body.classList.remove(c);
      if (withIt && !without) faults.push(c + ': ' + sel);
    }
  }
  return { faults, containers, classes: [...classes].sort() };
}

test('no component rule matches the whole page through a body class, and no container query', { timeout: 120_000 }, async () => {
  const app = await openApp();
  try {
    const r = await app.page.evaluate(pageWideFaults, scriptedBodyClasses());
    // (the walk saw the page-wide classes it is about)
    for (const c of ['splash', 'uninst-mode', 'hc', 'compact', 'rtl', 'lowmem']) assert.ok(r.classes.includes(c), c);
    assert.deepEqual(r.faults, [], r.faults.join('\n'));
    assert.deepEqual(r.containers, []);
  } finally {
    await app.close();
  }
});
