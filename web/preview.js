// The two screens of the preview: the backup tree, the restore tree of a backup description,
// and the pre-checks behind their buttons.
import { callGet, callPost, iconUrl } from './api.js';
import { fetchDescription, loadExamples, openDescription } from './backups.js';
import { failureSentence, nextStep } from './messages.js';
import { missingPassword, plannedChecks, runCheck } from './prechecks.js';
import { confirmReplacing, replacedAgain, replacements } from './restore_confirm.js';
import { restoreSummary, rowTags } from './restore_summary.js';
import { rowNamer } from './row_names.js';
import { loadStrings, makeTranslator } from './strings.js';
import { Tree } from './tree.js';
import { TreeModel, topNodes } from './tree_model.js';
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
// not shown; run is the run of checks in hand for the tree shown, or null.
const verdicts = { backup: { shows: null, choice: 0, run: null }, restore: { shows: null, choice: 0, run: null } };
// The restore screen's description in hand: its entries and, for each row of its tree, what
// tells the row apart from others of the same application (rowTags).
const restore = { examples: null, request: 0, source: null, started: false, tags: [] };
const spoken = { backup: [], restore: [] };

function part(screen, name) {
  return document.getElementById(`${screen}-${name}`);
}

// Says a text in the screen's live region. Texts said in one turn are said together, once:
// the region is emptied first, so that the same sentence twice is said twice.
function announce(screen, text) {
  const queue = spoken[screen];
  queue.push(text);
  if (queue.length > 1) return;
  const region = part(screen, 'announce');
  region.textContent = '';
  setTimeout(() => { region.textContent = queue.splice(0).join(' '); }, 50);
}

const lineText = (line) => [line.info ? '' : t(line.ok ? 'preview:passed' : 'preview:failed'), line.app ? `${line.app}:` : '',
  line.text, line.next ?? ''].filter(Boolean).join(' ');

// Replaces the screen's status list with these lines: { ok, text } or { info, text }, with the
// application a line is about (app), what can be done about it (next) and a form short enough
// for one line of a narrow window (short) where there are. The lines in say (all of them unless
// told) are announced; one that the focus brings is not.
function report(screen, lines, shows = null, say = lines) {
  verdicts[screen].shows = shows;
  const list = part(screen, 'status-list');
  const span = (className, text) => Object.assign(document.createElement('span'), { className, textContent: text });
  list.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.className = line.info ? 'info' : line.ok ? 'passed' : 'failed';
    const word = line.info ? '' : t(line.ok ? 'preview:passed' : 'preview:failed');
    if (word) item.append(Object.assign(document.createElement('strong'), { textContent: word }), ' ');
    if (line.app) item.append(span('app', `${line.app}:`), ' ');
    item.append(span('sentence', line.text));
    if (line.short) item.append(span('short', line.short));
    if (line.next) item.append(' ', span('next', line.next));
    return item;
  }));
  const text = typeof say === 'string' ? say : say.map(lineText).join(' ');
  if (text) announce(screen, text);
}

// The screen's button follows the screen's state, whatever the order in which answers come: it
// cannot be pressed without a tree of at least one application, and while the checks of the
// tree shown run it is busy. Busy is aria-disabled, so that the focus stays on it.
function updateRun(screen) {
  const button = part(screen, 'run');
  const tree = trees[screen];
  button.disabled = !tree || tree.model.apps.length === 0;
  if (!button.disabled && verdicts[screen].run) button.setAttribute('aria-disabled', 'true');
  else button.removeAttribute('aria-disabled');
}

// A change of a tick or a field: what the messages said about the choice before no longer
// holds. Results of checks are marked out of date, and this is announced; a request made
// before any check (tick something, type the password) is taken back.
function choiceChanged(screen) {
  const verdict = verdicts[screen];
  verdict.choice += 1;
  tools[screen].updateCount();
  trees[screen]?.clearResults();
  if (verdict.shows === 'results' || verdict.shows === 'running') {
    const button = part(screen, 'run').textContent;
    report(screen, [{ info: true, text: t('precheck:stale', [button]), short: t('precheck:stale_short', [button]) }], 'stale');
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

// A tree goes, and with it the checks that ran for it.
function dropTree(screen) {
  trees[screen] = null;
  verdicts[screen].run = null;
  tools[screen].reset();
  updateRun(screen);
}

// A run of checks that the new tree drops is said to have stopped: its results would be about
// the tree that went.
function loading(screen) {
  const holder = part(screen, 'tree');
  const dropped = verdicts[screen].run !== null;
  dropTree(screen);
  holder.dataset.state = 'loading';
  holder.setAttribute('aria-busy', 'true');
  const spinner = document.createElement('span');
  spinner.className = 'spinner';
  spinner.setAttribute('aria-hidden', 'true');
  holder.replaceChildren(holderLine(screen, 'loading', 'status', spinner, t('preview:loading')));
  report(screen, dropped ? [{ info: true, text: t('precheck:dropped', [part(screen, 'run').textContent]), short: t('precheck:dropped_short') }] : []);
}

// retry: what Try again does; null where trying again cannot help (a file that is no backup
// description), and the holder then says what can.
function failed(screen, sentence, retry) {
  const holder = part(screen, 'tree');
  dropTree(screen);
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
  report(screen, []);
  if (document.activeElement === holder) (holder.querySelector('button') ?? holder).focus();
}

// A problem as the page words it ({ key, params, next }): what went wrong, then what to do.
const problemText = (problem) => [t(problem.key, problem.params), problem.next ? t(problem.next) : ''].filter(Boolean).join(' ');

// say: what is announced when the tree has come (by default how many rows it has).
function showTree(screen, answer, retry, say = '') {
  if (!answer.ok) {
    failed(screen, [failureSentence(t, answer), nextStep(t, answer)].filter(Boolean).join(' '), retry);
    return;
  }
  const holder = part(screen, 'tree');
  const tags = screen === 'restore' ? restore.tags : [];
  const model = new TreeModel(answer.data, { name: rowNamer(t, screen, tags) });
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
  updateRun(screen);
  const listed = count ? [{ info: true, text: t('preview:tree_loaded', [count]) }] : [];
  report(screen, listed, null, say || listed);
  if (document.activeElement === holder && count) tree.focusCurrent();
}

async function loadBackup() {
  loading('backup');
  showTree('backup', await callGet(SCREENS.backup.api, 'list', { node: 'app_root' }), () => loadBackup());
}

// The lines above the restore tree (restore_summary.js), or none: list is the description's,
// nodes the top-level nodes of the list's answer (null where it failed). Returns what they say.
function describeSent(list, nodes) {
  const missing = part('restore', 'missing');
  missing.hidden = true;
  const lines = { sent: part('restore', 'sent'), repeated: part('restore', 'repeated') };
  for (const line of Object.values(lines)) line.textContent = '';
  lines.repeated.hidden = true;
  if (!list || (list.length && nodes === null)) return '';
  const summary = restoreSummary(t, list, nodes ?? []);
  lines.sent.textContent = summary.sent;
  lines.repeated.textContent = summary.repeated;
  lines.repeated.hidden = !summary.repeated;
  if (summary.missing) {
    part('restore', 'missing-count').textContent = summary.missing;
    part('restore', 'missing-list').replaceChildren(...summary.missingNames.map((name) => {
      const item = document.createElement('li');
      item.textContent = name;
      return item;
    }));
    missing.open = false;
    missing.hidden = false;
  }
  return [summary.sent, summary.missing, summary.repeated].filter(Boolean).join(' ');
}

// The restore tree of one description: source is { url } (an example) or { file }.
async function loadRestore(source = restore.source) {
  const request = ++restore.request;
  restore.source = source;
  loading('restore');
  describeSent(null);
  const retry = () => loadRestore(source);
  if (!source) {
    const loaded = await loadExamples();
    if (request !== restore.request) return;
    restore.examples = loaded.examples ?? null;
    if (!restore.examples || !restore.examples.length) {
      failed('restore', problemText(loaded.problem ?? { key: 'description:no_examples' }), () => loadRestore(null));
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
    const sentence = problemText(description.problem);
    if (source.file) {
      // Said at the file field, which takes the focus, or said aloud where the focus is there
      // already (it was the field that opened the file); the holder says what can be done.
      fileField.setAttribute('aria-invalid', 'true');
      fileError.textContent = sentence;
      fileError.hidden = false;
      failed('restore', t('description:pick_another'), null);
      if (document.activeElement === fileField) announce('restore', sentence);
      else fileField.focus();
    } else {
      failed('restore', sentence, retry);
    }
    return;
  }
  fileField.removeAttribute('aria-invalid');
  fileError.hidden = true;
  fileError.textContent = '';
  // The description goes as the file holds it, an application listed twice included.
  const answer = await callPost(SCREENS.restore.api, 'list', { node: 'app_root', app_list: description.list });
  if (request !== restore.request) return;
  const nodes = answer.ok ? topNodes(answer.data) : null;
  restore.tags = nodes ? rowTags(t, description.list, nodes) : [];
  const said = describeSent(description.list, nodes);
  showTree('restore', answer, retry, said);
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

// Shows a message at a field of the tree, first clearing a filter that hides its row, which is
// said beside the filter; focus: whether the field takes the focus. Returns whether the focus
// moved to the field, and so brings the message.
function showAtField(screen, tree, field, { text, next }, focus) {
  if (!tree.isShown(field)) tools[screen].clearFilter(t('preview:filter_cleared', [tools[screen].query(), tree.model.appOf(field).label]));
  return tree.markInvalid(field, text, next, focus);
}

// Where the focus goes when the checks have answered: to the first failed check's field or
// row, or else to the button; only from where the run left it (the button, the field that ran
// it with Enter, or nowhere), never from where the person has gone since. Returns the line
// that the focus brings, which need not be announced again: only a move of the focus brings
// it, and a field that has the focus already (Enter pressed in it) is told aloud.
function focusAfterChecks(screen, tree, failure, from) {
  const button = part(screen, 'run');
  const focused = document.activeElement;
  const mayMove = !focused || focused === document.body || focused === button || focused === from;
  let moved = false;
  if (failure?.result.atField) {
    moved = showAtField(screen, tree, failure.field, failure.result, mayMove);
  } else if (failure && mayMove) {
    moved = tree.focus(failure.app);
    tree.keepResultInView();
  } else if (mayMove) {
    tree.keepResultInView();
    // The bar that holds the button stays in view where it is sticky; focusing it must not
    // scroll the list away from the results.
    button.focus({ preventScroll: true });
    const box = button.getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) button.scrollIntoView({ block: 'nearest' });
  }
  return failure && moved ? failure : null;
}

// The last line of a screen's checks: whether the backup or restore can start, and what a
// restore replaces.
function verdictLine(screen, passed, replaced) {
  const key = !passed ? SCREENS[screen].blocked : replaced.length ? 'precheck:restore_ready_replacing' : SCREENS[screen].ready;
  return { ok: passed, text: t(key, replaced), short: t(`${key}_short`) };
}

// The button of a screen: the checks of the chosen applications, each result at its row and
// in the status list, and a last line that says whether the backup or restore can start.
async function runPrechecks(screen) {
  const tree = trees[screen];
  const verdict = verdicts[screen];
  if (!tree || verdict.run) return;
  const { model } = tree;
  if (!model.chosenApps().length) {
    report(screen, [{ ok: false, text: t('preview:nothing_chosen'), short: t('preview:nothing_chosen_short') }], 'asked');
    return;
  }
  const planned = plannedChecks(model);
  tree.clearResults();
  // A missing password is asked for at its field, which takes the focus and says it (or, had
  // it the focus already, is said aloud); nothing is sent.
  const missing = missingPassword(planned);
  if (missing) {
    const sentence = t(`precheck:${missing.check.password}_missing`);
    const asked = { ok: false, app: missing.app.label, text: sentence };
    const blocked = verdictLine(screen, false, []);
    const moved = showAtField(screen, tree, missing.field, { text: sentence }, true);
    report(screen, [asked, blocked], 'asked', moved ? [blocked] : [asked, blocked]);
    return;
  }
  // A restore that replaces what is here asks first, once, naming all it replaces, and what a
  // row listed twice replaces again.
  const replaced = screen === 'restore' ? replacements(t, model, restore.tags) : [];
  if (replaced.length && !(await confirmReplacing(replaced, replacedAgain(t, model)))) {
    report(screen, [{ info: true, text: t('precheck:restore_cancelled'), short: t('precheck:restore_cancelled_short') }], 'asked');
    return;
  }
  const run = { choice: verdict.choice, from: document.activeElement };
  verdict.run = run;
  updateRun(screen);
  report(screen, [{ info: true, text: t('preview:checking') }], 'running');
  const results = [];
  for (const one of planned) results.push({ ...one, result: await runCheck(t, screen, SCREENS[screen].api, one) });
  // A tree loaded since has dropped this run, and may have started its own.
  if (verdict.run !== run) return;
  verdict.run = null;
  updateRun(screen);
  if (verdict.choice !== run.choice) return;

  // Each result stands at its row, or at its field where it is about what was typed; the bar
  // names the application and says what failed, and the row or the field says what to do.
  for (const { app, field, result } of results) {
    if (result.atField) showAtField(screen, tree, field, result, false);
    else tree.setResult(app, result);
  }
  const lines = results.map(({ app, result }) => ({ ok: result.ok, app: app.label, text: result.text }));
  if (!results.length) lines.push({ info: true, text: t('precheck:nothing_to_check') });
  const passed = results.every(({ result }) => result.ok);
  lines.push(verdictLine(screen, passed, replaced));
  const failure = results.find(({ result }) => !result.ok) ?? null;
  const brought = focusAfterChecks(screen, tree, failure, run.from);
  // A failure said aloud says what to do as well, as its row or field does.
  const said = lines.map((line, index) => (results[index]?.result.ok === false ? { ...line, next: results[index].result.next } : line));
  report(screen, lines, 'results', said.filter((_, index) => !brought || results[index] !== brought));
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
    // A submit, so that Enter in the password field runs the checks as the button does; a busy
    // button does nothing.
    part(screen, 'form').addEventListener('submit', (event) => {
      event.preventDefault();
      const button = part(screen, 'run');
      if (!button.disabled && !button.hasAttribute('aria-disabled')) runPrechecks(screen);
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
