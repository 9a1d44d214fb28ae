// The animated background on the full-window canvas `embers`: embers, stars, snow, code rain,
// aurora and a neon grid, in the tint colour. Nothing is drawn while motion is reduced, the clean
// look hides the canvas, or the page is hidden; particle counts follow the window's area.
qmSafe('background', () => {
  const canvas = $('#embers');
  if (!canvas) return;
  const ctx = canvas.getContext('2d');
  const rnd = (a, b) => a + Math.random() * (b - a);
  const GLYPHS = ['0', '1', '<', '>', '/', '\\', '|', '=', '+', '*', '#', '$', '%', '&', '@', 'R', 'S', 'T', 'O', 'N', 'E'];
  let W = 0;
  let H = 0;
  let mode = null;
  let parts = [];
  let shoot = null;
  let frame = 0;

  const hexRgb = (hex) => {
    const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(String(hex || ''));
    return m ? [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)] : [255, 45, 61];
  };
  // The particle colour: the tint, or a light grey-blue for a very dark tint.
  const colour = () => {
    const [r, g, b] = hexRgb(S.tint);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 < 0.25 ? [190, 190, 210] : [r, g, b];
  };
  const rgba = (c, a) => 'rgba(' + c[0] + ',' + c[1] + ',' + c[2] + ',' + a + ')';
  const area = () => Math.max(0.5, (W * H) / (1200 * 800));

  function seed() {
    W = canvas.width = window.innerWidth;
    H = canvas.height = window.innerHeight;
    parts = [];
    shoot = null;
    const n = (base) => Math.round(base * area());
    if (mode === 'embers') {
      for (let i = 0; i < n(60); i++) parts.push({ x: rnd(0, W), y: rnd(0, H), r: rnd(0.6, 2.6), v: rnd(0.2, 0.7), d: rnd(-0.15, 0.15), a: rnd(0.2, 0.8), p: rnd(0, 6) });
    } else if (mode === 'stars') {
      for (let i = 0; i < n(170); i++) parts.push({ x: rnd(0, W), y: rnd(0, H), r: rnd(0.3, 1.6), p: rnd(0, 6), s: rnd(0.01, 0.04) });
    } else if (mode === 'snow') {
      for (let i = 0; i < n(130); i++) parts.push({ x: rnd(0, W), y: rnd(0, H), r: rnd(1, 3.2), v: rnd(0.4, 1.4), p: rnd(0, 6), a: rnd(0.3, 0.9) });
    } else if (mode === 'matrix') {
      for (let i = 0; i < Math.ceil(W / 18); i++) parts.push({ head: rnd(-60, 0), v: rnd(0.12, 0.45), len: Math.round(rnd(8, 24)) });
    } else if (mode === 'aurora') {
      for (const shift of [0, 40, -40, 80]) parts.push({ x: rnd(0, W), y: rnd(0, H), r: rnd(260, 460), p: rnd(0, 6), s: rnd(0.002, 0.006), shift });
    }
  }

  function hueShift([r, g, b], deg) {
    const a = (deg * Math.PI) / 180;
    const c = Math.cos(a);
    const s = Math.sin(a);
    const m = [
      0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
      0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.14, 0.072 - c * 0.072 - s * 0.283,
      0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072,
    ];
    const cl = (v) => Math.max(0, Math.min(255, Math.round(v)));
    return [cl(m[0] * r + m[1] * g + m[2] * b), cl(m[3] * r + m[4] * g + m[5] * b), cl(m[6] * r + m[7] * g + m[8] * b)];
  }

  function draw() {
    const c = colour();
    ctx.globalCompositeOperation = 'source-over';
    ctx.clearRect(0, 0, W, H);
    if (mode === 'embers') {
      for (const p of parts) {
        p.y -= p.v;
        p.x += p.d + 0.3 * Math.sin(p.p);
        p.p += 0.02;
        if (p.y < -10) {
          p.y = H + 10;
          p.x = rnd(0, W);
        }
        const g = ctx.createRadialGradient(p.x, p.y, 0, p.x, p.y, p.r * 5);
        g.addColorStop(0, rgba(c, p.a));
        g.addColorStop(1, rgba(c, 0));
        ctx.fillStyle = g;
        ctx.beginPath();
        ctx.arc(p.x, p.y, p.r * 5, 0, Math.PI * 2);
        ctx.fill();
      }
    } else if (mode === 'stars') {
      for (const p of parts) {
        p.p += p.s;
        p.x -= 0.04;
        if (p.x < -2) p.x = W + 2;
        ctx.fillStyle = 'rgba(255,255,255,' + (0.25 + 0.6 * Math.abs(Math.sin(p.p))) + ')';
        ctx.beginPath();
        ctx.arc(p.x, p.y, p.r, 0, Math.PI * 2);
        ctx.fill();
      }
      if (!shoot && Math.random() < 0.004) shoot = { x: rnd(0.3 * W, W), y: rnd(0, 0.4 * H), vx: -rnd(8, 13), vy: rnd(3, 6), life: 1 };
      if (shoot) {
        const g = ctx.createLinearGradient(shoot.x, shoot.y, shoot.x - shoot.vx * 6, shoot.y - shoot.vy * 6);
        g.addColorStop(0, rgba(c, shoot.life));
        g.addColorStop(1, rgba(c, 0));
        ctx.strokeStyle = g;
        ctx.lineWidth = 2;
        ctx.beginPath();
        ctx.moveTo(shoot.x, shoot.y);
        ctx.lineTo(shoot.x - shoot.vx * 6, shoot.y - shoot.vy * 6);
        ctx.stroke();
        shoot.x += shoot.vx;
        shoot.y += shoot.vy;
        shoot.life -= 0.018;
        if (shoot.life <= 0) shoot = null;
      }
    } else if (mode === 'snow') {
      for (const p of parts) {
        p.y += p.v;
        p.x += 0.5 * Math.sin(p.p);
        p.p += 0.015;
        if (p.y > H + 5) {
          p.y = -5;
          p.x = rnd(0, W);
        }
        ctx.fillStyle = 'rgba(235,240,255,' + p.a + ')';
        ctx.beginPath();
        ctx.arc(p.x, p.y, p.r, 0, Math.PI * 2);
        ctx.fill();
      }
    } else if (mode === 'matrix') {
      ctx.font = '18px Consolas, monospace';
      const rows = H / 18;
      parts.forEach((col, i) => {
        col.head += col.v;
        if (col.head - col.len > rows) {
          col.head = rnd(-20, 0);
          col.len = Math.round(rnd(8, 24));
          col.v = rnd(0.12, 0.45);
        }
        const head = Math.floor(col.head);
        for (let k = 0; k < col.len; k++) {
          const r = head - k;
          if (r < 0 || r > rows) continue;
          const idx = (7 * i + 13 * r + (k === 0 ? Math.floor(frame / 8) : 0)) % 21;
          ctx.fillStyle = k === 0 ? 'rgba(255,255,255,0.9)' : rgba(c, (1 - k / col.len) * 0.7);
          ctx.fillText(GLYPHS[idx], i * 18, r * 18);
        }
      });
    } else if (mode === 'aurora') {
      ctx.globalCompositeOperation = 'lighter';
      for (const b of parts) {
        b.p += b.s;
        const x = b.x + 220 * Math.sin(3 * b.p);
        const y = b.y + 150 * Math.cos(2.3 * b.p);
        const hc = hueShift(c, b.shift);
        const g = ctx.createRadialGradient(x, y, 0, x, y, b.r);
        g.addColorStop(0, rgba(hc, 0.22));
        g.addColorStop(1, rgba(hc, 0));
        ctx.fillStyle = g;
        ctx.fillRect(x - b.r, y - b.r, b.r * 2, b.r * 2);
      }
    } else if (mode === 'grid') {
      const hz = H * 0.52;
      const off = (frame * 0.006) % 1;
      ctx.lineWidth = 1;
      for (let j = 0; j < 14; j++) {
        const t = (j + off) / 14;
        const y = hz + (H - hz) * t * t;
        ctx.strokeStyle = rgba(c, 0.08 + 0.3 * t);
        ctx.beginPath();
        ctx.moveTo(0, y);
        ctx.lineTo(W, y);
        ctx.stroke();
      }
      ctx.strokeStyle = rgba(c, 0.18);
      for (let i = -16; i <= 16; i++) {
        ctx.beginPath();
        ctx.moveTo(W / 2 + 14 * i, hz);
        ctx.lineTo(W / 2 + (i * W) / 12, H);
        ctx.stroke();
      }
      const g = ctx.createLinearGradient(0, hz - 60, 0, hz + 40);
      g.addColorStop(0, rgba(c, 0));
      g.addColorStop(0.6, rgba(c, 0.22));
      g.addColorStop(1, rgba(c, 0));
      ctx.fillStyle = g;
      ctx.fillRect(0, hz - 60, W, 100);
    }
  }

  const wanted = () => (S.motionOff || document.hidden || S.cleanLook !== false ? null : S.bg);
  const moving = () => !!mode && !['plain', 'image'].includes(mode);
  // Frames are asked for only while a moving style draws; a still page (the clean look, reduced
  // motion, a plain or picture background, a hidden window) asks for none until something changes.
  let raf = 0;
  function loop() {
    raf = 0;
    frame++;
    const want = wanted();
    if (want !== mode) {
      mode = want;
      seed();
      if (!mode) ctx.clearRect(0, 0, W, H);
    }
    if (moving()) {
      draw();
      raf = requestAnimationFrame(loop);
    }
  }
  const kick = () => {
    if (!raf && (wanted() !== mode || moving())) raf = requestAnimationFrame(loop);
  };
  const prevApply = applySettings;
  applySettings = function () {
    const r = prevApply.apply(this, arguments);
    kick();
    return r;
  };
  document.addEventListener('visibilitychange', kick);
  window.addEventListener('resize', () => {
    if (mode) seed();
    kick();
  });
  // For tests and the look of a still page: how many particles the current style keeps.
  window.qmBackgroundCount = () => parts.length;
  window.qmBackgroundRunning = () => raf !== 0;
  raf = requestAnimationFrame(loop);
});
