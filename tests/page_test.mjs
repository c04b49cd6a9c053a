// The page that converts in a browser, opened from disk in Debian's Chromium
// (driven by puppeteer-core): every recording and hang text of the suite's
// corpora, and the example, goes through the page and must give what the
// program gives for it, run on the same file by its bare name: the exit
// status, standard output as the summary, standard error as the message,
// and the file the save link downloads, byte for byte (no link where the
// program wrote none). Files of every kind go the way their name or their
// content says, and a refused one is explained in the guide's words. Each
// run shows its own waveform and player (runs in a row); ten minutes of
// noise converts exactly (bench/run times it) and zooms to single samples
// drawn where they are; a run stopped halfway leaves nothing to save and the
// page ready for the next.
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

// What the program gives for `file`, run by its bare name in a folder of its
// own: hang2wav where `back`, wav2hang otherwise.
function programRun(file, back = file.endsWith(".hang")) {
  const folder = mkdtempSync(join(tmpdir(), "page-test-"));
  const name = basename(file);
  copyFileSync(file, join(folder, name));
  const program = back ? "hang2wav" : "wav2hang";
  const run = spawnSync(join(programs, program), [name], {cwd: folder, encoding: "buffer"});
  const outputs = readdirSync(folder).filter(written => written !== name);
  const output = outputs.length === 1 ? readFileSync(join(folder, outputs[0])) : null;
  rmSync(folder, {recursive: true});
  return {status: run.status, stdout: run.stdout.toString(), stderr: run.stderr.toString(),
          output, name: outputs[0]};
}

// What the page gives for `file`, opened anew: the way it guessed (`guess`,
// true for back to a WAV), then, run the way `back` says where given, the
// output as its length and SHA-256, or its bytes where `whole`.
async function pageRun(browserPage, file, whole, back) {
  await browserPage.goto(pathToFileURL(page).href);
  return runOnPage(browserPage, file, whole, back);
}

// The same on the page as it stands.
async function runOnPage(browserPage, file, whole, back) {
  await (await browserPage.$("#input")).uploadFile(file);
  await browserPage.waitForFunction(name => !document.getElementById("plan").hidden &&
    document.getElementById("chosen").textContent === name, {}, basename(file));
  const guess = await browserPage.$eval("#back", button => button.checked);
  if (back !== undefined) await browserPage.click(back ? "#back" : "#forward");
  await browserPage.click("#convert");
  await browserPage.waitForSelector("#result:not([hidden])", {timeout: 600000});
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
    const shown = id => document.getElementById(id).hidden ? null : document.getElementById(id);
    return {status: Number(document.getElementById("status").textContent),
            stdout: document.getElementById("summary").textContent,
            stderr: document.getElementById("message").textContent, output,
            waveShown: !document.getElementById("wave").hidden,
            advice: shown("advice") && {kind: shown("advice").dataset.kind, text: shown("advice").textContent},
            saveNote: shown("savenote") && shown("savenote").textContent};
  }, whole).then(result => ({...result, guess}));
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

// A WAV file's bytes: the canonical header, as `format` says, then `data`.
function wavBytes({channels = 1, bits = 16, code = 1, rate = 8000}, data) {
  const header = Buffer.alloc(44), block = channels * bits / 8;
  header.write("RIFF", 0); header.writeUInt32LE(36 + data.length, 4); header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16); header.writeUInt16LE(code, 20); header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24); header.writeUInt32LE(rate * block, 28); header.writeUInt16LE(block, 32);
  header.writeUInt16LE(bits, 34); header.write("data", 36); header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// The same with a LIST chunk of `listBytes` between the format and the samples.
function wavWithList(listBytes, data) {
  const canonical = wavBytes({}, data), list = Buffer.alloc(8 + listBytes);
  list.write("LIST", 0); list.writeUInt32LE(listBytes, 4);
  const whole = Buffer.concat([canonical.subarray(0, 36), list, canonical.subarray(36)]);
  whole.writeUInt32LE(whole.length - 8, 4);
  return whole;
}

// The way a file goes, by its name in any case or else by its content, and
// the line that explains a refusal, each kind of it: every case through the
// page as it guesses, against the program that way.
const kHangText = "8000\n1 -2 3 ";
const kWays = [
  // name, content (or a file of the corpora), the page's guess, the line's kind
  {name: "MINTA.HANG", content: kHangText, back: true, kind: null},
  {name: "minta.txt", content: kHangText, back: true, kind: null},
  {name: ".hang", content: kHangText, back: true, kind: null, savedAs: "hang.wav"},
  {name: "felvetel.HanG", from: "examples/a440.wav", back: true, kind: "ez WAV fajl"},
  {name: "felvetel.txt", from: "examples/a440.wav", back: false, kind: null},
  {name: "hosszu_lista.wav", content: wavWithList(300000, Buffer.alloc(64, 7)), back: false, kind: null},
  {name: "zene.mp3", content: Buffer.from("ID3\x04\0\0\0\0\0\x10\xff\xfb\x90\x64\0", "latin1"),
   back: false, kind: "not-wav"},
  {name: "ures", content: "", back: false, kind: "not-wav"},
  {name: "ures.hang", content: "", back: true, kind: "ures fajl"},
  {name: "sztereo.wav", content: wavBytes({channels: 2}, Buffer.alloc(8)), back: false, kind: "stereo"},
  {name: "8bit.wav", content: wavBytes({bits: 8}, Buffer.alloc(8)), back: false, kind: "bits"},
  {name: "float.wav", content: wavBytes({bits: 32, code: 3}, Buffer.alloc(8)), back: false, kind: "bits"},
  {name: "extensible.wav", from: "tests/corpus/extensible.wav", back: false, kind: "format"},
  {name: "short_20.wav", from: "tests/corpus/short_20.wav", back: false, kind: "damaged"},
  {name: "lying_size.wav", from: "tests/corpus/lying_size.wav", back: false, kind: "streamed"},
  {name: "frekvencia.hang", content: "x\n1 2 ", back: true, kind: "hibas mintaveteli frekvencia"},
  {name: "sor.hang", content: "8000 1\n2 ", back: true, kind: "a frekvencia soraban mas is all"},
  {name: "vesszo.txt", content: "8000\n1,5 2 ", back: true, kind: "hibas minta"},
];

async function waysAndRefusals(browserPage) {
  const folder = mkdtempSync(join(tmpdir(), "page-ways-"));
  const lines = [];
  for (const way of kWays) {
    const file = join(folder, way.name);
    writeFileSync(file, way.from ? readFileSync(join(source, way.from)) : way.content);
    const expected = programRun(file, way.back), got = await pageRun(browserPage, file, false);
    if (got.guess !== way.back) fail(`${way.name}: goes ${got.guess ? "back" : "forward"}, not ${way.back ? "back" : "forward"}`);
    compare(file, expected, got);
    if ((got.advice && got.advice.kind) !== way.kind) {
      fail(`${way.name}: explained as ${got.advice && got.advice.kind}, not ${way.kind}`);
    }
    if (got.advice) lines.push(got.advice.text);
    if (got.waveShown !== (expected.status === 0)) fail(`${way.name}: ${got.waveShown ? "a" : "no"} waveform shown`);
    const note = way.savedAs ? `„${way.savedAs}” néven` : null;
    if (!note !== !got.saveNote || (note && !got.saveNote.includes(note))) {
      fail(`${way.name}: says it is saved as ${JSON.stringify(got.saveNote)}, not ${note}`);
    }
  }
  rmSync(folder, {recursive: true});
  // The lines quote the guide: its Audacity words and its ffmpeg command.
  const guide = readFileSync(join(source, "doc", "OLVASSEL.txt"), "utf8").replace(/\s+/g, " ");
  const commands = readFileSync(join(source, "doc", "OLVASSEL.txt"), "utf8").split(/\r?\n/)
    .filter(line => line.startsWith("    ffmpeg ")).map(line => line.trim());
  for (const line of lines) {
    for (const quoted of line.match(/„[^”]*”/g) || []) {
      if (!guide.includes(quoted)) fail(`the line ${JSON.stringify(line)} quotes ${quoted}, which the guide does not`);
    }
    const command = (line.match(/ffmpeg -i .*$/) || [null])[0];
    if (command && !commands.includes(command)) fail(`the line ${JSON.stringify(line)} gives a command the guide does not`);
  }
  console.log(`${kWays.length} files go the way their name or content says, each refusal explained in the guide's words`);
}

// What the view of the waveform shows: its samples (`from`, `to`), the box
// they are drawn in, whether from the samples themselves, the rows and
// columns where the trace's blue lies, and the blue at each of `points`.
function drawnWave(browserPage, points = []) {
  return browserPage.evaluate(points => {
    const canvas = document.getElementById("waveform"), view = canvas.dataset;
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const blue = (x, y) => {
      const i = 4 * (y * canvas.width + x);
      return pixels[i + 2] > 150 && pixels[i] < 100;
    };
    const rows = [];
    for (let y = 0; y < canvas.height; ++y) {
      for (let x = Number(view.left); x < Number(view.right); ++x) {
        if (blue(x, y)) { rows.push(y); break; }
      }
    }
    const near = ([x, y]) => [-1, 0, 1].some(dx => [-1, 0, 1].some(dy => blue(Math.round(x) + dx, Math.round(y) + dy)));
    return {from: Number(view.from), to: Number(view.to), fromSamples: view.fromSamples === "true",
            left: Number(view.left), right: Number(view.right), top: Number(view.top),
            bottom: Number(view.bottom), rows, hits: points.map(near),
            info: document.getElementById("waveinfo").textContent};
  }, points);
}

// The row where a sample's value is drawn in `view`'s box.
function rowOf(view, value) {
  return view.top + (32767 - value) * (view.bottom - view.top - 1) / 65535;
}

// What the player holds: its bytes' SHA-256, and its length in seconds
// where the browser reads a WAV (null where it cannot).
function playerHolds(browserPage) {
  return browserPage.evaluate(async () => {
    const player = document.getElementById("player");
    if (!player.src) return {sha256: null, seconds: null};
    const bytes = new Uint8Array(await (await fetch(player.src)).arrayBuffer());
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    let seconds = null;
    if (player.canPlayType("audio/wav") !== "") {
      if (player.readyState < 1 && !player.error) {
        await new Promise(resolve => {
          player.addEventListener("loadedmetadata", resolve, {once: true});
          player.addEventListener("error", resolve, {once: true});
          setTimeout(resolve, 10000);
        });
      }
      seconds = player.readyState < 1 ? NaN : player.duration;
    }
    return {sha256: Array.from(digest, b => b.toString(16).padStart(2, "0")).join(""), seconds};
  });
}

// Runs in a row on one page: a tone, a hang file of one value, the tone
// again. Each gives what the program gives and shows its own waveform (the
// second a flat line where that value is, nothing of the tone), and its
// player holds that run's WAV.
async function runsInARow(browserPage) {
  const folder = mkdtempSync(join(tmpdir(), "page-two-"));
  const tone = join(folder, "a440.wav"), flat = join(folder, "flat.hang");
  copyFileSync(join(source, "examples", "a440.wav"), tone);
  writeFileSync(flat, "8000\n" + "1000 ".repeat(400));
  await browserPage.goto(pathToFileURL(page).href);
  const runs = [[tone, readFileSync(tone), 100 / 8000], [flat, null, 400 / 8000]];
  for (const [file, wav, seconds] of [...runs, runs[0]]) {
    const expected = programRun(file);
    compare(file, expected, await runOnPage(browserPage, file, false));
    const view = await drawnWave(browserPage), what = basename(file);
    const extent = view.rows.length ? [view.rows[0], view.rows.at(-1)] : [];
    const wanted = file === tone ? [rowOf(view, 15803), rowOf(view, -15803)] : [rowOf(view, 1000), rowOf(view, 1000)];
    if (extent.length === 0 || Math.abs(extent[0] - wanted[0]) > 4 || Math.abs(extent[1] - wanted[1]) > 4) {
      fail(`${what}: the waveform spans rows ${extent.join(" to ")}, not ${wanted.map(Math.round).join(" to ")}`);
    }
    const heard = await playerHolds(browserPage);
    if (heard.sha256 !== sha256(wav || expected.output)) fail(`${what}: the player holds other than the run's WAV`);
    if (heard.seconds !== null && !(Math.abs(heard.seconds - seconds) < 0.001)) {
      fail(`${what}: the player plays ${heard.seconds} s, not ${seconds} s`);
    }
  }
  rmSync(folder, {recursive: true});
  console.log("three runs in a row: each the program's, with its own waveform and player");
}

// Ten minutes of `samples`, as the page shows them: zoomed with + to the
// closest, the view drawn from the samples themselves, each at its place.
async function zoomToSamples(browserPage, samples) {
  const whole = await drawnWave(browserPage);
  if (!/az egész: 600,0000 s/.test(whole.info)) fail(`ten minutes said as ${JSON.stringify(whole.info)}`);
  await browserPage.focus("#waveform");
  for (let i = 0; i < 24; ++i) await browserPage.keyboard.press("+");
  await browserPage.waitForFunction(() => document.getElementById("waveform").dataset.fromSamples === "true",
                                    {timeout: 60000});
  const view = await drawnWave(browserPage);
  const count = view.to - view.from, points = [];
  for (let i = view.from; i < view.to; ++i) {
    points.push([view.left + (i - view.from + 0.5) * (view.right - view.left) / count,
                 rowOf(view, samples.readInt16LE(2 * i))]);
  }
  const drawn = await drawnWave(browserPage, points);
  if (count > 8 || count < 1 || drawn.hits.some(hit => !hit)) {
    fail(`zoomed in, samples ${view.from} to ${view.to} not each drawn where its value is (${drawn.hits})`);
  }
  // The sample under the pointer is said with its value.
  await browserPage.hover("#waveform");
  const said = await browserPage.$eval("#wavepoint", point => point.textContent);
  const [, number, value] = said.replace(/\s/g, "").match(/^([\d]+)\.minta.*:(-?\d+)$/) || [];
  if (!number || Number(value) !== samples.readInt16LE(2 * (Number(number) - 1))) {
    fail(`under the pointer: ${JSON.stringify(said)}, not a sample and its value`);
  }
  console.log(`ten minutes zoomed to samples ${view.from} to ${view.to}, each drawn at its value`);
}

// A run stopped halfway: its per cent shown as the bar's figure, then
// nothing to save, and the page converts the next file as the program does.
async function stopHalfway(browserPage, long) {
  await browserPage.goto(pathToFileURL(page).href);
  await (await browserPage.$("#input")).uploadFile(long);
  await browserPage.waitForSelector("#plan:not([hidden])");
  await browserPage.click("#convert");
  // Stopped at the first figure, as soon as it is seen, well before the end.
  await browserPage.waitForFunction(() => document.getElementById("percent").textContent !== "",
                                    {timeout: 60000, polling: "mutation"});
  const during = await browserPage.evaluate(() => {
    const seen = {percent: document.getElementById("percent").textContent,
                  value: document.getElementById("progress").value};
    document.getElementById("stop").click();
    return seen;
  });
  const after = await browserPage.evaluate(() => ({
    working: !document.getElementById("work").hidden, result: !document.getElementById("result").hidden,
    save: document.getElementById("save") !== null, stopped: !document.getElementById("stopped").hidden}));
  if (!/^\d+%$/.test(during.percent) || Math.abs(parseInt(during.percent, 10) - during.value) > 1) {
    fail(`the progress says ${JSON.stringify(during.percent)} where its bar stands at ${during.value}`);
  }
  if (after.working || after.result || after.save || !after.stopped) {
    fail(`stopped: ${JSON.stringify(after)}, not only the word that it stopped`);
  }
  const next = join(source, "examples", "a440.wav");
  compare(next, programRun(next), await runOnPage(browserPage, next, false));
  console.log(`a run stopped at ${during.percent} leaves nothing to save; the next converts`);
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
    const back = file.endsWith(".hang");
    const expected = programRun(file), got = await pageRun(browserPage, file, false, back);
    compare(file, expected, got);
    if (got.guess !== back) fail(`${basename(file)}: goes ${got.guess ? "back" : "forward"}`);
    if (expected.status === 4 && !got.advice) fail(`${basename(file)}: refused, and nothing said on why`);
    if (expected.status === 0 && got.advice) fail(`${basename(file)}: converted, and explained as refused`);
    converted += expected.status === 0;
    const sound = expected.status === 0 && !/^0 samples/m.test(expected.stdout);
    if (sound !== got.waveShown) fail(`${basename(file)}: ${got.waveShown ? "a" : "no"} waveform shown`);
  }
  console.log(`the page gives the programs' status, summary, message and file on ${files.length} files (${converted} converted)`);
  await waysAndRefusals(browserPage);
  await runsInARow(browserPage);

  // Ten minutes of 44.1 kHz noise, and its hang file back.
  const folder = mkdtempSync(join(tmpdir(), "page-long-"));
  const samples = 10 * 60 * 44100, data = Buffer.alloc(samples * 2);
  for (let i = 0, x = 1; i < samples; ++i) {
    x = (x * 1103515245 + 12345) >>> 0;
    data.writeInt16LE((x >>> 16) - 32768, i * 2);
  }
  const noise = join(folder, "noise.wav");
  writeFileSync(noise, wavBytes({rate: 44100}, data));
  for (const file of [noise, noise + ".hang"]) {
    const expected = programRun(file);
    if (file === noise) writeFileSync(noise + ".hang", expected.output);
    const got = await pageRun(browserPage, file, false);
    compare(file, expected, got);
    if (file === noise) await zoomToSamples(browserPage, data);
  }
  await stopHalfway(browserPage, noise);
  rmSync(folder, {recursive: true});
} finally {
  await browser.close();
}
console.log(failures === 0 ? "page: every file as the programs give it" : `page: ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
