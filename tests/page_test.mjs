// The page that converts in a browser, opened from disk in Debian's Chromium
// (driven by puppeteer-core): every recording and hang text of the suite's
// corpora, and the example, goes through the page and must give what the
// program gives for it, run on the same file by its bare name: the exit
// status, standard output as the summary, standard error as the message,
// and the file the save link downloads, byte for byte (no link where the
// program wrote none). A waveform is drawn; ten minutes of noise converts
// exactly, and its time beside the program's is said.
//   node page_test.mjs NODE_MODULES PAGE PROGRAM_DIR SOURCE_DIR
import { execFileSync, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync }
  from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [modules, page, programs, source] = process.argv.slice(2).map(path => resolve(path));
const kChromium = "/usr/bin/chromium";
const kSkipped = 77;
if (!existsSync(kChromium) || !existsSync(join(modules, "puppeteer-core"))) {
  console.log(`skipped, missing: ${kChromium} or puppeteer-core in ${modules} (tools/deps test installs them)`);
  process.exit(process.env.WAV2HANG_ALL_TOOLS ? 1 : kSkipped);
}
const puppeteer = createRequire(resolve(modules, "puppeteer-core", "package.json"))("puppeteer-core");

let failures = 0;
function fail(what) {
  console.log("FAILED: " + what);
  ++failures;
}

// What the program gives for `file`, run by its bare name in a folder of its own.
function programRun(file) {
  const folder = mkdtempSync(join(tmpdir(), "page-test-"));
  const name = basename(file);
  copyFileSync(file, join(folder, name));
  const program = name.endsWith(".hang") ? "hang2wav" : "wav2hang";
  const began = process.hrtime.bigint();
  const run = spawnSync(join(programs, program), [name], {cwd: folder, encoding: "buffer"});
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  const outputs = readdirSync(folder).filter(written => written !== name);
  const output = outputs.length === 1 ? readFileSync(join(folder, outputs[0])) : null;
  rmSync(folder, {recursive: true});
  return {status: run.status, stdout: run.stdout.toString(), stderr: run.stderr.toString(),
          output, name: outputs[0], seconds};
}

// What the page gives for `file`: the output as its length and SHA-256, or
// its bytes where `whole`.
async function pageRun(browserPage, file, whole) {
  await browserPage.goto(pathToFileURL(page).href);
  const began = process.hrtime.bigint();
  await (await browserPage.$("#input")).uploadFile(file);
  await browserPage.waitForSelector("#result:not([hidden])", {timeout: 600000});
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  return browserPage.evaluate(async whole => {
    const link = document.getElementById("save");
    let output = null;
    if (link) {
      const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
      output = {name: link.download, size: bytes.length,
                sha256: Array.from(digest, b => b.toString(16).padStart(2, "0")).join(""),
                bytes: whole ? Array.from(bytes) : null};
    }
    const canvas = document.getElementById("waveform");
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let drawn = 0;
    for (let i = 0; i < pixels.length; i += 4) drawn += pixels[i] < 100;  // the line's blue
    return {status: Number(document.getElementById("status").textContent),
            stdout: document.getElementById("summary").textContent,
            stderr: document.getElementById("message").textContent, output, drawn,
            waveShown: !document.getElementById("wave").hidden};
  }, whole).then(result => ({...result, seconds}));
}

function sha256(bytes) {
  return createHash("sha256").update(bytes).digest("hex");
}

function compare(file, expected, got) {
  const what = basename(file);
  if (got.status !== expected.status) fail(`${what}: status ${got.status}, the program's ${expected.status}`);
  if (got.stdout !== expected.stdout) fail(`${what}: summary ${JSON.stringify(got.stdout)}, the program's ${JSON.stringify(expected.stdout)}`);
  if (got.stderr !== expected.stderr) fail(`${what}: message ${JSON.stringify(got.stderr)}, the program's ${JSON.stringify(expected.stderr)}`);
  if (!expected.output !== !got.output) {
    fail(`${what}: ${got.output ? "a save link" : "no save link"}, where the program wrote ${expected.output ? expected.name : "nothing"}`);
  } else if (expected.output) {
    if (got.output.name !== expected.name) fail(`${what}: saves as ${got.output.name}, not ${expected.name}`);
    if (got.output.size !== expected.output.length || got.output.sha256 !== sha256(expected.output)) {
      fail(`${what}: saves ${got.output.size} bytes other than the program's ${expected.output.length}`);
    }
  }
}

const browser = await puppeteer.launch({
  executablePath: kChromium, headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
});
try {
  const browserPage = await browser.newPage();
  browserPage.on("pageerror", error => fail("the page: " + error.message));
  const corpora = [join(source, "tests", "corpus"), join(source, "tests", "corpus_hang")];
  const files = corpora.flatMap(folder => readdirSync(folder).map(name => join(folder, name)));
  files.push(join(source, "examples", "a440.wav"));
  let converted = 0;
  for (const file of files) {
    const expected = programRun(file), got = await pageRun(browserPage, file, false);
    compare(file, expected, got);
    converted += expected.status === 0;
    if (expected.status === 0 && basename(file) === "a440.wav" && (!got.waveShown || got.drawn === 0)) {
      fail("a440.wav: no waveform drawn");
    }
  }
  console.log(`the page gives the programs' status, summary, message and file on ${files.length} files (${converted} converted)`);

  // Ten minutes of 44.1 kHz noise, and its hang file back.
  const folder = mkdtempSync(join(tmpdir(), "page-long-"));
  const samples = 10 * 60 * 44100, data = Buffer.alloc(samples * 2);
  for (let i = 0, x = 1; i < samples; ++i) {
    x = (x * 1103515245 + 12345) >>> 0;
    data.writeInt16LE((x >>> 16) - 32768, i * 2);
  }
  const header = Buffer.alloc(44);
  header.write("RIFF", 0); header.writeUInt32LE(36 + data.length, 4); header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16); header.writeUInt16LE(1, 20); header.writeUInt16LE(1, 22);
  header.writeUInt32LE(44100, 24); header.writeUInt32LE(88200, 28); header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34); header.write("data", 36); header.writeUInt32LE(data.length, 40);
  const noise = join(folder, "noise.wav");
  writeFileSync(noise, Buffer.concat([header, data]));
  for (const file of [noise, noise + ".hang"]) {
    const expected = programRun(file);
    if (file === noise) writeFileSync(noise + ".hang", expected.output);
    const got = await pageRun(browserPage, file, false);
    compare(file, expected, got);
    console.log(`${basename(file)}, ten minutes: the page ${got.seconds.toFixed(2)} s, the program ${expected.seconds.toFixed(2)} s (${(got.seconds / expected.seconds).toFixed(1)}x)`);
  }
  rmSync(folder, {recursive: true});
} finally {
  await browser.close();
}
console.log(failures === 0 ? "page: every file as the programs give it" : `page: ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
