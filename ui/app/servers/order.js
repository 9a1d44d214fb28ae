// The Servers page's order and extras: the painted rows sorted by the setting `srvSort` (the
// stored order stays as added), the time of the last join under each server, the automatic
// refresh (`srvAuto`) and the palette's "Refresh all servers".
function qmServerHist() {
  const h = store.get('qm.serverHist', {});
  return h && typeof h === 'object' && !Array.isArray(h) ? h : {};
}

// The sort key of one record by the chosen order; higher first except for name and ping.
function qmSrvSorter(order, hist) {
  const st = (r) => srvState.get(r.id) || {};
  const joined = (r) => (typeof hist[r.addr] === 'number' && Number.isFinite(hist[r.addr]) ? hist[r.addr] : 0);
  if (order === 'name') return (a, b) => a.name.localeCompare(b.name);
  if (order === 'players') return (a, b) => (st(b).st === 'online' ? st(b).players : 0) - (st(a).st === 'online' ? st(a).players : 0);
  if (order === 'ping') {
    const ms = (r) => (st(r).st === 'online' ? st(r).ms : 1e9);
    return (a, b) => ms(a) - ms(b);
  }
  if (order === 'recent') return (a, b) => joined(b) - joined(a);
  return null;
}

renderServers = (function (inner) {
  return function () {
    inner.apply(this, arguments);
    const list = $('#srvList');
    if (!list) return;
    const hist = qmServerHist();
    const byId = new Map(servers.map((s) => [s.id, s]));
    for (const row of $$('.srv-row', list)) {
      const rec = byId.get(row.dataset.id);
      const t = rec && hist[rec.addr];
      if (typeof t === 'number' && Number.isFinite(t) && t > 0) {
        $('.srv-meta', row).appendChild(el('span', 'srv-joined', ' \u00b7 joined ' + ago(t)));
      }
    }
    const cmp = qmSrvSorter(S.srvSort, hist);
    if (!cmp) return;
    const rows = $$('.srv-row', list);
    const order = servers.filter((s) => rows.some((r) => r.dataset.id === s.id)).sort(cmp);
    const byRow = new Map(rows.map((r) => [r.dataset.id, r]));
    list.append(...order.map((s) => byRow.get(s.id)));
  };
})(renderServers);

// The automatic refresh: looked at every 5 seconds, pings while the page is shown.
let qmSrvAutoAt = Date.now();
setInterval(() => {
  const every = Number(S.srvAuto) || 0;
  if (page !== 'servers' || every <= 0 || Date.now() - qmSrvAutoAt < every * 1000) return;
  qmSrvAutoAt = Date.now();
  refreshServers();
}, 5000);

(() => {
  const prev = __palExtra;
  __palExtra = () => [...prev(), { label: 'Refresh all servers', hint: 'servers', run: () => {
    toast('Checking all servers...');
    refreshServers();
  } }];
})();
