// A temporary copy of the example appliance with a state of the test's own, served by
// scripts/serve on a free loopback port for as long as a test file needs it.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

if (!process.env.KOVA_SOURCE_DIR || !process.env.KOVA_BUILD_DIR) {
  throw new Error('KOVA_SOURCE_DIR and KOVA_BUILD_DIR must name the repository and the build folder');
}
// Absolute, so that a folder given from where one stands (KOVA_SOURCE_DIR=.) names it wherever
// it is used.
export const SOURCE = path.resolve(process.env.KOVA_SOURCE_DIR);
export const BUILD = path.resolve(process.env.KOVA_BUILD_DIR);

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

export function passwordHash(password) {
  return execFileSync('openssl', ['passwd', '-6', '-stdin'], { input: `${password}\n` }).toString().trim();
}

export class ServedAppliance {
  constructor(state) {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kova-web-'));
    this.root = path.join(this.dir, 'appliance');
    fs.cpSync(path.join(SOURCE, 'examples/appliance'), this.root, { recursive: true });
    this.baseState = state;
    this.writeState(state);
  }

  writeState(state) {
    fs.writeFileSync(path.join(this.root, 'appliance.json'), `${JSON.stringify(state, null, 2)}\n`);
  }

  // A package's "enabled" marker, present or not.
  setMarker(pkg, present) {
    const marker = path.join(this.root, 'var/packages', pkg, 'enabled');
    if (present) {
      fs.mkdirSync(path.dirname(marker), { recursive: true });
      fs.writeFileSync(marker, '');
    } else {
      fs.rmSync(marker, { force: true });
    }
  }

  // Starts scripts/serve in a process group of its own, so that stopping it ends lighttpd too.
  // On every way out that skips stop() (a failed start, process.exit in a library, an uncaught
  // error) the group is ended when this process exits; scripts/serve also ends by itself when
  // this process is killed.
  async start() {
    // A port that another test took between its choice and the server's start is given up for
    // another, a few times.
    for (let attempt = 1; ; attempt += 1) {
      try {
        return await this.startOnce();
      } catch (error) {
        if (attempt === 5 || !/is taken by another program/.test(this.output)) throw error;
      }
    }
  }

  async startOnce() {
    const port = await freePort();
    this.output = '';
    this.process = spawn(path.join(SOURCE, 'scripts/serve'),
      ['--build', BUILD, '--root', this.root, '--port', String(port)],
      { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    this.endGroup = () => {
      this.signalGroup('SIGTERM');
      fs.rmSync(this.dir, { recursive: true, force: true });
    };
    process.once('exit', this.endGroup);
    this.process.stderr.on('data', (chunk) => { this.output += chunk; });
    this.exited = new Promise((resolve) => this.process.once('exit', (code, signal) => resolve({ code, signal })));
    try {
      this.url = await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`scripts/serve printed no "serving" line in 60 s:\n${this.output}`)), 60_000);
        let seen = '';
        this.process.stdout.on('data', (chunk) => {
          seen += chunk;
          this.output += chunk;
          const match = /^serving (http:\/\/127\.0\.0\.1:\d+\/)\s*$/m.exec(seen);
          if (match) {
            clearTimeout(timer);
            resolve(match[1]);
          }
        });
        this.exited.then(({ code, signal }) => {
          clearTimeout(timer);
          reject(new Error(`scripts/serve ended (${code ?? signal}) before serving:\n${this.output}`));
        });
      });
    } catch (error) {
      await this.stop();
      throw error;
    }
    return this.url;
  }

  signalGroup(signal) {
    try {
      process.kill(-this.process.pid, signal);
    } catch { /* the group has ended */ }
  }

  // Asks scripts/serve to stop its server, then ends whatever of its group is left. Safe to call
  // more than once, and after a failed start.
  async stop() {
    if (this.process) {
      if (this.process.exitCode === null && this.process.signalCode === null) {
        this.process.kill('SIGTERM');
        const timer = setTimeout(() => this.signalGroup('SIGKILL'), 10_000);
        await this.exited;
        clearTimeout(timer);
      }
      this.signalGroup('SIGKILL');
      process.removeListener('exit', this.endGroup);
    }
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}
