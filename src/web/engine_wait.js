// Put before the engine's own script (--pre-js), where its Asyncify is in
// reach: how a read or a write of the engine waits for the browser. An
// import that must wait calls pageWait(promise) and returns at once; the
// engine's stack is put aside (Asyncify) and, once the promise has settled,
// the same import is called again, where pageWait returns true.
Module["pageWait"] = promise => {
  const resumed = Asyncify.state === Asyncify.State.Rewinding;
  Asyncify.handleSleep(wakeUp => promise.then(() => wakeUp(0), () => wakeUp(0)));
  return resumed;
};
