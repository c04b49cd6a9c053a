// The page's worker: the programs' own code (the engine above) runs here, on
// the chosen file mounted as its working folder (WORKERFS, its reads served
// from a stream of the file), and what a run gives goes back to the
// page: its exit status, what it printed, the output as a Blob and the
// waveform of its samples.
"use strict";

// The chosen file is read as a stream, this much at a time, the next
// piece coming while the engine works on the one before.
const kAheadBytes = 4 << 20;

// The output is handed on this much at a time: each Blob made, and each
// write to a chosen file, costs the browser a round of its own whatever its
// size. A Blob piece is copied at once; a piece of a chosen file's is on its
// way until written, and past kOnTheWayBytes of those the engine waits.
const kBlobPieceBytes = 32 << 20;
const kFilePieceBytes = 4 << 20;
const kOnTheWayBytes = 8 << 20;

let out = [], err = [];
const enginePromise = createEngine({
  preRun: [engine => engine.FS.init(null, byte => byte !== null && out.push(byte),
                                    byte => byte !== null && err.push(byte))],
});

// The output, as the engine writes it (a view of the engine's memory):
// its first write kept apart (a WAV's header, written last over the room
// left for it), the rest copied into pieces that become Blobs or, where the
// user chose a file to save it in (`writable`, a FileSystemWritableFileStream),
// are written there as they fill. Each returns true, or false where the
// output cannot be written.
class Output {
  constructor(engine) {
    this.engine = engine;
    this.writable = null;  // the chosen file's stream, where there is one
    this.waiting = null;  // what the engine waits for, past a write or the end
    this.failed = false;
  }
  start(name) {
    this.name = name;
    this.first = null;
    this.firstChanged = false;
    this.blobs = [];
    this.piece = null;
    this.pieceAt = 0;  // where the piece goes in the file
    this.filled = 0;  // bytes of the piece
    this.size = 0;
    this.whole = false;
    this.ended = false;
    this.onTheWay = 0;
    this.last = Promise.resolve();
  }
  write(at, bytes) {
    if (!this.waiting) {
      this.place(at, bytes);
      if (this.onTheWay <= kOnTheWayBytes) return !this.failed;
      this.waiting = this.last;
    }
    if (this.engine.pageWait(this.waiting)) this.waiting = null;
    return !this.failed;
  }
  place(at, bytes) {
    if (at > this.size) this.place(this.size, new Uint8Array(at - this.size));
    if (at < this.size) {
      if (!this.first || at + bytes.length > this.first.length) {
        throw new Error("a write the page cannot place at " + at);
      }
      this.first.set(bytes, at);
      this.firstChanged = true;
      return;
    }
    this.size += bytes.length;
    if (!this.first) {
      this.first = bytes.slice();
      this.pieceAt = this.size;
      if (this.writable) this.send(0, this.first.slice());
      return;
    }
    const pieceBytes = this.writable ? kFilePieceBytes : kBlobPieceBytes;
    while (bytes.length > 0) {
      this.piece ||= new Uint8Array(pieceBytes);
      const count = Math.min(bytes.length, pieceBytes - this.filled);
      this.piece.set(bytes.subarray(0, count), this.filled);
      this.filled += count;
      bytes = bytes.subarray(count);
      if (this.filled === pieceBytes) this.handOn();
    }
  }
  // The piece, to a Blob (its buffer used again) or on its way to the file.
  handOn() {
    const bytes = this.piece.subarray(0, this.filled);
    if (this.writable) {
      this.send(this.pieceAt, bytes);
      this.piece = null;
    } else {
      this.blobs.push(new Blob([bytes]));
    }
    this.pieceAt += this.filled;
    this.filled = 0;
  }
  send(at, bytes) {
    const size = bytes.length;
    this.onTheWay += size;
    this.last = this.writable.write({type: "write", position: at, data: bytes})
        .then(() => { this.onTheWay -= size; }, () => { this.failed = true; });
  }
  end(whole) {
    this.ended = true;
    if (!this.waiting) {
      if (this.filled > 0) this.handOn();
      this.whole = whole && !this.failed;
      if (!this.writable) return true;
      if (this.whole && this.firstChanged) this.send(0, this.first);
      const closed = this.whole ? this.last.then(() => this.writable.close())
                                : this.writable.abort();
      this.waiting = closed.catch(() => { this.failed = true; });
    }
    if (this.engine.pageWait(this.waiting)) this.waiting = null;
    this.whole = this.whole && !this.failed;
    return !this.failed;
  }
  blob() {
    return this.whole && !this.writable ? new Blob([this.first || new Uint8Array(0), ...this.blobs])
                                        : null;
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
// refuses the file. The reader is given the file's first bytes, read
// beforehand (128 KiB, or more where its chunks reach further). What it
// prints is not the run's: dropped.
async function samplesOf(engine, blob) {
  if (!blob) return null;
  const FS = engine.FS;
  for (const size of [128 << 10, 64 << 20]) {
    const peek = new Peek(new Uint8Array(await bytesOf(blob, 0, size)), blob.size);
    FS.mkdir("/wav");
    FS.mount(engine.WORKERFS, {blobs: [{name: "run.wav", data: blob}]}, "/wav");
    FS.lookupPath("/wav/run.wav").node.input = peek;
    const at = engine.ccall("wav_samples_at", "number", ["string"], ["/wav/run.wav"]);
    FS.unmount("/wav");
    FS.rmdir("/wav");
    if (!peek.missed) return at < 0 ? null : {blob, at, rate: engine._wav_samples_rate()};
  }
  return null;
}

// A file's first bytes as WORKERFS reads them, at once: a read past them
// finds nothing, and says it `missed` where the file goes on.
class Peek {
  constructor(bytes, size) {
    this.bytes = bytes;
    this.size = size;
    this.missed = false;
  }
  read(engine, buffer, offset, length, position) {
    const count = Math.max(0, Math.min(length, this.bytes.length - position));
    if (count < length && position + count < this.size) this.missed = true;
    buffer.set(this.bytes.subarray(position, position + count), offset);
    return count;
  }
}

// WebKit gives a worker of a page opened from disk (an origin of null) no
// read of any File or Blob, not even one of its own: there each piece is
// asked of the page, which may.
const workerReads = (() => {
  try {
    new FileReaderSync().readAsArrayBuffer(new Blob([new Uint8Array(1)]));
    return true;
  } catch {
    return false;
  }
})();

const asked = new Map();  // each piece asked of the page, by number, to where it goes
let asks = 0;
function askPage(blob, at, length) {
  return new Promise((done, failed) => {
    asked.set(++asks, {done, failed});
    postMessage({type: "read", id: asks, blob, at, length});
  });
}

// Bytes `from` to `to` of `blob`, read here or by the page.
function bytesOf(blob, from, to) {
  return workerReads ? blob.slice(from, to).arrayBuffer() : askPage(blob, from, to - from);
}

// A reader of `blob` from `position` on, as a stream's BYOB reader reads,
// each piece read by the page.
function pageReader(blob, position) {
  return {
    async read(view) {
      const piece = await askPage(blob, position, view.byteLength);
      if (piece.byteLength === 0) return {done: true, value: undefined};
      view.set(new Uint8Array(piece));
      position += piece.byteLength;
      return {done: false, value: view.subarray(0, piece.byteLength)};
    },
    cancel: async () => {},
  };
}

// A reader of `stream` into the views it is given: its own BYOB reader, or,
// where a Blob's stream has none (WebKit), its chunks copied into them.
function viewReader(stream) {
  try {
    return stream.getReader({mode: "byob"});
  } catch {
    const chunks = stream.getReader();
    let rest = new Uint8Array(0);
    return {
      async read(view) {
        if (rest.length === 0) {
          const {done, value} = await chunks.read();
          if (done) return {done, value: undefined};
          rest = value;
        }
        const count = Math.min(rest.length, view.length);
        view.set(rest.subarray(0, count));
        rest = rest.subarray(count);
        return {done: false, value: view.subarray(0, count)};
      },
      cancel: () => chunks.cancel(),
    };
  }
}

// The chosen file as the engine reads it: a stream of it from where the
// engine reads, kAheadBytes at a time into buffers of its own, the next
// piece read while the engine works on this one. A read elsewhere (the
// header's chunk walk) starts the stream again there.
//
// One call of the engine's may read twice (the caller's bytes, then a stdio
// buffer's), and a wait sets the engine's stack aside and calls it again
// whole, from where the stream then is: only a call's first read may wait.
// So a read never ends where its piece ends while the next is not yet
// here: it stops a byte short, and the engine's next call waits.
class Input {
  constructor(file, ahead = kAheadBytes) {
    this.file = file;
    this.byPage = !workerReads;
    this.ahead = ahead;
    this.at = 0;
    this.bytes = new Uint8Array(0);
    this.next = null;  // the next piece, on its way
    this.arrived = null;  // the next piece, once it has come
    this.waiting = null;
  }
  from(position) {
    if (this.reader) this.reader.cancel().catch(() => {});
    this.reader = this.byPage ? pageReader(this.file, position)
                              : viewReader(this.file.slice(position).stream());
    this.at = position;
    this.bytes = new Uint8Array(0);
    this.readNext(new Uint8Array(this.ahead));
  }
  readNext(view) {
    this.arrived = null;
    this.next = this.fill(view).then(piece => (this.arrived = piece));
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
  // Moves on to the next piece, which has come.
  takeNext() {
    const next = this.arrived;
    this.at += this.bytes.length;
    const spare = this.bytes.buffer.byteLength ? this.bytes.buffer : new ArrayBuffer(this.ahead);
    this.bytes = next;
    if (next.length > 0) {
      this.readNext(new Uint8Array(spare));
    } else {
      this.next = this.arrived = null;
    }
  }
  async advance() {
    await this.next;
    this.takeNext();
  }
  // Waits for `what`, a failure kept for the read to throw.
  waitFor(what) {
    this.waiting = what.catch(error => { this.failure = error; });
  }
  // WORKERFS's read: what the current piece holds at `position`, waiting
  // for the next piece or a new stream where it holds nothing there.
  read(engine, buffer, offset, length, position) {
    if (length === 0) return 0;
    if (!this.waiting && position >= this.file.size) return 0;
    if (!this.waiting && position === this.at + this.bytes.length && this.arrived) this.takeNext();
    const end = this.at + this.bytes.length;
    if (!this.waiting && (position < this.at || position >= end)) {
      if (position !== end || !this.next) this.from(position);
      this.waitFor(this.advance());
    }
    // A byte alone that would end the piece: the wait comes first, here.
    const last = position + 1 === end && end < this.file.size;
    if (!this.waiting && last && length === 1 && !this.arrived && this.next) this.waitFor(this.next);
    if (this.waiting) {
      if (!engine.pageWait(this.waiting)) return 0;  // called again once it has come
      this.waiting = null;
      if (this.failure) throw this.failure;  // not a short file: the page says what failed
      if (position >= this.at + this.bytes.length) return 0;  // the file ended early
    }
    const from = position - this.at;
    let count = Math.min(length, this.bytes.length - from);
    const endsPiece = from + count === this.bytes.length && position + count < this.file.size;
    if (endsPiece && !this.arrived && count > 1) count -= 1;
    buffer.set(this.bytes.subarray(from, from + count), offset);
    return count;
  }
}

onmessage = async ({data: {file, back, target, ahead, id, piece, failure}}) => {
  if (asked.has(id)) {  // a piece the page read, or why it could not
    if (piece) asked.get(id).done(piece); else asked.get(id).failed(new Error(failure));
    asked.delete(id);
    return;
  }
  const engine = await enginePromise;
  engine.WORKERFS.stream_ops.read = (stream, ...rest) =>
    (stream.node.input ||= new Input(stream.node.contents, ahead)).read(engine, ...rest);
  const output = new Output(engine);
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
    if (target) output.writable = await target.createWritable();
    status = await engine.ccall("convert", "number", ["string", "number"], [file.name, back ? 1 : 0],
                                {async: true});
  } catch (error) {
    // Not the program's word: the page says so as its own.
    err = Array.from(new TextEncoder().encode("A böngészőben hiba történt: " + error.message + "\n"));
    status = -1;
  }
  // A run that never began its output leaves the chosen file as it was.
  if (output.writable && !output.ended) await output.writable.abort().catch(() => {});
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
    saved: status === 0 && output.writable ? output.size : null,
    wave: waveform(engine),
  });
};
