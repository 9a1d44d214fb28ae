# Removes what register-app.ps1 made and every link to the program. Input: QM_EXE.
$ErrorActionPreference = 'SilentlyContinue'

# Every .lnk file on the desktop, in the Start menu (two levels of sub-folders) and among the
# pinned taskbar links, in that order, with the label of its root.
function Get-QmLinks {
    $roots = @(
        @{ Label = 'Desktop'; Path = [Environment]::GetFolderPath('Desktop'); Depth = 0 },
        @{ Label = 'Start menu'; Path = [Environment]::GetFolderPath('Programs'); Depth = 2 },
        @{ Label = 'Taskbar'; Path = (Join-Path $env:APPDATA 'Microsoft\Internet Explorer\Quick Launch\User Pinned\TaskBar'); Depth = 0 }
    )
    foreach ($r in $roots) {
        if (-not $r.Path -or -not (Test-Path -LiteralPath $r.Path)) { continue }
        if ($r.Depth -gt 0) {
            $files = Get-ChildItem -LiteralPath $r.Path -Filter '*.lnk' -File -Recurse -Depth $r.Depth -ErrorAction SilentlyContinue
        } else {
            $files = Get-ChildItem -LiteralPath $r.Path -Filter '*.lnk' -File -ErrorAction SilentlyContinue
        }
        foreach ($f in $files) { [pscustomobject]@{ Label = $r.Label; File = $f } }
    }
}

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
