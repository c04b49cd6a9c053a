// One run of the page that converts in a browser, timed as its user meets
// it: the page opened from disk in a browser of its own, the file chosen,
// then from Átalakítás pressed to the result shown with its save link (the
// output whole in the browser). Prints the seconds; fails where the page
// does not convert the file (status other than 0).
//   node page_run.mjs NODE_MODULES PAGE BROWSER FILE
// BROWSER is Chromium's or Firefox's executable (puppeteer-core drives it).
import { createRequire } from "node:module";
import { basename, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [modules, page, browserPath, file] = process.argv.slice(2);
const puppeteer = createRequire(resolve(modules, "puppeteer-core", "package.json"))("puppeteer-core");
const firefox = basename(browserPath).startsWith("firefox");
const browser = await puppeteer.launch(firefox
  ? {browser: "firefox", executablePath: browserPath, headless: true}
  : {executablePath: browserPath, headless: true,
     args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"]});
try {
  const tab = await browser.newPage();
  await tab.goto(pathToFileURL(resolve(page)).href);
  await (await tab.$("#input")).uploadFile(resolve(file));
  await tab.waitForSelector("#plan:not([hidden])");
  const began = process.hrtime.bigint();
  await tab.click("#convert");
  await tab.waitForSelector("#result:not([hidden])", {timeout: 600000});
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  const status = await tab.$eval("#status", shown => shown.textContent);
  if (status !== "0") throw new Error(`${basename(file)}: the page's status ${status}`);
  console.log(seconds.toFixed(4));
} finally {
  await browser.close();
}
