// The charts under the game: where the presses land around one target, the
// reaction times, and the score per game with its trend, for every game
// stored in this browser. The figures come from the program itself, in an
// instance of its own beside the game's, which re-runs each stored replay
// with the game's own code, as --stats does on the desktop; this file only
// draws them, as plain SVG: three small charts need no charting library.
'use strict';

window.RingshotCharts = (function () {
  const NS = 'http://www.w3.org/2000/svg';
  const Folder = '/replays';
  // Drawn back to front, as on the desktop picture.
  const Layers = [
    { key: 'after', name: 'after a hit' },
    { key: 'miss', name: 'miss' },
    { key: '1', name: '1 point' },
    { key: '5', name: '5 points' },
    { key: '10', name: '10 points' },
  ];
  let module = null;

  function element(name, attributes, text) {
    const e = document.createElementNS(NS, name);
    for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function svg(width, height, title) {
    const s = element('svg', { viewBox: `0 0 ${width} ${height}`, width, height, role: 'img', 'aria-label': title });
    s.appendChild(element('title', {}, title));
    return s;
  }

  // A frame with ticks and labels: x and y map chart values to the SVG.
  function axes(s, box, x, y, xTicks, yTicks, xLabel, yLabel, title, note) {
    s.appendChild(element('text', { x: box.x + box.w / 2, y: 18, class: 'chart-title' }, title));
    s.appendChild(element('text', { x: box.x + box.w / 2, y: 34, class: 'chart-note' }, note));
    s.appendChild(element('rect', { x: box.x, y: box.y, width: box.w, height: box.h, class: 'frame' }));
    for (const t of xTicks) {
      s.appendChild(element('line', { x1: x(t), x2: x(t), y1: box.y + box.h, y2: box.y + box.h + 5, class: 'tick' }));
      s.appendChild(element('text', { x: x(t), y: box.y + box.h + 18, class: 'tick-label' }, String(t)));
    }
    for (const t of yTicks) {
      s.appendChild(element('line', { x1: box.x - 5, x2: box.x, y1: y(t), y2: y(t), class: 'tick' }));
      s.appendChild(element('text', { x: box.x - 8, y: y(t) + 4, class: 'tick-label y' }, String(t)));
    }
    s.appendChild(element('text', { x: box.x + box.w / 2, y: box.y + box.h + 38, class: 'axis-label' }, xLabel));
    s.appendChild(element('text', {
      x: 14, y: box.y + box.h / 2, class: 'axis-label', transform: `rotate(-90 14 ${box.y + box.h / 2})`,
    }, yLabel));
  }

  // Round steps for an axis from 0 to top.
  function ticks(top) {
    const raw = top / 5;
    const power = Math.pow(10, Math.floor(Math.log10(Math.max(raw, 1))));
    const step = [1, 2, 5, 10].map(m => m * power).find(s => s >= raw) || power * 10;
    const out = [];
    for (let t = 0; t <= top + 1e-9; t += step) out.push(Math.round(t * 100) / 100);
    return out;
  }

  function dots(data) {
    const R = data.dotRange, E = data.farEdge;
    // The frame reaches farEdge: the margin beyond dotRange holds the far presses.
    const k = 3;
    const box = { x: 62, y: 48, w: 2 * E * k, h: 2 * E * k };
    const x = v => box.x + (v + E) * k;
    const y = v => box.y + (v + E) * k;  // down, as on the screen
    const s = svg(box.x + box.w + 18, box.y + box.h + 52, 'Where the presses land');
    s.id = 'chart-dots';
    const even = [-40, -20, 0, 20, 40];
    axes(s, box, x, y, even, even, 'right of the centre (px)', 'below the centre (px)', 'Where the presses land',
         `to scale, y down as on the screen; shaded where they pile up; x beyond ${R} px`);
    // Under the dots: each cell's shade grows with its share of the fullest cell.
    const cells = element('g', { class: 'cells' });
    let most = 0;
    for (let i = 2; i < data.cells.length; i += 3) most = Math.max(most, data.cells[i]);
    for (let i = 0; i < data.cells.length; i += 3) {
      const [cx, cy, n] = data.cells.slice(i, i + 3);
      cells.appendChild(element('rect', {
        x: x(cx), y: y(cy), width: data.densityCell * k, height: data.densityCell * k,
        'fill-opacity': (0.08 + 0.62 * n / most).toFixed(3), 'data-x': cx, 'data-y': cy, 'data-count': n,
      }));
    }
    s.appendChild(cells);
    s.appendChild(element('line', { x1: x(-E), x2: x(E), y1: y(0), y2: y(0), class: 'grid' }));
    s.appendChild(element('line', { x1: x(0), x2: x(0), y1: y(-E), y2: y(E), class: 'grid' }));
    s.appendChild(element('rect', { x: x(-R), y: y(-R), width: 2 * R * k, height: 2 * R * k, class: 'edge' }));
    for (const layer of Layers) {
      const g = element('g', { class: `dots layer-${layer.key}`, 'data-layer': layer.key });
      const places = data.places[layer.key];
      for (let i = 0; i < places.length; i += 2) {
        g.appendChild(element('circle', {
          cx: x(places[i]), cy: y(places[i + 1]), r: 2.2, 'data-x': places[i], 'data-y': places[i + 1],
        }));
      }
      s.appendChild(g);
    }
    const far = element('g', { class: 'far' });
    const arm = 3.5;
    for (let i = 0; i < data.far.length; i += 2) {
      const [fx, fy] = [data.far[i], data.far[i + 1]];
      const [px, py] = [x(fx), y(fy)];
      far.appendChild(element('path', {
        d: `M${px - arm},${py - arm}L${px + arm},${py + arm}M${px - arm},${py + arm}L${px + arm},${py - arm}`,
        'data-x': fx, 'data-y': fy,
      }));
    }
    s.appendChild(far);
    for (const r of data.ringRadii) {
      s.appendChild(element('circle', { cx: x(0), cy: y(0), r: r * k, class: 'ring' }));
      s.appendChild(element('text', { x: x(r * 0.72) + 2, y: y(-r * 0.72) - 2, class: 'ring-label' }, String(r)));
    }
    Layers.slice().reverse().forEach((layer, i) => {
      const ky = y(-45) + 15 * (i % 3), kx = x(i < 3 ? -46 : 24);
      s.appendChild(element('circle', { cx: kx, cy: ky, r: 4, class: `key layer-${layer.key}` }));
      s.appendChild(element('text', { x: kx + 9, y: ky + 4, class: 'key-label' }, layer.name));
    });
    return s;
  }

  function reactions(data) {
    const box = { x: 62, y: 48, w: 300, h: 300 };
    const top = Math.max(1, ...data.bins) * 1.1;
    const span = data.bins.length * data.binSeconds;
    const x = v => box.x + v / span * box.w;
    const y = v => box.y + box.h - v / top * box.h;
    const s = svg(380, 400, 'Reaction times');
    s.id = 'chart-reactions';
    axes(s, box, x, y, [0, 0.5, 1, 1.5, 2], ticks(top), "time from a target's appearance to its hit (s)", 'hits',
         'Reaction times', 'bins of 0.1 s; the last one holds 1.9 s and longer');
    const g = element('g', { class: 'bars' });
    data.bins.forEach((count, i) => {
      g.appendChild(element('rect', {
        x: x(i * data.binSeconds), width: x(data.binSeconds) - x(0), y: y(count), height: y(0) - y(count),
        'data-bin': i, 'data-count': count,
      }));
    });
    s.appendChild(g);
    return s;
  }

  function scores(data) {
    const box = { x: 62, y: 48, w: 300, h: 300 };
    const n = data.scores.length;
    const top = Math.max(10, ...data.scores) * 1.12;
    const x = v => box.x + (v - 0.5) / Math.max(n, 1) * box.w;
    const y = v => box.y + box.h - v / top * box.h;
    const s = svg(380, 400, 'Score per game');
    s.id = 'chart-scores';
    const every = Math.max(1, Math.ceil(n / 8));
    const xTicks = [];
    for (let g = 1; g <= n; g += every) xTicks.push(g);
    const verdict = data.trend.verdict === 'too few games for a trend' ? data.trend.verdict
      : `trend (dashed): ${data.trend.slope >= 0 ? '+' : ''}${data.trend.slope.toFixed(2)} points per game, ${data.trend.verdict}`;
    axes(s, box, x, y, xTicks, ticks(top), 'game, in the order played', 'score (points)', 'Score per game', verdict);
    s.appendChild(element('polyline', {
      points: data.scores.map((v, i) => `${x(i + 1)},${y(v)}`).join(' '), class: 'score-line',
    }));
    const g = element('g', { class: 'scores' });
    data.scores.forEach((v, i) => {
      g.appendChild(element('circle', { cx: x(i + 1), cy: y(v), r: 3.5, 'data-game': i + 1, 'data-score': v }));
    });
    s.appendChild(g);
    if (data.trend.verdict !== 'too few games for a trend') {
      const at = game => data.trend.intercept + data.trend.slope * game;
      s.appendChild(element('line', {
        x1: x(1), y1: y(at(1)), x2: x(n), y2: y(at(n)), class: 'trend', 'data-slope': data.trend.slope,
      }));
    }
    return s;
  }

  function percent(v) { return v === null ? '-' : (v * 100).toFixed(1) + ' %'; }

  function draw(data) {
    const section = document.getElementById('charts');
    const box = document.getElementById('charts-box');
    const summary = document.getElementById('charts-summary');
    box.replaceChildren();
    if (!data.games.length) {
      section.hidden = true;
      return;
    }
    const all = data.all;
    summary.textContent = `${data.games.length} ${data.games.length === 1 ? 'game' : 'games'}, ` +
      `${data.first.slice(0, 10)} to ${data.last.slice(0, 10)}: best ${data.best}, mean ${data.mean.toFixed(1)}; ` +
      `hits ${all.rings[0]} / ${all.rings[1]} / ${all.rings[2]} (10 / 5 / 1 points), ${all.misses} misses, ` +
      `accuracy ${percent(all.accuracy)}` +
      (all.medianDistance === null ? '' : `, median distance ${all.medianDistance.toFixed(1)} px`) +
      (all.medianReaction === null ? '' : `, median reaction ${all.medianReaction.toFixed(2)} s`) + '. ' +
      `Targets shown ${all.shown}, missed entirely ${all.untouched}; hits per target ${percent(all.hitsPerTarget)}.` +
      (all.offset ? ` Mean offset from the centre: ${all.offset}.` : '') +
      (data.counted < data.games.length
        ? ` Without a press: ${data.games.length - data.counted} of the games, left out of the mean and the trend.` : '') +
      (data.levels.length ? ' By level: ' + data.levels.map(l => `${l.level}: ${l.shown} targets, ${l.hits} hits, ` +
        `accuracy ${percent(l.accuracy)}, per target ${percent(l.hitsPerTarget)}` +
        (l.medianDistance === null ? '' : `, median ${l.medianDistance.toFixed(1)} px`) +
        (l.medianReaction === null ? '' : `, ${l.medianReaction.toFixed(2)} s`)).join('; ') + '.' : '');
    // In the desktop picture's colours (the stylesheet names them).
    for (const [name, colour] of Object.entries(data.colours)) {
      if (/^[a-z0-9]+$/.test(name) && /^#[0-9a-f]{6}$/.test(colour)) box.style.setProperty(`--${name}`, colour);
    }
    box.append(dots(data), reactions(data), scores(data));
    section.hidden = false;
  }

  // Copies the replays from the game's folder into the figures' instance of
  // the program (made by program, once) and draws what it makes of them;
  // resolves to that data.
  async function update(gameFS, folder, program) {
    if (!module) {
      module = program({ noInitialRun: true });
      module.catch(() => { module = null; });
    }
    const M = await module;
    if (!M.FS.analyzePath(Folder).exists) M.FS.mkdir(Folder);
    for (const name of M.FS.readdir(Folder)) if (name !== '.' && name !== '..') M.FS.unlink(`${Folder}/${name}`);
    if (gameFS.analyzePath(folder).exists) {
      for (const name of gameFS.readdir(folder)) {
        if (name.startsWith('.')) continue;
        const path = `${folder}/${name}`;
        if (!gameFS.isFile(gameFS.stat(path).mode)) continue;
        M.FS.writeFile(`${Folder}/${name}`, gameFS.readFile(path));
      }
    }
    const data = JSON.parse(M.ccall('ringshot_stats', 'string', ['string'], [Folder]));
    draw(data);
    return data;
  }

  return { update, draw };
})();
