// Figures of the preview page at 300 and at 10,000 applications, against floors measured in the
// same run:
//   KOVA_SOURCE_DIR=. KOVA_BUILD_DIR=build node tests/web/page_figures.mjs [ROUNDS] [--tsv]
// Page ready: from navigation to the backup tree shown; its floor, an appliance of none (the
// page, its texts and one list answer, without a tree). A tick: a click on an application's
// name; a filter keystroke: the filter's text changed by one letter, narrowing and widening;
// a description opened: a backup description of every application here and a few that are
// not, picked in the restore screen's file field, until its tree is shown. Each is timed until
// the page has drawn the next frame (so no figure is under a frame, about 16.7 ms); their floor,
// the same at 3 applications. Chromium builds its accessibility tree as it does for a screen
// reader, whose user pays for it too. The rounds alternate between the appliances; each figure
// is a median. Bounded: ROUNDS (default 5, at most 50) rounds, and no round starts after 240 s.
import { ServedAppliance } from './served_appliance.mjs';
import { launchBrowser } from './browser.mjs';
import { largeDescription, largeState } from './large_appliance.mjs';

const ROUNDS = Math.min(50, Math.max(1, Number(process.argv[2] ?? 5) || 5));
const TICKS = 10;
// Each keystroke adds or takes away one letter; the last shows every application again.
const KEYSTROKES = ['a', 'ap', 'app', 'app0', 'app00', 'app001', 'app00', 'app0', 'app', 'ap', 'a', ''];
const DEADLINE = Date.now() + 240_000;
// What the description holds beyond the applications here: entries not installed.
const ABSENT = 5;

// The moment the page marks itself ready, in the page's own clock; and a way to wait for the
// frame after a change to be drawn.
const PROBE = `
  new MutationObserver((_, observer) => {
    if (document.body && document.body.dataset.ready === 'true') {
      window.readyAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-ready'] });
  window.drawn = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
`;

async function measure(browser, one) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.setDefaultTimeout(120_000);
  await page.addInitScript(PROBE);
  await page.goto(one.url);
  await page.waitForFunction(() => typeof window.readyAt === 'number');
  const seen = { ready: await page.evaluate(() => window.readyAt), ticks: [], keys: [], opened: [] };
  if (one.count === 0) {
    await page.close();
    return seen;
  }
  seen.ticks = await page.evaluate(async (count) => {
    const labels = [...document.querySelectorAll('#backup-tree > [role="tree"] > li > [role="treeitem"] .label')].slice(0, count / 2);
    const times = [];
    // Each application ticked, then each unticked.
    for (const label of [...labels, ...labels]) {
      const start = performance.now();
      label.click();
      await window.drawn();
      times.push(performance.now() - start);
    }
    return times;
  }, TICKS);
  seen.keys = await page.evaluate(async (queries) => {
    const filter = document.getElementById('backup-filter');
    const times = [];
    for (const query of queries) {
      const start = performance.now();
      filter.value = query;
      filter.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText' }));
      await window.drawn();
      times.push(performance.now() - start);
    }
    return times;
  }, KEYSTROKES);
  // The restore screen, its example shown; then the description picked in the file field.
  await page.evaluate(() => { location.hash = '#restore'; });
  await page.locator('#restore-tree[data-state="ready"]').waitFor();
  await page.evaluate(() => {
    const holder = document.getElementById('restore-tree');
    document.getElementById('restore-file').addEventListener('change', () => {
      const start = performance.now();
      // The holder leaves the state "ready" while the description loads, and comes back to it.
      let left = false;
      const observer = new MutationObserver(async () => {
        if (holder.dataset.state !== 'ready') left = true;
        else if (left) {
          observer.disconnect();
          await window.drawn();
          window.openedIn = performance.now() - start;
        }
      });
      observer.observe(holder, { attributes: true, attributeFilter: ['data-state'] });
    }, { capture: true, once: true });
  });
  await page.locator('#restore-file').setInputFiles({
    name: 'figures.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(one.description)),
  });
  await page.waitForFunction(() => typeof window.openedIn === 'number');
  seen.opened.push(await page.evaluate(() => window.openedIn));
  await page.close();
  return seen;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

const appliance = (count, absent) => {
  const state = largeState(count, 'figures');
  const one = new ServedAppliance(state);
  one.count = count;
  one.description = largeDescription(state, absent);
  return one;
};
const appliances = { none: appliance(0, 0), small: appliance(3, 0), large: appliance(300, 7), huge: appliance(10_000, ABSENT) };
let browser;
try {
  for (const one of Object.values(appliances)) await one.start();
  browser = await launchBrowser(['--force-renderer-accessibility']);
  const seen = Object.fromEntries(Object.keys(appliances).map((name) => [name, { ready: [], ticks: [], keys: [], opened: [] }]));
  // One warm-up round of each, not counted.
  for (const one of Object.values(appliances)) await measure(browser, one);
  let rounds = 0;
  while (rounds < ROUNDS && Date.now() < DEADLINE) {
    for (const [name, one] of Object.entries(appliances)) {
      const figures = await measure(browser, one);
      for (const [what, values] of Object.entries(figures)) seen[name][what].push(...[values].flat());
    }
    rounds += 1;
  }
  // --tsv: label, figure, floor and ratio a line, tab-separated, as scripts/bench tabulates them.
  const tsv = process.argv.includes('--tsv');
  // A goal holds for each action: the slowest of a page's ticks and keystrokes is given too.
  const row = (what, name, floorName, figure, floorLabel, goal = '') => {
    const value = median(seen[name][figure]);
    const floor = median(seen[floorName][figure]);
    const worst = seen[name][figure].length > rounds ? `, slowest ${Math.max(...seen[name][figure]).toFixed(1)}` : '';
    const label = `${what}${goal ? ` (goal <= ${goal})` : ''}`;
    console.log(tsv
      ? `${label}\t${value.toFixed(2)} ms${worst}\t${floor.toFixed(2)} ms (${floorLabel})\t${(value / floor).toFixed(2)}`
      : `${label.padEnd(58)} ${value.toFixed(2).padStart(9)} ms${worst}   floor (${floorLabel}) ${floor.toFixed(2).padStart(8)} ms   ratio ${(value / floor).toFixed(2)}`);
  };
  console.log(tsv
    ? `preview page: median of ${rounds} interleaved rounds; ${TICKS} ticks and ${KEYSTROKES.length} filter keystrokes a page`
    : `preview page, ${rounds} interleaved rounds, ${TICKS} ticks and ${KEYSTROKES.length} filter keystrokes a page`);
  for (const [name, count, goals] of [['large', '300', {}], ['huge', '10,000', { ready: '1500 ms', ticks: '50 ms', keys: '100 ms', opened: '1000 ms' }]]) {
    const entries = appliances[name].description.length.toLocaleString('en');
    row(`page ready, ${count} applications`, name, 'none', 'ready', 'no application', goals.ready);
    row(`tick, ${count} applications`, name, 'small', 'ticks', '3 applications', goals.ticks);
    row(`filter keystroke, ${count} applications`, name, 'small', 'keys', '3 applications', goals.keys);
    row(`description of ${entries} entries opened, ${count} applications`, name, 'small', 'opened', '3 entries', goals.opened);
  }
} finally {
  await browser?.close();
  for (const one of Object.values(appliances)) await one.stop();
}
