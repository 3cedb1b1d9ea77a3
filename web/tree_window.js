// Which applications' rows stand in the page. Up to WINDOW_FROM applications shown, all of them;
// beyond, those within a window's height above and below the window, the one that holds the
// focus wherever it is, and in place of the others a spacer as tall as their rows, so that the
// page scrolls as if all were there. Measured in a list of ten thousand: every row in the page
// cost the browser about 20 ms of layout and as much of intersection work on each tick, and
// building the accessibility tree of all of them took it a second and a half when a screen
// reader is on; the page itself lays out the few rows it shows. Each application's tree item
// says its place among those shown (aria-posinset, aria-setsize), so that a screen reader counts
// all of them.

export const WINDOW_FROM = 500;
// The height of a row not yet measured, until some are.
const FIRST_ESTIMATE = 80;

// The index i of the place y in offsets (ascending, from 0): offsets[i] <= y < offsets[i + 1].
function placeOf(offsets, y) {
  let low = 0;
  let high = offsets.length - 2;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (offsets[middle] <= y) low = middle;
    else high = middle - 1;
  }
  return low;
}

export class RowWindow {
  // list: the tree's element; wrapOf(app): the row of an application, made when first needed;
  // pinned(): the application whose row must stay (the one with the focus), or null.
  constructor(list, { wrapOf, pinned }) {
    this.list = list;
    this.wrapOf = wrapOf;
    this.pinned = pinned;
    this.apps = [];
    this.place = new Map();
    this.heights = new Map();
    this.measured = { count: 0, total: 0 };
    this.offsets = null;
    this.drawn = '';
    this.written = new Map();
    this.scheduled = false;
    this.listening = new AbortController();
    const later = () => this.schedule();
    window.addEventListener('scroll', later, { passive: true, signal: this.listening.signal });
    window.addEventListener('resize', later, { signal: this.listening.signal });
    // A tree that comes into view (its screen shown) or changes width measures again.
    this.resizes = new ResizeObserver(later);
    this.resizes.observe(list);
  }

  // The applications shown, in order; their rows are placed again.
  show(apps) {
    this.apps = apps;
    this.place = new Map(apps.map((app, index) => [app, index]));
    this.offsets = null;
    this.update(true);
  }

  // Rows that may have changed height (opened, closed, a result added) are measured again.
  forget(apps) {
    for (const app of apps) this.heights.delete(app);
    this.offsets = null;
    this.schedule();
  }

  schedule() {
    if (this.scheduled) return;
    this.scheduled = true;
    requestAnimationFrame(() => {
      this.scheduled = false;
      // A tree that has left the page (another list loaded), or never came, stops listening.
      if (!this.list.isConnected) {
        this.listening.abort();
        this.resizes.disconnect();
        return;
      }
      this.update(false);
    });
  }

  estimate() {
    return this.measured.count ? this.measured.total / this.measured.count : FIRST_ESTIMATE;
  }

  heightOf(app) {
    return this.heights.get(app) ?? this.estimate();
  }

  offsetsNow() {
    if (!this.offsets) {
      this.offsets = new Float64Array(this.apps.length + 1);
      for (let i = 0; i < this.apps.length; i += 1) this.offsets[i + 1] = this.offsets[i] + this.heightOf(this.apps[i]);
    }
    return this.offsets;
  }

  // The places of the applications whose rows stand in the page, in order.
  places() {
    const count = this.apps.length;
    if (count <= WINDOW_FROM) return Array.from({ length: count }, (_, i) => i);
    const offsets = this.offsetsNow();
    const top = this.list.isConnected ? this.list.getBoundingClientRect().top : 0;
    const height = window.innerHeight || 800;
    const first = placeOf(offsets, Math.max(0, -top - height));
    const last = placeOf(offsets, Math.max(0, -top + 2 * height));
    const places = [];
    for (let i = first; i <= last; i += 1) places.push(i);
    const pinned = this.place.get(this.pinned());
    if (pinned !== undefined && (pinned < first || pinned > last)) {
      places.push(pinned);
      places.sort((a, b) => a - b);
    }
    return places;
  }

  // Brings the list's children in line with the places: rows that go are taken out, those that
  // come are put in, and a row that stays is never moved (it may hold the focus).
  update(force) {
    const places = this.places();
    const key = this.apps.length <= WINDOW_FROM ? 'all' : places.join(',');
    if (!force && key === this.drawn) {
      this.measure(places);
      return;
    }
    this.drawn = key;
    const offsets = this.offsetsNow();
    const nodes = [];
    let next = 0;
    const spacer = (from, to) => {
      const gap = document.createElement('li');
      gap.className = 'spacer';
      gap.setAttribute('role', 'none');
      gap.setAttribute('aria-hidden', 'true');
      gap.dataset.from = String(from);
      gap.dataset.to = String(to);
      gap.style.height = `${offsets[to] - offsets[from]}px`;
      return gap;
    };
    for (const at of places) {
      if (at > next) nodes.push(spacer(next, at));
      nodes.push(this.wrapOf(this.apps[at]));
      next = at + 1;
    }
    if (next < this.apps.length) nodes.push(spacer(next, this.apps.length));
    const wanted = new Set(nodes);
    for (const child of [...this.list.children]) if (!wanted.has(child)) child.remove();
    nodes.forEach((node, index) => {
      const at = this.list.children[index];
      if (at !== node) this.list.insertBefore(node, at ?? null);
    });
    const size = String(this.apps.length);
    for (const at of places) {
      const item = this.wrapOf(this.apps[at]).firstElementChild;
      const said = `${at + 1}/${size}`;
      if (this.written.get(item) === said) continue;
      item.setAttribute('aria-posinset', String(at + 1));
      item.setAttribute('aria-setsize', size);
      this.written.set(item, said);
    }
    this.measure(places);
  }

  // The rows in the page measured; where one differs from what the spacers assumed, they are
  // sized again (the browser keeps the rows in view where they were).
  measure(places) {
    if (!this.list.isConnected || this.apps.length <= WINDOW_FROM) return;
    let changed = false;
    for (const at of places) {
      const app = this.apps[at];
      const height = this.wrapOf(app).offsetHeight;
      if (!height || this.heights.get(app) === height) continue;
      if (!this.heights.has(app)) {
        this.measured.count += 1;
        this.measured.total += height;
      }
      this.heights.set(app, height);
      changed = true;
    }
    if (!changed) return;
    this.offsets = null;
    const offsets = this.offsetsNow();
    for (const gap of this.list.querySelectorAll(':scope > .spacer')) {
      gap.style.height = `${offsets[Number(gap.dataset.to)] - offsets[Number(gap.dataset.from)]}px`;
    }
  }
}
