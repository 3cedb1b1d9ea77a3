// A failure's reason is heard once wherever the focus is: brought by a move of the focus to where
// it stands, or said aloud where the focus is there already.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  text, servePreview, openPage, openRestore, passwordField, clickName, outcome, takeHeard, hasFocus,
} from './preview_page.mjs';

servePreview();

const times = (haystack, needle) => haystack.split(needle).length - 1;

test('the reason is said once when the focus is already where it stands', async () => {
  const cases = [
    ...['backup', 'restore'].flatMap((screen) => [
      { name: `${screen}: a refused password, Enter in its field`, screen, password: 'not it', reason: ['error:4482', 'next:4482'] },
      { name: `${screen}: no password, Enter in its field`, screen, password: '', reason: ['precheck:mysql_pwd_missing'] },
    ]),
    { name: 'restore: a file that is not JSON, opened from the file field', screen: 'restore', file: '[{"name": ', reason: ['description:not_json'] },
  ];
  for (const c of cases) {
    const { page, seen } = await openPage();
    if (c.screen === 'restore') await openRestore(page);
    let field;
    if (c.file) {
      field = page.getByLabel(/open a backup description/);
      await field.focus();
      await takeHeard(page);
      await field.setInputFiles({ name: 'bad.json', mimeType: 'application/json', buffer: Buffer.from(c.file) });
      await page.locator('#restore-file-error').filter({ hasText: text(c.reason[0]) }).waitFor();
    } else {
      await clickName(page, c.screen, 'mysql');
      field = passwordField(page, c.screen);
      await field.fill(c.password);
      await takeHeard(page);
      await field.press('Enter');
      await outcome(page, c.screen);
    }
    assert.equal(await hasFocus(field), true, `${c.name}: the focus stays in the field`);
    // What the page says, it says within a moment.
    await page.waitForTimeout(300);
    const heard = await takeHeard(page);
    for (const key of c.reason) assert.equal(times(heard, text(key)), 1, `${c.name}: "${text(key)}" heard once in: ${heard}`);
    await assertAccessible(page, `${c.name}, said`);
    assert.deepEqual(seen.errors, [], c.name);
    await page.close();
  }
});
