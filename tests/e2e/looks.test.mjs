// Looks, motion, sounds and the cursor in a real browser: colour presets and swatches, the look
// code round trip and a hostile code clamped, look profiles, night shift, the background and
// ambient particle counts, "Reduce motion" stopping every animation, a silent volume of 0, the
// cursor rule and its click points, screenshots of three themes, and every text of the pages
// readable over a white background picture.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');

// (Runs in the page.) Every visible text of the page `view` (on Play also of the title bar, the
// sidebar and the status bar) against what lies behind it: a grey picture (`picture`, 0..255, white
// by default) under the veil, then
// each ancestor's background colour and every stop of a gradient that fills it, each ancestor's
// opacity applied; text painted with a gradient counts each of its stops. Gives the texts that read
// under 4.5:1 (3:1 for large text), and the veil.
async function lowContrastTexts([view, picture = 255]) {
  go(view);
  await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
  // Entry effects end where they would come to rest.
  for (const a of document.getAnimations()) if (a.effect && a.effect.getComputedTiming().endTime !== Infinity) a.finish();
  const cv = document.createElement('canvas');
  cv.width = cv.height = 1;
  const cx = cv.getContext('2d', { willReadFrequently: true });
  const rgba = (css) => {
    cx.clearRect(0, 0, 1, 1);
    cx.fillStyle = '#000';
    cx.fillStyle = css;
    cx.fillRect(0, 0, 1, 1);
    const d = cx.getImageData(0, 0, 1, 1).data;
    return [d[0], d[1], d[2], d[3] / 255];
  };
  const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
  const mix = (under, top, o) => [0, 1, 2].map((i) => top[i] * o + under[i] * (1 - o)).concat(1);
  const lum = (c) => [0, 1, 2].map((i) => {
    const x = c[i] / 255;
    return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
  }).reduce((a, v, i) => a + v * [0.2126, 0.7152, 0.0722][i], 0);
  const ratio = (a, b) => {
    const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  const stops = (img) => (img.match(/rgba?\([^)]*\)|color\([^)]*\)|#[0-9a-f]{3,8}\b/gi) || []).map(rgba);
  const veil = document.body.classList.contains('has-img') ? Number(getComputedStyle($('#bgimg'), '::after').opacity) : 1;
  // (a colour [r, g, b] is the page's own ground where no picture is shown)
  const ground = Array.isArray(picture) ? picture.concat(1) : [0, 1, 2].map(() => picture * (1 - veil)).concat(1);
  // The colours (one per gradient stop, else one) behind the text and of the text itself.
  const layers = (chain, text) => {
    // From the outermost element in: each a list of candidate backgrounds.
    const walk = (i, beneath) => {
      const e = chain[i];
      const s = getComputedStyle(e);
      let own = [beneath];
      const bg = rgba(s.backgroundColor);
      if (bg[3] > 0) own = own.map((c) => over(bg, c));
      const clipText = s.backgroundClip === 'text' || s.webkitBackgroundClip === 'text';
      if (/gradient/.test(s.backgroundImage) && s.backgroundSize.split(',').every((z) => z.trim() === 'auto') && !clipText) {
        const st = stops(s.backgroundImage).filter((c) => c[3] > 0);
        if (st.length) own = st.flatMap((c) => own.map((u) => over(c, u)));
      }
      let pairs;
      if (i === chain.length - 1) {
        const fg = rgba(s.color);
        // Text painted with a gradient (gradient titles): every stop of it.
        const painter = fg[3] === 0 ? chain.slice().reverse().find((a) => /text/.test(getComputedStyle(a).backgroundClip + getComputedStyle(a).webkitBackgroundClip)) : null;
        const fills = painter ? stops(getComputedStyle(painter).backgroundImage) : [fg];
        pairs = own.flatMap((b) => fills.map((f) => [b, over(f, b)]));
      } else pairs = own.flatMap((b) => walk(i + 1, b));
      const o = Number(s.opacity);
      return o < 1 ? pairs.map(([b, t]) => [mix(beneath, b, o), mix(beneath, t, o)]) : pairs;
    };
    return walk(0, ground);
  };
  const low = [];
  const roots = [$('#page-' + view)].concat(view === 'play' ? [$('#titlebar'), $('#sidebar'), $('#statusbar')] : []);
  const walker = (root) => document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (const root of roots) {
    for (let w = walker(root), n = w.nextNode(); n; n = w.nextNode()) {
      const e = n.parentElement;
      if (!n.textContent.trim() || !e || !e.getClientRects().length) continue;
      const s = getComputedStyle(e);
      if (s.visibility !== 'visible' || e.closest(':disabled, [aria-disabled="true"], [hidden], .modal, option, select')) continue;
      const chain = [];
      for (let a = e; a && a !== document.documentElement; a = a.parentElement) chain.unshift(a);
      const size = parseFloat(s.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(s.fontWeight) >= 700);
      const worst = Math.min(...layers(chain, n).map(([b, t]) => ratio(b, t)));
      if (worst < (large ? 3 : 4.5)) low.push(view + ': "' + n.textContent.trim().slice(0, 30) + '" ' + worst.toFixed(2) + ' (' + e.tagName.toLowerCase() + (e.className ? '.' + String(e.className).split(' ')[0] : '') + ')');
    }
  }
  return low;
}

test('looks and motion', { timeout: 300_000 }, async (t) => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.setViewportSize({ width: 1200, height: 800 });
    mkdirSync(shots, { recursive: true });

    await t.test('a preset sets tint and accent; swatches mark the current colour; the variables follow', async () => {
      await page.evaluate(() => go('settings'));
      await page.click('#cardDisplay .chip.preset:text-is("Forest")');
      await toasted(page, 'Preset: Forest');
      const r = await page.evaluate(() => ({
        s: [S.tint, S.accent], red: document.documentElement.style.getPropertyValue('--red'),
        tint: document.documentElement.style.getPropertyValue('--tint'),
        bg: getComputedStyle(document.body).backgroundColor,
      }));
      assert.deepEqual([r.s, r.red, r.tint], [['#2dd16a', '#2dd16a'], '#2dd16a', '#2dd16a']);
      await page.click('#accentSwatches [data-accent="#3b82f6"]');
      assert.equal(await page.evaluate(() => $$('#accentSwatches .swatch.on').map((b) => b.dataset.accent).join()), '#3b82f6');
      await page.evaluate(() => { S.tint = '#A855F7'; applySettings(); });
      assert.equal(await page.evaluate(() => $$('#tintSwatches .swatch.on').map((b) => b.title).join()), 'Purple');
    });

    await t.test('every preset applies; three themes on screen', async () => {
      const all = await page.evaluate(() => QM_PRESETS.map(([name, hex]) => {
        qmUsePreset(name, hex);
        return getComputedStyle(document.documentElement).getPropertyValue('--red').trim() === hex && S.tint === hex;
      }));
      assert.ok(all.length === 31 && all.every(Boolean));
      const themes = [
        ['theme-ocean-stars', { preset: 'Ocean', bg: 'stars', cleanLook: false, ambient: 'none' }],
        ['theme-sakura-aurora', { preset: 'Sakura', bg: 'aurora', cleanLook: false, ambient: 'snow', hc: false }],
        ['theme-toxic-clean', { preset: 'Toxic', bg: 'grid', cleanLook: true, hc: true }],
      ];
      for (const [file, look] of themes) {
        await page.evaluate((l) => {
          const [name, hex] = QM_PRESETS.find(([n]) => n === l.preset);
          Object.assign(S, { bg: l.bg, cleanLook: l.cleanLook, ambient: l.ambient || 'none', hc: !!l.hc });
          qmUsePreset(name, hex);
          go('play');
        }, look);
        await page.waitForTimeout(600);
        await page.screenshot({ path: join(shots, file + '.png') });
      }
      assert.equal(await page.evaluate(() => document.body.classList.contains('look-clean')), true);
    });

    await t.test('every preset, accent, reward and owner colour: text on accent fills (along the glass gradient too) and accent text read at 4.5:1', async () => {
      // One table: each colour, the text on a main button filled with it, and accent text on a card.
      const rows = await page.evaluate(() => {
        const colours = [...QM_PRESETS, ...QM_ACCENTS, ...QM_REWARD_ACCENTS.map(([, n, h]) => [n, h]),
          ...QM_OWNER_THEMES.map(([, n, h]) => [n, h])];
        const btn = el('button', 'btn primary', 'Play');
        const txt = el('span', '', 'accent text');
        txt.style.color = 'var(--red-text)';
        document.body.append(btn, txt);
        const out = colours.map(([name, hex]) => {
          S.accent = hex;
          S.cleanLook = true;
          applySettings();
          const b = getComputedStyle(btn);
          const row = [name, hex, b.color, b.backgroundColor, getComputedStyle(txt).color];
          // The glass look fills the button with a gradient: its text against each of its stops.
          S.cleanLook = false;
          applySettings();
          const g = getComputedStyle(btn);
          const stops = (g.backgroundImage.match(/rgba?\([^)]*\)|color\([^)]*\)/g) || []).map((c) => {
            // Any colour syntax to rgb() through one painted pixel.
            const cv = document.createElement('canvas');
            cv.width = cv.height = 1;
            const cx = cv.getContext('2d');
            cx.fillStyle = c;
            cx.fillRect(0, 0, 1, 1);
            const d = cx.getImageData(0, 0, 1, 1).data;
            return 'rgb(' + d[0] + ', ' + d[1] + ', ' + d[2] + ')';
          });
          return row.concat([g.color, stops]);
        });
        btn.remove();
        txt.remove();
        return out;
      });
      const lum = (rgb) => {
        const [r, g, b] = rgb.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((c) => {
          const x = c / 255;
          return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const ratio = (a, b) => {
        const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
        return (x + 0.05) / (y + 0.05);
      };
      assert.ok(rows.length >= 31 + 8 + 5, String(rows.length));
      const low = [];
      for (const [name, hex, fg, fill, text, glassFg, stops] of rows) {
        const onFill = ratio(fg, fill);
        const onCard = ratio(text, 'rgb(30, 30, 35)');
        const onGradient = Math.min(...stops.map((c) => ratio(glassFg, c)));
        if (onFill < 4.5 || onCard < 4.5 || !(stops.length >= 3 && onGradient >= 4.5)) {
          low.push(name + ' ' + hex + ': ' + onFill.toFixed(2) + ' / ' + onCard.toFixed(2) + ' / ' + onGradient.toFixed(2));
        }
      }
      assert.deepEqual(low, []);
      await page.evaluate(() => { S.accent = '#2dd16a'; applySettings(); });
    });

    await t.test('random ids: one helper, no byte past the last whole round of 36 used', async () => {
      const r = await page.evaluate(() => {
        const real = crypto.getRandomValues.bind(crypto);
        // 252..255 would make 0..3 likelier; they are drawn again.
        let round = 0;
        crypto.getRandomValues = (a) => {
          a.set(round++ === 0 ? [255, 252, 0, 35, 71, 253, 36, 254] : [1, 2, 3, 4, 5, 6, 7, 8]);
          return a;
        };
        const id = qmRandomId(8);
        crypto.getRandomValues = real;
        return { id, uid: /^[0-9a-z]{8}$/.test(uid()) };
      });
      assert.deepEqual(r, { id: '0zz01234', uid: true });
    });

    await t.test('select boxes keep their arrow in every look', async () => {
      const arrows = await page.evaluate(() => [true, false].map((clean) => {
        S.cleanLook = clean;
        applySettings();
        const s = document.createElement('select');
        document.body.appendChild(s);
        const img = getComputedStyle(s).backgroundImage;
        s.remove();
        return img;
      }));
      for (const img of arrows) assert.match(img, /linear-gradient/);
    });

    await t.test('a background picture shows in the clean and the glass look, with text readable over a white one', async () => {
      // A white 2 x 2 PNG: the brightest picture there is.
      const white = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAADklEQVR4nGP4DwYMEAoAU7oL9ZisIGcAAAAASUVORK5CYII=';
      for (const clean of [true, false]) {
        const r = await page.evaluate(([pic, c]) => {
          store.set('qm.bgimage', pic);
          Object.assign(S, { bg: 'image', cleanLook: c, bgDim: 45 });
          applySettings();
          go('settings');
          // What lies over the picture at the middle of the window, and how dark its veil is.
          const layer = $('#bgimg');
          const veil = Number(getComputedStyle(layer, '::after').opacity);
          const body = getComputedStyle(document.body).backgroundColor;
          return { shown: getComputedStyle(layer).display === 'block', body, veil, fg: getComputedStyle(document.body).color,
            notes: $$('#setCards .clean-note').filter((n) => !n.hidden).map((n) => n.textContent) };
        }, [white, clean]);
        assert.equal(r.shown, true);
        assert.equal(r.body, 'rgba(0, 0, 0, 0)', 'nothing opaque over the picture');
        // White under a black veil of that opacity, against the body text.
        const grey = Math.round(255 * (1 - r.veil));
        const lin = (c) => ((c / 255) <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
        const fgL = r.fg.match(/\d+/g).slice(0, 3).map(Number).map(lin).reduce((a, v, i) => a + v * [0.2126, 0.7152, 0.0722][i], 0);
        assert.ok((fgL + 0.05) / (lin(grey) + 0.05) >= 4.5, 'veil ' + r.veil);
        // The clean look's switched-off effects say so; the glass look has none of these notes.
        if (clean) {
          assert.ok(r.notes.includes('Off in the clean look') && r.notes.includes('Only Plain and My image show in the clean look'), r.notes.join());
        } else assert.deepEqual(r.notes, []);
      }
      await page.screenshot({ path: join(shots, 'looks-background-picture.png') });
      await page.evaluate(() => { store.set('qm.bgimage', null); Object.assign(S, { bg: 'embers', cleanLook: true }); applySettings(); });
    });

    await t.test('every text of every page reads at 4.5:1 over a white picture in the clean and the glass look; a dark picture keeps the chosen darkness', async () => {
      // Pictures of one colour, made in the page: white (the brightest there is) and a dark grey.
      const picture = (colour) => page.evaluate((c) => {
        const cv = document.createElement('canvas');
        cv.width = 64;
        cv.height = 36;
        const g = cv.getContext('2d');
        g.fillStyle = c;
        g.fillRect(0, 0, 64, 36);
        return cv.toDataURL('image/png');
      }, colour);
      const white = await picture('#ffffff');
      const views = ['play', 'instances', 'mods', 'skins', 'news', 'tools', 'wiki', 'servers', 'accounts', 'settings', 'shots'];
      const low = [];
      for (const clean of [true, false]) {
        await page.evaluate(([pic, c]) => {
          store.set('qm.bgimage', pic);
          Object.assign(S, { bg: 'image', cleanLook: c, bgDim: 45, accent: '#ff2d3d', tint: '#ff2d3d', hc: false });
          applySettings();
        }, [white, clean]);
        // The veil follows the picture once it is measured.
        await until(() => page.evaluate(() => document.documentElement.style.getPropertyValue('--img-floor') !== ''), 'the picture measured');
        for (const view of views) {
          for (const line of await page.evaluate(lowContrastTexts, [view])) low.push((clean ? 'clean ' : 'glass ') + line);
        }
        if (!clean) {
          await page.evaluate(() => go('play'));
          await page.screenshot({ path: join(shots, 'looks-white-picture-glass.png') });
        }
      }
      assert.deepEqual(low, []);
      // A dark picture needs no more darkness than the player chose.
      const dark = await picture('#202020');
      const veil = () => page.evaluate(() => Number(getComputedStyle($('#bgimg'), '::after').opacity));
      assert.ok((await veil()) >= 0.8, 'white: ' + (await veil()));
      await page.evaluate((pic) => { store.set('qm.bgimage', pic); applySettings(); }, dark);
      await until(async () => (await veil()) === 0.45, 'the darkness chosen for a dark picture');
      assert.deepEqual(await page.evaluate(lowContrastTexts, ['play', 0x20]), []);
      await page.evaluate(() => { store.set('qm.bgimage', null); Object.assign(S, { bg: 'embers', cleanLook: true }); applySettings(); });
    });

    await t.test('the glass look reads at 4.5:1 over a dark picture with thin bright lines, and with every light preset and no picture', async () => {
      // A near-black picture crossed by one-pixel white lines: a small copy of it averages them away.
      const lines = await page.evaluate(() => {
        const cv = document.createElement('canvas');
        cv.width = 1600;
        cv.height = 900;
        const g = cv.getContext('2d');
        g.fillStyle = '#101010';
        g.fillRect(0, 0, 1600, 900);
        g.fillStyle = '#ffffff';
        for (let x = 0; x < 1600; x += 24) g.fillRect(x, 0, 1, 900);
        for (let y = 0; y < 900; y += 24) g.fillRect(0, y, 1600, 1);
        return cv.toDataURL('image/png');
      });
      const views = ['play', 'instances', 'mods', 'news', 'tools', 'wiki', 'servers', 'settings'];
      const low = [];
      await page.evaluate((pic) => {
        store.set('qm.bgimage', pic);
        Object.assign(S, { bg: 'image', cleanLook: false, bgDim: 45, accent: '#ff2d3d', tint: '#ff2d3d', hc: false });
        applySettings();
      }, lines);
      await until(() => page.evaluate(() => document.documentElement.style.getPropertyValue('--img-floor') !== ''), 'the picture measured');
      // (text may stand over a line: the ground is white under the veil)
      for (const view of views) for (const line of await page.evaluate(lowContrastTexts, [view, 255])) low.push('lines ' + line);
      await page.evaluate(() => go('play'));
      await page.screenshot({ path: join(shots, 'looks-lines-picture-glass.png') });
      // No picture: the page's ground is the tint's glow at its brightest (16 % of the tint over the
      // tinted near-black), under each preset's tint and accent.
      await page.evaluate(() => { store.set('qm.bgimage', null); Object.assign(S, { bg: 'embers', cleanLook: false }); applySettings(); });
      const presets = await page.evaluate(() => QM_PRESETS.map((p) => p[0]));
      for (const name of presets) {
        const ground = await page.evaluate((n) => {
          qmUsePreset(...QM_PRESETS.find((p) => p[0] === n));
          const t = S.tint.match(/[0-9a-f]{2}/gi).map((h) => parseInt(h, 16));
          const bg = t.map((c, i) => 0.05 * c + 0.95 * [6, 6, 8][i]);
          return t.map((c, i) => 0.16 * c + 0.84 * bg[i]);
        }, name);
        for (const view of ['play', 'instances']) for (const line of await page.evaluate(lowContrastTexts, [view, ground])) low.push(name + ' ' + line);
      }
      await page.evaluate(() => go('play'));
      await page.screenshot({ path: join(shots, 'looks-light-preset-glass.png') });
      await page.evaluate(() => { Object.assign(S, { bg: 'embers', cleanLook: true, accent: '#ff2d3d', tint: '#ff2d3d' }); applySettings(); });
      assert.deepEqual(low, []);
    });

    await t.test('the background: particle counts follow the window area; black tint draws grey-blue', async () => {
      // A still look asks for no frames at all; a moving style starts its loop, and a still one stops it.
      const running = () => page.evaluate(() => qmBackgroundRunning());
      await page.evaluate(() => { S.cleanLook = true; applySettings(); });
      await until(async () => !(await running()), 'no frames for the clean look');
      await page.evaluate(() => { S.cleanLook = false; S.hc = false; S.bg = 'plain'; S.motionOff = false; applySettings(); });
      await until(async () => !(await running()), 'no frames for a plain background');
      await page.evaluate(() => { S.cleanLook = true; applySettings(); });
      await until(async () => !(await running()), 'no frames for the clean look again');
      await page.evaluate(() => { S.cleanLook = false; S.hc = false; S.bg = 'embers'; S.motionOff = false; applySettings(); });
      assert.equal(await running(), true, 'the embers draw');
      await page.setViewportSize({ width: 600, height: 800 });
      await until(() => page.evaluate(() => qmBackgroundCount() === 30), 'embers for half the area');
      await page.setViewportSize({ width: 1200, height: 800 });
      await until(() => page.evaluate(() => qmBackgroundCount() === 60), 'embers for the reference area');
    });

    await t.test('ambient particles: count from the density; "Reduce motion" stops them, ripples and page entries; they resume', async () => {
      await page.evaluate(() => { S.ambient = 'snow'; S.ambientDensity = 10; applySettings(); });
      assert.deepEqual(await page.evaluate(() => qmAmbientState()), { mode: 'snow', count: 17, running: true });
      await page.evaluate(() => { S.motionOff = true; applySettings(); go('instances'); });
      const off = await page.evaluate(() => ({
        amb: qmAmbientState(), bg: qmBackgroundCount(),
        anim: getComputedStyle($('#page-instances')).animationName,
      }));
      assert.deepEqual(off.amb, { mode: 'none', count: 0, running: false });
      assert.equal(off.anim, 'none');
      await page.mouse.click(40, 60);
      assert.equal(await page.evaluate(() => $$('.qm-ripple').length), 0);
      await page.evaluate(() => { S.motionOff = false; applySettings(); go('play'); });
      const on = await page.evaluate(() => ({ amb: qmAmbientState(), anim: getComputedStyle($('#page-play')).animationName }));
      assert.deepEqual(on.amb, { mode: 'snow', count: 17, running: true });
      assert.equal(on.anim, 'pt-slide-up');
      await page.evaluate(() => { S.ambient = 'none'; applySettings(); });
    });

    await t.test('sounds: a pack plays on clicks; a volume of 0 is silent', async () => {
      const played = () => page.evaluate(() => window.qmSoundsPlayed || 0);
      await page.evaluate(() => { S.sounds = 'retro'; S.soundVol = 40; applySettings(); });
      const before = await played();
      await page.click('#sidebar .nav[data-page="news"]');
      assert.equal(await played(), before + 1);
      await page.evaluate(() => { S.soundVol = 0; applySettings(); });
      await page.click('#sidebar .nav[data-page="play"]');
      assert.equal(await played(), before + 1);
      assert.deepEqual(await page.evaluate(() => [qmSoundVolume(), (S.soundVol = 100, qmSoundVolume())]), [0, 0.15]);
      await page.evaluate(() => { S.sounds = 'off'; S.soundVol = 40; applySettings(); });
    });

    await t.test('look code round trip; a hostile code is cleaned and clamped', async () => {
      const code = await page.evaluate(() => {
        Object.assign(S, { tint: '#123456', accent: '#654321', bg: 'snow', cardBlur: 20, corners: 'sharp', nightShift: true });
        applySettings();
        return qmLookCode(qmCurrentLook());
      });
      assert.match(code, /^QML1\./);
      await page.evaluate(() => { Object.assign(S, { tint: '#ff2d3d', accent: '#ff2d3d', bg: 'embers', cardBlur: 10, corners: 'round', nightShift: false }); applySettings(); });
      await page.evaluate(() => go('settings'));
      await page.fill('#lookCode', '  ' + code + ' ');
      await page.click('#lookUse');
      await toasted(page, 'Look applied');
      assert.deepEqual(await page.evaluate(() => [S.tint, S.accent, S.bg, S.cardBlur, S.corners, S.nightShift, $('#lookCode').value]),
        ['#123456', '#654321', 'snow', 20, 'sharp', true, '']);
      const hostile = await page.evaluate(() => {
        const vals = { tint: 'red', font: 'x'.repeat(30), cardBlur: 999, fSat: -5, bg: 'javascript:alert(1)', corners: 'sharp', accent: '#00ff00',
          anim: 'yes', java: 'C:\\evil.exe', __proto__: { polluted: 1 }, nightFrom: '23' };
        const bytes = new TextEncoder().encode(JSON.stringify(vals));
        return 'QML1.' + btoa(String.fromCharCode(...bytes));
      });
      await page.evaluate(() => { S.tint = '#111111'; S.font = 'default'; applySettings(); });
      await page.fill('#lookCode', hostile);
      await page.click('#lookUse');
      // (a second "Look applied" within 1.5 s does not pop up again: the outcome is read instead)
      await until(() => page.evaluate(() => $('#lookCode').value === ''), 'the hostile code used');
      assert.deepEqual(await page.evaluate(() => [S.tint, S.font, S.cardBlur, S.fSat, S.bg, S.accent, S.anim, S.java, S.nightFrom, ({}).polluted]),
        ['#111111', 'default', 30, 50, 'snow', '#00ff00', true, '', '23', undefined]);
      // Each bad code is refused and changes nothing (the same message again within 1.5 s does
      // not pop up again, so the message is waited for once).
      const look = () => page.evaluate(() => JSON.stringify(qmCurrentLook()));
      const before = await look();
      for (const bad of ['QML2.e30=', 'QML1.%%%', 'QML1.' + Buffer.from('{"nothing":1}').toString('base64'), 'hello']) {
        await page.fill('#lookCode', bad);
        await page.click('#lookUse');
        assert.equal(await page.evaluate((b) => qmReadLookCode(b), bad), null, bad);
        assert.equal(await page.inputValue('#lookCode'), bad);
        assert.equal(await look(), before, bad);
      }
      await toasted(page, 'That is not a valid look code');
    });

    await t.test('look profiles: save, use, the 21st refused', async () => {
      await page.fill('#lookName', '  ');
      await page.click('#lookSave');
      await toasted(page, 'Type a name first');
      await page.fill('#lookName', 'Dusk');
      await page.click('#lookSave');
      await toasted(page, 'Saved look "Dusk"');
      await page.evaluate(() => { S.accent = '#ffffff'; applySettings(); });
      await page.click('#cardLookProfiles .look-item .btn:text-is("Use")');
      await toasted(page, 'Look: Dusk');
      assert.equal(await page.evaluate(() => S.accent), '#00ff00');
      // Direction and control characters leave a name, typed or stored (they would make it read backwards).
      await page.fill('#lookName', '\u202eevil\u2066\u200f x');
      await page.click('#lookSave');
      await toasted(page, 'Saved look "evil x"');
      await page.fill('#lookName', '\u202e\u2069\u0007');
      await page.click('#lookSave');
      await toasted(page, 'Type a name first');
      const names = await page.evaluate(() => {
        store.set('qm.looks', [...store.get('qm.looks'), { id: 'stored1', name: 'a\u202eb\u0000c', vals: {} }, { id: 'stored2', name: '\u202d', vals: {} }]);
        return [qmLooks().map((p) => p.name), window.__palExtra().filter((i) => i.hint === 'look').map((i) => i.label)];
      });
      assert.deepEqual(names, [['Dusk', 'evil x', 'abc'], ['Look profile: Dusk', 'Look profile: evil x', 'Look profile: abc']]);
      await page.evaluate(() => store.set('qm.looks', Array.from({ length: 20 }, (_, i) => ({ id: 'x' + i, name: 'L' + i, vals: {} }))));
      await page.fill('#lookName', 'One more');
      await page.click('#lookSave');
      await toasted(page, '20 profiles is the maximum');
    });

    await t.test('night shift window wraps over midnight', async () => {
      const r = await page.evaluate(() => {
        const at = (from, to, h) => { S.nightFrom = from; S.nightTo = to; return qmNightOn(h); };
        return [at('21', '7', 23), at('21', '7', 6), at('21', '7', 7), at('17', '23', 17), at('17', '23', 23), at('0', '0', 22)];
      });
      assert.deepEqual(r, [true, true, false, true, false, true]);
    });

    await t.test('the 24-hour clock setting: every written time follows it unless the caller names a clock', async () => {
      const times = () => page.evaluate(() => {
        const d = new Date(2026, 4, 17, 18, 30, 5);
        const late = new Date(2026, 4, 17, 0, 5, 0);
        return [d.toLocaleTimeString('en-US'), late.toLocaleTimeString('en-US'), d.toLocaleString('en-US'),
          d.toLocaleTimeString('en-US', { hour12: true }), d.toLocaleDateString('en-US'),
          d.toLocaleString('en-US', { weekday: 'short' })];
      });
      await page.evaluate(() => { S.clock24 = true; applySettings(); });
      assert.deepEqual(await times(), ['18:30:05', '00:05:00', '5/17/2026, 18:30:05', '6:30:05 PM', '5/17/2026', 'Sun']);
      await page.evaluate(() => { S.clock24 = false; applySettings(); });
      assert.deepEqual(await times(), ['6:30:05 PM', '12:05:00 AM', '5/17/2026, 6:30:05 PM', '6:30:05 PM', '5/17/2026', 'Sun']);
      // A page time: the message list.
      await page.evaluate(() => { toast('A message with a time'); qmShowNotifications(); });
      const when = await page.textContent('#sheet .notif small');
      assert.match(when, /\d{1,2}:\d\d:\d\d [AP]M$/);
      await page.evaluate(() => { S.clock24 = true; applySettings(); qmShowNotifications(); });
      assert.match(await page.textContent('#sheet .notif small'), /(^|[^\d])([01]\d|2[0-3]):\d\d:\d\d$/);
      await page.evaluate(() => { $('#sheet').hidden = true; });
    });

    await t.test('sidebar buttons, interface size and the clean look reach the page', async () => {
      await page.evaluate(() => go('settings'));
      const boxes = await page.$$eval('#cardSidebarButtons [data-nav-key]', (b) => b.map((x) => x.dataset.navKey));
      assert.ok(!boxes.includes('play') && !boxes.includes('settings') && boxes.includes('skins'));
      await page.$eval('#cardSidebarButtons [data-nav-key="skins"]', (b) => b.click());
      assert.deepEqual(await page.evaluate(() => [S.hiddenNav, $('#sidebar .nav[data-page="skins"]').hidden]), [['skins'], true]);
      await page.evaluate(() => { S.hiddenNav = []; S.uiScale = 110; applySettings(); });
      assert.equal(await page.evaluate(() => document.documentElement.style.zoom), '1.1');
      await page.evaluate(() => { S.uiScale = 100; S.cleanLook = true; applySettings(); });
      assert.deepEqual(await page.evaluate(() => [document.documentElement.style.zoom, getComputedStyle($('#embers')).display]), ['', 'none']);
    });

    await t.test('the cursor: a built-in style becomes the cursor rule with its click point; Reset removes it', async () => {
      const rule = () => page.evaluate(() => $('#qmCursor') ? $('#qmCursor').textContent : '');
      await page.evaluate(() => { S.cursorMode = 'style'; S.cursorStyle = 'ring'; S.cursorHot = 'tl'; S.cursorSize = '32'; applySettings(); });
      assert.match(await rule(), /url\("data:image\/png;base64,[^"]+"\) 16 16, auto/);
      await page.evaluate(() => { S.cursorStyle = 'sword'; applySettings(); });
      assert.match(await rule(), /\) 30 1, auto/);
      await page.evaluate(() => { S.cursorStyle = 'arrow'; applySettings(); });
      assert.match(await rule(), /\) 1 1, auto/);
      await page.evaluate(() => go('settings'));
      await page.click('#cursorReset');
      assert.deepEqual(await page.evaluate(() => [S.cursorMode, S.cursorTrail]), ['default', 'off']);
      assert.equal(await rule(), '');
      // Choosing a pickaxe moves the click point to the top right; the recent list keeps one per name.
      const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
      await page.evaluate((p) => { qmChooseCursorItem('item', 'diamond_pickaxe', p); qmChooseCursorItem('item', 'diamond_pickaxe', p); }, png);
      await toasted(page, 'Cursor: diamond pickaxe');
      assert.deepEqual(await page.evaluate(() => [S.cursorMode, S.cursorHot, store.get('qm.cursorRecent').length]), ['item', 'tr', 1]);
      await until(async () => /\) 30 1, auto/.test(await rule()), 'the item cursor');
      await page.click('#cursorReset');
    });

    await t.test('no script errors', async () => {
      assert.deepEqual(app.errors, []);
      assert.deepEqual(await page.evaluate(() => window.qmErrors || []), []);
    });
  } finally {
    await app.close();
  }
});
