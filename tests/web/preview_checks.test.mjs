// The pre-checks: their answers in plain sentences, on each screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, servePreview, withAppliance, openPage, openRestore, appItem, tick, passwordField,
  checkRequests, outcome,
} from './preview_page.mjs';

servePreview();

const CASES = [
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

// One test a screen, so that the two can run side by side.
for (const screen of ['backup', 'restore']) {
  test(`the pre-checks answer in plain sentences on the ${screen} screen`, async () => {
    for (const c of CASES.filter((one) => one.screen === screen)) {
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
}
