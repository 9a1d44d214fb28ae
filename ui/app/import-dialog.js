// The frame of the import dialog: its open button and Cancel. What a pasted code does is up to
// the blocks that handle each kind of code.
$('#importCode').addEventListener('click', () => {
  $('#importText').value = '';
  $('#importErr').textContent = '';
  $('#importModal').hidden = false;
});
$('#importCancel').addEventListener('click', () => {
  $('#importModal').hidden = true;
});
$('#importModal').addEventListener('click', (e) => {
  if (e.target === $('#importModal')) $('#importModal').hidden = true;
});
