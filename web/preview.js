// The two screens of the preview: the backup tree, the restore tree of a backup description,
// and the pre-checks behind their buttons.
import { callGet, callPost, iconUrl } from './api.js';
import { fetchDescription, loadExamples, openDescription } from './backups.js';
import { failureSentence, nextStep } from './messages.js';
import { missingPassword, plannedChecks, runCheck } from './prechecks.js';
import { confirmReplacing, replacements } from './restore_confirm.js';
import { loadStrings, makeTranslator } from './strings.js';
import { appName, rowNamer } from './row_names.js';
import { Tree } from './tree.js';
import { TreeModel } from './tree_model.js';
import { TreeTools } from './tree_tools.js';

const SCREENS = {
  backup: { api: 'KOVA.Backup.App.Backup', ready: 'precheck:backup_ready', blocked: 'precheck:backup_blocked' },
  restore: { api: 'KOVA.Backup.App.Restore', ready: 'precheck:restore_ready', blocked: 'precheck:restore_blocked' },
};

let t = (key) => key;
const trees = { backup: null, restore: null };
const tools = { backup: null, restore: null };
// What a screen's messages say about the choice in hand (shows): 'running' or 'results' of
// checks, which a change of the choice marks out of date ('stale'); 'asked' for something (a
// tick, a password, a confirmation) before any check ran, which a change takes back; null for
// nothing about the choice. choice counts the changes, so that checks that end after one are
// not shown.
const verdicts = { backup: { shows: null, choice: 0 }, restore: { shows: null, choice: 0 } };
const restore = { examples: null, request: 0, source: null, started: false };

function part(screen, name) {
  return document.getElementById(`${screen}-${name}`);
}

// Replaces the screen's status list with these lines: { ok, text } or { info, text }, with the
// application a line is about (app) and what can be done about it (next) where there are.
function report(screen, lines, shows = null) {
  verdicts[screen].shows = shows;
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
    if (line.app) {
      const app = document.createElement('span');
      app.className = 'app';
      app.textContent = `${line.app}:`;
      item.append(app, ' ');
    }
    const sentence = document.createElement('span');
    sentence.className = 'sentence';
    sentence.textContent = line.text;
    item.append(sentence);
    if (line.next) {
      const next = document.createElement('span');
      next.className = 'next';
      next.textContent = line.next;
      item.append(' ', next);
    }
    return item;
  }));
}

function announce(screen, text) {
  // Emptied first, so that the same sentence twice is said twice.
  const region = part(screen, 'announce');
  region.textContent = '';
  setTimeout(() => { region.textContent = text; }, 50);
}

// A change of a tick or a field: what the messages said about the choice before no longer
// holds. Results of checks are marked out of date, in the status region, so that a screen
// reader hears it too; a request made before any check (tick something, type the password) is
// taken back.
function choiceChanged(screen) {
  const verdict = verdicts[screen];
  verdict.choice += 1;
  tools[screen].updateCount();
  trees[screen]?.clearResults();
  if (verdict.shows === 'results' || verdict.shows === 'running') {
    report(screen, [{ info: true, text: t('precheck:stale', [part(screen, 'run').textContent]) }], 'stale');
  } else if (verdict.shows === 'asked') {
    report(screen, []);
  }
}

// The tree holder's three states: loading (with the button disabled), failed (with a way to
// try again) and ready. The holder's own line says each state, once, and is a live region; the
// status list below is for the checks.
function holderLine(screen, className, role, ...content) {
  const line = document.createElement('p');
  line.className = className;
  line.setAttribute('role', role);
  line.append(...content);
  return line;
}

function loading(screen) {
  const holder = part(screen, 'tree');
  trees[screen] = null;
  tools[screen].reset();
  holder.dataset.state = 'loading';
  holder.setAttribute('aria-busy', 'true');
  const spinner = document.createElement('span');
  spinner.className = 'spinner';
  spinner.setAttribute('aria-hidden', 'true');
  holder.replaceChildren(holderLine(screen, 'loading', 'status', spinner, t('preview:loading')));
  part(screen, 'run').disabled = true;
  report(screen, []);
}

// retry: what Try again does; null where trying again cannot help (a file that is no backup
// description), and the holder then says what can.
function failed(screen, sentence, retry) {
  const holder = part(screen, 'tree');
  trees[screen] = null;
  tools[screen].reset();
  holder.dataset.state = 'failed';
  holder.removeAttribute('aria-busy');
  const line = holderLine(screen, 'load-error', 'alert', sentence);
  const content = [line];
  if (retry) {
    const again = document.createElement('button');
    again.type = 'button';
    again.id = `${screen}-retry`;
    again.className = 'secondary';
    again.textContent = t('preview:try_again');
    // The button goes with the state it belongs to; the holder keeps the focus meanwhile and
    // hands it to the tree, or to the next Try again, when the list has come.
    again.addEventListener('click', () => {
      holder.focus();
      retry();
    });
    content.push(again);
  }
  holder.replaceChildren(...content);
  part(screen, 'run').disabled = true;
  report(screen, []);
  if (document.activeElement === holder) (holder.querySelector('button') ?? holder).focus();
}

function showTree(screen, answer, retry) {
  if (!answer.ok) {
    failed(screen, [failureSentence(t, answer), nextStep(t, answer)].filter(Boolean).join(' '), retry);
    return;
  }
  const holder = part(screen, 'tree');
  const model = new TreeModel(answer.data, { name: rowNamer(t) });
  const tree = new Tree(model, {
    screen,
    t,
    iconUrl,
    label: t(`preview:tree_label_${screen}`),
    announce: (text) => announce(screen, text),
    changed: () => choiceChanged(screen),
    describe: (node) => {
      const key = `describe:${screen}:${node.id}`;
      const text = t(key);
      return text === key ? '' : text;
    },
  });
  trees[screen] = tree;
  verdicts[screen].choice += 1;
  const count = model.apps.length;
  holder.replaceChildren(count ? tree.element : holderLine(screen, 'empty', 'status', t('preview:tree_empty')));
  holder.removeAttribute('aria-busy');
  holder.dataset.state = 'ready';
  tools[screen].reset();
  part(screen, 'run').disabled = count === 0;
  report(screen, count ? [{ info: true, text: t('preview:tree_loaded', [count]) }] : []);
  if (document.activeElement === holder && count) tree.focusCurrent();
}

async function loadBackup() {
  loading('backup');
  showTree('backup', await callGet(SCREENS.backup.api, 'list', { node: 'app_root' }), () => loadBackup());
}

// The lines above the restore tree: how many applications the description holds and how many
// of them this appliance offers, and those it does not, by name, in a list that opens.
function describeSent(list, answer) {
  const sent = part('restore', 'sent');
  const missing = part('restore', 'missing');
  missing.hidden = true;
  if (!list) {
    sent.textContent = '';
    return;
  }
  const nodes = answer && answer.ok && Array.isArray(answer.data) ? answer.data : null;
  if (!list.length) {
    sent.textContent = t('preview:restore_nothing_sent');
    return;
  }
  if (nodes === null) {
    sent.textContent = '';
    return;
  }
  const offered = new Set(nodes.filter((node) => node && typeof node.id === 'string').map((node) => node.id));
  const absent = list.filter((entry) => !offered.has(entry.name));
  sent.textContent = t('preview:restore_holds', [list.length, list.length - absent.length]);
  if (absent.length) {
    part('restore', 'missing-count').textContent = t('preview:restore_not_here', [absent.length]);
    part('restore', 'missing-list').replaceChildren(...absent.map((entry) => {
      const item = document.createElement('li');
      item.textContent = appName(t, entry.name);
      return item;
    }));
    missing.open = false;
    missing.hidden = false;
  }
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
      // Said at the file field, which takes the focus; the holder says what can be done.
      fileField.setAttribute('aria-invalid', 'true');
      fileError.textContent = sentence;
      fileError.hidden = false;
      failed('restore', t('description:pick_another'), null);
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

// Shows a message at a field of the tree, first clearing a filter that hides its row.
function showAtField(screen, tree, field, message) {
  if (!tree.isShown(field)) tools[screen].clearFilter();
  tree.markInvalid(field, message);
}

// The button of a screen: the checks of the chosen applications, each result at its row and
// in the status list, and a last line that says whether the backup or restore can start.
async function runPrechecks(screen) {
  const tree = trees[screen];
  const button = part(screen, 'run');
  if (!tree) return;
  const verdict = verdicts[screen];
  if (!tree.model.chosenApps().length) {
    report(screen, [{ ok: false, text: t('preview:nothing_chosen') }], 'asked');
    return;
  }
  const planned = plannedChecks(tree.model);
  tree.clearResults();
  // A missing password is asked for at its field; nothing is sent.
  const missing = missingPassword(planned);
  if (missing) {
    const sentence = t(`precheck:${missing.check.password}_missing`);
    report(screen, [{ ok: false, app: missing.app.label, text: sentence }, { ok: false, text: t(SCREENS[screen].blocked) }], 'asked');
    tree.setResult(missing.app, { ok: false, text: sentence });
    showAtField(screen, tree, missing.field, sentence);
    return;
  }
  // A restore that replaces what is here asks first, once, naming all it replaces.
  const replaced = screen === 'restore' ? replacements(t, tree.model) : [];
  if (replaced.length && !(await confirmReplacing(replaced))) {
    report(screen, [{ info: true, text: t('precheck:restore_cancelled') }], 'asked');
    return;
  }
  const choice = verdict.choice;
  button.disabled = true;
  report(screen, [{ info: true, text: t('preview:checking') }], 'running');
  const results = [];
  for (const one of planned) results.push({ ...one, result: await runCheck(t, screen, SCREENS[screen].api, one) });
  button.disabled = false;
  if (verdict.choice !== choice || trees[screen] !== tree) return;

  const lines = results.map(({ app, result }) => ({ ok: result.ok, app: app.label, text: result.text, next: result.next }));
  for (const { app, result } of results) tree.setResult(app, result);
  if (!results.length) lines.push({ info: true, text: t('precheck:nothing_to_check') });
  const passed = results.every(({ result }) => result.ok);
  const last = !passed ? t(SCREENS[screen].blocked)
    : replaced.length ? t('precheck:restore_ready_replacing', replaced) : t(SCREENS[screen].ready);
  lines.push({ ok: passed, text: last });
  report(screen, lines, 'results');
  const atField = results.find(({ field, result }) => field && result.atField);
  if (atField) showAtField(screen, tree, atField.field, atField.result.text);
  else tree.keepResultInView();
}

// What takes the focus scrolls above the bar at the foot of the screen, however tall the bar
// has grown with its lines.
function keepFocusAboveBar() {
  const fit = () => {
    const bar = document.querySelector('main > section:not([hidden]) .bar');
    const sticky = bar && getComputedStyle(bar).position === 'sticky';
    document.documentElement.style.scrollPaddingBottom = sticky ? `${bar.offsetHeight + 16}px` : '0px';
  };
  const observer = new ResizeObserver(fit);
  for (const bar of document.querySelectorAll('.bar')) observer.observe(bar);
  window.addEventListener('resize', fit);
  window.addEventListener('hashchange', fit);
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
    tools[screen] = new TreeTools(screen, { t, tree: () => trees[screen], announce: (text) => announce(screen, text) });
    // A submit, so that Enter in the password field runs the checks as the button does.
    part(screen, 'form').addEventListener('submit', (event) => {
      event.preventDefault();
      if (!part(screen, 'run').disabled) runPrechecks(screen);
    });
  }
  part('restore', 'source').addEventListener('change', chooseExample);
  part('restore', 'file').addEventListener('change', openFile);
  window.addEventListener('hashchange', () => showScreen(true));
  keepFocusAboveBar();
  const backupLoaded = loadBackup();
  showScreen(false);
  await backupLoaded;
  document.body.dataset.ready = 'true';
}

start();
