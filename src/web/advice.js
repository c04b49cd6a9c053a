// One plain line under a refused file's message: what the file is, read from
// what the program printed, and how to prepare it, in the guide's words.
"use strict";

const kPrepare = "16 bites mono WAV-fájl így lesz belőle: az Audacity programmal " +
  "„Fájl > Megnyitás…”, STEP„Fájl > Exportálás > Exportálás WAV-ként”, a „Kódolás:” mezőben " +
  "„Aláírt 16-bites PCM”, új néven; vagy az ffmpeg programmal, új néven: " +
  "ffmpeg -i recording.m4a -ac 1 -c:a pcm_s16le recording.wav";
const kMixDown = "„Sávok > Összekeverés > Összekeverés sztereóra vagy monóra”, ";
const prepare = stereo => kPrepare.replace("STEP", stereo ? kMixDown : "");

// What a "Nem hang fajl" message names as the fault, and the line for it.
const kHangFaults = {
  "ures fajl": "A fájl üres. Egy „.hang” fájl első sorában a mintavételi frekvencia áll " +
    "(például 8000), utána a minták, egész számok szóközzel vagy sortöréssel elválasztva.",
  "ez WAV fajl": "Ez WAV-fájl, nem „.hang” fájl: válassza fent a wav2hang irányt (WAV-fájlból " +
    "„.hang” fájl), és alakítsa át újra.",
  "hibas mintaveteli frekvencia": "Az első sorban nincs mintavételi frekvencia: ott egy " +
    "egész számnak kell állnia 0 és 4294967295 között (például 8000).",
  "a frekvencia soraban mas is all": "Az első sorban a frekvencia után más is áll: a minták " +
    "a második sorban kezdődnek.",
  "hibas minta": "Egy minta nem egész szám (a sor és az oszlop megmondja, hol). Gyakori ok: " +
    "a táblázatkezelő tizedesvesszővel vagy pontosvesszővel mentette a számokat (1,5 vagy " +
    "1;2), pedig egész számok kellenek, szóközzel vagy sortöréssel elválasztva.",
  "tul sok minta": "Több minta áll benne, mint amennyi egy WAV-fájlba fér (2147483629): " +
    "ossza két „.hang” fájlra.",
};

// The sample counts of a header its writer never filled in (a stream).
const kStreamedCounts = [1073739776, 2147483647];

// {kind, text} for a run of wav2hang (`back` false) or hang2wav, or null
// where there is nothing to add to what the program said.
function advice(run) {
  return run.back ? hangAdvice(run) : wavAdvice(run);
}

function hangAdvice(run) {
  if (run.status !== 4) return null;
  const fault = Object.keys(kHangFaults).find(what => run.stderr.includes(": " + what));
  return fault ? {kind: fault, text: kHangFaults[fault]} : null;
}

function wavAdvice(run) {
  const lines = run.stdout.split("\n");
  const dump = lines[0].trim().split(" ").map(hex => parseInt(hex, 16));
  const field = suffix => parseInt(lines.find(text => text.trimEnd().endsWith(suffix)), 10);
  const channels = field(" channels"), bits = field("bit"), samples = field(" samples");
  const mode = parseInt((lines.find(text => text.startsWith("mode: ")) || "").slice(6), 10);
  if (run.status === 6 && kStreamedCounts.includes(samples)) {
    return {kind: "streamed", text: "A minták száma gyanúsan nagy: a felvételt egy program " +
      "folyamként írta, és nem töltötte ki a fejlécet. Minden minta megvan; új fájlba írva ez " +
      "kijavítja: ffmpeg -i recording.m4a -ac 1 -c:a pcm_s16le recording.wav"};
  }
  if (run.status !== 4) return null;
  const riff = String.fromCharCode(...dump.slice(0, 4)) === "RIFF" &&
    String.fromCharCode(...dump.slice(8, 12)) === "WAVE";
  if (!riff) {
    return {kind: "not-wav", text: "Ez nem WAV-fájl (hanem például MP3, M4A vagy FLAC), a " +
      "program csak a 16 bites mono WAV-fájlt fogadja el. " + prepare(false)};
  }
  if (!(channels > 0 && bits > 0)) {
    return {kind: "damaged", text: "Ennek a WAV-fájlnak a fejlécéből hiányzik a formátum " +
      "(csonka vagy sérült fájl): ha megvan az eredeti felvétel, abból készítsen újat. " +
      prepare(false)};
  }
  const faults = [];
  if (channels !== 1) faults.push(channels === 2 ? "sztereó" : channels + " csatornás");
  if (bits !== 16) faults.push(bits + " bites");
  if (mode === 3) faults.push("lebegőpontos");
  else if (mode === 65534) faults.push("bővített (WAVE_FORMAT_EXTENSIBLE) formátumú");
  else if (mode !== 1) faults.push("nem PCM (formátumkód: " + mode + ")");
  const kind = channels !== 1 ? "stereo" : bits !== 16 ? "bits" : "format";
  return {kind, text: "Ez a felvétel " + faults.join(", ") + ", a program csak a 16 bites mono " +
    "PCM WAV-fájlt fogadja el. " + prepare(channels !== 1)};
}
