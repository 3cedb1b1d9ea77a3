// The preview through the web mode that KOVA_WEB_MODE names: the trees and their icons, the
// restore list of a description, and checks that pass and fail against the appliance's state.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, BACKUP_ROWS, RESTORE_ROWS, servePreview, withAppliance, openPage, openRestore,
  treeOf, topRows, childRows, groupOf, appItem, optionItem, state, passwordField, clickName,
  checkRequests, assertKeysHaveTexts, assertIconsLoad, outcome, sharesLine, descriptionOf,
} from './preview_page.mjs';

servePreview();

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
    assert.equal(await sharesLine(page, 'backup', app).textContent(), line, `${app}: its shared folders`);
    const description = await descriptionOf(appItem(page, 'backup', app));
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

test('the restore list of a description, and checks that pass and fail against the appliance\'s state', async () => {
  await withAppliance({ markers: { Gardeon: true } }, async () => {
    const { page, seen } = await openPage();
    await clickName(page, 'backup', 'mysql');
    await passwordField(page, 'backup').fill(PASSWORD);
    await page.locator('#backup-run').click();
    assert.deepEqual(await outcome(page, 'backup'), [text('precheck:mysql_ok'), text('precheck:backup_ready')], 'backup: the password accepted');

    await openRestore(page);
    assert.deepEqual(await topRows(page, 'restore'), RESTORE_ROWS, 'the first example\'s applications that are installed here');
    await assertIconsLoad(page, 'restore');
    await clickName(page, 'restore', 'surveillance');
    await clickName(page, 'restore', 'mysql');
    await passwordField(page, 'restore').fill(`${PASSWORD}!`);
    await page.locator('#restore-run').click();
    assert.deepEqual(await outcome(page, 'restore'), [text('error:4483'), text('error:4482'), text('precheck:restore_blocked')],
      'restore: Gardeon running and the password refused');
    assert.deepEqual(checkRequests(seen).map((r) => JSON.parse(r.postData() || '{}')),
      [{ mysql_pwd: PASSWORD }, {}, { mysql_pwd: `${PASSWORD}!` }], 'each check sent once, the password in the body');
    await assertAccessible(page, 'restore screen, checks failed');
    assert.deepEqual(seen.errors, []);
    await page.close();
  });
});
