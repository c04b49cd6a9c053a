// The page's worker: the programs' own code (the engine above) runs here, on
// the chosen file mounted as its working folder (WORKERFS reads it a slice
// at a time, as only a worker may), and what a run gives goes back to the
// page: its exit status, what it printed, the output as a Blob and the
// waveform of its samples.
"use strict";

// The output's pieces are gathered into a Blob every so many bytes, which
// the browser may keep out of memory.
const kBlobBytes = 32 << 20;

// Each read of a file costs FileReaderSync milliseconds whatever its size:
// the file is read ahead this much at a time, and the engine's reads are
// served from there.
const kAheadBytes = 16 << 20;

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

// The last run's waveform, as the engine built it while the samples passed.
function waveform(engine) {
  const columns = engine._waveform_columns();
  const column = (address) => engine.HEAP16.slice(address >> 1, (address >> 1) + columns);
  return {low: column(engine._waveform_low()), high: column(engine._waveform_high()),
          samples: engine._waveform_samples()};
}

// WORKERFS's read, through the read-ahead.
function readAhead(stream, buffer, offset, length, position) {
  const node = stream.node;
  if (position >= node.size) return 0;
  const wanted = Math.min(length, node.size - position);
  let ahead = node.ahead;
  if (!ahead || position < ahead.at || position + wanted > ahead.at + ahead.bytes.length) {
    const slice = node.contents.slice(position, position + Math.max(wanted, kAheadBytes));
    ahead = node.ahead = {at: position, bytes: new Uint8Array(new FileReaderSync().readAsArrayBuffer(slice))};
  }
  const from = position - ahead.at;
  buffer.set(ahead.bytes.subarray(from, from + wanted), offset);
  return wanted;
}

onmessage = async ({data: {file, back}}) => {
  const engine = await enginePromise;
  engine.WORKERFS.stream_ops.read = readAhead;
  const output = new Output();
  let shown = -1;
  engine.pageOutput = output;
  engine.pageProgress = (done, total) => {
    const now = total > 0 ? Math.floor(done * 100 / total) : -1;
    if (now !== shown) postMessage({type: "progress", done: now});
    shown = now;
  };
  out = [];
  err = [];
  const FS = engine.FS;
  FS.mkdir("/input");
  FS.mount(engine.WORKERFS, {files: [file]}, "/input");
  FS.chdir("/input");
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
    wave: waveform(engine),
  });
};
