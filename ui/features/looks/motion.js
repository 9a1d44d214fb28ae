// Effects that move or sound: page transitions, card hover effects, click ripples, ambient
// particles, mouse parallax, staggered cards, counting numbers, logo animation, the pulsing Play
// button and interface sounds made with Web Audio. "Reduce motion" stops every one of them.
const QM_SOUND_PACKS = {
  soft: { click: [[520, 0.07, 'sine']], ok: [[660, 0.12, 'sine'], [880, 0.16, 'sine', 0.1]] },
  retro: { click: [[440, 0.05, 'square'], [660, 0.05, 'square', 0.05]], ok: [[523, 0.08, 'square'], [659, 0.08, 'square', 0.09], [784, 0.14, 'square', 0.18]] },
  glass: { click: [[1200, 0.09, 'triangle']], ok: [[988, 0.12, 'triangle'], [1318, 0.2, 'triangle', 0.12]] },
  bell: { click: [[1568, 0.18, 'sine']], ok: [[1047, 0.25, 'sine'], [1319, 0.25, 'sine', 0.12], [1568, 0.4, 'sine', 0.24]] },
  bubble: { click: [[420, 0.05, 'sine'], [640, 0.06, 'sine', 0.04]], ok: [[300, 0.08, 'sine'], [500, 0.1, 'sine', 0.08], [800, 0.14, 'sine', 0.16]] },
  pluck: { click: [[330, 0.09, 'triangle']], ok: [[262, 0.12, 'triangle'], [330, 0.12, 'triangle', 0.1], [392, 0.12, 'triangle', 0.2], [523, 0.25, 'triangle', 0.3]] },
  drum: { click: [[110, 0.08, 'square']], ok: [[110, 0.1, 'square'], [165, 0.1, 'square', 0.12], [220, 0.18, 'square', 0.24]] },
};
const QM_AMBIENT_BASE = { snow: 120, rain: 140, stars: 90, fireflies: 40, bubbles: 35, sparks: 70, leaves: 50, orbs: 16, warp: 130, confetti: 90 };
const QM_CLICKABLE = 'button, .nav, .chip, .chip-btn, .wiki-tile, .pick-item';

const qmMotionAllowed = () => !S.motionOff && S.anim !== false;

// The number of ambient particles for a mode at the current density.
function qmAmbientCount(mode) {
  return Math.round(((Number(S.ambientDensity) || 0) / 100) * (QM_AMBIENT_BASE[mode] || 0) * 1.4);
}

// The gain of one tone. A volume of 0 is silent (no tone is played at all).
function qmSoundVolume() {
  const v = Number(S.soundVol);
  if (!Number.isFinite(v) || v <= 0) return 0;
  return Math.max(0.001, (v / 100) * 0.15);
}

let qmAudio = null;
// How many sounds played (a `var`: the window property the looks tests count).
var qmSoundsPlayed = 0;
function qmPlayTones(tones) {
  const vol = qmSoundVolume();
  if (!vol || !tones) return;
  try {
    if (!qmAudio) qmAudio = new (window.AudioContext || window.webkitAudioContext)();
    const now = qmAudio.currentTime;
    for (const [freq, dur, wave, delay = 0] of tones) {
      const osc = qmAudio.createOscillator();
      const gain = qmAudio.createGain();
      osc.type = wave;
      osc.frequency.value = freq;
      const t0 = now + delay;
      gain.gain.setValueAtTime(0.0001, t0);
      gain.gain.exponentialRampToValueAtTime(vol, t0 + 0.01);
      gain.gain.exponentialRampToValueAtTime(0.0001, t0 + dur);
      osc.connect(gain).connect(qmAudio.destination);
      osc.start(t0);
      osc.stop(t0 + dur + 0.02);
    }
    qmSoundsPlayed++;
  } catch (e) {
    /* audio failures are silent */
  }
}

function qmSound(kind) {
  const pack = QM_SOUND_PACKS[S.sounds];
  if (pack) qmPlayTones(pack[kind]);
}

qmSafe('motion', () => {
  const slot = $('#cardMotionSlot');
  qmCard('Motion', 'appearance', [
    ['s', 'pageTrans', 'Page transition', 'How a page appears when you open it', [['slide-up', 'Slide up'], ['slide-left', 'Slide from the right'],
      ['slide-right', 'Slide from the left'], ['fade', 'Fade'], ['zoom', 'Zoom in'], ['flip', 'Flip'], ['blur', 'Blur in'], ['drop', 'Drop down'],
      ['rotate', 'Rotate in'], ['swing', 'Swing'], ['curtain', 'Curtain'], ['bounce', 'Bounce']], 'slide-up'],
    ['s', 'hoverFx', 'Card hover effect', 'What cards do when the mouse is over them', [['lift', 'Lift'], ['scale', 'Grow'], ['tilt', 'Tilt'],
      ['glow', 'Glow'], ['wobble', 'Wobble'], ['pulse', 'Pulse'], ['shine', 'Shine sweep'], ['none', 'Nothing']], 'lift'],
    ['t', 'clickRipple', 'Click ripples', 'A ripple spreads from the spot you click on buttons', true],
    ['s', 'ambient', 'Ambient effect', 'Particles floating over the background', [['none', 'None'], ['snow', 'Snow'], ['rain', 'Rain'],
      ['stars', 'Twinkling stars'], ['fireflies', 'Fireflies'], ['bubbles', 'Bubbles'], ['matrix', 'Code rain'], ['aurora', 'Aurora'],
      ['sparks', 'Sparks'], ['leaves', 'Falling leaves'], ['orbs', 'Soft orbs'], ['warp', 'Warp speed'], ['confetti', 'Confetti'],
      ['lightning', 'Lightning flashes']], 'none'],
    ['r', 'ambientDensity', 'Ambient amount', 'How many particles', 10, 100, '%', 50],
    ['s', 'logoAnim', 'Logo animation', 'The logo in the top corner', [['none', 'Still'], ['pulse', 'Pulse'], ['float', 'Float'], ['spin', 'Spin'],
      ['glow', 'Breathing glow']], 'none'],
    ['t', 'playPulse', 'Pulsing Play button', 'A slow pulse on the main button while idle', false],
    ['t', 'cardStagger', 'Staggered cards', 'Cards appear one after another when a page opens', false],
    ['t', 'parallax', 'Mouse parallax', 'The background shifts slightly as you move the mouse', false],
    ['t', 'countUp', 'Counting numbers', 'Stats count up when you open them', true],
  ], slot);
  const night = $('#cardNight');
  if (night) {
    const tmp = qmCard('', 'appearance', [
      ['s', 'sounds', 'Interface sounds', 'Small sounds for clicks and when the game starts (made on the fly, no files)', [['off', 'Off'], ['soft', 'Soft'],
        ['retro', 'Retro'], ['glass', 'Glass'], ['bell', 'Bells'], ['bubble', 'Bubbles'], ['pluck', 'Plucked strings'], ['drum', 'Drums']], 'off'],
      ['r', 'soundVol', 'Sound volume', 'How loud the sounds are', 0, 100, '%', 40],
    ]);
    for (const row of $$('.row', tmp)) night.appendChild(row);
    tmp.remove();
  }

  // Ambient particles on their own canvas just above the background.
  const cv = el('canvas');
  cv.id = 'ambient';
  const embers = $('#embers');
  embers.parentNode.insertBefore(cv, embers.nextSibling);
  const ctx = cv.getContext('2d');
  const rnd = (a, b) => a + Math.random() * (b - a);
  let mode = 'none';
  let parts = [];
  let flash = 0;
  let cols = [];
  let last = 0;
  let raf = 0;
  const accent = () => getComputedStyle(document.documentElement).getPropertyValue('--red').trim() || '#ff2d3d';
  const W = () => cv.width;
  const H = () => cv.height;
  function make(m, seeding) {
    const w = W();
    const h = H();
    const p = { x: rnd(0, w), y: seeding ? rnd(0, h) : 0, ph: rnd(0, 6) };
    switch (m) {
      case 'snow': return Object.assign(p, { r: rnd(1, 3.5), v: rnd(0.4, 1.4), y: seeding ? p.y : -5 });
      case 'rain': return Object.assign(p, { len: rnd(10, 24), v: rnd(9, 16), y: seeding ? p.y : -24 });
      case 'stars': return Object.assign(p, { r: rnd(0.5, 1.9), s: rnd(0.01, 0.04), y: rnd(0, h) });
      case 'fireflies': return Object.assign(p, { a: rnd(0, Math.PI * 2), v: rnd(0.2, 0.7), y: rnd(0, h) });
      case 'bubbles': return Object.assign(p, { r: rnd(3, 13), v: rnd(0.3, 1.1), y: seeding ? p.y : h + 14 });
      case 'sparks': return Object.assign(p, { v: rnd(0.8, 2.8), life: seeding ? rnd(0, 1) : 1, r: rnd(1, 2.8), d: rnd(-0.3, 0.3), y: seeding ? p.y : h + 3 });
      case 'leaves': return Object.assign(p, { r: rnd(4, 8), v: rnd(0.5, 1.3), rot: rnd(0, 6), hue: rnd(20, 110), y: seeding ? p.y : -10 });
      case 'orbs': return Object.assign(p, { r: rnd(25, 75), vx: rnd(-0.15, 0.15), vy: rnd(-0.15, 0.15), a: rnd(0.04, 0.12), y: rnd(0, h) });
      case 'warp': return Object.assign(p, { a: rnd(0, Math.PI * 2), d: rnd(0, 60), v: rnd(2, 6) });
      case 'confetti': return Object.assign(p, { w: rnd(4, 9), hh: rnd(2, 5), v: rnd(1, 3), rot: rnd(0, 6), hue: rnd(0, 360), y: seeding ? p.y : -10 });
      default: return p;
    }
  }
  function seed() {
    cv.width = window.innerWidth;
    cv.height = window.innerHeight;
    parts = [];
    for (let i = 0; i < qmAmbientCount(mode); i++) parts.push(make(mode, true));
    cols = Array.from({ length: Math.ceil(cv.width / 16) }, () => rnd(0, cv.height / 16));
  }
  function frame(t) {
    raf = requestAnimationFrame(frame);
    if (t - last < 33) return;
    last = t;
    const w = W();
    const h = H();
    const a = accent();
    if (mode === 'matrix') {
      ctx.globalCompositeOperation = 'destination-out';
      ctx.fillStyle = 'rgba(0,0,0,0.14)';
      ctx.fillRect(0, 0, w, h);
      ctx.globalCompositeOperation = 'source-over';
      ctx.font = '14px monospace';
      ctx.fillStyle = a;
      ctx.globalAlpha = 0.75;
      cols.forEach((row, i) => {
        ctx.fillText(Math.random() < 0.5 ? '1' : '0', i * 16, row * 16);
        cols[i] = row + 0.5 + (Number(S.ambientDensity) || 0) / 200;
        if (cols[i] * 16 > h && Math.random() < 0.025) cols[i] = 0;
      });
      ctx.globalAlpha = 1;
      return;
    }
    ctx.clearRect(0, 0, w, h);
    if (mode === 'aurora') {
      const ts = t / 1000;
      ctx.lineWidth = 70;
      ctx.globalAlpha = 0.09 + (Number(S.ambientDensity) || 0) / 1000;
      for (let k = 0; k < 4; k++) {
        ctx.strokeStyle = k % 2 ? '#5fd0ff' : a;
        ctx.beginPath();
        for (let x = 0; x <= w + 24; x += 24) {
          const y = 0.22 * h + 46 * k + 54 * Math.sin(0.004 * x + 0.6 * ts + k);
          if (x === 0) ctx.moveTo(x, y);
          else ctx.lineTo(x, y);
        }
        ctx.stroke();
      }
      ctx.globalAlpha = 1;
      return;
    }
    if (mode === 'lightning') {
      if (!flash && Math.random() < (0.004 * (Number(S.ambientDensity) || 0)) / 10) flash = 1;
      if (flash > 0) {
        ctx.fillStyle = 'rgba(200,220,255,' + 0.22 * flash + ')';
        ctx.fillRect(0, 0, w, h);
        flash = Math.max(0, flash - 0.08);
      }
      return;
    }
    for (let i = 0; i < parts.length; i++) {
      const p = parts[i];
      let gone = false;
      ctx.globalAlpha = 1;
      switch (mode) {
        case 'snow':
          p.y += p.v;
          p.x += 0.5 * Math.sin(p.ph);
          p.ph += 0.02;
          ctx.fillStyle = 'rgba(255,255,255,0.8)';
          ctx.beginPath();
          ctx.arc(p.x, p.y, p.r, 0, 7);
          ctx.fill();
          gone = p.y > h + 5;
          break;
        case 'rain':
          p.y += p.v;
          p.x -= 0.6;
          ctx.strokeStyle = 'rgba(170,200,255,0.4)';
          ctx.lineWidth = 1;
          ctx.beginPath();
          ctx.moveTo(p.x, p.y);
          ctx.lineTo(p.x - 1.5, p.y + p.len);
          ctx.stroke();
          gone = p.y > h;
          break;
        case 'stars':
          p.ph += p.s;
          ctx.fillStyle = 'rgba(255,255,255,' + (0.35 + 0.65 * Math.abs(Math.sin(p.ph))) + ')';
          ctx.beginPath();
          ctx.arc(p.x, p.y, p.r, 0, 7);
          ctx.fill();
          break;
        case 'fireflies':
          p.a += rnd(-0.15, 0.15);
          p.x += Math.cos(p.a) * p.v;
          p.y += Math.sin(p.a) * p.v;
          if (p.x < 0 || p.x > w) p.a = Math.PI - p.a;
          if (p.y < 0 || p.y > h) p.a = -p.a;
          p.ph += 0.04;
          ctx.globalAlpha = 0.4 + 0.6 * Math.abs(Math.sin(p.ph));
          ctx.shadowColor = a;
          ctx.shadowBlur = 14;
          ctx.fillStyle = a;
          ctx.beginPath();
          ctx.arc(p.x, p.y, 2.2, 0, 7);
          ctx.fill();
          ctx.shadowBlur = 0;
          break;
        case 'bubbles':
          p.y -= p.v;
          p.x += 0.4 * Math.sin(p.ph);
          p.ph += 0.02;
          ctx.strokeStyle = 'rgba(255,255,255,0.3)';
          ctx.lineWidth = 1.2;
          ctx.beginPath();
          ctx.arc(p.x, p.y, p.r, 0, 7);
          ctx.stroke();
          gone = p.y < -p.r;
          break;
        case 'sparks':
          p.y -= p.v;
          p.x += p.d;
          p.life -= 0.006;
          ctx.globalAlpha = Math.max(0, p.life);
          ctx.fillStyle = a;
          ctx.beginPath();
          ctx.arc(p.x, p.y, p.r, 0, 7);
          ctx.fill();
          gone = p.life <= 0 || p.y < 0;
          break;
        case 'leaves':
          p.y += p.v;
          p.x += 1.1 * Math.sin(p.ph);
          p.ph += 0.03;
          p.rot += 0.02;
          ctx.fillStyle = 'hsl(' + p.hue + ',70%,45%)';
          ctx.beginPath();
          ctx.ellipse(p.x, p.y, p.r, p.r / 2, p.rot, 0, 7);
          ctx.fill();
          gone = p.y > h + 10;
          break;
        case 'orbs': {
          p.x += p.vx;
          p.y += p.vy;
          if (p.x < -p.r || p.x > w + p.r) p.vx = -p.vx;
          if (p.y < -p.r || p.y > h + p.r) p.vy = -p.vy;
          const g = ctx.createRadialGradient(p.x, p.y, 0, p.x, p.y, p.r);
          g.addColorStop(0, a);
          g.addColorStop(1, 'transparent');
          ctx.globalAlpha = Math.min(1, 2.2 * p.a);
          ctx.fillStyle = g;
          ctx.fillRect(p.x - p.r, p.y - p.r, p.r * 2, p.r * 2);
          break;
        }
        case 'warp': {
          const step = p.v * (1 + p.d / 160);
          const x0 = w / 2 + Math.cos(p.a) * p.d;
          const y0 = h / 2 + Math.sin(p.a) * p.d;
          p.d += step;
          ctx.strokeStyle = 'rgba(255,255,255,0.55)';
          ctx.lineWidth = 1.2;
          ctx.beginPath();
          ctx.moveTo(x0, y0);
          ctx.lineTo(w / 2 + Math.cos(p.a) * p.d, h / 2 + Math.sin(p.a) * p.d);
          ctx.stroke();
          gone = p.d > Math.max(w, h);
          break;
        }
        case 'confetti':
          p.y += p.v;
          p.x += 0.8 * Math.sin(p.ph);
          p.ph += 0.03;
          p.rot += 0.05;
          ctx.save();
          ctx.translate(p.x, p.y);
          ctx.rotate(p.rot);
          ctx.fillStyle = 'hsl(' + p.hue + ',85%,60%)';
          ctx.fillRect(-p.w / 2, -p.hh / 2, p.w, p.hh);
          ctx.restore();
          gone = p.y > h + 10;
          break;
        default:
          break;
      }
      if (gone || p.x < -40 || p.x > w + 40) {
        const n = make(mode, false);
        if (mode === 'warp') n.d = rnd(0, 60);
        parts[i] = n;
      }
    }
    ctx.globalAlpha = 1;
  }
  function stop() {
    cancelAnimationFrame(raf);
    raf = 0;
    parts = [];
    ctx.clearRect(0, 0, cv.width, cv.height);
  }
  function sync() {
    const want = !qmMotionAllowed() || document.hidden ? 'none' : S.ambient || 'none';
    if (want === mode && raf) {
      if (parts.length !== qmAmbientCount(mode)) seed();
      return;
    }
    if (want === mode && want === 'none') return;
    stop();
    mode = want;
    if (mode !== 'none') {
      seed();
      raf = requestAnimationFrame(frame);
    }
  }
  window.qmAmbientState = () => ({ mode, count: parts.length, running: !!raf });
  window.addEventListener('resize', () => {
    if (mode !== 'none') seed();
  });
  document.addEventListener('visibilitychange', sync);

  // Click ripples and click sounds.
  document.addEventListener('mousedown', (e) => {
    const t = e.target.closest && e.target.closest(QM_CLICKABLE);
    if (!t || !S.clickRipple || !qmMotionAllowed()) return;
    const r = t.getBoundingClientRect();
    const size = 2 * Math.max(r.width, r.height);
    const rip = el('span', 'qm-ripple');
    rip.style.width = rip.style.height = size + 'px';
    rip.style.left = e.clientX - r.left - size / 2 + 'px';
    rip.style.top = e.clientY - r.top - size / 2 + 'px';
    t.classList.add('rippling');
    if (getComputedStyle(t).position === 'static') t.classList.add('ripple-rel');
    t.appendChild(rip);
    setTimeout(() => {
      rip.remove();
      if (!$('.qm-ripple', t)) t.classList.remove('rippling', 'ripple-rel');
    }, 600);
  });
  document.addEventListener('click', (e) => {
    if (e.target.closest && e.target.closest(QM_CLICKABLE) && S.sounds && S.sounds !== 'off') qmSound('click');
  }, true);

  // Parallax.
  document.addEventListener('mousemove', (e) => {
    if (!S.parallax || !qmMotionAllowed()) return;
    const root = document.documentElement.style;
    root.setProperty('--mx', (e.clientX / window.innerWidth - 0.5).toFixed(3));
    root.setProperty('--my', (e.clientY / window.innerHeight - 0.5).toFixed(3));
  });

  // Staggered cards and counting numbers when a page opens.
  const innerGo = go;
  go = function (name) {
    innerGo(name);
    if (!qmMotionAllowed()) return;
    const sec = $('#page-' + name);
    if (S.cardStagger && sec) {
      const cards = $$('.card, .inst, .wiki-tile, .mod-row', sec).slice(0, 24);
      cards.forEach((c, i) => {
        c.style.setProperty('--i', String(i));
        c.classList.add('stagger');
      });
      setTimeout(() => cards.forEach((c) => c.classList.remove('stagger')), 1400);
    }
    if (name === 'news' && S.countUp) setTimeout(() => qmCountUp($('#page-news')), 60);
  };

  // The start sound once the launch call returned and the game runs.
  const innerStart = startGame;
  startGame = async function (inst, ...rest) {
    const r = await innerStart(inst, ...rest);
    if (inst && running.has(inst.id)) qmSound('ok');
    return r;
  };

  const inner = applySettings;
  applySettings = function () {
    inner();
    const body = document.body;
    body.dataset.pt = String(S.pageTrans || 'slide-up');
    body.dataset.hf = String(S.hoverFx || 'lift');
    body.dataset.la = String(S.logoAnim || 'none');
    body.classList.toggle('v-pulse', !!S.playPulse);
    body.classList.toggle('v-parallax', !!S.parallax);
    sync();
  };
  applySettings();
});

// Numbers of the stats strip count up from 0 over 700 ms, keeping their unit.
function qmCountUp(root) {
  if (!root) return;
  for (const n of $$('.stat-num, .stats-strip b', root)) {
    const m = /^(\d+(?:\.(\d))?)(.*)$/.exec(n.textContent.trim());
    if (!m) continue;
    const goal = Number(m[1]);
    const dec = m[2] ? 1 : 0;
    const unit = m[3];
    const t0 = performance.now();
    const step = (t) => {
      const k = Math.min(1, (t - t0) / 700);
      n.textContent = (goal * (1 - Math.pow(1 - k, 3))).toFixed(dec) + unit;
      if (k < 1) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }
}
