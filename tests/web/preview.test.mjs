// The preview page in a real browser, against the module served by lighttpd and the CGI host on
// a temporary appliance.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { BUILD, SOURCE, ServedAppliance, passwordHash } from './served_appliance.mjs';
import { launchBrowser } from './browser.mjs';

// Spaces and digits: the page must hand the password on as the string typed, in a body only.
const PASSWORD = 'open 4 sesame';
const strings = JSON.parse(fs.readFileSync(path.join(SOURCE, 'web/strings.en.json'), 'utf8'));
const text = (key) => {
  assert.equal(typeof strings[key], 'string', `strings.en.json has a text for ${key}`);
  return strings[key];
};
const shots = path.join(BUILD, 'web-screenshots');

const STATE = {
  apps: [
    { name: 'photo', shares: ['photo', 'web'] },
    { name: 'surveillance', shares: ['surveillance'] },
    { name: 'mysql' },
    { name: 'notes', shares: ['homes'] },
    { name: 'wiki', installed: false },
    { name: 'mail', shares: ['mailstore'] },
  ],
  shares: ['photo', 'web', 'surveillance', 'homes'],
  mysql: { volume_check: 0 },
  surveillance: { version_check: 1 },
};
const BACKUP_ROWS = ['photo', 'surveillance', 'mysql', 'notes'];
const LABEL = { photo: 'backup:vistrel', surveillance: 'backup:gardeon', mysql: 'backup:maria_db' };

let appliance;
let browser;

before(async () => {
  STATE.mysql.password_hash = passwordHash(PASSWORD);
  appliance = new ServedAppliance(STATE);
  appliance.setMarker('MariaDB', true);
  appliance.setMarker('Gardeon', false);
  await appliance.start();
  browser = await launchBrowser();
  fs.mkdirSync(shots, { recursive: true });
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

async function openPage() {
  const page = await browser.newPage({ viewport: { width: 960, height: 900 } });
  page.setDefaultTimeout(20_000);
  const seen = { errors: [], requests: [], lists: [] };
  page.on('pageerror', (error) => seen.errors.push(String(error)));
  page.on('request', (request) => seen.requests.push(request));
  page.on('response', (response) => {
    if (response.url().includes('method=list')) seen.lists.push(response.json());
  });
  await page.goto(appliance.url);
  await page.locator('body[data-ready="true"]').waitFor();
  return { page, seen };
}

async function openRestore(page) {
  await page.getByRole('link', { name: 'Restore', exact: true }).click();
  await page.locator('#restore-tree[data-state="ready"], #restore-tree[data-state="failed"]').waitFor();
}

const topRows = (page, screen) => page.locator(`#${screen}-tree > ul.tree > li`).evaluateAll(
  (items) => items.map((item) => item.dataset.nodeId));
const childRows = (page, screen, app) => page.locator(`#${screen}-tree > ul.tree > li[data-node-id="${app}"] > ul > li`).evaluateAll(
  (items) => items.map((item) => item.dataset.nodeId));
const appBox = (page, screen, app) => page.locator(`#${screen}`).getByRole('checkbox', { name: text(LABEL[app]), exact: true });
const group = (page, screen, app) => page.locator(`#${screen}`).getByRole('group', { name: text(LABEL[app]), exact: true });
const statusLines = (page, screen) => page.locator(`#${screen}-status-list li .sentence`).allTextContents();

// Every text key of the trees has an English text.
async function assertKeysHaveTexts(seen, where) {
  const walk = (node) => {
    for (const member of ['text', 'qtip']) if (member in node) text(node[member]);
    for (const child of node.children ?? []) walk(child);
  };
  for (const answer of await Promise.all(seen.lists)) {
    assert.equal(answer.success, true, `${where}: list answered ${JSON.stringify(answer)}`);
    answer.data.forEach(walk);
  }
}

async function assertIconsLoad(page, screen) {
  const widths = await page.locator(`#${screen}-tree > ul.tree > li > .row > img.icon`).evaluateAll((images) => Promise.all(
    images.map((image) => (image.complete ? Promise.resolve() : new Promise((done) => {
      image.addEventListener('load', done);
      image.addEventListener('error', done);
    })).then(() => [image.closest('li').dataset.nodeId, image.naturalWidth]))));
  assert.deepEqual(widths.map(([id]) => id), await topRows(page, screen), `${screen}: one icon per application`);
  for (const [id, width] of widths) assert.ok(width > 0, `${screen}: the icon of ${id} loaded as an image`);
}

test('the backup tree shows the applications that can be backed up, with their rows', async () => {
  const { page, seen } = await openPage();
  assert.deepEqual(await topRows(page, 'backup'), BACKUP_ROWS);
  assert.deepEqual(await childRows(page, 'backup', 'photo'), ['photo_blog', '']);
  assert.deepEqual(await childRows(page, 'backup', 'surveillance'), ['']);
  assert.deepEqual(await childRows(page, 'backup', 'mysql'), ['mysql_pwd']);

  for (const app of ['photo', 'surveillance', 'mysql']) {
    assert.equal(await appBox(page, 'backup', app).isChecked(), false, `${app} starts unticked`);
  }
  const blog = group(page, 'backup', 'photo').getByRole('checkbox', { name: text('backup:blog'), exact: true });
  assert.equal(await blog.getAttribute('aria-describedby') !== null, true, 'the blog option carries its tooltip as a description');
  const notes = page.locator('#backup-tree > ul.tree > li[data-node-id="notes"]');
  assert.equal(await notes.getByRole('checkbox').count(), 0, 'an application without "checked" has no check box');
  assert.match(await notes.textContent(), /notes/);

  const photoNote = group(page, 'backup', 'photo').getByRole('note');
  assert.equal((await photoNote.textContent()).trim(), `${text('preview:note_prefix')} ${text('backup:enable_photo_first_desc')}`);
  const surveillanceNote = await group(page, 'backup', 'surveillance').getByRole('note').textContent();
  assert.ok(surveillanceNote.includes(text('backup:backup_surveillance_note').replace('{all}', 'surveillance')),
    `the surveillance note names its share: ${surveillanceNote}`);

  const password = group(page, 'backup', 'mysql').getByLabel(text('common:password'), { exact: true });
  assert.equal(await password.getAttribute('type'), 'password');

  await assertIconsLoad(page, 'backup');
  await assertKeysHaveTexts(seen, 'backup');
  assert.deepEqual(seen.errors, []);
  await page.close();
});

test('an option and its application are linked, by mouse and by keyboard', async () => {
  const cases = [
    { name: 'backup blog', screen: 'backup', app: 'photo', option: 'backup:blog' },
    { name: 'restore blog', screen: 'restore', app: 'photo', option: 'backup:blog' },
    { name: 'restore photo overwrite', screen: 'restore', app: 'photo', option: 'confbackup:bkp_overwrite' },
    { name: 'restore database overwrite', screen: 'restore', app: 'mysql', option: 'confbackup:bkp_overwrite' },
  ];
  for (const c of cases) {
    const { page } = await openPage();
    if (c.screen === 'restore') {
      await appBox(page, 'backup', c.app).check();
      await openRestore(page);
    }
    const app = appBox(page, c.screen, c.app);
    const option = group(page, c.screen, c.app).getByRole('checkbox', { name: text(c.option), exact: true });
    assert.equal(await app.isChecked(), false, `${c.name}: application unticked at first`);

    await option.focus();
    await page.keyboard.press('Space');
    assert.equal(await option.isChecked(), true, `${c.name}: Space ticks the option`);
    assert.equal(await app.isChecked(), true, `${c.name}: ticking the option ticks its application`);

    await app.uncheck();
    assert.equal(await option.isChecked(), false, `${c.name}: unticking the application clears the option`);

    await app.check();
    assert.equal(await option.isChecked(), false, `${c.name}: ticking the application leaves the option alone`);
    await option.click();
    await option.click();
    assert.equal(await app.isChecked(), true, `${c.name}: unticking the option keeps the application`);
    await page.close();
  }
});

test('the restore screen lists the chosen applications with their shares and the overwrite options', async () => {
  const { page, seen } = await openPage();
  for (const app of ['photo', 'surveillance', 'mysql']) await appBox(page, 'backup', app).check();
  const listRequest = page.waitForRequest((request) => request.url().includes('KOVA.Backup.App.Restore') && request.url().includes('method=list'));
  await openRestore(page);

  const sent = new URL((await listRequest).url()).searchParams;
  assert.equal(sent.get('node'), '"app_root"');
  assert.deepEqual(JSON.parse(sent.get('app_list')), [
    { name: 'photo', depend_shares: ['photo', 'web'] },
    { name: 'surveillance', depend_shares: ['surveillance'] },
    { name: 'mysql', depend_shares: [] },
    { name: 'notes', depend_shares: ['homes'] },
  ]);

  assert.deepEqual(await topRows(page, 'restore'), BACKUP_ROWS);
  assert.deepEqual(await childRows(page, 'restore', 'photo'), ['photo_blog', 'photo_overwrite', '']);
  assert.deepEqual(await childRows(page, 'restore', 'mysql'), ['mysql_pwd', 'mysql_overwrite']);
  for (const app of ['photo', 'mysql']) {
    const overwrite = group(page, 'restore', app).getByRole('checkbox', { name: text('confbackup:bkp_overwrite'), exact: true });
    assert.equal(await overwrite.isChecked(), false, `${app}: overwrite option shown, unticked`);
  }
  const surveillanceNote = await group(page, 'restore', 'surveillance').getByRole('note').textContent();
  assert.ok(surveillanceNote.includes(text('backup:restore_surveillance_note').replace('{all}', 'surveillance')),
    `the restore note names the share sent: ${surveillanceNote}`);
  assert.equal(await page.locator('#restore-tree > ul.tree > li[data-node-id="notes"]').getByRole('checkbox').count(), 0);

  await assertIconsLoad(page, 'restore');
  await assertKeysHaveTexts(seen, 'restore');
  await group(page, 'restore', 'photo').getByRole('checkbox', { name: text('confbackup:bkp_overwrite'), exact: true }).check();
  await page.screenshot({ path: path.join(shots, 'restore.png'), fullPage: true });

  // Going back and choosing again asks again.
  await page.getByRole('link', { name: 'Backup', exact: true }).click();
  for (const app of ['photo', 'surveillance']) await appBox(page, 'backup', app).uncheck();
  await openRestore(page);
  assert.deepEqual(await topRows(page, 'restore'), ['mysql', 'notes']);
  assert.deepEqual(seen.errors, []);
  await page.close();
});

test('the pre-checks answer in plain sentences', async () => {
  const cases = [
    { name: 'right password', screen: 'backup', choose: ['mysql'], password: PASSWORD,
      want: ['precheck:mysql_ok', 'precheck:backup_ready'], screenshot: 'backup.png' },
    { name: 'wrong password', screen: 'backup', choose: ['mysql'], password: 'open 4 sesam', enter: true,
      want: ['error:4482', 'precheck:backup_blocked'] },
    { name: 'no password', screen: 'backup', choose: ['mysql'], password: '',
      want: ['error:4482', 'precheck:backup_blocked'] },
    { name: 'right password on restore', screen: 'restore', choose: ['mysql'], password: PASSWORD, enter: true,
      want: ['precheck:mysql_ok', 'precheck:restore_ready'] },
    { name: 'wrong password on restore', screen: 'restore', choose: ['mysql'], password: PASSWORD.toUpperCase(),
      want: ['error:4482', 'precheck:restore_blocked'] },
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
      want: ['error:4482', 'precheck:surveillance_backup_ok', 'precheck:backup_blocked'] },
    { name: 'nothing to check', screen: 'backup', choose: ['photo'],
      want: ['precheck:nothing_to_check', 'precheck:backup_ready'] },
  ];
  for (const c of cases) {
    await withAppliance(c, async () => {
      const { page, seen } = await openPage();
      for (const app of c.choose) await appBox(page, 'backup', app).check();
      if (c.screen === 'restore') {
        await openRestore(page);
        for (const app of c.choose) await appBox(page, 'restore', app).check();
      }
      const run = page.locator(`#${c.screen}-run`);
      if (c.password !== undefined) {
        const field = group(page, c.screen, 'mysql').getByLabel(text('common:password'), { exact: true });
        await field.fill(c.password);
        if (c.enter) await field.press('Enter');
        else await run.click();
      } else {
        await run.click();
      }
      await page.waitForFunction((screen) => {
        const items = document.querySelectorAll(`#${screen}-status-list li`);
        return !document.getElementById(`${screen}-run`).disabled && items.length > 0
          && !items[items.length - 1].classList.contains('info');
      }, c.screen);
      assert.deepEqual(await statusLines(page, c.screen), c.want.map(text), c.name);
      const words = await page.locator(`#${c.screen}-status-list li:not(.info) > strong`).allTextContents();
      assert.equal(words.at(-1), text(c.want.at(-1).endsWith('_ready') ? 'preview:passed' : 'preview:failed'),
        `${c.name}: the outcome is said in words`);

      const checks = seen.requests.filter((r) => /method=(mysql|surveillance)_check/.test(r.url()));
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
      if (c.screenshot) await page.screenshot({ path: path.join(shots, c.screenshot), fullPage: true });
      assert.deepEqual(seen.errors, [], c.name);
      await page.close();
    });
  }
});

test('a list that fails shows its sentence', async () => {
  await withAppliance({ state: { faults: { app_list: true } } }, async () => {
    const { page } = await openPage();
    assert.equal(await page.locator('#backup-tree').getAttribute('data-state'), 'failed');
    assert.deepEqual(await statusLines(page, 'backup'), [text('error:4401')]);
    assert.equal(await page.locator('#backup-tree li').count(), 0);
    await page.close();
  });
});
