// A backup description that lists applications more than once: the screen says so, tells the
// rows apart (by their shared folders, else by their place in the file) wherever it names them,
// says in its question when a later row replaces what an earlier one restored, and sends the
// description and the checks as the file holds them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, NAME, servePreview, openPage, openRestore, openDescription, checkRequests, outcome,
  takeSpoken, untilSpoken, QUESTION, questionHeard, heardQuestion,
} from './preview_page.mjs';

servePreview();

const rowNames = (page) => page.locator('#restore-tree > [role="tree"] > li > [role="treeitem"]').evaluateAll((items) => items.map(
  (item) => item.querySelector('.label').textContent));
const entry = (name, place) => text('preview:repeated_row', [name, text('preview:tag_entry', [place])]);
const folders = (name, shares) => text('preview:repeated_row', [name, text('preview:tag_shares', shares)]);
const often = (name, count) => text('preview:repeated_count', [name, count]);

// The first entries of the descriptions below: the databases twice alike, the photo library
// twice with shared folders of its own each time, the notes between them. Each test adds its
// own entries after these.
const LISTED_TWICE = [
  { name: 'mysql', depend_shares: [] },
  { name: 'photo', depend_shares: ['photo', 'web'] },
  { name: 'notes', depend_shares: ['homes'] },
  { name: 'mysql', depend_shares: [] },
  { name: 'photo', depend_shares: ['photo2'] },
];

test('applications listed twice: said, told apart in each row, the question and the results, and sent as the file holds them', async () => {
  const list = [...LISTED_TWICE, { name: 'notes', depend_shares: ['homes'] }, { name: 'chat' }, { name: 'chat' }];
  const { page, seen } = await openPage();
  await openRestore(page);
  await takeSpoken(page);
  const sent = page.waitForRequest((request) => request.url().includes('KOVA.Backup.App.Restore') && request.url().includes('method=list'));
  await openDescription(page, list, { name: 'repeated.json', holds: [list.length] });
  assert.deepEqual(JSON.parse((await sent).postData()), { node: 'app_root', app_list: list }, 'the description as the file holds it');

  const names = await rowNames(page);
  assert.equal(new Set(names).size, names.length, `no two rows alike: ${names.join(' / ')}`);
  const repeated = text('preview:restore_repeated', [often(NAME.mysql, 2), often(NAME.photo, 2), often(NAME.notes, 2)]);
  assert.equal(await page.locator('#restore-repeated').textContent(), repeated, 'the screen says which are listed more than once');
  await untilSpoken(page, repeated);
  assert.deepEqual(names, [
    entry(NAME.mysql, 1), folders(NAME.photo, ['photo', 'web']), entry(NAME.notes, 3),
    entry(NAME.mysql, 4), folders(NAME.photo, ['photo2']), entry(NAME.notes, 6),
  ], 'each row told apart: by its shared folders where they differ, else by its place in the file');
  await page.locator('#restore-missing summary').click();
  assert.deepEqual(await page.locator('#restore-missing li').allTextContents(), [often(NAME.chat, 2)], 'what is not offered, each once');
  await assertAccessible(page, 'restore screen, applications listed twice');

  // The second photo library replacing what is here, the first databases checked.
  const rows = page.locator('#restore-tree > [role="tree"] > li');
  const secondPhoto = rows.nth(4);
  await secondPhoto.locator('li[data-node-id="photo_overwrite"] .label').click();
  await rows.nth(0).getByRole('treeitem').first().locator('.label').click();
  await rows.nth(0).locator('input[type="password"]').fill(PASSWORD);
  await page.locator('#restore-run').click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  const phrase = folders(text('replace:photo_overwrite'), ['photo2']);
  assert.deepEqual(await heardQuestion(page), { name: QUESTION, description: questionHeard([phrase]) }, 'the question names which photo library');
  await assertAccessible(page, 'restore screen, asked before replacing a repeated application');
  await dialog.getByRole('button', { name: 'Replace and restore' }).click();
  assert.deepEqual(await outcome(page, 'restore'), [text('precheck:mysql_ok'), text('precheck:restore_ready_replacing', [phrase])]);
  assert.deepEqual(await page.locator('#restore-status-list li .app').allTextContents(), [`${entry(NAME.mysql, 1)}:`],
    'the result names which databases');
  assert.deepEqual(checkRequests(seen).map((request) => JSON.parse(request.postData())), [{ mysql_pwd: PASSWORD }]);
  await assertAccessible(page, 'restore screen, checks of a repeated application');
  assert.deepEqual(seen.errors, []);
  await page.close();
});

test('the same thing replaced under two entries: the question says that the later replaces what the earlier restored', async () => {
  const twice = [...LISTED_TWICE, { name: 'mysql', depend_shares: [] }];
  const databases = (place) => text('preview:repeated_row', [text('replace:mysql_overwrite'), text('preview:tag_entry', [place])]);
  const settings = (shares) => folders(text('replace:photo_overwrite'), shares);
  const again = (earlier, later) => text('replace:again', [earlier, later]);
  // Rows by their place among the rows (the notes' is 2): the rows whose replace option is ticked.
  const cases = [
    { name: 'the databases of two entries alike', replace: [0, 3], phrases: [databases(1), databases(4)],
      again: [again(entry(NAME.mysql, 1), entry(NAME.mysql, 4))] },
    { name: 'the photo library of two entries with their own shared folders, and one of the databases', replace: [1, 4, 5],
      phrases: [settings(['photo', 'web']), settings(['photo2']), databases(6)],
      again: [again(folders(NAME.photo, ['photo', 'web']), folders(NAME.photo, ['photo2']))] },
    { name: 'the databases of three entries: each replaces the one before', replace: [0, 3, 5],
      phrases: [databases(1), databases(4), databases(6)],
      again: [again(entry(NAME.mysql, 1), entry(NAME.mysql, 4)), again(entry(NAME.mysql, 4), entry(NAME.mysql, 6))] },
    { name: 'one entry of two: nothing replaced again', replace: [3], phrases: [databases(4)], again: [] },
  ];
  for (const c of cases) {
    const { page, seen } = await openPage();
    await openRestore(page);
    const sent = page.waitForRequest((request) => request.url().includes('KOVA.Backup.App.Restore') && request.url().includes('method=list'));
    await openDescription(page, twice, { name: 'twice.json', holds: [twice.length] });
    assert.deepEqual(JSON.parse((await sent).postData()).app_list, twice, `${c.name}: the description goes as the file holds it`);
    const rows = page.locator('#restore-tree > [role="tree"] > li');
    for (const at of c.replace) {
      const row = rows.nth(at);
      await row.locator('li[data-node-id$="_overwrite"] .label').click();
      const field = row.locator('input[type="password"]');
      if (await field.count()) await field.fill(PASSWORD);
    }
    await page.locator('#restore-run').click();
    await page.getByRole('dialog').waitFor();
    assert.deepEqual(await heardQuestion(page), { name: QUESTION, description: questionHeard(c.phrases, c.again) }, c.name);
    assert.deepEqual(await page.locator('#restore-confirm-again p').allTextContents(), c.again, `${c.name}: shown as it is said`);
    await assertAccessible(page, `restore screen, asked before replacing (${c.name})`);
    await page.getByRole('dialog').getByRole('button', { name: 'Replace and restore' }).click();
    await outcome(page, 'restore');
    const databasesTicked = c.replace.filter((at) => twice[at].name === 'mysql').length;
    assert.deepEqual(checkRequests(seen).map((request) => JSON.parse(request.postData())),
      Array.from({ length: databasesTicked }, () => ({ mysql_pwd: PASSWORD })), `${c.name}: each entry's databases checked`);
    assert.deepEqual(seen.errors, [], c.name);
    await page.close();
  }
});

test('a thousand entries of which five hundred are the same application: five hundred rows, each its own', async () => {
  const list = Array.from({ length: 1000 }, (_, i) => (i % 2 ? { name: 'chat' } : { name: 'notes', depend_shares: ['homes'] }));
  const { page } = await openPage();
  await openRestore(page);
  await openDescription(page, list, { name: 'repeated.json', holds: [list.length] });
  const names = await rowNames(page);
  assert.equal(names.length, 500);
  assert.equal(new Set(names).size, 500, 'no two rows alike');
  assert.equal(await page.locator('#restore-repeated').textContent(), text('preview:restore_repeated', [often(NAME.notes, 500)]));
  assert.deepEqual(names.slice(0, 2), [entry(NAME.notes, 1), entry(NAME.notes, 3)]);
  assert.deepEqual(await page.locator('#restore-missing li').allTextContents(), [often(NAME.chat, 500)]);
  await page.close();
});
