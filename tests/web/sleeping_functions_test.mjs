// SPDX-License-Identifier: GPL-2.0-or-later
// tools/sleeping_functions.mjs on small modules in wasm-dis's layout: which functions it lists as
// able to sleep, for direct calls, indirect calls resolved by signature, and indirect calls whose
// table index is a constant.
//
// node sleeping_functions_test.mjs --tool tools/sleeping_functions.mjs --work DIR

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

const { values: args } = parseArgs({ options: { tool: { type: 'string' }, work: { type: 'string' } } });
fs.mkdirSync(args.work, { recursive: true });

// A module around `bodies`: $sleeper calls the sleeping import, $quiet has the same signature and
// does not; the table holds $quiet at 1 and $sleeper at 2.
const module = (bodies) => `(module
 (type $i32_=>_none (func (param i32)))
 (type $i32_i32_=>_none (func (param i32 i32)))
 (import "env" "Sleep" (func $Sleep (param i32)))
 (table $0 3 3 funcref)
 (elem (i32.const 1) $quiet $sleeper)
 (func $sleeper (param $0 i32)
  (call $Sleep
   (local.get $0)
  )
 )
 (func $quiet (param $0 i32)
  (nop)
 )
${bodies}
)
`;
const indirect = (name, index) => ` (func ${name} (param $0 i32) (param $1 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $0)
   ${index}
  )
 )`;

const cases = [
  { what: 'a constant index of a function that does not sleep',
    bodies: indirect('$caller', '(i32.const 1)'), sleeps: ['sleeper'] },
  { what: 'a constant index of a function that sleeps',
    bodies: indirect('$caller', '(i32.const 2)'), sleeps: ['caller', 'sleeper'] },
  { what: 'an index worked out at run time, resolved by signature',
    bodies: indirect('$caller', '(local.get $1)'), sleeps: ['caller', 'sleeper'] },
  { what: 'a constant index outside the table, which traps',
    bodies: indirect('$caller', '(i32.const 7)'), sleeps: ['sleeper'] },
  { what: 'a constant index inside a computed one',
    bodies: ` (func $caller (param $0 i32) (param $1 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $0)
   (i32.add
    (local.get $1)
    (i32.const 1)
   )
  )
 )`, sleeps: ['caller', 'sleeper'] },
  { what: 'a caller of a constant-index caller that sleeps',
    bodies: `${indirect('$inner', '(i32.const 2)')}
 (func $outer (param $0 i32)
  (call $inner
   (local.get $0)
   (local.get $0)
  )
 )`, sleeps: ['inner', 'outer', 'sleeper'] },
];

for (const [i, c] of cases.entries()) {
  const wat = path.join(args.work, `case${i}.wat`);
  const listed = path.join(args.work, `case${i}.txt`);
  fs.writeFileSync(wat, module(c.bodies));
  execFileSync(process.execPath, [args.tool, wat, listed, 'Sleep'], { stdio: ['ignore', 'ignore', 'inherit'] });
  const sleeps = fs.readFileSync(listed, 'utf8').split('\n').filter(Boolean);
  assert.deepEqual(sleeps, c.sleeps, c.what);
  console.log(`ok: ${c.what}`);
}
