// Lint of the pages (ui/): every name a block uses must be its own, the browser's, or a shared
// global declared in ui/globals.mjs under the block that owns it.
import globals from 'globals';
import { sharedGlobals, outsideGlobals } from './ui/globals.mjs';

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

export default [
  {
    files: ['ui/**/*.js'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'script',
      globals: { ...globals.browser, ...shared },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    plugins: { qm: { rules: { 'owned-globals': ownedGlobals } } },
    rules: {
      'no-undef': ['error', { typeof: true }],
      'qm/owned-globals': 'error',
    },
  },
];
