// The question before a restore that replaces what is here: what it names, as a screen reader
// hears it from Chromium's accessibility tree.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, servePreview, openPage, openRestore, optionItem, optionById, tick, passwordField,
  clickName, statusLines, checkRequests, outcome, descriptionOf, QUESTION, questionHeard, heardQuestion,
} from './preview_page.mjs';

servePreview();

test('a restore that replaces what is here names each thing it replaces, aloud too, and asks once', async () => {
  const overwrite = (page, app) => optionById(page, 'restore', app, `${app}_overwrite`);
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
    assert.deepEqual(await heardQuestion(page), { name: QUESTION, description: questionHeard(c.phrases.map((key) => text(key))) },
      `${c.name}: the question names each thing replaced, and that it will be gone`);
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
      const [line] = await statusLines(page, 'restore');
      assert.match(line, /^The restore was not confirmed: nothing was checked and nothing was replaced\./, `${c.name}: what happened, plainly`);
      assert.match(line, /Press Restore/, `${c.name}: and how to go on`);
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

test('each replace option\'s label says what it replaces', async () => {
  const { page } = await openPage();
  await openRestore(page);
  const cases = [
    { app: 'mysql', label: 'label:restore:mysql_overwrite', says: /^Replace all the databases here$/ },
    { app: 'photo', label: 'label:restore:photo_overwrite', says: /photo library/ },
  ];
  for (const c of cases) {
    const option = optionById(page, 'restore', c.app, `${c.app}_overwrite`);
    const label = await option.locator('.label').textContent();
    assert.match(label, c.says, `${c.app}: the label says what it replaces`);
    assert.equal(await optionItem(page, 'restore', c.app, c.label).count(), 1, `${c.app}: and names the tree item`);
    const description = await descriptionOf(option);
    assert.ok(!description.includes(text('confbackup:bkp_overwrite')), `${c.app}: no line beside it that says otherwise: ${description}`);
  }
  await assertAccessible(page, 'restore screen, replace options labelled');
  await page.close();
});
