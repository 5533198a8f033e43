// SPDX-License-Identifier: GPL-2.0-or-later
// Lists the functions of a WebAssembly module that can be on the stack while the program sleeps:
// those that call a sleeping import, directly or through other functions, and those whose
// indirect calls can reach one. Asyncify has to instrument exactly these (its only-list); by
// itself it assumes that any indirect call can sleep, which instruments most of the program.
//
// An indirect call is resolved by its signature: WebAssembly checks the callee's type at every
// call_indirect, so only the table's functions of that type can be called there. The list is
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
let current = null;
for (const line of lines) {
  let m;
  if ((m = new RegExp(`^ \\(type (${nameToken}) \\(func(.*)$`).exec(line))) {
    typeSignatures.set(m[1], signature(m[2]));
  } else if ((m = new RegExp(`^ \\(import "[^"]*" "[^"]*" \\(func (${nameToken})(.*)$`).exec(line))) {
    functions.set(m[1], { signature: signature(m[2]), imported: true, calls: [], indirectTypes: [] });
    current = null;
  } else if ((m = new RegExp(`^ \\(func (${nameToken})(.*)$`).exec(line))) {
    current = { signature: signature(m[2]), imported: false, calls: [], indirectTypes: [] };
    functions.set(m[1], current);
  } else if (/^ \((elem|table|export|global|memory|data|start)\b/.test(line)) {
    current = null;
    if (line.startsWith(' (elem')) {
      for (const n of line.matchAll(new RegExp(nameToken, 'g'))) tableFunctions.add(n[0]);
    }
  } else if (current) {
    for (const c of line.matchAll(new RegExp(`\\((?:return_)?call (${nameToken})`, 'g'))) {
      current.calls.push(c[1]);
    }
    for (const c of line.matchAll(new RegExp(`\\((?:return_)?call_indirect(?: ${nameToken})? \\(type (${nameToken})\\)`, 'g'))) {
      current.indirectTypes.push(c[1]);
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
for (const f of functions.values()) {
  for (const type of f.indirectTypes) {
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
