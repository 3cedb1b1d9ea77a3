// The restore screen: backup descriptions, the examples' and one's own, and what they hold.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  text, example, EXAMPLES, RESTORE_ROWS, NAME, servePreview, openPage, settled, openRestore,
  openDescription, topRows, childRows, groupOf, holderLine, timesShown, sentLines,
  assertKeysHaveTexts, assertIconsLoad, sharesLine, takeSpoken, hasFocus,
} from './preview_page.mjs';

servePreview();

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
  await openDescription(page, own, { name: 'mine.json', holds: ['2', '2'] });
  assert.equal(await page.locator('#restore-missing').isVisible(), false, 'all offered: no list of those that are not');
  assert.deepEqual(await topRows(page, 'restore'), ['calendar', 'mysql']);
  assert.equal(await source.locator('option:checked').textContent(), text('description:opened', ['mine.json']));
  assert.equal(await sharesLine(page, 'restore', 'calendar').textContent(), text('preview:shares', ['calendar']));
  assert.equal(await sharesLine(page, 'restore', 'mysql').textContent(), text('preview:shares_unknown'));

  // A backup of nothing that is installed here.
  await openDescription(page, [{ name: 'chat' }], { name: 'old.json', holds: ['1', '0'] });
  assert.deepEqual((await sentLines(page)).names, [NAME.chat]);
  assert.deepEqual(await holderLine(page, 'restore'), { role: 'status', text: text('preview:tree_empty') }, 'nothing to offer, said so');
  assert.equal(await timesShown(page, text('preview:tree_empty')), 1, 'and said once');
  assert.equal(await page.locator('#restore-keys').isVisible(), false, 'no keyboard hint without a tree');
  assert.equal(await page.locator('#restore-run').isDisabled(), true, 'and Restore cannot be pressed');
  await assertAccessible(page, 'restore screen, nothing to restore');

  // Files that are no description: said at the file field, nothing sent.
  const file = page.getByLabel(/open a backup description/);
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
    assert.equal(await hasFocus(file), true, `${c.name}: and has the focus`);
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

test('a backup entry without shared folders reads as not given, not as none', async () => {
  const { page } = await openPage();
  await openRestore(page);
  const bare = [{ name: 'surveillance' }, { name: 'notes', depend_shares: [] }];
  await openDescription(page, bare, { name: 'bare.json', holds: ['2', '2'] });
  const note = await groupOf(page, 'restore', 'surveillance').textContent();
  assert.ok(note.includes(text('backup:restore_surveillance_note', [text('preview:unknown_list')]).replace(/: .*/, '')), note);
  assert.ok(note.includes(text('preview:unknown_list')), `the note says the folders are not given: ${note}`);
  assert.ok(!note.includes(`: ${text('preview:empty_list')}.`), `and not that there are none: ${note}`);
  assert.equal(await sharesLine(page, 'restore', 'surveillance').textContent(), text('preview:shares_unknown'));
  assert.equal(await sharesLine(page, 'restore', 'notes').textContent(), text('preview:shares_none'));
  await assertAccessible(page, 'restore screen, shared folders not given');
  await page.close();
});

test('when a backup is opened, what the lines above its tree say is announced', async () => {
  const { page } = await openPage();
  await openRestore(page);
  const cases = [
    { name: 'a file of one\'s own', open: (p) => p.getByLabel(/open a backup description/).setInputFiles({ name: 'mine.json',
      mimeType: 'application/json', buffer: Buffer.from(JSON.stringify([{ name: 'notes', depend_shares: ['homes'] }, { name: 'chat' }])) }),
      said: [text('preview:restore_holds', [2, 1]), text('preview:restore_not_here', [1])] },
    { name: 'an example', open: (p) => p.getByLabel('Backup', { exact: true }).selectOption({ label: EXAMPLES[2].title }),
      said: [text('preview:restore_holds', [3, 2]), text('preview:restore_not_here', [1])] },
  ];
  for (const c of cases) {
    await takeSpoken(page);
    await c.open(page);
    await page.locator('#restore-sent').filter({ hasText: c.said[0] }).waitFor();
    await settled(page, 'restore');
    await page.waitForTimeout(300);
    const spoken = await takeSpoken(page);
    for (const line of c.said) assert.ok(spoken.includes(line), `${c.name}: "${line}" announced, in: ${spoken}`);
  }
  await page.close();
});
