// The page that converts in a browser, in each engine people meet it in:
// Debian's Chromium and Firefox ESR (driven by puppeteer-core, Firefox
// through WebDriver BiDi) and WebKitGTK's MiniBrowser, Safari's engine
// (driven by selenium-webdriver through WebKitWebDriver, on an Xvfb display
// of the test's own), the page opened from disk (file://) and served by a
// loopback http:// server of the test's own. Every recording and hang text
// of the suite's corpora, and the example, goes through the page, from disk
// and over http://, and must give what the program gives for it, run on the
// same file by its bare name: the exit status, standard output as the
// summary, standard error as the message, and the file the save link
// downloads, byte for byte (no link where the program wrote none). From
// disk: files of every kind go the way their name or their content says, and
// a refused one is explained in the guide's words; each run shows its own
// waveform and player (runs in a row); ten minutes of noise converts exactly
// both ways (bench/run times it) and zooms to single samples drawn where
// they are; a run stopped halfway leaves nothing to save and the page ready
// for the next.
//   node page_test.mjs BROWSER NODE_MODULES PAGE PROGRAM_DIR SOURCE_DIR
// BROWSER is chromium, firefox or webkit.
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync }
  from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [browserName, ...paths] = process.argv.slice(2);
const [modules, page, programs, source] = paths.map(path => resolve(path));
const kSkipped = 77;
const kMiniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// What each browser needs here, all from Debian but the npm drivers.
const kBrowsers = {
  chromium: {needs: ["/usr/bin/chromium", "puppeteer-core"], open: openChromium},
  firefox: {needs: ["/usr/bin/firefox-esr", "puppeteer-core"], open: openFirefox},
  webkit: {needs: ["/usr/bin/WebKitWebDriver", kMiniBrowser, "/usr/bin/Xvfb", "selenium-webdriver"],
           open: openWebKit},
};
const browser = kBrowsers[browserName];
if (!browser) {
  console.log(`usage: node page_test.mjs ${Object.keys(kBrowsers).join("|")} NODE_MODULES PAGE PROGRAM_DIR SOURCE_DIR`);
  process.exit(2);
}
const missing = browser.needs.map(need => need.startsWith("/") ? need : join(modules, need))
  .filter(need => !existsSync(need));
if (missing.length > 0) {
  console.log(`skipped, missing: ${missing.join(", ")} ('tools/deps test' installs them)`);
  process.exit(process.env.WAV2HANG_ALL_TOOLS ? 1 : kSkipped);
}
const load = createRequire(resolve(modules, "package.json"));

let failures = 0;
function fail(what) {
  console.log("FAILED: " + what);
  ++failures;
}

// A browser as the test drives it, whichever tool drives it: goto(url),
// choose(file) in the page's file input, click(selector), press(selector,
// key), hover(selector), until(expression) holds in the page,
// evaluate(function, argument) in the page, close().
function puppeteerSession(instance, tab) {
  tab.on("pageerror", error => fail("the page: " + error.message));
  return {
    goto: url => tab.goto(url),
    choose: async file => (await tab.$("#input")).uploadFile(file),
    click: selector => tab.click(selector),
    press: async (selector, key) => {
      await tab.focus(selector);
      await tab.keyboard.press(key);
    },
    hover: selector => tab.hover(selector),
    until: (expression, timeout = 60000) => tab.waitForFunction(expression, {timeout, polling: 50}),
    evaluate: (fn, argument) => tab.evaluate(fn, argument),
    close: () => instance.close(),
  };
}

async function openChromium() {
  const instance = await load("puppeteer-core").launch({
    executablePath: "/usr/bin/chromium", headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
  });
  return puppeteerSession(instance, await instance.newPage());
}

async function openFirefox() {
  const instance = await load("puppeteer-core").launch({
    browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true,
  });
  return puppeteerSession(instance, await instance.newPage());
}

// An X display of the test's own, the first free one, for WebKitGTK.
async function startXvfb() {
  const server = spawn("/usr/bin/Xvfb", ["-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                                         "1280x1024x24"], {stdio: ["ignore", "ignore", "pipe", "pipe"]});
  process.on("exit", () => server.kill());  // also where the test ends early
  let said = "", log = "";
  server.stderr.on("data", data => { log += data; });
  const display = await new Promise((done, failed) => {
    server.stdio[3].on("data", data => {
      said += data;
      if (said.includes("\n")) done(":" + said.trim());
    });
    server.on("exit", () => failed(new Error("Xvfb ended: " + log)));
  });
  return {display, stop: () => server.kill()};
}

// MiniBrowser through WebKitWebDriver, both on the loopback and the display.
async function openWebKit() {
  const {Builder, By} = load("selenium-webdriver");
  const {DriverService} = load("selenium-webdriver/remote");
  const {findFreePort} = load("selenium-webdriver/net/portprober");
  const x = await startXvfb();
  const port = await findFreePort();
  const service = new DriverService("/usr/bin/WebKitWebDriver", {
    port, args: [`--port=${port}`], loopback: true, env: {...process.env, DISPLAY: x.display},
  });
  const driver = await new Builder().usingServer(await service.start(30000)).withCapabilities({
    browserName: "MiniBrowser",
    "webkitgtk:browserOptions": {binary: kMiniBrowser, args: ["--automation"]},
  }).build();
  await driver.manage().setTimeouts({pageLoad: 60000});
  return {
    // MiniBrowser on Xvfb now and then never finishes leaving a page that
    // played sound: such a load is said and tried once more.
    goto: async url => {
      try {
        await driver.get(url);
      } catch (error) {
        if (error.name !== "TimeoutError") throw error;
        console.log(`webkit: ${url} did not load within a minute; loading it again`);
        await driver.get(url);
      }
    },
    choose: async file => (await driver.findElement(By.id("input"))).sendKeys(file),
    click: async selector => (await driver.findElement(By.css(selector))).click(),
    press: async (selector, key) => (await driver.findElement(By.css(selector))).sendKeys(key),
    hover: async selector =>
      driver.actions().move({origin: await driver.findElement(By.css(selector))}).perform(),
    until: (expression, timeout = 60000) =>
      driver.wait(() => driver.executeScript(`return ${expression}`), timeout, expression, 50),
    evaluate: async (fn, argument) => {
      const result = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        Promise.resolve((${fn})(arguments[0])).then(done, error => done({pageError: String(error)}));`,
        argument);
      if (result && result.pageError) throw new Error("in the page: " + result.pageError);
      return result;
    },
    close: async () => {
      try {
        await driver.quit();
      } finally {
        await service.kill();
        x.stop();
      }
    },
  };
}

// The page served as a web server would, on the loopback only.
async function serve(file) {
  const server = createServer((request, response) => {
    if (request.url !== "/" + basename(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {"Content-Type": "text/html; charset=utf-8"}).end(readFileSync(file));
  });
  await new Promise(done => server.listen(0, "127.0.0.1", done));
  return {url: `http://127.0.0.1:${server.address().port}/${basename(file)}`,
          close: () => server.close()};
}
const fromDisk = pathToFileURL(page).href;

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

// In the page, once it shows a run: what it shows, the output the save link
// gives as its name, length and SHA-256.
async function shownRun() {
  const link = document.getElementById("save");
  let output = null;
  if (link) {
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    output = {name: link.download, size: bytes.length,
              sha256: Array.from(digest, b => b.toString(16).padStart(2, "0")).join("")};
  }
  const shown = id => document.getElementById(id).hidden ? null : document.getElementById(id);
  return {status: Number(document.getElementById("status").textContent),
          stdout: document.getElementById("summary").textContent,
          stderr: document.getElementById("message").textContent, output,
          waveShown: !document.getElementById("wave").hidden,
          advice: shown("advice") && {kind: shown("advice").dataset.kind, text: shown("advice").textContent},
          saveNote: shown("savenote") && shown("savenote").textContent};
}

// What the page at `url` gives for `file`, opened anew: the way it guessed
// (`guess`, true for back to a WAV), then, run the way `back` says where
// given, what it shows.
async function pageRun(session, url, file, back) {
  await session.goto(url);
  return runOnPage(session, file, back);
}

// The same on the page as it stands.
async function runOnPage(session, file, back) {
  await session.choose(file);
  await session.until(`!document.getElementById("plan").hidden &&
    document.getElementById("chosen").textContent === ${JSON.stringify(basename(file))}`);
  const guess = await session.evaluate(() => document.getElementById("back").checked);
  if (back !== undefined) await session.click(back ? "#back" : "#forward");
  await session.click("#convert");
  await session.until(`!document.getElementById("result").hidden`, 600000);
  return {...await session.evaluate(shownRun), guess};
}

function sha256(bytes) {
  return createHash("sha256").update(bytes).digest("hex");
}

function compare(file, expected, got, origin = "file://") {
  const what = `${browserName}, ${origin}, ${basename(file)}`;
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

async function waysAndRefusals(session) {
  const folder = mkdtempSync(join(tmpdir(), "page-ways-"));
  const lines = [];
  for (const way of kWays) {
    const file = join(folder, way.name);
    writeFileSync(file, way.from ? readFileSync(join(source, way.from)) : way.content);
    const expected = programRun(file, way.back), got = await pageRun(session, fromDisk, file);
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
function drawnWave(session, points = []) {
  return session.evaluate(points => {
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
function playerHolds(session) {
  return session.evaluate(async () => {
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
async function runsInARow(session) {
  const folder = mkdtempSync(join(tmpdir(), "page-two-"));
  const tone = join(folder, "a440.wav"), flat = join(folder, "flat.hang");
  copyFileSync(join(source, "examples", "a440.wav"), tone);
  writeFileSync(flat, "8000\n" + "1000 ".repeat(400));
  await session.goto(fromDisk);
  const runs = [[tone, readFileSync(tone), 100 / 8000], [flat, null, 400 / 8000]];
  for (const [file, wav, seconds] of [...runs, runs[0]]) {
    const expected = programRun(file);
    compare(file, expected, await runOnPage(session, file));
    const view = await drawnWave(session), what = basename(file);
    const extent = view.rows.length ? [view.rows[0], view.rows.at(-1)] : [];
    const wanted = file === tone ? [rowOf(view, 15803), rowOf(view, -15803)] : [rowOf(view, 1000), rowOf(view, 1000)];
    if (extent.length === 0 || Math.abs(extent[0] - wanted[0]) > 4 || Math.abs(extent[1] - wanted[1]) > 4) {
      fail(`${what}: the waveform spans rows ${extent.join(" to ")}, not ${wanted.map(Math.round).join(" to ")}`);
    }
    const heard = await playerHolds(session);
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
async function zoomToSamples(session, samples) {
  const whole = await drawnWave(session);
  if (!/az egész: 600,0000 s/.test(whole.info)) fail(`ten minutes said as ${JSON.stringify(whole.info)}`);
  for (let i = 0; i < 24; ++i) await session.press("#waveform", "+");
  await session.until(`document.getElementById("waveform").dataset.fromSamples === "true"`);
  const view = await drawnWave(session);
  const count = view.to - view.from, points = [];
  for (let i = view.from; i < view.to; ++i) {
    points.push([view.left + (i - view.from + 0.5) * (view.right - view.left) / count,
                 rowOf(view, samples.readInt16LE(2 * i))]);
  }
  const drawn = await drawnWave(session, points);
  if (count > 8 || count < 1 || drawn.hits.some(hit => !hit)) {
    fail(`zoomed in, samples ${view.from} to ${view.to} not each drawn where its value is (${drawn.hits})`);
  }
  // The sample under the pointer is said with its value.
  await session.hover("#waveform");
  const said = await session.evaluate(() => document.getElementById("wavepoint").textContent);
  const [, number, value] = said.replace(/\s/g, "").match(/^([\d]+)\.minta.*:(-?\d+)$/) || [];
  if (!number || Number(value) !== samples.readInt16LE(2 * (Number(number) - 1))) {
    fail(`under the pointer: ${JSON.stringify(said)}, not a sample and its value`);
  }
  console.log(`ten minutes zoomed to samples ${view.from} to ${view.to}, each drawn at its value`);
}

// A run stopped halfway: its per cent shown as the bar's figure, then
// nothing to save, and the page converts the next file as the program does.
async function stopHalfway(session, long) {
  await session.goto(fromDisk);
  await session.choose(long);
  await session.until(`!document.getElementById("plan").hidden`);
  await session.click("#convert");
  // Stopped at the first figure, as soon as it is seen, well before the end.
  await session.until(`document.getElementById("percent").textContent !== ""`);
  const during = await session.evaluate(() => {
    const seen = {percent: document.getElementById("percent").textContent,
                  value: document.getElementById("progress").value};
    document.getElementById("stop").click();
    return seen;
  });
  const after = await session.evaluate(() => ({
    working: !document.getElementById("work").hidden, result: !document.getElementById("result").hidden,
    save: document.getElementById("save") !== null, stopped: !document.getElementById("stopped").hidden}));
  if (!/^\d+%$/.test(during.percent) || Math.abs(parseInt(during.percent, 10) - during.value) > 1) {
    fail(`the progress says ${JSON.stringify(during.percent)} where its bar stands at ${during.value}`);
  }
  if (after.working || after.result || after.save || !after.stopped) {
    fail(`stopped: ${JSON.stringify(after)}, not only the word that it stopped`);
  }
  const next = join(source, "examples", "a440.wav");
  compare(next, programRun(next), await runOnPage(session, next));
  console.log(`a run stopped at ${during.percent} leaves nothing to save; the next converts`);
}

// Every file of the corpora and the example, from the page at `url`.
async function everyFile(session, url, origin) {
  const corpora = [join(source, "tests", "corpus"), join(source, "tests", "corpus_hang")];
  const files = corpora.flatMap(folder => readdirSync(folder).map(name => join(folder, name)));
  files.push(join(source, "examples", "a440.wav"));
  let converted = 0;
  const began = process.hrtime.bigint();
  for (const file of files) {
    const back = file.endsWith(".hang");
    const expected = programRun(file), got = await pageRun(session, url, file, back);
    compare(file, expected, got, origin);
    if (got.guess !== back) fail(`${basename(file)}: goes ${got.guess ? "back" : "forward"}`);
    if (expected.status === 4 && !got.advice) fail(`${basename(file)}: refused, and nothing said on why`);
    if (expected.status === 0 && got.advice) fail(`${basename(file)}: converted, and explained as refused`);
    converted += expected.status === 0;
    const sound = expected.status === 0 && !/^0 samples/m.test(expected.stdout);
    if (sound !== got.waveShown) fail(`${basename(file)}: ${got.waveShown ? "a" : "no"} waveform shown`);
  }
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  console.log(`${browserName}, ${origin}: the programs' status, summary, message and file on ${files.length} files (${converted} converted), ${seconds.toFixed(1)} s`);
}

// Ten minutes of 44.1 kHz noise, and its hang file back (many pieces of
// reading and of output), zoomed to its samples, then stopped halfway.
async function tenMinutes(session) {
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
    compare(file, expected, await pageRun(session, fromDisk, file));
    if (file === noise) await zoomToSamples(session, data);
  }
  await stopHalfway(session, noise);
  rmSync(folder, {recursive: true});
}

const server = await serve(page);
const session = await browser.open();
try {
  // Served last: in WebKit a move from http:// back to a file may never load.
  await everyFile(session, fromDisk, "file://");
  await waysAndRefusals(session);
  await runsInARow(session);
  await tenMinutes(session);
  await everyFile(session, server.url, "http://");
} finally {
  await session.close();
  server.close();
}
console.log(failures === 0 ? `page in ${browserName}: every file as the programs give it`
                           : `page in ${browserName}: ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
