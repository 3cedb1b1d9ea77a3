// The accessibility scan: axe-core (web/node_modules) run in the page as it stands, failing on
// any violation of WCAG 2.1 levels A and AA.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { SOURCE } from './served_appliance.mjs';

const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
let source = null;

function axeSource() {
  if (source === null) {
    const require = createRequire(path.join(SOURCE, 'web/package.json'));
    let file;
    try {
      file = require.resolve('axe-core/axe.min.js');
    } catch (error) {
      throw new Error(`axe-core is not in web/node_modules (scripts/setup --test runs npm ci there): ${error.message}`);
    }
    source = fs.readFileSync(file, 'utf8');
  }
  return source;
}

function describe(violations) {
  return violations.map((violation) => {
    const nodes = violation.nodes.map((node) => `    ${node.target.join(' ')}: ${node.failureSummary.replace(/\s+/g, ' ')}`);
    return `  ${violation.id} (${violation.impact}): ${violation.help}\n${nodes.join('\n')}`;
  }).join('\n');
}

// Scans the whole page; where says which screen and state it shows.
export async function assertAccessible(page, where) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    await page.addScriptTag({ content: axeSource() });
  }
  const result = await page.evaluate((tags) => window.axe.run(document, {
    runOnly: { type: 'tag', values: tags },
    resultTypes: ['violations'],
  }), TAGS);
  assert.ok(result.passes.length > 0, `${where}: axe-core found rules to check`);
  assert.equal(result.violations.length, 0, `${where}: WCAG 2.1 A/AA violations:\n${describe(result.violations)}`);
}

// What Chromium's accessibility tree, the one a screen reader reads, holds below the element
// that selector finds: its nodes of a role (all that are not ignored), each as { name,
// description, properties } (properties: Chromium's, such as "level", "checked", "focused").
export async function accessibleNodes(page, selector, role) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    assert.ok(nodeId, `${selector} is in the page`);
    const { nodes } = await cdp.send('Accessibility.queryAXTree', { nodeId, role });
    return nodes.filter((node) => !node.ignored).map((node) => ({
      name: node.name?.value ?? '',
      description: node.description?.value ?? '',
      properties: Object.fromEntries((node.properties ?? []).map((property) => [property.name, property.value.value])),
    }));
  } finally {
    await cdp.detach();
  }
}
