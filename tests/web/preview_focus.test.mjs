// Where the focus goes when the checks have answered, pressed from the keyboard on both screens
// and after the confirmation: on the first failed row's field or row, else on the button; it
// never falls to the page's body, and each result is said once, by a move of the focus or by the
// page's live regions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, servePreview, withAppliance, openPage, openRestore, optionById, tick,
  passwordField, clickName, statusLines, outcome, takeHeard, untilSpoken,
  focusedPlace, holdRequests,
} from './preview_page.mjs';

servePreview();

const times = (haystack, needle) => haystack.split(needle).length - 1;

test('after the checks the focus is on the first failure, or on the button, and each result is said once', async (t) => {
  const replacing = text('precheck:restore_ready_replacing', [text('replace:mysql_overwrite')]);
  const cases = [
    { name: 'backup passed, Back up from the keyboard', screen: 'backup', tick: ['mysql'], password: PASSWORD,
      focus: 'button', said: [text('precheck:mysql_ok'), text('precheck:backup_ready')] },
    { name: 'backup refused the password, Enter in the field', screen: 'backup', tick: ['mysql'], password: 'nope', enter: true,
      focus: 'field', said: [text('error:4482'), text('next:4482'), text('precheck:backup_blocked')] },
    { name: 'backup failed at a row', screen: 'backup', tick: ['surveillance'], state: { surveillance: { version_check: 0 } },
      focus: 'row:surveillance', said: [text('error:4480'), text('precheck:backup_blocked')] },
    { name: 'restore passed, Restore from the keyboard', screen: 'restore', tick: ['surveillance'],
      focus: 'button', said: [text('precheck:surveillance_restore_ok'), text('precheck:restore_ready')] },
    { name: 'restore failed at a row, another check passed', screen: 'restore', tick: ['surveillance', 'mysql'], password: PASSWORD,
      markers: { Gardeon: true }, focus: 'row:surveillance', said: [text('error:4483'), text('precheck:mysql_ok'), text('precheck:restore_blocked')] },
    { name: 'restore failed at a row, then at the field', screen: 'restore', tick: ['surveillance', 'mysql'], password: 'nope',
      markers: { Gardeon: true }, focus: 'row:surveillance', invalid: true,
      said: [text('error:4483'), text('error:4482'), text('precheck:restore_blocked')] },
    { name: 'restore passed after the confirmation', screen: 'restore', tick: ['mysql'], replace: true, password: PASSWORD,
      focus: 'button', said: [text('precheck:mysql_ok'), replacing] },
    { name: 'restore refused the password after the confirmation, Enter in the field', screen: 'restore', tick: ['mysql'], replace: true,
      password: 'nope', enter: true, focus: 'field', said: [text('error:4482'), text('precheck:restore_blocked')] },
  ];
  for (const c of cases) {
    await t.test(c.name, () => withAppliance(c, async () => {
      const { page, seen } = await openPage();
      if (c.screen === 'restore') await openRestore(page);
      for (const app of c.tick) await clickName(page, c.screen, app);
      if (c.replace) await tick(optionById(page, c.screen, 'mysql', 'mysql_overwrite'));
      if (c.password) await passwordField(page, c.screen).fill(c.password);
      const checks = await holdRequests(page, (url) => /_check$/.test(url.searchParams.get('method') ?? ''));
      await takeHeard(page);
      if (c.enter) {
        await passwordField(page, c.screen).press('Enter');
      } else {
        // Tab from the tree to the button, then Enter.
        await page.locator(`#${c.screen}-tree [role="treeitem"][tabindex="0"]`).focus();
        for (let i = 0; i < 4 && await focusedPlace(page, c.screen) !== 'button'; i += 1) await page.keyboard.press('Tab');
        assert.equal(await focusedPlace(page, c.screen), 'button', `${c.name}: Tab reaches the button`);
        await page.keyboard.press('Enter');
      }
      if (c.replace) {
        await page.getByRole('dialog').waitFor();
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Replace and restore', c.name);
        await page.keyboard.press('Enter');
      }
      await checks.until(1);
      const before = await focusedPlace(page, c.screen);
      assert.notEqual(before, 'body', `${c.name}: while the checks run the focus stays where it was`);
      await assertAccessible(page, `${c.screen} screen, checks running (${c.name})`);
      for (let i = 0; i < c.tick.length; i += 1) {
        await checks.until(i + 1);
        await checks.release(i);
      }
      await outcome(page, c.screen);
      assert.equal(await focusedPlace(page, c.screen), c.focus, `${c.name}: where the focus is`);
      if (c.invalid) {
        assert.equal(await passwordField(page, c.screen).getAttribute('aria-invalid'), 'true', `${c.name}: the later failure marks its field`);
      }
      const last = c.said.at(-1);
      await untilSpoken(page, last);
      await page.waitForTimeout(150);
      const heard = await takeHeard(page);
      for (const sentence of c.said) assert.equal(times(heard, sentence), 1, `${c.name}: "${sentence}" said once in: ${heard}`);
      assert.equal((await statusLines(page, c.screen)).at(-1), last, `${c.name}: the verdict`);
      await assertAccessible(page, `${c.screen} screen, focus after the checks (${c.name})`);
      assert.deepEqual(seen.errors, [], c.name);
      await page.close();
    }));
  }
});
