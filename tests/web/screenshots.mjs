// Pictures of the two screens of the preview on the example appliance, as the README shows them:
//   node tests/web/screenshots.mjs [OUT_DIR]     (scripts/screenshots; default docs/)
// writes preview-backup.png and preview-restore.png, each after an accessibility scan of the
// screen it shows.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { SOURCE, ServedAppliance } from './served_appliance.mjs';
import { launchBrowser } from './browser.mjs';
import { assertAccessible } from './accessibility.mjs';

const out = path.resolve(process.argv[2] ?? path.join(SOURCE, 'docs'));
const strings = JSON.parse(fs.readFileSync(path.join(SOURCE, 'web/strings.en.json'), 'utf8'));
// The example appliance's demo password (its appliance.json holds only the hash).
const DEMO_PASSWORD = 'kova-demo';

const item = (page, screen, key) => page.locator(`#${screen}`).getByRole('treeitem', { name: strings[key], exact: true });
const tick = (page, screen, key) => item(page, screen, key).locator('.label').click();

// Waits for the outcome of a press of the screen's button; gives its last sentence.
async function outcome(page, screen) {
  await page.waitForFunction((name) => {
    const items = document.querySelectorAll(`#${name}-status-list li`);
    return !document.getElementById(`${name}-run`).disabled && items.length > 0
      && !items[items.length - 1].classList.contains('info');
  }, screen);
  return page.locator(`#${screen}-status-list li .sentence`).last().textContent();
}

async function shoot(page, name) {
  // The pictures show the page, not where the mouse or the focus happened to be.
  await page.mouse.move(0, 0);
  await page.evaluate(() => document.activeElement?.blur());
  // A window as tall as the page, so that the bar that stays in view stands at the foot of the
  // list, where it belongs, and covers no row.
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  await page.setViewportSize({ width: 900, height });
  await page.screenshot({ path: path.join(out, name), fullPage: true });
  await page.setViewportSize({ width: 900, height: 700 });
  console.log(`wrote ${path.join(out, name)}`);
}

const state = JSON.parse(fs.readFileSync(path.join(SOURCE, 'examples/appliance/appliance.json'), 'utf8'));
const appliance = new ServedAppliance(state);
let browser;
try {
  fs.mkdirSync(out, { recursive: true });
  await appliance.start();
  browser = await launchBrowser();
  const page = await browser.newPage({ viewport: { width: 900, height: 700 } });
  page.setDefaultTimeout(20_000);
  await page.goto(appliance.url);
  await page.locator('body[data-ready="true"]').waitFor();

  // Backup: the photo library with its blog, and the databases with the password typed.
  await tick(page, 'backup', 'backup:blog');
  await tick(page, 'backup', 'backup:maria_db');
  await page.locator('#backup input[type="password"]').fill(DEMO_PASSWORD);
  await page.locator('#backup-run').click();
  assert.equal(await outcome(page, 'backup'), strings['precheck:backup_ready'], 'backup: the checks end as the picture means to show');
  await assertAccessible(page, 'backup screen for the README');
  await shoot(page, 'preview-backup.png');

  // Restore: the first example backup (calendar among its applications), the photo library
  // with its blog and the databases replacing what is here, asked about once, and the
  // surveillance settings.
  await page.getByRole('link', { name: 'Restore', exact: true }).click();
  await page.locator('#restore-tree[data-state="ready"]').waitFor();
  await tick(page, 'restore', 'backup:gardeon');
  await tick(page, 'restore', 'backup:blog');
  await page.locator('#restore [data-node-id="mysql"]').getByRole('treeitem', { name: strings['label:restore:mysql_overwrite'], exact: true })
    .locator('.label').click();
  await page.locator('#restore input[name="mysql_pwd"]').fill(DEMO_PASSWORD);
  await page.locator('#restore-run').click();
  await page.locator('#restore-confirm').getByRole('button', { name: 'Replace and restore' }).click();
  const last = await outcome(page, 'restore');
  assert.ok(last.startsWith(strings['precheck:restore_ready_replacing'].replace(/\{all\}.*/, '')), `restore: the checks end as the picture means to show: ${last}`);
  await assertAccessible(page, 'restore screen for the README');
  await shoot(page, 'preview-restore.png');
} finally {
  await browser?.close();
  await appliance.stop();
}
