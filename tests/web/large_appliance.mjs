// An appliance of many applications, built as the benchmarks build theirs
// (bench/appliance_fixture.cpp): "photo", "surveillance" and "mysql" first, then app0003,
// app0004, ..., each using four of sixteen shared folders share00 ... share15, all present.
import { passwordHash } from './served_appliance.mjs';

const SHARE_POOL = 16;
const SHARES_PER_APP = 4;
const SPECIAL = ['photo', 'surveillance', 'mysql'];

const shareName = (index) => `share${String(index % SHARE_POOL).padStart(2, '0')}`;
const appName = (index) => (index < SPECIAL.length ? SPECIAL[index] : `app${String(index).padStart(4, '0')}`);

// The appliance's state with count applications; password: the database password it accepts.
export function largeState(count, password) {
  const apps = [];
  for (let i = 0; i < count; i += 1) {
    apps.push({ name: appName(i), shares: Array.from({ length: SHARES_PER_APP }, (_, k) => shareName(i + k)) });
  }
  return {
    apps,
    shares: Array.from({ length: SHARE_POOL }, (_, s) => shareName(s)),
    mysql: { volume_check: 0, password_hash: passwordHash(password) },
    surveillance: { version_check: 1 },
  };
}

// A backup description of every application of the state, and after them `absent` entries
// that are not installed there (gone00, gone01, ...).
export function largeDescription(state, absent) {
  const list = state.apps.map((app) => ({ name: app.name, depend_shares: app.shares }));
  for (let i = 0; i < absent; i += 1) list.push({ name: `gone${String(i).padStart(2, '0')}`, depend_shares: [shareName(i)] });
  return list;
}
