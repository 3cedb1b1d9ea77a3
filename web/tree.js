// Renders a list answer (an array of nodes) as a tree: one tree item per node, children in a
// group under their parent, expand and collapse, notes, the shared folders of each application,
// input fields that belong to their application, and a line per application for the result of
// its check. An application and each of its options are boxes of their own: an option needs its
// application ("depend" / "nodes"), so ticking the option ticks the application along and
// unticking the application clears the option, and both are announced.
// Keyboard: Up/Down move, Right/Left open, close and move between parent and child, Home/End,
// Space or Enter ticks; Up/Down also leave an input field, and Tab reaches an enabled field.

let serial = 0;
const INPUT_TYPES = new Set(['password', 'text']);

function element(tag, attributes = {}, ...children) {
  const el = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) el.setAttribute(name, value);
  el.append(...children);
  return el;
}

// The name an application is shown by: its label where the tree gives one, else the text for
// "app:ID", else the id itself.
export function appName(t, id, node) {
  if (node && typeof node.text === 'string') return t(node.text, node.text_param);
  const key = `app:${id}`;
  const name = t(key);
  return name === key ? String(id) : name;
}

function eyeIcon() {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('width', '20');
  svg.setAttribute('height', '20');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  const path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  path.setAttribute('d', 'M12 5C6.5 5 2.7 9.4 1.5 12c1.2 2.6 5 7 10.5 7s9.3-4.4 10.5-7C21.3 9.4 17.5 5 12 5zm0 11.5a4.5 4.5 0 1 1 0-9 4.5 4.5 0 0 1 0 9zm0-2.5a2 2 0 1 0 0-4 2 2 0 0 0 0 4z');
  path.setAttribute('fill', 'currentColor');
  svg.append(path);
  return svg;
}

function labelOf(node, t, isApp) {
  if (isApp) return appName(t, String(node.id ?? ''), node);
  return typeof node.text === 'string' ? t(node.text, node.text_param) : String(node.id ?? '');
}

export class Tree {
  // label: the tree's accessible name; announce(text): says a change that the user did not
  // make directly (an application ticked by its option, a field enabled); changed(): called
  // after every change of a tick or of a field's value; describe(node): a description of the
  // page's own for a row, or ''.
  constructor(nodes, { screen, t, iconUrl, label, announce = () => {}, changed = () => {}, describe = () => '' }) {
    this.t = t;
    this.screen = screen;
    this.iconUrl = iconUrl;
    this.announce = announce;
    this.changed = changed;
    this.describe = describe;
    this.entries = [];
    this.element = element('ul', { role: 'tree', class: 'tree', 'aria-label': label });
    for (const node of Array.isArray(nodes) ? nodes : []) {
      if (node && typeof node === 'object') this.element.append(this.renderNode(node, null, 1));
    }
    this.apps = this.entries.filter((entry) => entry.isApp);
    for (const entry of this.entries) entry.targets = this.targetsOf(entry);
    for (const entry of this.entries) entry.options = this.entries.filter((other) => other.kind === 'choice' && other.targets.includes(entry));
    for (const entry of this.entries) this.refresh(entry);
    this.current = this.entries[0] ?? null;
    this.updateTabStops();
    this.element.addEventListener('keydown', (event) => this.onKey(event));
    this.element.addEventListener('focusin', (event) => {
      const entry = this.entryOf(event.target);
      if (entry && entry !== this.current) {
        this.current = entry;
        this.updateTabStops();
      }
    });
  }

  // Each node is a list item (role none) holding its tree item (the row), the row's
  // descriptions, and the group of its children, which the tree item owns.
  renderNode(node, parent, level) {
    const domId = `${this.screen}-n${++serial}`;
    const isApp = parent === null;
    const kind = node.type === 'warn' ? 'note'
      : node.input && typeof node.input === 'object' ? 'field'
        : isApp || typeof node.checked === 'boolean' ? 'choice' : 'plain';
    const entry = { node, parent, kind, isApp, children: [], chosen: node.checked === true, domId };
    this.entries.push(entry);
    if (parent) parent.children.push(entry);

    const label = labelOf(node, this.t, isApp);
    entry.label = label;
    const wrap = element('li', { role: 'none', 'data-node-id': String(node.id ?? ''), class: isApp ? `app ${kind}` : kind });
    const item = element('div', { role: 'treeitem', id: domId, 'aria-level': String(level), class: 'row', tabindex: '-1' });
    entry.wrap = wrap;
    entry.item = item;
    const twisty = element('span', { class: 'twisty', 'aria-hidden': 'true' });
    item.append(twisty);
    const details = element('div', { class: 'details' });
    const described = [];

    if (kind === 'note') {
      item.append(element('span', { class: 'label' }, element('strong', {}, this.t('preview:note_prefix')), ' ', label));
    } else if (kind === 'field') {
      this.renderField(entry, node, label, details);
    } else {
      if (kind === 'choice') {
        item.append(element('span', { class: 'box', 'aria-hidden': 'true' }));
        // The box, the icon and the name tick; the rest of the row only takes the focus, so
        // that a click that misses the arrow does not change the choice.
        item.addEventListener('click', (event) => {
          if (event.target.closest('.box, .icon, .label')) this.toggle(entry);
          this.focus(entry);
        });
      }
      if (isApp) {
        item.append(element('img', { class: 'icon', src: this.iconUrl(String(node.id ?? '')), alt: '', width: '32', height: '32' }));
      }
      item.append(element('span', { class: 'label' }, label));
    }
    const describeLine = (className, text) => {
      const id = `${domId}-${className}`;
      details.append(element('span', { class: className, id }, text));
      described.push(id);
    };
    if (typeof node.qtip === 'string') {
      const qtip = this.t(node.qtip, node.qtip_param);
      if (qtip && qtip !== label) describeLine('qtip', qtip);
    }
    const own = this.describe(node);
    if (own) describeLine('about', own);
    if (isApp) {
      const shares = node.depend && Array.isArray(node.depend.shares) ? node.depend.shares.map(String) : null;
      entry.shares = shares ?? [];
      const text = shares === null ? this.t('preview:shares_unknown')
        : this.t(shares.length ? 'preview:shares' : 'preview:shares_none', shares);
      describeLine('shares', text);
      entry.result = element('span', { class: 'row-result', id: `${domId}-result`, hidden: '' });
      details.append(entry.result);
      described.push(entry.result.id);
    }
    if (entry.error) described.push(entry.error.id);
    if (described.length) (entry.input ?? item).setAttribute('aria-describedby', described.join(' '));
    wrap.append(item);
    if (details.childElementCount) wrap.append(details);

    const children = Array.isArray(node.children) ? node.children.filter((c) => c && typeof c === 'object') : [];
    if (children.length) {
      entry.group = element('ul', { role: 'group', id: `${domId}-group` });
      for (const child of children) entry.group.append(this.renderNode(child, entry, level + 1));
      wrap.append(entry.group);
      item.setAttribute('aria-owns', entry.group.id);
      item.setAttribute('aria-expanded', 'true');
      twisty.addEventListener('click', (event) => {
        event.stopPropagation();
        this.setExpanded(entry, item.getAttribute('aria-expanded') !== 'true');
        this.focus(entry);
      });
    }
    return wrap;
  }

  // An input field with its label, its error line and, for a password, a control that shows
  // what was typed.
  renderField(entry, node, label, details) {
    const { domId, item } = entry;
    const type = INPUT_TYPES.has(node.input.inputType) ? node.input.inputType : 'text';
    entry.input = element('input', { type, id: `${domId}-input`, name: String(node.id ?? ''), tabindex: '-1' });
    entry.input.addEventListener('input', () => {
      this.clearInvalid(entry);
      this.changed();
    });
    item.setAttribute('aria-labelledby', `${domId}-label`);
    item.append(element('label', { for: entry.input.id, id: `${domId}-label`, class: 'label' }, label), entry.input);
    if (type === 'password') {
      entry.input.setAttribute('autocomplete', 'off');
      // An eye, named for screen readers and shown on hover: a text inside the row would join
      // the row's name, which is its label alone.
      const name = this.t('preview:show_password');
      entry.reveal = element('button', { type: 'button', class: 'reveal secondary', 'aria-pressed': 'false', 'aria-controls': entry.input.id,
        'aria-label': name, title: name }, eyeIcon());
      entry.reveal.addEventListener('click', () => this.setRevealed(entry, entry.input.type === 'password'));
      item.append(entry.reveal);
    }
    entry.error = element('span', { class: 'field-error', id: `${domId}-error`, hidden: '' });
    details.append(entry.error);
  }

  setRevealed(field, shown) {
    if (!field.reveal) return;
    field.input.type = shown ? 'text' : 'password';
    field.reveal.setAttribute('aria-pressed', String(shown));
  }

  // The entries an option depends on: for each id in "depend" / "nodes" the nearest enclosing
  // entry of that id, or else every application of that id.
  targetsOf(entry) {
    const ids = entry.node.depend && Array.isArray(entry.node.depend.nodes) ? entry.node.depend.nodes : [];
    const targets = [];
    for (const id of ids) {
      let up = entry.parent;
      while (up && up.node.id !== id) up = up.parent;
      if (up) targets.push(up);
      else targets.push(...this.apps.filter((e) => e.node.id === id));
    }
    return targets.filter((target) => target.kind === 'choice' && target !== entry);
  }

  // Ticks or unticks one entry, and with it what depends on it: an option ticks its
  // application; an application unticked clears its options and its fields.
  toggle(entry) {
    if (entry.kind !== 'choice') return;
    const said = [];
    this.setChosen(entry, !entry.chosen, said);
    if (said.length) this.announce(said.join(' '));
    this.changed();
  }

  // said collects the changes that follow from this one, for announcing.
  setChosen(entry, chosen, said) {
    entry.chosen = chosen;
    if (chosen) {
      for (const target of entry.targets) {
        if (!target.chosen) {
          this.setChosen(target, true, said);
          said.unshift(this.t('preview:ticked_too', [target.label]));
        }
      }
    } else {
      for (const option of entry.options) {
        if (option.chosen) {
          this.setChosen(option, false, said);
          said.push(this.t('preview:unticked_too', [option.label]));
        }
      }
    }
    for (const field of entry.children.filter((child) => child.kind === 'field')) {
      if (field.input.disabled === chosen) said.push(this.t(chosen ? 'preview:field_enabled' : 'preview:field_disabled', [field.label]));
    }
    this.refreshAround(entry);
  }

  refreshAround(entry) {
    for (const one of new Set([entry, ...entry.targets, ...entry.children, ...entry.options])) this.refresh(one);
  }

  refresh(entry) {
    if (entry.kind === 'choice') entry.item.setAttribute('aria-checked', String(entry.chosen));
    if (entry.kind === 'field') {
      const owner = entry.parent && entry.parent.kind === 'choice' ? entry.parent : null;
      const enabled = owner === null || owner.chosen;
      if (entry.input.disabled === enabled) {
        entry.input.disabled = !enabled;
        if (entry.reveal) entry.reveal.disabled = !enabled;
        if (!enabled) {
          entry.input.value = '';
          this.setRevealed(entry, false);
          this.clearInvalid(entry);
        }
      }
      entry.item.setAttribute('aria-disabled', String(!enabled));
      this.updateFieldStops(entry);
      this.updateTabStops();
    }
  }

  // Ticks or unticks every application the filter shows (their options stay as they are, or
  // are cleared with their application); returns how many changed.
  setAllChosen(chosen) {
    const said = [];
    let changed = 0;
    for (const app of this.shownApps()) {
      if (app.kind === 'choice' && app.chosen !== chosen) {
        this.setChosen(app, chosen, said);
        changed += 1;
      }
    }
    if (changed) this.changed();
    return changed;
  }

  setAllExpanded(open) {
    for (const entry of this.entries) this.setExpanded(entry, open);
    this.keepCurrentVisible();
  }

  // Shows the applications whose name, id or one of whose shared folders contains the query,
  // letter case aside; returns how many are shown.
  filter(query) {
    const words = query.trim().toLocaleLowerCase();
    for (const app of this.apps) {
      const haystack = [app.label, String(app.node.id ?? ''), ...app.shares].map((text) => text.toLocaleLowerCase());
      app.wrap.hidden = words !== '' && !haystack.some((text) => text.includes(words));
    }
    this.keepCurrentVisible();
    return this.shownApps().length;
  }

  shownApps() {
    return this.apps.filter((app) => !app.wrap.hidden);
  }

  chosenCount() {
    return this.apps.filter((app) => app.chosen).length;
  }

  keepCurrentVisible() {
    const rows = this.visible();
    if (this.current && !rows.includes(this.current)) {
      let up = this.current;
      while (up && !rows.includes(up)) up = up.parent;
      this.current = up ?? rows[0] ?? this.entries[0] ?? null;
      this.updateTabStops();
    }
  }

  // Navigation: the rows that can be seen, in order.
  visible() {
    return this.entries.filter((entry) => {
      if (this.appOf(entry).wrap.hidden) return false;
      for (let up = entry.parent; up; up = up.parent) if (up.item.getAttribute('aria-expanded') === 'false') return false;
      return true;
    });
  }

  // The element that takes the focus for an entry: the field's input where it can be typed in,
  // else the tree item.
  focusTarget(entry) {
    return entry.kind === 'field' && !entry.input.disabled ? entry.input : entry.item;
  }

  // One tree item is the tree's stop in the tab order (the current row, or the application of
  // the field being typed in); an enabled field is a stop of its own, so Tab reaches it. Only
  // the rows whose stop changes are touched, so that a tick costs the same in a long list.
  updateTabStops() {
    if (!this.current) return;
    const owner = this.current.kind === 'field' && this.current.parent ? this.current.parent : this.current;
    const stop = this.focusTarget(owner) === owner.item ? owner.item : null;
    if (this.stop && this.stop !== stop) this.stop.setAttribute('tabindex', '-1');
    if (stop) stop.setAttribute('tabindex', '0');
    this.stop = stop;
  }

  // An enabled field and its control are stops in the tab order; a disabled one is not.
  updateFieldStops(field) {
    const open = !field.input.disabled;
    field.input.setAttribute('tabindex', open ? '0' : '-1');
    if (field.reveal) field.reveal.setAttribute('tabindex', open ? '0' : '-1');
  }

  focus(entry) {
    this.current = entry;
    this.updateTabStops();
    this.focusTarget(entry).focus();
  }

  // The tree's stop in the tab order, for a screen that hands the focus to the tree.
  focusCurrent() {
    this.keepCurrentVisible();
    if (this.current) this.focus(this.current);
  }

  entryOf(target) {
    const wrap = target.closest('li');
    return this.entries.find((entry) => entry.wrap === wrap) ?? null;
  }

  setExpanded(entry, open) {
    if (!entry.group) return;
    entry.item.setAttribute('aria-expanded', String(open));
    entry.group.hidden = !open;
  }

  onKey(event) {
    const entry = this.entryOf(event.target);
    if (!entry || event.altKey || event.ctrlKey || event.metaKey) return;
    if (entry.reveal && event.target === entry.reveal) return;
    const inField = event.target === entry.input;
    if (inField && event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    const rows = this.visible();
    const at = rows.indexOf(entry);
    const move = (to) => { if (to) this.focus(to); };
    switch (event.key) {
      case 'ArrowDown': move(rows[at + 1]); break;
      case 'ArrowUp': move(rows[at - 1]); break;
      case 'Home': move(rows[0]); break;
      case 'End': move(rows.at(-1)); break;
      case 'ArrowRight':
        if (entry.group && entry.item.getAttribute('aria-expanded') === 'false') this.setExpanded(entry, true);
        else if (entry.group) move(entry.children[0]);
        break;
      case 'ArrowLeft':
        if (entry.group && entry.item.getAttribute('aria-expanded') === 'true') this.setExpanded(entry, false);
        else move(entry.parent);
        break;
      case ' ':
      case 'Enter':
        if (entry.kind !== 'choice') return;
        this.toggle(entry);
        break;
      default:
        return;
    }
    event.preventDefault();
  }

  // The applications that go into the backup or restore: those ticked, each with its entry.
  chosenApps() {
    return this.apps.filter((e) => e.chosen);
  }

  // The field of the node with this id below one application's entry.
  fieldOf(app, nodeId) {
    return this.entries.find((e) => e.kind === 'field' && e.node.id === nodeId && this.appOf(e) === app) ?? null;
  }

  // The options of one application that are ticked.
  chosenOptions(app) {
    return app.options.filter((option) => option.chosen);
  }

  // Shows a message at the field, marks it invalid and gives it the focus, opening the rows
  // that hide it (a filter that hides its application is the screen's to clear).
  markInvalid(field, message) {
    for (let up = field.parent; up; up = up.parent) this.setExpanded(up, true);
    field.input.setAttribute('aria-invalid', 'true');
    field.error.textContent = message;
    field.error.hidden = false;
    field.wrap.classList.add('invalid');
    this.current = field;
    this.updateTabStops();
    field.input.focus({ preventScroll: true });
    field.input.scrollIntoView({ block: 'center' });
  }

  clearInvalid(field) {
    field.input.removeAttribute('aria-invalid');
    field.error.textContent = '';
    field.error.hidden = true;
    field.wrap.classList.remove('invalid');
  }

  // The result of an application's check at its row: { ok, text, next }, or null to clear it.
  setResult(app, line) {
    app.result.replaceChildren();
    app.result.hidden = line === null;
    app.result.className = line === null ? 'row-result' : `row-result ${line.ok ? 'passed' : 'failed'}`;
    if (line === null) return;
    const word = element('strong', {}, this.t(line.ok ? 'preview:passed' : 'preview:failed'));
    app.result.append(word, ' ', line.text);
    if (line.next) app.result.append(' ', line.next);
  }

  // The row that has the focus keeps its application's result, and itself, in view: a result
  // that appears above a field moves the field down.
  keepResultInView() {
    const focused = document.activeElement;
    const entry = focused && this.element.contains(focused) ? this.entryOf(focused) : null;
    if (!entry) return;
    const app = this.appOf(entry);
    if (!app.result.hidden) {
      const box = app.result.getBoundingClientRect();
      if (box.top < 0 || box.bottom > window.innerHeight) app.result.scrollIntoView({ block: 'center' });
    }
    focused.scrollIntoView({ block: 'nearest' });
  }

  clearResults() {
    for (const app of this.apps) if (!app.result.hidden) this.setResult(app, null);
  }

  appOf(entry) {
    let up = entry;
    while (up.parent) up = up.parent;
    return up;
  }
}
