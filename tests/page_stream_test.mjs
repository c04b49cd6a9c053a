// The page's output saved as it is made (the save-while-converting choice,
// where the browser has a save picker): in Debian's Chromium, the page served
// from a local http:// server (the origin's private files are closed to
// pages opened from disk), a file of that private folder stands for the one
// the user would pick (the page's hook, window.pageSaveTarget). Both ways,
// on more output than the page lets wait on its way to the disk, the bytes
// written there must be the program's, and no save link is offered, the
// player holding the run's WAV (the input, or the file hang2wav saved); a
// refused file leaves the chosen file as it was (empty). The file read
// ahead in pieces of many sizes converts to the same bytes. And a file cut
// short on disk after it was chosen, which Chromium then refuses to read,
// is said to have failed in the browser (status -1), not converted or
// refused as a shorter file, and nothing is saved.
//   node page_stream_test.mjs NODE_MODULES PAGE PROGRAM_DIR SOURCE_DIR
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync,
  writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";

const [modules, page, programs, source] = process.argv.slice(2).map(path => resolve(path));
const kChromium = "/usr/bin/chromium";
if (!existsSync(kChromium) || !existsSync(join(modules, "puppeteer-core"))) {
  console.log(`skipped, missing: ${kChromium} or puppeteer-core in ${modules} (tools/deps test installs them)`);
  process.exit(process.env.WAV2HANG_ALL_TOOLS ? 1 : 77);
}
const puppeteer = createRequire(resolve(modules, "puppeteer-core", "package.json"))("puppeteer-core");

let failures = 0;
function fail(what) {
  console.log("FAILED: " + what);
  ++failures;
}

// What the program writes for `file`, run by its bare name in a folder of its own.
function programRun(file) {
  const folder = mkdtempSync(join(tmpdir(), "page-stream-"));
  const name = basename(file);
  copyFileSync(file, join(folder, name));
  const run = spawnSync(join(programs, name.endsWith(".hang") ? "hang2wav" : "wav2hang"), [name],
                        {cwd: folder});
  const outputs = readdirSync(folder).filter(written => written !== name);
  const output = outputs.length === 1 ? readFileSync(join(folder, outputs[0])) : null;
  rmSync(folder, {recursive: true});
  return {status: run.status, output};
}

// The page, alone, at http://127.0.0.1:PORT/.
const html = readFileSync(page);
const server = createServer((request, response) => {
  response.writeHead(200, {"Content-Type": "text/html; charset=utf-8"});
  response.end(html);
});
await new Promise(started => server.listen(0, "127.0.0.1", started));
const url = `http://127.0.0.1:${server.address().port}/`;

// The page's run of `file` saved as it is made into a private file named as
// the page asks: its status, whether a save link came, what the file holds,
// and what the player holds (null where it has nothing). `chosen` runs once
// the page has the file, before the run.
async function savedRun(tab, file, chosen = () => {}) {
  await tab.goto(url);
  await tab.evaluate(() => {
    window.pageSaveTarget = async name => {
      const folder = await navigator.storage.getDirectory();
      await folder.removeEntry(name).catch(() => {});
      window.chosenFile = await folder.getFileHandle(name, {create: true});
      return window.chosenFile;
    };
  });
  await (await tab.$("#input")).uploadFile(file);
  await tab.waitForSelector("#plan:not([hidden])");
  if (await tab.$("#streambox[hidden]")) fail("no save-while-converting choice in Chromium");
  await tab.click("#stream");
  chosen();
  await tab.click("#convert");
  await tab.waitForSelector("#result:not([hidden])", {timeout: 300000});
  return tab.evaluate(async () => {
    const sha256 = async bytes => Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)),
                                             b => b.toString(16).padStart(2, "0")).join("");
    const bytes = new Uint8Array(await (await window.chosenFile.getFile()).arrayBuffer());
    const player = document.getElementById("player");
    return {status: Number(document.getElementById("status").textContent),
            link: document.getElementById("save") !== null, name: window.chosenFile.name,
            message: document.getElementById("message").textContent,
            said: document.getElementById("savebox").textContent, size: bytes.length,
            sha256: await sha256(bytes),
            heard: player.src ? await sha256(await (await fetch(player.src)).arrayBuffer()) : null};
  });
}

// The page's run of `file` read ahead `ahead` bytes at a time, its output
// taken from the save link: its status and the output's SHA-256.
async function linkRun(tab, file, ahead) {
  await tab.goto(url);
  await tab.evaluate(bytes => { window.pageAheadBytes = bytes; }, ahead);
  await (await tab.$("#input")).uploadFile(file);
  await tab.waitForSelector("#plan:not([hidden])");
  await tab.click("#convert");
  await tab.waitForSelector("#result:not([hidden])", {timeout: 300000});
  return tab.evaluate(async () => {
    const link = document.getElementById("save");
    const bytes = link ? await (await fetch(link.href)).arrayBuffer() : new ArrayBuffer(0);
    return {status: Number(document.getElementById("status").textContent),
            sha256: Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)),
                               b => b.toString(16).padStart(2, "0")).join("")};
  });
}

// Three minutes of 44.1 kHz noise: a 16 MB WAV, some 50 MB of text.
function noiseWav(path, seconds = 3 * 60) {
  const samples = seconds * 44100, data = Buffer.alloc(44 + samples * 2);
  data.write("RIFF", 0); data.writeUInt32LE(data.length - 8, 4); data.write("WAVEfmt ", 8);
  data.writeUInt32LE(16, 16); data.writeUInt16LE(1, 20); data.writeUInt16LE(1, 22);
  data.writeUInt32LE(44100, 24); data.writeUInt32LE(88200, 28); data.writeUInt16LE(2, 32);
  data.writeUInt16LE(16, 34); data.write("data", 36); data.writeUInt32LE(samples * 2, 40);
  for (let i = 0, x = 7; i < samples; ++i) {
    x = (x * 1103515245 + 12345) >>> 0;
    data.writeInt16LE((x >>> 16) - 32768, 44 + i * 2);
  }
  writeFileSync(path, data);
}

const browser = await puppeteer.launch({
  executablePath: kChromium, headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
});
const folder = mkdtempSync(join(tmpdir(), "page-stream-"));
try {
  const tab = await browser.newPage();
  tab.on("pageerror", error => fail("the page: " + error.message));
  const noise = join(folder, "noise.wav");
  noiseWav(noise);
  writeFileSync(noise + ".hang", programRun(noise).output);
  const refused = join(source, "tests", "corpus", readdirSync(join(source, "tests", "corpus"))
    .find(name => programRun(join(source, "tests", "corpus", name)).status === 4));
  for (const file of [join(source, "examples", "a440.wav"), noise, noise + ".hang", refused]) {
    const what = basename(file), expected = programRun(file), got = await savedRun(tab, file);
    if (got.status !== expected.status) fail(`${what}: status ${got.status}, the program's ${expected.status}`);
    if (got.link) fail(`${what}: a save link beside the file saved as it was made`);
    const want = expected.output || Buffer.alloc(0);
    const sha256 = createHash("sha256").update(want).digest("hex");
    if (got.size !== want.length || got.sha256 !== sha256) {
      fail(`${what}: the chosen file holds ${got.size} bytes other than the program's ${want.length}`);
    }
    if (expected.output && !got.said.includes(got.name)) fail(`${what}: the page does not say where it saved: ${got.said}`);
    const wav = expected.status !== 0 ? null : what.endsWith(".hang") ? want : readFileSync(file);
    if (got.heard !== (wav && createHash("sha256").update(wav).digest("hex"))) {
      fail(`${what}: the player holds ${got.heard ? "other than the run's WAV" : "nothing"}`);
    }
    console.log(`${what}: status ${got.status}, ${got.size} bytes written to ${got.name}`);
  }
  // Read ahead in pieces of sizes that end every way among the engine's
  // reads (a stdio buffer's, a piece of samples', a megabyte of text, odd
  // ones): a read that must wait for the next piece may come at any of its
  // calls, and must take the bytes where the last one left off.
  const short = join(folder, "short.wav");
  noiseWav(short, 6);
  writeFileSync(short + ".hang", programRun(short).output);
  for (const file of [short, short + ".hang"]) {
    const sha256 = createHash("sha256").update(programRun(file).output).digest("hex");
    for (const ahead of [1023, 1024, 1025, 1068, 4096, 65579, 262144, 262188, 1 << 20, 999983]) {
      const got = await linkRun(tab, file, ahead);
      if (got.status !== 0 || got.sha256 !== sha256) {
        fail(`${basename(file)} read ahead ${ahead} bytes at a time: status ${got.status}, ${got.sha256 === sha256 ? "the program's bytes" : "other bytes than the program's"}`);
      }
    }
  }
  console.log("read ahead in pieces of every kind of size: the programs' bytes");
  const cut = join(folder, "cut.hang");
  copyFileSync(noise + ".hang", cut);
  const got = await savedRun(tab, cut, () => truncateSync(cut, 20 << 20));
  if (got.status !== -1 || !got.message.startsWith("A böngészőben hiba történt") || got.size !== 0) {
    fail(`a file cut short after it was chosen: status ${got.status}, ${JSON.stringify(got.message)}, ${got.size} bytes saved`);
  }
  console.log(`a file cut short after it was chosen: status ${got.status}, ${got.message.trim()}`);
} finally {
  await browser.close();
  server.close();
  rmSync(folder, {recursive: true});
}
console.log(failures === 0 ? "page: saved as made, as the programs write it" : `page: ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
