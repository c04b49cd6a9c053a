// The page: hands the chosen or dropped file to the worker that runs the
// programs' code, shows the progress while it runs, then what the program
// printed, its exit status, the link that saves its output, and the waveform.
"use strict";

const $ = id => document.getElementById(id);
const worker = new Worker(URL.createObjectURL(
    new Blob([$("engine").textContent], {type: "text/javascript"})));
let saved = null;  // the object URL of the last output, freed with the next
let busy = false;

const kVerdicts = {
  0: "– kész.",
  1: "– nem pontosan egy fájl.",
  2: "– a fájl nem nyitható meg.",
  3: "– a kimenet nem írható.",
  4: "– a program elutasította a fájlt (lásd az üzenetet).",
  5: "– a kimenet elkészült, de az összefoglaló nem jutott ki.",
  6: "– hiba olvasáskor.",
  [-1]: "– a böngészőben hiba történt: ez nem a program szava.",
};

function convert(file) {
  if (busy || !file) return;
  busy = true;
  $("work").hidden = false;
  $("result").hidden = true;
  $("wave").hidden = true;
  $("progress").value = 0;
  $("progress").removeAttribute("value");  // unknown until the first piece says
  worker.postMessage({file});
}

worker.onmessage = ({data}) => {
  if (data.type === "progress") {
    if (data.done >= 0) $("progress").value = data.done;
    return;
  }
  busy = false;
  $("work").hidden = true;
  show(data);
};

function show(run) {
  const text = bytes => new TextDecoder().decode(bytes);
  $("status").textContent = run.status;
  $("verdict").textContent = kVerdicts[run.status] || "";
  $("summary").textContent = text(run.stdout);
  $("message").textContent = text(run.stderr);
  showSave(run);
  $("result").hidden = false;
  wave.set(run.wave);
  $("wave").hidden = run.wave.samples === 0;
  wave.draw();
}

// The link that saves the output, named as the program names it; none
// where the program wrote nothing.
function showSave(run) {
  if (saved) URL.revokeObjectURL(saved);
  saved = null;
  $("savebox").replaceChildren();
  if (!run.output) return;
  saved = URL.createObjectURL(run.output);
  const link = document.createElement("a");
  link.id = "save";
  link.href = saved;
  link.download = run.name;
  link.textContent = "Mentés: " + run.name + " (" + run.output.size.toLocaleString("hu") + " bájt)";
  $("savebox").append(link);
}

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

$("input").addEventListener("change", event => convert(event.target.files[0]));
document.addEventListener("dragover", event => {
  event.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", event => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  convert(event.dataTransfer.files[0]);
});
