// Renders a list answer (an array of nodes) as nested lists of native check boxes, notes and
// input fields, and keeps the "depend" / "nodes" links between options and their applications.

let serial = 0;
const INPUT_TYPES = new Set(['password', 'text']);

function element(tag, attributes = {}, ...children) {
  const el = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) el.setAttribute(name, value);
  el.append(...children);
  return el;
}

function labelOf(node, t) {
  return typeof node.text === 'string' ? t(node.text, node.text_param) : String(node.id ?? '');
}

// The tooltip is shown as a visible description, except where it only repeats the label.
function describe(row, control, node, label, t, domId) {
  if (typeof node.qtip !== 'string') return;
  const qtip = t(node.qtip, node.qtip_param);
  if (!qtip || qtip === label) return;
  const description = element('span', { class: 'qtip', id: `${domId}-desc` }, qtip);
  row.append(description);
  if (control) control.setAttribute('aria-describedby', description.id);
}

export class Tree {
  constructor(nodes, { screen, t, iconUrl }) {
    this.t = t;
    this.screen = screen;
    this.iconUrl = iconUrl;
    this.entries = [];
    this.element = element('ul', { class: 'tree' });
    for (const node of Array.isArray(nodes) ? nodes : []) {
      if (node && typeof node === 'object') this.element.append(this.renderNode(node, null));
    }
    for (const entry of this.entries) this.link(entry);
  }

  renderNode(node, parent) {
    const domId = `${this.screen}-n${++serial}`;
    const entry = { node, parent, box: null, input: null, app: parent === null };
    this.entries.push(entry);
    const item = element('li', { 'data-node-id': String(node.id ?? '') });
    const label = labelOf(node, this.t);

    if (node.type === 'warn') {
      item.className = 'note';
      const row = element('p', { class: 'row', role: 'note' },
        element('strong', {}, this.t('preview:note_prefix')), ' ', label);
      describe(row, null, node, label, this.t, domId);
      item.append(row);
    } else if (node.input && typeof node.input === 'object') {
      const type = INPUT_TYPES.has(node.input.inputType) ? node.input.inputType : 'text';
      entry.input = element('input', { type, id: domId, name: String(node.id ?? '') });
      if (type === 'password') entry.input.setAttribute('autocomplete', 'off');
      const row = element('p', { class: 'row field' }, element('label', { for: domId }, label), ' ', entry.input);
      describe(row, entry.input, node, label, this.t, domId);
      item.append(row);
    } else {
      const row = element('p', { class: 'row' });
      if (entry.app) {
        item.className = 'app';
        row.append(element('img', { class: 'icon', src: this.iconUrl(String(node.id ?? '')), alt: '', width: '32', height: '32' }));
      }
      if (typeof node.checked === 'boolean') {
        entry.box = element('input', { type: 'checkbox', id: domId });
        entry.box.checked = node.checked;
        row.append(entry.box, element('label', { for: domId, id: `${domId}-label` }, label));
      } else {
        row.append(element('span', { class: 'label', id: `${domId}-label` }, label));
        if (entry.app) row.append(' ', element('span', { class: 'hint' }, this.t('preview:always_included')));
      }
      describe(row, entry.box, node, label, this.t, domId);
      item.append(row);
    }

    const children = Array.isArray(node.children) ? node.children.filter((c) => c && typeof c === 'object') : [];
    if (children.length) {
      // A screen reader hears which application a child row belongs to.
      const list = element('ul', { role: 'group', 'aria-labelledby': `${domId}-label` });
      for (const child of children) list.append(this.renderNode(child, entry));
      item.append(list);
    }
    return item;
  }

  // The application entries an option depends on: for each id in "depend" / "nodes" the nearest
  // enclosing entry of that id, or else every application of that id.
  targetsOf(entry) {
    const ids = entry.node.depend && Array.isArray(entry.node.depend.nodes) ? entry.node.depend.nodes : [];
    const targets = [];
    for (const id of ids) {
      let up = entry.parent;
      while (up && up.node.id !== id) up = up.parent;
      if (up) targets.push(up);
      else targets.push(...this.entries.filter((e) => e.app && e.node.id === id));
    }
    return targets.filter((target) => target.box);
  }

  link(entry) {
    if (!entry.box) return;
    entry.targets = this.targetsOf(entry);
    entry.box.addEventListener('change', () => {
      if (entry.box.checked) {
        for (const target of entry.targets) target.box.checked = true;
      } else {
        for (const other of this.entries) {
          if (other.targets && other.targets.includes(entry)) other.box.checked = false;
        }
      }
    });
  }

  // Top-level applications that go into the backup or restore: those ticked, and those that
  // offer no check box at all.
  chosenApps() {
    return this.entries.filter((e) => e.app && (!e.box || e.box.checked)).map((e) => e.node);
  }

  // The value typed in the input field of the node with this id, below the application appId.
  inputValue(appId, nodeId) {
    const field = this.entries.find((e) => e.input && e.node.id === nodeId && this.appOf(e).node.id === appId);
    return field ? field.input.value : undefined;
  }

  appOf(entry) {
    let up = entry;
    while (up.parent) up = up.parent;
    return up;
  }
}
