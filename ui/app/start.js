// Start: show that the backend answers, and list the events it sends.
async function qmStart() {
  const status = document.getElementById('status');
  if (!QM) {
    status.textContent = 'No command bridge: open this page in the Quillmora window.';
    status.dataset.state = 'no-bridge';
    return;
  }
  const events = document.getElementById('events');
  for (const name of ['launch-progress', 'game-exit', 'pack-progress', 'import-progress', 'export-progress', 'test-event']) {
    listen(name, (e) => {
      const li = document.createElement('li');
      li.textContent = name + ': ' + JSON.stringify(e.payload);
      events.appendChild(li);
    });
  }
  try {
    const info = await invoke('system_info');
    status.textContent = 'Backend ready: ' + info.cpus + ' processors, ' + info.totalMb + ' MB memory.';
    status.dataset.state = 'ready';
    await invoke('ui_log', { msg: 'page ready' });
  } catch (e) {
    status.textContent = 'The backend did not answer: ' + errText(e);
    status.dataset.state = 'failed';
  }
}

window.addEventListener('DOMContentLoaded', qmStart);
