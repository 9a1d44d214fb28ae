// Lint of the pages (ui/): every name a block uses must be its own, the browser's, or a shared
// global declared in ui/globals.mjs under the block that owns it.
import { fileURLToPath } from 'node:url';

import globals from 'globals';
import { sharedGlobals, outsideGlobals, windowProperties } from './ui/globals.mjs';
import { blockProblems, readBlocks } from './ui/blocks.mjs';

// A file of ui/ that the page build does not join, or a joined script the owners' list does not
// hold, fails the lint before any file is looked at.
const blocks = blockProblems({ ...readBlocks(fileURLToPath(new URL('./ui', import.meta.url))), owners: sharedGlobals });
if (blocks.length) throw new Error(blocks.join('\n'));

const ownerOf = new Map();
for (const [file, names] of Object.entries({ ...sharedGlobals, ...outsideGlobals })) {
  for (const name of names) {
    if (ownerOf.has(name)) throw new Error(`ui/globals.mjs: ${name} is listed under ${ownerOf.get(name)} and ${file}`);
    ownerOf.set(name, file);
  }
}
const shared = Object.fromEntries([...ownerOf.keys()].map((name) => [name, 'writable']));

// The names a block defines for the others: top-level declarations and `window.NAME = ...`.
function definedNames(context, program) {
  const names = new Map();
  const scope = context.sourceCode.getScope(program);
  for (const v of scope.variables) if (v.defs.length) names.set(v.name, v.defs[0].name);
  const visit = (node) => {
    if (!node || typeof node.type !== 'string') return;
    if (node.type === 'AssignmentExpression' && node.left.type === 'MemberExpression' && !node.left.computed &&
        node.left.object.type === 'Identifier' && node.left.object.name === 'window') {
      if (!names.has(node.left.property.name)) names.set(node.left.property.name, node.left);
    }
    for (const key of Object.keys(node)) {
      if (key === 'parent') continue;
      const child = node[key];
      if (Array.isArray(child)) child.forEach(visit);
      else if (child && typeof child.type === 'string') visit(child);
    }
  };
  visit(program);
  return names;
}

const ownedGlobals = {
  meta: { type: 'problem', schema: [] },
  create(context) {
    const file = context.filename.replace(/\\/g, '/').replace(/^.*\/ui\//, '');
    return {
      'Program:exit'(program) {
        const names = definedNames(context, program);
        for (const name of sharedGlobals[file] || []) {
          if (!names.has(name)) context.report({ node: program, message: `'${name}' is listed as this block's shared global but it does not define it.` });
        }
        for (const [name, node] of names) {
          const owner = ownerOf.get(name);
          if (owner && owner !== file) context.report({ node, message: `'${name}' is owned by ${owner}; use it from there instead of defining it again.` });
        }
      },
    };
  },
};

// A page name reached as a window property (`window.NAME`, `globalThis.NAME`, `window[...]`) is
// out of no-undef's sight: renamed or gone, the call is skipped or turned into a fallback without a
// word. Only the browser's own properties and the few window properties of the pages' design are
// read that way; `window.NAME = ...` stays a definition (checked by qm/owned-globals).
const windowNames = {
  meta: { type: 'problem', schema: [] },
  create(context) {
    const allowed = (name) => Object.hasOwn(globals.browser, name) || windowProperties.includes(name);
    return {
      MemberExpression(node) {
        const obj = node.object;
        if (obj.type !== 'Identifier' || (obj.name !== 'window' && obj.name !== 'globalThis')) return;
        const scope = context.sourceCode.getScope(node);
        const ref = scope.references.find((r) => r.identifier === obj);
        if (ref && ref.resolved && ref.resolved.defs.length) return;
        let name = null;
        if (!node.computed) name = node.property.name;
        else if (node.property.type === 'Literal' && typeof node.property.value === 'string') name = node.property.value;
        if (name === null) {
          context.report({ node, message: `'${obj.name}[...]' reaches a page name the lint cannot check; call it by its bare name, listed with its owner in ui/globals.mjs.` });
          return;
        }
        if (allowed(name)) return;
        const parent = node.parent;
        const defines = !node.computed && obj.name === 'window' && parent.type === 'AssignmentExpression' && parent.operator === '=' &&
          parent.left === node && parent.parent.type === 'ExpressionStatement';
        if (defines) return;
        context.report({ node, message: `'${obj.name}.${name}' reaches a page name the lint cannot check; use '${name}' by its bare name, listed with its owner in ui/globals.mjs.` });
      },
    };
  },
};

export default [
  {
    files: ['ui/**/*.js'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'script',
      globals: { ...globals.browser, ...shared },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    plugins: { qm: { rules: { 'owned-globals': ownedGlobals, 'window-names': windowNames } } },
    rules: {
      'no-undef': ['error', { typeof: true }],
      'qm/owned-globals': 'error',
      'qm/window-names': 'error',
    },
  },
];
