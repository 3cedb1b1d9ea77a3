// A test process that ends on any way out leaves no scripts/serve, lighttpd or port behind:
// a child process starts a ServedAppliance and then ends without calling stop().
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { pathToFileURL } from 'node:url';
import path from 'node:path';
import { SOURCE } from './served_appliance.mjs';

const fixture = pathToFileURL(path.join(SOURCE, 'tests/web/served_appliance.mjs')).href;

// The child prints where it serves, then ends as `how` says.
const child = `
import { ServedAppliance } from ${JSON.stringify(fixture)};
const appliance = new ServedAppliance({ apps: [] });
await appliance.start();
console.log(JSON.stringify({ url: appliance.url, dir: appliance.dir }));
const how = process.argv[1];
if (how === 'process.exit') process.exit(3);
if (how === 'uncaught error') throw new Error('failed at its start');
if (how === 'SIGKILL') process.kill(process.pid, 'SIGKILL');
`;

function answers(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

async function runChild(how) {
  const proc = spawn(process.execPath, ['--input-type=module', '-e', child, how],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  proc.stdout.on('data', (chunk) => { out += chunk; });
  proc.stderr.on('data', (chunk) => { err += chunk; });
  const timer = setTimeout(() => proc.kill('SIGKILL'), 60_000);
  const [code, signal] = await new Promise((resolve) => proc.once('exit', (...end) => resolve(end)));
  clearTimeout(timer);
  const line = out.split('\n').find((text) => text.startsWith('{'));
  assert.ok(line, `${how}: the child served (exit ${code ?? signal}):\n${out}${err}`);
  return JSON.parse(line);
}

test('the served appliance ends with the process that started it, however that ends', async () => {
  for (const how of ['process.exit', 'uncaught error', 'SIGKILL']) {
    const { url, dir } = await runChild(how);
    const port = Number(new URL(url).port);
    try {
      // scripts/serve notices a killed parent within a second or so.
      let open = true;
      for (let i = 0; i < 100 && open; ++i) {
        open = await answers(port);
        if (open) await new Promise((done) => setTimeout(done, 100));
      }
      assert.equal(open, false, `${how}: the server still answers on ${url}`);
      // The temporary appliance goes with the process, but a killed one cannot remove it.
      if (how !== 'SIGKILL') assert.equal(fs.existsSync(dir), false, `${how}: ${dir} is left`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
});
