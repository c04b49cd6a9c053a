// The waveform of the last run: zoomed with the wheel or + and -, moved by
// dragging or with the arrow keys, 0 for the whole.
"use strict";

// The waveform: the columns the worker made, a stretch of them on the canvas,
// each pixel the least and the most of the columns it covers.
const wave = {
  low: new Int16Array(0), high: new Int16Array(0), from: 0, to: 0,
  set(w) {
    this.low = w.low;
    this.high = w.high;
    this.from = 0;
    this.to = w.low.length;
  },
  zoom(factor, centre) {
    const count = this.low.length, width = this.to - this.from;
    const wanted = Math.max(8, Math.min(count, Math.round(width * factor)));
    const middle = this.from + centre * width;
    this.from = Math.max(0, Math.min(count - wanted, Math.round(middle - centre * wanted)));
    this.to = this.from + wanted;
    this.draw();
  },
  pan(columns) {
    const width = this.to - this.from;
    this.from = Math.max(0, Math.min(this.low.length - width, this.from + Math.round(columns)));
    this.to = this.from + width;
    this.draw();
  },
  draw() {
    const canvas = $("waveform"), context = canvas.getContext("2d");
    const {width, height} = canvas;
    context.fillStyle = "#fcfcfc";
    context.fillRect(0, 0, width, height);
    context.fillStyle = "#ccc";
    context.fillRect(0, height / 2, width, 1);
    const count = this.to - this.from;
    if (count <= 0) return;
    const y = value => (32767 - value) * (height - 1) / 65535;
    if (count < width) {
      // Fewer columns than pixels: a line through them, each a sample or a few.
      context.strokeStyle = "#2a62b5";
      context.beginPath();
      for (let i = this.from; i < this.to; ++i) {
        const x = (i - this.from + 0.5) * width / count;
        context.lineTo(x, y(this.high[i]));
        if (this.low[i] !== this.high[i]) context.lineTo(x, y(this.low[i]));
      }
      context.stroke();
      return;
    }
    context.fillStyle = "#2a62b5";
    for (let x = 0; x < width; ++x) {
      const first = this.from + Math.floor(x * count / width);
      const last = Math.max(first + 1, this.from + Math.floor((x + 1) * count / width));
      let low = 32767, high = -32768;
      for (let i = first; i < last && i < this.to; ++i) {
        low = Math.min(low, this.low[i]);
        high = Math.max(high, this.high[i]);
      }
      if (low > high) continue;
      context.fillRect(x, y(high), 1, Math.max(1, y(low) - y(high)));
    }
  },
};

// The zoom and the moves, on the canvas and the keys.
function listenToWave() {
  const canvas = $("waveform");
  canvas.addEventListener("wheel", event => {
    event.preventDefault();
    const box = canvas.getBoundingClientRect();
    wave.zoom(event.deltaY < 0 ? 0.5 : 2, (event.clientX - box.left) / box.width);
  });
  let dragFrom = null;
  canvas.addEventListener("mousedown", event => { dragFrom = event.clientX; });
  window.addEventListener("mouseup", () => { dragFrom = null; });
  window.addEventListener("mousemove", event => {
    if (dragFrom === null) return;
    const box = canvas.getBoundingClientRect();
    wave.pan((dragFrom - event.clientX) * (wave.to - wave.from) / box.width);
    dragFrom = event.clientX;
  });
  canvas.addEventListener("keydown", event => {
    const width = wave.to - wave.from;
    const keys = {"+": () => wave.zoom(0.5, 0.5), "-": () => wave.zoom(2, 0.5),
                  "0": () => wave.zoom(Infinity, 0.5),
                  ArrowLeft: () => wave.pan(-width / 4), ArrowRight: () => wave.pan(width / 4)};
    if (keys[event.key]) {
      event.preventDefault();
      keys[event.key]();
    }
  });
}
