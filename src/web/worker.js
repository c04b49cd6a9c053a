// The page's worker: the programs' own code (the engine above) runs here, on
// the chosen file mounted as its working folder (WORKERFS reads it a slice
// at a time, as only a worker may), and what a run gives goes back to the
// page: its exit status, what it printed, the output as a Blob and the
// waveform of its samples.
"use strict";

// At most this many columns of the waveform, each the least and the most of
// its samples; adjacent columns merge as a long recording goes on.
const kColumns = 65536;
// The output's pieces are gathered into a Blob every so many bytes, which
// the browser may keep out of memory.
const kBlobBytes = 32 << 20;

let out = [], err = [];
const enginePromise = createEngine({
  preRun: [engine => engine.FS.init(null, byte => byte !== null && out.push(byte),
                                    byte => byte !== null && err.push(byte))],
});

// The output, as the engine writes it: appended, or over the bytes of its
// first write (a WAV's header, written last over the room left for it),
// which stays apart from the Blobs for that.
class Output {
  start(name) {
    this.name = name;
    this.first = null;
    this.blobs = [];
    this.parts = [];
    this.partBytes = 0;
    this.size = 0;
    this.whole = false;
  }
  write(at, bytes) {
    if (at > this.size) this.write(this.size, new Uint8Array(at - this.size));
    if (at >= this.size) {
      this.append(bytes);
    } else if (this.first && at + bytes.length <= this.first.length) {
      this.first.set(bytes, at);
    } else {
      throw new Error("a write the page cannot place at " + at);
    }
  }
  append(bytes) {
    this.size += bytes.length;
    if (!this.first) {
      this.first = bytes;
      return;
    }
    this.parts.push(bytes);
    this.partBytes += bytes.length;
    if (this.partBytes >= kBlobBytes) {
      this.blobs.push(new Blob(this.parts));
      this.parts = [];
      this.partBytes = 0;
    }
  }
  end(whole) {
    this.whole = whole;
  }
  blob() {
    return this.whole ? new Blob([this.first || new Uint8Array(0), ...this.blobs, ...this.parts])
                      : null;
  }
}

// The waveform, built as the samples pass: each column the least and the
// most of `span` samples.
class Wave {
  constructor() {
    this.low = new Int16Array(kColumns);
    this.high = new Int16Array(kColumns);
    this.span = 1;
    this.columns = 0;
    this.inColumn = 0;
    this.samples = 0;
  }
  add(samples) {
    for (let i = 0; i < samples.length; ++i) {
      if (this.inColumn === 0) {
        if (this.columns === kColumns) this.halve();
        this.low[this.columns] = 32767;
        this.high[this.columns] = -32768;
        ++this.columns;
      }
      const value = samples[i], at = this.columns - 1;
      if (value < this.low[at]) this.low[at] = value;
      if (value > this.high[at]) this.high[at] = value;
      if (++this.inColumn === this.span) this.inColumn = 0;
    }
    this.samples += samples.length;
  }
  halve() {
    for (let i = 0; i < kColumns / 2; ++i) {
      this.low[i] = Math.min(this.low[2 * i], this.low[2 * i + 1]);
      this.high[i] = Math.max(this.high[2 * i], this.high[2 * i + 1]);
    }
    this.columns = kColumns / 2;
    this.span *= 2;
  }
}

onmessage = async ({data: {file}}) => {
  const engine = await enginePromise;
  const output = new Output(), wave = new Wave();
  let total = 0, shown = -1;
  engine.pageOutput = output;
  engine.pageWatch = {
    start: bytes => { total = bytes; },
    piece: (samples, done) => {
      wave.add(samples);
      const now = total > 0 ? Math.floor(done * 100 / total) : -1;
      if (now !== shown) postMessage({type: "progress", done: now});
      shown = now;
    },
    end: () => {},
  };
  out = [];
  err = [];
  const FS = engine.FS;
  FS.mkdir("/input");
  FS.mount(engine.WORKERFS, {files: [file]}, "/input");
  FS.chdir("/input");
  const back = file.name.endsWith(".hang");
  let status;
  try {
    status = engine.ccall("convert", "number", ["string", "number"], [file.name, back ? 1 : 0]);
  } catch (error) {
    // Not the program's word: the page says so as its own.
    err = Array.from(new TextEncoder().encode("A böngészőben hiba történt: " + error.message + "\n"));
    status = -1;
  }
  FS.chdir("/");
  FS.unmount("/input");
  FS.rmdir("/input");
  postMessage({
    type: "done", status, back,
    stdout: new Uint8Array(out), stderr: new Uint8Array(err),
    name: output.name, output: status === 0 ? output.blob() : null,
    wave: {low: wave.low.slice(0, wave.columns), high: wave.high.slice(0, wave.columns),
           span: wave.span, samples: wave.samples},
  });
};
