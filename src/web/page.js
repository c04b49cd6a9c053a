// The page: the chosen or dropped file and the way it goes (its name or its
// content decides, the user may change it), the run in a worker that runs
// the programs' code, with its progress and a stop, then what the program
// printed, its exit status, the link that saves its output, a line on how to
// prepare a refused file, a player and the waveform of the run's WAV.
"use strict";

const $ = id => document.getElementById(id);
const engineScript = URL.createObjectURL(
    new Blob([$("engine").textContent], {type: "text/javascript"}));
let worker = null;
let chosen = null;   // the file picked, until the next
let running = false;
let saved = null;    // the object URL of the last output, freed with the next
let heard = null;    // the player's, likewise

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

// A worker of its own for each stop: a stopped one is ended, not waited for.
function startWorker() {
  const started = worker = new Worker(engineScript);
  started.onmessage = ({data}) => {
    if (started !== worker) return;  // said before it was stopped
    if (data.type === "progress") {
      showProgress(data.done);
      return;
    }
    if (data.type === "read") {  // a piece of the file, for a worker that may not read it
      data.blob.slice(data.at, data.at + data.length).arrayBuffer()
          .then(piece => started.postMessage({id: data.id, piece}, [piece]),
                error => started.postMessage({id: data.id, failure: String(error.message)}));
      return;
    }
    running = false;
    $("work").hidden = true;
    $("input").disabled = false;
    show(data);
  };
}

// Which way `file` goes: a name ending in .hang, in any case, back to a WAV;
// otherwise its first bytes decide: text goes back, anything else forward
// (a RIFF header, or what wav2hang will refuse and say why).
async function direction(file) {
  if (/\.hang$/i.test(file.name)) return {back: true, why: "a neve .hang végű"};
  const bytes = new Uint8Array(await file.slice(0, 4096).arrayBuffer());
  if (String.fromCharCode(...bytes.subarray(0, 4)) === "RIFF") {
    return {back: false, why: "WAV-fejléccel (RIFF) kezdődik"};
  }
  if (bytes.length === 0) return {back: false, why: "üres"};
  const text = bytes.every(byte => byte >= 0x20 ? byte !== 0x7f : [9, 10, 13].includes(byte));
  return text ? {back: true, why: "szöveg"} : {back: false, why: "nem szöveg"};
}

async function choose(file) {
  if (running || !file) return;
  chosen = file;
  const way = await direction(file);
  if (chosen !== file) return;  // another was chosen meanwhile
  clearResult();  // the last file's, no longer the one in view
  $("chosen").textContent = file.name;
  $("why").textContent = way.why + ".";
  $(way.back ? "back" : "forward").checked = true;
  $("plan").hidden = false;
  $("stopped").hidden = true;
  $("convert").focus();
}

// Where the browser can write a file the user chooses (Chromium's save
// picker), the output may go there as it is made, and the browser keeps
// none of it. A test gives its own file instead: window.pageSaveTarget, a
// function from the name to a FileSystemFileHandle.
const canSaveWhileConverting = "showSaveFilePicker" in window;

function saveTarget(name) {
  const pick = window.pageSaveTarget || (suggestedName => showSaveFilePicker({suggestedName}));
  return pick(name);
}

async function convert() {
  if (running || !chosen) return;
  const back = $("back").checked;
  let target = null;
  if (canSaveWhileConverting && $("stream").checked) {
    try {
      target = await saveTarget(chosen.name + (back ? ".wav" : ".hang"));
    } catch {
      return;  // no file chosen: nothing runs
    }
  }
  if (running) return;
  running = true;
  clearResult();
  $("work").hidden = false;
  $("stopped").hidden = true;
  $("input").disabled = true;
  showProgress(-1);
  // A test may read the file ahead in pieces of its own size (window.pageAheadBytes).
  worker.postMessage({file: chosen, back, target, ahead: window.pageAheadBytes});
}

// Ends the run where it is: nothing to save, the page ready for a file.
function stop() {
  if (!running) return;
  worker.terminate();
  startWorker();
  running = false;
  $("work").hidden = true;
  $("input").disabled = false;
  $("stopped").hidden = false;
}

// `done` per cent, or -1 while unknown.
function showProgress(done) {
  if (done < 0) {
    $("progress").removeAttribute("value");
    $("percent").textContent = "";
  } else {
    $("progress").value = done;
    $("percent").textContent = done + "%";
  }
}

function clearResult() {
  $("result").hidden = true;
  $("wave").hidden = true;
  if (saved) URL.revokeObjectURL(saved);
  if (heard) URL.revokeObjectURL(heard);
  saved = heard = null;
  $("player").removeAttribute("src");
  $("savebox").replaceChildren();
  $("savenote").hidden = true;
  $("advice").hidden = true;
}

function show(run) {
  const text = bytes => new TextDecoder().decode(bytes);
  const printed = {status: run.status, back: run.back, stdout: text(run.stdout),
                   stderr: text(run.stderr)};
  $("status").textContent = run.status;
  $("verdict").textContent = kVerdicts[run.status] || "";
  $("summary").textContent = printed.stdout;
  $("message").textContent = printed.stderr;
  const line = advice(printed);
  $("advice").hidden = !line;
  // The command it gives, as code.
  const [words, command] = line ? line.text.split(/(?=ffmpeg -i )/) : [""];
  const code = document.createElement("code");
  code.textContent = command || "";
  $("advice").replaceChildren(words, ...(command ? [code] : []));
  $("advice").dataset.kind = line ? line.kind : "";
  showSave(run);
  $("result").hidden = false;
  showWave(run);
}

// The run's WAV (the input, or what hang2wav made) to hear, and its waveform.
function showWave(run) {
  if (!run.wav || run.wave.samples === 0) return;
  heard = URL.createObjectURL(new Blob([run.wav.blob], {type: "audio/wav"}));
  $("player").src = heard;
  $("wave").hidden = false;
  wave.set(run.wave, run.wav);
  wave.draw();
}

// The link that saves the output, named as the program names it; none
// where the program wrote nothing. Browsers drop a name's leading dots, so
// the page says under what name the file will come.
function showSave(run) {
  if (run.saved !== null) {
    $("savebox").textContent = "Elmentve: " + run.name + " (" + run.saved.toLocaleString("hu") +
      " bájt), a kiválasztott fájlba.";
    return;
  }
  if (!run.output) return;
  saved = URL.createObjectURL(run.output);
  const link = document.createElement("a");
  link.id = "save";
  link.href = saved;
  link.download = run.name;
  link.textContent = "Mentés: " + run.name + " (" + run.output.size.toLocaleString("hu") + " bájt)";
  $("savebox").append(link);
  const undotted = run.name.replace(/^\.+/, "");
  $("savenote").hidden = undotted === run.name;
  $("savenote").textContent = "A böngészők a név eleji pontot elhagyják: a fájl „" + undotted +
    "” néven kerül a letöltések közé.";
}

startWorker();
listenToWave();
$("streambox").hidden = !canSaveWhileConverting;
$("input").addEventListener("change", event => choose(event.target.files[0]));
$("convert").addEventListener("click", convert);
$("stop").addEventListener("click", stop);
document.addEventListener("dragover", event => {
  event.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", event => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  choose(event.dataTransfer.files[0]);
});
