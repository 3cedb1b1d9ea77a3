// The module's own list answers, from the command-line host on the example appliance: the trees
// the page gets, for tests that run without a browser or a web server.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.KOVA_BUILD_DIR ?? path.join(root, 'build');
const API = { backup: 'KOVA.Backup.App.Backup', restore: 'KOVA.Backup.App.Restore' };

// The data of a screen's list answer; appList: the backup description the restore side is sent.
export function listAnswer(screen, appList) {
  const params = screen === 'restore' ? { node: 'app_root', app_list: appList } : { node: 'app_root' };
  const program = path.join(build, 'host/kova-webapi');
  const out = execFileSync(program, ['--root', path.join(root, 'examples/appliance'), '--params', '-', API[screen], '1', 'list'],
    { input: JSON.stringify(params), stdio: ['pipe', 'pipe', 'ignore'] }).toString();
  const answer = JSON.parse(out);
  if (answer.success !== true) throw new Error(`${screen} list answered ${out}`);
  return answer.data;
}
