// Plain sentences for the answers of the pre-checks and of list.

// How a sentence names a parameter of the web API: by what the person filled in or chose, or,
// for a name the page does not know, by the name itself.
function parameterName(t, name) {
  const key = `param:${name}`;
  const text = t(key);
  return text === key ? t('param:unknown', [name]) : text;
}

// The answer of a call that did not succeed, as one sentence.
export function failureSentence(t, answer) {
  if (answer.failure === 'network') return t('error:network');
  if (answer.failure === 'http') return t('error:http', [answer.status]);
  if (answer.failure) return t('error:answer');
  // Error 120 names the parameter in its detail; the sentence names it too where it can.
  const name = answer.detail && typeof answer.detail.name === 'string' ? answer.detail.name : null;
  const named = `error:${answer.code}_param`;
  if (name !== null && t(named) !== named) return t(named, [parameterName(t, name)]);
  const key = `error:${answer.code}`;
  const sentence = t(key);
  return sentence === key ? t('error:unknown', [answer.code]) : sentence;
}

// What the person can do about an answer that did not succeed, or '' where the sentence says
// it already or nothing can be done from this screen.
export function nextStep(t, answer) {
  const key = `next:${answer.failure ?? answer.code}`;
  const text = t(key);
  return text === key ? '' : text;
}
