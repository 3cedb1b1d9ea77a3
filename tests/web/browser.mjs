// Debian's chromium, driven by playwright-core from web/node_modules.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { SOURCE } from './served_appliance.mjs';

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* next */ }
  }
  throw new Error(`${name} is not on PATH (scripts/setup --test installs it)`);
}

// extraArgs: more of chromium's switches, such as one that builds its accessibility tree as a
// screen reader makes it do.
export async function launchBrowser(extraArgs = []) {
  const require = createRequire(path.join(SOURCE, 'web/package.json'));
  let chromium;
  try {
    ({ chromium } = require('playwright-core'));
  } catch (error) {
    throw new Error(`playwright-core is not in web/node_modules (scripts/setup --test runs npm ci there): ${error.message}`);
  }
  return chromium.launch({
    executablePath: onPath('chromium'),
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-quic', ...extraArgs],
  });
}
