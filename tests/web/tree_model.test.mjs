// The tick rules of the screens' trees, without a browser: the module's own list answers (from
// the command-line host on the example appliance) and a few hand-made trees, each walked
// through a few actions and compared with what the rows must then hold.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { listAnswer } from './module_answers.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { TreeModel } = await import(path.join(root, 'web/tree_model.js'));
const { rowNamer } = await import(path.join(root, 'web/row_names.js'));
const { makeTranslator } = await import(path.join(root, 'web/strings.js'));
const t = makeTranslator(JSON.parse(fs.readFileSync(path.join(root, 'web/strings.en.json'), 'utf8')));
const full = JSON.parse(fs.readFileSync(path.join(root, 'examples/backups/full.json'), 'utf8'));

const TREES = {
  backup: listAnswer('backup'),
  restore: listAnswer('restore', full),
  // A description that lists the databases twice: each row has its own option and field.
  twice: listAnswer('restore', [{ name: 'mysql', depend_shares: [] }, { name: 'notes' }, { name: 'mysql', depend_shares: ['db2'] }]),
  // Trees the module does not make, which the rules must still make sense of.
  odd: [
    { id: 'a', children: [
      // An option that needs another application than its own.
      { id: 'a_and_b', text: 'x:a_and_b', checked: false, leaf: true, depend: { nodes: ['b'] } },
      // One that names itself, and one whose "nodes" is no list: they need nothing.
      { id: 'self', text: 'x:self', checked: false, leaf: true, depend: { nodes: ['self'] } },
      { id: 'loose', text: 'x:loose', checked: false, leaf: true, depend: { nodes: 'a' } },
      'not a node', null,
    ] },
    { id: 'b', depend: { shares: ['B-Share'] } },
    7,
  ],
  // Ticked when it comes: an option's application follows, and its field opens.
  preticked: [
    { id: 'mysql', checked: false, children: [
      { id: 'mysql_pwd', text: 'common:password', input: { xtype: 'textfield', inputType: 'password' }, leaf: true },
      { id: 'mysql_overwrite', text: 'confbackup:bkp_overwrite', checked: true, leaf: true, depend: { nodes: ['mysql'] } },
    ] },
  ],
};

// An entry by path: "mysql" the first application of that id, "mysql#2" the second, and
// "mysql/mysql_pwd" the row of that id below it.
function find(model, where) {
  const [top, below] = where.split('/');
  const [id, nth = '1'] = top.split('#');
  const app = model.apps.filter((one) => one.id === id)[Number(nth) - 1];
  assert.ok(app, `no application ${top}`);
  if (below === undefined) return app;
  const entry = model.entries.find((one) => one.id === below && model.appOf(one) === app);
  assert.ok(entry, `no row ${where}`);
  return entry;
}

function pathOf(model, entry) {
  const app = model.appOf(entry);
  const twins = model.apps.filter((one) => one.id === app.id);
  const top = twins.length > 1 ? `${app.id}#${twins.indexOf(app) + 1}` : app.id;
  return entry === app ? top : `${top}/${entry.id}`;
}

// Each step: [action, path or value, value]; the last step's change is what `said` checks.
function run(model, step) {
  const [action, where, value] = step;
  switch (action) {
    case 'tick': return model.toggle(find(model, where));
    case 'tickAll': return model.setAllChosen(true);
    case 'untickAll': return model.setAllChosen(false);
    case 'filter': return { shown: model.filter(where) };
    case 'type': return { changed: model.setValue(find(model, where), value) };
    case 'reveal': return model.setRevealed(find(model, where), value);
    default: throw new Error(`unknown step ${action}`);
  }
}

function stateOf(model) {
  const field = (entry) => ({ enabled: entry.enabled, value: entry.value, revealed: entry.revealed });
  return {
    chosen: model.entries.filter((entry) => entry.chosen).map((entry) => pathOf(model, entry)),
    fields: Object.fromEntries(model.entries.filter((entry) => entry.kind === 'field').map((entry) => [pathOf(model, entry), field(entry)])),
    count: model.chosenCount(),
    shown: model.shownApps().map((app) => pathOf(model, app)),
    replacing: model.replacing().map(({ option }) => pathOf(model, option)),
    again: model.replacedAgain().map(({ earlier, later }) => [pathOf(model, earlier.option), pathOf(model, later.option)]),
  };
}

const closed = { enabled: false, value: '', revealed: false };
const open = (value = '', revealed = false) => ({ enabled: true, value, revealed });
const BACKUP_APPS = ['photo', 'surveillance', 'mysql', 'notes', 'wiki'];
const RESTORE_APPS = ['photo', 'surveillance', 'mysql', 'notes', 'wiki', 'calendar'];

const CASES = [
  // An application and its options.
  { name: 'nothing is ticked at first, and every field is closed', tree: 'restore', steps: [],
    want: { chosen: [], count: 0, fields: { 'mysql/mysql_pwd': closed }, shown: RESTORE_APPS, replacing: [] } },
  { name: 'an application ticked alone leaves its option off', tree: 'backup', steps: [['tick', 'photo']],
    want: { chosen: ['photo'], count: 1 }, said: [] },
  { name: 'an option ticks its application along, and says so', tree: 'backup', steps: [['tick', 'photo/photo_blog']],
    want: { chosen: ['photo', 'photo/photo_blog'], count: 1 }, said: [['ticked_too', 'photo']] },
  { name: 'unticking an option keeps its application', tree: 'backup', steps: [['tick', 'photo/photo_blog'], ['tick', 'photo/photo_blog']],
    want: { chosen: ['photo'] }, said: [] },
  { name: 'unticking an application clears its options, and says so', tree: 'restore',
    steps: [['tick', 'photo/photo_blog'], ['tick', 'photo/photo_overwrite'], ['tick', 'photo']],
    want: { chosen: [], count: 0 }, said: [['unticked_too', 'photo/photo_blog'], ['unticked_too', 'photo/photo_overwrite']] },
  { name: 'an application ticked again leaves the replace option off', tree: 'restore',
    steps: [['tick', 'photo/photo_overwrite'], ['tick', 'photo'], ['tick', 'photo']],
    want: { chosen: ['photo'], replacing: [] }, said: [] },
  { name: 'two options of one application are boxes of their own', tree: 'restore',
    steps: [['tick', 'photo/photo_blog'], ['tick', 'photo/photo_overwrite'], ['tick', 'photo/photo_blog']],
    want: { chosen: ['photo', 'photo/photo_overwrite'], replacing: ['photo/photo_overwrite'] } },
  { name: 'a note is no choice', tree: 'backup', steps: [['tick', 'surveillance/']],
    want: { chosen: [] }, said: [], changed: 0 },

  // The password field.
  { name: 'ticking the databases opens their field, and says so', tree: 'backup', steps: [['tick', 'mysql']],
    want: { chosen: ['mysql'], fields: { 'mysql/mysql_pwd': open() } }, said: [['field_enabled', 'mysql/mysql_pwd']] },
  { name: 'what is typed is held, and shown on request', tree: 'backup',
    steps: [['tick', 'mysql'], ['type', 'mysql/mysql_pwd', 'open 4 sesame'], ['reveal', 'mysql/mysql_pwd', true]],
    want: { fields: { 'mysql/mysql_pwd': open('open 4 sesame', true) } } },
  { name: 'unticking the databases empties the field, hides its typing and closes it', tree: 'backup',
    steps: [['tick', 'mysql'], ['type', 'mysql/mysql_pwd', 'secret'], ['reveal', 'mysql/mysql_pwd', true], ['tick', 'mysql']],
    want: { chosen: [], fields: { 'mysql/mysql_pwd': closed } }, said: [['field_disabled', 'mysql/mysql_pwd']] },
  { name: 'ticked again, the field opens empty', tree: 'backup',
    steps: [['tick', 'mysql'], ['type', 'mysql/mysql_pwd', 'secret'], ['tick', 'mysql'], ['tick', 'mysql']],
    want: { fields: { 'mysql/mysql_pwd': open() } } },
  { name: 'a closed field takes no typing and shows nothing', tree: 'backup',
    steps: [['type', 'mysql/mysql_pwd', 'secret'], ['reveal', 'mysql/mysql_pwd', true]],
    want: { fields: { 'mysql/mysql_pwd': closed } } },
  { name: 'the replace option ticks the databases and opens their field, said in that order', tree: 'restore',
    steps: [['tick', 'mysql/mysql_overwrite']],
    want: { chosen: ['mysql', 'mysql/mysql_overwrite'], fields: { 'mysql/mysql_pwd': open() }, replacing: ['mysql/mysql_overwrite'] },
    said: [['ticked_too', 'mysql'], ['field_enabled', 'mysql/mysql_pwd']] },
  { name: 'the databases unticked: the replace option and the field go together', tree: 'restore',
    steps: [['tick', 'mysql/mysql_overwrite'], ['type', 'mysql/mysql_pwd', 'x'], ['tick', 'mysql']],
    want: { chosen: [], fields: { 'mysql/mysql_pwd': closed }, replacing: [] },
    said: [['unticked_too', 'mysql/mysql_overwrite'], ['field_disabled', 'mysql/mysql_pwd']] },

  // Replace options, in row order.
  { name: 'what a restore replaces, in row order', tree: 'restore',
    steps: [['tick', 'mysql/mysql_overwrite'], ['tick', 'photo/photo_overwrite'], ['tick', 'photo/photo_blog']],
    want: { replacing: ['photo/photo_overwrite', 'mysql/mysql_overwrite'] } },

  // The filter, and ticking all it shows.
  { name: 'the filter finds the name shown, letter case aside', tree: 'backup', steps: [['filter', '  MARIA ']], want: { shown: ['mysql'] } },
  { name: 'the filter finds an id and a shared folder', tree: 'backup', steps: [['filter', 'web']], want: { shown: ['photo', 'wiki'] } },
  { name: 'a filter that finds nothing shows nothing', tree: 'backup', steps: [['filter', 'no such thing']], want: { shown: [] } },
  { name: 'an empty filter shows all', tree: 'backup', steps: [['filter', 'web'], ['filter', '']], want: { shown: BACKUP_APPS } },
  { name: 'tick all ticks the applications shown and no option', tree: 'restore', steps: [['filter', 'web'], ['tickAll']],
    want: { chosen: ['photo', 'wiki'], count: 2, fields: { 'mysql/mysql_pwd': closed }, replacing: [] }, count: 2 },
  { name: 'tick all with nothing filtered ticks all, and opens the field', tree: 'restore', steps: [['tickAll']],
    want: { chosen: RESTORE_APPS, count: 6, fields: { 'mysql/mysql_pwd': open() } }, count: 6 },
  { name: 'tick all keeps the options ticked before', tree: 'backup', steps: [['tick', 'photo/photo_blog'], ['tickAll']],
    want: { chosen: ['photo', 'photo/photo_blog', 'surveillance', 'mysql', 'notes', 'wiki'], count: 5 }, count: 4 },
  { name: 'untick all shown leaves the hidden ones ticked', tree: 'backup',
    steps: [['tickAll'], ['filter', 'notes'], ['untickAll']],
    want: { chosen: ['photo', 'surveillance', 'mysql', 'wiki'], count: 4 }, count: 1 },
  { name: 'untick all clears the options and closes the field', tree: 'restore',
    steps: [['tick', 'photo/photo_overwrite'], ['tick', 'mysql/mysql_overwrite'], ['untickAll']],
    want: { chosen: [], count: 0, fields: { 'mysql/mysql_pwd': closed }, replacing: [] }, count: 2 },

  // An application listed twice: each row has its own options and field.
  { name: 'the second of two rows of one application, alone', tree: 'twice', steps: [['tick', 'mysql#2/mysql_overwrite']],
    want: { chosen: ['mysql#2', 'mysql#2/mysql_overwrite'], count: 1, fields: { 'mysql#1/mysql_pwd': closed, 'mysql#2/mysql_pwd': open() },
      replacing: ['mysql#2/mysql_overwrite'] } },
  { name: 'the filter finds the second row by its shared folder', tree: 'twice', steps: [['filter', 'db2']], want: { shown: ['mysql#2'] } },
  { name: 'both rows replacing the databases: the second replaces again what the first restored', tree: 'twice',
    steps: [['tick', 'mysql#2/mysql_overwrite'], ['tick', 'mysql#1/mysql_overwrite']],
    want: { replacing: ['mysql#1/mysql_overwrite', 'mysql#2/mysql_overwrite'], again: [['mysql#1/mysql_overwrite', 'mysql#2/mysql_overwrite']] } },
  { name: 'one row replacing, the other only restoring: nothing replaced again', tree: 'twice',
    steps: [['tick', 'mysql#1/mysql_overwrite'], ['tick', 'mysql#2']], want: { again: [] } },
  { name: 'different things replaced: nothing replaced again', tree: 'restore',
    steps: [['tick', 'mysql/mysql_overwrite'], ['tick', 'photo/photo_overwrite']], want: { again: [] } },

  // Trees the module does not make.
  { name: 'an option ticks the application it names, not its own', tree: 'odd', steps: [['tick', 'a/a_and_b']],
    want: { chosen: ['a/a_and_b', 'b'], count: 1 }, said: [['ticked_too', 'b']] },
  { name: 'that application unticked clears the option', tree: 'odd', steps: [['tick', 'a/a_and_b'], ['tick', 'b']],
    want: { chosen: [] }, said: [['unticked_too', 'a/a_and_b']] },
  { name: 'an option that names itself or no list needs nothing', tree: 'odd', steps: [['tick', 'a/self'], ['tick', 'a/loose']],
    want: { chosen: ['a/self', 'a/loose'], count: 0, shown: ['a', 'b'] } },
  { name: 'a shared folder found whatever its letter case', tree: 'odd', steps: [['filter', 'b-share']], want: { shown: ['b'] } },
  { name: 'a tree that comes ticked follows the rules', tree: 'preticked', steps: [],
    want: { chosen: ['mysql', 'mysql/mysql_overwrite'], fields: { 'mysql/mysql_pwd': open() } } },
];

test('the tick rules, case by case', () => {
  for (const c of CASES) {
    const model = new TreeModel(TREES[c.tree], { name: rowNamer(t, 'restore') });
    let change = null;
    for (const step of c.steps) change = run(model, step);
    const state = stateOf(model);
    for (const [member, want] of Object.entries(c.want)) {
      const got = member === 'fields' ? Object.fromEntries(Object.keys(want).map((key) => [key, state.fields[key]])) : state[member];
      assert.deepEqual(got, want, `${c.name}: ${member}`);
    }
    if (c.said) assert.deepEqual(change.said.map(({ what, entry }) => [what, pathOf(model, entry)]), c.said, `${c.name}: what is said`);
    if (c.changed !== undefined) assert.equal(change.changed, c.changed, `${c.name}: how many rows changed`);
    if (c.count !== undefined) assert.equal(change.count, c.count, `${c.name}: how many applications tick all changed`);
  }
});

test('every row a change touches is named, so that the page draws it again', () => {
  const model = new TreeModel(TREES.restore, { name: rowNamer(t, 'restore') });
  const change = model.toggle(find(model, 'mysql/mysql_overwrite'));
  assert.deepEqual([...change.touched].map((entry) => pathOf(model, entry)).sort(),
    ['mysql', 'mysql/mysql_overwrite', 'mysql/mysql_pwd'], 'the option, its application and the field it opens');
  const untick = model.toggle(find(model, 'mysql'));
  assert.deepEqual([...untick.touched].map((entry) => pathOf(model, entry)).sort(),
    ['mysql', 'mysql/mysql_overwrite', 'mysql/mysql_pwd']);
});

test('rows are named as the page shows them', () => {
  const model = new TreeModel(TREES.restore, { name: rowNamer(t, 'restore') });
  assert.deepEqual(model.apps.map((app) => app.label),
    [t('backup:vistrel'), t('backup:gardeon'), t('backup:maria_db'), t('app:notes'), t('app:wiki'), t('app:calendar')]);
  assert.equal(find(model, 'mysql/mysql_pwd').label, t('common:password'));
  assert.deepEqual(find(model, 'notes').shares, ['notes']);
  const bare = new TreeModel(listAnswer('restore', [{ name: 'notes' }]), { name: rowNamer(t, 'restore') });
  assert.equal(bare.apps[0].shares, null, 'an entry without shared folders: not given, which is not none');
});

test('the rows the keyboard moves over: the open rows of the applications shown, either way', () => {
  const model = new TreeModel(TREES.restore, { name: rowNamer(t, 'restore') });
  const walk = (first, step) => {
    const rows = [];
    for (let at = first; at; at = step(at)) rows.push(pathOf(model, at));
    return rows;
  };
  const cases = [
    { name: 'all open, none filtered', want: ['photo', 'photo/photo_blog', 'photo/photo_overwrite', 'photo/', 'surveillance', 'surveillance/',
      'mysql', 'mysql/mysql_pwd', 'mysql/mysql_overwrite', 'notes', 'wiki', 'calendar'] },
    { name: 'the photo library and the databases closed', closed: ['photo', 'mysql'],
      want: ['photo', 'surveillance', 'surveillance/', 'mysql', 'notes', 'wiki', 'calendar'] },
    { name: 'filtered, with a run hidden between those shown', filter: 'l', closed: ['photo'],
      want: ['photo', 'surveillance', 'surveillance/', 'mysql', 'mysql/mysql_pwd', 'mysql/mysql_overwrite', 'calendar'] },
    { name: 'filtered to the last alone', filter: 'calendar', want: ['calendar'] },
    { name: 'nothing shown', filter: 'no such thing', want: [] },
  ];
  for (const c of cases) {
    for (const app of model.apps) model.setExpanded(app, !(c.closed ?? []).includes(app.id));
    model.filter(c.filter ?? '');
    assert.deepEqual(walk(model.firstVisible(), (at) => model.nextVisible(at)), c.want, `${c.name}: down from the first`);
    assert.deepEqual(walk(model.lastVisible(), (at) => model.previousVisible(at)), [...c.want].reverse(), `${c.name}: up from the last`);
    for (const entry of model.entries) {
      const seen = model.nearestVisible(entry);
      if (c.want.length) assert.ok(c.want.includes(pathOf(model, seen)), `${c.name}: ${pathOf(model, entry)} has a row in view near it`);
    }
  }
});
