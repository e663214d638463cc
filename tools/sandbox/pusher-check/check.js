'use strict';
// Protocol check of assistant_sandbox with the reference Pusher Channels
// client: authorize through broadcasting/auth, subscribe to the operator's
// private channel, receive an event caused through the admin API, and see
// forged or foreign subscriptions refused.
// Usage: node check.js '<the sandbox ready line>'

let Pusher;
try {
  Pusher = require('pusher-js');
} catch (e) {
  console.error('FAIL: pusher-js is not installed; run ./dev deps (npm ci in tools/sandbox/pusher-check)');
  process.exit(2);
}

const ready = JSON.parse(process.argv[2] || '{}');
if (!ready.apiBaseUrl) {
  console.error('FAIL: pass the sandbox ready line as the first argument');
  process.exit(2);
}

const clients = [];
function fail(message) {
  console.error('FAIL: ' + message);
  clients.forEach((c) => c.disconnect());
  process.exit(1);
}
const watchdog = setTimeout(() => fail('timed out after 30 s'), 30000);

async function call(method, url, body, headers = {}) {
  const response = await fetch(url, {
    method,
    headers: { 'Content-Type': 'application/json', ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

function client(channelAuthorization) {
  const pusher = new Pusher(ready.appKey, {
    cluster: 'sandbox',
    wsHost: ready.realtimeHost,
    wsPort: ready.realtimePort,
    wssPort: ready.realtimePort,
    forceTLS: ready.realtimeTls,
    enabledTransports: ['ws', 'wss'],
    disableStats: true,
    channelAuthorization,
  });
  clients.push(pusher);
  return pusher;
}

// Resolves with { ok: true } or with the subscription error.
function outcome(channel) {
  return new Promise((resolve) => {
    channel.bind('pusher:subscription_succeeded', () => resolve({ ok: true }));
    channel.bind('pusher:subscription_error', (error) => resolve({ ok: false, error }));
  });
}

function expect(condition, message) {
  if (!condition) fail(message);
}

async function main() {
  const login = await call('POST', ready.apiBaseUrl + 'v1/tokens', {
    email: ready.email,
    password: ready.password,
    appId: 'webchat',
  });
  expect(login.status === 200, `sign-in answered ${login.status}`);
  const { accessToken, cabinetUserId } = login.body.data;
  const channelName = `private-v1.users.${cabinetUserId}`;
  const viaEndpoint = {
    endpoint: ready.apiBaseUrl + 'broadcasting/auth',
    transport: 'ajax',
    headers: { Authorization: accessToken },
  };

  // Authorized through the sandbox's endpoint, subscribed, and an admin change arrives.
  const operator = client(viaEndpoint);
  const channel = operator.subscribe(channelName);
  const subscribed = await outcome(channel);
  expect(subscribed.ok, 'subscription refused: ' + JSON.stringify(subscribed.error));
  const received = new Promise((resolve) => channel.bind('quickResponseList', resolve));
  const created = await call('POST', ready.adminBaseUrl + 'lists', { name: 'Checked by pusher-js' });
  expect(created.status === 201 && created.body.delivered === 1, 'the admin API did not deliver the event');
  const envelope = await received;
  const record = envelope && envelope.payload && envelope.payload.data && envelope.payload.data[0];
  expect(record && record.type === 'create', 'unexpected event data: ' + JSON.stringify(envelope));
  expect(record.quickResponseList.name === 'Checked by pusher-js', 'the event names another list');
  expect(envelope.payload.meta.type === 'quickResponseList', 'the meta type is not quickResponseList');
  console.log('ok - subscribed through broadcasting/auth and received quickResponseList');

  // A forged signature is refused by the realtime server itself.
  const forger = client({
    customHandler: (params, callback) => callback(null, { auth: `${ready.appKey}:${'0'.repeat(64)}` }),
  });
  const forged = await outcome(forger.subscribe(channelName));
  expect(!forged.ok, 'a forged signature was accepted');
  expect(forged.error.status === 401, 'the forged signature got ' + JSON.stringify(forged.error));
  console.log('ok - a bad signature is refused');

  // Another operator's channel is refused by the authorization endpoint.
  const foreign = await outcome(operator.subscribe('private-v1.users.999999'));
  expect(!foreign.ok && foreign.error.status === 403, 'a foreign channel got ' + JSON.stringify(foreign));
  console.log("ok - another operator's channel is refused");

  // Without a valid access token there is no authorization.
  const stranger = client({ ...viaEndpoint, headers: { Authorization: 'not-a-token' } });
  const refused = await outcome(stranger.subscribe(channelName));
  expect(!refused.ok && refused.error.status === 401, 'an unknown token got ' + JSON.stringify(refused));
  console.log('ok - an unknown access token is refused');

  clearTimeout(watchdog);
  clients.forEach((c) => c.disconnect());
  process.exit(0);
}

main().catch((e) => fail(e && e.stack ? e.stack : String(e)));
