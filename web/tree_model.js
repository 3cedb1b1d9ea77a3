// The rules of a screen's tree, without a page: which rows are choices, input fields and notes,
// and what a tick does to the rest. An option needs its application ("depend" / "nodes"), so
// ticking the option ticks the application along, and unticking the application clears its
// options; a field belongs to the choice above it, which enables it, and it is emptied and its
// typing hidden when that choice is unticked. Also the filter that shows some applications,
// ticking all those it shows, the count, the options that replace what is here, and which rows
// can be seen (open and shown) for the keyboard to move over. Each action costs what it touches,
// or one pass over the applications, so that a list of ten thousand stays quick.
// tree.js draws a model and hands it the person's actions; tree_model.test.mjs checks the rules.

// The text key of an option that replaces what is here with what the backup holds.
export const REPLACE_KEY = 'confbackup:bkp_overwrite';

// What one action changed: the entries to draw again, and the changes that followed from it
// ({ what, entry }, what: 'ticked_too', 'unticked_too', 'field_enabled' or 'field_disabled'),
// in the order in which they are said.
function newChange() {
  return { touched: new Set(), said: [], changed: 0 };
}

// The top-level nodes of a list answer that are nodes at all, as the model takes them.
export function topNodes(nodes) {
  return Array.isArray(nodes) ? nodes.filter((node) => node && typeof node === 'object') : [];
}

// An application's shared folders as names, or null where the list gave none (the restore side,
// for an entry without any).
export function sharesOf(node) {
  return node.depend && Array.isArray(node.depend.shares) ? node.depend.shares.map(String) : null;
}

function kindOf(node, isApp) {
  if (node.type === 'warn') return 'note';
  if (node.input && typeof node.input === 'object') return 'field';
  return isApp || typeof node.checked === 'boolean' ? 'choice' : 'plain';
}

export class TreeModel {
  // nodes: a list answer; name(node, isApp, index): the name a row is shown by (index: the
  // place of the row's application among the top-level nodes, which its entry keeps).
  constructor(nodes, { name = (node) => String(node.id ?? '') } = {}) {
    this.name = name;
    this.entries = [];
    topNodes(nodes).forEach((node, index) => this.add(node, null, index));
    this.apps = this.entries.filter((entry) => entry.isApp);
    this.appsById = new Map();
    for (const app of this.apps) {
      if (!this.appsById.has(app.node.id)) this.appsById.set(app.node.id, []);
      this.appsById.get(app.node.id).push(app);
    }
    // Each option is listed with every entry it depends on, in row order.
    for (const entry of this.entries) {
      entry.targets = this.targetsOf(entry);
      if (entry.kind === 'choice') for (const target of entry.targets) target.options.push(entry);
    }
    // A tree that comes with ticks follows the rules from the start: an option ticked ticks its
    // application, and a field is open only under a ticked choice.
    for (const entry of this.entries) if (entry.chosen) this.apply(entry, true, newChange());
    for (const entry of this.entries) if (entry.kind === 'field') entry.enabled = this.ownerChosen(entry);
  }

  add(node, parent, index) {
    const isApp = parent === null;
    const entry = {
      node, parent, isApp, kind: kindOf(node, isApp), children: [], options: [], id: String(node.id ?? ''),
      chosen: false, expanded: true, label: this.name(node, isApp, index), order: this.entries.length,
    };
    if (entry.kind === 'choice') entry.chosen = node.checked === true;
    if (entry.kind === 'field') Object.assign(entry, { value: '', revealed: false, enabled: true });
    if (isApp) {
      entry.index = index;
      entry.shares = sharesOf(node);
      entry.shown = true;
    }
    this.entries.push(entry);
    if (parent) parent.children.push(entry);
    const children = Array.isArray(node.children) ? node.children.filter((c) => c && typeof c === 'object') : [];
    for (const child of children) this.add(child, entry, index);
    return entry;
  }

  // The entries an option depends on: for each id in "depend" / "nodes" the nearest enclosing
  // entry of that id, or else every application of that id. Only choices count, and never the
  // option itself.
  targetsOf(entry) {
    const ids = entry.node.depend && Array.isArray(entry.node.depend.nodes) ? entry.node.depend.nodes : [];
    const targets = [];
    for (const id of ids) {
      let up = entry.parent;
      while (up && up.node.id !== id) up = up.parent;
      if (up) targets.push(up);
      else targets.push(...(this.appsById.get(id) ?? []));
    }
    return [...new Set(targets)].filter((target) => target.kind === 'choice' && target !== entry);
  }

  ownerChosen(field) {
    return !(field.parent && field.parent.kind === 'choice') || field.parent.chosen;
  }

  // Ticks or unticks one choice, with what follows from it.
  toggle(entry) {
    return this.setChosen(entry, !entry.chosen);
  }

  setChosen(entry, chosen) {
    const change = newChange();
    if (entry.kind === 'choice' && entry.chosen !== chosen) this.apply(entry, chosen, change);
    return change;
  }

  apply(entry, chosen, change) {
    entry.chosen = chosen;
    change.changed += 1;
    change.touched.add(entry);
    if (chosen) {
      for (const target of entry.targets) {
        if (!target.chosen) {
          this.apply(target, true, change);
          change.said.unshift({ what: 'ticked_too', entry: target });
        }
      }
    } else {
      for (const option of entry.options) {
        if (option.chosen) {
          this.apply(option, false, change);
          change.said.push({ what: 'unticked_too', entry: option });
        }
      }
    }
    for (const field of entry.children.filter((child) => child.kind === 'field')) {
      const enabled = this.ownerChosen(field);
      if (field.enabled === enabled) continue;
      field.enabled = enabled;
      if (!enabled) {
        field.value = '';
        field.revealed = false;
      }
      change.touched.add(field);
      change.said.push({ what: enabled ? 'field_enabled' : 'field_disabled', entry: field });
    }
  }

  // Ticks or unticks every application the filter shows; their options stay as they are, or
  // are cleared with their application. change.count: how many applications changed.
  setAllChosen(chosen) {
    const change = newChange();
    let count = 0;
    for (const app of this.shownApps()) {
      if (app.kind === 'choice' && app.chosen !== chosen) {
        this.apply(app, chosen, change);
        count += 1;
      }
    }
    change.count = count;
    return change;
  }

  // What was typed in a field; a disabled field holds nothing. Returns whether it changed.
  setValue(field, value) {
    const next = field.enabled ? String(value) : '';
    if (field.value === next) return false;
    field.value = next;
    return true;
  }

  // Whether the field shows what was typed; only an enabled one can.
  setRevealed(field, shown) {
    field.revealed = field.enabled && shown;
  }

  // Shows the applications whose name, id or one of whose shared folders contains the query,
  // letter case aside; returns how many are shown.
  filter(query) {
    const words = String(query).trim().toLocaleLowerCase();
    for (const app of this.apps) {
      const haystack = [app.label, app.id, ...(app.shares ?? [])].map((text) => text.toLocaleLowerCase());
      app.shown = words === '' || haystack.some((text) => text.includes(words));
    }
    return this.shownApps().length;
  }

  shownApps() {
    return this.apps.filter((app) => app.shown);
  }

  // The applications that go into the backup or restore, in row order.
  chosenApps() {
    return this.apps.filter((app) => app.chosen);
  }

  chosenCount() {
    return this.chosenApps().length;
  }

  chosenOptions(app) {
    return app.options.filter((option) => option.chosen);
  }

  // The field of the node with this id below one application.
  fieldOf(app, nodeId) {
    for (let at = app.order + 1; at < this.entries.length && !this.entries[at].isApp; at += 1) {
      const entry = this.entries[at];
      if (entry.kind === 'field' && entry.node.id === nodeId) return entry;
    }
    return null;
  }

  // The ticked options that replace what is here, with their applications, in row order.
  replacing() {
    return this.chosenApps().flatMap((app) => this.chosenOptions(app)
      .filter((option) => option.node.text === REPLACE_KEY).map((option) => ({ app, option })));
  }

  // The same option ticked under two rows of one application (a backup description that lists it
  // more than once): the later row replaces again what the earlier one restored. Each pair
  // { earlier, later } of { app, option }, a row with the one ticked before it, in row order.
  replacedAgain() {
    const before = new Map();
    const pairs = [];
    for (const one of this.replacing()) {
      const key = JSON.stringify([one.app.id, one.option.id]);
      if (before.has(key)) pairs.push({ earlier: before.get(key), later: one });
      before.set(key, one);
    }
    return pairs;
  }

  // Whether a row has rows of its own that it shows or hides.
  hasChildren(entry) {
    return entry.children.length > 0;
  }

  setExpanded(entry, open) {
    if (this.hasChildren(entry)) entry.expanded = open;
  }

  // Whether a row can be seen: its application shown by the filter, and every row above it open.
  isVisible(entry) {
    if (!this.appOf(entry).shown) return false;
    for (let up = entry.parent; up; up = up.parent) if (!up.expanded) return false;
    return true;
  }

  // The rows the keyboard moves to from a row: the next and the previous one that can be seen,
  // the first and the last; null where there is none.
  nextVisible(entry) {
    return this.findVisible(entry.order + 1, 1);
  }

  previousVisible(entry) {
    return this.findVisible(entry.order - 1, -1);
  }

  firstVisible() {
    return this.findVisible(0, 1);
  }

  lastVisible() {
    return this.findVisible(this.entries.length - 1, -1);
  }

  // From the row at `at` on, in the direction `step`, the first that can be seen; an application
  // that the filter hides is passed over whole.
  findVisible(at, step) {
    while (at >= 0 && at < this.entries.length) {
      const entry = this.entries[at];
      const app = this.appOf(entry);
      if (!app.shown) {
        at = step > 0 ? this.endOf(app) : app.order - 1;
        continue;
      }
      if (this.isVisible(entry)) return entry;
      at += step;
    }
    return null;
  }

  // The place just after an application's last row.
  endOf(app) {
    let at = app.order + 1;
    while (at < this.entries.length && !this.entries[at].isApp) at += 1;
    return at;
  }

  // The nearest row, from this one up, that can be seen; else the first that can.
  nearestVisible(entry) {
    let up = entry;
    while (up && !this.isVisible(up)) up = up.parent;
    return up ?? this.firstVisible();
  }

  appOf(entry) {
    let up = entry;
    while (up.parent) up = up.parent;
    return up;
  }
}
