// SPDX-License-Identifier: GPL-2.0-or-later
// Lists the functions of a WebAssembly module that can be on the stack while the program sleeps:
// those that call a sleeping import, directly or through other functions, and those whose
// indirect calls can reach one. Asyncify has to instrument exactly these (its only-list); by
// itself it assumes that any indirect call can sleep, which instruments most of the program.
//
// An indirect call is resolved by its signature: WebAssembly checks the callee's type at every
// call_indirect, so only the table's functions of that type can be called there. One whose table
// index is a constant (a function pointer the compiler knew, such as the comparison that
// std::string::rfind hands to its search) can call only the table's entry at that index, and is
// taken for a direct call to it: by signature alone, one such call of a common signature would
// make every indirect call of the caller's own signature one that can sleep. The list is
// therefore complete for the module it was made from, as long as asyncify runs on that same module.
//
// node sleeping_functions.mjs MODULE.wat OUTPUT.txt IMPORT...
//   MODULE.wat  the module as wasm-dis prints it, with its function names
//   OUTPUT.txt  one function name a line, unescaped, in the form asyncify's lists take
//   IMPORT      the imports that sleep (by their names in the module)

import fs from 'node:fs';

const [watFile, outputFile, ...sleepingImports] = process.argv.slice(2);
if (!watFile || !outputFile || sleepingImports.length === 0) {
  console.error('usage: sleeping_functions.mjs MODULE.wat OUTPUT.txt IMPORT...');
  process.exit(2);
}

const lines = fs.readFileSync(watFile, 'utf8').split('\n');
const nameToken = String.raw`\$[^\s()]+`;

// A signature as "params->results", from the text of a function's or a type's header.
function signature(header) {
  const params = [...header.matchAll(/\(param(?: \$[^\s()]+)?((?: [a-z0-9]+)+)\)/g)]
      .flatMap((m) => m[1].trim().split(' '));
  const results = [...header.matchAll(/\(result((?: [a-z0-9]+)+)\)/g)]
      .flatMap((m) => m[1].trim().split(' '));
  return `${params.join(' ')}->${results.join(' ')}`;
}

const typeSignatures = new Map();  // type name -> signature
const functions = new Map();       // name -> { signature, imported, calls, indirectTypes }
const tableFunctions = new Set();
const tableAt = new Map();         // table index -> function name
let current = null;
// The call_indirects whose operands are still being read: wasm-dis puts each operand on lines of
// its own, indented deeper, and closes the call with a lone ")" at the call's own indent; the table
// index is the last operand.
let open = [];
for (const [at, line] of lines.entries()) {
  let m;
  const closing = open.length > 0 && line === `${open.at(-1).indent})`;
  if (closing) {
    const call = open.pop();
    const index = new RegExp(`^${call.indent} \\(i32\\.const (\\d+)\\)$`).exec(lines[at - 1]);
    if (index) call.fn.constantIndirect.push({ type: call.type, index: Number(index[1]) });
    else call.fn.indirectTypes.push(call.type);
    continue;
  }
  if ((m = new RegExp(`^ \\(type (${nameToken}) \\(func(.*)$`).exec(line))) {
    typeSignatures.set(m[1], signature(m[2]));
  } else if ((m = new RegExp(`^ \\(import "[^"]*" "[^"]*" \\(func (${nameToken})(.*)$`).exec(line))) {
    functions.set(m[1], { signature: signature(m[2]), imported: true, calls: [], indirectTypes: [],
                          constantIndirect: [] });
    current = null;
  } else if ((m = new RegExp(`^ \\(func (${nameToken})(.*)$`).exec(line))) {
    current = { signature: signature(m[2]), imported: false, calls: [], indirectTypes: [],
                constantIndirect: [] };
    functions.set(m[1], current);
    open = [];
  } else if (/^ \((elem|table|export|global|memory|data|start)\b/.test(line)) {
    current = null;
    if (line.startsWith(' (elem')) {
      const offset = /^ \(elem(?: \$[^\s()]+)? \(i32\.const (\d+)\)/.exec(line);
      const names = [...line.matchAll(new RegExp(nameToken, 'g'))].map((n) => n[0]);
      // A segment's own name, if it has one, comes before its offset.
      const entries = offset ? names.filter((n) => line.indexOf(n) > line.indexOf(offset[0])) : names;
      entries.forEach((name, i) => {
        tableFunctions.add(name);
        if (offset) tableAt.set(Number(offset[1]) + i, name);
      });
    }
  } else if (current) {
    for (const c of line.matchAll(new RegExp(`\\((?:return_)?call (${nameToken})`, 'g'))) {
      current.calls.push(c[1]);
    }
    const indirect = new RegExp(`^( *)\\((?:return_)?call_indirect(?: ${nameToken})? \\(type (${nameToken})\\)(.*)$`).exec(line);
    if (indirect && indirect[3] === '') {
      open.push({ indent: indirect[1], type: indirect[2], fn: current });
    } else {
      // On one line, or not in wasm-dis's layout: resolved by signature, which is always sound.
      for (const c of line.matchAll(new RegExp(`\\((?:return_)?call_indirect(?: ${nameToken})? \\(type (${nameToken})\\)`, 'g'))) {
        current.indirectTypes.push(c[1]);
      }
    }
    if (/\(call_ref|\(return_call_ref/.test(line)) {
      console.error(`sleeping_functions: ${watFile} calls through a reference, which this does not follow`);
      process.exit(1);
    }
  }
}

for (const name of sleepingImports) {
  if (!functions.get(`$${name}`)?.imported) {
    console.error(`sleeping_functions: ${watFile} imports no function ${name}`);
    process.exit(1);
  }
}
if (open.length > 0) {
  console.error(`sleeping_functions: ${watFile} has a call_indirect that does not end`);
  process.exit(1);
}
for (const f of functions.values()) {
  for (const { type, index } of f.constantIndirect) {
    const callee = tableAt.get(index);
    // An index outside the table traps, and calls nothing; one of another type traps too.
    if (callee && functions.get(callee)?.signature === typeSignatures.get(type)) f.calls.push(callee);
  }
  for (const type of [...f.indirectTypes, ...f.constantIndirect.map((c) => c.type)]) {
    if (!typeSignatures.has(type)) {
      console.error(`sleeping_functions: ${watFile} has no type ${type}`);
      process.exit(1);
    }
  }
}

// The table's functions by signature: what a call_indirect of that signature can reach.
const bySignature = new Map();
for (const name of tableFunctions) {
  const f = functions.get(name);
  if (!f) {
    console.error(`sleeping_functions: the table of ${watFile} holds an unknown function ${name}`);
    process.exit(1);
  }
  if (!bySignature.has(f.signature)) bySignature.set(f.signature, []);
  bySignature.get(f.signature).push(name);
}

const sleeps = new Set(sleepingImports.map((name) => `$${name}`));
for (let changed = true; changed;) {
  changed = false;
  for (const [name, f] of functions) {
    if (sleeps.has(name) || f.imported) continue;
    const direct = f.calls.some((callee) => sleeps.has(callee));
    const indirect = f.indirectTypes.some(
        (type) => (bySignature.get(typeSignatures.get(type)) ?? []).some((t) => sleeps.has(t)));
    if (direct || indirect) {
      sleeps.add(name);
      changed = true;
    }
  }
}

// wasm-dis escapes what a name may not hold as \XX; asyncify's lists take the plain name.
const unescape = (name) => name.slice(1).replace(/\\([0-9a-f]{2})/g,
                                                 (_, hex) => String.fromCharCode(parseInt(hex, 16)));
const sleeping = [...sleeps].filter((name) => !functions.get(name).imported).map(unescape).sort();
fs.writeFileSync(outputFile, sleeping.join('\n') + '\n');
console.log(`sleeping_functions: ${sleeping.length} of ${functions.size} functions can sleep`);
