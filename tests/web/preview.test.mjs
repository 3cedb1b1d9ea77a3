// The preview page in a real browser, against the module served by lighttpd and the CGI host on
// a temporary appliance. Every screen and state a test visits is scanned for accessibility.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { SOURCE, ServedAppliance, passwordHash } from './served_appliance.mjs';
import { launchBrowser } from './browser.mjs';
import { assertAccessible } from './accessibility.mjs';

// Spaces and digits: the page must hand the password on as the string typed, in a body only.
const PASSWORD = 'open 4 sesame';
const strings = JSON.parse(fs.readFileSync(path.join(SOURCE, 'web/strings.en.json'), 'utf8'));
const text = (key, values = []) => {
  assert.equal(typeof strings[key], 'string', `strings.en.json has a text for ${key}`);
  return strings[key].replace('{all}', values.join(', ')).replace(/\{(\d)\}/g, (_, i) => values[i]);
};
const examples = path.join(SOURCE, 'examples/backups');
const example = (file) => JSON.parse(fs.readFileSync(path.join(examples, file), 'utf8'));
const EXAMPLES = JSON.parse(fs.readFileSync(path.join(examples, 'index.json'), 'utf8'));

const STATE = {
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
const BACKUP_ROWS = ['photo', 'surveillance', 'mysql', 'notes'];
// The first example backup, as this appliance offers it: wiki is not installed here.
const RESTORE_ROWS = ['photo', 'surveillance', 'mysql', 'notes', 'calendar'];
const NAME = {
  photo: text('backup:vistrel'), surveillance: text('backup:gardeon'), mysql: text('backup:maria_db'),
  notes: text('app:notes'), wiki: text('app:wiki'), calendar: text('app:calendar'), chat: text('app:chat'),
};

let appliance;
let browser;

before(async () => {
  STATE.mysql.password_hash = passwordHash(PASSWORD);
  appliance = new ServedAppliance(STATE);
  appliance.setMarker('MariaDB', true);
  appliance.setMarker('Gardeon', false);
  await appliance.start();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await appliance?.stop();
});

// Runs body against the appliance changed by the case, and puts it back afterwards.
async function withAppliance(change, body) {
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

// A page of its own; route(page) may hold or answer requests before the page loads.
async function openPage({ route, ready = true } = {}) {
  const page = await browser.newPage({ viewport: { width: 960, height: 900 } });
  page.setDefaultTimeout(20_000);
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

const settled = (page, screen) => page.locator(`#${screen}-tree[data-state="ready"], #${screen}-tree[data-state="failed"]`).waitFor();

async function openRestore(page) {
  await page.getByRole('link', { name: 'Restore', exact: true }).click();
  await settled(page, 'restore');
}

const screenOf = (page, screen) => page.locator(`#${screen}`);
const treeOf = (page, screen) => screenOf(page, screen).getByRole('tree');
// A node's list item holds its tree item (the row), its descriptions and its group of children.
const topRows = (page, screen) => page.locator(`#${screen}-tree > [role="tree"] > li`).evaluateAll(
  (items) => items.map((item) => item.dataset.nodeId));
const appWrap = (page, screen, app) => page.locator(`#${screen}-tree > [role="tree"] > li[data-node-id="${app}"]`);
const childRows = (page, screen, app) => appWrap(page, screen, app).locator(':scope > [role="group"] > li').evaluateAll(
  (items) => items.map((item) => item.dataset.nodeId));
const groupOf = (page, screen, app) => appWrap(page, screen, app).locator(':scope > [role="group"]');
const appItem = (page, screen, app) => treeOf(page, screen).getByRole('treeitem', { name: NAME[app], exact: true });
const optionItem = (page, screen, app, key) => groupOf(page, screen, app).getByRole('treeitem', { name: text(key), exact: true });
const state = (item) => item.getAttribute('aria-checked');
const tick = (item) => item.locator(':scope > .label').click();
// The password field, and a click on an application's name: found as a user finds them, so that
// the password tests see the field's behaviour whatever the tree is built of.
const passwordField = (page, screen) => page.locator(`#${screen}-tree [data-node-id="mysql"] input[type="password"]`);
const clickName = (page, screen, app) => page.locator(`#${screen}-tree`).getByText(NAME[app], { exact: true }).click();
const statusLines = (page, screen) => page.locator(`#${screen}-status-list li .sentence`).allTextContents();
// The line the tree holder shows in place of a tree (loading, failed, empty), with its role.
const holderLine = (page, screen) => page.locator(`#${screen}-tree > p`).evaluate((line) => ({ role: line.getAttribute('role'), text: line.textContent }));
// How often a sentence stands on the page as it is shown.
const timesShown = (page, sentence) => page.evaluate((wanted) => document.body.innerText.split(wanted).length - 1, sentence);
// The lines above the restore tree: the count, and the list of what is not offered, opened.
async function sentLines(page) {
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
const checkRequests = (seen) => seen.requests.filter((r) => /method=(mysql|surveillance)_check/.test(r.url()));

// Every text key of the trees has an English text.
async function assertKeysHaveTexts(seen, where) {
  const walk = (node) => {
    for (const member of ['text', 'qtip']) if (member in node) text(node[member]);
    for (const child of node.children ?? []) walk(child);
  };
  for (const answer of await Promise.all(seen.lists)) {
    assert.equal(answer?.success, true, `${where}: list answered ${JSON.stringify(answer)}`);
    answer.data.forEach(walk);
  }
}

async function assertIconsLoad(page, screen) {
  const widths = await page.locator(`#${screen}-tree > [role="tree"] > li > .row > img.icon`).evaluateAll((images) => Promise.all(
    images.map((image) => (image.complete ? Promise.resolve() : new Promise((done) => {
      image.addEventListener('load', done);
      image.addEventListener('error', done);
    })).then(() => [image.closest('li').dataset.nodeId, image.naturalWidth]))));
  assert.deepEqual(widths.map(([id]) => id), await topRows(page, screen), `${screen}: one icon per application`);
  for (const [id, width] of widths) assert.ok(width > 0, `${screen}: the icon of ${id} loaded as an image`);
}

// Waits for the outcome of a press of the screen's button.
async function outcome(page, screen) {
  await page.waitForFunction((name) => {
    const items = document.querySelectorAll(`#${name}-status-list li`);
    return !document.getElementById(`${name}-run`).disabled && items.length > 0
      && !items[items.length - 1].classList.contains('info');
  }, screen);
  return statusLines(page, screen);
}

test('the backup tree is a tree: applications by name, their rows beneath, their shared folders', async () => {
  const { page, seen } = await openPage();
  assert.deepEqual(await topRows(page, 'backup'), BACKUP_ROWS);
  assert.deepEqual(await childRows(page, 'backup', 'photo'), ['photo_blog', '']);
  assert.deepEqual(await childRows(page, 'backup', 'surveillance'), ['']);
  assert.deepEqual(await childRows(page, 'backup', 'mysql'), ['mysql_pwd']);
  assert.equal(await treeOf(page, 'backup').getAttribute('aria-label'), text('preview:tree_label_backup'));

  for (const app of BACKUP_ROWS) {
    const item = appItem(page, 'backup', app);
    assert.equal(await state(item), 'false', `${app}: a tree item by name, unticked`);
    assert.equal(await item.getAttribute('aria-level'), '1', `${app}: on the first level`);
  }
  assert.equal(await appItem(page, 'backup', 'photo').getAttribute('aria-expanded'), 'true', 'a parent is open at first');
  assert.equal(await appItem(page, 'backup', 'notes').getAttribute('aria-expanded'), null, 'a plain application has nothing to open');
  assert.equal(await optionItem(page, 'backup', 'photo', 'backup:blog').getAttribute('aria-level'), '2');

  // Shared folders, per application, as its description.
  const shares = { photo: ['photo', 'web'], surveillance: ['surveillance'], notes: ['homes'] };
  for (const app of BACKUP_ROWS) {
    const line = shares[app] ? text('preview:shares', shares[app]) : text('preview:shares_none');
    assert.equal(await appWrap(page, 'backup', app).locator(':scope > .details > .shares').textContent(), line, `${app}: its shared folders`);
    const description = await appItem(page, 'backup', app).evaluate((item) => item.getAttribute('aria-describedby')
      .split(' ').map((id) => document.getElementById(id).textContent).join(' '));
    assert.ok(description.includes(line), `${app}: a screen reader hears the shared folders: ${description}`);
  }

  const photoNote = groupOf(page, 'backup', 'photo').getByRole('treeitem').nth(1);
  assert.equal((await photoNote.textContent()).trim(), `${text('preview:note_prefix')} ${text('backup:enable_photo_first_desc')}`);
  const surveillanceNote = await groupOf(page, 'backup', 'surveillance').textContent();
  assert.ok(surveillanceNote.includes(text('backup:backup_surveillance_note', ['surveillance'])),
    `the surveillance note names its share: ${surveillanceNote}`);
  assert.deepEqual(await passwordField(page, 'backup').evaluate((input) => [...input.labels].map((label) => label.textContent)),
    [text('common:password')], 'the password field is labelled');

  await assertIconsLoad(page, 'backup');
  await assertKeysHaveTexts(seen, 'backup');
  await assertAccessible(page, 'backup screen, tree loaded');
  assert.deepEqual(seen.errors, []);
  await page.close();
});

test('expand and collapse, and an application and each of its options are boxes of their own', async () => {
  const { page } = await openPage();
  const photo = appItem(page, 'backup', 'photo');
  const blog = optionItem(page, 'backup', 'photo', 'backup:blog');
  await photo.locator(':scope > .twisty').click();
  assert.equal(await photo.getAttribute('aria-expanded'), 'false', 'the arrow closes the parent');
  assert.equal(await blog.isVisible(), false, 'its rows are hidden');
  assert.equal(await state(photo), 'false', 'closing ticks nothing');
  await assertAccessible(page, 'backup screen, a parent closed');
  await photo.locator(':scope > .twisty').click();
  assert.equal(await blog.isVisible(), true, 'the arrow opens it again');

  await openRestore(page);
  const rPhoto = appItem(page, 'restore', 'photo');
  const rBlog = optionItem(page, 'restore', 'photo', 'backup:blog');
  const rOverwrite = optionItem(page, 'restore', 'photo', 'confbackup:bkp_overwrite');
  const steps = [
    { name: 'the application alone, fully ticked and nothing replaced', click: rPhoto, want: ['true', 'false', 'false'] },
    { name: 'one of two options', click: rBlog, want: ['true', 'true', 'false'] },
    { name: 'both options', click: rOverwrite, want: ['true', 'true', 'true'] },
    { name: 'one option off again', click: rBlog, want: ['true', 'false', 'true'] },
    { name: 'the application off', click: rPhoto, want: ['false', 'false', 'false'] },
    { name: 'an option alone ticks its application', click: rOverwrite, want: ['true', 'false', 'true'] },
    { name: 'the application off clears the option', click: rPhoto, want: ['false', 'false', 'false'] },
    { name: 'the application on leaves the replace option off', click: rPhoto, want: ['true', 'false', 'false'] },
  ];
  for (const step of steps) {
    await tick(step.click);
    assert.deepEqual([await state(rPhoto), await state(rBlog), await state(rOverwrite)], step.want, step.name);
  }
  assert.equal(await rPhoto.locator(':scope > .box').evaluate((box) => getComputedStyle(box, '::before').content), '"✓"',
    'a ticked application shows a tick, whatever its options');
  assert.equal(await page.locator('#restore-tree [aria-checked="mixed"]').count(), 0, 'no box is three-state');
  await assertAccessible(page, 'restore screen, an application ticked without its options');
  assert.equal(await state(appItem(page, 'restore', 'notes')), 'false', 'a plain application has a box of its own');
  await page.close();
});

test('an option and its application are linked, and the change is announced', async () => {
  const cases = [
    { name: 'backup blog', screen: 'backup', app: 'photo', option: 'backup:blog' },
    { name: 'restore blog', screen: 'restore', app: 'photo', option: 'backup:blog' },
    { name: 'restore database overwrite', screen: 'restore', app: 'mysql', option: 'confbackup:bkp_overwrite' },
  ];
  for (const c of cases) {
    const { page } = await openPage();
    if (c.screen === 'restore') await openRestore(page);
    const app = appItem(page, c.screen, c.app);
    const option = optionItem(page, c.screen, c.app, c.option);
    const announced = page.locator(`#${c.screen}-announce`);

    await tick(option);
    assert.equal(await state(option), 'true', `${c.name}: the option ticked`);
    assert.notEqual(await state(app), 'false', `${c.name}: ticking the option ticks its application`);
    await assert.doesNotReject(announced.filter({ hasText: text('preview:ticked_too', [NAME[c.app]]) }).waitFor(),
      `${c.name}: the application ticked along is announced`);

    await tick(app);
    assert.equal(await state(option), 'false', `${c.name}: unticking the application clears the option`);
    await announced.filter({ hasText: text('preview:unticked_too', [text(c.option)]) }).waitFor();

    await tick(app);
    assert.equal(await state(option), 'false', `${c.name}: ticking the application leaves the option alone`);
    await tick(option);
    await tick(option);
    assert.notEqual(await state(app), 'false', `${c.name}: unticking the option keeps the application`);
    await assertAccessible(page, `${c.name}: after the ticks`);
    await page.close();
  }
});

test('the password field belongs to its application', async () => {
  for (const screen of ['backup', 'restore']) {
    const { page, seen } = await openPage();
    if (screen === 'restore') await openRestore(page);
    const field = passwordField(page, screen);
    assert.equal(await field.isDisabled(), true, `${screen}: disabled while the database is not ticked`);
    await assertAccessible(page, `${screen} screen, password field disabled`);

    await clickName(page, screen, 'mysql');
    assert.equal(await field.isEnabled(), true, `${screen}: enabled once it is ticked`);
    await page.locator(`#${screen}-announce`).filter({ hasText: text('preview:field_enabled', [text('common:password')]) }).waitFor();
    await field.fill('typed');
    await clickName(page, screen, 'mysql');
    assert.equal(await field.isDisabled(), true, `${screen}: disabled again when it is unticked`);
    assert.equal(await field.inputValue(), '', `${screen}: and what was typed is gone`);

    // Unticked, the checks do not run and say so; a password typed before is not sent.
    await clickName(page, screen, 'surveillance');
    await page.locator(`#${screen}-run`).click();
    assert.deepEqual(await outcome(page, screen),
      [text(`precheck:surveillance_${screen}_ok`), text(`precheck:${screen}_ready`)], screen);
    assert.equal(checkRequests(seen).filter((r) => r.url().includes('mysql_check')).length, 0, `${screen}: no mysql_check`);
    assert.deepEqual(seen.errors, []);
    await page.close();
  }
});

test('a missing or refused password is shown at the field, which is marked and gets the focus', async () => {
  const cases = [
    { name: 'missing on backup', screen: 'backup', password: '', want: 'precheck:mysql_pwd_missing', sent: 0 },
    { name: 'missing on restore, by Enter', screen: 'restore', password: '', enter: true, want: 'precheck:mysql_pwd_missing', sent: 0 },
    { name: 'refused on backup', screen: 'backup', password: 'open 4 sesam', want: 'error:4482', sent: 1 },
    { name: 'refused on restore, by Enter', screen: 'restore', password: PASSWORD.toUpperCase(), enter: true, want: 'error:4482', sent: 1 },
  ];
  for (const c of cases) {
    const { page, seen } = await openPage();
    if (c.screen === 'restore') await openRestore(page);
    await clickName(page, c.screen, 'mysql');
    const field = passwordField(page, c.screen);
    await field.fill(c.password);
    if (c.enter) await field.press('Enter');
    else await page.locator(`#${c.screen}-run`).click();
    await page.locator(`#${c.screen}-tree [aria-invalid="true"]`).waitFor();

    assert.equal(await field.getAttribute('aria-invalid'), 'true', `${c.name}: marked invalid`);
    assert.equal(await field.evaluate((input) => document.activeElement === input), true, `${c.name}: has the focus`);
    const message = page.locator(`#${c.screen}-tree [data-node-id="mysql"] .field-error`);
    assert.equal(await message.textContent(), text(c.want), `${c.name}: the message stands at the field`);
    const description = await field.evaluate((input) => input.getAttribute('aria-describedby').split(' ')
      .map((id) => document.getElementById(id).textContent).join(' '));
    assert.ok(description.includes(text(c.want)), `${c.name}: the field is described by its message`);
    const checks = checkRequests(seen).filter((r) => r.url().includes('mysql_check'));
    assert.equal(checks.length, c.sent, `${c.name}: ${c.sent ? 'sent once' : 'nothing sent'}`);
    for (const request of checks) assert.deepEqual(JSON.parse(request.postData()), { mysql_pwd: c.password }, c.name);
    assert.equal((await statusLines(page, c.screen)).at(-1), text(`precheck:${c.screen}_blocked`), `${c.name}: blocked`);
    await assertAccessible(page, `${c.screen} screen, password field invalid`);

    await field.pressSequentially('x');
    assert.equal(await field.getAttribute('aria-invalid'), null, `${c.name}: typing clears the mark`);
    assert.equal(await message.isVisible(), false, `${c.name}: and the message`);
    assert.deepEqual(seen.errors, []);
    await page.close();
  }
});

test('with nothing ticked nothing passes and nothing is sent', async () => {
  for (const screen of ['backup', 'restore']) {
    const { page, seen } = await openPage();
    if (screen === 'restore') await openRestore(page);
    await page.locator(`#${screen}-run`).click();
    assert.deepEqual(await outcome(page, screen), [text('preview:nothing_chosen')], screen);
    assert.equal(await page.locator(`#${screen}-status-list li.failed`).count(), 1, `${screen}: said as a failure`);
    assert.equal(checkRequests(seen).length, 0, `${screen}: no check sent`);
    await assertAccessible(page, `${screen} screen, nothing ticked`);
    await page.close();
  }
});

test('while the tree loads the buttons wait and the page says it is loading; a failure offers to try again', async () => {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const { page } = await openPage({
    ready: false,
    route: (p) => p.route((url) => url.searchParams.get('method') === 'list', async (route) => {
      await held;
      await route.continue();
    }),
  });
  const holder = page.locator('#backup-tree');
  await page.locator('#backup-tree .spinner').waitFor();
  assert.equal(await holder.getAttribute('aria-busy'), 'true', 'loading: the tree is busy');
  assert.equal(await page.locator('#backup-run').isDisabled(), true, 'loading: Back up waits');
  assert.deepEqual(await holderLine(page, 'backup'), { role: 'status', text: text('preview:loading') }, 'loading: said in words, and announced');
  assert.equal(await timesShown(page, text('preview:loading')), 1, 'loading: said once');
  assert.equal(await page.locator('#backup-keys').isVisible(), false, 'loading: no keyboard hint for a tree that is not there');
  await assertAccessible(page, 'backup screen, loading');
  release();
  await settled(page, 'backup');
  assert.equal(await page.locator('#backup-run').isEnabled(), true, 'loaded: Back up can be pressed');
  assert.equal(await holder.getAttribute('aria-busy'), null);
  await page.close();

  await withAppliance({ state: { faults: { app_list: true } } }, async () => {
    const { page: failing } = await openPage();
    assert.equal(await failing.locator('#backup-tree').getAttribute('data-state'), 'failed');
    assert.deepEqual(await holderLine(failing, 'backup'), { role: 'alert', text: text('error:4401') }, 'the failure stands where the tree would, and is announced');
    assert.equal(await timesShown(failing, text('error:4401')), 1, 'failed: said once');
    assert.equal(await failing.locator('#backup-keys').isVisible(), false, 'failed: no keyboard hint');
    assert.equal(await failing.locator('#backup-run').isDisabled(), true, 'failed: Back up cannot be pressed');
    const again = failing.getByRole('button', { name: text('preview:try_again'), exact: true });
    await assertAccessible(failing, 'backup screen, list failed');
    await again.click();
    await failing.locator('#backup-tree[data-state="failed"] #backup-retry').waitFor();
    assert.equal(await failing.evaluate(() => document.activeElement.id), 'backup-retry', 'failing again, the focus is on the new Try again');
    appliance.writeState(STATE);
    await again.click();
    await settled(failing, 'backup');
    assert.deepEqual(await topRows(failing, 'backup'), BACKUP_ROWS, 'trying again loads the tree');
    const focused = () => failing.evaluate(() => {
      const el = document.activeElement;
      return el.closest('[role="tree"] li')?.dataset.nodeId ?? el.id ?? el.tagName;
    });
    assert.equal(await focused(), 'photo', 'after Try again the focus is on the tree, not on the page\'s body');
    assert.equal(await failing.locator('#backup-keys').isVisible(), true, 'with a tree, the keyboard hint');
    await failing.close();
  });

  // The restore screen, when its example backups cannot be read.
  const { page: restore } = await openPage({ route: (p) => p.route('**/backups/index.json', (route) => route.fulfill({ status: 404, body: '' })) });
  await openRestore(restore);
  assert.deepEqual(await holderLine(restore, 'restore'), { role: 'alert', text: text('description:no_examples') });
  assert.equal(await timesShown(restore, text('description:no_examples')), 1, 'said once');
  assert.equal(await restore.locator('#restore-run').isDisabled(), true, 'failed: Restore cannot be pressed');
  await assertAccessible(restore, 'restore screen, no examples');
  await restore.unroute('**/backups/index.json');
  await restore.getByRole('button', { name: text('preview:try_again'), exact: true }).click();
  await settled(restore, 'restore');
  assert.deepEqual(await topRows(restore, 'restore'), RESTORE_ROWS, 'trying again reads the examples');
  await restore.close();
});

test('every answer the page can get has its sentence', async () => {
  const envelope = (code) => ({ success: false, error: { code, detail: null } });
  const cases = [
    ...[400, 404, 405, 415].map((code) => ({ name: `host ${code}`, status: code, body: envelope(code), want: text(`error:${code}`) })),
    // With what to do next, where there is something.
    ...[413, 500].map((code) => ({ name: `host ${code}`, status: code, body: envelope(code), want: `${text(`error:${code}`)} ${text(`next:${code}`)}` })),
    { name: 'module 4401', status: 200, body: envelope(4401), want: text('error:4401') },
    { name: 'parameter error', status: 200, body: { success: false, error: { code: 120, detail: { name: 'node', reason: 'type' } } }, want: text('error:120_param', [text('param:node')]) },
    { name: 'no envelope', status: 502, body: 'Bad Gateway', want: text('error:http', ['502']) },
    { name: 'no server', abort: true, want: `${text('error:network')} ${text('next:network')}` },
  ];
  for (const c of cases) {
    const { page } = await openPage({
      route: (p) => p.route((url) => url.searchParams.get('method') === 'list', (route) => (c.abort ? route.abort() : route.fulfill({
        status: c.status,
        contentType: typeof c.body === 'string' ? 'text/plain' : 'application/json',
        body: typeof c.body === 'string' ? c.body : JSON.stringify(c.body),
      }))),
    });
    assert.deepEqual(await holderLine(page, 'backup'), { role: 'alert', text: c.want }, c.name);
    assert.equal(await timesShown(page, c.want), 1, `${c.name}: said once`);
    await assertAccessible(page, `backup screen, ${c.name}`);
    await page.close();
  }
});

test('the restore screen lists the applications of a backup description', async () => {
  const { page, seen } = await openPage();
  const listRequest = page.waitForRequest((request) => request.url().includes('KOVA.Backup.App.Restore') && request.url().includes('method=list'));
  await openRestore(page);
  const source = page.getByLabel('Backup', { exact: true });
  assert.deepEqual(await source.locator('option').allTextContents(), EXAMPLES.map((e) => e.title), 'the examples to pick from');

  const first = example(EXAMPLES[0].file);
  const sent = await listRequest;
  assert.equal(sent.method(), 'POST', 'a description goes in a body');
  assert.deepEqual(JSON.parse(sent.postData()), { node: 'app_root', app_list: first });
  assert.deepEqual(await topRows(page, 'restore'), RESTORE_ROWS, 'calendar, not backupable here, can be restored');
  assert.deepEqual(await sentLines(page), {
    sent: text('preview:restore_holds', [first.length, first.length - 1]),
    missing: text('preview:restore_not_here', ['1']), names: [NAME.wiki],
  }, 'a count, and the applications not offered by name in a list that opens');
  assert.deepEqual(await childRows(page, 'restore', 'photo'), ['photo_blog', 'photo_overwrite', '']);
  assert.deepEqual(await childRows(page, 'restore', 'mysql'), ['mysql_pwd', 'mysql_overwrite']);
  const surveillanceNote = await groupOf(page, 'restore', 'surveillance').textContent();
  assert.ok(surveillanceNote.includes(text('backup:restore_surveillance_note', ['surveillance'])), surveillanceNote);
  await assertIconsLoad(page, 'restore');
  await assertAccessible(page, 'restore screen, first example');

  // Another example: what it holds, in its order.
  const media = EXAMPLES.find((e) => e.file === 'media.json');
  await source.selectOption({ label: media.title });
  await page.locator('#restore-sent').filter({ hasText: text('preview:restore_holds', ['3', '2']) }).waitFor();
  await settled(page, 'restore');
  assert.deepEqual(await topRows(page, 'restore'), ['photo', 'surveillance']);
  assert.deepEqual((await sentLines(page)).names, [NAME.chat]);

  // A file of one's own.
  const own = [{ name: 'calendar', depend_shares: ['calendar'] }, { name: 'mysql' }];
  const file = page.getByLabel(/open a backup description/);
  await file.setInputFiles({ name: 'mine.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(own)) });
  await page.locator('#restore-sent').filter({ hasText: text('preview:restore_holds', ['2', '2']) }).waitFor();
  await settled(page, 'restore');
  assert.equal(await page.locator('#restore-missing').isVisible(), false, 'all offered: no list of those that are not');
  assert.deepEqual(await topRows(page, 'restore'), ['calendar', 'mysql']);
  assert.equal(await source.locator('option:checked').textContent(), text('description:opened', ['mine.json']));
  assert.equal(await appWrap(page, 'restore', 'calendar').locator(':scope > .details > .shares').textContent(), text('preview:shares', ['calendar']));
  assert.equal(await appWrap(page, 'restore', 'mysql').locator(':scope > .details > .shares').textContent(), text('preview:shares_unknown'));

  // A backup of nothing that is installed here.
  await file.setInputFiles({ name: 'old.json', mimeType: 'application/json', buffer: Buffer.from('[{"name": "chat"}]') });
  await page.locator('#restore-sent').filter({ hasText: text('preview:restore_holds', ['1', '0']) }).waitFor();
  await settled(page, 'restore');
  assert.deepEqual((await sentLines(page)).names, [NAME.chat]);
  assert.deepEqual(await holderLine(page, 'restore'), { role: 'status', text: text('preview:tree_empty') }, 'nothing to offer, said so');
  assert.equal(await timesShown(page, text('preview:tree_empty')), 1, 'and said once');
  assert.equal(await page.locator('#restore-keys').isVisible(), false, 'no keyboard hint without a tree');
  assert.equal(await page.locator('#restore-run').isDisabled(), true, 'and Restore cannot be pressed');
  await assertAccessible(page, 'restore screen, nothing to restore');

  // Files that are no description: said at the file field, nothing sent.
  const bad = [
    { name: 'not JSON', content: '[{"name": "photo"', want: text('description:not_json') },
    { name: 'not a list', content: '{"name": "photo"}', want: text('description:not_list') },
    { name: 'an entry without a name', content: '[{"name": "photo"}, {"depend_shares": []}]', want: text('description:no_name', ['2']) },
    { name: 'shares that are no list of names', content: '[{"name": "photo", "depend_shares": "photo"}]', want: text('description:bad_shares', ['photo']) },
  ];
  for (const c of bad) {
    const before = seen.requests.length;
    await file.setInputFiles({ name: 'bad.json', mimeType: 'application/json', buffer: Buffer.from(c.content) });
    await page.locator('#restore-file-error').filter({ hasText: c.want }).waitFor();
    assert.equal(await file.getAttribute('aria-invalid'), 'true', `${c.name}: the file field is marked`);
    assert.equal(await file.evaluate((input) => document.activeElement === input), true, `${c.name}: and has the focus`);
    assert.equal(seen.requests.slice(before).filter((r) => r.url().includes('method=list')).length, 0, `${c.name}: nothing sent`);
    assert.equal(await page.locator('#restore-run').isDisabled(), true, `${c.name}: Restore waits`);
    assert.equal(await page.locator('#restore-tree').textContent(), text('description:pick_another'), `${c.name}: what can be done`);
  }
  await assertAccessible(page, 'restore screen, a file that is no description');
  await source.selectOption({ label: EXAMPLES[0].title });
  await settled(page, 'restore');
  assert.equal(await file.getAttribute('aria-invalid'), null, 'an example clears the mark');
  assert.deepEqual(await topRows(page, 'restore'), RESTORE_ROWS);
  await assertKeysHaveTexts(seen, 'restore');
  assert.deepEqual(seen.errors, []);
  await page.close();
});

test('the keyboard alone reaches, ticks, fills in and runs everything', async () => {
  const { page, seen } = await openPage();
  const focusedName = () => page.evaluate(() => {
    const el = document.activeElement;
    const label = el.getAttribute('aria-labelledby');
    if (label) return document.getElementById(label).textContent;
    return el.getAttribute('aria-label') ?? el.labels?.[0]?.textContent ?? el.textContent;
  });
  // Tab from the top: the two links, the list tools, then the tree, as one stop on its first
  // application.
  const stops = [];
  for (let i = 0; i < 8; i += 1) {
    await page.keyboard.press('Tab');
    stops.push(await focusedName());
  }
  assert.deepEqual(stops, ['Backup', 'Restore', 'Filter by name or shared folder', 'Tick all shown', 'Untick all shown',
    'Open all', 'Close all', NAME.photo], 'Tab reaches the tools, then the tree');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedName(), text('backup:blog'), 'Down goes to the first child');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focusedName(), NAME.photo, 'Left goes to the parent');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await appItem(page, 'backup', 'photo').getAttribute('aria-expanded'), 'false', 'Left closes it');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedName(), NAME.surveillance, 'Down skips the closed rows');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowRight');
  assert.equal(await appItem(page, 'backup', 'photo').getAttribute('aria-expanded'), 'true', 'Right opens it');
  await page.keyboard.press('End');
  assert.equal(await focusedName(), NAME.notes, 'End goes to the last row');
  await page.keyboard.press('Home');
  assert.equal(await focusedName(), NAME.photo, 'Home to the first');

  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown']) await page.keyboard.press(key);
  assert.equal(await focusedName(), NAME.mysql, 'down to the database');
  await page.keyboard.press('Space');
  assert.equal(await state(appItem(page, 'backup', 'mysql')), 'true', 'Space ticks');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedName(), text('common:password'), 'Down enters the password field');
  await page.keyboard.type(PASSWORD);
  await page.keyboard.press('ArrowUp');
  assert.equal(await focusedName(), NAME.mysql, 'Up leaves the field');
  await page.keyboard.press('Tab');
  assert.equal(await focusedName(), text('common:password'), 'Tab from the ticked database reaches its password field');
  await page.keyboard.press('Tab');
  assert.equal(await focusedName(), text('preview:show_password'), 'then the control that shows the password');
  await page.keyboard.press('Tab');
  assert.equal(await focusedName(), 'Back up', 'then Tab leaves the tree for the button');
  await page.keyboard.press('Enter');
  assert.deepEqual(await outcome(page, 'backup'), [text('precheck:mysql_ok'), text('precheck:backup_ready')]);
  const checks = checkRequests(seen);
  assert.deepEqual(checks.map((r) => JSON.parse(r.postData())), [{ mysql_pwd: PASSWORD }]);
  for (const request of seen.requests) assert.ok(!decodeURIComponent(request.url()).includes(PASSWORD), 'no password in a URL');

  await page.close();

  // The restore screen by its link, and another example picked with the keyboard.
  const { page: again, seen: seenAgain } = await openPage();
  await again.keyboard.press('Tab');
  await again.keyboard.press('Tab');
  await again.keyboard.press('Enter');
  await settled(again, 'restore');
  assert.equal(await again.evaluate(() => document.activeElement.id), 'restore-title', 'the screen\'s heading takes the focus');
  await again.keyboard.press('Tab');
  assert.equal(await again.evaluate(() => document.activeElement.id), 'restore-source');
  await again.keyboard.press('ArrowDown');
  const office = example('office.json');
  await again.locator('#restore-sent').filter({ hasText: text('preview:restore_holds', [office.length, office.length - 1]) }).waitFor();
  await settled(again, 'restore');
  assert.deepEqual(await topRows(again, 'restore'), ['notes', 'calendar', 'mysql'], 'the second example, chosen by keyboard');
  const restoreStops = [];
  for (let i = 0; i < 8; i += 1) {
    await again.keyboard.press('Tab');
    restoreStops.push(await again.evaluate(() => document.activeElement.closest('[role="tree"] li')?.dataset.nodeId ?? document.activeElement.id
      ?? document.activeElement.tagName));
  }
  assert.deepEqual(restoreStops, ['restore-file', 'restore-missing-count', 'restore-filter', 'restore-tick-all', 'restore-untick-all', 'restore-expand-all',
    'restore-collapse-all', 'notes'], 'past the file field, the list of what is not offered, the tools, and the tree');
  await assertAccessible(again, 'restore screen, second example');
  assert.deepEqual([...seen.errors, ...seenAgain.errors], []);
  await again.close();
});

test('the pre-checks answer in plain sentences', async () => {
  const cases = [
    { name: 'right password', screen: 'backup', choose: ['mysql'], password: PASSWORD,
      want: ['precheck:mysql_ok', 'precheck:backup_ready'] },
    { name: 'right password on restore', screen: 'restore', choose: ['mysql'], password: PASSWORD,
      want: ['precheck:mysql_ok', 'precheck:restore_ready'] },
    { name: 'database package not enabled', screen: 'backup', choose: ['mysql'], password: PASSWORD,
      markers: { MariaDB: false }, want: ['error:4484', 'precheck:backup_blocked'] },
    { name: 'database volume check fails', screen: 'restore', choose: ['mysql'], password: PASSWORD,
      state: { mysql: { volume_check: -1 } }, want: ['error:4485', 'precheck:restore_blocked'] },
    { name: 'surveillance version refused', screen: 'backup', choose: ['surveillance'],
      state: { surveillance: { version_check: 0 } }, want: ['error:4480', 'precheck:backup_blocked'] },
    { name: 'surveillance running, backup', screen: 'backup', choose: ['surveillance'],
      markers: { Gardeon: true }, want: ['precheck:surveillance_backup_ok', 'precheck:backup_ready'] },
    { name: 'surveillance running, restore', screen: 'restore', choose: ['surveillance'],
      markers: { Gardeon: true }, want: ['error:4483', 'precheck:restore_blocked'] },
    { name: 'surveillance stopped, restore', screen: 'restore', choose: ['surveillance'],
      want: ['precheck:surveillance_restore_ok', 'precheck:restore_ready'] },
    { name: 'both, one failing', screen: 'backup', choose: ['mysql', 'surveillance'], password: 'nope',
      want: ['precheck:surveillance_backup_ok', 'error:4482', 'precheck:backup_blocked'] },
    { name: 'nothing to check', screen: 'restore', choose: ['calendar'],
      want: ['precheck:nothing_to_check', 'precheck:restore_ready'] },
  ];
  for (const c of cases) {
    await withAppliance(c, async () => {
      const { page, seen } = await openPage();
      if (c.screen === 'restore') await openRestore(page);
      for (const app of c.choose) await tick(appItem(page, c.screen, app));
      if (c.password !== undefined) await passwordField(page, c.screen).fill(c.password);
      await page.locator(`#${c.screen}-run`).click();
      assert.deepEqual(await outcome(page, c.screen), c.want.map((key) => text(key)), c.name);
      const words = await page.locator(`#${c.screen}-status-list li:not(.info) > strong`).allTextContents();
      assert.equal(words.at(-1), text(c.want.at(-1).endsWith('_ready') ? 'preview:passed' : 'preview:failed'),
        `${c.name}: the outcome is said in words`);
      if (c.want.at(-1).endsWith('_ready')) await assertAccessible(page, `${c.screen} screen, checks passed`);
      else await assertAccessible(page, `${c.screen} screen, checks failed`);

      const checks = checkRequests(seen);
      const api = c.screen === 'backup' ? 'KOVA.Backup.App.Backup' : 'KOVA.Backup.App.Restore';
      for (const request of checks) {
        assert.equal(request.method(), 'POST', `${c.name}: pre-checks are POSTed`);
        assert.equal(new URL(request.url()).searchParams.get('api'), api, `${c.name}: the screen's API`);
      }
      const mysqlChecks = checks.filter((r) => r.url().includes('method=mysql_check'));
      assert.equal(mysqlChecks.length, c.choose.includes('mysql') ? 1 : 0, `${c.name}: mysql_check only when mysql is chosen`);
      for (const request of mysqlChecks) assert.deepEqual(JSON.parse(request.postData()), { mysql_pwd: c.password }, c.name);
      if (c.password) {
        for (const request of seen.requests) {
          const where = decodeURIComponent(request.url());
          assert.ok(!where.includes(c.password), `${c.name}: no password in ${where}`);
        }
      }
      assert.deepEqual(seen.errors, [], c.name);
      await page.close();
    });
  }
});

test('the accessibility scan finds a violation when there is one', async () => {
  const { page } = await openPage();
  await page.evaluate(() => {
    document.querySelector('#backup-tree [role="tree"]').removeAttribute('aria-label');
    document.querySelector('#backup-run').textContent = '';
  });
  await assert.rejects(assertAccessible(page, 'a broken page'), /button-name/);
  await page.close();
});

// The status lines as shown, with their parts: the word, the application, the sentence, the step.
const statusParts = (page, screen) => page.locator(`#${screen}-status-list li`).evaluateAll((items) => items.map((item) => ({
  word: item.querySelector('strong')?.textContent ?? null,
  app: item.querySelector('.app')?.textContent ?? null,
  text: item.querySelector('.sentence').textContent,
  next: item.querySelector('.next')?.textContent ?? null,
})));
const rowResult = (page, screen, app) => appWrap(page, screen, app).locator(':scope > .details > .row-result');
const shownRowResults = (page, screen) => page.locator(`#${screen}-tree .row-result:not([hidden])`).count();
const descriptionOf = (locator) => locator.evaluate((el) => (el.getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean)
  .map((id) => document.getElementById(id).textContent).join(' '));

test('results belong to the choice they were made for: any change marks them out of date', async () => {
  const first = (page, screen) => appItem(page, screen, screen === 'backup' ? 'notes' : 'calendar');
  const cases = [
    { name: 'the database unticked, Gardeon ticked', change: async (page) => {
      await tick(appItem(page, 'backup', 'mysql'));
      await tick(appItem(page, 'backup', 'surveillance'));
    } },
    { name: 'another application ticked', change: (page) => tick(first(page, 'backup')) },
    { name: 'an option ticked', change: (page) => tick(optionItem(page, 'backup', 'photo', 'backup:blog')) },
    { name: 'the password changed', change: (page) => passwordField(page, 'backup').pressSequentially('x') },
    { name: 'the space bar on a row', change: async (page) => {
      await first(page, 'backup').focus();
      await page.keyboard.press('Space');
    } },
    { name: 'tick all', change: (page) => page.locator('#backup-tick-all').click() },
    { name: 'untick all', change: (page) => page.locator('#backup-untick-all').click() },
    { name: 'restore: a replace option ticked', screen: 'restore', change: (page) => tick(optionItem(page, 'restore', 'photo', 'confbackup:bkp_overwrite')) },
    { name: 'restore: another backup picked', screen: 'restore', gone: true,
      change: (page) => page.getByLabel('Backup', { exact: true }).selectOption({ label: EXAMPLES[1].title }) },
  ];
  for (const c of cases) {
    const screen = c.screen ?? 'backup';
    const { page, seen } = await openPage();
    if (screen === 'restore') await openRestore(page);
    await clickName(page, screen, 'mysql');
    await passwordField(page, screen).fill(PASSWORD);
    await page.locator(`#${screen}-run`).click();
    assert.equal((await outcome(page, screen)).at(-1), text(`precheck:${screen}_ready`), `${c.name}: ready before the change`);
    assert.equal(await shownRowResults(page, screen), 1, `${c.name}: the result stands at its row`);
    const sent = checkRequests(seen).length;

    await c.change(page);
    if (c.gone) await settled(page, screen);
    const lines = await statusLines(page, screen);
    assert.ok(!lines.includes(text(`precheck:${screen}_ready`)), `${c.name}: no verdict for a choice that was not checked: ${lines}`);
    assert.ok(!lines.includes(text('precheck:mysql_ok')), `${c.name}: nor a result that belonged to the old choice`);
    if (!c.gone) {
      const button = screen === 'backup' ? 'Back up' : 'Restore';
      assert.deepEqual(lines, [text('precheck:stale', [button])], `${c.name}: said to be out of date`);
      assert.equal(await page.locator(`#${screen} [role="status"]`).filter({ hasText: text('precheck:stale', [button]) }).count(), 1,
        `${c.name}: in the status region, so that a screen reader hears it`);
    }
    assert.equal(await shownRowResults(page, screen), 0, `${c.name}: the row results are gone`);
    assert.equal(checkRequests(seen).length, sent, `${c.name}: nothing more was sent`);
    await assertAccessible(page, `${screen} screen, results out of date (${c.name})`);
    assert.deepEqual(seen.errors, [], c.name);
    await page.close();
  }

  // A change while the checks run: their answer comes for the old choice and is not shown.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const { page } = await openPage({
    route: (p) => p.route((url) => url.searchParams.get('method') === 'mysql_check', async (route) => {
      await held;
      await route.continue();
    }),
  });
  await clickName(page, 'backup', 'mysql');
  await passwordField(page, 'backup').fill(PASSWORD);
  const answered = page.waitForResponse((response) => response.url().includes('method=mysql_check'));
  await page.locator('#backup-run').click();
  await page.locator('#backup-status-list').filter({ hasText: text('preview:checking') }).waitFor();
  await tick(appItem(page, 'backup', 'surveillance'));
  release();
  await answered;
  await page.locator('#backup-run:enabled').waitFor();
  assert.deepEqual(await statusLines(page, 'backup'), [text('precheck:stale', ['Back up'])], 'checks that end after a change say nothing about it');
  assert.equal(await shownRowResults(page, 'backup'), 0);
  await page.close();
});

test('a restore that replaces what is here names it and asks once', async () => {
  const overwrite = (page, app) => optionItem(page, 'restore', app, 'confbackup:bkp_overwrite');
  const cases = [
    { name: 'the databases', replace: ['mysql'], answer: 'replace', phrases: ['replace:mysql_overwrite'] },
    { name: 'the photo library and the databases', replace: ['photo', 'mysql'], answer: 'replace',
      phrases: ['replace:photo_overwrite', 'replace:mysql_overwrite'] },
    { name: 'go back', replace: ['mysql'], answer: 'cancel', phrases: ['replace:mysql_overwrite'] },
    { name: 'Escape', replace: ['photo'], answer: 'Escape', phrases: ['replace:photo_overwrite'] },
    { name: 'nothing replaced', replace: [], phrases: [] },
  ];
  for (const c of cases) {
    const { page, seen } = await openPage();
    await openRestore(page);
    await clickName(page, 'restore', 'mysql');
    await passwordField(page, 'restore').fill(PASSWORD);
    if (!c.replace.includes('photo')) await clickName(page, 'restore', 'photo');
    for (const app of c.replace) await tick(overwrite(page, app));
    await page.locator('#restore-run').click();
    const dialog = page.getByRole('dialog', { name: 'Replace what is here now?' });
    if (!c.phrases.length) {
      assert.deepEqual(await outcome(page, 'restore'), [text('precheck:mysql_ok'), text('precheck:restore_ready')], c.name);
      assert.equal(await page.locator('#restore-confirm').isVisible(), false, `${c.name}: nothing asked`);
      await page.close();
      continue;
    }
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator('li').allTextContents(), c.phrases.map((key) => text(key)), `${c.name}: names what is replaced`);
    assert.equal(checkRequests(seen).length, 0, `${c.name}: nothing is checked before the answer`);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Go back', `${c.name}: the safe answer has the focus`);
    await assertAccessible(page, `restore screen, asked before replacing (${c.name})`);
    if (c.answer === 'Escape') await page.keyboard.press('Escape');
    else await dialog.getByRole('button', { name: c.answer === 'replace' ? 'Replace and restore' : 'Go back' }).click();
    if (c.answer === 'replace') {
      const ready = text('precheck:restore_ready_replacing', c.phrases.map((key) => text(key)));
      assert.deepEqual(await outcome(page, 'restore'), [text('precheck:mysql_ok'), ready], `${c.name}: the verdict says what it replaces`);
      assert.notEqual(ready, text('precheck:restore_ready'));
      assert.equal(await dialog.isVisible(), false, `${c.name}: asked once`);
      assert.equal(checkRequests(seen).length, 1, `${c.name}: the checks ran once`);
    } else {
      await page.locator('#restore-status-list').filter({ hasText: text('precheck:restore_cancelled') }).waitFor();
      assert.equal(checkRequests(seen).length, 0, `${c.name}: nothing checked`);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'restore-run', `${c.name}: the focus is back on the button`);
    }
    await page.close();
  }

  // Each replace option says what it replaces, the databases' above all.
  const { page } = await openPage();
  await openRestore(page);
  for (const [app, key] of [['mysql', 'describe:restore:mysql_overwrite'], ['photo', 'describe:restore:photo_overwrite']]) {
    const description = await descriptionOf(overwrite(page, app));
    assert.ok(description.includes(text(key)), `${app}: the replace option is described: ${description}`);
  }
  assert.ok(text('describe:restore:mysql_overwrite').includes('databases'));
  await page.close();
});

test('each check\'s result stands at its application\'s row, and the verdict names the application', async () => {
  await withAppliance({ markers: { Gardeon: true } }, async () => {
    const { page } = await openPage();
    await openRestore(page);
    await clickName(page, 'restore', 'mysql');
    await clickName(page, 'restore', 'surveillance');
    await passwordField(page, 'restore').fill(PASSWORD);
    await page.locator('#restore-run').click();
    await outcome(page, 'restore');
    assert.deepEqual(await rowResult(page, 'restore', 'mysql').textContent(), `${text('preview:passed')} ${text('precheck:mysql_ok')}`);
    assert.deepEqual(await rowResult(page, 'restore', 'surveillance').textContent(),
      `${text('preview:failed')} ${text('error:4483')} ${text('next:4483')}`);
    assert.ok((await descriptionOf(appItem(page, 'restore', 'surveillance'))).includes(text('error:4483')),
      'a screen reader on the row hears its result');
    assert.equal(await rowResult(page, 'restore', 'notes').isVisible(), false, 'a row without a check has no result');
    assert.deepEqual((await statusParts(page, 'restore')).map((line) => line.app), [`${NAME.surveillance}:`, `${NAME.mysql}:`, null]);
    await assertAccessible(page, 'restore screen, results at the rows');
    await page.close();
  });
});

test('error lines name the field, the check and the next step', async () => {
  const envelope = (code, detail = null) => ({ success: false, error: { code, detail } });
  const cases = [
    { name: 'a refused password parameter', method: 'mysql_check', status: 200, body: envelope(120, { name: 'mysql_pwd', reason: 'type' }),
      want: text('error:120_param', [text('param:mysql_pwd')]), atField: true },
    { name: 'a password too large for the web server', method: 'mysql_check', status: 413, body: envelope(413),
      want: text('error:413'), next: text('next:413'), atField: true },
    { name: 'the volume check', method: 'mysql_check', status: 200, body: envelope(4485), want: text('error:4485'), next: text('next:4485') },
    { name: 'the web server failing', method: 'mysql_check', status: 500, body: envelope(500), want: text('error:500'), next: text('next:500') },
  ];
  for (const c of cases) {
    const { page } = await openPage({
      route: (p) => p.route((url) => url.searchParams.get('method') === c.method,
        (route) => route.fulfill({ status: c.status, contentType: 'application/json', body: JSON.stringify(c.body) })),
    });
    await clickName(page, 'backup', 'mysql');
    await passwordField(page, 'backup').fill(PASSWORD);
    await page.locator('#backup-run').click();
    await outcome(page, 'backup');
    const [line] = await statusParts(page, 'backup');
    assert.deepEqual(line, { word: text('preview:failed'), app: `${NAME.mysql}:`, text: c.want, next: c.next ?? null }, c.name);
    assert.ok(!line.text.includes('mysql_pwd'), `${c.name}: the field by its label, not its parameter`);
    assert.ok(!/log says why/.test(`${line.text} ${line.next}`), `${c.name}: no pointer to a log the reader cannot read`);
    const field = passwordField(page, 'backup');
    assert.equal(await field.getAttribute('aria-invalid'), c.atField ? 'true' : null, `${c.name}: ${c.atField ? '' : 'not '}shown at the field`);
    if (c.atField) {
      assert.equal(await page.locator('#backup-tree [data-node-id="mysql"] .field-error').textContent(), c.want, `${c.name}: the message at the field`);
      assert.equal(await field.evaluate((input) => document.activeElement === input), true, `${c.name}: the field has the focus`);
    }
    await assertAccessible(page, `backup screen, ${c.name}`);
    await page.close();
  }

  // Two checks that fail alike: each line says which check it is.
  const { page } = await openPage({
    route: (p) => p.route((url) => /_check$/.test(url.searchParams.get('method') ?? ''),
      (route) => route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify(envelope(500)) })),
  });
  await clickName(page, 'backup', 'mysql');
  await clickName(page, 'backup', 'surveillance');
  await passwordField(page, 'backup').fill(PASSWORD);
  await page.locator('#backup-run').click();
  await outcome(page, 'backup');
  const lines = await page.locator('#backup-status-list li.failed').allTextContents();
  assert.equal(lines.length, 3, `two failed checks and the verdict: ${lines}`);
  assert.equal(new Set(lines).size, lines.length, `no two lines alike: ${lines}`);
  assert.ok(lines[0].includes(NAME.surveillance) && lines[1].includes(NAME.mysql), `each names its check: ${lines}`);
  await assertAccessible(page, 'backup screen, two checks failed alike');
  await page.close();
});

test('the password field: shown when it is needed, found from the keyboard, and its typing shown on request', async () => {
  // Ticked with Space, then Tab: the field comes next.
  const { page } = await openPage();
  await appItem(page, 'backup', 'mysql').focus();
  await page.keyboard.press('Space');
  await page.keyboard.press('Tab');
  assert.equal(await passwordField(page, 'backup').evaluate((input) => document.activeElement === input), true,
    'after Space on MariaDB, Tab reaches its password field');

  // Ticked and closed, no password: the field is opened, marked and focused.
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await passwordField(page, 'backup').isVisible(), false, 'the database row is closed');
  await page.locator('#backup-run').click();
  await page.locator('#backup-tree [aria-invalid="true"]').waitFor();
  assert.equal(await passwordField(page, 'backup').isVisible(), true, 'the row opens to show the field it asks for');
  assert.equal(await passwordField(page, 'backup').evaluate((input) => document.activeElement === input), true, 'and the field has the focus');
  assert.deepEqual(await rowResult(page, 'backup', 'mysql').textContent(), `${text('preview:failed')} ${text('precheck:mysql_pwd_missing')}`);

  // Filtered out: the filter is cleared to show it.
  await page.locator('#backup-filter').fill('notes');
  await page.locator('#backup-run').click();
  assert.equal(await passwordField(page, 'backup').isVisible(), true, 'a filter that hides the field is cleared');
  assert.equal(await page.locator('#backup-filter').inputValue(), '');

  // Show and hide what was typed; unticking hides it again.
  // By its label: its type changes as it is shown.
  const field = page.locator('#backup-tree').getByRole('textbox', { name: text('common:password'), exact: true });
  const reveal = page.locator('#backup-tree').getByRole('button', { name: text('preview:show_password'), exact: true });
  await field.fill(PASSWORD);
  await reveal.click();
  assert.deepEqual([await field.getAttribute('type'), await reveal.getAttribute('aria-pressed')], ['text', 'true'], 'shown');
  assert.equal(await field.inputValue(), PASSWORD);
  await assertAccessible(page, 'backup screen, password shown');
  await reveal.click();
  assert.deepEqual([await field.getAttribute('type'), await reveal.getAttribute('aria-pressed')], ['password', 'false'], 'hidden again');
  await reveal.click();
  await clickName(page, 'backup', 'mysql');
  assert.deepEqual([await field.getAttribute('type'), await reveal.isDisabled()], ['password', true], 'unticked: hidden and disabled');
  await page.close();
});

test('a backup description that lists an application twice: each row has its own password', async () => {
  const { page, seen } = await openPage();
  await openRestore(page);
  const twice = [{ name: 'mysql', depend_shares: [] }, { name: 'notes', depend_shares: ['notes'] }, { name: 'mysql', depend_shares: [] }];
  await page.getByLabel(/open a backup description/).setInputFiles({ name: 'twice.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(twice)) });
  await page.locator('#restore-sent').filter({ hasText: text('preview:restore_holds', ['3', '3']) }).waitFor();
  await settled(page, 'restore');
  const second = page.locator('#restore-tree > [role="tree"] > li[data-node-id="mysql"]').nth(1);
  await second.locator(':scope > .row > .label').click();
  await second.locator('input[type="password"]').fill(PASSWORD);
  await page.locator('#restore-run').click();
  assert.deepEqual(await outcome(page, 'restore'), [text('precheck:mysql_ok'), text('precheck:restore_ready')],
    'the password typed under the second row is the one checked');
  assert.deepEqual(checkRequests(seen).map((r) => JSON.parse(r.postData())), [{ mysql_pwd: PASSWORD }]);
  assert.equal(await second.locator(':scope > .details > .row-result').isVisible(), true, 'the result at the row that was checked');
  assert.equal(await page.locator('#restore-tree > [role="tree"] > li[data-node-id="mysql"]').first().locator(':scope > .details > .row-result').isVisible(), false);
  await assertAccessible(page, 'restore screen, an application listed twice');
  await page.close();
});

test('a backup entry without shared folders reads as not given, not as none', async () => {
  const { page } = await openPage();
  await openRestore(page);
  await page.getByLabel(/open a backup description/).setInputFiles({ name: 'bare.json', mimeType: 'application/json',
    buffer: Buffer.from(JSON.stringify([{ name: 'surveillance' }, { name: 'notes', depend_shares: [] }])) });
  await page.locator('#restore-sent').filter({ hasText: text('preview:restore_holds', ['2', '2']) }).waitFor();
  await settled(page, 'restore');
  const note = await groupOf(page, 'restore', 'surveillance').textContent();
  assert.ok(note.includes(text('backup:restore_surveillance_note', [text('preview:unknown_list')]).replace(/: .*/, '')), note);
  assert.ok(note.includes(text('preview:unknown_list')), `the note says the folders are not given: ${note}`);
  assert.ok(!note.includes(`: ${text('preview:empty_list')}.`), `and not that there are none: ${note}`);
  assert.equal(await appWrap(page, 'restore', 'surveillance').locator(':scope > .details > .shares').textContent(), text('preview:shares_unknown'));
  assert.equal(await appWrap(page, 'restore', 'notes').locator(':scope > .details > .shares').textContent(), text('preview:shares_none'));
  await assertAccessible(page, 'restore screen, shared folders not given');
  await page.close();
});

test('the page reflows at 400 and 320 pixels wide, in light and dark', async () => {
  for (const width of [400, 320]) {
    for (const colorScheme of ['light', 'dark']) {
      const page = await browser.newPage({ viewport: { width, height: 640 }, colorScheme });
      await page.goto(appliance.url);
      await page.locator('body[data-ready="true"]').waitFor();
      for (const screen of ['backup', 'restore']) {
        if (screen === 'restore') await openRestore(page);
        await clickName(page, screen, 'mysql');
        const where = `${screen} at ${width} px, ${colorScheme}`;
        const overflow = await page.evaluate((w) => {
          const wide = [...document.querySelectorAll('body *')].filter((el) => {
            if (el.closest('.visually-hidden')) return false;
            const box = el.getBoundingClientRect();
            return box.width > 0 && box.right > w + 0.5;
          });
          return { scroll: document.documentElement.scrollWidth, wide: wide.slice(0, 5).map((el) => el.id || el.className || el.tagName) };
        }, width);
        assert.deepEqual(overflow, { scroll: width, wide: [] }, `${where}: nothing wider than the window`);
        const field = await passwordField(page, screen).boundingBox();
        assert.ok(field.x + field.width <= width, `${where}: the password field fits`);
        await assertAccessible(page, where);
      }
      if (colorScheme === 'dark') {
        const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
        assert.equal(background, 'rgb(22, 24, 27)', 'a dark scheme for a dark preference');
      }
      await page.close();
    }
  }
});

test('the open and close arrow is a target of its own, and restore rows are described', async () => {
  const { page } = await openPage();
  const photo = appItem(page, 'backup', 'photo');
  const arrow = await photo.locator(':scope > .twisty').boundingBox();
  assert.ok(arrow.width >= 24 && arrow.height >= 24, `the arrow is at least 24 px square: ${arrow.width}x${arrow.height}`);
  // Just beside the arrow, between it and the box.
  const box = await photo.locator(':scope > .box').boundingBox();
  await page.mouse.click((arrow.x + arrow.width + box.x) / 2, arrow.y + arrow.height / 2);
  assert.equal(await state(photo), 'false', 'a click beside the arrow ticks nothing');
  await page.mouse.click(arrow.x + 2, arrow.y + 2);
  assert.equal(await photo.getAttribute('aria-expanded'), 'false', 'a click near the arrow\'s edge still closes the row');
  assert.equal(await state(photo), 'false');
  await assertAccessible(page, 'backup screen, closed by the arrow');

  await openRestore(page);
  for (const [app, key] of [['photo', 'describe:restore:photo'], ['surveillance', 'describe:restore:surveillance'], ['mysql', 'describe:restore:mysql']]) {
    const description = await descriptionOf(appItem(page, 'restore', app));
    assert.ok(description.includes(text(key)), `restore ${app}: a description of its own: ${description}`);
  }
  assert.ok((await descriptionOf(optionItem(page, 'restore', 'photo', 'backup:blog'))).includes(text('describe:restore:photo_blog')));
  await page.close();
});

test('the backup screen says which applications it does not list, and why', async () => {
  const { page } = await openPage();
  const line = await page.locator('#backup .not-listed').textContent();
  assert.match(line, /not installed/, line);
  assert.match(line, /shared folder/, line);
  assert.match(line, /system log/, line);
  for (const left of ['wiki', 'mail']) assert.ok(!line.includes(NAME[left] ?? text(`app:${left}`)), `it names none: ${line}`);
  await page.close();
});
