// The two screens of the preview: the backup tree, the restore tree built from the backup
// screen's choice, and the pre-checks behind their buttons.
import { callGet, callPost, iconUrl } from './api.js';
import { failureSentence, precheckSentence } from './messages.js';
import { loadStrings, makeTranslator } from './strings.js';
import { Tree } from './tree.js';

const SCREENS = {
  backup: { api: 'KOVA.Backup.App.Backup', ready: 'precheck:backup_ready', blocked: 'precheck:backup_blocked' },
  restore: { api: 'KOVA.Backup.App.Restore', ready: 'precheck:restore_ready', blocked: 'precheck:restore_blocked' },
};

// The pre-checks, each run when its application is chosen.
const PRECHECKS = [
  { app: 'mysql', method: 'mysql_check', password: 'mysql_pwd', successKey: 'precheck:mysql_ok' },
  { app: 'surveillance', method: 'surveillance_check', successKey: { backup: 'precheck:surveillance_backup_ok', restore: 'precheck:surveillance_restore_ok' } },
];

let t = (key) => key;
const trees = { backup: null, restore: null };
let backupLoaded = null;
let restoreRequest = 0;

function part(screen, name) {
  return document.getElementById(`${screen}-${name}`);
}

// Replaces the screen's status list with these lines: { ok, text } or { info, text }.
function report(screen, lines) {
  const list = part(screen, 'status-list');
  list.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    const word = line.info ? '' : t(line.ok ? 'preview:passed' : 'preview:failed');
    item.className = line.info ? 'info' : line.ok ? 'passed' : 'failed';
    if (word) {
      const strong = document.createElement('strong');
      strong.textContent = word;
      item.append(strong, ' ');
    }
    const sentence = document.createElement('span');
    sentence.className = 'sentence';
    sentence.textContent = line.text;
    item.append(sentence);
    return item;
  }));
}

function showTree(screen, answer) {
  const holder = part(screen, 'tree');
  if (!answer.ok) {
    trees[screen] = null;
    holder.replaceChildren();
    holder.dataset.state = 'failed';
    report(screen, [{ ok: false, text: failureSentence(t, answer) }]);
    return;
  }
  trees[screen] = new Tree(answer.data, { screen, t, iconUrl });
  holder.replaceChildren(trees[screen].element);
  const count = trees[screen].entries.filter((e) => e.app).length;
  report(screen, [{ info: true, text: t(count ? 'preview:tree_loaded' : 'preview:tree_empty', [count]) }]);
  holder.dataset.state = 'ready';
}

function loading(screen) {
  part(screen, 'tree').dataset.state = 'loading';
  report(screen, [{ info: true, text: t('preview:loading') }]);
}

async function loadBackup() {
  loading('backup');
  showTree('backup', await callGet(SCREENS.backup.api, 'list', { node: 'app_root' }));
}

// The restore tree asks for the applications chosen on the backup screen, each with the shared
// folders that the backup tree gave it.
async function loadRestore() {
  const request = ++restoreRequest;
  loading('restore');
  await backupLoaded;
  if (request !== restoreRequest) return;
  const chosen = trees.backup ? trees.backup.chosenApps() : [];
  const appList = chosen.map((node) => {
    const entry = { name: String(node.id) };
    if (node.depend && Array.isArray(node.depend.shares)) entry.depend_shares = node.depend.shares.map(String);
    return entry;
  });
  part('restore', 'sent').textContent = appList.length
    ? t('preview:restore_sent', appList.map((entry) => entry.name))
    : t('preview:restore_nothing_sent');
  const answer = await callGet(SCREENS.restore.api, 'list', { node: 'app_root', app_list: appList });
  if (request === restoreRequest) showTree('restore', answer);
}

async function runPrechecks(screen) {
  const tree = trees[screen];
  const button = part(screen, 'run');
  if (!tree) {
    report(screen, [{ ok: false, text: t('preview:no_tree') }]);
    return;
  }
  const chosen = new Set(tree.chosenApps().map((node) => node.id));
  if (!chosen.size) {
    report(screen, [{ ok: false, text: t('preview:nothing_chosen') }]);
    return;
  }
  const checks = PRECHECKS.filter((check) => chosen.has(check.app));
  button.disabled = true;
  report(screen, [{ info: true, text: t('preview:checking') }]);
  const lines = [];
  for (const check of checks) {
    const params = {};
    if (check.password) params[check.password] = tree.inputValue(check.app, check.password) ?? '';
    const answer = await callPost(SCREENS[screen].api, check.method, params);
    const successKey = typeof check.successKey === 'string' ? check.successKey : check.successKey[screen];
    lines.push({ ok: answer.ok, text: precheckSentence(t, { successKey }, answer) });
  }
  if (!checks.length) lines.push({ info: true, text: t('precheck:nothing_to_check') });
  const passed = lines.every((line) => line.ok || line.info);
  lines.push({ ok: passed, text: t(passed ? SCREENS[screen].ready : SCREENS[screen].blocked) });
  report(screen, lines);
  button.disabled = false;
}

function showScreen(focus) {
  const screen = location.hash === '#restore' ? 'restore' : 'backup';
  for (const name of Object.keys(SCREENS)) {
    document.getElementById(name).hidden = name !== screen;
    const link = document.getElementById(`nav-${name}`);
    if (name === screen) link.setAttribute('aria-current', 'page');
    else link.removeAttribute('aria-current');
  }
  if (screen === 'restore') loadRestore();
  if (focus) part(screen, 'title').focus();
}

async function start() {
  t = makeTranslator(await loadStrings());
  for (const screen of Object.keys(SCREENS)) {
    // A submit, so that Enter in the password field runs the checks as the button does.
    part(screen, 'form').addEventListener('submit', (event) => {
      event.preventDefault();
      if (!part(screen, 'run').disabled) runPrechecks(screen);
    });
  }
  window.addEventListener('hashchange', () => showScreen(true));
  backupLoaded = loadBackup();
  showScreen(false);
  await backupLoaded;
  document.body.dataset.ready = 'true';
}

start();
