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

// A page name reached as a window property is out of no-undef's sight: renamed or gone, the call is
// skipped or turned into a fallback without a word. The window is reached as `window`,
// `globalThis`, `self`, `top`, `parent`, `frames` or `document.defaultView` (and their own
// `.window`, `.top`, ...); only the browser's own properties and the few window properties of the
// pages' design are read from it, by a name written out. `window.NAME = ...` stays a definition
// (checked by qm/owned-globals). The window is never kept under another name or taken apart
// (`const w = window`, `const { NAME } = window`), never handed to `Reflect` or `Object` to read a
// name, and markup the pages insert carries no `on...=` handler text (its names are never checked);
// code in text (`eval`, `new Function`, `setTimeout('...')`) is refused by ESLint's own rules.
const WINDOW_NAMES = new Set(['window', 'globalThis', 'self', 'top', 'parent', 'frames']);
const HANDLER_IN_MARKUP = /<[a-z][^>]*\son[a-z]+\s*=/i;
const windowNames = {
  meta: { type: 'problem', schema: [] },
  create(context) {
    const allowed = (name) => Object.hasOwn(globals.browser, name) || windowProperties.includes(name);
    const isGlobal = (node) => {
      const scope = context.sourceCode.getScope(node);
      const ref = scope.references.find((r) => r.identifier === node);
      return !(ref && ref.resolved && ref.resolved.defs.length);
    };
    // Whether `node` is the window itself: its global names, `document.defaultView`, and a window's
    // own window-valued properties.
    const isWindow = (node) => {
      if (!node) return false;
      if (node.type === 'Identifier') return WINDOW_NAMES.has(node.name) && isGlobal(node);
      if (node.type !== 'MemberExpression' || node.computed) return false;
      if (node.object.type === 'Identifier' && node.object.name === 'document' && node.property.name === 'defaultView') {
        return isGlobal(node.object);
      }
      return WINDOW_NAMES.has(node.property.name) && isWindow(node.object);
    };
    const text = (node) => context.sourceCode.getText(node);
    const markup = (node, value) => {
      if (typeof value === 'string' && HANDLER_IN_MARKUP.test(value)) {
        context.report({ node, message: 'Markup with an on...= handler reaches page names the lint cannot check; add the listener in code.' });
      }
    };
    return {
      MemberExpression(node) {
        const obj = node.object;
        if (!isWindow(obj)) return;
        let name = null;
        if (!node.computed) name = node.property.name;
        else if (node.property.type === 'Literal' && typeof node.property.value === 'string') name = node.property.value;
        if (name === null) {
          context.report({ node, message: `'${text(obj)}[...]' reaches a page name the lint cannot check; call it by its bare name, listed with its owner in ui/globals.mjs.` });
          return;
        }
        if (allowed(name)) return;
        const parent = node.parent;
        const defines = !node.computed && obj.type === 'Identifier' && obj.name === 'window' && parent.type === 'AssignmentExpression' &&
          parent.operator === '=' && parent.left === node && parent.parent.type === 'ExpressionStatement';
        if (defines) return;
        context.report({ node, message: `'${text(obj)}.${name}' reaches a page name the lint cannot check; use '${name}' by its bare name, listed with its owner in ui/globals.mjs.` });
      },
      VariableDeclarator(node) {
        if (!isWindow(node.init)) return;
        if (node.id.type === 'ObjectPattern') {
          for (const p of node.id.properties) {
            const name = p.type === 'Property' && !p.computed && p.key.type === 'Identifier' ? p.key.name : null;
            if (name !== null && allowed(name)) continue;
            context.report({ node: p, message: `'const { ${name ?? '...'} } = ${text(node.init)}' reaches a page name the lint cannot check; use it by its bare name.` });
          }
          return;
        }
        context.report({ node, message: `'${text(node.id)} = ${text(node.init)}' keeps the window under another name, out of the lint's sight.` });
      },
      AssignmentExpression(node) {
        if (isWindow(node.right) && node.left.type !== 'MemberExpression') {
          context.report({ node, message: `'${text(node.left)} = ${text(node.right)}' keeps the window under another name, out of the lint's sight.` });
        }
      },
      CallExpression(node) {
        const callee = node.callee;
        // Reflect.get(window, 'NAME'), Object.getOwnPropertyDescriptor(window, ...) and the like.
        if (callee.type === 'MemberExpression' && callee.object.type === 'Identifier' && ['Reflect', 'Object'].includes(callee.object.name) &&
            node.arguments.length > 1 && isWindow(node.arguments[0])) {
          const key = node.arguments[1];
          if (key.type === 'Literal' && typeof key.value === 'string' && allowed(key.value)) return;
          context.report({ node, message: `'${text(callee)}(${text(node.arguments[0])}, ...)' reaches a page name the lint cannot check; use it by its bare name.` });
        }
        // el.setAttribute('onclick', '...')
        if (callee.type === 'MemberExpression' && !callee.computed && callee.property.name === 'setAttribute' && node.arguments[0] &&
            node.arguments[0].type === 'Literal' && /^on/i.test(String(node.arguments[0].value))) {
          context.report({ node, message: 'An on... attribute set as text reaches page names the lint cannot check; add the listener in code.' });
        }
      },
      Literal(node) {
        markup(node, node.value);
      },
      TemplateElement(node) {
        markup(node, node.value.cooked);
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
      'no-eval': 'error',
      'no-implied-eval': 'error',
      'no-new-func': 'error',
    },
  },
];
