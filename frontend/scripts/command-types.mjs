// Writes src/api/commands/records.ts: the TypeScript form of every record the back end reads or
// answers (its C++ record declarations, `rec::field` lists) and the result type of each command of
// the command table, so that a screen reading a key the back end does not send fails to compile.
// Usage: node scripts/command-types.mjs [--check]   (--check: fail when the file is out of date)
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..', '..');
const src = join(repo, 'src');
const target = join(here, '..', 'src', 'api', 'commands', 'records.ts');

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [path];
  });
}

const headers = walk(src).filter((f) => f.endsWith('.h')).sort();
const stripComments = (text) => text.replace(/\/\/[^\n]*/g, '').replace(/\/\*[\s\S]*?\*\//g, '');

// The body of the braces that open at `open` (index of "{").
function braceBody(text, open) {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === '{') depth++;
    else if (text[i] === '}' && --depth === 0) return text.slice(open + 1, i);
  }
  return text.slice(open + 1);
}

/** name -> {keys: [[jsonKey, cppType]], file} for every struct with a field list. */
const records = new Map();
for (const file of headers) {
  const text = stripComments(readFileSync(file, 'utf8'));
  for (const m of text.matchAll(/\bstruct\s+([A-Z]\w*)\s*\{/g)) {
    const body = braceBody(text, m.index + m[0].length - 1);
    if (!body.includes('rec::field')) continue;
    const ownBody = body.replace(/static constexpr auto fields\(\)[\s\S]*$/, '');
    const members = new Map();
    // Declarations at the struct's own level: "TYPE name;" or "TYPE name = init;" or "TYPE name{};"
    const flat = ownBody.replace(/\bstatic constexpr[^;]*;/g, '');
    for (const statement of flat.split(';')) {
      // "TYPE a, b = 1, c{};": split at the commas outside angle brackets.
      const decl = statement.replace(/\{[^{}]*\}/g, '').replace(/=[^,]*/g, '').replace(/\s+/g, ' ').trim();
      const parts = [];
      let depth = 0;
      let start = 0;
      for (let i = 0; i < decl.length; i++) {
        if (decl[i] === '<') depth++;
        else if (decl[i] === '>') depth--;
        else if (decl[i] === ',' && depth === 0) {
          parts.push(decl.slice(start, i).trim());
          start = i + 1;
        }
      }
      parts.push(decl.slice(start).trim());
      const first = /^([A-Za-z_:][\w:<>,\s]*?)\s+(\w+)$/.exec(parts[0]);
      if (!first) continue;
      members.set(first[2], first[1].trim());
      for (const more of parts.slice(1)) if (/^\w+$/.test(more)) members.set(more, first[1].trim());
    }
    const keys = [];
    for (const f of body.matchAll(/rec::field(?:_default)?\(\s*"([^"]+)"\s*,\s*&\w+::(\w+)/g)) {
      keys.push([f[1], members.get(f[2]) ?? 'nlohmann::json']);
    }
    if (keys.length === 0) continue;
    if (!records.has(m[1])) records.set(m[1], { keys, file: relative(repo, file) });
  }
}

// Type aliases of the headers ("using OptText = std::optional<std::string>;").
const aliases = new Map();
for (const file of headers) {
  for (const a of stripComments(readFileSync(file, 'utf8')).matchAll(/\busing\s+(\w+)\s*=\s*([^;]+);/g)) {
    aliases.set(a[1], a[2].trim());
  }
}

// C++ type -> TypeScript type.
function tsType(cpp, used) {
  let t = cpp.replace(/^const\s+/, '').trim();
  while (aliases.has(t.split('::').pop()) && !records.has(t.split('::').pop())) t = aliases.get(t.split('::').pop());
  let m;
  if ((m = /^(?:std::)?optional<(.*)>$/.exec(t))) return `${tsType(m[1], used)} | null`;
  if ((m = /^(?:std::)?vector<(.*)>$/.exec(t))) {
    const inner = tsType(m[1], used);
    return inner.includes(' ') ? `(${inner})[]` : `${inner}[]`;
  }
  if ((m = /^(?:\w+::)*Sorted<(.*)>$/.exec(t))) return tsType(m[1], used);
  if (/^(?:std::)?string$/.test(t)) return 'string';
  if (t === 'bool') return 'boolean';
  if (/^(?:std::)?u?int(8|16|32|64)?_t$|^int$|^long$|^double$|^float$|^size_t$/.test(t)) return 'number';
  if ((m = /^(?:\w+::)*JsonTextOf<(.*)>$/.exec(t))) return tsType(m[1], used);
  if (/json|Json/.test(t)) return 'unknown';
  const name = t.split('::').pop();
  if (records.has(name)) {
    used.add(name);
    return name;
  }
  return 'unknown';
}

// Command results: the table maps each name to a body; the body's declaration gives Result<T>.
const table = stripComments(readFileSync(join(src, 'lib', 'command_table.cpp'), 'utf8'));
const declared = new Map();
for (const file of headers) {
  const text = stripComments(readFileSync(file, 'utf8'));
  const ns = [...text.matchAll(/namespace\s+([\w:]+)\s*\{/g)].map((n) => n[1]).pop() ?? '';
  for (const d of text.matchAll(/Result<([\s\S]*?)>\s+(\w+)\s*\(/g)) {
    const type = d[1].replace(/\s+/g, ' ').trim();
    // "Result<std::optional<X>> name(" matches lazily too short; rebalance the angle brackets.
    let full = type;
    const rest = text.slice(d.index + 7);
    let depth = 1;
    for (let i = 0; i < rest.length; i++) {
      if (rest[i] === '<') depth++;
      else if (rest[i] === '>' && --depth === 0) {
        full = rest.slice(0, i).replace(/\s+/g, ' ').trim();
        break;
      }
    }
    const fn = /\s*(\w+)\s*\(/.exec(text.slice(d.index + 7 + full.length + 1))?.[1] ?? d[2];
    declared.set(`${ns.replace(/^pennox::/, '')}::${fn}`, full);
    declared.set(fn, declared.get(fn) ?? full);
  }
  // Bodies that cannot fail: "Status name(" answers null, "inline std::string name(" a text.
  for (const d of text.matchAll(/^(?:inline\s+)?(Status|std::string|bool)\s+(\w+)\s*\(/gm)) {
    if (!declared.has(d[2])) declared.set(d[2], d[1] === 'Status' ? 'void' : d[1]);
  }
}

const used = new Set();
const results = [];
for (const c of table.matchAll(/cmd<"(\w+)",\s*&([\w:]+)/g)) {
  const [, name, body] = c;
  const qualified = body.replace(/^(?:pennox::)?/, '');
  const candidates = [qualified, `domains::${qualified}`, `lib::${qualified}`];
  const plain = qualified.split('::').pop();
  let cpp = candidates.map((k) => declared.get(k)).find(Boolean);
  if (!cpp) {
    for (const [k, v] of declared) if (k.endsWith(`::${plain}`) && k.includes(qualified.split('::')[0])) cpp = v;
  }
  cpp ??= declared.get(plain);
  const ts = !cpp ? 'unknown' : cpp === 'void' || cpp === 'std::monostate' ? 'null' : tsType(cpp, used);
  results.push([name, ts]);
}
// Commands whose bodies are still to come in the back end: the records they will answer.
const kPending = {
  get_synced_books: 'SyncedBook[]',
  get_synced_series: 'SyncedSeries[]',
  upload_book_to_server: 'CompleteBook',
  sync_save_book: 'boolean',
  sync_book_to_client: 'boolean',
  sync_book_to_server: 'CompleteBook',
  upload_series_to_server: 'CompleteSeries',
  sync_save_series: 'boolean',
  sync_series_to_client: 'boolean',
  sync_series_to_server: 'CompleteSeries',
  series_sync_upload: 'boolean',
  apply_book_tombstones: 'null',
  apply_series_tombstones: 'null',
};
for (const p of table.matchAll(/pending<"(\w+)"/g)) {
  const ts = kPending[p[1]] ?? 'unknown';
  for (const word of ts.match(/[A-Z]\w*/g) ?? []) if (records.has(word)) used.add(word);
  results.push([p[1], records.has(ts.replace('[]', '')) || !/^[A-Z]/.test(ts) ? ts : 'unknown']);
}
// Payload records the wrappers take whole.
for (const name of [
  'CreateBookData', 'UpdateBookBasicInfoData', 'UpdateStoryData', 'UpdateGuidelineData',
  'SaveChapterContentData', 'AddChapterData', 'AddChapterInfoData', 'CreateSeriesData',
  'UpdateSeriesData', 'CompleteBook', 'CompleteSeries', 'BookSyncCompare', 'TombstoneInput',
  'SyncUserData', 'Tombstone', 'SeriesSyncUploadPayload', 'SyncedBook', 'SyncedSeries',
]) {
  if (records.has(name)) used.add(name);
}

// Close over nested records.
const emitted = [];
// Every record: the payloads the wrappers take as well as the answers.
const queue = [...records.keys()].sort();
const seen = new Set();
while (queue.length) {
  const name = queue.shift();
  if (seen.has(name)) continue;
  seen.add(name);
  const fields = records.get(name).keys.map(([key, cpp]) => {
    const inner = new Set();
    const ts = tsType(cpp, inner);
    for (const n of inner) if (!seen.has(n)) queue.push(n);
    const optional = /^(?:std::)?optional</.test(cpp) ? '?' : '';
    return `  ${/^[A-Za-z_$][\w$]*$/.test(key) ? key : JSON.stringify(key)}${optional}: ${ts};`;
  });
  emitted.push({ name, text: `/** ${records.get(name).file} */\nexport interface ${name} {\n${fields.join('\n')}\n}` });
}
emitted.sort((a, b) => a.name.localeCompare(b.name));

const out = `// Generated by scripts/command-types.mjs from the back end's record declarations; do not edit.
// Optional members are the back end's optional fields: it writes them as null and accepts them
// left out.

${emitted.map((e) => e.text).join('\n\n')}

/** What each command of the command table answers. */
export interface CommandResults {
${results.map(([n, t]) => `  ${n}: ${t};`).join('\n')}
}

export type CommandName = keyof CommandResults;
`;

if (process.argv.includes('--check')) {
  const current = readFileSync(target, 'utf8');
  if (current !== out) {
    console.error(`${relative(repo, target)} is out of date: run node scripts/command-types.mjs`);
    process.exit(1);
  }
} else {
  writeFileSync(target, out);
}
