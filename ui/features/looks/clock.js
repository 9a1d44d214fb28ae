// The 24-hour clock setting: every time the pages write from a date follows `clock24` (on: 18:30,
// off: 6:30 PM), unless the caller names a clock itself.
(function () {
  const withClock = (options) => {
    const o = options == null ? {} : Object(options);
    if ('hour12' in o || 'hourCycle' in o) return options;
    // h23 rather than hour12: false, which some engines write as 24:05 after midnight.
    return { ...o, hourCycle: typeof S === 'object' && S && S.clock24 === false ? 'h12' : 'h23' };
  };
  for (const name of ['toLocaleString', 'toLocaleTimeString']) {
    const inner = Date.prototype[name];
    Object.defineProperty(Date.prototype, name, {
      configurable: true,
      writable: true,
      value: function (locales, options) {
        return inner.call(this, locales, withClock(options));
      },
    });
  }
})();
