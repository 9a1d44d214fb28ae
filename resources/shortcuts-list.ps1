# Lists the launcher's instance shortcuts as one compact JSON array of
# {path, name, where, args, icon}.
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8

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

$shell = New-Object -ComObject WScript.Shell
$found = New-Object System.Collections.ArrayList
foreach ($entry in Get-QmLinks) {
    try {
        $link = $shell.CreateShortcut($entry.File.FullName)
        if ($link.TargetPath -notlike '*quillmora.exe') { continue }
        if ($link.Arguments -notlike '--launch *') { continue }
        [void]$found.Add([ordered]@{
            path = $entry.File.FullName
            name = [IO.Path]::GetFileNameWithoutExtension($entry.File.Name)
            where = $entry.Label
            args = $link.Arguments
            icon = $link.IconLocation
        })
    } catch {}
}
if ($found.Count -eq 0) { Write-Output '[]' } else { Write-Output (ConvertTo-Json -InputObject @($found) -Compress -Depth 3) }
