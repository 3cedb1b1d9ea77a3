// What the preview's browser tests share: the appliance they serve (scripts/serve on a temporary
// copy of the example appliance, in the web mode that KOVA_WEB_MODE names), the browser, the
// page's texts, and the ways a test finds the rows, lines and states of a screen as a user does.
// Each test file calls servePreview() once; every screen and state a test visits is scanned for
// accessibility.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { SOURCE, ServedAppliance, passwordHash } from './served_appliance.mjs';
import { launchBrowser } from './browser.mjs';
import { accessibleNodes } from './accessibility.mjs';

// Spaces and digits: the page must hand the password on as the string typed, in a body only.
export const PASSWORD = 'open 4 sesame';
export const strings = JSON.parse(fs.readFileSync(path.join(SOURCE, 'web/strings.en.json'), 'utf8'));
export const text = (key, values = []) => {
  assert.equal(typeof strings[key], 'string', `strings.en.json has a text for ${key}`);
  return strings[key].replace('{all}', values.join(', ')).replace(/\{(\d)\}/g, (_, i) => values[i]);
};
export const examples = path.join(SOURCE, 'examples/backups');
export const example = (file) => JSON.parse(fs.readFileSync(path.join(examples, file), 'utf8'));
export const EXAMPLES = JSON.parse(fs.readFileSync(path.join(examples, 'index.json'), 'utf8'));

export const STATE = {
  apps: [
    { name: 'photo', shares: ['photo', 'web'] },
    { name: 'surveillance', shares: ['surveillance'] },
    { name: 'mysql' },
    { name: 'notes', shares: ['homes'] },
    { name: 'wiki', installed: false },
    { name: 'mail', shares: ['mailstore'] },
    { name: 'calendar', backup: false, shares: ['calendar'] },
  ],
  shares: ['photo', 'web', 'surveillance', 'homes', 'calendar'],
  mysql: { volume_check: 0 },
  surveillance: { version_check: 1 },
};
export const BACKUP_ROWS = ['photo', 'surveillance', 'mysql', 'notes'];
// The first example backup, as this appliance offers it: wiki is not installed here.
export const RESTORE_ROWS = ['photo', 'surveillance', 'mysql', 'notes', 'calendar'];
export const NAME = {
  photo: text('backup:vistrel'), surveillance: text('backup:gardeon'), mysql: text('backup:maria_db'),
  notes: text('app:notes'), wiki: text('app:wiki'), calendar: text('app:calendar'), chat: text('app:chat'),
};

export let appliance;
export let browser;

// The appliance served and the browser, for the tests of one file; makeState() gives the
// appliance's state (by default STATE, whose database accepts PASSWORD), with MariaDB enabled
// and Gardeon stopped.
export function servePreview(makeState = () => {
  STATE.mysql.password_hash = passwordHash(PASSWORD);
  return STATE;
}) {
  before(async () => {
    appliance = new ServedAppliance(makeState());
    appliance.setMarker('MariaDB', true);
    appliance.setMarker('Gardeon', false);
    await appliance.start();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await appliance?.stop();
  });
}

// Runs body against the appliance changed by the case, and puts it back afterwards.
export async function withAppliance(change, body) {
  const state = structuredClone(STATE);
  for (const [member, value] of Object.entries(change.state ?? {})) state[member] = { ...state[member], ...value };
  appliance.writeState(state);
  for (const [pkg, present] of Object.entries(change.markers ?? {})) appliance.setMarker(pkg, present);
  try {
    return await body();
  } finally {
    appliance.writeState(STATE);
    appliance.setMarker('MariaDB', true);
    appliance.setMarker('Gardeon', false);
  }
}

// What a screen reader is given to say: the text of every live region each time it changes,
// gathered in window.spoken from the page's start, and on each move of the focus the name and
// description of the element that takes it, as they are then, in window.focused. A focus that
// stays where it is says nothing new, even when the element's description changes.
const LIVE_PROBE = `
  window.spoken = [];
  window.focused = [];
  const live = '[aria-live]:not([aria-live="off"]), [role="status"], [role="alert"], [role="log"]';
  const last = new Map();
  new MutationObserver(() => {
    for (const region of document.querySelectorAll(live)) {
      const now = region.textContent.replace(/\\s+/g, ' ').trim();
      if (now && last.get(region) !== now) window.spoken.push(now);
      last.set(region, now);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  window.heardAt = (el) => {
    const texts = (ids) => (ids ?? '').split(' ').filter(Boolean).map((id) => document.getElementById(id)?.textContent ?? '');
    const name = el.getAttribute('aria-labelledby') ? texts(el.getAttribute('aria-labelledby')).join(' ')
      : el.getAttribute('aria-label') ?? ([...(el.labels ?? [])].map((label) => label.textContent).join(' ') || el.textContent);
    return (name + ' ' + texts(el.getAttribute('aria-describedby')).join(' ')).replace(/\\s+/g, ' ').trim();
  };
  document.addEventListener('focusin', (event) => window.focused.push(window.heardAt(event.target)), true);
`;

// A page of its own; route(page) may hold or answer requests before the page loads. options: the
// browser's for the new page (viewport, colorScheme); timeout: how long its waits may take.
export async function openPage({ route, ready = true, timeout = 20_000, ...options } = {}) {
  const page = await browser.newPage({ viewport: { width: 960, height: 900 }, ...options });
  page.setDefaultTimeout(timeout);
  await page.addInitScript(LIVE_PROBE);
  const seen = { errors: [], requests: [], lists: [] };
  page.on('pageerror', (error) => seen.errors.push(String(error)));
  page.on('request', (request) => seen.requests.push(request));
  page.on('response', (response) => {
    if (response.url().includes('method=list')) seen.lists.push(response.json().catch(() => null));
  });
  if (route) await route(page);
  await page.goto(appliance.url);
  if (ready) await page.locator('body[data-ready="true"]').waitFor();
  return { page, seen };
}

export const settled = (page, screen) => page.locator(`#${screen}-tree[data-state="ready"], #${screen}-tree[data-state="failed"]`).waitFor();

export async function openRestore(page) {
  await page.getByRole('link', { name: 'Restore', exact: true }).click();
  await settled(page, 'restore');
}

// Opens a backup description of one's own on the restore screen: a file called name that holds
// list as JSON. Waits until the line above the tree counts holds ([entries, offered here], or
// [entries] alone) and the tree has settled.
export async function openDescription(page, list, { name, holds }) {
  await page.getByLabel(/open a backup description/).setInputFiles({
    name, mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(list)),
  });
  const sent = text('preview:restore_holds', holds);
  await page.locator('#restore-sent').filter({ hasText: holds.length > 1 ? sent : sent.replace(/;.*/, '') }).waitFor();
  await settled(page, 'restore');
}

const screenOf = (page, screen) => page.locator(`#${screen}`);
export const treeOf = (page, screen) => screenOf(page, screen).getByRole('tree');
// A node's list item holds its tree item (the row), its descriptions and its group of children.
export const topRows = (page, screen) => page.locator(`#${screen}-tree > [role="tree"] > li`).evaluateAll(
  (items) => items.map((item) => item.dataset.nodeId));
const appWrap = (page, screen, app) => page.locator(`#${screen}-tree > [role="tree"] > li[data-node-id="${app}"]`);
export const childRows = (page, screen, app) => appWrap(page, screen, app).locator(':scope > [role="group"] > li').evaluateAll(
  (items) => items.map((item) => item.dataset.nodeId));
export const groupOf = (page, screen, app) => appWrap(page, screen, app).locator(':scope > [role="group"]');
export const appItem = (page, screen, app) => treeOf(page, screen).getByRole('treeitem', { name: NAME[app], exact: true });
export const optionItem = (page, screen, app, key) => groupOf(page, screen, app).getByRole('treeitem', { name: text(key), exact: true });
// An option's tree item by its node's id, whatever the page labels it.
export const optionById = (page, screen, app, id) => groupOf(page, screen, app).locator(`li[data-node-id="${id}"] > [role="treeitem"]`);
export const state = (item) => item.getAttribute('aria-checked');
export const tick = (item) => item.locator('.label').click();
// The password field, and a click on an application's name: found as a user finds them, so that
// the password tests see the field's behaviour whatever the tree is built of.
export const passwordField = (page, screen) => page.locator(`#${screen}-tree [data-node-id="mysql"] input[type="password"]`);
export const clickName = (page, screen, app) => page.locator(`#${screen}-tree`).getByText(NAME[app], { exact: true }).click();
export const statusLines = (page, screen) => page.locator(`#${screen}-status-list li .sentence`).allTextContents();
// The line the tree holder shows in place of a tree (loading, failed, empty), with its role.
export const holderLine = (page, screen) => page.locator(`#${screen}-tree > p`).evaluate((line) => ({ role: line.getAttribute('role'), text: line.textContent }));
// How often a sentence stands on the page as it is shown.
export const timesShown = (page, sentence) => page.evaluate((wanted) => document.body.innerText.split(wanted).length - 1, sentence);
// The lines above the restore tree: the count, and the list of what is not offered, opened.
export async function sentLines(page) {
  const lines = { sent: await page.locator('#restore-sent').textContent(), missing: null, names: [] };
  const missing = page.locator('#restore-missing');
  if (await missing.isVisible()) {
    lines.missing = await missing.locator('summary').textContent();
    assert.equal(await missing.locator('li').first().isVisible(), false, 'the list of what is not offered starts closed');
    await missing.locator('summary').click();
    lines.names = await missing.locator('li').allTextContents();
  }
  return lines;
}
export const checkRequests = (seen) => seen.requests.filter((r) => /method=(mysql|surveillance)_check/.test(r.url()));
// An error answer of the web API, as a test's route gives it in place of the module's.
export const envelope = (code, detail = null) => ({ success: false, error: { code, detail } });

// The question before a restore that replaces what is here: its name, and the description a
// screen reader says with it, of these things replaced and the sentences on those replaced again.
export const QUESTION = 'Replace what is here now?';
export const questionHeard = (phrases, again = []) => [
  `This restore replaces: ${phrases.join('; ')}.`, ...again,
  'Once the restore runs, what it replaces is gone from this appliance.'].join(' ');
// The open question as Chromium's accessibility tree gives it.
export async function heardQuestion(page) {
  const [dialog, ...more] = await accessibleNodes(page, '#restore-confirm', 'dialog');
  assert.equal(more.length, 0, 'one question');
  return { name: dialog.name, description: dialog.description };
}

// Every text key of the trees has an English text.
export async function assertKeysHaveTexts(seen, where) {
  const walk = (node) => {
    for (const member of ['text', 'qtip']) if (member in node) text(node[member]);
    for (const child of node.children ?? []) walk(child);
  };
  for (const answer of await Promise.all(seen.lists)) {
    assert.equal(answer?.success, true, `${where}: list answered ${JSON.stringify(answer)}`);
    answer.data.forEach(walk);
  }
}

// Each icon loads once its row is in view.
export async function assertIconsLoad(page, screen) {
  const widths = await page.locator(`#${screen}-tree > [role="tree"] > li > [role="treeitem"] img.icon`).evaluateAll((images) => Promise.all(
    images.map((image) => (image.complete && image.naturalWidth ? Promise.resolve() : new Promise((done) => {
      image.addEventListener('load', done);
      image.addEventListener('error', done);
      image.scrollIntoView({ block: 'nearest' });
    })).then(() => [image.closest('li').dataset.nodeId, image.naturalWidth]))));
  assert.deepEqual(widths.map(([id]) => id), await topRows(page, screen), `${screen}: one icon per application`);
  for (const [id, width] of widths) assert.ok(width > 0, `${screen}: the icon of ${id} loaded as an image`);
}

// Waits for the outcome of a press of the screen's button.
export async function outcome(page, screen) {
  await page.waitForFunction((name) => {
    const items = document.querySelectorAll(`#${name}-status-list li`);
    const button = document.getElementById(`${name}-run`);
    return !button.disabled && button.getAttribute('aria-disabled') !== 'true' && items.length > 0
      && !items[items.length - 1].classList.contains('info');
  }, screen);
  return statusLines(page, screen);
}
// The status lines as shown, with their parts: the word, the application, the sentence, the step.
export const statusParts = (page, screen) => page.locator(`#${screen}-status-list li`).evaluateAll((items) => items.map((item) => ({
  word: item.querySelector('strong')?.textContent ?? null,
  app: item.querySelector('.app')?.textContent ?? null,
  text: item.querySelector('.sentence').textContent,
  next: item.querySelector('.next')?.textContent ?? null,
})));
// An application's own lines: its children hold no result and no shared folders.
export const rowResult = (page, screen, app) => appWrap(page, screen, app).locator('.row-result');
export const sharesLine = (page, screen, app) => appWrap(page, screen, app).locator('.shares');
export const shownRowResults = (page, screen) => page.locator(`#${screen}-tree .row-result:not([hidden])`).count();
// Whether the element has the focus.
export const hasFocus = (locator) => locator.evaluate((el) => document.activeElement === el);
export const descriptionOf = (locator) => locator.evaluate((el) => (el.getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean)
  .map((id) => document.getElementById(id).textContent).join(' '));

// What was said in the live regions since the last call, as one text; clears it.
export const takeSpoken = (page) => page.evaluate(() => window.spoken.splice(0).join(' | '));
// Waits until the live regions have said a text.
export const untilSpoken = (page, wanted) => page.waitForFunction((w) => window.spoken.join(' | ').includes(w), wanted);
// All that a screen reader was given to say since the last call: the live regions and each
// move of the focus; clears both.
export const takeHeard = (page) => page.evaluate(() => [...window.spoken.splice(0), ...window.focused.splice(0)].join(' | '));
// The state of a screen's button: 'disabled', 'busy' (aria-disabled, focus kept) or 'enabled'.
export const buttonState = (page, screen) => page.locator(`#${screen}-run`).evaluate((button) => (button.disabled ? 'disabled'
  : button.getAttribute('aria-disabled') === 'true' ? 'busy' : 'enabled'));
// Where the focus is, in words: "button", "field" (the password field), "row:ID" (the tree item
// of an application), "body", or the element's id.
export const focusedPlace = (page, screen) => page.evaluate((name) => {
  const el = document.activeElement;
  if (!el || el === document.body) return 'body';
  if (el.id === `${name}-run`) return 'button';
  if (el.matches('input[name="mysql_pwd"]')) return 'field';
  if (el.getAttribute('role') === 'treeitem' && el.getAttribute('aria-level') === '1') return `row:${el.closest('li').dataset.nodeId}`;
  return el.id || el.tagName;
}, screen);

// Requests that the test holds until it lets them go, one by one: those that match(url).
export async function holdRequests(page, match) {
  const held = [];
  const waiting = [];
  await page.route(match, (route) => {
    held.push(route);
    waiting.splice(0).forEach((wake) => wake());
  });
  return {
    // Waits until n requests are held.
    async until(n) {
      while (held.length < n) await new Promise((wake) => waiting.push(wake));
    },
    // Lets the request number i (from 0) go on, and waits for its answer.
    async release(i) {
      const answered = page.waitForResponse((response) => response.request() === held[i].request());
      await held[i].continue();
      await answered;
    },
  };
}
