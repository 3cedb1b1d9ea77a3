// Figures of the preview page at 300 applications, against floors measured in the same run:
//   KOVA_SOURCE_DIR=. KOVA_BUILD_DIR=build node tests/web/page_figures.mjs [ROUNDS] [--tsv]
// Page ready: from navigation to the backup tree shown, at 300 applications and, as the floor,
// on an appliance of none (the page, its texts and one list answer, without a tree). Tick: one
// click on an application's name until the page has laid out again, at 300 applications and,
// as the floor, at 3. The rounds alternate between the two appliances; each prints a median.
// Bounded: ROUNDS (default 7, at most 50) rounds and 180 s in all.
import { ServedAppliance } from './served_appliance.mjs';
import { launchBrowser } from './browser.mjs';
import { largeState } from './large_appliance.mjs';

const ROUNDS = Math.min(50, Math.max(1, Number(process.argv[2] ?? 7) || 7));
const TICKS = 20;
const DEADLINE = Date.now() + 180_000;

// The moment the page marks itself ready, in the page's own clock.
const READY_PROBE = `
  new MutationObserver((_, observer) => {
    if (document.body && document.body.dataset.ready === 'true') {
      window.readyAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-ready'] });
`;

async function measure(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await page.addInitScript(READY_PROBE);
  await page.goto(url);
  await page.waitForFunction(() => typeof window.readyAt === 'number', null, { timeout: 30_000 });
  const ready = await page.evaluate(() => window.readyAt);
  const ticks = await page.evaluate((count) => {
    const labels = [...document.querySelectorAll('#backup-tree > [role="tree"] > li > [role="treeitem"] .label')];
    const times = [];
    for (let i = 0; i < count && labels.length; i += 1) {
      const label = labels[i % labels.length];
      const start = performance.now();
      label.click();
      void document.body.offsetHeight;
      times.push(performance.now() - start);
    }
    return times;
  }, TICKS);
  await page.close();
  return { ready, ticks };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

const appliances = {
  large: new ServedAppliance(largeState(300, 'figures')),
  none: new ServedAppliance({ apps: [] }),
  small: new ServedAppliance(largeState(3, 'figures')),
};
let browser;
try {
  for (const one of Object.values(appliances)) await one.start();
  browser = await launchBrowser();
  const seen = { large: { ready: [], ticks: [] }, none: { ready: [], ticks: [] }, small: { ready: [], ticks: [] } };
  // One warm-up round of each, not counted.
  for (const one of Object.values(appliances)) await measure(browser, one.url);
  let rounds = 0;
  while (rounds < ROUNDS && Date.now() < DEADLINE) {
    for (const [name, one] of Object.entries(appliances)) {
      const { ready, ticks } = await measure(browser, one.url);
      seen[name].ready.push(ready);
      seen[name].ticks.push(...ticks);
    }
    rounds += 1;
  }
  // --tsv: label, figure, floor and ratio a line, tab-separated, as scripts/bench tabulates them.
  const tsv = process.argv.includes('--tsv');
  const row = (what, value, floor, floorName) => console.log(tsv
    ? `${what}\t${value.toFixed(2)} ms\t${floor.toFixed(2)} ms (${floorName})\t${(value / floor).toFixed(2)}`
    : `${what.padEnd(34)} ${value.toFixed(2).padStart(8)} ms   floor (${floorName}) ${floor.toFixed(2).padStart(8)} ms   ratio ${(value / floor).toFixed(2)}`);
  console.log(tsv
    ? `preview page: median of ${rounds} interleaved rounds, ${TICKS} ticks a page`
    : `preview page, ${rounds} interleaved rounds, ${TICKS} ticks a page`);
  row('page ready, 300 applications', median(seen.large.ready), median(seen.none.ready), 'no application');
  row('tick, 300 applications', median(seen.large.ticks), median(seen.small.ticks), '3 applications');
} finally {
  await browser?.close();
  for (const one of Object.values(appliances)) await one.stop();
}
