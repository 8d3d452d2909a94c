// Run in both windows of the bridge benchmark. `post` sends one command and
// resolves with the reply text.
let calls = 0;
const post = () =>
  window.webkit.messageHandlers.sormavine.postMessage(JSON.stringify({ id: `b${++calls}`, cmd: "runtime_info", args: {} }));

// Milliseconds per round trip over `count` calls one after another (the
// page's clock is too coarse to time one).
async function roundTrips(count) {
  const start = performance.now();
  for (let i = 0; i < count; i++) await post();
  return (performance.now() - start) / count;
}

// Puts `count` calls in flight together; how many came back answered.
async function inFlight(count) {
  const replies = await Promise.all(Array.from({ length: count }, () => post()));
  return replies.filter((reply) => JSON.parse(reply).ok === true).length;
}
