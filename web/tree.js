// Draws a tree model (tree_model.js) as a tree: one tree item per row, children in a group under
// their parent, expand and collapse, notes, the shared folders of each application, input fields
// that belong to their application, and a line per application for the result of its check.
// The person's actions go to the model, and what it changed is drawn and announced, in act().
// Keyboard: Up/Down move, Right/Left open, close and move between parent and child, Home/End,
// Space or Enter ticks; Up/Down also leave an input field, and Tab reaches an enabled field.
// An application's rows are made when they first come into the page, and in a long list only
// those near the window stand in it (tree_window.js); the model holds every row's state, so
// that an action touches only the rows it changes, and a row made later shows it.
import { RowWindow } from './tree_window.js';

let serial = 0;
const INPUT_TYPES = new Set(['password', 'text']);

function element(tag, attributes = {}, ...children) {
  const el = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) el.setAttribute(name, value);
  el.append(...children);
  return el;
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


export class Tree {
  // model: the screen's tree model; label: the tree's accessible name; announce(text): says a
  // change that the user did not make directly (an application ticked by its option, a field
  // enabled); changed(): called after every change of a tick or of a field's value;
  // describe(node): a description of the page's own for a row, or ''.
  constructor(model, { screen, t, iconUrl, label, announce = () => {}, changed = () => {}, describe = () => '' }) {
    this.model = model;
    this.t = t;
    this.screen = screen;
    this.iconUrl = iconUrl;
    this.announce = announce;
    this.changed = changed;
    this.describe = describe;
    this.parts = new Map();
    this.byWrap = new Map();
    // Each application's row once made, and the results of checks at the applications' rows.
    this.wraps = new Map();
    this.results = new Map();
    this.element = element('ul', { role: 'tree', class: 'tree', 'aria-label': label });
    this.current = model.entries[0] ?? null;
    this.rows = new RowWindow(this.element, {
      wrapOf: (app) => this.wrapOf(app),
      pinned: () => (this.current ? model.appOf(this.current) : null),
    });
    this.rows.show(model.shownApps());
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

  // The elements of an entry's row, or undefined for a row not made yet.
  part(entry) {
    return this.parts.get(entry);
  }

  // An application's row with all of its own, made and drawn from the model the first time.
  wrapOf(app) {
    let wrap = this.wraps.get(app);
    if (!wrap) {
      wrap = this.renderEntry(app, 1);
      this.wraps.set(app, wrap);
      const end = this.model.endOf(app);
      for (let at = app.order; at < end; at += 1) this.draw(this.model.entries[at]);
      if (this.results.has(app)) this.drawResult(app);
    }
    return wrap;
  }

  // The one way from the person's actions to the page: what the model changed is drawn again,
  // what followed from it is said, and the screen hears of the change.
  act(change) {
    for (const entry of change.touched) this.draw(entry);
    if (change.said.length) {
      const key = { ticked_too: 'preview:ticked_too', unticked_too: 'preview:unticked_too',
        field_enabled: 'preview:field_enabled', field_disabled: 'preview:field_disabled' };
      this.announce(change.said.map(({ what, entry }) => this.t(key[what], [entry.label])).join(' '));
    }
    if (change.changed) this.changed();
    return change;
  }

  // Each entry is a list item (role none) holding its tree item (the row), the row's
  // descriptions, and the group of its children, which the tree item owns. The descriptions are
  // the row's own: its tree item, or its field, is described by them, and they are hidden from
  // screen readers where they stand, so that the tree holds nothing but its items.
  renderEntry(entry, level) {
    const { node, kind, isApp, label } = entry;
    const domId = `${this.screen}-n${++serial}`;
    const wrap = element('li', { role: 'none', 'data-node-id': entry.id, class: isApp ? `app ${kind}` : kind });
    const item = element('div', { role: 'treeitem', id: domId, 'aria-level': String(level), class: 'row', tabindex: '-1' });
    const parts = { wrap, item, domId };
    this.parts.set(entry, parts);
    this.byWrap.set(wrap, entry);
    const twisty = element('span', { class: 'twisty', 'aria-hidden': 'true' });
    item.append(twisty);
    const details = element('div', { class: 'details', 'aria-hidden': 'true' });
    const described = [];

    if (kind === 'note') {
      item.append(element('span', { class: 'label' }, element('strong', {}, this.t('preview:note_prefix')), ' ', label));
    } else if (kind === 'field') {
      this.renderField(entry, parts, details);
    } else {
      if (kind === 'choice') {
        item.append(element('span', { class: 'box', 'aria-hidden': 'true' }));
        // The box, the icon and the name tick; the rest of the row only takes the focus, so
        // that a click that misses the arrow does not change the choice.
        item.addEventListener('click', (event) => {
          if (event.target.closest('.box, .icon, .label')) this.act(this.model.toggle(entry));
          this.focus(entry);
        });
      }
      // Icons load as their rows come into view: a long list asks for a few, not for all. The
      // image is lazy before it has a source, which would start its loading at once.
      if (isApp) {
        item.append(element('img', {
          loading: 'lazy', decoding: 'async', class: 'icon', alt: '', width: '32', height: '32', src: this.iconUrl(entry.id),
        }));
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
      // A tooltip that is the label's own key again says nothing more, nor where the page
      // names the row itself.
      if (qtip && qtip !== label && node.qtip !== node.text) describeLine('qtip', qtip);
    }
    const own = this.describe(node);
    if (own) describeLine('about', own);
    if (isApp) {
      const { shares } = entry;
      const text = shares === null ? this.t('preview:shares_unknown')
        : this.t(shares.length ? 'preview:shares' : 'preview:shares_none', shares);
      describeLine('shares', text);
      parts.result = element('span', { class: 'row-result', id: `${domId}-result`, hidden: '' });
      details.append(parts.result);
      described.push(parts.result.id);
    }
    if (parts.error) described.push(parts.error.id);
    if (described.length) (parts.input ?? item).setAttribute('aria-describedby', described.join(' '));
    wrap.append(item);
    if (details.childElementCount) wrap.append(details);

    if (entry.children.length) {
      parts.group = element('ul', { role: 'group', id: `${domId}-group` });
      for (const child of entry.children) parts.group.append(this.renderEntry(child, level + 1));
      wrap.append(parts.group);
      item.setAttribute('aria-owns', parts.group.id);
      item.setAttribute('aria-expanded', 'true');
      twisty.addEventListener('click', (event) => {
        event.stopPropagation();
        this.setExpanded(entry, !entry.expanded);
        this.focus(entry);
      });
    }
    return wrap;
  }

  // An input field with its label, its error line and, for a password, a control that shows
  // what was typed.
  renderField(entry, parts, details) {
    const { domId, item } = parts;
    const type = INPUT_TYPES.has(entry.node.input.inputType) ? entry.node.input.inputType : 'text';
    parts.type = type;
    parts.input = element('input', { type, id: `${domId}-input`, name: entry.id, tabindex: '-1' });
    parts.input.addEventListener('input', () => {
      this.clearInvalid(entry);
      if (this.model.setValue(entry, parts.input.value)) this.changed();
    });
    item.setAttribute('aria-labelledby', `${domId}-label`);
    item.append(element('label', { for: parts.input.id, id: `${domId}-label`, class: 'label' }, entry.label), parts.input);
    if (type === 'password') {
      parts.input.setAttribute('autocomplete', 'off');
      // An eye, named for screen readers and shown on hover: a text inside the row would join
      // the row's name, which is its label alone.
      const name = this.t('preview:show_password');
      parts.reveal = element('button', { type: 'button', class: 'reveal secondary', 'aria-pressed': 'false', 'aria-controls': parts.input.id,
        'aria-label': name, title: name }, eyeIcon());
      parts.reveal.addEventListener('click', () => {
        this.model.setRevealed(entry, !entry.revealed);
        this.draw(entry);
      });
      item.append(parts.reveal);
    }
    parts.error = element('span', { class: 'field-error', id: `${domId}-error`, hidden: '' });
    details.append(parts.error);
  }

  // Brings an entry's row, where it is made, in line with the model.
  draw(entry) {
    const parts = this.part(entry);
    if (!parts) return;
    if (entry.kind === 'choice') parts.item.setAttribute('aria-checked', String(entry.chosen));
    if (entry.kind !== 'field') return;
    const { input, reveal } = parts;
    if (input.disabled === entry.enabled) {
      input.disabled = !entry.enabled;
      if (reveal) reveal.disabled = !entry.enabled;
      if (!entry.enabled) this.clearInvalid(entry);
    }
    if (input.value !== entry.value) input.value = entry.value;
    if (reveal) {
      input.type = entry.revealed ? 'text' : parts.type;
      reveal.setAttribute('aria-pressed', String(entry.revealed));
    }
    parts.item.setAttribute('aria-disabled', String(!entry.enabled));
    this.updateFieldStops(entry);
    this.updateTabStops();
  }

  // Ticks or unticks every application the filter shows; returns how many changed.
  setAllChosen(chosen) {
    return this.act(this.model.setAllChosen(chosen)).count;
  }

  setAllExpanded(open) {
    for (const entry of this.model.entries) this.setExpanded(entry, open);
    this.keepCurrentVisible();
  }

  // Shows the applications that the filter's query finds; returns how many are shown. The
  // rows of the others leave the page.
  filter(query) {
    const shown = this.model.filter(query);
    if (this.current && !this.model.isVisible(this.current)) this.current = this.model.nearestVisible(this.current) ?? this.current;
    this.rows.show(this.model.shownApps());
    this.updateTabStops();
    return shown;
  }

  keepCurrentVisible() {
    if (this.current && !this.model.isVisible(this.current)) {
      this.current = this.model.nearestVisible(this.current) ?? this.model.entries[0] ?? null;
      this.updateTabStops();
    }
  }

  // The element that takes the focus for an entry: the field's input where it can be typed in,
  // else the tree item.
  focusTarget(entry) {
    return entry.kind === 'field' && entry.enabled ? this.part(entry).input : this.part(entry).item;
  }

  // One tree item is the tree's stop in the tab order (the current row, or the application of
  // the field being typed in); an enabled field is a stop of its own, so Tab reaches it. Only
  // the rows whose stop changes are touched, so that a tick costs the same in a long list.
  updateTabStops() {
    if (!this.current) return;
    const owner = this.current.kind === 'field' && this.current.parent ? this.current.parent : this.current;
    if (!this.part(owner)) return;
    const item = this.part(owner).item;
    const stop = this.focusTarget(owner) === item ? item : null;
    if (this.stop && this.stop !== stop) this.stop.setAttribute('tabindex', '-1');
    if (stop) stop.setAttribute('tabindex', '0');
    this.stop = stop;
  }

  // An enabled field and its control are stops in the tab order; a disabled one is not.
  updateFieldStops(field) {
    const { input, reveal } = this.part(field);
    input.setAttribute('tabindex', field.enabled ? '0' : '-1');
    if (reveal) reveal.setAttribute('tabindex', field.enabled ? '0' : '-1');
  }

  // Gives an entry the focus, its row put in the page first; returns whether the focus moved,
  // which a screen reader says. options: those of the element's focus().
  focus(entry, options = {}) {
    this.current = entry;
    this.rows.update(false);
    this.updateTabStops();
    const target = this.focusTarget(entry);
    const moved = document.activeElement !== target;
    target.focus(options);
    return moved;
  }

  // The tree's stop in the tab order, for a screen that hands the focus to the tree.
  focusCurrent() {
    this.keepCurrentVisible();
    if (this.current) this.focus(this.current);
  }

  entryOf(target) {
    return this.byWrap.get(target.closest('li')) ?? null;
  }

  setExpanded(entry, open) {
    if (!this.model.hasChildren(entry) || entry.expanded === open) return;
    this.model.setExpanded(entry, open);
    const parts = this.part(entry);
    if (parts) {
      parts.item.setAttribute('aria-expanded', String(open));
      parts.group.hidden = !open;
    }
    this.rows.forget([this.model.appOf(entry)]);
  }

  onKey(event) {
    const entry = this.entryOf(event.target);
    if (!entry || event.altKey || event.ctrlKey || event.metaKey) return;
    const parts = this.part(entry);
    if (parts.reveal && event.target === parts.reveal) return;
    const inField = event.target === parts.input;
    if (inField && event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    const { model } = this;
    const move = (to) => { if (to) this.focus(to); };
    switch (event.key) {
      case 'ArrowDown': move(model.nextVisible(entry)); break;
      case 'ArrowUp': move(model.previousVisible(entry)); break;
      case 'Home': move(model.firstVisible()); break;
      case 'End': move(model.lastVisible()); break;
      case 'ArrowRight':
        if (parts.group && !entry.expanded) this.setExpanded(entry, true);
        else if (parts.group) move(entry.children[0]);
        break;
      case 'ArrowLeft':
        if (parts.group && entry.expanded) this.setExpanded(entry, false);
        else move(entry.parent);
        break;
      case ' ':
      case 'Enter':
        if (entry.kind !== 'choice') return;
        this.act(this.model.toggle(entry));
        break;
      default:
        return;
    }
    event.preventDefault();
  }

  // Whether the filter shows an entry's application.
  isShown(entry) {
    return this.model.appOf(entry).shown;
  }

  // Shows a message at the field, with what to do (next) where there is something, and marks
  // the field invalid, opening the rows that hide it (a filter that hides its application is
  // the screen's to clear); focus: whether the field takes the focus. Returns whether the focus
  // moved to it: a field that had it already says nothing new when it is marked.
  markInvalid(field, message, next = '', focus = true) {
    for (let up = field.parent; up; up = up.parent) this.setExpanded(up, true);
    this.wrapOf(this.model.appOf(field));
    const { input, error, wrap } = this.part(field);
    input.setAttribute('aria-invalid', 'true');
    error.replaceChildren(message);
    if (next) error.append(' ', element('span', { class: 'next' }, next));
    error.hidden = false;
    wrap.classList.add('invalid');
    if (!focus) return false;
    const moved = this.focus(field, { preventScroll: true });
    input.scrollIntoView({ block: 'center' });
    return moved;
  }

  clearInvalid(field) {
    if (!this.part(field)) return;
    const { input, error, wrap } = this.part(field);
    input.removeAttribute('aria-invalid');
    error.textContent = '';
    error.hidden = true;
    wrap.classList.remove('invalid');
  }

  // The result of an application's check at its row: { ok, text, next }, or null to clear it.
  setResult(app, line) {
    if (line === null) this.results.delete(app);
    else this.results.set(app, line);
    if (this.part(app)) this.drawResult(app);
    this.rows.forget([app]);
  }

  drawResult(app) {
    const line = this.results.get(app) ?? null;
    const { result } = this.part(app);
    result.replaceChildren();
    result.hidden = line === null;
    result.className = line === null ? 'row-result' : `row-result ${line.ok ? 'passed' : 'failed'}`;
    if (line === null) return;
    const word = element('strong', {}, this.t(line.ok ? 'preview:passed' : 'preview:failed'));
    result.append(word, ' ', line.text);
    if (line.next) result.append(' ', line.next);
  }

  // The row that has the focus keeps its application's result, and itself, in view: a result
  // that appears above a field moves the field down.
  keepResultInView() {
    const focused = document.activeElement;
    const entry = focused && this.element.contains(focused) ? this.entryOf(focused) : null;
    if (!entry) return;
    const { result } = this.part(this.model.appOf(entry));
    if (!result.hidden) {
      const box = result.getBoundingClientRect();
      if (box.top < 0 || box.bottom > window.innerHeight) result.scrollIntoView({ block: 'center' });
    }
    focused.scrollIntoView({ block: 'nearest' });
  }

  clearResults() {
    for (const app of [...this.results.keys()]) this.setResult(app, null);
  }
}
