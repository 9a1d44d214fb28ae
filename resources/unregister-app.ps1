# Removes what register-app.ps1 made and every link to the program. Input: QM_EXE.
$ErrorActionPreference = 'SilentlyContinue'

Remove-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmora' -Recurse -Force
$shell = New-Object -ComObject WScript.Shell
foreach ($entry in Get-QmLinks) {
    try {
        $link = $shell.CreateShortcut($entry.File.FullName)
        if ($link.TargetPath -eq $env:QM_EXE) { Remove-Item -LiteralPath $entry.File.FullName -Force }
    } catch {}
}
Remove-Item -Path 'HKCU:\Software\Classes\.qminst' -Recurse -Force
Remove-Item -Path 'HKCU:\Software\Classes\Quillmora.Instance' -Recurse -Force
