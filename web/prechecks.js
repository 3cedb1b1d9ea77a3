// The pre-checks of the chosen applications. Each chosen application row that has a check gets
// it, with its own field: a backup description may list an application twice, and the password
// typed under the second row belongs to the second row.
import { callPost } from './api.js';
import { failureSentence, nextStep } from './messages.js';

// A check with a password field asks for the password before it sends anything; the codes in
// aboutField are answers about what was typed, shown at the field.
export const PRECHECKS = [
  { app: 'mysql', method: 'mysql_check', password: 'mysql_pwd', aboutField: [4482, 413], successKey: 'precheck:mysql_ok' },
  { app: 'surveillance', method: 'surveillance_check', successKey: { backup: 'precheck:surveillance_backup_ok', restore: 'precheck:surveillance_restore_ok' } },
];

// [{ check, app, field }] for the chosen applications of a tree model, in row order.
export function plannedChecks(model) {
  return model.chosenApps().flatMap((app) => PRECHECKS.filter((check) => check.app === app.node.id)
    .map((check) => ({ check, app, field: check.password ? model.fieldOf(app, check.password) : null })));
}

// The first planned check whose password field is empty, or null.
export function missingPassword(planned) {
  return planned.find((one) => one.field && one.field.value === '') ?? null;
}

// Runs one planned check through the screen's API: { ok, text, next, atField }.
export async function runCheck(t, screen, api, { check, field }) {
  const params = {};
  if (field) params[check.password] = field.value;
  const answer = await callPost(api, check.method, params);
  const successKey = typeof check.successKey === 'string' ? check.successKey : check.successKey[screen];
  if (answer.ok) return { ok: true, text: t(successKey), next: '', atField: false };
  const aboutField = field !== null && ((check.aboutField ?? []).includes(answer.code)
    || (answer.code === 120 && answer.detail && answer.detail.name === check.password));
  return { ok: false, text: failureSentence(t, answer), next: nextStep(t, answer), atField: aboutField };
}
