// The waveform of the last run: the whole recording in a strip, the view
// shown in it as a box, and the view below, with its time axis in seconds and
// its scale of sample values. Zoomed with the wheel or + and -, moved by
// dragging, with the arrow keys or by a click in the strip, 0 for the whole.
// The engine's columns draw a wide view; a view closer than they go is drawn
// from the samples themselves, read again from the WAV.
"use strict";

const kTrace = "#2a62b5";
const kClosest = 8;  // samples across the view at the closest
// The view's margins, where its scales go; the strip has the same sides.
const kMargin = {left: 64, right: 12, top: 10, bottom: 30};

const wave = {
  columns: null,  // {first, span, low, high}: the engine's columns, from sample 0
  close: null,    // the same, a column a sample, of a stretch read from the WAV
  samples: 0, rate: 0, wav: null, at: 0,
  from: 0, to: 0,  // the view, in samples
  run: 0,          // counts the runs, so that a late read for an earlier one is dropped
  reading: null,   // the stretch being read

  // `w`: the run's columns; `wav`: {blob, at, rate}, where its samples lie.
  set(w, wav) {
    this.columns = {first: 0, span: w.span, low: w.low, high: w.high};
    this.close = null;
    this.samples = w.samples;
    this.wav = wav.blob;
    this.at = wav.at;
    this.rate = wav.rate;
    this.from = 0;
    this.to = w.samples;
    ++this.run;
  },

  zoom(factor, centre) {
    const count = this.to - this.from;
    const wanted = Math.max(Math.min(kClosest, this.samples),
                            Math.min(this.samples, Math.round(count * factor)));
    this.moveTo(Math.round(this.from + centre * count - centre * wanted), wanted);
  },
  pan(samples) {
    this.moveTo(this.from + Math.round(samples), this.to - this.from);
  },
  centreOn(sample) {
    const count = this.to - this.from;
    this.moveTo(Math.round(sample - count / 2), count);
  },
  moveTo(from, count) {
    this.from = Math.max(0, Math.min(this.samples - count, from));
    this.to = this.from + count;
    this.draw();
  },

  // The columns that show the view: the engine's where they are as many as
  // the view's pixels, else the samples themselves, read for the view and a
  // quarter of it on each side (meanwhile the engine's columns, coarser).
  source(pixels) {
    const {from, to, columns, close} = this;
    if (columns.span === 1 || (to - from) / columns.span >= pixels) return columns;
    if (close && close.first <= from && close.first + close.low.length >= to) return close;
    const count = to - from;
    const side = Math.ceil(count / 4);
    this.read(Math.max(0, from - side), Math.min(this.samples, to + side));
    return columns;
  },
  async read(from, to) {
    const run = this.run, key = from + ":" + to;
    if (this.reading === key) return;
    this.reading = key;
    let bytes;
    try {
      bytes = await this.wav.slice(this.at + 2 * from, this.at + 2 * to).arrayBuffer();
    } catch {
      bytes = null;  // the file gone since: the columns stay
    }
    if (run !== this.run || this.reading !== key) return;
    this.reading = null;
    if (!bytes) return;
    const data = new DataView(bytes), samples = new Int16Array(bytes.byteLength >> 1);
    for (let i = 0; i < samples.length; ++i) samples[i] = data.getInt16(2 * i, true);
    this.close = {first: from, span: 1, low: samples, high: samples};
    this.draw();
  },

  draw() {
    const canvas = $("waveform"), context = canvas.getContext("2d");
    const box = plotBox(canvas);
    context.fillStyle = "#fcfcfc";
    context.fillRect(0, 0, canvas.width, canvas.height);
    drawValueScale(context, box);
    drawTimeAxis(context, box, this.from, this.to, this.rate);
    context.save();
    context.beginPath();
    context.rect(box.left, box.top, box.width, box.height);
    context.clip();
    const source = this.source(box.width);
    drawColumns(context, box, source, this.from, this.to, true);
    context.restore();
    // The view and the box its samples are drawn in, for whoever reads the canvas.
    Object.assign(canvas.dataset, {
      from: this.from, to: this.to, fromSamples: source === this.close,
      left: box.left, right: box.left + box.width, top: box.top, bottom: box.top + box.height,
    });
    this.drawWhole();
    $("waveinfo").textContent = describeView(this.from, this.to, this.samples, this.rate);
  },

  // The sample under the pointer, `fraction` across the view: its number,
  // its time and, where the view shows single samples, its value.
  point(fraction) {
    const sample = Math.min(this.to - 1, this.from + Math.floor(fraction * (this.to - this.from)));
    const shown = [this.close, this.columns].find(c => c && c.span === 1 && c.first <= sample &&
                                                   sample < c.first + c.low.length);
    const time = this.rate > 0 ? ` (${formatNumber(sample / this.rate, 5)} s)` : "";
    const value = shown && (this.to - this.from) <= plotBox($("waveform")).width ?
      ": " + shown.low[sample - shown.first] : "";
    $("wavepoint").textContent = `${formatNumber(sample + 1, 0)}. minta${time}${value}`;
  },

  // The strip: the whole from the engine's columns, the view as a box.
  drawWhole() {
    const canvas = $("overview"), context = canvas.getContext("2d");
    const box = plotBox(canvas, {top: 4, bottom: 4});
    context.fillStyle = "#fcfcfc";
    context.fillRect(0, 0, canvas.width, canvas.height);
    drawColumns(context, box, this.columns, 0, this.samples, false);
    const x = sample => box.left + sample * box.width / Math.max(1, this.samples);
    const left = x(this.from), width = Math.max(2, x(this.to) - left);
    context.fillStyle = "rgba(240, 150, 20, 0.25)";
    context.fillRect(left, 0, width, canvas.height);
    context.strokeStyle = "#d07000";
    context.strokeRect(left + 0.5, 0.5, width - 1, canvas.height - 1);
  },
};

function plotBox(canvas, margins = kMargin) {
  const {left, right} = kMargin, {top, bottom} = margins;
  return {left, top, width: canvas.width - left - right, height: canvas.height - top - bottom};
}

// The pixel row of a sample's value.
function rowOf(box, value) {
  return box.top + (32767 - value) * (box.height - 1) / 65535;
}

// Each pixel the least and the most of the columns it covers, or, where the
// samples are fewer than the pixels, a line through them, each a dot where
// there is room to see it and `dots`.
function drawColumns(context, box, columns, from, to, dots) {
  const count = to - from;
  if (count <= 0) return;
  const {first, span, low, high} = columns;
  context.fillStyle = context.strokeStyle = kTrace;
  if (span === 1 && count <= box.width) {
    const x = i => box.left + (i - from + 0.5) * box.width / count;
    context.beginPath();
    for (let i = from; i < to; ++i) context.lineTo(x(i), rowOf(box, low[i - first]));
    context.stroke();
    if (dots && count <= box.width / 6) {
      for (let i = from; i < to; ++i) context.fillRect(x(i) - 2, rowOf(box, low[i - first]) - 2, 5, 5);
    }
    return;
  }
  for (let x = 0; x < box.width; ++x) {
    const start = from + Math.floor(x * count / box.width);
    const end = Math.max(start + 1, from + Math.floor((x + 1) * count / box.width));
    // From the column before, so that each pixel's stroke meets the last one's.
    const firstColumn = Math.floor(start / span) - first - (x > 0 ? 1 : 0);
    const lastColumn = Math.min(low.length, Math.floor((end - 1) / span) - first + 1);
    let least = 32767, most = -32768;
    for (let i = Math.max(0, firstColumn); i < lastColumn; ++i) {
      least = Math.min(least, low[i]);
      most = Math.max(most, high[i]);
    }
    if (least > most) continue;
    const top = rowOf(box, most);
    context.fillRect(box.left + x, top, 1, Math.max(1, rowOf(box, least) - top));
  }
}

// The scale of sample values on the left, with lines across at each mark.
function drawValueScale(context, box) {
  context.font = "12px system-ui, sans-serif";
  context.textAlign = "right";
  context.textBaseline = "middle";
  for (const value of [32767, 16384, 0, -16384, -32768]) {
    const y = Math.round(rowOf(box, value)) + 0.5;
    context.fillStyle = value === 0 ? "#bbb" : "#e4e4e4";
    context.fillRect(box.left, y - 0.5, box.width, 1);
    context.fillStyle = "#555";
    context.fillText(value.toLocaleString("hu"), box.left - 6, y);
  }
}

// The time axis below: marks a round number of seconds apart (of samples,
// where the rate is 0), about every 100 pixels.
function drawTimeAxis(context, box, from, to, rate) {
  const perSecond = rate > 0 ? rate : 1, unit = rate > 0 ? " s" : "";
  const span = (to - from) / perSecond, wanted = span * 100 / box.width;
  const power = 10 ** Math.floor(Math.log10(wanted || 1));
  let step = [1, 2, 5, 10].map(m => m * power).find(s => s >= wanted);
  if (rate <= 0) step = Math.max(1, step);
  const decimals = Math.max(0, -Math.floor(Math.log10(step)));
  context.textAlign = "center";
  context.textBaseline = "top";
  const y = box.top + box.height;
  context.fillStyle = "#bbb";
  context.fillRect(box.left, y, box.width, 1);
  for (let mark = Math.ceil(from / perSecond / step); mark * step * perSecond <= to; ++mark) {
    const t = mark * step;
    const x = Math.round(box.left + (t * perSecond - from) * box.width / (to - from)) + 0.5;
    context.fillStyle = "#bbb";
    context.fillRect(x - 0.5, y, 1, 5);
    const label = formatNumber(t, decimals) + unit;
    if (x + context.measureText(label).width / 2 > context.canvas.width) continue;  // cut off
    context.fillStyle = "#555";
    context.fillText(label, x, y + 8);
  }
}

function formatNumber(value, decimals) {
  return value.toLocaleString("hu", {minimumFractionDigits: decimals, maximumFractionDigits: decimals});
}

// The view in words: its seconds and samples, and the whole's.
function describeView(from, to, samples, rate) {
  const seconds = sample => formatNumber(sample / rate, 4);
  const shown = `${formatNumber(from + 1, 0)}–${formatNumber(to, 0)}. minta`;
  const whole = `${formatNumber(samples, 0)} minta`;
  if (!(rate > 0)) return `A nézet: ${shown}; az egész: ${whole}.`;
  return `A nézet: ${seconds(from)}–${seconds(to)} s (${shown}); az egész: ${seconds(samples)} s ` +
    `(${whole}, ${formatNumber(rate, 0)} minta másodpercenként).`;
}

// Where a mouse event falls across a box of `canvas`, 0 to 1.
function across(canvas, event) {
  const bounds = canvas.getBoundingClientRect(), box = plotBox(canvas);
  const x = (event.clientX - bounds.left) * canvas.width / bounds.width;
  return Math.max(0, Math.min(1, (x - box.left) / box.width));
}

// The zoom and the moves, on the canvas, the strip and the keys.
function listenToWave() {
  const canvas = $("waveform");
  canvas.addEventListener("wheel", event => {
    event.preventDefault();
    wave.zoom(event.deltaY < 0 ? 0.5 : 2, across(canvas, event));
  });
  let dragFrom = null;
  canvas.addEventListener("mousedown", event => { dragFrom = across(canvas, event); });
  window.addEventListener("mouseup", () => { dragFrom = null; });
  canvas.addEventListener("mousemove", event => wave.point(across(canvas, event)));
  canvas.addEventListener("mouseleave", () => { $("wavepoint").textContent = ""; });
  window.addEventListener("mousemove", event => {
    if (dragFrom === null) return;
    const now = across(canvas, event);
    wave.pan((dragFrom - now) * (wave.to - wave.from));
    dragFrom = now;
  });
  const strip = $("overview");
  const jump = event => wave.centreOn(across(strip, event) * wave.samples);
  strip.addEventListener("mousedown", event => {
    jump(event);
    const follow = moved => jump(moved);
    window.addEventListener("mousemove", follow);
    window.addEventListener("mouseup", () => window.removeEventListener("mousemove", follow), {once: true});
  });
  canvas.addEventListener("keydown", event => {
    const width = wave.to - wave.from;
    const keys = {"+": () => wave.zoom(0.5, 0.5), "=": () => wave.zoom(0.5, 0.5),
                  "-": () => wave.zoom(2, 0.5), "0": () => wave.zoom(Infinity, 0.5),
                  ArrowLeft: () => wave.pan(-width / 4), ArrowRight: () => wave.pan(width / 4)};
    if (keys[event.key]) {
      event.preventDefault();
      keys[event.key]();
    }
  });
}
