// The database password: a field of its application's, asked for at the field, shown on
// request, one per row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, NAME, servePreview, openPage, openRestore, openDescription, appItem, passwordField,
  clickName, statusLines, checkRequests, outcome, rowResult, untilSpoken, descriptionOf,
  hasFocus,
} from './preview_page.mjs';

servePreview();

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
    { name: 'refused on backup', screen: 'backup', password: 'open 4 sesam', want: 'error:4482', next: 'next:4482', sent: 1 },
    { name: 'refused on restore, by Enter', screen: 'restore', password: PASSWORD.toUpperCase(), enter: true, want: 'error:4482', next: 'next:4482', sent: 1 },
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
    assert.equal(await hasFocus(field), true, `${c.name}: has the focus`);
    const message = page.locator(`#${c.screen}-tree [data-node-id="mysql"] .field-error`);
    const said = [text(c.want), c.next ? text(c.next) : ''].filter(Boolean).join(' ');
    assert.equal(await message.textContent(), said, `${c.name}: the message stands at the field, with what to do`);
    assert.equal(await rowResult(page, c.screen, 'mysql').isVisible(), false, `${c.name}: and not again at the row`);
    const description = await descriptionOf(field);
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

test('the password field: shown when it is needed, found from the keyboard, and its typing shown on request', async () => {
  // Ticked with Space, then Tab: the field comes next.
  const { page } = await openPage();
  await appItem(page, 'backup', 'mysql').focus();
  await page.keyboard.press('Space');
  await page.keyboard.press('Tab');
  assert.equal(await hasFocus(passwordField(page, 'backup')), true, 'after Space on MariaDB, Tab reaches its password field');

  // Ticked and closed, no password: the field is opened, marked and focused.
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await passwordField(page, 'backup').isVisible(), false, 'the database row is closed');
  await page.locator('#backup-run').click();
  await page.locator('#backup-tree [aria-invalid="true"]').waitFor();
  assert.equal(await passwordField(page, 'backup').isVisible(), true, 'the row opens to show the field it asks for');
  assert.equal(await hasFocus(passwordField(page, 'backup')), true, 'and the field has the focus');
  assert.equal(await page.locator('#backup-tree [data-node-id="mysql"] .field-error').textContent(), text('precheck:mysql_pwd_missing'));

  // Filtered out: the filter is cleared to show it.
  await page.locator('#backup-filter').fill('notes');
  await page.locator('#backup-run').click();
  assert.equal(await passwordField(page, 'backup').isVisible(), true, 'a filter that hides the field is cleared');
  assert.equal(await page.locator('#backup-filter').inputValue(), '');
  const shown = await page.locator('#backup-shown').textContent();
  assert.ok(shown.includes('"notes"') && shown.includes(NAME.mysql), `and that is said beside the filter: "${shown}"`);
  assert.equal(shown, text('preview:filter_cleared', ['notes', NAME.mysql]));
  await untilSpoken(page, shown);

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
  await openDescription(page, twice, { name: 'twice.json', holds: ['3', '3'] });
  const second = page.locator('#restore-tree > [role="tree"] > li[data-node-id="mysql"]').nth(1);
  await second.getByRole('treeitem').first().locator('.label').click();
  await second.locator('input[type="password"]').fill(PASSWORD);
  await page.locator('#restore-run').click();
  assert.deepEqual(await outcome(page, 'restore'), [text('precheck:mysql_ok'), text('precheck:restore_ready')],
    'the password typed under the second row is the one checked');
  assert.deepEqual(checkRequests(seen).map((r) => JSON.parse(r.postData())), [{ mysql_pwd: PASSWORD }]);
  assert.equal(await second.locator('.row-result').isVisible(), true, 'the result at the row that was checked');
  assert.equal(await page.locator('#restore-tree > [role="tree"] > li[data-node-id="mysql"]').first().locator('.row-result').isVisible(), false);
  await assertAccessible(page, 'restore screen, an application listed twice');
  await page.close();
});
