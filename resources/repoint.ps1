# Points the launcher's links that start another copy of the program at the installed one.
# Input: QM_EXE.
$ErrorActionPreference = 'SilentlyContinue'

$exe = $env:QM_EXE
$folder = Split-Path -Parent $exe
$shell = New-Object -ComObject WScript.Shell
foreach ($entry in Get-QmLinks) {
    try {
        $path = $entry.File.FullName
        $link = $shell.CreateShortcut($path)
        if ($link.TargetPath -notlike '*\quillmora.exe') { continue }
        if ($link.TargetPath -eq $exe) { continue }
        $link.TargetPath = $exe
        $link.WorkingDirectory = $folder
        if ($link.IconLocation -like '*quillmora.exe*') { $link.IconLocation = $exe + ',0' }
        $link.Save()
        Set-QmAumid $path (Get-QmAumid $link.Arguments)
    } catch {}
}
