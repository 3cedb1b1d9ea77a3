// Renders a list answer (an array of nodes) as a tree: one tree item per node, children in a
// group under their parent, expand and collapse, check states that follow the "depend" /
// "nodes" links (an application is partly ticked while some of its options are not), notes,
// the shared folders of each application, and input fields that belong to their application.
// Keyboard: Up/Down move, Right/Left open, close and move between parent and child, Home/End,
// Space or Enter ticks; Up/Down also leave an input field.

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

function labelOf(node, t, isApp) {
  if (isApp) return appName(t, String(node.id ?? ''), node);
  return typeof node.text === 'string' ? t(node.text, node.text_param) : String(node.id ?? '');
}

export class Tree {
  // label: the tree's accessible name; announce(text): says a change that the user did not
  // make directly (an application ticked by its option, a field enabled).
  constructor(nodes, { screen, t, iconUrl, label, announce = () => {} }) {
    this.t = t;
    this.screen = screen;
    this.iconUrl = iconUrl;
    this.announce = announce;
    this.entries = [];
    this.element = element('ul', { role: 'tree', class: 'tree', 'aria-label': label });
    for (const node of Array.isArray(nodes) ? nodes : []) {
      if (node && typeof node === 'object') this.element.append(this.renderNode(node, null, 1));
    }
    for (const entry of this.entries) entry.targets = this.targetsOf(entry);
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
      const type = INPUT_TYPES.has(node.input.inputType) ? node.input.inputType : 'text';
      entry.input = element('input', { type, id: `${domId}-input`, name: String(node.id ?? ''), tabindex: '-1' });
      if (type === 'password') entry.input.setAttribute('autocomplete', 'off');
      entry.input.addEventListener('input', () => this.clearInvalid(entry));
      item.setAttribute('aria-labelledby', `${domId}-label`);
      item.append(element('label', { for: entry.input.id, id: `${domId}-label`, class: 'label' }, label), entry.input);
      entry.error = element('span', { class: 'field-error', id: `${domId}-error`, hidden: '' });
      details.append(entry.error);
    } else {
      if (kind === 'choice') {
        item.append(element('span', { class: 'box', 'aria-hidden': 'true' }));
        item.addEventListener('click', (event) => {
          if (event.target === twisty) return;
          this.toggle(entry);
          this.focus(entry);
        });
      }
      if (isApp) {
        item.append(element('img', { class: 'icon', src: this.iconUrl(String(node.id ?? '')), alt: '', width: '32', height: '32' }));
      }
      item.append(element('span', { class: 'label' }, label));
    }
    if (typeof node.qtip === 'string') {
      const qtip = this.t(node.qtip, node.qtip_param);
      if (qtip && qtip !== label) {
        details.append(element('span', { class: 'qtip', id: `${domId}-desc` }, qtip));
        described.push(`${domId}-desc`);
      }
    }
    if (isApp) {
      const shares = node.depend && Array.isArray(node.depend.shares) ? node.depend.shares.map(String) : null;
      const text = shares === null ? this.t('preview:shares_unknown')
        : this.t(shares.length ? 'preview:shares' : 'preview:shares_none', shares);
      details.append(element('span', { class: 'shares', id: `${domId}-shares` }, text));
      described.push(`${domId}-shares`);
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
      twisty.addEventListener('click', () => {
        this.setExpanded(entry, item.getAttribute('aria-expanded') !== 'true');
        this.focus(entry);
      });
    }
    return wrap;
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
      else targets.push(...this.entries.filter((e) => e.isApp && e.node.id === id));
    }
    return targets.filter((target) => target.kind === 'choice' && target !== entry);
  }

  optionsOf(entry) {
    return this.entries.filter((other) => other.kind === 'choice' && other.targets.includes(entry));
  }

  // Ticks or unticks one entry, and with it what depends on it: an option ticks its
  // application; an application unticked clears its options and its fields.
  toggle(entry) {
    if (entry.kind !== 'choice') return;
    const said = [];
    this.setChosen(entry, !entry.chosen, said);
    if (said.length) this.announce(said.join(' '));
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
      for (const option of this.optionsOf(entry)) {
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
    const touched = new Set([entry, ...entry.targets, ...entry.children]);
    for (const option of this.optionsOf(entry)) touched.add(option);
    for (const one of touched) this.refresh(one);
  }

  // The check state shown: an application with options is partly ticked ("mixed") while it is
  // chosen and some of its options are not.
  checkState(entry) {
    if (!entry.chosen) return 'false';
    const options = this.optionsOf(entry);
    return options.every((option) => option.chosen) ? 'true' : 'mixed';
  }

  refresh(entry) {
    if (entry.kind === 'choice') entry.item.setAttribute('aria-checked', this.checkState(entry));
    if (entry.kind === 'field') {
      const owner = entry.parent && entry.parent.kind === 'choice' ? entry.parent : null;
      const enabled = owner === null || owner.chosen;
      if (entry.input.disabled === enabled) {
        entry.input.disabled = !enabled;
        if (!enabled) {
          entry.input.value = '';
          this.clearInvalid(entry);
        }
      }
      entry.item.setAttribute('aria-disabled', String(!enabled));
      this.updateTabStops();
    }
  }

  // Navigation: the rows that can be seen, in order.
  visible() {
    return this.entries.filter((entry) => {
      for (let up = entry.parent; up; up = up.parent) if (up.item.getAttribute('aria-expanded') === 'false') return false;
      return true;
    });
  }

  // The element that takes the focus for an entry: the field's input where it can be typed in,
  // else the tree item.
  focusTarget(entry) {
    return entry.kind === 'field' && !entry.input.disabled ? entry.input : entry.item;
  }

  updateTabStops() {
    if (!this.current) return;
    for (const entry of this.entries) {
      const target = this.focusTarget(entry);
      const other = target === entry.item ? entry.input : entry.item;
      target.setAttribute('tabindex', entry === this.current ? '0' : '-1');
      if (other) other.setAttribute('tabindex', '-1');
    }
  }

  focus(entry) {
    this.current = entry;
    this.updateTabStops();
    this.focusTarget(entry).focus();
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

  // Top-level applications that go into the backup or restore: those ticked.
  chosenApps() {
    return this.entries.filter((e) => e.isApp && e.chosen).map((e) => e.node);
  }

  field(appId, nodeId) {
    return this.entries.find((e) => e.kind === 'field' && e.node.id === nodeId && this.appOf(e).node.id === appId) ?? null;
  }

  // The value typed in the input field of the node with this id, below the application appId.
  inputValue(appId, nodeId) {
    const field = this.field(appId, nodeId);
    return field && !field.input.disabled ? field.input.value : undefined;
  }

  // Shows a message at the field, marks it invalid and gives it the focus.
  markInvalid(appId, nodeId, message) {
    const field = this.field(appId, nodeId);
    if (!field) return;
    field.input.setAttribute('aria-invalid', 'true');
    field.error.textContent = message;
    field.error.hidden = false;
    field.wrap.classList.add('invalid');
    this.focus(field);
  }

  clearInvalid(field) {
    field.input.removeAttribute('aria-invalid');
    field.error.textContent = '';
    field.error.hidden = true;
    field.wrap.classList.remove('invalid');
  }

  appOf(entry) {
    let up = entry;
    while (up.parent) up = up.parent;
    return up;
  }
}
