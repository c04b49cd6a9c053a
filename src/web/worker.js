// The page's worker: the programs' own code (the engine above) runs here, on
// the chosen file mounted as its working folder (WORKERFS, its reads served
// from a stream of the file), and what a run gives goes back to the
// page: its exit status, what it printed, the output as a Blob and the
// waveform of its samples.
"use strict";

// The chosen file is read as a stream, this much at a time, the next
// piece coming while the engine works on the one before.
const kAheadBytes = 8 << 20;

// The output is gathered this much at a time into a Blob: each Blob made
// costs the browser a round of its own, whatever its size.
const kBlobBytes = 32 << 20;

// A file written as it is made has at most this much on its way to the
// disk: past it, the engine waits.
const kOnTheWayBytes = 16 << 20;

let out = [], err = [];
const enginePromise = createEngine({
  preRun: [engine => engine.FS.init(null, byte => byte !== null && out.push(byte),
                                    byte => byte !== null && err.push(byte))],
});

// The output, as the engine writes it (a view of the engine's memory):
// copied into a buffer that becomes a Blob piece once full, its first write
// apart (a WAV's header, written last over the room left for it); or, where the user
// chose a file to save it in (`writable`, a FileSystemWritableFileStream),
// written there as it comes, the engine waiting while too much is on its
// way. Each returns true, or false where the output cannot be written.
class Output {
  constructor(engine, writable) {
    this.engine = engine;
    this.writable = writable;
    this.waiting = null;  // what the engine waits for, past a write or the end
    this.failed = false;
  }
  start(name) {
    this.name = name;
    this.first = null;
    this.blobs = [];
    this.gathered = 0;  // bytes of this.gathering
    this.size = 0;
    this.whole = false;
    this.onTheWay = 0;
    this.last = Promise.resolve();
  }
  write(at, bytes) {
    if (!this.waiting) {
      if (this.writable) this.send(at, bytes);
      else this.keep(at, bytes);
      if (this.onTheWay <= kOnTheWayBytes) return !this.failed;
      this.waiting = this.last;
    }
    if (this.engine.pageWait(this.waiting)) this.waiting = null;
    return !this.failed;
  }
  keep(at, bytes) {
    if (at > this.size) this.keep(this.size, new Uint8Array(at - this.size));
    if (at < this.size) {
      if (!this.first || at + bytes.length > this.first.length) {
        throw new Error("a write the page cannot place at " + at);
      }
      this.first.set(bytes, at);
      return;
    }
    this.size += bytes.length;
    if (!this.first) {
      this.first = bytes.slice();
      return;
    }
    this.gathering ||= new Uint8Array(kBlobBytes);
    while (bytes.length > 0) {
      const count = Math.min(bytes.length, kBlobBytes - this.gathered);
      this.gathering.set(bytes.subarray(0, count), this.gathered);
      this.gathered += count;
      bytes = bytes.subarray(count);
      if (this.gathered === kBlobBytes) this.gather();
    }
  }
  gather() {
    this.blobs.push(new Blob([this.gathering.subarray(0, this.gathered)]));
    this.gathered = 0;
  }
  send(at, bytes) {
    const size = bytes.length;
    this.size = Math.max(this.size, at + size);
    this.onTheWay += size;
    this.last = this.writable.write({type: "write", position: at, data: bytes.slice()})
        .then(() => { this.onTheWay -= size; }, () => { this.failed = true; });
  }
  end(whole) {
    if (!this.waiting) {
      this.whole = whole && !this.failed;
      if (!this.writable) return true;
      const closed = this.whole ? this.last.then(() => this.writable.close())
                                : this.writable.abort();
      this.waiting = closed.catch(() => { this.failed = true; });
    }
    if (this.engine.pageWait(this.waiting)) this.waiting = null;
    this.whole = this.whole && !this.failed;
    return !this.failed;
  }
  blob() {
    if (!this.whole || this.writable) return null;
    if (this.gathered > 0) this.gather();
    return new Blob([this.first || new Uint8Array(0), ...this.blobs]);
  }
}

// The last run's waveform, as the engine built it while the samples passed.
function waveform(engine) {
  const columns = engine._waveform_columns();
  const column = (address) => engine.HEAP16.slice(address >> 1, (address >> 1) + columns);
  return {low: column(engine._waveform_low()), high: column(engine._waveform_high()),
          samples: engine._waveform_samples(), span: engine._waveform_span()};
}

// Where the samples of the WAV `blob` lie and its rate, as wav2hang's reader
// finds them, for the page to read a stretch of them again; null where it
// refuses the file. What the reader prints is not the run's: dropped.
async function samplesOf(engine, blob) {
  if (!blob) return null;
  const FS = engine.FS;
  FS.mkdir("/wav");
  FS.mount(engine.WORKERFS, {blobs: [{name: "run.wav", data: blob}]}, "/wav");
  const at = await engine.ccall("wav_samples_at", "number", ["string"], ["/wav/run.wav"],
                                {async: true});
  FS.unmount("/wav");
  FS.rmdir("/wav");
  return at < 0 ? null : {blob, at, rate: engine._wav_samples_rate()};
}

// The chosen file as the engine reads it: a stream of it from where the
// engine reads, kAheadBytes at a time into buffers of its own, the next
// piece read while the engine works on this one. A read elsewhere (the
// header's chunk walk) starts the stream again there.
class Input {
  constructor(file) {
    this.file = file;
    this.at = 0;
    this.bytes = new Uint8Array(0);
    this.next = null;  // the next piece, on its way
    this.waiting = null;
  }
  from(position) {
    if (this.reader) this.reader.cancel();
    this.reader = this.file.slice(position).stream().getReader({mode: "byob"});
    this.at = position;
    this.bytes = new Uint8Array(0);
    this.next = this.fill(new Uint8Array(kAheadBytes));
  }
  // Reads into `view` until it is full or the file ends.
  async fill(view) {
    let filled = 0;
    while (filled < view.byteLength) {
      const {done, value} = await this.reader.read(view.subarray(filled));
      if (done) return new Uint8Array(value ? value.buffer : view.buffer, 0, filled);
      filled += value.length;
      view = new Uint8Array(value.buffer);
    }
    return view;
  }
  // Moves on to the next piece, once it has come.
  async advance() {
    const next = await this.next;
    this.at += this.bytes.length;
    const spare = this.bytes.buffer.byteLength ? this.bytes.buffer : new ArrayBuffer(kAheadBytes);
    this.bytes = next;
    this.next = next.length > 0 ? this.fill(new Uint8Array(spare)) : null;
  }
  // WORKERFS's read: what the current piece holds at `position`, waiting
  // for the next piece or a new stream where it holds nothing there.
  read(engine, buffer, offset, length, position) {
    const end = this.at + this.bytes.length;
    if (!this.waiting && position >= this.file.size) return 0;
    if (!this.waiting && (position < this.at || position >= end)) {
      if (position !== end || !this.next) this.from(position);
      this.waiting = this.advance();
    }
    if (this.waiting) {
      if (!engine.pageWait(this.waiting)) return 0;  // called again once it has come
      this.waiting = null;
      if (position >= this.at + this.bytes.length) return 0;  // the file ended early
    }
    const from = position - this.at, count = Math.min(length, this.bytes.length - from);
    buffer.set(this.bytes.subarray(from, from + count), offset);
    return count;
  }
}

onmessage = async ({data: {file, back, target}}) => {
  const writable = target ? await target.createWritable() : null;
  const engine = await enginePromise;
  engine.WORKERFS.stream_ops.read = (stream, ...rest) =>
    (stream.node.input ||= new Input(stream.node.contents)).read(engine, ...rest);
  const output = new Output(engine, writable);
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
    status = await engine.ccall("convert", "number", ["string", "number"], [file.name, back ? 1 : 0],
                                {async: true});
  } catch (error) {
    // Not the program's word: the page says so as its own.
    err = Array.from(new TextEncoder().encode("A böngészőben hiba történt: " + error.message + "\n"));
    status = -1;
  }
  FS.chdir("/");
  FS.unmount("/input");
  FS.rmdir("/input");
  const stdout = new Uint8Array(out), stderr = new Uint8Array(err);
  const made = status === 0 ? output.blob() : null;
  // The run's WAV: the input, or what hang2wav made (read back from the file
  // it was saved in, where the user chose one).
  const wavMade = made || (status === 0 && target ? await target.getFile() : null);
  const wav = status === 0 ? await samplesOf(engine, back ? wavMade : file) : null;
  postMessage({
    type: "done", status, back, stdout, stderr,
    name: output.name, output: made, wav,
    saved: status === 0 && writable ? output.size : null,
    wave: waveform(engine),
  });
};
