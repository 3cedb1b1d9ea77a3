// The two screens of the preview: the backup tree, the restore tree of a backup description,
// and the pre-checks behind their buttons.
import { callGet, callPost, iconUrl } from './api.js';
import { fetchDescription, loadExamples, openDescription } from './backups.js';
import { failureSentence, precheckSentence } from './messages.js';
import { loadStrings, makeTranslator } from './strings.js';
import { Tree, appName } from './tree.js';

const SCREENS = {
  backup: { api: 'KOVA.Backup.App.Backup', ready: 'precheck:backup_ready', blocked: 'precheck:backup_blocked' },
  restore: { api: 'KOVA.Backup.App.Restore', ready: 'precheck:restore_ready', blocked: 'precheck:restore_blocked' },
};

// The pre-checks, each run when its application is chosen. A check with a password field asks
// for the password before it sends anything, and shows the refusal at the field.
const PRECHECKS = [
  { app: 'mysql', method: 'mysql_check', password: 'mysql_pwd', refused: 4482, successKey: 'precheck:mysql_ok' },
  { app: 'surveillance', method: 'surveillance_check', successKey: { backup: 'precheck:surveillance_backup_ok', restore: 'precheck:surveillance_restore_ok' } },
];

let t = (key) => key;
const trees = { backup: null, restore: null };
const restore = { examples: null, request: 0, source: null, started: false };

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

function announce(screen, text) {
  // Emptied first, so that the same sentence twice is said twice.
  const region = part(screen, 'announce');
  region.textContent = '';
  setTimeout(() => { region.textContent = text; }, 50);
}

// The tree holder's three states: loading (with the button disabled), failed (with a way to
// try again) and ready.
function loading(screen) {
  const holder = part(screen, 'tree');
  trees[screen] = null;
  holder.dataset.state = 'loading';
  holder.setAttribute('aria-busy', 'true');
  const spinner = document.createElement('span');
  spinner.className = 'spinner';
  spinner.setAttribute('aria-hidden', 'true');
  const line = document.createElement('p');
  line.className = 'loading';
  line.append(spinner, t('preview:loading'));
  holder.replaceChildren(line);
  part(screen, 'run').disabled = true;
  report(screen, [{ info: true, text: t('preview:loading') }]);
}

// retry: what Try again does; null where trying again cannot help (a file that is no backup
// description), and the holder then says what can.
function failed(screen, sentence, retry, holderSentence = sentence) {
  const holder = part(screen, 'tree');
  trees[screen] = null;
  holder.dataset.state = 'failed';
  holder.removeAttribute('aria-busy');
  const line = document.createElement('p');
  line.className = 'load-error';
  line.textContent = holderSentence;
  const again = document.createElement('button');
  again.type = 'button';
  again.id = `${screen}-retry`;
  again.className = 'secondary';
  again.textContent = t('preview:try_again');
  again.addEventListener('click', retry);
  holder.replaceChildren(line, ...(retry ? [again] : []));
  part(screen, 'run').disabled = true;
  report(screen, [{ ok: false, text: sentence }]);
}

function showTree(screen, answer, retry) {
  if (!answer.ok) {
    failed(screen, failureSentence(t, answer), retry);
    return;
  }
  const holder = part(screen, 'tree');
  trees[screen] = new Tree(answer.data, {
    screen, t, iconUrl, label: t(`preview:tree_label_${screen}`), announce: (text) => announce(screen, text),
  });
  const count = trees[screen].entries.filter((e) => e.isApp).length;
  if (count) {
    holder.replaceChildren(trees[screen].element);
  } else {
    const line = document.createElement('p');
    line.className = 'empty';
    line.textContent = t('preview:tree_empty');
    holder.replaceChildren(line);
  }
  holder.removeAttribute('aria-busy');
  holder.dataset.state = 'ready';
  part(screen, 'run').disabled = count === 0;
  report(screen, [{ info: true, text: t(count ? 'preview:tree_loaded' : 'preview:tree_empty', [count]) }]);
}

async function loadBackup() {
  loading('backup');
  showTree('backup', await callGet(SCREENS.backup.api, 'list', { node: 'app_root' }), () => loadBackup());
}

// The line above the restore tree: the applications of the description by name, and those that
// this appliance does not list.
function describeSent(list, answer) {
  const sent = part('restore', 'sent');
  if (!list) {
    sent.textContent = '';
    return;
  }
  const nodes = answer && answer.ok && Array.isArray(answer.data) ? answer.data : [];
  const nodeOf = (name) => nodes.find((node) => node && node.id === name);
  const names = list.map((entry) => appName(t, entry.name, nodeOf(entry.name)));
  const lines = [list.length ? t('preview:restore_sent', names) : t('preview:restore_nothing_sent')];
  const missing = answer && answer.ok ? list.filter((entry) => !nodeOf(entry.name)).map((entry) => appName(t, entry.name)) : [];
  if (missing.length) lines.push(t('preview:restore_not_here', missing));
  sent.textContent = lines.join(' ');
}

// The restore tree of one description: source is { url } (an example) or { file }.
async function loadRestore(source = restore.source) {
  const request = ++restore.request;
  restore.source = source;
  loading('restore');
  describeSent(null);
  const retry = () => loadRestore(source);
  if (!source) {
    restore.examples = await loadExamples();
    if (request !== restore.request) return;
    if (!restore.examples || !restore.examples.length) {
      failed('restore', t('description:no_examples'), () => loadRestore(null));
      return;
    }
    fillExamples();
    source = { url: restore.examples[0].file };
    restore.source = source;
  }
  const description = source.file ? await openDescription(source.file) : await fetchDescription(source.url);
  if (request !== restore.request) return;
  const fileField = part('restore', 'file');
  const fileError = part('restore', 'file-error');
  if (description.problem) {
    const sentence = t(description.problem.key, description.problem.params);
    if (source.file) {
      fileField.setAttribute('aria-invalid', 'true');
      fileError.textContent = sentence;
      fileError.hidden = false;
    }
    if (source.file) {
      failed('restore', sentence, null, t('description:pick_another'));
      fileField.focus();
    } else {
      failed('restore', sentence, retry);
    }
    return;
  }
  fileField.removeAttribute('aria-invalid');
  fileError.hidden = true;
  fileError.textContent = '';
  const answer = await callPost(SCREENS.restore.api, 'list', { node: 'app_root', app_list: description.list });
  if (request !== restore.request) return;
  describeSent(description.list, answer);
  showTree('restore', answer, retry);
}

function fillExamples() {
  const select = part('restore', 'source');
  const options = restore.examples.map((example) => {
    const option = document.createElement('option');
    option.value = example.file;
    option.textContent = example.title;
    return option;
  });
  select.replaceChildren(...options);
  select.disabled = false;
}

function chooseExample() {
  const select = part('restore', 'source');
  const file = part('restore', 'file');
  select.querySelector('option[data-file]')?.remove();
  file.value = '';
  loadRestore({ url: select.value });
}

function openFile() {
  const input = part('restore', 'file');
  const file = input.files && input.files[0];
  if (!file) return;
  const select = part('restore', 'source');
  let option = select.querySelector('option[data-file]');
  if (!option) {
    option = document.createElement('option');
    option.dataset.file = 'true';
    select.append(option);
  }
  option.value = '';
  option.textContent = t('description:opened', [file.name]);
  option.selected = true;
  loadRestore({ file });
}

async function runPrechecks(screen) {
  const tree = trees[screen];
  const button = part(screen, 'run');
  if (!tree) return;
  const chosen = new Set(tree.chosenApps().map((node) => node.id));
  if (!chosen.size) {
    report(screen, [{ ok: false, text: t('preview:nothing_chosen') }]);
    return;
  }
  const checks = PRECHECKS.filter((check) => chosen.has(check.app));
  // A missing password is asked for at its field; nothing is sent.
  for (const check of checks) {
    if (check.password && !tree.inputValue(check.app, check.password)) {
      const sentence = t(`precheck:${check.password}_missing`);
      report(screen, [{ ok: false, text: sentence }, { ok: false, text: t(SCREENS[screen].blocked) }]);
      tree.markInvalid(check.app, check.password, sentence);
      return;
    }
  }
  button.disabled = true;
  report(screen, [{ info: true, text: t('preview:checking') }]);
  const lines = [];
  let refusedField = null;
  for (const check of checks) {
    const params = {};
    if (check.password) params[check.password] = tree.inputValue(check.app, check.password);
    const answer = await callPost(SCREENS[screen].api, check.method, params);
    const successKey = typeof check.successKey === 'string' ? check.successKey : check.successKey[screen];
    const sentence = precheckSentence(t, { successKey }, answer);
    lines.push({ ok: answer.ok, text: sentence });
    const aboutField = answer.code === check.refused
      || (answer.code === 120 && answer.detail && answer.detail.name === check.password);
    if (check.password && aboutField && !refusedField) refusedField = { check, sentence };
  }
  if (!checks.length) lines.push({ info: true, text: t('precheck:nothing_to_check') });
  const passed = lines.every((line) => line.ok || line.info);
  lines.push({ ok: passed, text: t(passed ? SCREENS[screen].ready : SCREENS[screen].blocked) });
  report(screen, lines);
  button.disabled = false;
  if (refusedField) tree.markInvalid(refusedField.check.app, refusedField.check.password, refusedField.sentence);
}

function showScreen(focus) {
  const screen = location.hash === '#restore' ? 'restore' : 'backup';
  for (const name of Object.keys(SCREENS)) {
    document.getElementById(name).hidden = name !== screen;
    const link = document.getElementById(`nav-${name}`);
    if (name === screen) link.setAttribute('aria-current', 'page');
    else link.removeAttribute('aria-current');
  }
  if (screen === 'restore' && !restore.started) {
    restore.started = true;
    loadRestore(null);
  }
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
  part('restore', 'source').addEventListener('change', chooseExample);
  part('restore', 'file').addEventListener('change', openFile);
  window.addEventListener('hashchange', () => showScreen(true));
  const backupLoaded = loadBackup();
  showScreen(false);
  await backupLoaded;
  document.body.dataset.ready = 'true';
}

start();
