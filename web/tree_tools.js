// The tools above a screen's tree, for appliances with many applications: a filter by name or
// shared folder, tick and untick all that the filter shows, open and close all, and the count
// of applications chosen beside the screen's button. Both screens' tools are made from the one
// template in index.html.

function part(screen, name) {
  return document.getElementById(`${screen}-${name}`);
}

export class TreeTools {
  // tree(): the screen's tree or null; announce(text): says what a button did.
  constructor(screen, { t, tree, announce }) {
    this.screen = screen;
    this.t = t;
    this.tree = tree;
    this.announce = announce;
    // The query the tree was last filtered by, so that emptying the filter is said.
    this.filtered = '';
    const tools = document.getElementById('tree-tools').content.cloneNode(true);
    for (const el of tools.querySelectorAll('[data-part]')) el.id = `${screen}-${el.dataset.part}`;
    for (const label of tools.querySelectorAll('label[data-for]')) label.htmlFor = `${screen}-${label.dataset.for}`;
    part(screen, 'form').before(tools);
    part(screen, 'filter').addEventListener('input', () => this.applyFilter());
    part(screen, 'tick-all').addEventListener('click', () => this.setAll(true));
    part(screen, 'untick-all').addEventListener('click', () => this.setAll(false));
    part(screen, 'expand-all').addEventListener('click', () => this.tree()?.setAllExpanded(true));
    part(screen, 'collapse-all').addEventListener('click', () => this.tree()?.setAllExpanded(false));
    this.none = document.createElement('p');
    this.none.className = 'filter-none';
    this.none.hidden = true;
    part(screen, 'tools').append(this.none);
  }

  // A new tree, or none: the tools and the hint show only with a tree to work on.
  reset() {
    const tree = this.tree();
    const shown = tree !== null && tree.model.apps.length > 0;
    part(this.screen, 'tools').hidden = !shown;
    part(this.screen, 'keys').hidden = !shown;
    part(this.screen, 'filter').value = '';
    part(this.screen, 'shown').textContent = '';
    this.filtered = '';
    this.none.hidden = true;
    this.updateCount();
  }

  query() {
    return part(this.screen, 'filter').value.trim();
  }

  // Empties the filter; said: what the line beside it then says, as it is a live region.
  clearFilter(said = '') {
    part(this.screen, 'filter').value = '';
    this.applyFilter();
    part(this.screen, 'shown').textContent = said;
  }

  // Filters the tree by the query typed; the line beside the filter, a live region, says how
  // many are shown, and that all are once the filter is emptied (with Backspace, or Escape,
  // which empties a search field).
  applyFilter() {
    const tree = this.tree();
    if (!tree) return;
    const query = this.query();
    const emptied = query === '' && this.filtered !== '';
    this.filtered = query;
    const shown = tree.filter(query);
    tree.element.hidden = shown === 0;
    this.none.hidden = shown !== 0;
    this.none.textContent = shown === 0 ? this.t('preview:filter_none', [query]) : '';
    const total = tree.model.apps.length;
    const line = part(this.screen, 'shown');
    if (query) line.textContent = this.t('preview:filter_shown', [shown, total]);
    else if (emptied) line.textContent = this.t('preview:filter_all', [total]);
  }

  setAll(chosen) {
    const tree = this.tree();
    if (!tree) return;
    tree.setAllChosen(chosen);
    this.announce(this.countText());
  }

  countText() {
    const tree = this.tree();
    return tree ? this.t('preview:chosen_count', [tree.model.chosenCount(), tree.model.apps.length]) : '';
  }

  updateCount() {
    part(this.screen, 'count').textContent = this.countText();
  }
}
